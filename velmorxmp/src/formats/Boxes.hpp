#pragma once
// Internal to the engine; not installed.
//
// The boxes of ISO base media files and QuickTime movies: a 32-bit size (1: a 64-bit size
// follows the type; 0: to the end of the parent), a type, a user type after 'uuid'.

#include <cstring>
#include <string>

#include "formats/Formats.hpp"

namespace vxmp::formats {

inline constexpr unsigned char kXMPUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                               0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};

struct Box {
    std::uint64_t at = 0;
    std::uint64_t size = 0;    // the whole box, header included
    std::uint64_t header = 0;  // size, type, 64-bit size, uuid user type
    unsigned char type[4] = {};
    bool wide = false;   // a 64-bit size
    bool toEnd = false;  // size 0: to the end of the parent

    bool Is(const char* t) const { return std::memcmp(type, t, 4) == 0; }
    std::uint64_t Payload() const { return at + header; }
    std::uint64_t End() const { return at + size; }
};

enum class Next { Box, End, PastEnd };

// The box at `at` among boxes that end at `end`. Fewer than 8 bytes left end the list (a
// QuickTime user data list ends with a 32-bit zero).
inline Next ReadBox(Reader& r, std::uint64_t at, std::uint64_t end, Box* b) {
    if (at >= end || end - at < 8) {
        return Next::End;
    }
    const unsigned char* p = r.Peek(at, 8);
    if (p == nullptr) {
        return Next::End;
    }
    b->at = at;
    b->wide = false;
    b->toEnd = false;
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
        b->wide = true;
    } else if (size32 == 0) {
        b->size = end - at;  // the last box: to the end of its parent
        b->toEnd = true;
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

inline std::string Where(const Box& b) {
    return "box '" + FourCC(b.type) + "' at byte " + std::to_string(b.at);
}

}  // namespace vxmp::formats
