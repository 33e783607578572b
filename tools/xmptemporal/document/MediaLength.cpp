/*
 * Works out a media file's playing time from a few header fields, without decoding any media.
 * MediaFileLength looks at the first 12 bytes and passes the open stream to WaveLength, which
 * walks chunks, or to MovieLength, which walks nested boxes through FindBox. Both end in Ticks,
 * which turns a count and a rate into the library's ticks. A short read or a zero rate comes out
 * as no value, not as an exception.
 */
#include "document/MediaLength.hpp"

#include <fstream>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

namespace xmptemporal {

namespace {

using Wide = __int128;

// n is at most 8, or the first bytes would be shifted out. The bytes 00 00 02 58 give 600.
std::uint64_t BigEndian(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Starts from the last byte, the most significant one here: 10 B1 02 00 gives 0x2B110, or 176400.
std::uint64_t LittleEndian(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

bool ReadAt(std::ifstream& in, std::uint64_t at, unsigned char* out, std::size_t n) {
    // An earlier short read leaves the stream's fail bit set, and seekg would then not move;
    // clearing it makes each call independent of the one before.
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return in.gcount() == static_cast<std::streamsize>(n);
}

std::optional<std::int64_t> Ticks(std::uint64_t units, std::uint64_t perSecond) {
    if (perSecond == 0) {
        return std::nullopt;
    }
    // Multiplying before dividing keeps fractions of a second: 1500 units at 600 per second are
    // 2.5 seconds, where dividing first would leave 2. The product may need more than 64 bits,
    // hence the wide type.
    const Wide t =
        Wide(units) * teshtemporalxmp::XMPDocOpsTemporal::kTicksPerSecond / Wide(perSecond);
    // A length of zero counts as not known, just like one too large for the result.
    if (t <= 0 || t >= Wide(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}

// The box of `type` among the boxes in [from, to): its body's offset and end.
bool FindBox(std::ifstream& in, std::uint64_t from, std::uint64_t to, const char* type,
             std::uint64_t* body, std::uint64_t* end) {
    unsigned char h[16];
    for (std::uint64_t at = from; at + 8 <= to;) {
        if (!ReadAt(in, at, h, 8)) {
            return false;
        }
        std::uint64_t size = BigEndian(h, 4);
        std::uint64_t head = 8;
        // A size of 1 means that a 64-bit size follows the type, which makes the header 16 bytes;
        // 0 means that the box runs to the end of the range.
        if (size == 1) {
            if (!ReadAt(in, at + 8, h + 8, 8)) {
                return false;
            }
            size = BigEndian(h + 8, 8);
            head = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < head || at + size > to) {
            return false;
        }
        // The size includes the header: a box at 32 of size 24 with an 8-byte header has its body
        // at 40 and its end at 56.
        if (std::string(reinterpret_cast<const char*>(h + 4), 4) == type) {
            *body = at + head;
            *end = at + size;
            return true;
        }
        at += size;
    }
    return false;
}

std::optional<std::int64_t> MovieLength(std::ifstream& in, std::uint64_t fileSize) {
    std::uint64_t moov = 0, moovEnd = 0, mvhd = 0, mvhdEnd = 0;
    if (!FindBox(in, 0, fileSize, "moov", &moov, &moovEnd) ||
        !FindBox(in, moov, moovEnd, "mvhd", &mvhd, &mvhdEnd)) {
        return std::nullopt;
    }
    unsigned char b[32];
    if (!ReadAt(in, mvhd, b, 1)) {
        return std::nullopt;
    }
    const bool wide = b[0] == 1;  // version 1: 64-bit times
    // Version 1 has wider fields ahead of the rate, so rate and length sit at 20 and 24 instead of
    // 12 and 16; n ends just past the length.
    const std::size_t n = wide ? 32 : 20;
    if (mvhd + n > mvhdEnd || !ReadAt(in, mvhd, b, n)) {
        return std::nullopt;
    }
    return wide ? Ticks(BigEndian(b + 24, 8), BigEndian(b + 20, 4))
                : Ticks(BigEndian(b + 16, 4), BigEndian(b + 12, 4));
}

std::optional<std::int64_t> WaveLength(std::ifstream& in, std::uint64_t fileSize) {
    std::uint64_t byteRate = 0, data = 0;
    unsigned char h[8];
    for (std::uint64_t at = 12; at + 8 <= fileSize;) {
        if (!ReadAt(in, at, h, 8)) {
            return std::nullopt;
        }
        const std::uint64_t size = LittleEndian(h + 4, 4);
        const std::string id(reinterpret_cast<const char*>(h), 4);
        if (id == "fmt ") {
            unsigned char f[12];
            if (size < 12 || !ReadAt(in, at + 8, f, 12)) {
                return std::nullopt;
            }
            byteRate = LittleEndian(f + 8, 4);
        } else if (id == "data") {
            // The walk stops here, so the rate must have come earlier; otherwise byteRate is still
            // 0 and Ticks gives nothing.
            data = size;
            break;
        }
        // Chunks are padded to an even length, which size leaves out: a size of 5 moves on by 8 +
        // 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return data > 0 ? Ticks(data, byteRate) : std::nullopt;
}

}  // namespace

std::optional<std::int64_t> MediaFileLength(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
    unsigned char head[12];
    if (size < 12 || !ReadAt(in, 0, head, 12)) {
        return std::nullopt;
    }
    const std::string riff(reinterpret_cast<const char*>(head), 4);
    const std::string wave(reinterpret_cast<const char*>(head + 8), 4);
    if (riff == "RIFF" && wave == "WAVE") {
        return WaveLength(in, size);
    }
    return MovieLength(in, size);
}

}  // namespace xmptemporal
