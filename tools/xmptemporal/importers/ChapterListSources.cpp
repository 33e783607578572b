// Chapter lists of audio publishing as sources: mp4chaps chapter text and CUE sheets. Both
// store starts only: each chapter lasts until the next one starts.
#include <algorithm>

#include "cli/Errors.hpp"
#include "importers/ImportSource.hpp"

namespace xmptemporal {

namespace {

using detail::Lines;
using detail::ReadDigits;
using detail::Trimmed;

SourceTrack ChapterTrack() {
    SourceTrack track;
    track.name = "Chapters";
    track.type = "Chapter";
    track.markersTyped = false;
    return track;
}

std::string Lowered(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return s;
}

// The clock of an mp4chaps line: "HH:MM:SS.fff", the hours of any length.
bool Mp4Clock(const std::string& clock, Moment* at, int* decimals) {
    return clock.find(':') != std::string::npos && detail::ParseClock(clock, true, at, decimals) &&
           clock.find(',') == std::string::npos;
}

}  // namespace

bool LooksLikeMp4Chaps(const std::string& text) {
    for (const std::string& line : Lines(text)) {
        const std::string t = Trimmed(line);
        if (t.empty()) {
            continue;
        }
        Moment at;
        int decimals = 0;
        return t[0] == '#' || Mp4Clock(t.substr(0, t.find_first_of(" \t")), &at, &decimals);
    }
    return false;
}

// "HH:MM:SS.fff Title" lines; "#" lines are comments and "## key: value" lines metadata, of
// which total-duration ends the last chapter.
SourceTrack ReadMp4Chaps(const std::string& text, BadEntries* bad) {
    SourceTrack track = ChapterTrack();
    const std::vector<std::string> lines = Lines(text);
    std::optional<Moment> total;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        std::string line = lines[i];
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (Trimmed(line).empty()) {
            continue;
        }
        if (line[0] == '#') {
            if (line.compare(0, 3, "## ") == 0) {
                const std::size_t colon = line.find(':');
                const std::string key = Trimmed(line.substr(3, colon - 3));
                if (colon != std::string::npos && key == "total-duration") {
                    Moment m;
                    int decimals = 0;
                    if (!Mp4Clock(Trimmed(line.substr(colon + 1)), &m, &decimals)) {
                        bad->Report(
                            at, "expected '## total-duration: HH:MM:SS.fff', not '" + line + "'");
                        continue;
                    }
                    total = m;
                    track.decimals = std::max(track.decimals, decimals);
                }
            }
            continue;
        }
        const std::size_t sep = line.find_first_of(" \t");
        SourceMarker m;
        m.line = at;
        int decimals = 0;
        if (!Mp4Clock(line.substr(0, sep), &m.start, &decimals)) {
            bad->Report(at, "expected 'HH:MM:SS.fff Title', not '" + line + "'");
            continue;
        }
        // One separator: a title's own leading spaces are kept.
        m.name = sep == std::string::npos ? std::string() : line.substr(sep + 1);
        std::string why;
        if (!detail::XmlText(m, &why)) {
            bad->Report(at, why);
            continue;
        }
        track.decimals = std::max(track.decimals, decimals);
        track.markers.push_back(std::move(m));
    }
    detail::EndAtNextStart(&track);
    if (total && !track.markers.empty()) {
        SourceMarker* last = &track.markers[0];
        for (SourceMarker& m : track.markers) {
            last = detail::NotAfter(last->start, m.start) ? &m : last;
        }
        if (!detail::NotAfter(*total, last->start)) {
            last->length = Length::Closed;
            last->end = *total;
        }
    }
    return track;
}

namespace {

// A CUE line's command and arguments: a quoted argument runs to the next quote, others to the
// next blank. False, with why, for a quote left open.
bool CueWords(const std::string& line, std::vector<std::string>* words, std::string* why) {
    words->clear();
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                *why = "a quote left open";
                return false;
            }
            words->push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        const std::size_t end = line.find_first_of(" \t", i);
        words->push_back(line.substr(i, end == std::string::npos ? end : end - i));
        i = end == std::string::npos ? line.size() : end;
    }
    return true;
}

// MM:SS:FF at 75 frames a second, the minutes of any length.
bool CueTime(const std::string& s, Moment* out) {
    const std::size_t a = s.find(':');
    const std::size_t b = a == std::string::npos ? a : s.find(':', a + 1);
    std::int64_t mm = 0, ss = 0, ff = 0;
    if (b == std::string::npos || a > 9 || b - a != 3 || s.size() - b != 3 ||
        !ReadDigits(s, 0, a, &mm) || !ReadDigits(s, a + 1, b, &ss) ||
        !ReadDigits(s, b + 1, s.size(), &ff) || ss > 59 || ff > 74) {
        return false;
    }
    *out = Moment{(mm * 60 + ss) * 75 + ff, 75};
    return true;
}

}  // namespace

// Each TRACK is a chapter starting at its INDEX 01, its TITLE the name and its PERFORMER the
// speaker; what the sheet says of the disc, and the commands that burn a disc (FLAGS, ISRC,
// PREGAP, ...), are left out. Times are CD frames, so the track counts 75 frames a second.
SourceTrack ReadCueSheet(const std::string& text, BadEntries* bad) {
    SourceTrack track = ChapterTrack();
    track.rate = Rate{75, 1};
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> words;
    std::optional<SourceMarker> current;
    bool started = false;  // a start was read for the current TRACK
    int files = 0;
    const auto finish = [&]() {
        if (!current) {
            return;
        }
        std::string why;
        if (!started) {
            bad->Report(current->line, "the TRACK has no INDEX 01");
        } else if (!detail::XmlText(*current, &why)) {
            bad->Report(current->line, why);
        } else {
            track.markers.push_back(std::move(*current));
        }
        current.reset();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        std::string why;
        if (!CueWords(lines[i], &words, &why)) {
            bad->Report(at, why + ": '" + Trimmed(lines[i]) + "'");
            continue;
        }
        if (words.empty()) {
            continue;
        }
        const std::string command = Lowered(words[0]);
        if (command == "file") {
            if (++files > 1) {
                // Each file's times count from its own start, which the sheet does not place.
                throw InputError(bad->Shown() + ":" + std::to_string(at) +
                                 ": a second FILE; only sheets of one file can be read");
            }
        } else if (command == "track") {
            finish();
            current.emplace();
            current->line = at;
            started = false;
            if (words.size() < 2 || !detail::AllDigits(words[1], 0, words[1].size())) {
                bad->Report(at, "expected 'TRACK NN TYPE', not '" + Trimmed(lines[i]) + "'");
                current.reset();
            }
        } else if (command == "title" || command == "performer") {
            if (current && words.size() >= 2) {
                (command == "title" ? current->name : current->speaker) = words[1];
            }
        } else if (command == "index") {
            if (!current) {
                continue;  // the TRACK it belongs to was malformed, or there is none
            }
            Moment start;
            std::int64_t number = 0;
            if (words.size() != 3 || !ReadDigits(words[1], 0, words[1].size(), &number) ||
                !CueTime(words[2], &start)) {
                bad->Report(at, "expected 'INDEX NN MM:SS:FF', not '" + Trimmed(lines[i]) + "'");
                current.reset();
                continue;
            }
            if (number == 1 && !started) {
                current->start = start;
                started = true;
            }
        } else if (command != "rem" && command != "catalog" && command != "cdtextfile" &&
                   command != "flags" && command != "isrc" && command != "pregap" &&
                   command != "postgap" && command != "songwriter") {
            bad->Report(at, "not a CUE command: '" + Trimmed(lines[i]) + "'");
        }
    }
    finish();
    detail::EndAtNextStart(&track);
    return track;
}

}  // namespace xmptemporal
