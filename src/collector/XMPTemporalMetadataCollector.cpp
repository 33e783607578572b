// XMPTemporalMetadataCollector: one query over a document, answered in the constructor.
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>

#include "collector/LevelWalker.hpp"

namespace teshtemporalxmp {

// Answers a query while constructing: the chosen options and time range go to CollectRecursive,
// whose walker fills this object's record collection, and the getter then hands that out. The
// metadata is only read during construction.
XMPTemporalMetadataCollector::XMPTemporalMetadataCollector(const TXMPMeta& xmp,
                                                           std::int64_t startTime,
                                                           std::int64_t duration)
    : XMPTemporalMetadataCollector(kCollect_Default, xmp, startTime, duration) {}

// A time maps to itself: with startTime 1000 and duration 500, a marker at 1200 lands at 1000 +
// (1200 - 1000) * 1.0 = 1200. A duration of -500 gives the window [500, 1000) instead.
XMPTemporalMetadataCollector::XMPTemporalMetadataCollector(unsigned char options,
                                                           const TXMPMeta& xmp,
                                                           std::int64_t startTime,
                                                           std::int64_t duration) {
    // The base level maps its own timeline onto itself: scale 1.0, window = used part.
    CollectRecursive(xmp, nullptr, startTime, startTime, duration, 1.0, options, startTime,
                     duration, 0, std::string());
}

XMPTemporalMetadataCollector::~XMPTemporalMetadataCollector() = default;

// The reference points into this collector and must not outlive it.
const XMPTemporalMetadataCollector::InfoCollection&
XMPTemporalMetadataCollector::GetXMPTemporalMetadataInfoCollection() const {
    return m_infoCollection;
}

// A null or empty levelPath also builds the pantry index. Starting at a pantry item with that
// index unfilled would skip its ingredients, since their InstanceIDs are looked up there.
void XMPTemporalMetadataCollector::CollectRecursive(const TXMPMeta& xmp, const char* levelPath,
                                                    std::int64_t destStart, std::int64_t srcStart,
                                                    std::int64_t srcDuration, double scale,
                                                    unsigned char options, std::int64_t windowStart,
                                                    std::int64_t windowDuration, std::int32_t depth,
                                                    const std::string& visitKey) {
    detail::LevelWalker walker(xmp, &m_infoCollection, &m_visitedKeys, &m_pantryPathByInstanceID,
                               &m_descentPath);
    // visitKey is borrowed, which suffices because Walk finishes before this call returns.
    walker.Walk(detail::LevelVisit{levelPath, destStart, srcStart, srcDuration, scale, options,
                                   windowStart, windowDuration, depth, &visitKey});
}

}  // namespace teshtemporalxmp
