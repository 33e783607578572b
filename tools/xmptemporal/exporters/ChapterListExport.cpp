// Chapter lists of podcast and audiobook publishing: the JSON chapters of podcast feeds,
// mp4chaps chapter text and CUE sheets. The markers of every selected track are merged in
// start order; each format's times are rounded once, to its own precision (microseconds,
// milliseconds, CD frames of 1/75 s).
#include <cinttypes>
#include <cstdio>

#include "cli/Errors.hpp"
#include "exporters/ExportFormats.hpp"
#include "text/JsonText.hpp"
#include "time/TimeArgument.hpp"

namespace xmptemporal {

namespace {

using Entry = detail::TimelineEntry;
using Info = XMPTemporalMetadataInfo;

// The value of the marker's cue point parameter `key`, or null when it has none.
const std::string* Param(const Info& marker, const char* key) {
    for (const auto& p : marker.GetCuePointParamList()) {
        if (*p.GetKeyPtr() == key) {
            return p.GetValuePtr();
        }
    }
    return nullptr;
}

// Seconds to the nearest microsecond, without trailing zeros: "12.5", "0", "3600.000001".
std::string DecimalSeconds(std::int64_t ticks) {
    const std::int64_t us = RoundedUnits(ticks, 1000000);
    std::string out = std::to_string(us / 1000000);
    std::int64_t fraction = us % 1000000;
    if (fraction != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, ".%06" PRId64, fraction);
        out += buf;
        while (out.back() == '0') {
            out.pop_back();
        }
    }
    return out;
}

std::string JsonString(const std::string& s) {
    return detail::Dump(Json(s), -1);
}

// {"version": "1.2.0", "chapters": [...]}: a point marker has no endTime (it runs to the next
// chapter); the url and img of a chapter are the marker's cue point parameters of those names,
// and a parameter toc=false makes it a chapter left out of the table of contents.
void PodcastChapters(const std::vector<Entry>& entries, Rendered* rendered) {
    std::string& out = rendered->out;
    out.reserve(entries.size() * 96);
    out += "{\n  \"version\": \"1.2.0\",\n  \"chapters\": [";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        const Info& m = *e.marker->info;
        out += k == 0 ? "\n" : ",\n";
        out += "    {\n      \"startTime\": " + DecimalSeconds(e.start);
        if (!e.point) {
            out += ",\n      \"endTime\": " + DecimalSeconds(e.end);
        }
        const std::string& title = detail::LabelOf(m);
        if (!title.empty()) {
            out += ",\n      \"title\": " + JsonString(title);
        }
        for (const char* key : {"url", "img"}) {
            if (const std::string* v = Param(m, key)) {
                out += std::string(",\n      \"") + key + "\": " + JsonString(*v);
            }
        }
        if (const std::string* toc = Param(m, "toc"); toc != nullptr && *toc == "false") {
            out += ",\n      \"toc\": false";
        }
        out += "\n    }";
    }
    out += entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
}

// "## total-duration:" (the media's duration, else the end of the last chapter when it has
// one), then one "HH:MM:SS.fff Title" line a chapter.
void Mp4Chaps(const std::vector<Entry>& entries, const TXMPMeta* meta, const InputSource& source,
              Rendered* rendered) {
    std::string& out = rendered->out;
    std::optional<std::int64_t> total =
        meta != nullptr ? detail::MediaDuration(*meta) : std::nullopt;
    if (!total && !entries.empty() && !entries.back().point) {
        total = entries.back().end;
    }
    if (total) {
        out += "## total-duration: " + detail::Clock(*total, '.') + "\n##\n";
    }
    out.reserve(out.size() + entries.size() * 40);
    for (const Entry& e : entries) {
        out += detail::Clock(e.start, '.');
        out += ' ';
        out += detail::OneLine(detail::LabelOf(*e.marker->info));
        out += '\n';
    }
    if (entries.empty()) {
        rendered->notes.push_back("xmptemporal: warning: " + source.shown +
                                  ": no chapters; mp4chaps reads a list of at least one\n");
    }
}

// A CUE string has no escape for its own quote: a double quote inside becomes a single one.
std::string CueString(const std::string& s) {
    std::string out = detail::OneLine(s);
    for (char& c : out) {
        c = c == '"' ? '\'' : c;
    }
    return "\"" + out + "\"";
}

std::string CueFileType(const std::string& media) {
    std::string ext =
        media.substr(media.rfind('.') == std::string::npos ? media.size() : media.rfind('.') + 1);
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext == "mp3" ? "MP3" : ext == "aif" || ext == "aiff" ? "AIFF" : "WAVE";
}

// MM:SS:FF, 75 frames to the second; the minutes go past 99 on long media.
std::string CueTime(std::int64_t ticks) {
    const std::int64_t f = RoundedUnits(ticks, 75);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, f / 4500, f / 75 % 60,
                  f % 75);
    return buf;
}

// One FILE for the media, a TRACK with INDEX 01 for each chapter, its TITLE the marker's name
// and its PERFORMER the speaker.
void CueSheet(const std::vector<Entry>& entries, const InputSource& source, Rendered* rendered) {
    std::string& out = rendered->out;
    const std::string media = detail::MediaName(source);
    out += "FILE " + CueString(media) + " " + CueFileType(media) + "\n";
    out.reserve(out.size() + entries.size() * 80);
    std::size_t n = 0;
    for (const Entry& e : entries) {
        const Info& m = *e.marker->info;
        char track[48];
        std::snprintf(track, sizeof track, "  TRACK %02zu AUDIO\n", ++n);
        out += track;
        const std::string& title = detail::LabelOf(m);
        if (!title.empty()) {
            out += "    TITLE " + CueString(title) + "\n";
        }
        const std::string& speaker = detail::Field(m, Info::kInfoField_Speaker);
        if (!speaker.empty()) {
            out += "    PERFORMER " + CueString(speaker) + "\n";
        }
        out += "    INDEX 01 " + CueTime(e.start) + "\n";
    }
    if (n > 99) {
        rendered->notes.push_back("xmptemporal: warning: " + source.shown + ": " +
                                  std::to_string(n) +
                                  " chapters; players of CUE sheets take at most 99 tracks\n");
    }
}

}  // namespace

namespace detail {

std::string MediaName(const InputSource& source) {
    if (source.path == "-") {
        return "media.wav";
    }
    std::string name = source.argument.substr(source.argument.rfind('/') + 1);
    const std::size_t n = name.size();
    if (n > 4 && (name.compare(n - 4, 4, ".xmp") == 0 || name.compare(n - 4, 4, ".XMP") == 0)) {
        name.resize(n - 4);
    }
    return name;
}

std::optional<std::int64_t> MediaDuration(const TXMPMeta& meta) {
    // An xmpDM:Time: value units of scale seconds, the scale "N/D" (1/48000, 1001/30000).
    std::string value, scale;
    if (!meta.GetStructField(kXMP_NS_xmpDM, "duration", kXMP_NS_xmpDM, "value", &value, nullptr)) {
        return std::nullopt;
    }
    meta.GetStructField(kXMP_NS_xmpDM, "duration", kXMP_NS_xmpDM, "scale", &scale, nullptr);
    std::int64_t v = 0, num = 1, den = 1;
    const std::size_t slash = scale.find('/');
    if (!ReadDigits(value, 0, value.size(), &v) ||
        (!scale.empty() && (slash == std::string::npos || !ReadDigits(scale, 0, slash, &num) ||
                            !ReadDigits(scale, slash + 1, scale.size(), &den) || den == 0))) {
        return std::nullopt;
    }
    __int128 top = 0;
    if (__builtin_mul_overflow(__int128(v) * num, __int128(XMPDocOpsTemporal::kTicksPerSecond),
                               &top)) {
        return std::nullopt;
    }
    const __int128 ticks = NearestQuotient(top, den);
    if (ticks >= INT64_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(ticks);
}

void RenderChapterLists(const std::vector<const TrackView*>& tracks, const InputSource& source,
                        const RenderOptions& options, const TXMPMeta* meta, Rendered* rendered) {
    const std::vector<Entry> entries = MergeEntries(tracks, source, options, rendered);
    switch (options.format) {
        case Format::PodcastChapters:
            PodcastChapters(entries, rendered);
            return;
        case Format::Mp4chaps:
            Mp4Chaps(entries, meta, source, rendered);
            return;
        default:
            CueSheet(entries, source, rendered);
            return;
    }
}

}  // namespace detail

}  // namespace xmptemporal
