// Reading the XMP a file holds: from the places its format keeps it, or, for files of no
// known format, from the packet that the wrapper scan finds.

#include <optional>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "common/Limits.hpp"
#include "files/Files.hpp"
#include "formats/Formats.hpp"
#include "formats/Scan.hpp"
#include "meta/Access.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Registry.hpp"

namespace vxmp::files {

namespace {

using namespace vxmp::formats;

std::string Quoted(const Source& src) {
    return "'" + src.Name() + "'";
}

std::string PacketAt(std::uint64_t offset) {
    return "the XMP packet at byte " + std::to_string(offset);
}

// Parses bytes into meta, which is left as it was on failure; the error then says where the
// bytes came from.
void ParseInto(TXMPMeta& meta, const std::string& bytes, XMP_OptionBits options,
               const std::string& where) {
    try {
        meta.ParseFromBuffer(bytes.data(), static_cast<XMP_StringLen>(bytes.size()), options);
    } catch (const XMP_Error& e) {
        throw XMP_Error(e.GetID(), std::string(e.GetErrMsg()) + ", in " + where);
    }
}

[[noreturn]] void NoPacket(const Source& src, const std::string& why) {
    throw XMP_Error(kXMPErr_BadXMP, "bad XMP: no XMP packet in " + Quoted(src) + why);
}

// The whole file as one packet: XMP text.
void ParseWhole(TXMPMeta& meta, Reader& r, XMP_OptionBits options) {
    if (r.Size() > kMaxInputBytes) {
        throw XMP_Error(kXMPErr_LimitExceeded, "limit exceeded: " + Quoted(r.Src()) + " has " +
                                                   std::to_string(r.Size()) +
                                                   " bytes, over the 1 GiB limit");
    }
    ParseInto(meta, r.Take(0, r.Size(), "the file"), options, Quoted(r.Src()));
}

// The last packet that parses (the current one after incremental saves); earlier ones only
// when a later one does not. Without a wrapped packet, x:xmpmeta elements the same way; then
// text that is XML as a whole.
void ParseScanned(TXMPMeta& meta, const FileSource* file, Reader& r, XMP_OptionBits options) {
    if (file != nullptr) {
        file->ExpectSequentialReads();
    }
    const ScanResult found = ScanForPackets(r.Src());
    const std::vector<ScanSpan>& spans = found.packets.empty() ? found.elements : found.packets;
    std::optional<XMP_Error> lastError;
    for (auto s = spans.rbegin(); s != spans.rend(); ++s) {
        try {
            const std::string where = PacketAt(s->offset) + " of " + Quoted(r.Src());
            ParseInto(meta, r.Take(s->offset, s->length, PacketAt(s->offset)), options, where);
            return;
        } catch (const XMP_Error& e) {
            if (!lastError) {
                lastError.emplace(e);
            }
            if (e.GetID() == kXMPErr_BadOptions || e.GetID() == kXMPErr_NoMemory) {
                break;  // no other packet does better
            }
        }
    }
    if (lastError) {
        throw *lastError;
    }
    if (LooksLikeXML(r)) {
        ParseWhole(meta, r, options);
        return;
    }
    NoPacket(r.Src(), "");
}

// The main packet, and the extended XMP it names merged into it: the extended packet's
// top-level properties replace those of the same name, and xmpNote:HasExtendedXMP goes.
void ParseJpeg(TXMPMeta& meta, Reader& r, const FoundPacket& main, XMP_OptionBits options) {
    const std::string where = PacketAt(main.offset) + " of " + Quoted(r.Src());
    if (main.bytes.find("HasExtendedXMP") == std::string::npos) {
        ParseInto(meta, main.bytes, options, where);
        return;
    }
    TXMPMeta whole;
    ParseInto(whole, main.bytes, options, where);
    std::string prefix;
    std::string guid;
    if (TXMPMeta::GetNamespacePrefix(kXMP_NS_xmpNote, &prefix) &&
        whole.GetProperty(kXMP_NS_xmpNote, "HasExtendedXMP", &guid, nullptr)) {
        TXMPMeta extended;
        ParseInto(extended, ReadJpegExtendedXMP(r, guid), options,
                  "the extended XMP " + guid + " of " + Quoted(r.Src()));
        whole.DeleteProperty(kXMP_NS_xmpNote, "HasExtendedXMP");
        TXMPMeta::DuplicateSubtree(extended, &whole, "*", "*", "*", "*", 0);
    }
    std::string about;
    whole.GetObjectName(&about);
    TXMPMeta::DuplicateSubtree(whole, &meta, "*", "*", "*", "*", kXMP_DeleteExisting);
    meta.SetObjectName(about.c_str());
}

}  // namespace

void ReadFileXMP(TXMPMeta& meta, const std::string& path, XMP_OptionBits options) {
    const bool scanFallback = (options & kXMP_FileScanFallback) != 0;
    options &= ~kXMP_FileScanFallback;
    rdf::CheckParseOptions(options);
    FileSource file(path);
    if (file.Size() == 0) {
        NoPacket(file, ": the file is empty");
    }
    Reader r(file);
    const Format format = DetectFormat(r);
    if (format == Format::Sidecar) {
        ParseWhole(meta, r, options);
        return;
    }
    if (format == Format::Unknown) {
        ParseScanned(meta, &file, r, options);
        return;
    }
    std::optional<FoundPacket> found;
    try {
        found = FindFormatXMP(format, r);
    } catch (const XMP_Error& e) {
        if (!scanFallback || e.GetID() != kXMPErr_BadFileFormat) {
            throw;
        }
    }
    if (!found) {
        if (scanFallback) {
            ParseScanned(meta, &file, r, options);
            return;
        }
        NoPacket(file, std::string(": the ") + FormatName(format) + " file has none in " +
                           XMPPlaces(format));
    }
    if (format == Format::Jpeg) {
        ParseJpeg(meta, r, *found, options);
        return;
    }
    ParseInto(meta, found->bytes, options, PacketAt(found->offset) + " of " + Quoted(file));
}

}  // namespace vxmp::files

void TXMPMeta::ParseFromFile(const char* filePath, XMP_OptionBits parseOptions) {
    vxmp::Guarded("ParseFromFile", [&] {
        if (filePath == nullptr || *filePath == '\0') {
            throw XMP_Error(kXMPErr_BadParam, "ParseFromFile: null or empty filePath");
        }
        vxmp::files::NamingTheFile("reading", filePath, [&] {
            vxmp::Registry::Get().RequireInitialized();
            vxmp::Access::Object(*this);
            vxmp::files::ReadFileXMP(*this, filePath, parseOptions);
        });
    });
}
