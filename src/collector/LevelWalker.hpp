// Internal header, not API: the collector's walk over the levels of one document.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "collector/CollectorArithmetic.hpp"
#include "engine/DMO_MarkerInfo.hpp"
#include "engine/TrackItem.hpp"

namespace teshtemporalxmp::detail {

// How one level is reached: where its used part lands and through which window it is seen.
struct LevelVisit {
    const char* levelPath;     // null or empty: the base document; else its pantry item path
    std::int64_t destStart;    // reporting time at which srcStart lands
    std::int64_t srcStart;     // start of the used part, level ticks
    std::int64_t srcDuration;  // its length, level ticks; TIME_UNSPECIFIED: open
    double scale;              // reporting ticks per level tick; negative: reversed
    unsigned char options;     // the option bits in force here
    std::int64_t windowStart;  // on the reporting timeline
    std::int64_t windowDuration;
    std::int32_t depth;           // 0 for the base document
    const std::string* visitKey;  // empty without kCollect_DAGOpt and at the base level
};

// A level being collected, while its ingredients are walked.
struct LevelFrame {
    std::string instanceID;
    std::int64_t destStart;
    std::int64_t srcStart;
    double scale;
    unsigned char options;
    Span region;               // widened and ordered, on the reporting timeline
    std::int64_t windowStart;  // [windowStart, windowEnd) on the reporting timeline
    std::int64_t windowEnd;
    std::int32_t depth;
    std::string ingredientsPath;  // in xmpMM: "Ingredients" or "Pantry[2]/xmpMM:Ingredients"
    XMP_Index ingredientCount;
    XMP_Index nextIngredient;
    std::set<std::string>::iterator onDescentPath;

    // Level time t on the reporting timeline.
    std::int64_t Map(std::int64_t t) const {
        return Add(destStart, Stretch(Sub(t, srcStart), scale));
    }
    // The same, an open end staying open.
    std::int64_t MapOpen(std::int64_t t) const {
        return t == XMPDocOpsTemporal::TIME_UNSPECIFIED ? XMPDocOpsTemporal::TIME_UNSPECIFIED
                                                        : Map(t);
    }
    // Into the region, then into the window, in that order.
    std::int64_t Clip(std::int64_t x) const;
};

class LevelWalker {
  public:
    using InfoCollection = XMPTemporalMetadataCollector::InfoCollection;

    // Every container is the collector's; the walk fills them.
    LevelWalker(const TXMPMeta& xmp, InfoCollection* records, std::set<std::string>* visitedKeys,
                std::map<std::string, std::string>* pantryPathByInstanceID,
                std::set<std::string>* descentPath);

    // Collects the level and everything beneath it, depth first. Levels wait on a stack of
    // their own, not on the call stack, so a long chain of nested ingredients cannot
    // exhaust it.
    void Walk(const LevelVisit& visit);

  private:
    // Window, identity, region, visit check, level record and tracks; pushes the level when
    // it has ingredients to walk.
    void Enter(const LevelVisit& visit);
    void IndexPantry();
    void CollectTracks(const LevelFrame& level, const char* levelPath);
    void FileMarker(const LevelFrame& level, const DMO_MarkerInfo& record, const TrackItem& track);
    // Places ingredient item of the parent; false when nothing beneath it can be filed.
    bool Descend(const LevelFrame& parent, XMP_Index item, LevelVisit* child,
                 std::string* childKey);

    const TXMPMeta& m_xmp;
    InfoCollection* m_records;
    std::set<std::string>* m_visitedKeys;
    std::map<std::string, std::string>* m_pantryPathByInstanceID;
    std::set<std::string>* m_descentPath;
    std::vector<LevelFrame> m_stack;
    TrackItem m_track;  // reused track by track
    // Scratch texts, reused item by item.
    std::string m_path, m_field, m_instanceID, m_fromPart, m_toPart, m_partMapping, m_mask;
};

}  // namespace teshtemporalxmp::detail
