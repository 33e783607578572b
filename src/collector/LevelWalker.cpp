// The collector's walk: each level's window and region, its record, its tracks' markers
// mapped onto the reporting timeline and clipped, then its ingredients placed and entered.
#include "collector/LevelWalker.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/XMP_Const.hpp>

#include "engine/MarkerText.hpp"

namespace teshtemporalxmp::detail {

namespace {

using Collector = XMPTemporalMetadataCollector;
using Info = XMPTemporalMetadataInfo;

constexpr char kBaseDocumentName[] = "Base Document";
constexpr char kComponentMetadataName[] = "ComponentMetadata";
constexpr char kLinear[] = "linear";
constexpr char kLinearReversed[] = "linear-reversed";
constexpr char kNoQualifier[] = "/-noqualifier-";
constexpr char kMaskAll[] = "All";

constexpr unsigned char kMarkerBits =
    Collector::kCollect_BaseDocumentMarkers | Collector::kCollect_IngredientMarkers;

bool IsBase(const char* levelPath) {
    return levelPath == nullptr || *levelPath == '\0';
}

// A struct field's text, empty when absent.
const std::string& ReadField(const TXMPMeta& xmp, const char* structNS, const char* structPath,
                             const char* fieldNS, const char* fieldName, std::string* out) {
    out->clear();
    xmp.GetStructField(structNS, structPath, fieldNS, fieldName, out, nullptr);
    return *out;
}

// A part string's start and duration in ticks; bare counts are seconds (1/1 on entry).
struct Part {
    std::int64_t start;
    std::int64_t duration;  // TIME_UNSPECIFIED: open
};

Part ParsePart(const std::string& text, std::string* scratchPath) {
    Part p{};
    std::int64_t startNum = 1, startDen = 1, durNum = 1, durDen = 1;
    XMPDocOpsTemporal::ParsePart(text.c_str(), &p.start, &startNum, &startDen, &p.duration, &durNum,
                                 &durDen, XMPDocOpsTemporal::TIME_UNSPECIFIED, scratchPath);
    return p;
}

}  // namespace

std::int64_t LevelFrame::Clip(std::int64_t x) const {
    x = std::max(x, region.lower);
    x = std::max(x, windowStart);
    x = std::min(x, region.upper);
    x = std::min(x, windowEnd);
    return x;
}

LevelWalker::LevelWalker(const TXMPMeta& xmp, InfoCollection* records,
                         std::set<std::string>* visitedKeys,
                         std::map<std::string, std::string>* pantryPathByInstanceID,
                         std::set<std::string>* descentPath)
    : m_xmp(xmp),
      m_records(records),
      m_visitedKeys(visitedKeys),
      m_pantryPathByInstanceID(pantryPathByInstanceID),
      m_descentPath(descentPath) {}

void LevelWalker::Walk(const LevelVisit& visit) {
    Enter(visit);
    LevelVisit child{};
    std::string childKey;
    while (!m_stack.empty()) {
        LevelFrame& level = m_stack.back();
        if (level.nextIngredient > level.ingredientCount) {
            m_descentPath->erase(level.onDescentPath);
            m_stack.pop_back();
            continue;
        }
        const XMP_Index item = level.nextIngredient++;
        if (Descend(level, item, &child, &childKey)) {
            Enter(child);  // may push: level is not used after this
        }
    }
}

void LevelWalker::IndexPantry() {
    const XMP_Index count = m_xmp.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
    for (XMP_Index i = 1; i <= count; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", i, &m_path);
        ReadField(m_xmp, kXMP_NS_xmpMM, m_path.c_str(), kXMP_NS_xmpMM, "InstanceID", &m_field);
        m_pantryPathByInstanceID->emplace(m_field, m_path);  // the first item keeps its place
    }
}

void LevelWalker::Enter(const LevelVisit& visit) {
    const bool base = IsBase(visit.levelPath);
    LevelFrame level{};

    // Window: a negative duration runs back from its start, which stays the end even when
    // the other end saturates; an end past the last tick is the open end.
    const std::int64_t windowStart = visit.windowStart;
    const std::int64_t windowDuration = visit.windowDuration;
    if (windowDuration < 0) {
        level.windowStart = Add(windowStart, windowDuration);
        level.windowEnd = windowStart;
    } else if (windowStart >= 0 &&
               windowDuration >= XMPDocOpsTemporal::TIME_UNSPECIFIED - windowStart) {
        level.windowStart = windowStart;
        level.windowEnd = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    } else {
        level.windowStart = windowStart;
        level.windowEnd = windowStart + windowDuration;
    }

    // Identity; the pantry index is built once, from the base document.
    if (base) {
        m_xmp.GetProperty(kXMP_NS_xmpMM, "InstanceID", &level.instanceID, nullptr);
        IndexPantry();
    } else {
        m_xmp.GetStructField(kXMP_NS_xmpMM, visit.levelPath, kXMP_NS_xmpMM, "InstanceID",
                             &level.instanceID, nullptr);
        if (m_descentPath->count(level.instanceID) != 0) {
            return;  // a cycle: this document is already being collected further up
        }
    }

    // Region: where the used part lies on the reporting timeline.
    const std::int64_t srcStart = visit.srcStart;
    const std::int64_t srcDuration = visit.srcDuration;
    std::int64_t regionEnd = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    if (srcStart != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
        srcDuration != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
        !(srcDuration > 0 && srcStart >= XMPDocOpsTemporal::TIME_UNSPECIFIED - srcDuration) &&
        Add(srcStart, srcDuration) != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        regionEnd = Add(visit.destStart, Stretch(srcDuration, visit.scale));
    }
    const std::int64_t regionDuration = Sub(regionEnd, visit.destStart);
    level.destStart = visit.destStart;
    level.srcStart = srcStart;
    level.scale = visit.scale;
    level.options = visit.options;
    level.region = WidenAndOrder(visit.destStart, regionEnd);
    level.depth = visit.depth;

    if ((visit.options & Collector::kCollect_DAGOpt) != 0) {
        const std::string& key =
            visit.visitKey->empty() ? level.instanceID + kNoQualifier : *visit.visitKey;
        if (!m_visitedKeys->insert(key).second) {
            return;  // the same part at the same place through the same window: collected
        }
    }

    // The level's own record.
    const char* id = level.instanceID.c_str();
    if (base && (visit.options & Collector::kCollect_BaseDocumentReportback) != 0) {
        m_records->emplace_hint(
            m_records->end(), std::piecewise_construct, std::forward_as_tuple(visit.destStart),
            std::forward_as_tuple(kBaseDocumentName, id, 0, 1, 1,
                                  XMPDocOpsTemporal::TIME_UNSPECIFIED, 1, 1, visit.destStart,
                                  regionDuration, kLinear, id));
    } else if (!base && (visit.options & Collector::kCollect_ComponentMetadataReportback) != 0) {
        const bool reversed = visit.scale < 0;
        std::int64_t clippedStart = visit.destStart;
        std::int64_t clippedDuration = regionDuration;
        if (reversed && (visit.options & Collector::kCollect_NormalizeReversed) != 0) {
            clippedStart = Add(visit.destStart, regionDuration);
            clippedDuration = Negate(regionDuration);
        }
        m_records->emplace_hint(
            m_records->end(), std::piecewise_construct, std::forward_as_tuple(clippedStart),
            std::forward_as_tuple(kComponentMetadataName, id, 0, 1, 1,
                                  XMPDocOpsTemporal::TIME_UNSPECIFIED, 1, 1, clippedStart,
                                  clippedDuration, reversed ? kLinearReversed : kLinear, id));
    }

    if ((base && (visit.options & Collector::kCollect_BaseDocumentMarkers) != 0) ||
        (!base && (visit.options & Collector::kCollect_IngredientMarkers) != 0)) {
        CollectTracks(level, visit.levelPath);
    }

    // Ingredients are walked from the stack, this level staying on the descent path.
    if (base) {
        level.ingredientsPath = "Ingredients";
    } else {
        TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpMM, visit.levelPath, kXMP_NS_xmpMM,
                                         "Ingredients", &level.ingredientsPath);
    }
    level.ingredientCount = m_xmp.CountArrayItems(kXMP_NS_xmpMM, level.ingredientsPath.c_str());
    if (level.ingredientCount < 1) {
        return;
    }
    level.nextIngredient = 1;
    level.onDescentPath = m_descentPath->insert(level.instanceID).first;
    m_stack.push_back(std::move(level));
}

void LevelWalker::CollectTracks(const LevelFrame& level, const char* levelPath) {
    // The base document's tracks are top-level xmpDM properties; a pantry item's are fields
    // of the item, addressed in xmpMM.
    const char* ns = kXMP_NS_xmpDM;
    std::string tracksPath = "Tracks";
    if (!IsBase(levelPath)) {
        ns = kXMP_NS_xmpMM;
        TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpMM, levelPath, kXMP_NS_xmpDM, "Tracks",
                                         &tracksPath);
    }
    TrackItemReader reader(m_xmp, ns, std::move(tracksPath));
    const XMP_Index count = reader.Count();
    for (XMP_Index j = 1; j <= count; ++j) {
        reader.Read(j, &m_track);
        for (const DMO_MarkerInfo& record : m_track.records) {
            FileMarker(level, record, m_track);
        }
    }
}

void LevelWalker::FileMarker(const LevelFrame& level, const DMO_MarkerInfo& record,
                             const TrackItem& track) {
    const MarkerTimes times = ReadMarkerTimes(record, track.rateNumerator, track.rateDenominator);
    const std::int64_t start = times.start;
    if (start == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        return;  // a start that was never given has no place on the timeline
    }
    const std::int64_t duration = times.duration;
    // A negative duration is a reversed marker, ending before its start as the track list
    // reads it; an open or overlong one leaves the marker open-ended.
    std::int64_t end = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    if (duration < 0) {
        end = Add(start, duration);
    } else if (start < XMPDocOpsTemporal::TIME_UNSPECIFIED - duration) {
        end = start + duration;
    }

    std::int64_t mappedStart = level.Map(start);
    const std::int64_t mappedEnd = level.MapOpen(end);
    const Span marker = WidenAndOrder(mappedStart, mappedEnd);
    if (!Meets(marker, level.region.lower, level.region.upper) ||
        !Meets(marker, level.windowStart, level.windowEnd)) {
        return;
    }

    std::int64_t reportedDuration = Sub(mappedEnd, mappedStart);
    std::int64_t clippedStart = level.Clip(mappedStart);
    std::int64_t clippedDuration = Sub(level.Clip(mappedEnd), clippedStart);
    const char* mapping = kLinear;
    if (reportedDuration < 0 && (level.options & Collector::kCollect_NormalizeReversed) != 0) {
        mappedStart = Add(mappedStart, reportedDuration);
        reportedDuration = Negate(reportedDuration);
        clippedStart = Add(clippedStart, clippedDuration);
        clippedDuration = Negate(clippedDuration);
        mapping = kLinearReversed;
    }

    std::vector<XMPCuePointParam> params;
    params.reserve(record.cuePointParams.size());
    for (const XMP_MarkerParam& p : record.cuePointParams) {
        std::string key, value;
        params.emplace_back(MarkerTextOf(p.key, &key), MarkerTextOf(p.value, &value));
    }
    std::string scratch[8];
    m_records->emplace_hint(
        m_records->end(), std::piecewise_construct, std::forward_as_tuple(clippedStart),
        std::forward_as_tuple(
            MarkerTextOf(record.name, &scratch[0]), MarkerTextOf(record.comment, &scratch[1]),
            level.instanceID.c_str(), track.name.c_str(), track.type.c_str(), mappedStart,
            times.startRateNumerator, times.startRateDenominator, reportedDuration,
            times.durationRateNumerator, times.durationRateDenominator, clippedStart,
            clippedDuration, mapping, MarkerTextOf(record.markerType, &scratch[2]),
            MarkerTextOf(record.location, &scratch[3]), MarkerTextOf(record.target, &scratch[4]),
            MarkerTextOf(record.cuePointType, &scratch[5]), params,
            MarkerTextOf(record.speaker, &scratch[6]),
            MarkerTextOf(record.probability, &scratch[7])));
}

bool LevelWalker::Descend(const LevelFrame& parent, XMP_Index item, LevelVisit* child,
                          std::string* childKey) {
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, parent.ingredientsPath.c_str(), item, &m_path);
    const char* itemPath = m_path.c_str();
    ReadField(m_xmp, kXMP_NS_xmpMM, itemPath, kXMP_NS_stRef, "instanceID", &m_instanceID);
    ReadField(m_xmp, kXMP_NS_xmpMM, itemPath, kXMP_NS_stRef, "fromPart", &m_fromPart);
    ReadField(m_xmp, kXMP_NS_xmpMM, itemPath, kXMP_NS_stRef, "toPart", &m_toPart);
    ReadField(m_xmp, kXMP_NS_xmpMM, itemPath, kXMP_NS_stRef, "partMapping", &m_partMapping);
    Part from = ParsePart(m_fromPart, &m_field);
    Part to = ParsePart(m_toPart, &m_field);

    // A mask hides the markers of the ingredient and of everything nested in it; level
    // records stay.
    unsigned char childOptions = parent.options;
    if ((parent.options & Collector::kCollect_IgnoreMaskMarkers) == 0 &&
        ReadField(m_xmp, kXMP_NS_xmpMM, itemPath, kXMP_NS_stRef, "maskMarkers", &m_mask) ==
            kMaskAll) {
        childOptions &= static_cast<unsigned char>(~kMarkerBits);
    }

    // A reversed from-part runs back from its end; without a from-part duration the to-part
    // is reversed instead.
    if (m_partMapping == kLinearReversed) {
        if (from.duration != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
            from.start = Add(from.start, from.duration);
            from.duration = Negate(from.duration);
        } else if (to.duration != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
            to.start = Add(to.start, to.duration);
            to.duration = Negate(to.duration);
        }
    }

    const auto pantry = m_pantryPathByInstanceID->find(m_instanceID);
    if (pantry == m_pantryPathByInstanceID->end()) {
        return false;  // no copy to read: the ingredient and all beneath it stay unseen
    }

    // An open part takes the other's length. The ratio stretches the from-part onto the
    // to-part; a from-part of zero length is a still (ratio 1.0).
    const std::int64_t effTo =
        to.duration != XMPDocOpsTemporal::TIME_UNSPECIFIED ? to.duration : from.duration;
    const std::int64_t effFrom =
        from.duration != XMPDocOpsTemporal::TIME_UNSPECIFIED ? from.duration : effTo;
    double ratio = 1.0;
    if (effTo != XMPDocOpsTemporal::TIME_UNSPECIFIED && effTo != effFrom && effFrom != 0) {
        ratio = static_cast<double>(effTo) / static_cast<double>(effFrom);
    }

    // Placement on the reporting timeline.
    const std::int64_t placementStart = parent.MapOpen(to.start);
    std::int64_t placementEnd = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    if (from.start != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
        effFrom != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
        !(effFrom > 0 && from.start >= XMPDocOpsTemporal::TIME_UNSPECIFIED - effFrom) &&
        Add(from.start, effFrom) != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        placementEnd = Add(placementStart, Stretch(effFrom, ratio * parent.scale));
    }
    const Span placement = WidenAndOrder(placementStart, placementEnd);
    if (!Meets(placement, parent.region.lower, parent.region.upper)) {
        return false;
    }

    // The child sees what of its placement lies in this level's window. A level's window is
    // zero-length exactly when the query's was: children are entered with non-empty windows
    // otherwise.
    const std::int64_t childWindowStart = std::max(placement.lower, parent.windowStart);
    const std::int64_t childWindowEnd = std::min(placement.upper, parent.windowEnd);
    const bool zeroLengthQuery = parent.windowEnd == parent.windowStart;
    if (childWindowEnd < childWindowStart ||
        (childWindowEnd == childWindowStart && !zeroLengthQuery)) {
        return false;
    }
    if ((childOptions & (Collector::kCollect_ComponentMetadataReportback |
                         Collector::kCollect_IngredientMarkers)) == 0) {
        return false;  // nothing beneath could be filed
    }

    childKey->clear();
    if ((childOptions & Collector::kCollect_DAGOpt) != 0) {
        // Which part, placed where, seen through which window.
        const std::int64_t a = placementStart;
        const std::int64_t b = parent.MapOpen(Add(to.start, effTo));
        std::string used, placed;
        XMPDocOpsTemporal::CreatePartString(&used, from.start, 0, 0, effFrom, 0, 0,
                                            XMPDocOpsTemporal::TIME_UNSPECIFIED,
                                            m_instanceID.c_str());
        XMPDocOpsTemporal::CreatePartString(&placed, a, 0, 0, Sub(b, a), 0, 0,
                                            XMPDocOpsTemporal::TIME_UNSPECIFIED, used.c_str());
        const std::int64_t x = std::max(std::min(a, b), parent.windowStart);
        const std::int64_t y = std::min(std::max(a, b), parent.windowEnd);
        XMPDocOpsTemporal::CreatePartString(childKey, x, 0, 0, Sub(y, x), 0, 0,
                                            XMPDocOpsTemporal::TIME_UNSPECIFIED, placed.c_str());
    }

    child->levelPath = pantry->second.c_str();
    child->destStart = placementStart;
    child->srcStart = from.start;
    child->srcDuration = effFrom;
    child->scale = ratio == 1.0 ? parent.scale : ratio * parent.scale;
    child->options = childOptions;
    child->windowStart = childWindowStart;
    child->windowDuration = Sub(childWindowEnd, childWindowStart);
    child->depth = parent.depth + 1;
    child->visitKey = childKey;
    return true;
}

}  // namespace teshtemporalxmp::detail
