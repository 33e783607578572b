// OpenTimelineIO timelines of a document, in the schema versions released readers know
// (Timeline.1, Stack.1, Track.1, Clip.2, ExternalReference.1, Marker.2, TimeRange.1,
// RationalTime.1). The document is one clip of its media on one track, every marker on the clip
// in the clip's own time; what XMP holds beyond a marker's name, comment and colour is under the
// "xmptemporal" metadata key, so that an import gives the same tracks back.
#include <cmath>

#include "exporters/ExportFormats.hpp"
#include "exporters/MarkerJson.hpp"
#include "exporters/OtioWriting.hpp"
#include "text/JsonText.hpp"

namespace xmptemporal {

namespace {

using Info = XMPTemporalMetadataInfo;

// The colour names Marker.2 knows.
constexpr const char* kColours[] = {"PINK", "RED",    "ORANGE",  "YELLOW", "GREEN", "CYAN",
                                    "BLUE", "PURPLE", "MAGENTA", "BLACK",  "WHITE"};

// The marker's cue point parameter "color" (or "colour") when it names a Marker.2 colour, in
// capitals; else the default, GREEN.
std::string ColourOf(const Info& m) {
    for (const auto& p : m.GetCuePointParamList()) {
        const std::string& key = *p.GetKeyPtr();
        if (key != "color" && key != "colour") {
            continue;
        }
        std::string v = *p.GetValuePtr();
        for (char& c : v) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        for (const char* name : kColours) {
            if (v == name) {
                return v;
            }
        }
    }
    return "GREEN";
}

// The rate a marker's time is written at: its own, else its track's, else whole seconds.
Rate WrittenRate(std::int64_t num, std::int64_t den, const TrackView& t) {
    if (num > 0 && den > 0) {
        return Rate{num, den};
    }
    return t.storedRate.Usable() ? t.storedRate : Rate{1, 1};
}

// The pieces of a marker's object that change from marker to marker, filled in place.
class OtioMarkerWriter {
  public:
    OtioMarkerWriter() {
        j_ = Json::object();
        j_["OTIO_SCHEMA"] = "Marker.2";
        j_["metadata"] = Json::object();
        j_["name"] = "";
        j_["color"] = "GREEN";
        j_["marked_range"] = detail::OtioRange(0, Rate{1, 1}, 0, Rate{1, 1});
        j_["comment"] = "";
    }

    const Json& Fill(const MarkerView& v, const TrackView& t, int track) {
        const Info& m = *v.info;
        // The track first, then the tool's JSON of the marker without what Marker.2 says itself
        // and without its empty members, which a reader takes as empty when they are absent.
        Json meta = Json::object();
        meta["track"] = track;
        for (const auto& item : fields_.Fill(v).items()) {
            const std::string& key = item.key();
            const Json& value = item.value();
            if (key == "index" || key == "end" || key == "name" || key == "comment" ||
                value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
                (value.is_string() && value.get_ref<const std::string&>().empty()) ||
                ((value.is_array() || value.is_object()) && value.empty())) {
                continue;
            }
            Json& slot = meta[key];
            slot = value;
            if (key == "start" || key == "duration") {
                slot.erase("seconds");
                if (slot["text"].is_null()) {
                    slot.erase("text");
                }
            }
        }
        Json& md = j_["metadata"];
        md[detail::kOtioMetadataKey] = std::move(meta);
        detail::SetText(&j_["name"], detail::Field(m, Info::kInfoField_Name));
        j_["color"] = ColourOf(m);
        const std::int64_t duration =
            m.GetDuration() == XMPDocOpsTemporal::TIME_UNSPECIFIED ? 0 : m.GetDuration();
        j_["marked_range"] = detail::OtioRange(
            m.GetStartTime(),
            WrittenRate(m.GetStartTimeFrameRateNumerator(), m.GetStartTimeFrameRateDenominator(),
                        t),
            duration,
            WrittenRate(m.GetDurationFrameRateNumerator(), m.GetDurationFrameRateDenominator(), t));
        detail::SetText(&j_["comment"], detail::Field(m, Info::kInfoField_Comment));
        return j_;
    }

  private:
    Json j_;
    detail::MarkerWriter fields_;
};

}  // namespace

namespace detail {

const char* const kOtioMetadataKey = "xmptemporal";

Json OtioTime(std::int64_t ticks, Rate rate) {
    // Frames at the rate as a double, the unit the format counts in: exact for whole frames up
    // to 2^53 of them, the stored ticks kept beside it in the metadata.
    const double frames = static_cast<double>(
        static_cast<long double>(ticks) * rate.num /
        (static_cast<long double>(rate.den) * XMPDocOpsTemporal::kTicksPerSecond));
    Json t = Json::object();
    t["OTIO_SCHEMA"] = "RationalTime.1";
    t["rate"] = static_cast<double>(rate.num) / static_cast<double>(rate.den);
    t["value"] = frames;
    return t;
}

Json OtioRange(std::int64_t start, Rate startRate, std::int64_t duration, Rate durationRate) {
    Json r = Json::object();
    r["OTIO_SCHEMA"] = "TimeRange.1";
    r["duration"] = OtioTime(duration, durationRate);
    r["start_time"] = OtioTime(start, startRate);
    return r;
}

Json OtioItem(const char* schema, const std::string& name, Json metadata, Json sourceRange) {
    Json j = Json::object();
    j["OTIO_SCHEMA"] = schema;
    j["metadata"] = metadata.is_null() ? Json::object() : std::move(metadata);
    j["name"] = name;
    j["source_range"] = std::move(sourceRange);
    j["effects"] = Json::array();
    j["markers"] = Json::array();
    j["enabled"] = true;
    return j;
}

Json OtioExternalReference(const std::string& url, Json availableRange) {
    Json j = Json::object();
    j["OTIO_SCHEMA"] = "ExternalReference.1";
    j["metadata"] = Json::object();
    j["name"] = url;
    j["available_range"] = std::move(availableRange);
    j["available_image_bounds"] = nullptr;
    j["target_url"] = url;
    return j;
}

Json OtioTimeline(const std::string& name, Json stackChildren) {
    Json stack = OtioItem("Stack.1", "tracks", Json(), Json(nullptr));
    stack["children"] = std::move(stackChildren);
    Json j = Json::object();
    j["OTIO_SCHEMA"] = "Timeline.1";
    j["metadata"] = Json::object();
    j["name"] = name;
    j["global_start_time"] = nullptr;
    j["tracks"] = std::move(stack);
    return j;
}

const char* OtioKindOf(const std::string& media) {
    std::string ext =
        media.substr(media.rfind('.') == std::string::npos ? media.size() : media.rfind('.') + 1);
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (const char* audio : {"wav", "mp3", "aif", "aiff", "flac", "m4a", "aac", "ogg", "opus"}) {
        if (ext == audio) {
            return "Audio";
        }
    }
    return "Video";
}

void InsertAt(std::string* doc, const std::string& placeholder, const std::string& items) {
    const std::string quoted = "\"" + placeholder + "\"";
    const std::size_t at = doc->find(quoted);
    const std::size_t lineStart = doc->rfind('\n', at) + 1;
    const std::size_t lineEnd = doc->find('\n', at);
    doc->replace(lineStart, lineEnd + 1 - lineStart, items);
}

std::string IndentedItems(const std::vector<std::string>& dumps, std::size_t spaces) {
    const std::string pad(spaces, ' ');
    std::string out;
    std::size_t size = 0;
    for (const std::string& d : dumps) {
        size += d.size() + d.size() / 8;
    }
    out.reserve(size);
    for (std::size_t k = 0; k < dumps.size(); ++k) {
        const std::string& d = dumps[k];
        out += pad;
        std::size_t from = 0;
        for (std::size_t nl = d.find('\n'); nl != std::string::npos; nl = d.find('\n', from)) {
            out.append(d, from, nl + 1 - from).append(pad);
            from = nl + 1;
        }
        out.append(d, from, std::string::npos);
        out += k + 1 < dumps.size() ? ",\n" : "\n";
    }
    return out;
}

// The clip's range: from 0 for xmpDM:duration when the document has one, else to the latest
// end of a marker. Its rate is the first track's, else milliseconds.
void RenderOtio(const TrackSet& set, const std::vector<const TrackView*>& tracks,
                const InputSource& source, const RenderOptions&, Rendered* rendered) {
    const std::string media = MediaName(source);
    Rate rate{1000, 1};
    for (const TrackView* t : tracks) {
        if (t->storedRate.Usable()) {
            rate = t->storedRate;
            break;
        }
    }
    std::optional<std::int64_t> length = MediaDuration(set.Meta());
    if (!length) {
        std::int64_t latest = 0;
        for (const TrackView* t : tracks) {
            for (const MarkerView& m : t->markers) {
                const std::int64_t end = EndOf(m.info->GetStartTime(), m.info->GetDuration());
                latest = std::max(latest, end == XMPDocOpsTemporal::TIME_UNSPECIFIED
                                              ? m.info->GetStartTime()
                                              : end);
            }
        }
        length = latest;
    }
    const Json range = OtioRange(0, rate, *length, rate);

    Json trackList = Json::array();
    for (const TrackView* t : tracks) {
        trackList.push_back(TrackJson(*t));
    }
    Json clipMeta = Json::object();
    clipMeta[kOtioMetadataKey] =
        Json{{"tracks", std::move(trackList)}, {"namespaces", set.Namespaces()}};
    Json clip = OtioItem("Clip.2", media, std::move(clipMeta), range);
    clip["markers"] = Json::array({"@markers@"});
    clip["media_references"] = Json{{"DEFAULT_MEDIA", OtioExternalReference(media, range)}};
    clip["active_media_reference_key"] = "DEFAULT_MEDIA";
    Json track = OtioItem("Track.1", media, Json(), Json(nullptr));
    track["children"] = Json::array({std::move(clip)});
    track["kind"] = OtioKindOf(media);
    std::string doc = Dump(OtioTimeline(media, Json::array({std::move(track)})), 4);

    std::vector<std::string> markers;
    std::size_t count = 0;
    for (const TrackView* t : tracks) {
        count += t->markers.size();
    }
    markers.reserve(count);
    OtioMarkerWriter writer;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        for (const MarkerView& m : tracks[k]->markers) {
            // One line a marker: a timeline of 100,000 markers stays a few times its XMP.
            markers.push_back(Dump(writer.Fill(m, *tracks[k], static_cast<int>(k + 1)), -1));
        }
    }
    // The clip's markers sit 7 levels down: timeline, stack, children, track, children, clip,
    // markers.
    InsertAt(&doc, "@markers@", IndentedItems(markers, 4 * 7));
    rendered->out += doc + "\n";
}

}  // namespace detail

}  // namespace xmptemporal
