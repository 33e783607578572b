// Writing the XMP of chunk files: RIFF forms (`_PMX`; `XMP ` in WebP, whose VP8X header
// announces it), RF64 and BW64 (their form size in ds64), and AIFF/AIFC (an APPL chunk of
// signature `XMP `).
//
// The packet's chunk is rewritten in place when the packet fits it, or with the JUNK chunks
// that follow it (RIFF); the file's last chunk grows there; any other goes, a RIFF one as
// JUNK, and the new chunk ends the last form. Only the form sizes change besides.

#include <map>
#include <vector>

#include <algorithm>
#include <cstring>

#include <velmorxmp/XMP_Error.hpp>

#include "formats/Chunks.hpp"
#include "formats/Writers.hpp"

namespace vxmp::formats {

namespace {

struct Form {
    std::uint64_t at = 0;
    std::uint64_t size = 0;  // after the size field
    std::uint64_t end = 0;   // of its last chunk, its pad byte included where present
    bool inDs64 = false;     // the size is ds64's
    std::vector<Chunk> chunks;
};

struct Rules {
    bool big = false;        // AIFF: big-endian sizes
    const char* id = "";     // the chunk
    std::string signature;   // what its data starts with (AIFF's "XMP ")
    bool junk = false;       // JUNK chunks are free space (RIFF but WebP)
    bool bareForms = false;  // further forms may follow the first (RIFF)
};

bool IsJunk(const Chunk& c) {
    return std::memcmp(c.id, "JUNK", 4) == 0 || std::memcmp(c.id, "junk", 4) == 0 ||
           std::memcmp(c.id, "PAD ", 4) == 0;
}

std::uint64_t Padded(std::uint64_t n) {
    return n + (n & 1);
}

class ChunkWriter {
  public:
    ChunkWriter(Reader& r, const MediaPacket& packet, Layout* out, Rules rules)
        : r_(r), packet_(packet), out_(out), rules_(std::move(rules)) {}

    void Walk() {
        const unsigned char* p = r_.Peek(0, 12);
        if (p == nullptr) {
            Damaged(r_.Src(), "the file ends inside its header");
        }
        wide_ = !rules_.big && std::memcmp(p, "RIFF", 4) != 0;
        if (wide_) {
            ds_ = ReadDs64(r_);
        }
        std::uint64_t at = 0;
        while ((p = r_.Peek(at, 12)) != nullptr &&
               (at == 0 || (rules_.bareForms && std::memcmp(p, "RIFF", 4) == 0))) {
            Form f;
            f.at = at;
            const std::uint32_t size32 = rules_.big ? BE32(p + 4) : LE32(p + 4);
            f.size = size32;
            f.inDs64 = wide_ && at == 0 && size32 == kSizeInDs64;
            if (f.inDs64) {
                f.size = ds_.riffSize;
            } else if (!rules_.big && (size32 == 0 || size32 == kSizeInDs64)) {
                f.size = r_.Size() - at - 8;  // a streaming writer's unset size
            }
            if (f.size < 4 || f.size > r_.Size() - at - 8) {
                Damaged(r_.Src(), "the form at byte " + std::to_string(at) + " claims " +
                                      std::to_string(f.size) + " bytes, " +
                                      std::to_string(r_.Size() - at - 8) + " remain");
            }
            ChunkCursor chunks(r_, at + 12, at + 8 + f.size, rules_.big,
                               [&](const unsigned char* id, std::uint32_t s) {
                                   return wide_ ? ds_.SizeOf(id, s) : s;
                               });
            Chunk c;
            f.end = at + 12;
            while (chunks.Next(&c)) {
                f.chunks.push_back(c);
                f.end = std::min(c.data + Padded(c.size), r_.Size());
            }
            if (!chunks.Truncation().empty()) {
                Damaged(r_.Src(), "the file is truncated, " + chunks.Truncation());
            }
            // An RF64 or BW64 form that does not hold its own ds64 chunk: a chunk added at its
            // end would land before ds64, which must come first.
            if (wide_ && at == 0 &&
                (f.chunks.empty() || std::memcmp(f.chunks.front().id, "ds64", 4) != 0)) {
                Damaged(r_.Src(), "the form at byte 0 claims " + std::to_string(f.size) +
                                      " bytes, too few to hold its ds64 chunk");
            }
            forms_.push_back(std::move(f));
            at = at + 8 + Padded(forms_.back().size);
        }
        std::size_t packets = 0;
        for (std::size_t fi = 0; fi < forms_.size(); ++fi) {
            for (std::size_t ci = 0; ci < forms_[fi].chunks.size(); ++ci) {
                if (Ours(forms_[fi].chunks[ci])) {
                    ++packets;
                    if (!found_) {
                        found_ = true;
                        fi_ = fi;
                        ci_ = ci;
                    }
                }
            }
        }
        // Two XMP chunks: a new packet in one of them would leave readers to choose, and
        // which one they take is not known. Refused, the file left as it is.
        if (packets > 1) {
            Damaged(r_.Src(), "it holds " + std::to_string(packets) + " '" +
                                  std::string(rules_.id, 4) +
                                  "' chunks of XMP, and readers may take either");
        }
    }

    // The chunk's bytes: header, signature, packet, pad byte.
    std::string ChunkBytes(const std::string& packet) const {
        const std::uint64_t size = rules_.signature.size() + packet.size();
        std::string out(rules_.id, 4);
        out += rules_.big ? PutBE32(static_cast<std::uint32_t>(size))
                          : PutLE32(static_cast<std::uint32_t>(size));
        out += rules_.signature + packet;
        if (size & 1) {
            out.push_back('\0');
        }
        return out;
    }

    void Write() {
        if (found_) {
            const Form& f = forms_[fi_];
            const Chunk& x = f.chunks[ci_];
            const std::uint64_t sig = rules_.signature.size();
            const std::uint64_t slot = std::min(Padded(x.size), r_.Size() - x.data) - sig;
            // In its own chunk: the size field and the packet change.
            if (packet_.Least() <= slot) {
                out_->Replace(x.at + 4, SizeField(sig + slot) + rules_.signature +
                                            packet_.Exactly(static_cast<std::size_t>(slot)));
                return;
            }
            // With the JUNK chunks after it.
            std::uint64_t room = Padded(x.size) - sig;
            for (std::size_t j = ci_ + 1; rules_.junk && j < f.chunks.size() && IsJunk(f.chunks[j]);
                 ++j) {
                room =
                    std::min(f.chunks[j].data + Padded(f.chunks[j].size), r_.Size()) - x.data - sig;
            }
            if (room > Padded(x.size) - sig) {
                if (const std::optional<std::string> p = packet_.ForRoom(room, 8, true)) {
                    std::string bytes = ChunkBytes(*p);
                    const std::uint64_t left = 8 + sig + room - bytes.size();
                    if (left > 0) {
                        bytes +=
                            std::string("JUNK") + PutLE32(static_cast<std::uint32_t>(left - 8));
                    }
                    out_->Replace(x.at, bytes);
                    return;
                }
            }
            // The file's last chunk grows where it is.
            if (fi_ + 1 == forms_.size() && ci_ + 1 == f.chunks.size() && f.end == r_.Size()) {
                const std::string bytes = ChunkBytes(packet_.Padded());
                out_->Replace(x.at, r_.Size() - x.at, bytes);
                Grow(fi_, x.at + bytes.size() - (f.at + 8));
                return;
            }
            if (rules_.junk) {
                out_->Replace(x.at, "JUNK");
            } else {
                // No free chunk in this format: the chunk is replaced where it is.
                const std::string bytes = ChunkBytes(packet_.Padded());
                const std::uint64_t old = std::min(8 + Padded(x.size), r_.Size() - x.at);
                out_->Replace(x.at, old, bytes);
                Grow(fi_, f.size + bytes.size() - old);
                return;
            }
        }
        Append(ChunkBytes(packet_.Padded()));
    }

    // New bytes at the end of the last form.
    void Append(const std::string& bytes, std::uint64_t alsoInFirst = 0) {
        const Form& last = forms_.back();
        // An odd last chunk whose pad byte the file lacks gets it first.
        const bool pad = !last.chunks.empty() &&
                         last.chunks.back().data + Padded(last.chunks.back().size) > r_.Size();
        const std::uint64_t added = bytes.size() + (pad ? 1 : 0);
        out_->Insert(last.end, pad ? std::string(1, '\0') + bytes : bytes);
        if (forms_.size() == 1) {
            Grow(0, last.size + added + alsoInFirst);
        } else {
            Grow(forms_.size() - 1, last.size + added);
            if (alsoInFirst > 0) {
                Grow(0, forms_[0].size + alsoInFirst);
            }
        }
    }

    // Form fi's size set to `size`.
    void Grow(std::size_t fi, std::uint64_t size) {
        const Form& f = forms_[fi];
        if (f.inDs64) {
            out_->Replace(12 + 8, PutLE64(size));
            return;
        }
        if (size > 0xFFFFFFFFu) {
            throw XMP_Error(kXMPErr_LimitExceeded,
                            "limit exceeded: the form of '" + r_.Src().Name() +
                                "' would grow past the 4 GiB its 32-bit size can hold");
        }
        out_->Replace(f.at + 4, SizeField(size));
    }

    std::string SizeField(std::uint64_t size) const {
        return rules_.big ? PutBE32(static_cast<std::uint32_t>(size))
                          : PutLE32(static_cast<std::uint32_t>(size));
    }

    Reader& r_;
    const MediaPacket& packet_;
    Layout* out_;
    Rules rules_;
    bool wide_ = false;
    Ds64 ds_;
    std::vector<Form> forms_;
    bool found_ = false;
    std::size_t fi_ = 0;
    std::size_t ci_ = 0;

  private:
    bool Ours(const Chunk& c) {
        if (std::memcmp(c.id, rules_.id, 4) != 0) {
            return false;
        }
        if (rules_.signature.empty()) {
            return true;
        }
        const unsigned char* sig = c.size >= 4 ? r_.Peek(c.data, 4) : nullptr;
        return sig != nullptr && std::memcmp(sig, rules_.signature.data(), 4) == 0;
    }
};

// The VP8X header a simple WebP needs to announce XMP: the canvas size from the image's own
// header, alpha from a lossless image's flag.
std::string Vp8xFor(Reader& r, const Chunk& image) {
    const unsigned char* p = r.Peek(image.data, std::min<std::uint64_t>(image.size, 10));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned flags = 0x04;  // XMP
    if (std::memcmp(image.id, "VP8 ", 4) == 0 && p != nullptr && image.size >= 10 && p[3] == 0x9D &&
        p[4] == 0x01 && p[5] == 0x2A) {
        width = (p[7] << 8 | p[6]) & 0x3FFFu;
        height = (p[9] << 8 | p[8]) & 0x3FFFu;
    } else if (std::memcmp(image.id, "VP8L", 4) == 0 && p != nullptr && image.size >= 5 &&
               p[0] == 0x2F) {
        const std::uint32_t v = LE32(p + 1);
        width = (v & 0x3FFF) + 1;
        height = ((v >> 14) & 0x3FFF) + 1;
        if ((v >> 28) & 1) {
            flags |= 0x10;  // alpha
        }
    }
    if (width == 0 || height == 0) {
        Damaged(r.Src(), "the WebP image chunk '" + FourCC(image.id) + "' at byte " +
                             std::to_string(image.at) + " gives no canvas size");
    }
    std::string data(10, '\0');
    data[0] = static_cast<char>(flags);
    for (int i = 0; i < 3; ++i) {
        data[4 + i] = static_cast<char>((width - 1) >> (8 * i));
        data[7 + i] = static_cast<char>((height - 1) >> (8 * i));
    }
    return "VP8X" + PutLE32(10) + data;
}

void WriteWebp(ChunkWriter& w, Reader& r) {
    const Form& f = w.forms_[0];
    if (f.chunks.empty()) {
        Damaged(r.Src(), "the WebP file holds no image");
    }
    const Chunk& first = f.chunks[0];
    if (std::memcmp(first.id, "VP8X", 4) == 0) {
        const unsigned char* flags = first.size >= 10 ? r.Peek(first.data, 1) : nullptr;
        if (flags == nullptr) {
            Damaged(r.Src(), "the WebP VP8X chunk is shorter than 10 bytes");
        }
        if ((*flags & 0x04) == 0) {
            w.out_->Replace(first.data, std::string(1, static_cast<char>(*flags | 0x04)));
        }
        w.Write();
        return;
    }
    // A simple WebP: the VP8X header goes first, the XMP at the end.
    const std::string vp8x = Vp8xFor(r, first);
    w.out_->Insert(first.at, vp8x);
    if (w.found_) {
        w.out_->Replace(f.chunks[w.ci_].at, "JUNK");
    }
    w.Append(w.ChunkBytes(w.packet_.Padded()), vp8x.size());
}

}  // namespace

void WriteRiffXMP(Reader& r, const MediaPacket& packet, Layout* out) {
    const unsigned char* p = r.Peek(0, 12);
    const bool webp = p != nullptr && std::memcmp(p + 8, "WEBP", 4) == 0;
    ChunkWriter w(r, packet, out, Rules{false, webp ? "XMP " : "_PMX", "", !webp, true});
    w.Walk();
    if (webp) {
        WriteWebp(w, r);
    } else {
        w.Write();
    }
}

void WriteAiffXMP(Reader& r, const MediaPacket& packet, Layout* out) {
    ChunkWriter w(r, packet, out, Rules{true, "APPL", "XMP ", false, false});
    w.Walk();
    w.Write();
}

}  // namespace vxmp::formats
