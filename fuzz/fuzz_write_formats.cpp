// libFuzzer target: the media writers on any bytes. A file the reader can walk is given a
// packet by the writer its leading bytes choose; the new file, built from the plan, must walk
// again, hold that packet where the reader looks first, and keep the old size when the plan
// says in place (or only grow, at the end). Every refusal is an XMP_Error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "formats/Formats.hpp"
#include "formats/Writers.hpp"

namespace {

using namespace vxmp::formats;

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The new file the plan describes.
std::string Apply(const Plan& plan, const std::string& old) {
    std::string out;
    if (plan.way == Way::Rewrite) {
        for (const Piece& p : plan.pieces) {
            out += p.copy ? old.substr(static_cast<std::size_t>(p.from),
                                       static_cast<std::size_t>(p.length))
                          : *p.bytes;
        }
        return out;
    }
    out = old;
    out.resize(static_cast<std::size_t>(plan.newSize));
    for (const Piece& p : plan.pieces) {
        out.replace(static_cast<std::size_t>(p.from), p.bytes->size(), *p.bytes);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialized = TXMPMeta::Initialize();
    (void)initialized;
    if (size == 0) {
        return 0;
    }
    // The first byte sizes the packet, so that slots are both missed and hit.
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "Label", "fuzzlabel");
    meta.SetProperty(kXMP_NS_xmp, "Nickname", std::string(data[0] * 16u, 'n').c_str());
    const std::string old(reinterpret_cast<const char*>(data) + 1, size - 1);
    const MemorySource src(old.data(), old.size(), "fuzz");
    Reader r(src);
    const Format format = DetectFormat(r);
    Layout layout;
    std::optional<MediaPacket> packet;
    try {
        packet.emplace(meta, 0, 1 + data[0] % 64);
        switch (format) {
            case Format::IsoMedia:
                WriteIsoMediaXMP(r, *packet, &layout);
                break;
            case Format::Riff:
                WriteRiffXMP(r, *packet, &layout);
                break;
            case Format::Aiff:
                WriteAiffXMP(r, *packet, &layout);
                break;
            case Format::Id3:
                WriteId3XMP(r, *packet, &layout);
                break;
            case Format::Jpeg:
                WriteJpegXMP(r, *packet, &layout);
                break;
            case Format::Png:
                WritePngXMP(r, *packet, &layout);
                break;
            default:
                if (!IsBareMpegAudio(r)) {
                    return 0;
                }
                WriteId3XMP(r, *packet, &layout);
        }
    } catch (const XMP_Error&) {
        return 0;  // refused: damaged, or past a limit
    }
    // What the writer laid out must read back: no error is expected from here on.
    const Plan plan = Classify(layout, old.size());
    const std::string written = Apply(plan, old);
    Check(written.size() == plan.newSize);
    Check(plan.way != Way::InPlace || written.size() == old.size());
    Check(plan.way != Way::AtEnd || written.size() > old.size());
    const MemorySource back(written.data(), written.size(), "fuzz-written");
    Reader rb(back);
    const Format again = DetectFormat(rb);
    const auto found = FindFormatXMP(again == Format::Unknown ? Format::Id3 : again, rb);
    Check(found.has_value());
    TXMPMeta read;
    read.ParseFromBuffer(found->bytes.data(), static_cast<XMP_StringLen>(found->bytes.size()));
    std::string label;
    Check(read.GetProperty(kXMP_NS_xmp, "Label", &label, nullptr) && label == "fuzzlabel");
    return 0;
}
