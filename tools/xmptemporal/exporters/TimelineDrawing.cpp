/*
 * Draws collected temporal metadata as one SVG picture, or as an HTML page around it with zoom
 * buttons and a time readout. BuildModel turns the flat records into a tree of visits, each with
 * lanes of markers, and DrawTimeline walks that tree depth first while one y coordinate runs down
 * the picture. Picture maps times to x and notes which kinds of shape it has drawn. The rows must
 * therefore be drawn before the legend, which lists those kinds, and before the ruler, whose grid
 * lines need the final height. The model points into the collection and the ingredient tree, so
 * both must outlive it.
 */
#include "exporters/TimelineDrawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>

#include "cli/Errors.hpp"

namespace xmptemporal {

namespace {

using teshtemporalxmp::XMP_internalIngredient;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using Info = XMPTemporalMetadataInfo;

// ---- Geometry, in pixels ------------------------------------------------------------------
constexpr double kLabelWidth = 230;  // the column of lane and bar labels
constexpr double kRightMargin = 40;  // room for the last ruler label
constexpr double kIndent = 14;       // a level of nesting, in the label column
// DrawTimeline writes the three header lines at fixed baselines of 20, 38 and 54, so this height
// has to stay above the last of them. The ruler starts right below it.
constexpr double kHeaderHeight = 62;
constexpr double kRulerHeight = 34;
// The drawing code places text inside a row by fixed offsets: 12.5 in a lane, 15 in a bar and 16
// in a heading. A change to one of these three heights needs a look at those numbers too.
constexpr double kLaneHeight = 18;
constexpr double kBarHeight = 22;
constexpr double kHeadingHeight = 24;
constexpr double kCharWidth = 6.2;  // an estimate for 11 px sans-serif, to tell what fits
constexpr int kRulerSteps = 12;     // about this many labelled ticks across the ruler

// ---- Text -----------------------------------------------------------------------------------
// Text as XML character data or attribute value: markup escaped, and control characters, which
// XML 1.0 does not allow, shown as spaces.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // The cast matters where char is signed: bytes of a multi-byte UTF-8 sequence
                // would be negative, compare below 0x20 and turn into spaces.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

// Two decimals keep coordinates short and still finer than a pixel, so 12.5 is written as "12.50".
std::string Px(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

double TextWidth(const std::string& text) {
    std::size_t chars = 0;
    for (const char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. "é" is two
        // bytes but adds 1, so "Café" is 4 characters and 24.8 px wide.
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // one a UTF-8 sequence
    }
    return static_cast<double>(chars) * kCharWidth;
}

const std::string& FieldOf(const Info& info, Info::_infoFieldEnum field) {
    // A missing field gives this one static empty string, so a reference can be returned in either
    // case. A reference to a field that exists lives only as long as the record does.
    static const std::string kNone;
    const std::string* s = info.GetMarkerFieldPtr(field);
    return s != nullptr ? *s : kNone;
}

// ---- Colours --------------------------------------------------------------------------------
const char* TypeColour(const std::string& type) {
    static const std::map<std::string, const char*> kColours = {
        {"Chapter", "#1f77b4"},   {"Speech", "#2ca02c"},  {"Subtitle", "#17becf"},
        {"Cue", "#ff7f0e"},       {"Index", "#9467bd"},   {"Beat", "#8c564b"},
        {"Alignment", "#e377c2"}, {"Comment", "#bcbd22"}, {"FLVCuePoint", "#d62728"},
        {"WebLink", "#aec7e8"}};
    const auto c = kColours.find(type);
    // Types outside the table share one grey, the empty type included, so those lanes look alike
    // and only their label tells them apart.
    return c != kColours.end() ? c->second : "#7f7f7f";
}

// A colour a cue point parameter names ("color" or "colour"): "#rgb" to "#rrggbbaa" or a CSS
// colour name. Anything else is no colour: the text goes into an attribute and must not
// carry markup or a url().
bool ParamColour(const Info& marker, std::string* colour) {
    // A parameter with the right key but an unusable value does not end the search: a later
    // "color" or "colour" may still supply one. When none does, *colour is left as it was.
    for (const auto& p : marker.GetCuePointParamList()) {
        std::string key = *p.GetKeyPtr();
        for (char& c : key) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (key != "color" && key != "colour") {
            continue;
        }
        const std::string& v = *p.GetValuePtr();
        const bool hex =
            v.size() >= 4 && v.size() <= 9 && v[0] == '#' &&
            std::all_of(v.begin() + 1, v.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            });
        const bool named =
            !v.empty() && v.size() <= 24 && std::all_of(v.begin(), v.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            });
        // What passes consists of ASCII letters, digits and a leading '#', which is why DrawMarker
        // can write the value into an attribute without Escaped.
        if (hex || named) {
            *colour = v;
            return true;
        }
    }
    return false;
}

// ---- The timeline's model -------------------------------------------------------------------
// A record's clipped range on the reporting timeline, earlier end first; open: to the right
// edge.
struct Range {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    bool open = false;
};
Range ClippedRange(const Info& r) {
    const std::int64_t s = r.GetReportedClippedStartTime();
    const std::int64_t d = r.GetReportedClippedDuration();
    const std::int64_t e = EndOf(s, d);
    if (d == XMPDocOpsTemporal::TIME_UNSPECIFIED ||
        e == XMPDocOpsTemporal::TIME_UNSPECIFIED) {  // an open end clipped to an open window
        // hi equals lo here, the same as for a point, so callers must look at open before they use
        // hi.
        return Range{s, s, true};
    }
    // A duration may be negative. A start of 10 with a duration of -4 ends at 6 and gives lo 6 and
    // hi 10, so later code need not care about the direction.
    return Range{std::min(s, e), std::max(s, e), false};
}
bool Within(const Range& inner, const Range& outer) {
    // An open outer range has no upper limit, so only the start counts. An open inner range never
    // fits a closed outer one: from 5 to the open end is not within 0 to 10, though its stored hi
    // is 5.
    return inner.lo >= outer.lo && (outer.open || (!inner.open && inner.hi <= outer.hi));
}

struct Lane {
    std::string track;
    std::string type;
    std::vector<const Info*> markers;
};

// One level the collector entered: the base document, or an ingredient through one
// placement.
struct Visit {
    // Visits refer to one another by index because the vector that holds them grows while the tree
    // is built, which would invalidate pointers between them. The pointers to record and node lead
    // outside that vector and are not affected.
    const Info* record = nullptr;  // null for a base document not reported
    std::string id;
    Range range;
    bool reversed = false;
    int parent = -1;
    int depth = 0;
    const IngredientNode* node = nullptr;  // the placement, from the ingredient tree
    std::vector<int> children;
    std::vector<Lane> lanes;
};

// A lane is found by its track name alone, so markers of one name share a lane and the first of
// them decides its type. The returned reference holds only until the next lane is added to the
// same visit.
Lane& LaneOf(Visit* v, const Info& marker) {
    const std::string& track = FieldOf(marker, Info::kInfoField_ReportedTrackName);
    for (Lane& l : v->lanes) {
        if (l.track == track) {
            return l;
        }
    }
    v->lanes.push_back(Lane{track, FieldOf(marker, Info::kInfoField_ReportedTrackType), {}});
    return v->lanes.back();
}

std::string IngredientText(const IngredientNode& n,
                           XMP_internalIngredient::_ingredientFieldEnum f) {
    std::string text;
    n.record.GetIngredientField(&text, f);
    return text;
}

// The placement of a visit among its holder's ingredients: the one of its instance ID whose
// mapping turns the same way.
const IngredientNode* PlacementOf(const std::vector<IngredientNode>& candidates,
                                  const std::string& id, bool reversed) {
    // Kept as a fallback: when the ID matches but no placement turns the required way, the first
    // match still supplies file path and ratio. Null means that no candidate has this ID.
    const IngredientNode* first = nullptr;
    for (const IngredientNode& n : candidates) {
        if (IngredientText(n, XMP_internalIngredient::kIngredientField_InstanceID) != id) {
            continue;
        }
        const bool turned = IngredientText(n, XMP_internalIngredient::kIngredientField_PartMapping)
                                .find("reversed") != std::string::npos;
        if (turned == reversed) {
            return &n;
        }
        if (first == nullptr) {
            first = &n;
        }
    }
    return first;
}

struct Model {
    std::vector<Visit> visits;  // [0] is the base document
    std::int64_t lo = 0;
    std::int64_t hi = 0;
};

Model BuildModel(const Collection& c, const IngredientTree& tree) {
    Model m;
    Visit base;
    base.id = tree.instanceID;
    // An open range from the lowest possible time holds every other range, so a base document that
    // is never reported still accepts markers of its ID.
    base.range = Range{INT64_MIN, INT64_MIN, true};
    m.visits.push_back(base);
    std::vector<const Info*> markers;
    for (const Info* r : c.records) {
        if (r->GetInfoForm() != Info::kInfoForm_ComponentMetadataReportback) {
            // Markers wait until all visits exist. Choosing the right visit needs the ranges of
            // all of them, and a marker may come before the report of its level.
            markers.push_back(r);
            continue;
        }
        const std::string& id = FieldOf(*r, Info::kInfoField_ReportedContainingInstanceID);
        const bool reversed =
            FieldOf(*r, Info::kInfoField_ReportedPartMapping).find("reversed") != std::string::npos;
        // The report on the base document fills in the visit created above and adds none, so index
        // 0 remains the root whether or not such a report comes.
        if (FieldOf(*r, Info::kInfoField_Name) == "Base Document") {
            m.visits[0].record = r;
            m.visits[0].id = id;
            m.visits[0].range = ClippedRange(*r);
            continue;
        }
        Visit v;
        v.record = r;
        v.id = id;
        v.range = ClippedRange(*r);
        v.reversed = reversed;
        // Its holder: the deepest visit seen so far whose document places this instance ID
        // and whose range holds this one (a child window is cut to its holder's).
        v.parent = 0;
        // Relies on a holder being reported before what it holds. The loop stops at 1 because 0,
        // the base document, is the answer when nothing fits. Going backwards with a strict depth
        // comparison makes the latest of equally deep candidates win, so a second placement's
        // contents go to that placement when both ranges would hold them.
        for (int i = static_cast<int>(m.visits.size()) - 1; i >= 1; --i) {
            const Visit& h = m.visits[static_cast<std::size_t>(i)];
            if (h.node != nullptr && Within(v.range, h.range) &&
                PlacementOf(h.node->children, id, reversed) != nullptr &&
                (v.parent == 0 || h.depth > m.visits[static_cast<std::size_t>(v.parent)].depth)) {
                v.parent = i;
            }
        }
        // This reference points into m.visits and may be invalid after the push_back below, so
        // depth and node are worked out before it. The base has no node, and its candidates are
        // the tree's top-level ingredients. A visit whose own node stays null is passed over as a
        // holder in the loop above.
        const Visit& holder = m.visits[static_cast<std::size_t>(v.parent)];
        v.depth = holder.depth + 1;
        v.node = PlacementOf(holder.node != nullptr ? holder.node->children : tree.ingredients, id,
                             reversed);
        m.visits.push_back(v);
        // The parent is looked up again by index, since the vector may just have moved. The new
        // visit's own index is the size minus one.
        m.visits[static_cast<std::size_t>(v.parent)].children.push_back(
            static_cast<int>(m.visits.size()) - 1);
    }
    for (const Info* r : markers) {
        const std::string& id = FieldOf(*r, Info::kInfoField_ReportedContainingInstanceID);
        const Range range = ClippedRange(*r);
        Visit* home = nullptr;
        for (Visit& v : m.visits) {
            // The range tells two placements of one ingredient apart. With placements at 0 to 10
            // and 20 to 30, a marker at 22 to 23 goes to the second. Where several ranges hold the
            // marker, the first visit in the list gets it.
            if (v.id == id && (v.record == nullptr || Within(range, v.range))) {
                home = &v;
                break;
            }
        }
        // No range holds the marker, so the ID alone decides. If that is unknown too, the base
        // document takes it, and no marker is dropped from the picture.
        if (home == nullptr) {
            for (Visit& v : m.visits) {
                if (v.id == id) {
                    home = &v;
                    break;
                }
            }
        }
        LaneOf(home != nullptr ? home : &m.visits[0], *r).markers.push_back(r);
    }

    // The span drawn: the window, or up to the last finite end of what was collected.
    if (c.duration == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        // An open window has no right edge of its own, so the records supply one. Open ranges
        // count with their start only. With a window from 0, one marker at 2 to 5 and an open one
        // from 8, the picture ends at 8.
        m.lo = c.start;
        m.hi = c.start;
        for (const Info* r : c.records) {
            const Range range = ClippedRange(*r);
            m.hi = std::max(m.hi, range.open ? range.lo : range.hi);
        }
    } else if (c.duration < 0) {
        // A negative duration runs back from the start, so the window's end is the left edge of
        // the picture.
        m.lo = EndOf(c.start, c.duration);
        m.hi = c.start;
    } else {
        m.lo = c.start;
        m.hi = EndOf(c.start, c.duration);
    }
    // Picture divides by hi - lo, so an empty span, such as that of a document without markers, is
    // widened to one second.
    if (m.hi <= m.lo) {
        m.hi = m.lo + XMPDocOpsTemporal::kTicksPerSecond;
    }
    return m;
}

// ---- The ruler ------------------------------------------------------------------------------
// Ticks between labelled ruler marks: a round number of seconds (or of frames, for the frame
// notations below a second) giving about kRulerSteps marks.
std::int64_t RulerStep(std::int64_t span, const TimeOptions& time, Rate rate) {
    // The step is the first round value not below this one, which keeps the number of marks near
    // kRulerSteps or under it. A span of 60 s wants 5 s and gets exactly that, with marks at 0, 5
    // and so on to 60.
    const std::int64_t want = span / kRulerSteps;
    const bool frames = NotationNeedsRate(time.notation) && rate.Usable();
    if (frames) {
        // A step in frames is used only while it is shorter than a second. A span of 3 s at 25
        // frames a second wants 0.25 s: 5 frames are 0.2 s and too short, so 10 frames, 0.4 s, are
        // taken.
        for (const std::int64_t n : {1, 2, 5, 10, 25, 50}) {
            const std::int64_t t = TicksOfFrame(n, rate);
            if (t >= want && t < XMPDocOpsTemporal::kTicksPerSecond) {
                return t;
            }
        }
    }
    static const std::int64_t kMs = XMPDocOpsTemporal::kTicksPerSecond / 1000;
    static const std::int64_t kSteps[] = {
        kMs,          2 * kMs,      5 * kMs,       10 * kMs,      20 * kMs,      50 * kMs,
        100 * kMs,    200 * kMs,    500 * kMs,     1000 * kMs,    2000 * kMs,    5000 * kMs,
        10000 * kMs,  15000 * kMs,  30000 * kMs,   60000 * kMs,   120000 * kMs,  300000 * kMs,
        600000 * kMs, 900000 * kMs, 1800000 * kMs, 3600000 * kMs, 7200000 * kMs, 21600000 * kMs};
    for (const std::int64_t s : kSteps) {
        // With frame notations the steps below a second are skipped, since a step such as 20 ms
        // need not fall on a frame.
        if (s >= want && (!frames || s >= XMPDocOpsTemporal::kTicksPerSecond)) {
            return s;
        }
    }
    std::int64_t s = 21600000 * kMs;
    // Past six hours the step doubles. Four days want 8 hours and get 12. The second condition
    // stops the doubling before it could overflow.
    while (s < want && s < INT64_MAX / 2) {
        s *= 2;
    }
    return s;
}

// ---- Writing --------------------------------------------------------------------------------
class Picture {
  public:
    // Model, options and writer are kept as references and must outlive the picture. The span is
    // at least one tick, as BuildModel widens an empty one. A drawing 1000 wide has its time axis
    // from 230 to 960, so 73 s are drawn at 10 px a second.
    Picture(const Model& m, const RenderOptions& options, const DrawingOptions& drawing,
            const TimeWriter& writer)
        : m_(m),
          options_(options),
          writer_(writer),
          width_(drawing.width),
          x0_(kLabelWidth),
          x1_(drawing.width - kRightMargin),
          scale_((x1_ - x0_) / static_cast<double>(static_cast<__int128>(m.hi) - m.lo)) {}

    // x of a time on the ruler.
    double X(std::int64_t t) const {
        // The difference of two 64-bit times can exceed 64 bits, so it is taken in 128 bits before
        // it becomes a double.
        return x0_ + static_cast<double>(static_cast<__int128>(t) - m_.lo) * scale_;
    }
    // Starts are held at the left edge and ends at the right one, so a range that begins before
    // the drawn span does not run into the label column. An open end is the right edge itself.
    double XOf(const Range& r, bool end) const {
        if (end) {
            return r.open ? x1_ : std::min(X(r.hi), x1_);
        }
        return std::max(X(r.lo), x0_);
    }

    std::string Time(std::int64_t t) const { return writer_.Write(t); }
    // A ruler label: the notation's text, seconds and milliseconds without trailing zeros
    // ("2.5", not "2.500000").
    std::string RulerLabel(std::int64_t t) const {
        std::string text = Time(t);
        const TimeNotation n = options_.time.notation;
        // Only a text with a point is shortened, as otherwise "100" would lose its zeros and
        // become "1". "2.000000" first becomes "2." and then loses the point.
        if ((n == TimeNotation::Seconds || n == TimeNotation::Milliseconds) &&
            text.find('.') != std::string::npos) {
            text.erase(text.find_last_not_of('0') + 1);
            if (!text.empty() && text.back() == '.') {
                text.pop_back();
            }
        }
        return text;
    }
    std::string RangeText(const Info& r) const {
        const Range range = ClippedRange(r);
        if (range.open) {
            return Time(range.lo) + " to the open end";
        }
        return range.lo == range.hi ? Time(range.lo) : Time(range.lo) + " to " + Time(range.hi);
    }

    void DrawLane(const Lane& lane, double y, int depth, std::string* out) {
        const std::string type = lane.type.empty() ? "(no type)" : lane.type;
        // The legend lists the types gathered here, so a type appears there only once one of its
        // lanes has been drawn.
        types_.insert(type);
        *out += "<g class=\"lane\" data-track=\"" + Escaped(lane.track) + "\">";
        *out += "<text class=\"label\" x=\"" + Px(8 + kIndent * depth) + "\" y=\"" + Px(y + 12.5) +
                "\">" + Escaped(lane.track.empty() ? "(no name)" : lane.track) +
                " <tspan class=\"type\">" + Escaped(type) + "</tspan></text>";
        *out += "<line class=\"lane-rule\" x1=\"" + Px(x0_) + "\" x2=\"" + Px(x1_) + "\" y1=\"" +
                Px(y + kLaneHeight - 0.5) + "\" y2=\"" + Px(y + kLaneHeight - 0.5) + "\"/>";
        // The lane itself is const and keeps the order of collection, so a copy is sorted. The
        // sort is stable, which leaves markers of equal start in that order.
        std::vector<const Info*> sorted = lane.markers;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Info* a, const Info* b) {
            return ClippedRange(*a).lo < ClippedRange(*b).lo;
        });
        // Markers whose starts lie closer than a pixel to the first of a run are one density
        // bar: at 100,000 markers a lane stays a few thousand shapes.
        for (std::size_t i = 0; i < sorted.size();) {
            const double first = XOf(ClippedRange(*sorted[i]), false);
            // Distance is measured from the first marker of the run and not from the previous one,
            // so a chain of close markers cannot merge into one long bar. Starts at 100.0, 100.6
            // and 101.2 give a run of two and then a new run. This needs the markers sorted by
            // start.
            std::size_t j = i + 1;
            double end = XOf(ClippedRange(*sorted[i]), true);
            while (j < sorted.size() && XOf(ClippedRange(*sorted[j]), false) - first < 1.0) {
                end = std::max(end, XOf(ClippedRange(*sorted[j]), true));
                ++j;
            }
            // A marker on its own is drawn in full and is told where the next one starts, or the
            // right edge if it is the last, so that its label can stop short of that.
            if (j - i == 1) {
                DrawMarker(*sorted[i], y,
                           j < sorted.size() ? XOf(ClippedRange(*sorted[j]), false) : x1_, type,
                           out);
            } else {
                Density(sorted, i, j, first, end, y, type, out);
            }
            i = j;
        }
        *out += "</g>\n";
    }

    void DrawMarker(const Info& r, double y, double nextX, const std::string& type,
                    std::string* out) {
        const Range range = ClippedRange(r);
        const double xs = XOf(range, false);
        const double xe = XOf(range, true);
        // The placeholder shown for a missing type is turned back into the empty string before the
        // colour is looked up. A colour from the marker's own parameters then overrides the one of
        // its type.
        std::string colour = TypeColour(type == "(no type)" ? "" : type);
        std::string named;
        if (ParamColour(r, &named)) {
            colour = named;
            paramColour_ = true;
        }
        const std::string& name = FieldOf(r, Info::kInfoField_Name);
        // A marker without a name is labelled with its comment. The loop below then leaves the
        // comment out of the tooltip, where it would otherwise stand twice.
        const std::string label = name.empty() ? FieldOf(r, Info::kInfoField_Comment) : name;
        std::string tip = (label.empty() ? "(no name)" : label) + "\n" + RangeText(r);
        for (const auto& [field, what] :
             {std::pair{Info::kInfoField_Comment, "comment"},
              std::pair{Info::kInfoField_Speaker, "speaker"},
              std::pair{Info::kInfoField_MarkerType, "type"},
              std::pair{Info::kInfoField_CuePointType, "cue point type"}}) {
            const std::string& v = FieldOf(r, field);
            if (!v.empty() && !(field == Info::kInfoField_Comment && label == v)) {
                tip += std::string("\n") + what + ": " + v;
            }
        }
        // These attributes carry the clipped range in ticks, not cut to the drawn span, so they
        // can differ from where the shape is drawn.
        const std::string data = " data-start=\"" + std::to_string(range.lo) + "\" data-end=\"" +
                                 (range.open ? std::string("open") : std::to_string(range.hi)) +
                                 "\"";
        // An open range also has lo equal to hi, so open must be tested first, or a marker that
        // runs to the right edge would be drawn as a point.
        const bool point = !range.open && range.lo == range.hi;
        if (point) {
            *out += "<g class=\"marker point\"" + data + "><title>" + Escaped(tip) +
                    "</title><line x1=\"" + Px(xs) + "\" x2=\"" + Px(xs) + "\" y1=\"" + Px(y + 2) +
                    "\" y2=\"" + Px(y + kLaneHeight - 2) + "\" stroke=\"" + colour +
                    "\"/><path d=\"M" + Px(xs - 3) + " " + Px(y + 2) + "h6l-3 4z\" fill=\"" +
                    colour + "\"/>";
            // The label stands beside the point and is written only if it ends before the next
            // marker's start or the right edge, with 2 px to spare. Otherwise the name is in the
            // tooltip alone.
            if (!label.empty() && xs + 5 + TextWidth(label) < std::min(nextX, x1_) - 2) {
                *out += "<text x=\"" + Px(xs + 5) + "\" y=\"" + Px(y + 12.5) + "\">" +
                        Escaped(label) + "</text>";
            }
            *out += "</g>";
            return;
        }
        // At least one pixel wide, so that a very short range stays visible. The text goes inside
        // only with 3 px free on either side: "Intro" is 5 * 6.2 = 31 px wide and needs a bar of
        // 37.
        const double w = std::max(xe - xs, 1.0);
        *out += "<g class=\"marker range\"" + data + "><title>" + Escaped(tip) +
                "</title><rect x=\"" + Px(xs) + "\" y=\"" + Px(y + 2) + "\" width=\"" + Px(w) +
                "\" height=\"" + Px(kLaneHeight - 4) + "\" fill=\"" + colour + "\"/>";
        if (!label.empty() && TextWidth(label) + 6 <= w) {
            *out += "<text class=\"inside\" x=\"" + Px(xs + 3) + "\" y=\"" + Px(y + 12.5) + "\">" +
                    Escaped(label) + "</text>";
        }
        *out += "</g>";
    }

    void Density(const std::vector<const Info*>& sorted, std::size_t from, std::size_t to,
                 double xs, double xe, double y, const std::string& type, std::string* out) {
        density_ = true;
        const Info& a = *sorted[from];
        const Info& b = *sorted[to - 1];
        // The markers are sorted by start, so the last one need not end last. The loop takes the
        // latest end of the whole run, and one open marker makes the run open.
        std::int64_t last = ClippedRange(b).hi;
        bool open = false;
        for (std::size_t k = from; k < to; ++k) {
            const Range r = ClippedRange(*sorted[k]);
            open = open || r.open;
            last = std::max(last, r.hi);
        }
        const std::string tip = std::to_string(to - from) + " markers, " +
                                Time(ClippedRange(a).lo) + " to " +
                                (open ? std::string("the open end") : Time(last)) +
                                "\nfirst: " + FieldOf(a, Info::kInfoField_Name) +
                                "\nlast: " + FieldOf(b, Info::kInfoField_Name);
        *out += "<g class=\"density\" data-count=\"" + std::to_string(to - from) +
                "\" data-start=\"" + std::to_string(ClippedRange(a).lo) + "\"><title>" +
                Escaped(tip) + "</title><rect x=\"" + Px(xs) + "\" y=\"" + Px(y + 1) +
                "\" width=\"" + Px(std::max(xe - xs, 1.0)) + "\" height=\"" + Px(kLaneHeight - 2) +
                "\" fill=\"" + TypeColour(type == "(no type)" ? "" : type) +
                "\" fill-opacity=\"0.55\" stroke=\"#222\" stroke-width=\"0.5\"/></g>";
    }

    // Needs a visit with a record, since the tooltip dereferences it. Every visit but the base
    // document has one, and DrawTimeline calls this for those alone. The placement may be missing,
    // in which case the ID serves as the name and there is neither ratio nor mask.
    void Bar(const Visit& v, double y, std::string* out) {
        const double xs = XOf(v.range, false);
        const double xe = XOf(v.range, true);
        const double w = std::max(xe - xs, 1.0);
        std::string file, mask, ratio;
        if (v.node != nullptr) {
            file = IngredientText(*v.node, XMP_internalIngredient::kIngredientField_FilePath);
            mask = IngredientText(*v.node, XMP_internalIngredient::kIngredientField_MaskMarkers);
            ratio = RatioText(*v.node);
        }
        const std::string name = file.empty() ? v.id : file;
        const bool masked = mask == "All";
        // The flags only ever turn on. The legend reads them after all bars are drawn, and one bar
        // is enough for an entry.
        masked_ = masked_ || masked;
        reversed_ = reversed_ || v.reversed;
        std::string tip = name + " (" + v.id + ")\n" + RangeText(*v.record);
        if (v.reversed) {
            tip += "\nplays backwards";
        }
        if (!ratio.empty()) {
            tip += "\n" + ratio;
        }
        if (masked) {
            tip += "\nmarkers masked";
        }
        *out += "<g class=\"ingredient" + std::string(v.reversed ? " reversed" : "") +
                (masked ? " masked" : "") + "\" data-level=\"" + Escaped(v.id) +
                "\" data-depth=\"" + std::to_string(v.depth) + "\" data-start=\"" +
                std::to_string(v.range.lo) + "\" data-end=\"" +
                (v.range.open ? std::string("open") : std::to_string(v.range.hi)) + "\"><title>" +
                Escaped(tip) + "</title>";
        *out += "<text class=\"label bar-label\" x=\"" + Px(8 + kIndent * (v.depth - 1)) +
                "\" y=\"" + Px(y + 15) + "\">" + Escaped(name) + "</text>";
        *out += "<rect x=\"" + Px(xs) + "\" y=\"" + Px(y + 3) + "\" width=\"" + Px(w) +
                "\" height=\"" + Px(kBarHeight - 6) + "\" class=\"bar" +
                (masked ? " hatched" : "") + "\"/>";
        const double mid = y + kBarHeight / 2;
        std::string inside = v.id;
        if (!ratio.empty()) {
            inside += " · " + ratio;
        }
        // A reversed placement: an arrowhead at its left end and a shaft to its right end, the
        // way the ingredient plays; the text sits between them.
        const double textX = xs + (v.reversed ? 12 : 4);
        // The 12 px leave room for the arrowhead, which reaches from 2 to 9 px after the bar's
        // left end. The text fits if it leaves another 4 px at the right.
        const bool fits = TextWidth(inside) + (textX - xs) + 4 <= w;
        if (v.reversed) {
            *out += "<path class=\"arrowhead\" d=\"M" + Px(xs + 2) + " " + Px(mid) + "l7 -4v8z\"/>";
            // The shaft starts behind the text, or right behind the arrowhead when the text does
            // not fit. With 6 px or less left for it, the arrowhead stands alone.
            const double shaftFrom = fits ? textX + TextWidth(inside) + 4 : xs + 9;
            if (xe - 3 - shaftFrom > 6) {
                *out += "<line class=\"arrow\" x1=\"" + Px(shaftFrom) + "\" x2=\"" + Px(xe - 3) +
                        "\" y1=\"" + Px(mid) + "\" y2=\"" + Px(mid) + "\"/>";
            }
        }
        if (fits) {
            *out += "<text class=\"inside\" x=\"" + Px(textX) + "\" y=\"" + Px(y + 15) + "\">" +
                    Escaped(inside) + "</text>";
        } else if (!ratio.empty() && xe + 4 + TextWidth(ratio) < x1_) {
            *out += "<text x=\"" + Px(xe + 4) + "\" y=\"" + Px(y + 15) + "\">" + Escaped(ratio) +
                    "</text>";
        }
        *out += "</g>\n";
    }

    // "speed 0.5x" for a placement that plays its from-part slower or faster than it came;
    // empty when it plays at its own speed or its parts give no ratio.
    static std::string RatioText(const IngredientNode& n) {
        // Both parts are read in the same way, and only their durations are used. Each pair in the
        // loop ties a field to the variable that receives its duration.
        std::int64_t from = 0, to = 0;
        for (const auto& [field, out] :
             {std::pair{XMP_internalIngredient::kIngredientField_FromPart, &from},
              std::pair{XMP_internalIngredient::kIngredientField_ToPart, &to}}) {
            const std::string text = IngredientText(n, field);
            std::int64_t start = 0, sn = 1, sd = 1, duration = 0, dn = 1, dd = 1;
            std::string path;
            XMPDocOpsTemporal::ParsePart(text.c_str(), &start, &sn, &sd, &duration, &dn, &dd,
                                         XMPDocOpsTemporal::TIME_UNSPECIFIED, &path);
            *out = duration;
        }
        // Without two finite durations there is no ratio, and a to-part of zero length would be a
        // division by zero. A from-part of zero length, stretched over some time, is reported as
        // "still".
        if (from == XMPDocOpsTemporal::TIME_UNSPECIFIED ||
            to == XMPDocOpsTemporal::TIME_UNSPECIFIED || to == 0) {
            return "";
        }
        if (from == 0) {
            return "still";
        }
        // A from-part of 2 s placed over 4 s gives 0.5, so it plays at half speed. The absolute
        // value drops the sign of a negative duration, as the direction is shown by the arrow.
        const double speed = std::fabs(static_cast<double>(from) / static_cast<double>(to));
        if (std::fabs(speed - 1.0) < 1e-9) {
            return "";
        }
        char buf[48];
        std::snprintf(buf, sizeof buf, "speed %.3gx", speed);
        return buf;
    }

    void Ruler(double top, double bottom, std::string* out, const Rate& rate) {
        const std::int64_t step = RulerStep(m_.hi - m_.lo, options_.time, rate);
        // The first mark at or after the span's start, on a whole step from time 0.
        __int128 first = static_cast<__int128>(m_.lo) / step * step;
        // Integer division rounds towards zero. With a step of 10, a span from 25 gives 20, which
        // lies before the span and moves on to 30. A span from -25 gives -20, which is already
        // inside it.
        if (first < m_.lo) {
            first += step;
        }
        *out += "<g class=\"ruler\">";
        *out += "<line class=\"axis\" x1=\"" + Px(x0_) + "\" x2=\"" + Px(x1_) + "\" y1=\"" +
                Px(top + kRulerHeight - 6) + "\" y2=\"" + Px(top + kRulerHeight - 6) + "\"/>";
        // The counter has 128 bits so that the last addition, which goes past hi, cannot overflow
        // near the end of the 64-bit range. Within the loop t is at most hi, so the cast keeps its
        // value.
        for (__int128 t = first; t <= m_.hi; t += step) {
            const auto tick = static_cast<std::int64_t>(t);
            const double x = X(tick);
            *out += "<g class=\"tick\" data-t=\"" + std::to_string(tick) +
                    "\"><line class=\"grid\" x1=\"" + Px(x) + "\" x2=\"" + Px(x) + "\" y1=\"" +
                    Px(top + kRulerHeight - 10) + "\" y2=\"" + Px(bottom) + "\"/><text x=\"" +
                    Px(x) + "\" y=\"" + Px(top + kRulerHeight - 14) + "\" text-anchor=\"middle\">" +
                    Escaped(RulerLabel(tick)) + "</text></g>";
        }
        *out += "</g>\n";
    }

    // This set and the four flags below are complete only after all lanes and bars have been
    // drawn.
    const std::set<std::string>& Types() const { return types_; }
    bool UsedDensity() const { return density_; }
    bool UsedReversed() const { return reversed_; }
    bool UsedMask() const { return masked_; }
    bool UsedParamColour() const { return paramColour_; }
    double X0() const { return x0_; }
    double X1() const { return x1_; }

  private:
    const Model& m_;
    const RenderOptions& options_;
    const TimeWriter& writer_;
    double width_;
    // These three are initialised in the order they are declared, and scale_ is computed from the
    // other two, so it has to stay after them.
    double x0_;
    double x1_;
    double scale_;  // pixels a tick
    std::set<std::string> types_;
    bool density_ = false;
    bool reversed_ = false;
    bool masked_ = false;
    bool paramColour_ = false;
};

// Order and nesting count here. The hatched rule follows the bar rule so that it wins on a shape
// with both classes, and text inside an ingredient is dark because its bar is light. The space
// that ends the ".ingredient " piece joins it to ".inside" as a descendant selector. The hatch
// pattern is defined in DrawTimeline.
const char kStyle[] =
    "<style>"
    "text{fill:#222}"
    ".header{font-size:12px}.title{font-size:14px;font-weight:bold}"
    ".type{fill:#777;font-size:10px}.heading{font-weight:bold;font-size:12px}"
    ".grid{stroke:#ddd;stroke-width:1}.axis{stroke:#444}.lane-rule{stroke:#eee}"
    ".inside{fill:#fff}.bar{fill:#c7c7c7;stroke:#555;stroke-width:0.8}"
    ".hatched{fill:url(#hatch)}.ingredient "
    ".inside{fill:#222}.arrow{stroke:#222;stroke-width:1.5}.arrowhead{fill:#222}"
    ".legend text{font-size:11px}"
    "</style>\n";

// Relies on the element IDs and data attributes that DrawTimeline writes. Zooming changes the
// SVG's width and height but not its viewBox, so dividing the pointer's offset by the zoom gives
// drawing units. At zoom 2, an offset of 1190 px is x = 595, halfway between 230 and 960, and a
// span of 0 to 60 s reads "30.000 s".
const char kScript[] = R"(<script>
(function () {
  "use strict";
  var svg = document.querySelector("#timeline svg");
  var view = document.getElementById("timeline");
  var readout = document.getElementById("cursor-time");
  var width = Number(svg.getAttribute("width"));
  var height = Number(svg.getAttribute("height"));
  var x0 = Number(svg.dataset.x0), x1 = Number(svg.dataset.x1);
  var lo = Number(svg.dataset.loSeconds), hi = Number(svg.dataset.hiSeconds);
  var zoom = 1;
  function setZoom(z) {
    zoom = Math.min(64, Math.max(1, z));
    svg.setAttribute("width", String(width * zoom));
    svg.setAttribute("height", String(height * zoom));
    document.getElementById("zoom-level").textContent = zoom + "x";
  }
  document.getElementById("zoom-in").addEventListener("click", function () { setZoom(zoom * 2); });
  document.getElementById("zoom-out").addEventListener("click", function () { setZoom(zoom / 2); });
  document.getElementById("zoom-reset").addEventListener("click", function () { setZoom(1); });
  var ns = "http://www.w3.org/2000/svg";
  var cursor = document.createElementNS(ns, "line");
  cursor.setAttribute("y1", "0");
  cursor.setAttribute("y2", String(height));
  cursor.setAttribute("stroke", "#d62728");
  cursor.setAttribute("visibility", "hidden");
  svg.appendChild(cursor);
  svg.addEventListener("mousemove", function (e) {
    var box = svg.getBoundingClientRect();
    var x = (e.clientX - box.left) / zoom;
    if (x < x0 || x > x1) { cursor.setAttribute("visibility", "hidden"); return; }
    cursor.setAttribute("x1", String(x));
    cursor.setAttribute("x2", String(x));
    cursor.setAttribute("visibility", "visible");
    readout.textContent = (lo + (x - x0) / (x1 - x0) * (hi - lo)).toFixed(3) + " s";
  });
  view.dataset.ready = "1";
})();
</script>
)";

// Plain seconds for the page's script, which computes the cursor time from them whatever notation
// the labels use.
std::string Seconds(std::int64_t ticks) {
    char buf[48];
    std::snprintf(
        buf, sizeof buf, "%.6f",
        static_cast<double>(ticks) / static_cast<double>(XMPDocOpsTemporal::kTicksPerSecond));
    return buf;
}

}  // namespace

std::string DrawTimeline(const Collection& c, const IngredientTree& tree, const InputSource& source,
                         const RenderOptions& options, const DrawingOptions& drawing,
                         std::vector<std::string>* notes) {
    (void)notes;
    const Model m = BuildModel(c, tree);
    const TimeWriter writer(options.time, c.timelineRate, source.shown);
    Picture p(m, options, drawing, writer);

    // Rows first, so that the grid lines know the picture's height.
    std::string body;
    // From here on y is the top of the next free row. Whatever draws a row must add that row's
    // height, or the next one lands on top of it.
    double y = kHeaderHeight + kRulerHeight;
    const auto heading = [&](const std::string& text) {
        body += "<text class=\"heading\" x=\"8\" y=\"" + Px(y + 16) + "\">" + Escaped(text) +
                "</text>\n";
        y += kHeadingHeight;
    };
    heading("Document" + (tree.title.empty() ? std::string() : ": " + tree.title));
    for (const Lane& lane : m.visits[0].lanes) {
        p.DrawLane(lane, y, 0, &body);
        y += kLaneHeight;
    }
    if (m.visits[0].lanes.empty()) {
        body += "<text class=\"type\" x=\"8\" y=\"" + Px(y + 12.5) +
                "\">no markers of its own in the window</text>\n";
        y += kLaneHeight;
    }
    if (m.visits.size() > 1) {
        heading("Ingredients");
        // Depth first, each visit under its holder.
        std::vector<int> stack(m.visits[0].children.rbegin(), m.visits[0].children.rend());
        while (!stack.empty()) {
            // This refers to the model and not to the stack, so it stays valid while the stack
            // shrinks and grows below.
            const Visit& v = m.visits[static_cast<std::size_t>(stack.back())];
            stack.pop_back();
            p.Bar(v, y, &body);
            y += kBarHeight;
            for (const Lane& lane : v.lanes) {
                p.DrawLane(lane, y, v.depth, &body);
                y += kLaneHeight;
            }
            stack.insert(stack.end(), v.children.rbegin(), v.children.rend());
        }
    }
    // Taken before the legend moves y on, so that the grid lines end below the last row and do not
    // cross the legend.
    const double gridBottom = y;

    // The legend.
    std::string legend = "<g class=\"legend\">";
    y += 10;
    legend += "<text class=\"heading\" x=\"8\" y=\"" + Px(y + 12) + "\">Legend</text>";
    double lx = p.X0();
    const auto item = [&](const std::string& swatch, const std::string& text) {
        // An entry takes 22 px for the swatch, the text, and an 18 px gap. "point marker" is 12 *
        // 6.2 = 74.4 px of text and 114.4 in all. An entry that would pass the right edge starts a
        // new line at the left.
        const double w = 22 + TextWidth(text) + 18;
        if (lx + w > p.X1()) {
            lx = p.X0();
            y += kLaneHeight;
        }
        legend += "<g transform=\"translate(" + Px(lx) + " " + Px(y) + ")\">" + swatch +
                  "<text x=\"20\" y=\"12.5\">" + Escaped(text) + "</text></g>";
        lx += w;
    };
    for (const std::string& type : p.Types()) {
        item(std::string("<rect x=\"0\" y=\"3\" width=\"14\" height=\"12\" fill=\"") +
                 TypeColour(type == "(no type)" ? "" : type) + "\"/>",
             "track type " + type);
    }
    // The swatch is an empty box because such colours differ from marker to marker.
    if (p.UsedParamColour()) {
        item("<rect x=\"0\" y=\"3\" width=\"14\" height=\"12\" fill=\"#fff\" stroke=\"#222\"/>",
             "colour from a cue point parameter");
    }
    item(
        "<path d=\"M4 2h6l-3 4z\" fill=\"#222\"/><line x1=\"7\" x2=\"7\" y1=\"2\" y2=\"16\" "
        "stroke=\"#222\"/>",
        "point marker");
    if (p.UsedDensity()) {
        item(
            "<rect x=\"0\" y=\"3\" width=\"14\" height=\"12\" fill=\"#7f7f7f\" "
            "fill-opacity=\"0.55\" stroke=\"#222\" stroke-width=\"0.5\"/>",
            "markers closer than a pixel (count in the tooltip)");
    }
    if (m.visits.size() > 1) {
        item("<rect x=\"0\" y=\"3\" width=\"14\" height=\"12\" class=\"bar\"/>",
             "ingredient at its placement");
    }
    if (p.UsedReversed()) {
        item("<path d=\"M1 9l7 -4v8z\" fill=\"#222\"/>", "plays backwards");
    }
    if (p.UsedMask()) {
        item("<rect x=\"0\" y=\"3\" width=\"14\" height=\"12\" class=\"bar hatched\"/>",
             "markers masked");
    }
    // Leaves the last legend line its full height and a margin below it. The result is the height
    // of the whole picture.
    y += kLaneHeight + 8;
    legend += "</g>\n";
    const double height = y;

    std::string header;
    // This is the window that was asked for, its earlier end first even when the duration is
    // negative. The header gives the drawn span separately, because the two differ when the window
    // is open or empty.
    const std::string window =
        (c.duration == XMPDocOpsTemporal::TIME_UNSPECIFIED
             ? "from " + writer.Write(c.start) + " to the open end"
             : "from " + writer.Write(std::min(c.start, EndOf(c.start, c.duration))) + " to " +
                   writer.Write(std::max(c.start, EndOf(c.start, c.duration))));
    std::string notation = NotationName(options.time.notation);
    if (NotationNeedsRate(options.time.notation)) {
        notation += " at " + RateText(writer.EffectiveRate());
    }
    header += "<text class=\"title\" x=\"8\" y=\"20\">" + Escaped(source.shown) + "</text>\n";
    header += "<text class=\"header\" x=\"8\" y=\"38\">window " + Escaped(window) + " · drawn " +
              Escaped(writer.Write(m.lo)) + " to " + Escaped(writer.Write(m.hi)) + " · times as " +
              Escaped(notation) + "</text>\n";
    std::string names;
    for (const std::string& n : CollectOptionNames(c.options)) {
        names += (names.empty() ? "" : ", ") + n;
    }
    header +=
        "<text class=\"header\" x=\"8\" y=\"54\">collector options " + Escaped(names) + "</text>\n";

    std::string ruler;
    p.Ruler(kHeaderHeight, gridBottom, &ruler, writer.EffectiveRate());

    std::string svg;
    svg.reserve(body.size() + ruler.size() + 4096);
    // The viewBox repeats the initial size, so one drawing unit is one pixel until the page zooms.
    // The edges of the time axis and the span, in ticks and in seconds, go along as data
    // attributes for the script.
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Px(drawing.width) +
           "\" height=\"" + Px(height) + "\" viewBox=\"0 0 " + Px(drawing.width) + " " +
           Px(height) + "\" font-family=\"sans-serif\" font-size=\"11\" data-x0=\"" + Px(p.X0()) +
           "\" data-x1=\"" + Px(p.X1()) + "\" data-lo=\"" + std::to_string(m.lo) + "\" data-hi=\"" +
           std::to_string(m.hi) + "\" data-lo-seconds=\"" + Seconds(m.lo) +
           "\" data-hi-seconds=\"" + Seconds(m.hi) + "\">\n";
    svg += "<title>" + Escaped(source.shown) + ": timeline</title>\n";
    svg += kStyle;
    svg +=
        "<defs><pattern id=\"hatch\" patternUnits=\"userSpaceOnUse\" width=\"6\" height=\"6\" "
        "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#eee\"/>"
        "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#888\" stroke-width=\"2\"/>"
        "</pattern></defs>\n";
    // SVG paints in document order, so the background comes first and the grid lines go under the
    // rows. Putting the ruler after the body would draw the grid across markers and bars.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += header;
    svg += ruler;
    svg += body;
    svg += legend;
    svg += "</svg>\n";
    // A file of its own starts with an XML declaration. Within the HTML page the same picture is
    // placed without it, followed by the script, which looks up the SVG as soon as it runs and so
    // has to come after it.
    if (!drawing.html) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg;
    }
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           Escaped(source.shown) +
           ": timeline</title>\n<style>body{font-family:sans-serif;margin:8px}"
           "#controls{position:sticky;top:0;background:#fff;padding:4px 0}"
           "#timeline{overflow:auto}</style>\n</head>\n<body>\n<div id=\"controls\">"
           "<button id=\"zoom-out\" type=\"button\">&#8722;</button> "
           "<button id=\"zoom-in\" type=\"button\">+</button> "
           "<button id=\"zoom-reset\" type=\"button\">1:1</button> "
           "<span id=\"zoom-level\">1x</span> · cursor <span id=\"cursor-time\">-</span></div>\n"
           "<div id=\"timeline\">\n" +
           svg + "</div>\n" + kScript + "</body>\n</html>\n";
}

}  // namespace xmptemporal
