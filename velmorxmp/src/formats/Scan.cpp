// The packet wrapper scan. Every '<' is looked at once: in UTF-16 and UTF-32 the ASCII bytes
// of a pattern are separated by zero bytes whatever the byte order, so the zeros after a '<'
// give the width of the characters that a pattern starting there must have.

#include "formats/Scan.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace vxmp::formats {

namespace {

constexpr std::string_view kBegin = "<?xpacket begin=";
constexpr std::string_view kEnd = "<?xpacket end=";
constexpr std::string_view kOpen[] = {"<x:xmpmeta", "<x:xapmeta"};
constexpr std::string_view kClose[] = {"</x:xmpmeta>", "</x:xapmeta>"};
// Bytes a match may need after its '<': the header through a UTF-32 byte order mark, or the
// trailer through the zeros after its '>'.
constexpr std::size_t kAhead = 96;
// Bytes a match may need before its '<': the zeros of a big-endian character.
constexpr std::size_t kBehind = 3;

// Width of the characters at b[i], from the zeros after the '<' there: 1, 2 or 4; 0 when
// the zeros fit no width.
std::size_t Width(const unsigned char* b, std::size_t i, std::size_t n) {
    std::size_t j = i + 1;
    while (j < n && j - i < 4 && b[j] == 0) {
        ++j;
    }
    const std::size_t w = j - i;
    return w == 3 ? 0 : w;
}

// Whether `pattern` stands at b[i] in characters of width w (zeros between its bytes).
bool Matches(const unsigned char* b, std::size_t i, std::size_t n, std::string_view pattern,
             std::size_t w) {
    if ((pattern.size() - 1) * w + 1 > n - i) {
        return false;
    }
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const std::size_t at = i + k * w;
        if (b[at] != static_cast<unsigned char>(pattern[k])) {
            return false;
        }
        if (k + 1 < pattern.size()) {
            for (std::size_t z = 1; z < w; ++z) {
                if (b[at + z] != 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool IsQuote(unsigned char c) {
    return c == '"' || c == '\'';
}

bool Has(const unsigned char* b, std::size_t at, std::size_t n, std::string_view bytes) {
    return at + bytes.size() <= n && std::memcmp(b + at, bytes.data(), bytes.size()) == 0;
}

// Big-endian when the begin value (after the quote at q) is a big-endian mark, or, with an
// empty begin value, when a zero stands before the '<'.
bool BigEndian(const unsigned char* b, std::size_t q, std::size_t n, std::size_t w,
               bool zeroBefore) {
    if (w == 2) {
        if (Has(b, q + 1, n, std::string_view("\xFE\xFF", 2))) {
            return true;
        }
        if (Has(b, q + 2, n, std::string_view("\xFF\xFE", 2))) {
            return false;
        }
    } else {
        if (Has(b, q + 1, n, std::string_view("\0\0\xFE\xFF", 4))) {
            return true;
        }
        if (Has(b, q + 4, n, std::string_view("\xFF\xFE\0\0", 4))) {
            return false;
        }
    }
    return zeroBefore;
}

void Keep(std::vector<ScanSpan>* spans, const ScanSpan& s, std::size_t keep) {
    if (keep == 0) {
        return;
    }
    if (spans->size() == keep) {
        spans->erase(spans->begin());
    }
    spans->push_back(s);
}

// The scan's state between windows: per character width, the header of a packet whose
// trailer is still to come; and the start of an x:xmpmeta element.
class Scanner {
  public:
    Scanner(std::uint64_t size, std::size_t keep) : size_(size), keep_(keep) {}

    // Looks at each '<' of b[from, to), where b holds the file's bytes from `base`; every
    // '<' there has kAhead bytes after it in b (or the file's end) and kBehind before it.
    void Look(const unsigned char* b, std::size_t n, std::uint64_t base, std::size_t from,
              std::size_t to) {
        std::size_t i = from;
        while (i < to) {
            const void* lt = std::memchr(b + i, '<', to - i);
            if (lt == nullptr) {
                return;
            }
            i = static_cast<std::size_t>(static_cast<const unsigned char*>(lt) - b);
            At(b, n, base, i);
            ++i;
        }
    }

    ScanResult Take() { return std::move(result_); }

  private:
    void At(const unsigned char* b, std::size_t n, std::uint64_t base, std::size_t i) {
        const std::size_t w = Width(b, i, n);
        if (w == 0 || i + w >= n ||
            (b[i + w] != '?' && (w != 1 || (b[i + 1] != 'x' && b[i + 1] != '/')))) {
            return;
        }
        Pending& p = pending_[w];
        if (Matches(b, i, n, kBegin, w)) {
            const std::size_t q = i + kBegin.size() * w;
            if (q >= n || !IsQuote(b[q])) {
                return;
            }
            const bool zeroBefore = (base + i) > 0 && i > 0 && b[i - 1] == 0;
            const bool big = w > 1 && BigEndian(b, q, n, w, zeroBefore);
            if (big && base + i < w - 1) {
                return;
            }
            p.open = true;
            p.big = big;
            p.offset = big ? base + i - (w - 1) : base + i;
            return;
        }
        if (p.open && Matches(b, i, n, kEnd, w)) {
            const std::size_t tq = i + kEnd.size() * w;
            if (tq + 4 * w >= n || !IsQuote(b[tq]) || (b[tq + w] != 'w' && b[tq + w] != 'r') ||
                b[tq + 2 * w] != b[tq] || b[tq + 3 * w] != '?' || b[tq + 4 * w] != '>') {
                return;
            }
            const std::uint64_t gt = base + tq + 4 * w;
            const std::uint64_t end = p.big || w == 1 ? gt + 1 : gt + w;
            if (end > size_) {
                return;
            }
            const Encoding enc = w == 1   ? Encoding::UTF8
                                 : w == 2 ? (p.big ? Encoding::UTF16BE : Encoding::UTF16LE)
                                          : (p.big ? Encoding::UTF32BE : Encoding::UTF32LE);
            Keep(&result_.packets, ScanSpan{p.offset, end - p.offset, enc}, keep_);
            p.open = false;
            return;
        }
        if (w != 1) {
            return;
        }
        for (std::size_t k = 0; k < 2; ++k) {
            if (Matches(b, i, n, kOpen[k], 1) && i + kOpen[k].size() < n) {
                const unsigned char after = b[i + kOpen[k].size()];
                if (after == ' ' || after == '\t' || after == '\r' || after == '\n' ||
                    after == '>') {
                    element_ = Element{true, k, base + i};
                }
                return;
            }
            if (element_.open && element_.kind == k && Matches(b, i, n, kClose[k], 1)) {
                const std::uint64_t end = base + i + kClose[k].size();
                Keep(&result_.elements, ScanSpan{element_.offset, end - element_.offset}, keep_);
                element_.open = false;
                return;
            }
        }
    }

    struct Pending {
        bool open = false;
        bool big = false;
        std::uint64_t offset = 0;
    };
    struct Element {
        bool open = false;
        std::size_t kind = 0;
        std::uint64_t offset = 0;
    };

    std::uint64_t size_;
    std::size_t keep_;
    Pending pending_[5];
    Element element_;
    ScanResult result_;
};

}  // namespace

ScanResult ScanForPackets(const Source& src, std::size_t keep, std::size_t window) {
    const std::uint64_t size = src.Size();
    Scanner scanner(size, keep);
    // buffer[0, fill) holds the file's bytes from `base`; `next` is the first '<' not yet
    // looked at.
    std::vector<unsigned char> buffer(kBehind + std::max<std::size_t>(window, 1) + kAhead);
    std::uint64_t base = 0;
    std::size_t fill = 0;
    std::size_t next = 0;
    for (;;) {
        // Keep the bytes that the next '<' may need before it, and those not yet looked at.
        const std::size_t keepFrom = next > kBehind ? next - kBehind : 0;
        std::memmove(buffer.data(), buffer.data() + keepFrom, fill - keepFrom);
        base += keepFrom;
        fill -= keepFrom;
        next -= keepFrom;
        const std::size_t want = buffer.size() - fill;
        const std::size_t got = src.ReadAt(base + fill, buffer.data() + fill, want);
        fill += got;
        const bool atEnd = got < want || base + fill >= size;
        const std::size_t to = atEnd ? fill : fill - kAhead;
        scanner.Look(buffer.data(), fill, base, next, to);
        next = to;
        if (atEnd) {
            break;
        }
    }
    return scanner.Take();
}

}  // namespace vxmp::formats
