#pragma once
// Internal to the engine; not installed.
//
// The last resort for files of no known format: a scan of every byte for packet wrappers,
// streamed through one fixed window, so that memory stays flat whatever the file's size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Encoding.hpp"
#include "formats/Source.hpp"

namespace vxmp::formats {

struct ScanSpan {
    std::uint64_t offset = 0;  // of the '<' (its first byte in UTF-16/32 big-endian)
    std::uint64_t length = 0;  // through the '>' of the trailer or closing tag
    Encoding encoding = Encoding::UTF8;
};

struct ScanResult {
    // Complete packets, header through trailer, in UTF-8, UTF-16 or UTF-32 of either byte
    // order, in file order.
    std::vector<ScanSpan> packets;
    // x:xmpmeta (or x:xapmeta) elements in UTF-8, start tag through end tag, in file order.
    std::vector<ScanSpan> elements;
};

// Spans kept of each kind: the last ones found.
constexpr std::size_t kMaxScanSpans = 64;
// Bytes read at a time: small enough to stay in the processor's cache from the copy out of
// the page cache to the search (a megabyte scanned a third as fast in a fresh process).
constexpr std::size_t kScanWindowBytes = std::size_t{1} << 16;

// Every packet and x:xmpmeta element of the source, keeping the last `keep` of each kind,
// reading `window` bytes at a time.
// A packet header met before the trailer of an earlier one of the same encoding starts the
// packet afresh (packets do not nest; the earlier header was stray bytes), and so does a start
// tag met inside an element. A header without a trailer ends nothing.
ScanResult ScanForPackets(const Source& src, std::size_t keep = kMaxScanSpans,
                          std::size_t window = kScanWindowBytes);

}  // namespace vxmp::formats
