#pragma once
// XMPTemporalMetadataCollector: every marker visible in a window of a document's timeline,
// through the document's own tracks and through its ingredients at any depth, mapped onto
// the document's timeline and clipped to the window.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <teshtemporalxmp/Export.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>
#include <velmorxmp/TXMPMeta.hpp>

namespace teshtemporalxmp {

// All the work happens in the constructor; afterwards the collector only holds its result.
//
// Times are ticks (254016000000 per second) on the reporting timeline, the timeline of the
// document given to the constructor; TIME_UNSPECIFIED (INT64_MAX) is an open end. A level is
// one document as read: the base document, or one item of its xmpMM:Pantry (the pantry is
// flat: every ingredient at any depth is found there by its InstanceID). Windows include
// their start and exclude their end. For the overlap tests an interval whose ends are equal
// counts as one tick long, an interval given end first is used start first, and intervals
// must overlap strictly to meet.
//
// A level time t lands at destStart + (t - srcStart) x scale: in integer ticks when the
// scale is exactly 1.0, otherwise in double, truncated toward zero. A 10 s from-part on a
// 5 s to-part has the ratio 0.5: child time 3 s lands 1.5 s after the placement start.
//
// Records are filed depth first (a level's record, its tracks' markers in array order, then
// its ingredients in array order, each with everything beneath it) under their clipped
// start; records with equal keys keep their filing order.
//
// Choices for input the mapping above cannot place:
//  - Cycles: a level whose InstanceID is already on the current descent path (the chain of
//    levels from the base document down to it) is not entered again. Without
//    kCollect_DAGOpt every acyclic path is still walked in full.
//  - Empty child windows: an ingredient whose window is empty (its end before its start,
//    or its end at its start while the query window itself is not zero-length) is not
//    entered, so nothing of it is filed, not even its "ComponentMetadata" record. Every
//    marker record therefore lies inside the query window.
//  - A marker whose start is TIME_UNSPECIFIED has no place on a timeline and is not filed.
//  - A marker stored with a negative duration is a reversed marker, as a track reads it: it
//    runs back from its start and is filed reversed (kCollect_NormalizeReversed files it from
//    its earlier end). A duration that runs past the last tick is an open end.
//  - A from-part of zero duration under a to-part of non-zero duration is a still: ratio
//    1.0, and the placement is the to-part's start.
//  - Arithmetic that would leave the 64-bit range, and doubles that are not finite or out of
//    range, saturate at -INT64_MAX or INT64_MAX (so a time past the last tick is an open
//    end); a scaled time that has no value (0 x an infinite scale) is 0.
//  - Part strings are read with 1/1 on entry for their rates: bare counts are seconds.
//
// An ingredient whose instanceID names no item of the base document's pantry is skipped with
// everything beneath it. Engine failures (XMP_Error) pass out of the constructor unchanged;
// no collector exists then.
class TTX_API XMPTemporalMetadataCollector {
  public:
    // Option bits, one unsigned 8-bit set; 0x80 has no meaning.
    static constexpr unsigned char kCollect_BaseDocumentReportback = 0x01;       // "Base Document"
    static constexpr unsigned char kCollect_ComponentMetadataReportback = 0x02;  // per level
    static constexpr unsigned char kCollect_BaseDocumentMarkers = 0x04;  // base's own tracks
    static constexpr unsigned char kCollect_IngredientMarkers = 0x08;    // ingredients' tracks
    // Masks are not read: an ingredient's maskMarkers "All" hides nothing.
    static constexpr unsigned char kCollect_IgnoreMaskMarkers = 0x10;
    // Reversed marker records are filed from their earlier end with positive durations and
    // the mapping "linear-reversed"; a reversed level's record from the end of its region
    // with the region duration negated.
    static constexpr unsigned char kCollect_NormalizeReversed = 0x20;
    // Each distinct visit of a level (the same pantry entry through the same from-part, at
    // the same placement, seen through the same window) is collected once; the first visit
    // decides, whatever the options of the second.
    static constexpr unsigned char kCollect_DAGOpt = 0x40;
    // The four reporting bits: masks honoured, no normalising, no visit keys.
    static constexpr unsigned char kCollect_Default = 0x0F;

    // By clipped start on the reporting timeline; equal keys in filing order.
    typedef std::multimap<std::int64_t, XMPTemporalMetadataInfo> InfoCollection;

    // Collects the window [startTime, startTime + duration) of xmp's timeline with
    // kCollect_Default. duration may be TIME_UNSPECIFIED (open end) or negative (the window
    // is then [startTime + duration, startTime)). xmp is read here only and not kept.
    XMPTemporalMetadataCollector(const TXMPMeta& xmp, std::int64_t startTime,
                                 std::int64_t duration);
    XMPTemporalMetadataCollector(unsigned char options, const TXMPMeta& xmp, std::int64_t startTime,
                                 std::int64_t duration);
    ~XMPTemporalMetadataCollector();

    // The result; valid while the collector lives.
    const InfoCollection& GetXMPTemporalMetadataInfoCollection() const;

    // Prints the result to standard output.
    void debug_Dump() const;

  private:
    // One level: filed records go to m_infoCollection. levelPath is null or empty for the
    // base document, else the level's pantry item path. Level time srcStart lands at
    // destStart; srcDuration is the used length in level ticks (TIME_UNSPECIFIED: open);
    // scale is reporting ticks per level tick (negative: reversed). The window is on the
    // reporting timeline. visitKey is empty without kCollect_DAGOpt and at the base level.
    void CollectRecursive(const TXMPMeta& xmp, const char* levelPath, std::int64_t destStart,
                          std::int64_t srcStart, std::int64_t srcDuration, double scale,
                          unsigned char options, std::int64_t windowStart,
                          std::int64_t windowDuration, std::int32_t depth,
                          const std::string& visitKey);

    InfoCollection m_infoCollection;
    std::set<std::string> m_visitedKeys;  // visit keys collected; used with kCollect_DAGOpt
    // InstanceID of each item of the base document's xmpMM:Pantry to the item's path
    // ("Pantry[3]"); of two items with one InstanceID the lower index is kept.
    std::map<std::string, std::string> m_pantryPathByInstanceID;
    // InstanceIDs of the levels from the base document down to the one being collected.
    std::set<std::string> m_descentPath;
};

}  // namespace teshtemporalxmp
