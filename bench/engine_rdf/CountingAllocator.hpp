#pragma once
// Benchmark helper, not API: heap bytes held through operator new (expat's own buffers,
// which come from malloc, are not counted).

#include <cstddef>

namespace rdf_bench {

std::size_t LiveBytes();
std::size_t PeakBytes();
void ResetPeak();  // the peak restarts from the bytes held now

}  // namespace rdf_bench
