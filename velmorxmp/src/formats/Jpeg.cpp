// JPEG: the main XMP packet is an APP1 segment of the XMP namespace; a packet over what one
// segment holds continues as extended XMP, APP1 segments that each carry a piece of it at
// an offset, under the GUID that the main packet names in xmpNote:HasExtendedXMP.

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Limits.hpp"
#include "formats/Formats.hpp"

namespace vxmp::formats {

namespace {

constexpr std::size_t kGuidChars = 32;
// After the signature: the GUID, the full length and this piece's offset (32-bit each).
constexpr std::size_t kExtHeader = kGuidChars + 4 + 4;

struct Segment {
    std::uint64_t at = 0;  // of the marker
    unsigned marker = 0;
    std::uint64_t data = 0;  // after the length field
    std::uint64_t size = 0;  // of the data
};

// Calls visit(segment) for each APP1 segment before the image data, in order, until it
// returns true.
template <class Visit>
void EachApp1(Reader& r, Visit&& visit) {
    // The two SOI bytes are skipped unchecked, so the caller must already know that the file is a
    // JPEG.
    std::uint64_t at = 2;  // after SOI
    for (;;) {
        // Running out of bytes between segments ends the walk without an error; only a segment
        // that is itself cut off counts as damage.
        const unsigned char* p = r.Peek(at, 2);
        if (p == nullptr) {
            return;
        }
        if (p[0] != 0xFF) {
            Damaged(r.Src(), "no JPEG marker at byte " + std::to_string(at));
        }
        const unsigned marker = p[1];
        // Moves one byte, not two, because the second 0xFF may be the one that introduces the real
        // marker.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {  // start of scan, end of image
            return;
        }
        // TEM, the restart markers and SOI stand alone. Reading a length after them would take
        // unrelated bytes for a size and lose the position.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        const unsigned char* len = r.Peek(at + 2, 2);
        // The length counts its own two bytes, so a value below 2 is impossible, and rejecting it
        // keeps the subtraction below from wrapping.
        if (len == nullptr || BE16(len) < 2 || at + 2 + BE16(len) > r.Size()) {
            Damaged(r.Src(), "the file is truncated: JPEG segment at byte " + std::to_string(at) +
                                 " runs past the end of the file");
        }
        // A marker at byte 2 with length 18 gives data at 6 and size 16, so the next marker is
        // expected at 22.
        const Segment s{at, marker, at + 4, BE16(len) - 2u};
        if (marker == 0xE1 && visit(s)) {
            return;
        }
        at = s.data + s.size;
    }
}

// The signatures passed in include their closing NUL, so a longer namespace that merely begins
// with the same text does not match. A true result also proves that s.size is at least sig.size(),
// which the callers' subtractions depend on.
bool HasSignature(Reader& r, const Segment& s, std::string_view sig) {
    const unsigned char* p = s.size >= sig.size() ? r.Peek(s.data, sig.size()) : nullptr;
    return p != nullptr && std::memcmp(p, sig.data(), sig.size()) == 0;
}

// Both arguments must hold 32 characters. Case is ignored because the packet and the segments may
// write the hex digits differently.
bool SameGuid(const unsigned char* p, std::string_view guid) {
    for (std::size_t i = 0; i < kGuidChars; ++i) {
        if (std::toupper(p[i]) != std::toupper(static_cast<unsigned char>(guid[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Returning true from the visitor ends the walk, so the first matching segment wins and later ones
// are not looked at.
std::optional<FoundPacket> FindJpegXMP(Reader& r) {
    std::optional<FoundPacket> found;
    EachApp1(r, [&](const Segment& s) {
        if (!HasSignature(r, s, kJpegMainSignature)) {
            return false;
        }
        found.emplace();
        found->offset = s.data + kJpegMainSignature.size();
        found->bytes = r.Take(found->offset, s.size - kJpegMainSignature.size(),
                              "the XMP segment at byte " + std::to_string(s.at));
        return true;
    });
    return found;
}

// Copies each piece straight to its offset in a buffer of the full length, so pieces may come in
// any order. The first matching segment fixes that length, the later ones must agree with it, and
// the result is returned only when no byte is missing.
std::string ReadJpegExtendedXMP(Reader& r, std::string_view guid) {
    const std::string name = "the extended XMP " + std::string(guid);
    if (guid.size() != kGuidChars) {
        Damaged(r.Src(), "the main XMP packet names extended XMP '" + std::string(guid) +
                             "', which is not a GUID of 32 hex digits");
    }
    std::string whole;
    std::uint64_t fullLength = 0;
    bool any = false;
    std::vector<bool> have;  // the bytes of `whole` that a piece has filled
    std::uint64_t filled = 0;
    EachApp1(r, [&](const Segment& s) {
        // The size test makes sure that the fixed header fits, so the subtraction that gives
        // `piece` cannot wrap. Segments that fail are passed over, not reported.
        if (!HasSignature(r, s, kJpegExtendedSignature) ||
            s.size < kJpegExtendedSignature.size() + kExtHeader) {
            return false;
        }
        const unsigned char* h = r.Peek(s.data + kJpegExtendedSignature.size(), kExtHeader);
        if (h == nullptr || !SameGuid(h, guid)) {
            return false;  // another (stale) extended XMP
        }
        const std::uint64_t length = BE32(h + kGuidChars);
        const std::uint64_t offset = BE32(h + kGuidChars + 4);
        const std::uint64_t pieceAt = s.data + kJpegExtendedSignature.size() + kExtHeader;
        const std::uint64_t piece = s.size - kJpegExtendedSignature.size() - kExtHeader;
        const std::string where = "segment at byte " + std::to_string(s.at);
        if (!any) {
            // Both length checks must come before the buffers are allocated, as the value is a raw
            // 32-bit field that could ask for almost 4 GiB. Pieces that do not overlap cannot add
            // up to more bytes than the file has.
            if (length > r.Size()) {
                Damaged(r.Src(), name + " is incomplete: the " + where +
                                     " gives a full length of " + std::to_string(length) +
                                     " bytes, more than the file holds");
            }
            if (length > kMaxInputBytes) {
                throw XMP_Error(kXMPErr_LimitExceeded,
                                "limit exceeded: " + name + " of '" + r.Src().Name() + "' has " +
                                    std::to_string(length) + " bytes, over the 1 GiB limit");
            }
            fullLength = length;
            whole.assign(static_cast<std::size_t>(length), '\0');
            have.assign(static_cast<std::size_t>(length), false);
            any = true;
        } else if (length != fullLength) {
            Damaged(r.Src(), name + ": the " + where + " gives a full length of " +
                                 std::to_string(length) + ", others " + std::to_string(fullLength));
        }
        // Comparing with the room left avoids adding unchecked values: with a full length of 100
        // and offset 60, a piece of 50 exceeds the remaining 40. The offset test must come first,
        // or the subtraction could wrap. The copy below writes into `whole` on the strength of
        // this check.
        if (offset > fullLength || piece > fullLength - offset) {
            Damaged(r.Src(), name + ": the " + where + " holds bytes " + std::to_string(offset) +
                                 " to " + std::to_string(offset + piece) + " of " +
                                 std::to_string(fullLength));
        }
        if (r.Src().ReadAt(pieceAt, whole.data() + offset, static_cast<std::size_t>(piece)) !=
            piece) {
            Damaged(r.Src(), name + ": the file ends inside the " + where);
        }
        // Counts a byte only the first time it is filled. Pieces covering 0 to 59 and 40 to 99 of
        // 100 add 60 and then 40, so an overlap cannot hide a gap. Where pieces overlap, the one
        // read last supplies the bytes.
        for (std::uint64_t i = offset; i < offset + piece; ++i) {
            if (!have[i]) {
                have[i] = true;
                ++filled;
            }
        }
        // Never true, so the walk goes on to the image data and sees the pieces that are left.
        return false;
    });
    // Needs its own test, since with no segment found filled and fullLength are both 0 and the
    // comparison below would pass.
    if (!any) {
        Damaged(r.Src(), "the main XMP packet names " + name + ", which the file does not hold");
    }
    if (filled != fullLength) {
        std::uint64_t gap = 0;
        // Stops inside the vector: filled is below fullLength here, so at least one entry is still
        // false.
        while (have[gap]) {
            ++gap;
        }
        Damaged(r.Src(), name + " is incomplete: " + std::to_string(filled) + " of " +
                             std::to_string(fullLength) +
                             " bytes are present, the first missing at offset " +
                             std::to_string(gap));
    }
    return whole;
}

}  // namespace vxmp::formats
