// OpenTimelineIO files as a source: the markers of a timeline at timeline time (those of the
// stack, of its tracks and of every item in them, each mapped through the placements above it),
// or with --clip those of the clips of one name in the clip's own time. Markers carrying the
// XMP's own fields under the "xmptemporal" metadata key become the tracks they came from, as
// they were, unless an editor has moved them since; other programs' markers make one track.
// Unknown schemas and keys are passed over, as the format's own reader keeps them aside.
#include <cmath>
#include <numeric>

#include "cli/Errors.hpp"
#include "importers/ImportSource.hpp"

namespace xmptemporal {

namespace {

using detail::NotAfter;
using detail::Sum;

// Walk and Trimmed both call themselves for nested compositions and both test this limit, so a
// deeply nested file ends in a message and not in an exhausted stack.
constexpr int kMaxDepth = 64;  // compositions inside compositions
// Looked up in two places: an item's metadata holds the list of tracks under it, and a marker's
// metadata its own fields with the number of its track.
constexpr const char* kMetadataKey = "xmptemporal";

struct Schema {
    std::string name;  // empty: not an object of the format, or of no schema
    int version = 0;
};

// The newest version of each schema that a reader of the released format knows; Marker.3 too.
constexpr struct {
    const char* name;
    int newest;
} kKnown[] = {{"Timeline", 1},
              {"Stack", 1},
              {"Track", 1},
              {"Clip", 2},
              {"Gap", 1},
              {"Marker", 3},
              {"ExternalReference", 1},
              {"MissingReference", 1},
              {"GeneratorReference", 1},
              {"ImageSequenceReference", 1},
              {"Transition", 1},
              {"RationalTime", 1},
              {"TimeRange", 1},
              {"TimeTransform", 1},
              {"Effect", 1},
              {"TimeEffect", 1},
              {"LinearTimeWarp", 1},
              {"FreezeFrame", 1},
              {"SerializableCollection", 1},
              {"Color", 1}};

// Lets Sum subtract: a - b is Sum(a, Negated(b), ...).
Moment Negated(const Moment& m) {
    return Moment{-m.value, m.perSecond};
}

// A rounded value, used by Retimed to compare times. Times that are stored do not go through it.
double SecondsOf(const Moment& m) {
    return static_cast<double>(m.value) / static_cast<double>(m.perSecond);
}

// A rate written as a double: whole numbers as they are, the NTSC rates (29.97, 23.976 and
// 30000/1001 written out) as N000/1001, anything else to the millionth of a frame a second.
bool RateOf(double r, Rate* out) {
    // The upper limit keeps the conversions below within 64 bits: 1e12 times the 1e6 of the last
    // case is 1e18.
    if (!std::isfinite(r) || r <= 0 || r > 1e12) {
        return false;
    }
    // Whole rates have to be taken out first. The NTSC test allows a relative error, which at high
    // rates is more than a whole frame: 48001 * 1.001 is 48049.001 and would pass as
    // 48049000/1001.
    if (r == std::floor(r)) {
        *out = Rate{static_cast<std::int64_t>(r), 1};
        return true;
    }
    // Undoes the factor 1000/1001 and looks for a whole number. 29.97 gives 29.99997, which is
    // within 0.003 of 30, so the rate is 30000/1001. 12.5 gives 12.5125, which is too far from 13,
    // and goes on as 12500000/1000000.
    const double ntsc = r * 1001.0 / 1000.0;
    if (std::fabs(ntsc - std::round(ntsc)) < 1e-4 * ntsc) {
        *out = Reduced(static_cast<std::int64_t>(std::round(ntsc)) * 1000, 1001);
        return true;
    }
    *out = Reduced(static_cast<std::int64_t>(std::llround(r * 1e6)), 1000000);
    return true;
}

// Starts as an empty stretch at 0, which is what Trimmed returns for an item that states no range.
struct Range {
    Moment start{0, 1};
    Moment duration{0, 1};
    Rate startRate;  // the rate the start was written at
};

// Walks the file once, depth first, and sorts what it finds into the tracks listed in metadata,
// the markers that name one of those tracks, and the remaining markers. Tracks puts them together
// at the end, because the list may stand on a later item than a marker that refers to it. A reader
// is good for one Read, since Tracks moves its members out.
class OtioReader {
  public:
    OtioReader(const std::string& shown, const SourceRequest& request)
        : shown_(shown), request_(request) {}

    // Accepts a timeline, a collection or a bare item as the root. Each timeline or item of a
    // collection starts at 0, so the markers of several lie on the same time axis. Other children
    // of a collection are passed over.
    std::vector<SourceTrack> Read(const Json& root) {
        const Schema s = SchemaOf(root, "the file");
        if (s.name == "Timeline") {
            ReadTimeline(root, "");
        } else if (s.name == "SerializableCollection") {
            const Json& children = Member(root, "children", "the collection");
            for (std::size_t i = 0; i < children.size(); ++i) {
                const std::string path = "children[" + std::to_string(i) + "]";
                const Schema c = SchemaOf(children[i], path);
                if (c.name == "Timeline") {
                    ReadTimeline(children[i], path + ".");
                } else if (IsItem(c.name)) {
                    Walk(children[i], c, Moment{0, 1}, path, 0);
                }
            }
        } else if (IsItem(s.name)) {
            Walk(root, s, Moment{0, 1}, "the file", 0);
        } else {
            throw InputError(
                shown_ + ": holds " +
                (s.name.empty() ? std::string("no object of a schema") : "a " + s.name) +
                ", not a timeline");
        }
        // Can be told only after the whole walk, which has gathered the names for the message by
        // then.
        if (!request_.clip.empty() && !clipFound_) {
            throw InputError(
                shown_ + ": no clip named '" + request_.clip + "'" +
                (clipNames_.empty() ? " (it has no clips)" : " (its clips: " + clipNames_ + ")"));
        }
        return Tracks();
    }

  private:
    // Ends the import of the whole file. Unlike the JSON readers, this one does not pass over a
    // single bad marker.
    [[noreturn]] void Fail(const std::string& path, const std::string& why) const {
        throw InputError(shown_ + ": " + path + ": " + why);
    }

    // The schemas that have a place in a composition. Children of other schemas are neither walked
    // nor counted in lengths.
    static bool IsItem(const std::string& name) {
        return name == "Stack" || name == "Track" || name == "Clip" || name == "Gap";
    }

    // A member the schema requires, of the JSON type it must have.
    const Json& Member(const Json& j, const char* key, const std::string& path) const {
        const auto it = j.find(key);
        if (it == j.end()) {
            Fail(path, std::string("no \"") + key + "\"");
        }
        if (std::string(key) == "children" && !it->is_array()) {
            Fail(path, "\"children\" is not a list");
        }
        return *it;
    }

    // Tells two cases apart: a value that is not an object, or has no OTIO_SCHEMA, gives an empty
    // name and leaves the decision to the caller, while a malformed OTIO_SCHEMA ends the import.
    Schema SchemaOf(const Json& j, const std::string& path) const {
        Schema s;
        if (!j.is_object()) {
            return s;
        }
        const auto it = j.find("OTIO_SCHEMA");
        if (it == j.end()) {
            return s;
        }
        const std::string text = it->is_string() ? it->get<std::string>() : std::string();
        // The last dot separates the version, so "Clip.2" is Clip at version 2. Having no dot,
        // nothing before it or something other than digits after it is an error. The upper limit
        // keeps the version within an int.
        const std::size_t dot = text.rfind('.');
        std::int64_t version = 0;
        if (dot == std::string::npos || dot == 0 ||
            !detail::ReadDigits(text, dot + 1, text.size(), &version) || version < 1 ||
            version > 1000000) {
            Fail(path, "OTIO_SCHEMA " + (it->is_string() ? "'" + text + "'" : it->dump()) +
                           " is not NAME.VERSION");
        }
        s.name = text.substr(0, dot);
        s.version = static_cast<int>(version);
        // A schema in the table is refused above its newest version, so Clip.3 is an error. One
        // that is not in the table gets through at whatever version and is left to the caller.
        for (const auto& k : kKnown) {
            if (s.name == k.name && s.version > k.newest) {
                Fail(path, text + " is newer than the " + k.name + "." + std::to_string(k.newest) +
                               " this reader knows");
            }
        }
        return s;
    }

    // RationalTime.1: value frames at rate frames a second, exact when the value is whole.
    Moment TimeOf(const Json& t, const std::string& path, Rate* rateOut) const {
        if (SchemaOf(t, path).name != "RationalTime") {
            Fail(path, "not a RationalTime");
        }
        const auto rate = t.find("rate");
        const auto value = t.find("value");
        if (rate == t.end() || !rate->is_number() || value == t.end() || !value->is_number()) {
            Fail(path, "a RationalTime without a numeric rate and value");
        }
        Rate r;
        if (!RateOf(rate->get<double>(), &r)) {
            Fail(path, "rate " + rate->dump() + " is not a rate");
        }
        *rateOut = r;
        if (value->is_number_integer()) {
            std::int64_t v = 0;
            // A number above INT64_MAX would turn into another value when read as a signed one, so
            // it is caught before.
            if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX) {
                Fail(path, "a time past the range of ticks");
            }
            v = value->get<std::int64_t>();
            std::int64_t top = 0;
            // v frames at num/den frames a second last v * den / num seconds, which a Moment holds
            // without rounding: 100 frames at 30000/1001 become 100100/30000. The product may
            // overflow and is tested.
            if (__builtin_mul_overflow(v, r.den, &top)) {
                Fail(path, "a time past the range of ticks");
            }
            return Moment{top, r.num};
        }
        const double v = value->get<double>();
        // A whole number written as a double, such as 100.0, is as exact as the integer. Below
        // 9e15 a double still holds every whole number, so the conversion loses nothing.
        if (v == std::floor(v) && std::fabs(v) < 9e15) {
            std::int64_t top = 0;
            if (__builtin_mul_overflow(static_cast<std::int64_t>(v), r.den, &top)) {
                Fail(path, "a time past the range of ticks");
            }
            return Moment{top, r.num};
        }
        // A fraction of a frame is rounded to the nearest tick. The limit lies just below the top
        // of 64 bits, and the test has to come before llround, whose result is unspecified for a
        // value that does not fit.
        const long double ticks =
            static_cast<long double>(v) * r.den / r.num * XMPDocOpsTemporal::kTicksPerSecond;
        if (!std::isfinite(v) || std::fabs(ticks) >= 9.2e18L) {
            Fail(path, "a time past the range of ticks");
        }
        return Moment{static_cast<std::int64_t>(std::llround(ticks)),
                      XMPDocOpsTemporal::kTicksPerSecond};
    }

    // TimeRange.1 at j[key]; false when it is null or absent.
    bool RangeOf(const Json& j, const char* key, const std::string& path, Range* out) const {
        const auto it = j.find(key);
        if (it == j.end() || it->is_null()) {
            return false;
        }
        const std::string at = path + "." + key;
        if (SchemaOf(*it, at).name != "TimeRange") {
            Fail(at, "not a TimeRange");
        }
        if (!it->contains("start_time") || !it->contains("duration")) {
            Fail(at, "a TimeRange without start_time and duration");
        }
        // The rate of the duration is not kept: half a frame in Retimed is measured by the rate of
        // the start.
        Rate ignored;
        out->start = TimeOf((*it)["start_time"], at + ".start_time", &out->startRate);
        out->duration = TimeOf((*it)["duration"], at + ".duration", &ignored);
        if (out->duration.value < 0) {
            Fail(at, "a negative duration");
        }
        return true;
    }

    // A key that is absent and a value that is not a string both give an empty string, so callers
    // that must tell them apart look for themselves.
    static std::string Text(const Json& j, const char* key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    }

    // The stretch of its own time an item shows: its source_range, else for a clip its media's
    // available_range, else for a track its children end to end and for a stack the longest.
    Range Trimmed(const Json& item, const Schema& s, const std::string& path, int depth) const {
        if (depth > kMaxDepth) {
            Fail(path, "compositions nested more than " + std::to_string(kMaxDepth) + " deep");
        }
        Range r;
        if (RangeOf(item, "source_range", path, &r)) {
            return r;
        }
        if (s.name == "Clip") {
            const Json* ref = nullptr;
            // Clip.1 has a single media reference, while later versions hold several by key and
            // name the active one.
            if (s.version == 1) {
                const auto it = item.find("media_reference");
                ref = it != item.end() && it->is_object() ? &*it : nullptr;
            } else {
                const auto refs = item.find("media_references");
                const std::string key = Text(item, "active_media_reference_key");
                if (refs != item.end() && refs->is_object() && refs->contains(key) &&
                    (*refs)[key].is_object()) {
                    ref = &(*refs)[key];
                }
            }
            if (ref != nullptr) {
                // The result is not tested, because without an available_range r is still the
                // empty stretch.
                RangeOf(*ref, "available_range", path + ".media_reference", &r);
            }
            return r;
        }
        if (s.name == "Track" || s.name == "Stack") {
            const Json& children = Member(item, "children", path);
            for (std::size_t i = 0; i < children.size(); ++i) {
                const std::string at = path + ".children[" + std::to_string(i) + "]";
                const Schema c = SchemaOf(children[i], at);
                if (!IsItem(c.name)) {
                    continue;
                }
                const Moment d = Trimmed(children[i], c, at, depth + 1).duration;
                // Children of a track follow each other, so their lengths add up. Those of a stack
                // lie over each other, so the longest counts.
                if (s.name == "Track") {
                    if (!Sum(r.duration, d, &r.duration)) {
                        Fail(at, "a time past the range of ticks");
                    }
                } else if (!NotAfter(d, r.duration)) {
                    r.duration = d;
                }
            }
        }
        return r;
    }

    // The prefix is empty for a timeline at the root and "children[0]." for the first in a
    // collection, and leads the paths in messages.
    void ReadTimeline(const Json& timeline, const std::string& prefix) {
        const std::string path = prefix + "tracks";
        const Json& stack = Member(timeline, "tracks", prefix.empty() ? "the timeline" : prefix);
        const Schema s = SchemaOf(stack, path);
        if (s.name != "Stack") {
            Fail(path, "not a Stack");
        }
        Walk(stack, s, Moment{0, 1}, path, 0);
    }

    // An item whose own time t is at t + shift on the timeline.
    void Walk(const Json& item, const Schema& s, const Moment& shift, const std::string& path,
              int depth) {
        if (depth > kMaxDepth) {
            Fail(path, "compositions nested more than " + std::to_string(kMaxDepth) + " deep");
        }
        // Done before the markers and also when a clip is asked for, so the listed tracks are
        // found on items whose markers are not read. An outer item comes before those inside it,
        // so its list is the one used.
        NoteTracks(item, path);
        if (request_.clip.empty()) {
            ReadMarkers(item, shift, path);
        } else if (s.name == "Clip") {
            const std::string name = Text(item, "name");
            if (name == request_.clip) {
                clipFound_ = true;
                // The shift is left out here, which gives the markers in the clip's own time. When
                // several clips have the name, the markers of each are read.
                ReadMarkers(item, Moment{0, 1}, path);
            } else if (clipNames_.size() < 200 &&
                       clipNames_.find("'" + name + "'") == std::string::npos) {
                clipNames_ += (clipNames_.empty() ? "'" : ", '") + name + "'";
            }
        }
        if (s.name != "Track" && s.name != "Stack") {
            return;
        }
        const Json& children = Member(item, "children", path);
        // Moves on in a track alone. In a stack it stays at 0, since the children start together.
        Moment at{0, 1};  // where the next child starts in the composition's time
        for (std::size_t i = 0; i < children.size(); ++i) {
            const std::string childPath = path + ".children[" + std::to_string(i) + "]";
            const Schema c = SchemaOf(children[i], childPath);
            if (!IsItem(c.name)) {
                continue;  // transitions take no time of their own; unknown schemas are passed
            }
            const Range r = Trimmed(children[i], c, childPath, depth + 1);
            Moment childShift;
            // The child's first shown moment, r.start, has to land at shift + at. If a track at
            // shift 0 has 5 seconds filled and the next clip shows its media from 10 seconds on,
            // the shift is 0 + 5 - 10 = -5, and a marker at 12 seconds in the clip is at 7 on the
            // timeline.
            if (!Sum(shift, at, &childShift) || !Sum(childShift, Negated(r.start), &childShift)) {
                Fail(childPath, "a time past the range of ticks");
            }
            Walk(children[i], c, childShift, childPath, depth + 1);
            // The next child starts where this one ends, by the length it shows and not by that of
            // its media.
            if (s.name == "Track" && !Sum(at, r.duration, &at)) {
                Fail(childPath, "a time past the range of ticks");
            }
        }
    }

    // The tracks of XMP listed in an item's metadata: the first list found is the one.
    void NoteTracks(const Json& item, const std::string& path) {
        if (listed_) {
            return;
        }
        const auto md = item.find("metadata");
        if (md == item.end() || !md->is_object() || !md->contains(kMetadataKey)) {
            return;
        }
        const Json& ours = (*md)[kMetadataKey];
        if (!ours.is_object() || !ours.contains("tracks") || !ours["tracks"].is_array()) {
            return;
        }
        // Set as soon as there is a list, even an empty one, so later lists are not looked at.
        listed_ = true;
        const Json& tracks = ours["tracks"];
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            SourceTrack t;
            std::string why;
            // A bad entry ends the import and is not left out, because markers refer to tracks by
            // position and the numbers after it would shift.
            if (!tracks[k].is_object() || !detail::LosslessTrackOf(tracks[k], &t, &why)) {
                Fail(path + ".metadata." + kMetadataKey + ".tracks[" + std::to_string(k) + "]",
                     why.empty() ? "not a track object" : why);
            }
            t.namespaces = ours.contains("namespaces") && ours["namespaces"].is_object()
                               ? ours["namespaces"]
                               : Json::object();
            listedTracks_.push_back(std::move(t));
        }
    }

    // Marker.2's colour name, or Marker.3's Color.1 by its name (or, nameless, its values).
    static std::string ColourOf(const Json& marker, const Schema& s) {
        const auto it = marker.find("color");
        if (it == marker.end() || it->is_null()) {
            return std::string();
        }
        // Before Marker.3 the colour is a plain string and is taken as it is written.
        if (s.version < 3) {
            return it->is_string() ? it->get<std::string>() : std::string();
        }
        if (!it->is_object()) {
            return std::string();
        }
        std::string name = Text(*it, "name");
        if (!name.empty()) {
            // Brings the name to capitals, as in the table below: "Red" becomes "RED". Letters
            // outside a to z stay as they are.
            for (char& c : name) {
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            }
            return name;
        }
        static const struct {
            const char* name;
            double r, g, b;
        } kNamed[] = {{"RED", 1, 0, 0},        {"ORANGE", 1, 0.5, 0}, {"YELLOW", 1, 1, 0},
                      {"GREEN", 0, 1, 0},      {"CYAN", 0, 1, 1},     {"BLUE", 0, 0, 1},
                      {"PURPLE", 0.5, 0, 0.5}, {"MAGENTA", 1, 0, 1},  {"BLACK", 0, 0, 0},
                      {"WHITE", 1, 1, 1}};
        const auto channel = [&](const char* key) {
            const auto c = it->find(key);
            // A channel that is missing or not a number becomes -1, which is close to none of the
            // values in the table, so the colour stays unnamed.
            return c != it->end() && c->is_number() ? c->get<double>() : -1.0;
        };
        for (const auto& n : kNamed) {
            // Half a step of an 8-bit channel, about 0.002, is allowed for rounding: a red of
            // 0.999 is still 1, one of 0.99 is not. Alpha is not compared.
            if (std::fabs(channel("r") - n.r) < 0.5 / 255 &&
                std::fabs(channel("g") - n.g) < 0.5 / 255 &&
                std::fabs(channel("b") - n.b) < 0.5 / 255) {
                return n.name;
            }
        }
        return std::string();
    }

    // Sorts the markers of one item. Those with XMP fields of their own go to lossless_ with the
    // number of their track, and the others to foreign_. The shift takes the item's own time to
    // the time wanted.
    void ReadMarkers(const Json& item, const Moment& shift, const std::string& path) {
        const auto list = item.find("markers");
        if (list == item.end() || list->is_null()) {
            return;
        }
        if (!list->is_array()) {
            Fail(path + ".markers", "not a list");
        }
        for (std::size_t k = 0; k < list->size(); ++k) {
            const Json& marker = (*list)[k];
            const std::string at = path + ".markers[" + std::to_string(k) + "]";
            const Schema s = SchemaOf(marker, at);
            if (s.name != "Marker") {
                continue;  // another program's kind of marker: passed over
            }
            Range r;
            // The key of the range differs between the first version of the schema and later ones.
            if (!RangeOf(marker, s.version == 1 ? "range" : "marked_range", at, &r)) {
                Fail(at, s.version == 1 ? "no range" : "no marked_range");
            }
            Moment start;
            if (!Sum(shift, r.start, &start)) {
                Fail(at, "a time past the range of ticks");
            }
            // Text gives an empty string for a value of another type, which would silently lose
            // it, so the type is tested here. Null counts as absent.
            for (const char* key : {"name", "comment"}) {
                const auto v = marker.find(key);
                if (v != marker.end() && !v->is_null() && !v->is_string()) {
                    Fail(at, std::string("the ") + key + " is not text");
                }
            }
            SourceMarker m;
            const int track = Ours(marker, at, &m);
            if (track > 0) {
                // The metadata has filled the marker with its stored times, and the range of the
                // marker decides whether they still hold.
                Retimed(start, r, &m);
            } else {
                // Closed adds the duration to m.start, so the start has to be set first.
                m.start = start;
                Closed(r.duration, &m);
                const std::string colour = ColourOf(marker, s);
                if (!colour.empty()) {
                    m.params.emplace_back("color", colour);
                }
                // The first of these markers gives the rate that Tracks prefers for their track. A
                // numerator of 0 means that none has been seen yet.
                if (foreignRate_.num == 0) {
                    foreignRate_ = r.startRate;
                }
            }
            // Name and comment come from the marker itself and replace those in the metadata, so a
            // change made in an editor is kept. JsonMarker has checked the old texts, so the
            // marker is checked again with the new ones.
            m.name = Text(marker, "name");
            m.comment = Text(marker, "comment");
            std::string why;
            if (!detail::XmlText(m, &why)) {
                Fail(at, why);
            }
            if (track > 0) {
                lossless_.emplace_back(track, std::move(m));
            } else {
                foreign_.push_back(std::move(m));
            }
        }
    }

    // The marker's own XMP fields; the 1-based track of the list they belong to, or 0.
    int Ours(const Json& marker, const std::string& at, SourceMarker* m) const {
        const auto md = marker.find("metadata");
        if (md == marker.end() || !md->is_object() || !md->contains(kMetadataKey)) {
            return 0;
        }
        const Json& ours = (*md)[kMetadataKey];
        if (!ours.is_object() || !ours.contains("track") || !ours["track"].is_number_integer()) {
            return 0;
        }
        std::string why;
        if (!detail::JsonMarker(ours, m, &why)) {
            Fail(at + ".metadata." + kMetadataKey, why);
        }
        const std::int64_t track = ours["track"].get<std::int64_t>();
        return track >= 1 && track <= 1000000 ? static_cast<int>(track) : 0;
    }

    // m->start must be set. A length of zero makes a point, and so does an end outside the range
    // of ticks: the marker is kept at its start without the length.
    static void Closed(const Moment& duration, SourceMarker* m) {
        m->length = duration.value == 0 ? Length::Point : Length::Closed;
        if (m->length == Length::Closed && !Sum(m->start, duration, &m->end)) {
            m->length = Length::Point;
        }
    }

    // The stored times stay while the marker's range still says them, to half a frame of the
    // rate it is written at; a marker an editor moved or trimmed takes the new range.
    static void Retimed(const Moment& start, const Range& r, SourceMarker* m) {
        // At 25 frames a second half a frame is 0.02 seconds. A stored start of 10.01 that the
        // range gives as frame 250, which is 10.00, differs by 0.01 and stays as stored; at frame
        // 251, which is 10.04, it has been moved.
        const double halfFrame =
            0.5 * static_cast<double>(r.startRate.den) / static_cast<double>(r.startRate.num);
        // Taken before the start changes, because afterwards the end minus the start would no
        // longer be the stored length. It stays zero for points and open markers.
        Moment length{0, 1};
        if (m->length == Length::Closed) {
            Sum(m->end, Negated(m->start), &length);
        }
        if (std::fabs(SecondsOf(start) - SecondsOf(m->start)) > halfFrame) {
            // A marker that was moved keeps its length, so the end goes along. The stored text and
            // rate described the old start and are dropped with it.
            m->start = start;
            m->startText.reset();
            m->startRate = Rate{};
            if (m->length == Length::Closed && !Sum(m->start, length, &m->end)) {
                m->length = Length::Point;
            }
        }
        // An open marker counts as zero long here, so a range without duration leaves it open, and
        // one longer than half a frame closes it.
        const bool open = m->length == Length::Open && r.duration.value == 0;
        if (!open && std::fabs(SecondsOf(r.duration) - SecondsOf(length)) > halfFrame) {
            Closed(r.duration, m);
            m->durationText.reset();
            m->durationRate = Rate{};
            m->reversed = false;
        }
    }

    std::vector<SourceTrack> Tracks() {
        // Listed tracks are returned in the order of the list, including those that get no
        // markers.
        std::vector<SourceTrack> out = std::move(listedTracks_);
        for (auto& [track, m] : lossless_) {
            // Track numbers count from 1. A number beyond the list, or a file with no list, sends
            // the marker to the common track, so it is not lost.
            if (static_cast<std::size_t>(track) <= out.size()) {
                out[static_cast<std::size_t>(track) - 1].markers.push_back(std::move(m));
            } else {
                foreign_.push_back(std::move(m));
            }
        }
        // The common track is also made when there is nothing else, so the result holds at least
        // one track even for a file without markers.
        if (!foreign_.empty() || out.empty()) {
            SourceTrack t;
            t.name = "Markers";
            t.markersTyped = false;
            // Has to come before the move on the next line, which takes the markers away.
            t.rate = detail::RateHolding(foreign_, foreignRate_);
            t.markers = std::move(foreign_);
            out.push_back(std::move(t));
        }
        return out;
    }

    // References, not copies: both have to outlive the reader.
    const std::string& shown_;
    const SourceRequest& request_;
    bool listed_ = false;
    std::vector<SourceTrack> listedTracks_;
    std::vector<std::pair<int, SourceMarker>> lossless_;
    std::vector<SourceMarker> foreign_;
    Rate foreignRate_;
    bool clipFound_ = false;
    std::string clipNames_;
};

}  // namespace

// Finds a rate at which the markers' times are whole frames: the preferred one if it does, else
// the smallest whole number of frames a second that does. Without markers a usable preferred rate
// is returned as it is.
Rate detail::RateHolding(const std::vector<SourceMarker>& markers, Rate preferred) {
    const auto onFrames = [&](Rate r) {
        for (const SourceMarker& m : markers) {
            for (const Moment* at : {&m.start, &m.end}) {
                // The end has a meaning for closed markers alone, so that of points and open
                // markers must not affect the choice.
                if (at == &m.end && m.length != Length::Closed) {
                    continue;
                }
                // value/perSecond seconds are value * num / (perSecond * den) frames, so the time
                // is on a frame when the division leaves no remainder. The products can pass 64
                // bits, hence the wider type.
                const __int128 top = static_cast<__int128>(at->value) * r.num;
                if (top % (static_cast<__int128>(at->perSecond) * r.den) != 0) {
                    return false;
                }
            }
        }
        return true;
    };
    if (preferred.Usable() && onFrames(preferred)) {
        return preferred;
    }
    // Becomes the least common multiple of the denominators of the times in lowest terms. For 3/2
    // and 1/25 seconds it goes from 1 to 2 to 50, and at 50 frames a second the times are frames
    // 75 and 2.
    std::int64_t least = 1;
    for (const SourceMarker& m : markers) {
        for (const Moment* at : {&m.start, &m.end}) {
            if (at == &m.end && m.length != Length::Closed) {
                continue;
            }
            // A time of 0 has a gcd equal to perSecond, so its denominator is 1 and puts no demand
            // on the rate.
            const std::int64_t per = at->perSecond / std::gcd(at->value, at->perSecond);
            const std::int64_t g = std::gcd(least, per);
            // Dividing by the gcd first keeps the product small. If it still overflows or passes
            // the rate of the ticks, no such rate is of use, and the preferred one is returned
            // although some times lie between its frames.
            if (__builtin_mul_overflow(least / g, per, &least) ||
                least > XMPDocOpsTemporal::kTicksPerSecond) {
                return preferred;
            }
        }
    }
    return Rate{least, 1};
}

std::vector<SourceTrack> ReadOtio(const std::string& text, const SourceRequest& request,
                                  BadEntries* bad) {
    const Json doc = detail::ParseJsonText(text, *bad);
    // The reader is made and used in one expression, so the name from Shown and the request are
    // still there while it holds references to them.
    return OtioReader(bad->Shown(), request).Read(doc);
}

}  // namespace xmptemporal
