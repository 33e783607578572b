// FCPXML 1.9 of a document: a format resource at the track's rate, an asset for the media file,
// and a project whose sequence holds the document as one asset-clip from 0, carrying every
// marker (Chapter markers as chapter-marker, Keyword markers as keyword ranges). Times are
// exact rationals of seconds ("1001/30000s"); elements are written in the order the format's
// document type requires.
#include <numeric>

#include "exporters/ExportFormats.hpp"
#include "exporters/OtioWriting.hpp"

namespace xmptemporal {

namespace {

using Entry = detail::TimelineEntry;
using Info = XMPTemporalMetadataInfo;

// Ticks as "N/Ds" in lowest terms, "Ns" for whole seconds.
std::string FcpTime(std::int64_t ticks) {
    const std::int64_t tps = XMPDocOpsTemporal::kTicksPerSecond;
    const std::int64_t g = std::gcd(ticks < 0 ? -ticks : ticks, tps);
    const std::int64_t num = ticks / g, den = tps / g;
    return den == 1 ? std::to_string(num) + "s"
                    : std::to_string(num) + "/" + std::to_string(den) + "s";
}

// Attribute text: the five characters XML gives meaning, and line breaks and tabs, which an
// attribute would otherwise read back as spaces.
void AppendEscaped(std::string* out, const std::string& s) {
    for (char c : s) {
        switch (c) {
            case '&':
                *out += "&amp;";
                break;
            case '<':
                *out += "&lt;";
                break;
            case '>':
                *out += "&gt;";
                break;
            case '"':
                *out += "&quot;";
                break;
            case '\n':
                *out += "&#10;";
                break;
            case '\r':
                *out += "&#13;";
                break;
            case '\t':
                *out += "&#9;";
                break;
            default:
                *out += c;
        }
    }
}

void Attr(std::string* out, const char* key, const std::string& value) {
    *out += ' ';
    *out += key;
    *out += "=\"";
    AppendEscaped(out, value);
    *out += '"';
}

const std::string* Param(const Info& m, const char* key) {
    for (const auto& p : m.GetCuePointParamList()) {
        if (*p.GetKeyPtr() == key) {
            return p.GetValuePtr();
        }
    }
    return nullptr;
}

}  // namespace

namespace detail {

void RenderFcpxml(const TrackSet& set, const std::vector<const TrackView*>& tracks,
                  const InputSource& source, const RenderOptions& options, Rendered* rendered) {
    const std::vector<Entry> entries = MergeEntries(tracks, source, options, rendered);
    Rate rate = options.time.rate;
    for (const TrackView* t : tracks) {
        if (!rate.Usable() && t->storedRate.Usable()) {
            rate = t->storedRate;
        }
    }
    if (!rate.Usable()) {
        rate = Rate{1000, 1};  // milliseconds keep the times exact where no rate says otherwise
    }
    std::optional<std::int64_t> length = MediaDuration(set.Meta());
    if (!length) {
        std::int64_t latest = 0;
        for (const Entry& e : entries) {
            latest = std::max(latest, e.point ? e.start : e.end);
        }
        length = latest;
    }
    const std::string media = MediaName(source);
    const std::string frameDuration =
        std::to_string(rate.den) + "/" + std::to_string(rate.num) + "s";
    const std::string duration = FcpTime(*length);
    const bool audio = std::string(OtioKindOf(media)) == "Audio";

    std::string& out = rendered->out;
    out.reserve(entries.size() * 120 + 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n\n";
    out += "<fcpxml version=\"1.9\">\n    <resources>\n        <format";
    Attr(&out, "id", "r1");
    Attr(&out, "frameDuration", frameDuration);
    out += "/>\n        <asset";
    Attr(&out, "id", "r2");
    Attr(&out, "name", media);
    Attr(&out, "start", "0s");
    Attr(&out, "duration", duration);
    Attr(&out, audio ? "hasAudio" : "hasVideo", "1");
    Attr(&out, "format", "r1");
    out += ">\n            <media-rep";
    Attr(&out, "kind", "original-media");
    Attr(&out, "src", media);
    out += "/>\n        </asset>\n    </resources>\n    <library>\n        <event";
    Attr(&out, "name", media);
    out += ">\n            <project";
    Attr(&out, "name", media);
    out += ">\n                <sequence";
    Attr(&out, "format", "r1");
    Attr(&out, "duration", duration);
    Attr(&out, "tcStart", "0s");
    Attr(&out, "tcFormat", "NDF");
    out += ">\n                    <spine>\n                        <asset-clip";
    Attr(&out, "ref", "r2");
    Attr(&out, "offset", "0s");
    Attr(&out, "name", media);
    Attr(&out, "start", "0s");
    Attr(&out, "duration", duration);
    out += ">\n";
    for (const Entry& e : entries) {
        const Info& m = *e.marker->info;
        const std::string& type = Field(m, Info::kInfoField_MarkerType);
        const bool chapter = type == "Chapter" || e.track->type == "Chapter";
        const bool keyword = type == "Keyword";
        out += keyword   ? "                            <keyword"
               : chapter ? "                            <chapter-marker"
                         : "                            <marker";
        Attr(&out, "start", FcpTime(e.start));
        if (!e.point) {
            Attr(&out, "duration", FcpTime(e.end - e.start));
        }
        Attr(&out, "value", Field(m, Info::kInfoField_Name));
        if (!keyword && !chapter) {
            const std::string* completed = Param(m, "completed");
            if (completed != nullptr && (*completed == "0" || *completed == "1")) {
                Attr(&out, "completed", *completed);
            }
        }
        const std::string& note = Field(m, Info::kInfoField_Comment);
        if (!note.empty()) {
            Attr(&out, "note", note);
        }
        if (chapter) {
            if (const std::string* poster = Param(m, "posterOffset")) {
                Attr(&out, "posterOffset", *poster);
            }
        }
        out += "/>\n";
    }
    out +=
        "                        </asset-clip>\n                    </spine>\n"
        "                </sequence>\n            </project>\n        </event>\n"
        "    </library>\n</fcpxml>\n";
}

}  // namespace detail

}  // namespace xmptemporal
