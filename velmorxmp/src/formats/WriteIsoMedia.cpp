// Writing the XMP of ISO base media files and QuickTime movies: the top-level XMP uuid box,
// or moov/udta/XMP_ for QuickTime, as the reader chooses between them.
//
// The packet's own box is rewritten in place when the packet fits it, or with the free
// boxes that follow it; a box that is the file's last grows there, any other turns into a
// free box and a new one goes at the end. A movie box that must grow and is followed by the
// media data moves that data: the file is rewritten, and every chunk offset into what moved
// (stco, co64) moves with it.

#include <algorithm>
#include <functional>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "formats/Boxes.hpp"
#include "formats/Writers.hpp"

namespace vxmp::formats {

namespace {

// The most bytes of a movie box held in memory to move or rewrite it.
constexpr std::uint64_t kMaxMovieBytes = 512ull << 20;

bool IsFree(const Box& b) {
    return b.Is("free") || b.Is("skip");
}

// The boxes of a list from `begin` to `end`; `listEnd` receives where the list stops (before
// a QuickTime terminator of fewer than 8 bytes).
std::vector<Box> Boxes(Reader& r, std::uint64_t begin, std::uint64_t end, const char* parent,
                       std::uint64_t* listEnd) {
    std::vector<Box> out;
    Box b;
    std::uint64_t at = begin;
    for (;;) {
        const Next next = ReadBox(r, at, end, &b);
        if (next == Next::End) {
            break;
        }
        if (next == Next::PastEnd) {
            if (parent == nullptr) {
                Damaged(r.Src(), "the file is truncated: " + Where(b) + " claims " +
                                     std::to_string(b.size) + " bytes, " +
                                     std::to_string(end - at) + " remain");
            }
            Damaged(r.Src(), Where(b) + " runs past the end of the " + std::string(parent) +
                                 " box that holds it");
        }
        out.push_back(b);
        at = b.End();
    }
    *listEnd = at;
    return out;
}

// A box header of `type` for a box of `size` bytes, 64-bit when asked or needed.
std::string Header(const char* type, std::uint64_t size, bool wide = false) {
    if (!wide && size <= 0xFFFFFFFFu) {
        return PutBE32(static_cast<std::uint32_t>(size)) + std::string(type, 4);
    }
    return PutBE32(1) + std::string(type, 4) + PutBE64(size + (wide ? 0 : 8));
}

std::string UuidBox(const std::string& packet, bool wide = false) {
    const std::uint64_t header = (wide ? 16 : 8) + 16;
    return Header("uuid", header + packet.size(), wide) +
           std::string(reinterpret_cast<const char*>(kXMPUuid), 16) + packet;
}

std::string XmpBox(const std::string& packet, bool wide = false) {
    return Header("XMP_", (wide ? 16 : 8) + packet.size(), wide) + packet;
}

std::string FreeHeader(std::uint64_t size) {
    return Header("free", size);
}

// The size field of box b set to `size`, at its place in a file or in `moov` bytes that
// start at `base`.
void SetSize(const Box& b, std::uint64_t size, std::string* bytes, std::uint64_t base, Layout* out,
             Reader& r) {
    if (b.toEnd) {
        return;  // still the last box of its parent: its size stays "to the end"
    }
    std::string field;
    std::uint64_t at = b.at;
    if (b.wide) {
        field = PutBE64(size);
        at += 8;
    } else if (size <= 0xFFFFFFFFu) {
        field = PutBE32(static_cast<std::uint32_t>(size));
    } else {
        throw XMP_Error(kXMPErr_LimitExceeded,
                        "limit exceeded: " + Where(b) + " of '" + r.Src().Name() +
                            "' would grow past the 4 GiB its 32-bit size can hold");
    }
    if (bytes != nullptr) {
        bytes->replace(static_cast<std::size_t>(at - base), field.size(), field);
    } else {
        out->Replace(at, field);
    }
}

// Adds `delta` to every chunk offset at or past `from` in the movie box `moov` (bytes).
void MoveChunkOffsets(std::string* moov, std::uint64_t from, std::uint64_t delta,
                      const std::string& name) {
    const MemorySource src(moov->data(), moov->size(), name);
    Reader r(src);
    std::vector<Box> stack;
    Box top;
    if (ReadBox(r, 0, moov->size(), &top) != Next::Box) {
        Damaged(src, "the movie box cannot be read back");
    }
    stack.push_back(top);
    while (!stack.empty()) {
        const Box parent = stack.back();
        stack.pop_back();
        Box b;
        for (std::uint64_t at = parent.Payload();; at = b.End()) {
            const Next next = ReadBox(r, at, parent.End(), &b);
            if (next == Next::End) {
                break;
            }
            if (next == Next::PastEnd) {
                Damaged(src, Where(b) + " runs past the end of the " + FourCC(parent.type) +
                                 " box that holds it");
            }
            if (b.Is("trak") || b.Is("mdia") || b.Is("minf") || b.Is("stbl")) {
                stack.push_back(b);
                continue;
            }
            const bool co64 = b.Is("co64");
            if (!co64 && !b.Is("stco")) {
                continue;
            }
            const std::uint64_t width = co64 ? 8 : 4;
            const unsigned char* h = r.Peek(b.Payload(), 8);
            const std::uint64_t count = h == nullptr ? 0 : BE32(h + 4);
            if (h == nullptr || count > (b.End() - b.Payload() - 8) / width) {
                Damaged(src, Where(b) + " holds fewer chunk offsets than it counts");
            }
            auto* p = reinterpret_cast<unsigned char*>(moov->data()) + b.Payload() + 8;
            for (std::uint64_t i = 0; i < count; ++i, p += width) {
                const std::uint64_t offset = co64 ? BE64(p) : BE32(p);
                if (offset < from) {
                    continue;
                }
                const std::uint64_t moved = offset + delta;
                if (!co64 && moved > 0xFFFFFFFFu) {
                    throw XMP_Error(kXMPErr_LimitExceeded,
                                    "limit exceeded: a chunk offset of the stco " + Where(b) +
                                        " in the movie box of '" + name +
                                        "' would pass 4 GiB when the movie box grows");
                }
                const std::string field =
                    co64 ? PutBE64(moved) : PutBE32(static_cast<std::uint32_t>(moved));
                std::copy(field.begin(), field.end(), p);
            }
        }
    }
}

class IsoWriter {
  public:
    IsoWriter(Reader& r, const MediaPacket& packet, Layout* out)
        : r_(r), packet_(packet), out_(out) {
        top_ = Boxes(r, 0, r.Size(), nullptr, &topEnd_);
        if (top_.empty()) {
            Damaged(r.Src(), "the file holds no box");
        }
    }

    void Write() {
        bool quickTime = true;
        std::optional<std::size_t> uuid;
        std::optional<std::size_t> moov;
        for (std::size_t i = 0; i < top_.size(); ++i) {
            const Box& b = top_[i];
            if (i == 0 && b.Is("ftyp") && b.size >= 12) {
                const unsigned char* brand = r_.Peek(b.Payload(), 4);
                quickTime = brand != nullptr && std::memcmp(brand, "qt  ", 4) == 0;
            } else if (b.Is("uuid") && !uuid) {
                const unsigned char* user = r_.Peek(b.Payload() - 16, 16);
                if (user != nullptr && std::memcmp(user, kXMPUuid, 16) == 0) {
                    uuid = i;
                }
            } else if (b.Is("moov") && !moov) {
                moov = i;
            }
        }
        if (quickTime && moov) {
            WriteUdta(*moov);
        } else {
            WriteUuid(uuid);
        }
    }

  private:
    // The free boxes right after list[i], in bytes.
    static std::uint64_t FreeAfter(const std::vector<Box>& list, std::size_t i) {
        std::uint64_t room = 0;
        for (std::size_t j = i + 1; j < list.size() && IsFree(list[j]); ++j) {
            room += list[j].size;
        }
        return room <= 0xFFFFFFFFu ? room : 0;
    }

    // The packet in its own box or with the free boxes after it: only the box's bytes change.
    // `make` builds the box around a packet.
    bool InSlot(const Box& b, std::uint64_t freeAfter,
                const std::function<std::string(const std::string&)>& make) {
        const std::uint64_t slot = b.size - b.header;
        if (packet_.Least() <= slot) {
            out_->Replace(b.Payload(), packet_.Exactly(static_cast<std::size_t>(slot)));
            return true;
        }
        if (freeAfter == 0) {
            return false;
        }
        const std::optional<std::string> p = packet_.ForRoom(slot + freeAfter, 8);
        if (!p) {
            return false;
        }
        std::string bytes = make(*p);
        const std::uint64_t left = b.size + freeAfter - bytes.size();
        if (left > 0) {
            bytes += FreeHeader(left);
        }
        out_->Replace(b.at, bytes);
        return true;
    }

    // A box of size 0 inside the movie box runs to the end of its parent: a box added after
    // it would be inside it.
    void NothingAfterALastBox(const std::vector<Box>& list) const {
        if (!list.empty() && list.back().toEnd) {
            throw XMP_Error(kXMPErr_BadFileFormat,
                            "bad file format: '" + r_.Src().Name() + "': " + Where(list.back()) +
                                " runs to the end of the box that holds it, so no box can "
                                "follow it");
        }
    }

    // A new top-level box after the last one.
    void Append(std::string bytes) {
        const Box& last = top_.back();
        if (last.toEnd) {
            if (last.wide || last.size > 0xFFFFFFFFu) {
                throw XMP_Error(kXMPErr_BadFileFormat,
                                "bad file format: '" + r_.Src().Name() + "': " + Where(last) +
                                    " runs to the end of the file with no size to set, so no "
                                    "box can follow it");
            }
            out_->Replace(last.at, PutBE32(static_cast<std::uint32_t>(last.size)));
        }
        out_->Insert(topEnd_, std::move(bytes));
    }

    void WriteUuid(std::optional<std::size_t> index) {
        if (!index) {
            // A free box large enough takes the new box in place; else it goes at the end. Not
            // the first box: a file that starts with a uuid box is not known as ISO media.
            for (const Box& b : top_) {
                if (IsFree(b) && b.at > 0 && !b.wide && b.size >= 24 && b.size <= 0xFFFFFFFFu) {
                    const std::optional<std::string> p = packet_.ForRoom(b.size - 24, 8);
                    if (p) {
                        std::string bytes = UuidBox(*p);
                        if (bytes.size() < b.size) {
                            bytes += FreeHeader(b.size - bytes.size());
                        }
                        out_->Replace(b.at, bytes);
                        return;
                    }
                }
            }
            Append(UuidBox(packet_.Padded()));
            return;
        }
        const Box& u = top_[*index];
        if (InSlot(u, FreeAfter(top_, *index),
                   [&](const std::string& p) { return UuidBox(p, u.wide); })) {
            return;
        }
        if (u.End() == r_.Size()) {
            out_->Replace(u.at, u.size, UuidBox(packet_.Padded(), u.wide));
            return;
        }
        out_->Replace(u.at + 4, "free");
        Append(UuidBox(packet_.Padded()));
    }

    void WriteUdta(std::size_t mi) {
        const Box& moov = top_[mi];
        std::uint64_t moovEnd = 0;
        const std::vector<Box> inMoov = Boxes(r_, moov.Payload(), moov.End(), "moov", &moovEnd);
        for (std::size_t d = 0; d < inMoov.size(); ++d) {
            if (!inMoov[d].Is("udta")) {
                continue;
            }
            const Box& udta = inMoov[d];
            std::uint64_t udtaEnd = 0;
            const std::vector<Box> inUdta = Boxes(r_, udta.Payload(), udta.End(), "udta", &udtaEnd);
            for (std::size_t x = 0; x < inUdta.size(); ++x) {
                if (!inUdta[x].Is("XMP_")) {
                    continue;
                }
                const Box& xmp = inUdta[x];
                if (InSlot(xmp, FreeAfter(inUdta, x),
                           [&](const std::string& p) { return XmpBox(p, xmp.wide); })) {
                    return;
                }
                Grow(mi, {moov, udta}, xmp.at, xmp.size,
                     [&](const std::string& p) { return XmpBox(p, xmp.wide); });
                return;
            }
            NothingAfterALastBox(inUdta);
            Grow(mi, {moov, udta}, udtaEnd, 0, [](const std::string& p) { return XmpBox(p); });
            return;
        }
        NothingAfterALastBox(inMoov);
        Grow(mi, {moov}, moovEnd, 0, [](const std::string& p) {
            const std::string xmp = XmpBox(p);
            return Header("udta", 8 + xmp.size()) + xmp;
        });
    }

    // Replaces [at, at + oldLength) inside the movie box with the box `make` builds, the
    // boxes of `chain` (the movie box first) growing with it.
    void Grow(std::size_t mi, const std::vector<Box>& chain, std::uint64_t at,
              std::uint64_t oldLength, const std::function<std::string(const std::string&)>& make) {
        const Box& moov = top_[mi];
        const std::uint64_t overhead = make(std::string()).size();
        const std::uint64_t tailLength = moov.End() - at - oldLength;
        if (moov.End() - at > kMaxMovieBytes) {
            throw XMP_Error(kXMPErr_LimitExceeded, "limit exceeded: the movie box of '" +
                                                       r_.Src().Name() + "' is too large to move");
        }
        const std::string tail = r_.Take(at + oldLength, tailLength, "the movie box");
        const auto sizes = [&](std::uint64_t delta, std::string* bytes, std::uint64_t base) {
            for (const Box& b : chain) {
                SetSize(b, b.size + delta, bytes, base, out_, r_);
            }
        };
        // The last box of the file: it grows at the end, and no chunk offset changes.
        if (moov.End() == r_.Size() || (mi + 1 == top_.size() && moov.toEnd)) {
            const std::string box = make(packet_.Padded());
            sizes(box.size() - oldLength, nullptr, 0);
            out_->Replace(at, moov.End() - at, box + tail);
            return;
        }
        // Free boxes after the movie box take its growth: still in place.
        if (const std::uint64_t room = FreeAfter(top_, mi); room > 0) {
            const std::optional<std::string> p =
                packet_.ForRoom(room + oldLength > overhead ? room + oldLength - overhead : 0, 8);
            if (p) {
                const std::string box = make(*p);
                const std::uint64_t delta = box.size() - oldLength;
                std::string bytes = box + tail;
                if (room > delta) {
                    bytes += FreeHeader(room - delta);
                }
                sizes(delta, nullptr, 0);
                out_->Replace(at, bytes);
                return;
            }
        }
        // The media data after the movie box moves: the chunk offsets into it move too.
        for (std::size_t i = mi + 1; i < top_.size(); ++i) {
            if (top_[i].Is("moof") || top_[i].Is("sidx") || top_[i].Is("mfra")) {
                throw XMP_Error(kXMPErr_BadFileFormat,
                                "bad file format: '" + r_.Src().Name() +
                                    "': a fragmented movie cannot grow its movie box, since the "
                                    "fragments after it give their own offsets");
            }
        }
        const std::string box = make(packet_.Padded());
        const std::uint64_t delta = box.size() - oldLength;
        std::string movie = r_.Take(moov.at, at - moov.at, "the movie box") + box + tail;
        sizes(delta, &movie, moov.at);
        MoveChunkOffsets(&movie, moov.End(), delta, r_.Src().Name());
        out_->Replace(moov.at, moov.size, std::move(movie));
    }

    Reader& r_;
    const MediaPacket& packet_;
    Layout* out_;
    std::vector<Box> top_;
    std::uint64_t topEnd_ = 0;
};

}  // namespace

void WriteIsoMediaXMP(Reader& r, const MediaPacket& packet, Layout* out) {
    IsoWriter(r, packet, out).Write();
}

}  // namespace vxmp::formats
