// libFuzzer target: TXMPMeta::ParseFromBuffer on any bytes. Checks that a refused input
// leaves the object as it was, and that whatever parses serializes (canonical and compact)
// to text that parses back to the same object.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "formats/Scan.hpp"

namespace {

const char kSeed[] =
    "<x:xmpmeta xmlns:x='" VXMP_NS_x
    "'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:xmpDM='" VXMP_NS_xmpDM
    "' xmpDM:album='A'/></rdf:RDF>"
    "</x:xmpmeta>";

std::string Text(const TXMPMeta& meta, XMP_OptionBits options) {
    std::string out;
    meta.SerializeToBuffer(&out, options | kXMP_OmitPacketWrapper);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialized = TXMPMeta::Initialize();
    (void)initialized;
    (void)vxmp::formats::ScanForPackets(
        vxmp::formats::MemorySource(reinterpret_cast<const char*>(data), size), SIZE_MAX);

    TXMPMeta meta(kSeed, sizeof kSeed - 1);
    const std::string before = Text(meta, 0);
    try {
        meta.ParseFromBuffer(reinterpret_cast<const char*>(data), static_cast<XMP_StringLen>(size));
    } catch (const XMP_Error&) {
        if (Text(meta, 0) != before) {
            std::abort();  // a refused input changed the object
        }
        return 0;
    }
    for (XMP_OptionBits form : {XMP_OptionBits{0}, kXMP_UseCompactFormat}) {
        std::string first;
        try {
            first = Text(meta, form);
        } catch (const XMP_Error&) {
            std::abort();  // every parsed object must serialize
        }
        TXMPMeta again;
        again.ParseFromBuffer(first.data(), static_cast<XMP_StringLen>(first.size()));
        if (Text(again, form) != first) {
            std::abort();  // the serialization did not read back to the same object
        }
    }
    return 0;
}
