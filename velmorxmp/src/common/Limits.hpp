#pragma once
// Internal to the engine; not installed.

#include <cstddef>

namespace vxmp {

// Largest input accepted by the parser and by the file reader, in bytes: a packet, or the
// whole of a file read as XMP text.
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

}  // namespace vxmp
