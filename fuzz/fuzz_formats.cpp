// libFuzzer target: the format walkers and the packet scan on any bytes. Every walker runs on
// every input, whatever its leading bytes say: none may crash, hang or read past the end, a
// packet found lies inside the file, and every failure is an XMP_Error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <velmorxmp/XMP_Error.hpp>

#include "formats/Formats.hpp"
#include "formats/Scan.hpp"

namespace {

using namespace vxmp::formats;

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemorySource src(data, size, "fuzz");
    Reader r(src);
    (void)DetectFormat(r);
    (void)LooksLikeXML(r);
    for (const Format f :
         {Format::IsoMedia, Format::Riff, Format::Aiff, Format::Id3, Format::Jpeg, Format::Png}) {
        try {
            if (const auto found = FindFormatXMP(f, r)) {
                Check(found->offset <= size && found->bytes.size() <= size - found->offset);
            }
        } catch (const XMP_Error&) {
        }
    }
    try {
        // Any GUID: the one of the first extended piece, when there is one.
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        const std::size_t at = bytes.find(kJpegExtendedSignature);
        const std::size_t guidAt = at + kJpegExtendedSignature.size();
        const std::string guid = at != std::string::npos && guidAt <= size
                                     ? bytes.substr(guidAt, 32)
                                     : std::string(32, '0');
        Check(ReadJpegExtendedXMP(r, guid).size() <= size);
    } catch (const XMP_Error&) {
    }
    for (const std::size_t window : {std::size_t{1}, std::size_t{61}, std::size_t{4096}}) {
        const ScanResult found = ScanForPackets(src, 4, window);
        for (const auto* spans : {&found.packets, &found.elements}) {
            Check(spans->size() <= 4);
            for (const ScanSpan& s : *spans) {
                Check(s.offset <= size && s.length <= size - s.offset && s.length > 0);
            }
        }
    }
    return 0;
}
