// Finding XMP packets in the bytes of any file by their wrapper, in UTF-8, UTF-16 or UTF-32
// of either byte order.

#include <string_view>

#include "rdf/Rdf.hpp"

namespace vxmp::rdf {

namespace {

constexpr std::string_view kBegin = "<?xpacket begin=";
constexpr std::string_view kEnd = "<?xpacket end=";

unsigned char At(std::string_view b, std::size_t i) {
    return static_cast<unsigned char>(b[i]);
}

// The character width (1, 2 or 4 bytes) at which `pattern` stands at b[pos], or 0. In UTF-16
// and UTF-32 the ASCII bytes of the pattern are separated by zero bytes whatever the byte
// order; the zeros before the first one (big-endian) are outside the match.
std::size_t MatchAt(std::string_view b, std::size_t pos, std::string_view pattern) {
    std::size_t j = pos + 1;
    while (j < b.size() && j - pos < 4 && At(b, j) == 0) {
        ++j;
    }
    const std::size_t stride = j - pos;
    if (stride == 3) {
        return 0;
    }
    if ((pattern.size() - 1) * stride >= b.size() - pos) {
        return 0;
    }
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const std::size_t at = pos + k * stride;
        if (b[at] != pattern[k]) {
            return 0;
        }
        if (k + 1 < pattern.size()) {
            for (std::size_t z = 1; z < stride; ++z) {
                if (At(b, at + z) != 0) {
                    return 0;
                }
            }
        }
    }
    return stride;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Big-endian when the begin value (after the quote at q) is a big-endian mark, or, with an
// empty begin value, when zeros stand before the '<'.
bool BigEndian(std::string_view b, std::size_t pos, std::size_t q, std::size_t stride) {
    const auto has = [&](std::size_t at, std::string_view bytes) {
        return at + bytes.size() <= b.size() && b.substr(at, bytes.size()) == bytes;
    };
    if (stride == 2) {
        if (has(q + 1, std::string_view("\xFE\xFF", 2))) {
            return true;
        }
        if (has(q + 2, std::string_view("\xFF\xFE", 2))) {
            return false;
        }
    } else {
        if (has(q + 1, std::string_view("\0\0\xFE\xFF", 4))) {
            return true;
        }
        if (has(q + 4, std::string_view("\xFF\xFE\0\0", 4))) {
            return false;
        }
    }
    return pos >= stride - 1 && At(b, pos - 1) == 0;
}

}  // namespace

std::vector<PacketSpan> FindPackets(std::string_view b) {
    std::vector<PacketSpan> found;
    // A trailer search that failed from one point fails from every later one.
    bool noTrailer[5] = {false, false, false, false, false};
    std::size_t pos = 0;
    while ((pos = b.find('<', pos)) != std::string_view::npos) {
        const std::size_t stride = MatchAt(b, pos, kBegin);
        if (stride == 0) {
            ++pos;
            continue;
        }
        const std::size_t q = pos + kBegin.size() * stride;
        if (noTrailer[stride] || q >= b.size() || !IsQuote(b[q])) {
            ++pos;
            continue;
        }
        const bool big = stride > 1 && BigEndian(b, pos, q, stride);
        if (big && pos < stride - 1) {
            ++pos;
            continue;
        }
        // The trailer: <?xpacket end= quote w|r quote ?>
        std::size_t t = q + stride;
        std::size_t gt = std::string_view::npos;
        while ((t = b.find('<', t)) != std::string_view::npos) {
            if (MatchAt(b, t, kEnd) == stride) {
                const std::size_t tq = t + kEnd.size() * stride;
                if (tq + 4 * stride < b.size() && IsQuote(b[tq]) &&
                    (b[tq + stride] == 'w' || b[tq + stride] == 'r') &&
                    b[tq + 2 * stride] == b[tq] && b[tq + 3 * stride] == '?' &&
                    b[tq + 4 * stride] == '>') {
                    gt = tq + 4 * stride;
                    break;
                }
            }
            ++t;
        }
        if (gt == std::string_view::npos) {
            noTrailer[stride] = true;
            ++pos;
            continue;
        }
        PacketSpan span;
        span.offset = big ? pos - (stride - 1) : pos;
        const std::size_t end = big || stride == 1 ? gt + 1 : gt + stride;
        if (end > b.size()) {
            break;
        }
        span.length = end - span.offset;
        span.encoding = stride == 1   ? Encoding::UTF8
                        : stride == 2 ? (big ? Encoding::UTF16BE : Encoding::UTF16LE)
                                      : (big ? Encoding::UTF32BE : Encoding::UTF32LE);
        found.push_back(span);
        pos = end;
    }
    return found;
}

}  // namespace vxmp::rdf
