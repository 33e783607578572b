// Formats of other programs that list timed entries: video-site chapters, SRT and WebVTT
// subtitles, CMX3600 edit decision lists with locators, chapter metadata files of media
// converters, and label tracks of audio editors. The markers of every selected track are
// merged in start order.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "cli/Errors.hpp"
#include "exporters/ExportFormats.hpp"

namespace xmptemporal {

namespace {

using Info = XMPTemporalMetadataInfo;

using Entry = detail::TimelineEntry;

}  // namespace

namespace detail {

std::vector<Entry> MergeEntries(const std::vector<const TrackView*>& tracks,
                                const InputSource& source, const RenderOptions& options,
                                Rendered* rendered) {
    std::vector<Entry> entries;
    std::size_t early = 0;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        for (const MarkerView& m : tracks[k]->markers) {
            Entry e{};
            e.start = m.info->GetStartTime();
            const std::int64_t duration = m.info->GetDuration();
            e.point = duration == 0 || duration == XMPDocOpsTemporal::TIME_UNSPECIFIED;
            e.end = EndOf(e.start, e.point ? options.pointDuration : duration);
            if (e.start < 0) {
                ++early;
                e.start = 0;
                if (e.end <= 0) {
                    e.point = true;
                    e.end = options.pointDuration;
                }
            }
            e.marker = &m;
            e.track = tracks[k];
            e.trackOrder = k;
            entries.push_back(e);
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.start < b.start; });
    if (early > 0) {
        rendered->notes.push_back(
            "xmptemporal: warning: " + source.shown + ": " + std::to_string(early) +
            (early == 1 ? " marker starts" : " markers start") + " before 0; listed at 0\n");
    }
    return entries;
}

std::string OneLine(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    return out;
}

std::string Clock(std::int64_t ticks, char fractionSeparator) {
    const std::int64_t ms = RoundedUnits(ticks, 1000);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 "%c%03" PRId64,
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, fractionSeparator, ms % 1000);
    return buf;
}

}  // namespace detail

namespace {

using detail::Clock;
using detail::OneLine;

// Subtitle text keeps its lines, each line break (LF, CR LF or a bare CR) as one LF, but no
// empty lines, which would end the cue.
std::string CueText(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') {
                continue;
            }
            c = '\n';
        }
        if (c == '\n' && (out.empty() || out.back() == '\n')) {
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// SRT has no escapes, and its readers take a line holding "-->" for the timing line of a new
// cue: such an arrow loses a hyphen ("->"), the least that makes it read as text. True when
// the text changed.
bool DisarmArrows(std::string* text) {
    bool changed = false;
    for (std::size_t at = text->find("-->"); at != std::string::npos; at = text->find("-->")) {
        text->erase(at, 1);
        changed = true;
    }
    return changed;
}

void WarnChanged(std::size_t count, const char* what, const InputSource& source,
                 Rendered* rendered) {
    if (count > 0) {
        rendered->notes.push_back("xmptemporal: warning: " + source.shown + ": " +
                                  std::to_string(count) +
                                  (count == 1 ? " marker's " : " markers' ") + what + "\n");
    }
}

std::size_t DropUnlabelled(std::vector<Entry>* entries, Rendered* rendered,
                           const InputSource& source) {
    const std::size_t before = entries->size();
    entries->erase(std::remove_if(entries->begin(), entries->end(),
                                  [](const Entry& e) {
                                      return CueText(detail::LabelOf(*e.marker->info)).empty();
                                  }),
                   entries->end());
    const std::size_t dropped = before - entries->size();
    if (dropped > 0) {
        rendered->notes.push_back("xmptemporal: warning: " + source.shown + ": " +
                                  std::to_string(dropped) +
                                  (dropped == 1 ? " marker has" : " markers have") +
                                  " neither name nor comment; left out\n");
    }
    return dropped;
}

void Srt(std::vector<Entry> entries, const InputSource& source, Rendered* rendered) {
    DropUnlabelled(&entries, rendered, source);
    std::string& out = rendered->out;
    std::size_t n = 0;
    std::size_t disarmed = 0;
    for (const Entry& e : entries) {
        out += n == 0 ? "" : "\n";
        out += std::to_string(++n) + "\n";
        out += Clock(e.start, ',') + " --> " + Clock(e.end, ',') + "\n";
        std::string text = CueText(detail::LabelOf(*e.marker->info));
        disarmed += DisarmArrows(&text) ? 1 : 0;
        out += text + "\n";
    }
    WarnChanged(disarmed, "text holds \"-->\", which SRT reads as a timing line; written \"->\"",
                source, rendered);
}

std::string VttEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    }
    return out;
}

void Vtt(std::vector<Entry> entries, const InputSource& source, Rendered* rendered) {
    DropUnlabelled(&entries, rendered, source);
    std::string& out = rendered->out;
    out += "WEBVTT\n";
    for (const Entry& e : entries) {
        out += "\n" + Clock(e.start, '.') + " --> " + Clock(e.end, '.') + "\n";
        const std::string& speaker = detail::Field(*e.marker->info, Info::kInfoField_Speaker);
        if (!speaker.empty()) {
            out += "<v " + VttEscaped(OneLine(speaker)) + ">";
        }
        out += VttEscaped(CueText(detail::LabelOf(*e.marker->info))) + "\n";
    }
}

// Whole seconds, except that a time less than a frame before a whole second is that second: a
// chapter kept at the nearest frame of a rate that is not a whole number of frames a second
// (94.995 s at 30000/1001 for 1:35) lists at the second it was given at.
std::int64_t ChapterSeconds(std::int64_t ticks, std::int64_t frameTicks) {
    const std::int64_t s = ticks / XMPDocOpsTemporal::kTicksPerSecond;
    const std::int64_t rest = ticks % XMPDocOpsTemporal::kTicksPerSecond;
    return rest > 0 && XMPDocOpsTemporal::kTicksPerSecond - rest < frameTicks ? s + 1 : s;
}

// M:SS under an hour, H:MM:SS from an hour on.
std::string ChapterTime(std::int64_t s) {
    char buf[48];
    if (s < 3600) {
        std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64, s / 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600,
                      s / 60 % 60, s % 60);
    }
    return buf;
}

// A frame of the entry's track (of --rate when given), or a millisecond without a rate.
std::int64_t FrameTicks(const Entry& e, const RenderOptions& options) {
    const Rate r = options.time.rate.Usable() ? options.time.rate : e.track->storedRate;
    if (!r.Usable()) {
        return XMPDocOpsTemporal::kTicksPerSecond / 1000;
    }
    return std::max<std::int64_t>(1, TicksOfFrame(1, r));
}

void Chapters(const std::vector<Entry>& entries, const InputSource& source,
              const RenderOptions& options, Rendered* rendered) {
    std::string& out = rendered->out;
    std::size_t n = 0;
    std::int64_t last = -1;
    std::size_t repeats = 0;
    std::string shown;  // the first ones that repeat, as listed
    for (const Entry& e : entries) {
        std::string title = OneLine(detail::LabelOf(*e.marker->info));
        ++n;
        if (title.empty()) {
            title = "Chapter " + std::to_string(n);
        }
        std::int64_t start = ChapterSeconds(e.start, FrameTicks(e, options));
        if (n == 1 && start >= 1) {
            // Video sites take a chapter list only when its first entry is at 0:00.
            rendered->notes.push_back("xmptemporal: warning: " + source.shown +
                                      ": the first chapter, '" + title + "' at " +
                                      ChapterTime(start) + ", is listed at 0:00\n");
            start = 0;
        }
        if (start <= last && ++repeats <= 3) {
            shown += (shown.empty() ? "" : ", ") + ChapterTime(start) + " '" + title + "'";
        }
        last = std::max(last, start);
        out += ChapterTime(start) + " " + title + "\n";
    }
    if (repeats > 0) {
        // Video sites refuse a list whose times repeat or go backwards.
        rendered->notes.push_back(
            "xmptemporal: warning: " + source.shown + ": " + std::to_string(repeats) +
            (repeats == 1 ? " chapter is" : " chapters are") +
            " listed at or before the time of the one above (" + shown +
            (repeats > 3 ? ", ..." : "") + "); video sites refuse such a list\n");
    }
    if (n < 3) {
        rendered->notes.push_back("xmptemporal: warning: " + source.shown + ": " +
                                  std::to_string(n) + (n == 1 ? " chapter" : " chapters") +
                                  "; video sites need at least 3\n");
    }
}

// One rate for the whole list: --rate, else the stored rate the tracks share.
Rate ListRate(const std::vector<const TrackView*>& tracks, const InputSource& source,
              const RenderOptions& options, const char* format) {
    if (options.time.rate.Usable()) {
        return options.time.rate;
    }
    Rate rate;
    const TrackView* first = nullptr;
    for (const TrackView* t : tracks) {
        if (!t->storedRate.Usable()) {
            throw InputError(detail::TrackPlace(source, *t) +
                             " has no frame rate; give one with --rate for --format " + format);
        }
        if (first != nullptr && t->storedRate != rate) {
            throw InputError(source.shown + ": tracks '" + first->name + "' (" + RateText(rate) +
                             ") and '" + t->name + "' (" + RateText(t->storedRate) +
                             ") differ in frame rate; give one with --rate for --format " + format);
        }
        first = first != nullptr ? first : t;
        rate = t->storedRate;
    }
    if (!rate.Usable()) {
        throw InputError(source.shown +
                         ": no track gives a frame rate; give one with --rate for --format " +
                         std::string(format));
    }
    return rate;
}

std::string EdlTitle(const InputSource& source) {
    if (source.path == "-") {
        return "standard input";
    }
    std::string name = source.argument.substr(source.argument.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return OneLine(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}

void Edl(const std::vector<Entry>& entries, const std::vector<const TrackView*>& tracks,
         const InputSource& source, const RenderOptions& options, Rendered* rendered) {
    static const char* const kColours[] = {"RED",     "GREEN",  "BLUE",  "CYAN",
                                           "MAGENTA", "YELLOW", "WHITE", "BLACK"};
    const Rate rate = ListRate(tracks, source, options, "edl");
    TimeOptions tc = options.time;
    tc.notation = TimeNotation::Timecode;
    tc.rate = rate;
    const TimeWriter tw(tc, rate, source.shown);
    std::string& out = rendered->out;
    out += "TITLE: " + EdlTitle(source) + "\n";
    out += options.time.dropFrame ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n";
    std::size_t n = 0;
    for (const Entry& e : entries) {
        const std::string in = tw.Write(e.start);
        // Event numbers have three digits: past 999 they start again at 001.
        const std::size_t number = n++ % 999 + 1;
        std::string outTc = tw.Write(e.end);
        if (FrameOf(e.end, rate) <= FrameOf(e.start, rate)) {
            outTc = tw.Write(TicksOfFrame(FrameOf(e.start, rate) + 1, rate));  // at least a frame
        }
        char event[160];
        std::snprintf(event, sizeof event, "\n%03zu  %-8s %-5s %-8s %s %s %s %s\n", number, "AX",
                      "V", "C", in.c_str(), outTc.c_str(), in.c_str(), outTc.c_str());
        out += event;
        char loc[64];
        std::snprintf(loc, sizeof loc, "* LOC: %s %-7s ", in.c_str(),
                      kColours[e.trackOrder % (sizeof kColours / sizeof kColours[0])]);
        out += loc + OneLine(detail::LabelOf(*e.marker->info)) + "\n";
    }
    if (n > 999) {
        rendered->notes.push_back("xmptemporal: warning: " + source.shown + ": " +
                                  std::to_string(n) +
                                  " events; an edit list numbers them to 999, so event 1000 and "
                                  "those after it are numbered from 001 again\n");
    }
}

std::string MetadataEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n' || c == '\r') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// Each chapter in its track's own frames when its ends fall on frames there, so that nothing is
// rounded; in milliseconds otherwise.
void Ffmetadata(const std::vector<Entry>& entries, Rendered* rendered) {
    std::string& out = rendered->out;
    out += ";FFMETADATA1\n";
    for (const Entry& e : entries) {
        const Rate r = e.track->storedRate;
        const bool frames = r.Usable() && r.num <= INT32_MAX && r.den <= INT32_MAX &&
                            TicksOfFrame(FrameOf(e.start, r), r) == e.start &&
                            TicksOfFrame(FrameOf(e.end, r), r) == e.end;
        out += "\n[CHAPTER]\n";
        if (frames) {
            out += "TIMEBASE=" + std::to_string(r.den) + "/" + std::to_string(r.num) + "\n";
            out += "START=" + std::to_string(FrameOf(e.start, r)) + "\n";
            out += "END=" + std::to_string(FrameOf(e.end, r)) + "\n";
        } else {
            out += "TIMEBASE=1/1000\n";
            out += "START=" + std::to_string(RoundedUnits(e.start, 1000)) + "\n";
            out += "END=" + std::to_string(RoundedUnits(e.end, 1000)) + "\n";
        }
        out += "title=" + MetadataEscaped(detail::LabelOf(*e.marker->info)) + "\n";
    }
}

// Labels keep point markers as points: a label track has them.
void Audacity(const std::vector<Entry>& entries, Rendered* rendered) {
    for (const Entry& e : entries) {
        rendered->out += SecondsText(e.start) + "\t" + SecondsText(e.point ? e.start : e.end) +
                         "\t" + OneLine(detail::LabelOf(*e.marker->info)) + "\n";
    }
}

}  // namespace

namespace detail {

void RenderTimeline(const std::vector<const TrackView*>& tracks, const InputSource& source,
                    const RenderOptions& options, Rendered* rendered) {
    if (options.format == Format::PodcastChapters || options.format == Format::Mp4chaps ||
        options.format == Format::Cue) {
        RenderChapterLists(tracks, source, options, nullptr, rendered);
        return;
    }
    std::vector<Entry> entries = detail::MergeEntries(tracks, source, options, rendered);
    // A last cue that is a point lasts to the end of the clip when the clip's length is known,
    // rather than the made-up --point-duration.
    const bool cues = options.format == Format::Srt || options.format == Format::Vtt;
    if (cues && !entries.empty() && entries.back().point && options.clipDuration &&
        *options.clipDuration > entries.back().start) {
        entries.back().end = *options.clipDuration;
    }
    switch (options.format) {
        case Format::Chapters:
            Chapters(entries, source, options, rendered);
            return;
        case Format::Srt:
            Srt(std::move(entries), source, rendered);
            return;
        case Format::Vtt:
            Vtt(std::move(entries), source, rendered);
            return;
        case Format::Edl:
            Edl(entries, tracks, source, options, rendered);
            return;
        case Format::Ffmetadata:
            Ffmetadata(entries, rendered);
            return;
        default:
            Audacity(entries, rendered);
            return;
    }
}

}  // namespace detail

}  // namespace xmptemporal
