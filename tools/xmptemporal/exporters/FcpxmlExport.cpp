// FCPXML 1.9 of a document: a format resource at the track's rate, an asset for the media file,
// and a project whose sequence holds the document as one asset-clip from 0, carrying every
// marker (Chapter markers as chapter-marker, Keyword markers as keyword ranges). Times are
// exact rationals of seconds ("1001/30000s") within FCPXML's 32-bit denominators; elements are
// written in the order the format's document type requires.
#include "exporters/FcpxmlWriting.hpp"

#include <unistd.h>

#include <limits>
#include <numeric>

#include "exporters/ExportFormats.hpp"
#include "exporters/OtioWriting.hpp"

namespace xmptemporal {

namespace {

using Entry = detail::TimelineEntry;
using Info = XMPTemporalMetadataInfo;

constexpr std::int64_t kTicks = XMPDocOpsTemporal::kTicksPerSecond;
constexpr std::int64_t kMaxDenominator = std::numeric_limits<std::uint32_t>::max();
// The finest count a second under 2^32 that divides a second of ticks (2^10 3^3 5^5 7^2): it
// holds every frame of the usual rates and every sample at 44.1 and 48 kHz.
constexpr std::int64_t kFineUnits = 4233600000;
static_assert(kTicks % kFineUnits == 0, "a fine unit is a whole number of ticks");

std::string Fraction(std::int64_t num, std::int64_t den) {
    const std::int64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    if (num == 0) {
        return "0s";
    }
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

// "N/Ds" or "Ns" as FCPXML reads it; a parameter that is not one is left out, not written
// into a time attribute.
bool IsFcpxmlTime(const std::string& s) {
    const std::size_t slash = s.find('/');
    const auto digits = [&](std::size_t from, std::size_t to) {
        return to > from && to - from <= 18 && s.find_first_not_of("0123456789", from) >= to;
    };
    if (s.size() < 2 || s.back() != 's') {
        return false;
    }
    const std::size_t from = s[0] == '-' ? 1 : 0;
    if (slash == std::string::npos) {
        return digits(from, s.size() - 1);
    }
    return digits(from, slash) && digits(slash + 1, s.size() - 1) && s.size() - 2 - slash <= 10 &&
           std::stoll(s.substr(slash + 1)) > 0 &&
           std::stoll(s.substr(slash + 1)) <= kMaxDenominator;
}

// The media file as a file URL beside the document: editors link media by absolute URL.
std::string MediaUrl(const InputSource& source, const std::string& media) {
    if (source.path == "-") {
        return detail::PercentEncoded(media);
    }
    const std::size_t slash = source.argument.rfind('/');
    std::string path =
        slash == std::string::npos ? std::string() : source.argument.substr(0, slash + 1);
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            return detail::PercentEncoded(path + media);
        }
        path = std::string(cwd) + (cwd[1] == '\0' ? "" : "/") + path;
    }
    return "file://" + detail::PercentEncoded(path + media);
}

}  // namespace

namespace detail {

std::string FcpxmlFrames(std::int64_t frames, Rate rate) {
    __int128 top = __int128(frames) * rate.den;
    if (top > std::numeric_limits<std::int64_t>::max() ||
        top < -std::numeric_limits<std::int64_t>::max()) {
        return std::string();
    }
    const std::int64_t g = std::gcd(static_cast<std::int64_t>(top), rate.num);
    if (rate.num / g > kMaxDenominator) {
        return std::string();
    }
    return Fraction(static_cast<std::int64_t>(top), rate.num);
}

std::string FcpxmlTime(std::int64_t ticks, Rate rate, std::size_t* rounded) {
    if (rate.Usable()) {
        const std::int64_t frame = FrameOf(ticks, rate);
        if (TicksOfFrame(frame, rate) == ticks) {
            if (std::string text = FcpxmlFrames(frame, rate); !text.empty()) {
                return text;
            }
        }
    }
    // Markers' times and lengths are never the least 64-bit number, whose gcd is undefined.
    if (kTicks / std::gcd(ticks, kTicks) <= kMaxDenominator) {
        return Fraction(ticks, kTicks);
    }
    ++*rounded;
    return Fraction(RoundedUnits(ticks, kFineUnits), kFineUnits);
}

std::string PercentEncoded(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void RenderFcpxml(const TrackSet& set, const std::vector<const TrackView*>& tracks,
                  const InputSource& source, const RenderOptions& options, Rendered* rendered) {
    const std::vector<Entry> entries = MergeEntries(tracks, source, options, rendered);
    Rate rate = options.time.rate;
    for (const TrackView* t : tracks) {
        if (!rate.Usable() && t->storedRate.Usable()) {
            rate = t->storedRate;
        }
    }
    if (!rate.Usable() || FcpxmlFrames(1, rate).empty()) {
        rate = Rate{1000, 1};  // milliseconds keep the times exact where no rate says otherwise
    }
    // The clip runs over the media and every marker, to a whole frame: a point at the end
    // still falls inside it.
    std::int64_t length = MediaDuration(set.Meta()).value_or(0);
    for (const Entry& e : entries) {
        length = std::max(length, e.point ? EndOf(e.start, 1) : e.end);
    }
    if (length == XMPDocOpsTemporal::TIME_UNSPECIFIED || length < 0) {
        length = 0;
    }
    std::size_t rounded = 0;
    std::int64_t frames = FrameOf(length, rate);
    frames += TicksOfFrame(frames, rate) < length ? 1 : 0;
    std::string duration = FcpxmlFrames(frames, rate);
    if (duration.empty()) {
        duration = FcpxmlTime(length, Rate{}, &rounded);
    }
    const std::string media = MediaName(source);
    const bool audio = std::string(OtioKindOf(media)) == "Audio";

    std::string& out = rendered->out;
    out.reserve(entries.size() * 120 + 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n\n";
    out += "<fcpxml version=\"1.9\">\n    <resources>\n        <format";
    Attr(&out, "id", "r1");
    Attr(&out, "frameDuration", FcpxmlFrames(1, rate));
    out += "/>\n        <asset";
    Attr(&out, "id", "r2");
    Attr(&out, "name", media);
    Attr(&out, "start", "0s");
    Attr(&out, "duration", duration);
    Attr(&out, audio ? "hasAudio" : "hasVideo", "1");
    Attr(&out, "format", "r1");
    out += ">\n            <media-rep";
    Attr(&out, "kind", "original-media");
    Attr(&out, "src", MediaUrl(source, media));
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
        const bool chapter = type == "Chapter" || (type.empty() && e.track->type == "Chapter");
        const bool keyword = type == "Keyword";
        out += keyword   ? "                            <keyword"
               : chapter ? "                            <chapter-marker"
                         : "                            <marker";
        // Each marker's times at its own track's frames, where they fall on them.
        const Rate own = e.track->storedRate.Usable() ? e.track->rate : Rate{};
        Attr(&out, "start", FcpxmlTime(e.start, own, &rounded));
        if (!e.point) {
            Attr(&out, "duration", FcpxmlTime(e.end - e.start, own, &rounded));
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
            if (const std::string* poster = Param(m, "posterOffset");
                poster != nullptr && IsFcpxmlTime(*poster)) {
                Attr(&out, "posterOffset", *poster);
            }
        }
        out += "/>\n";
    }
    out +=
        "                        </asset-clip>\n                    </spine>\n"
        "                </sequence>\n            </project>\n        </event>\n"
        "    </library>\n</fcpxml>\n";
    if (rounded > 0) {
        rendered->notes.push_back(
            "xmptemporal: warning: " + source.shown + ": " + std::to_string(rounded) +
            (rounded == 1 ? " time needs" : " times need") +
            " a finer fraction than FCPXML's 32-bit denominators; written to the nearest 1/" +
            std::to_string(kFineUnits) + " s\n");
    }
}

}  // namespace detail

}  // namespace xmptemporal
