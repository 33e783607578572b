// The metadata object dump: the engine writes, the callback only passes its pieces through.
#include "diagnostics/MetaDump.hpp"

#include <cstdio>

namespace teshtemporalxmp {
namespace detail {

namespace {

// The engine's pieces are not terminated and may hold '%': written as bytes, never formatted.
XMP_Status WritePiece(void* /*refCon*/, const char* buffer, XMP_StringLen size) {
    std::fflush(stdout);
    std::fwrite(buffer, 1, size, stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

void debug_DumpXMPMeta(const TXMPMeta& meta) {
    std::printf("\n----------------- XMPMeta::DumpObject representation -------------------\n");
    try {
        meta.DumpObject(WritePiece, nullptr);
    } catch (...) {
        std::fflush(stdout);
        throw;
    }
    std::fflush(stdout);
}

}  // namespace detail
}  // namespace teshtemporalxmp
