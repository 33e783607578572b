// ISO base media files and QuickTime movies: the XMP is the payload of the top-level uuid box
// BE7ACFCB-97A9-42E8-9C71-999491E3AFAC, or of moov/udta/XMP_.

#include <cstring>

#include <velmorxmp/XMP_Error.hpp>

#include "formats/Formats.hpp"

namespace vxmp::formats {

namespace {

constexpr unsigned char kXMPUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                        0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};

struct Box {
    std::uint64_t at = 0;
    std::uint64_t size = 0;    // the whole box, header included
    std::uint64_t header = 0;  // size, type, 64-bit size, uuid user type
    unsigned char type[4] = {};

    bool Is(const char* t) const { return std::memcmp(type, t, 4) == 0; }
    std::uint64_t Payload() const { return at + header; }
    std::uint64_t End() const { return at + size; }
};

enum class Next { Box, End, PastEnd };

// The box at `at` among boxes that end at `end`. Fewer than 8 bytes left end the list (a
// QuickTime user data list ends with a 32-bit zero).
Next ReadBox(Reader& r, std::uint64_t at, std::uint64_t end, Box* b) {
    if (at >= end || end - at < 8) {
        return Next::End;
    }
    const unsigned char* p = r.Peek(at, 8);
    if (p == nullptr) {
        return Next::End;
    }
    b->at = at;
    std::memcpy(b->type, p + 4, 4);
    const std::uint32_t size32 = BE32(p);
    b->header = 8;
    if (size32 == 1) {
        const unsigned char* big = r.Peek(at + 8, 8);
        if (end - at < 16 || big == nullptr) {
            return Next::PastEnd;
        }
        b->size = BE64(big);
        b->header = 16;
    } else if (size32 == 0) {
        b->size = end - at;  // the last box: to the end of its parent
    } else {
        b->size = size32;
    }
    if (b->Is("uuid")) {
        b->header += 16;
    }
    if (b->size > end - at) {
        return Next::PastEnd;
    }
    if (b->size < b->header) {
        Damaged(r.Src(), "box '" + FourCC(b->type) + "' at byte " + std::to_string(at) +
                             " has size " + std::to_string(b->size) + ", less than its header");
    }
    return Next::Box;
}

std::string Where(const Box& b) {
    return "box '" + FourCC(b.type) + "' at byte " + std::to_string(b.at);
}

// The child of `parent` of type `type`, the first one.
std::optional<Box> Child(Reader& r, const Box& parent, const char* type) {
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
    found.offset = b.Payload();
    found.bytes = r.Take(found.offset, b.size - b.header, "the XMP of " + Where(b));
    return found;
}

}  // namespace

std::optional<FoundPacket> FindIsoMediaXMP(Reader& r) {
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
            if (uuid || udtaXMP) {
                break;
            }
            Damaged(r.Src(), "the file is truncated: " + Where(b) + " claims " +
                                 std::to_string(b.size) + " bytes, " +
                                 std::to_string(r.Size() - at) + " remain");
        }
        if (at == 0 && b.Is("ftyp") && b.size >= 12) {
            const unsigned char* brand = r.Peek(b.Payload(), 4);
            quickTime = brand != nullptr && std::memcmp(brand, "qt  ", 4) == 0;
        } else if (b.Is("uuid") && !uuid) {
            const unsigned char* user = r.Peek(b.Payload() - 16, 16);
            if (user != nullptr && std::memcmp(user, kXMPUuid, 16) == 0) {
                uuid = b;
            }
        } else if (b.Is("moov") && !udtaXMP && !moovDamage) {
            // A damaged movie box counts only when no other place holds the XMP.
            try {
                if (const std::optional<Box> udta = Child(r, b, "udta")) {
                    udtaXMP = Child(r, *udta, "XMP_");
                }
            } catch (const XMP_Error& e) {
                if (e.GetID() != kXMPErr_BadFileFormat) {
                    throw;
                }
                moovDamage.emplace(e);
            }
        }
    }
    if (quickTime && udtaXMP) {
        return Payload(r, *udtaXMP);
    }
    if (uuid) {
        return Payload(r, *uuid);
    }
    if (udtaXMP) {
        return Payload(r, *udtaXMP);
    }
    if (moovDamage) {
        throw *moovDamage;
    }
    return std::nullopt;
}

}  // namespace vxmp::formats
