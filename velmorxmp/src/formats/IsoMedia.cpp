// ISO base media files and QuickTime movies: the XMP is the payload of the top-level uuid box
// BE7ACFCB-97A9-42E8-9C71-999491E3AFAC, or of moov/udta/XMP_.

#include <cstring>

#include <velmorxmp/XMP_Error.hpp>

#include "formats/Boxes.hpp"

namespace vxmp::formats {

namespace {

// The child of `parent` of type `type`, the first one.
std::optional<Box> Child(Reader& r, const Box& parent, const char* type) {
    // Siblings are read only up to the first match, so damage after it goes unnoticed. A box that
    // overruns the parent before a match raises an error instead of counting as absent.
    Box b;
    for (std::uint64_t at = parent.Payload();; at = b.End()) {
        const Next next = ReadBox(r, at, parent.End(), &b);
        if (next == Next::End) {
            return std::nullopt;
        }
        if (next == Next::PastEnd) {
            Damaged(r.Src(), Where(b) + " runs past the end of the " + FourCC(parent.type) +
                                 " box that holds it");
        }
        if (b.Is(type)) {
            return b;
        }
    }
}

FoundPacket Payload(Reader& r, const Box& b) {
    FoundPacket found;
    // For a uuid box Payload() lies past the 16-byte user type, so the packet starts there
    // directly.
    found.offset = b.Payload();
    found.bytes = r.Take(found.offset, b.size - b.header, "the XMP of " + Where(b));
    return found;
}

}  // namespace

std::optional<FoundPacket> FindIsoMediaXMP(Reader& r) {
    // Stays true when the file does not open with an ftyp box, which marks an older QuickTime
    // movie.
    bool quickTime = true;
    std::optional<Box> uuid;
    std::optional<Box> udtaXMP;
    std::optional<XMP_Error> moovDamage;
    Box b;
    for (std::uint64_t at = 0;; at = b.End()) {
        const Next next = ReadBox(r, at, r.Size(), &b);
        if (next == Next::End) {
            break;
        }
        if (next == Next::PastEnd) {
            // Something already found outweighs the cut, so the loop ends normally and the choice
            // below is made from what is held.
            if (uuid || udtaXMP) {
                break;
            }
            Damaged(r.Src(), "the file is truncated: " + Where(b) + " claims " +
                                 std::to_string(b.size) + " bytes, " +
                                 std::to_string(r.Size() - at) + " remain");
        }
        // 12 bytes are the 8-byte header and the 4-byte major brand that is read here.
        if (at == 0 && b.Is("ftyp") && b.size >= 12) {
            const unsigned char* brand = r.Peek(b.Payload(), 4);
            quickTime = brand != nullptr && std::memcmp(brand, "qt  ", 4) == 0;
        } else if (b.Is("uuid") && !uuid) {
            // The user type is the last 16 bytes before the payload. A uuid box with another user
            // type leaves `uuid` empty, so the search goes on.
            const unsigned char* user = r.Peek(b.Payload() - 16, 16);
            if (user != nullptr && std::memcmp(user, kXMPUuid, 16) == 0) {
                uuid = b;
            }
        } else if (b.Is("moov") && !udtaXMP && !moovDamage) {
            // A damaged movie box counts only when no other place holds the XMP.
            try {
                // Only the first udta of a moov is searched. If it holds no XMP_, udtaXMP stays
                // empty and a later moov gets its turn.
                if (const std::optional<Box> udta = Child(r, b, "udta")) {
                    udtaXMP = Child(r, *udta, "XMP_");
                }
            } catch (const XMP_Error& e) {
                // Only structural damage is postponed; other errors, such as a failed read, end
                // the search at once.
                if (e.GetID() != kXMPErr_BadFileFormat) {
                    throw;
                }
                moovDamage.emplace(e);
            }
        }
    }
    // With both places filled, brand 'qt  ' returns XMP_ and brand 'isom' the uuid box. With one
    // filled, the brand makes no difference.
    if (quickTime && udtaXMP) {
        return Payload(r, *udtaXMP);
    }
    if (uuid) {
        return Payload(r, *uuid);
    }
    if (udtaXMP) {
        return Payload(r, *udtaXMP);
    }
    // Reached only when neither place gave a packet, so the saved damage may be the reason and is
    // reported now.
    if (moovDamage) {
        throw *moovDamage;
    }
    return std::nullopt;
}

}  // namespace vxmp::formats
