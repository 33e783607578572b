// Finding XMP packets in the bytes of a buffer by their wrapper, in UTF-8, UTF-16 or UTF-32
// of either byte order: the file scan, over memory.

#include "formats/Scan.hpp"
#include "rdf/Rdf.hpp"

namespace vxmp::rdf {

std::vector<PacketSpan> FindPackets(std::string_view bytes) {
    const formats::MemorySource src(bytes.data(), bytes.size());
    const formats::ScanResult found = formats::ScanForPackets(src, SIZE_MAX);
    std::vector<PacketSpan> spans;
    spans.reserve(found.packets.size());
    for (const formats::ScanSpan& s : found.packets) {
        spans.push_back(PacketSpan{static_cast<std::size_t>(s.offset),
                                   static_cast<std::size_t>(s.length), s.encoding});
    }
    return spans;
}

}  // namespace vxmp::rdf
