// Dump of a collector's result: every record under its key, in key order.
#include <cstdio>

#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>

#include "diagnostics/DumpFormat.hpp"

namespace teshtemporalxmp {

using detail::EndValueLine;
using detail::LongLong;
using detail::Seconds;

void XMPTemporalMetadataCollector::debug_Dump() const {
    std::fflush(stdout);
    std::printf("[DEBUG teshtemporalxmp::XMPTemporalMetadataCollector::debug_Dump()] Entering\n");
    int number = 0;
    for (const auto& [key, info] : m_infoCollection) {
        // The key is the record's clipped start on the reporting timeline.
        std::printf("  MarkerInfo[%d] Key='%15lld'='%20.15f secs'", ++number, LongLong(key),
                    Seconds(key));
        EndValueLine(key);
        info.debug_Dump();
    }
    std::printf("[DEBUG teshtemporalxmp::XMPTemporalMetadataCollector::debug_Dump()] Exiting\n\n");
    std::fflush(stdout);
}

}  // namespace teshtemporalxmp
