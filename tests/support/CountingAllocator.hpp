#pragma once
// Test and benchmark support, not API: the global allocation functions of an executable that
// links CountingAllocator.cpp are replaced by counting ones. Bytes are the allocator's usable
// sizes plus one 8-byte chunk header each, which is what the heap really spends (expat's own
// buffers, which come from malloc, are not counted).

#include <cstddef>

namespace ttx_support {

long Allocations();  // calls of operator new so far
std::size_t LiveBytes();
std::size_t PeakBytes();
void ResetPeak();  // the peak restarts from the bytes held now

}  // namespace ttx_support
