// Internal header, not API: the dump of a whole metadata object in the engine's own text.
#pragma once

#include <velmorxmp/TXMPMeta.hpp>

namespace teshtemporalxmp {
namespace detail {

// Prints a header line, then the engine's text of the object to standard output as the
// engine hands it over. An engine failure is raised as XMP_Error after the text printed so
// far.
void debug_DumpXMPMeta(const TXMPMeta& meta);

}  // namespace detail
}  // namespace teshtemporalxmp
