// The wrapper scan that reads files of no known format: every encoding, which packet it takes
// when there are several, and packets that straddle the edges of its window.

#include <string>
#include <vector>

#include "FileTest.hpp"
#include "MediaFiles.hpp"
#include "formats/Scan.hpp"

namespace {

using namespace files_test;

// The packet text in another encoding; the begin value is the byte order mark there.
std::string Encode(const std::string& ascii, int unit, bool big) {
    std::string out;
    // Writes one value as `unit` bytes. With `big` the highest byte goes first: 0xFEFF in two
    // bytes gives FE FF, otherwise FF FE.
    const auto put = [&](unsigned v) {
        for (int k = 0; k < unit; ++k) {
            out.push_back(static_cast<char>((v >> (8 * (big ? unit - 1 - k : k))) & 0xFF));
        }
    };
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        // The three UTF-8 bytes of the mark become one value; the two steps here and the loop's
        // own pass over all three. Any other byte is widened as it stands, so the rest of the text
        // has to be ASCII.
        if (ascii.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            put(0xFEFF);
            i += 2;
        } else {
            put(static_cast<unsigned char>(ascii[i]));
        }
    }
    return out;
}

struct Layout {
    const char* name;
    int unit;
    bool big;
};
const Layout kLayouts[] = {{"UTF-8", 1, false},
                           {"UTF-16LE", 2, false},
                           {"UTF-16BE", 2, true},
                           {"UTF-32LE", 4, false},
                           {"UTF-32BE", 4, true}};

// UTF-8 text is handed back untouched, because Encode with one-byte units would cut the mark
// 0xFEFF down to the single byte FF.
std::string In(const Layout& l, const std::string& s) {
    return l.unit == 1 ? s : Encode(s, l.unit, l.big);
}

// The length is given because the text begins with a NUL byte: built from the bare pointer, the
// string would be empty. Inside is the start of a wrapper header that never completes, which the
// scan has to pass over.
const std::string kJunk("\x00\x01\xFF<?xpacket\x00<junk>\x89PNG\r\n", 20);

class Scan : public FileTest {};

TEST_F(Scan, PacketsAreFoundInEveryEncodingAndTheLastOneWins) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const std::string stale = In(l, Packet("stale"));
        const std::string current = In(l, Packet("current"));
        const std::string bytes = kJunk + stale + kJunk + current + kJunk;
        const std::vector<vxmp::formats::ScanSpan> spans =
            vxmp::formats::ScanForPackets(vxmp::formats::MemorySource(bytes.data(), bytes.size()))
                .packets;
        ASSERT_EQ(spans.size(), 2u);
        // Two runs of junk and the stale packet lie in front. Offsets and lengths count bytes of
        // the source, not characters, so they grow with the width of the encoding.
        EXPECT_EQ(spans[1].offset, 2 * kJunk.size() + stale.size());
        EXPECT_EQ(spans[1].length, current.size());
        TXMPMeta meta;
        // The name says MP4; the bytes are of no known format, so they are scanned.
        meta.ParseFromFile(Write("movie.mp4", bytes).c_str());
        EXPECT_EQ(Label(meta), "current");
    }
}

TEST_F(Scan, WhichPacketIsTaken) {
    // The wrapper is complete, so the scan reports this packet, but </b> closes <a> and the XML
    // parser refuses it.
    const std::string broken =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
        "xmlns:x=\"" VXMP_NS_x "\"><a></b><?xpacket end=\"w\"?>";
    // A header with no trailer of its own; it must not swallow the real packet that follows it.
    const std::string strayHeader = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
    const struct {
        const char* name;
        std::string bytes;
        const char* label;  // null: refused
        // Compared for refused rows alone; rows with a label leave it 0.
        XMP_Int32 id;
    } cases[] = {
        {"the last of several", "DATA" + Packet("first") + "DATA" + Packet("last"), "last", 0},
        {"a broken last packet falls back", "DATA" + Packet("good") + broken, "good", 0},
        {"only a broken packet: its error", "DATA" + broken, nullptr, kXMPErr_BadXML},
        {"a stray header before the packet", "DATA" + strayHeader + "DATA" + Packet("real"), "real",
         0},
        {"x:xmpmeta without a wrapper", "DATA" + BarePacket("bare") + "DATA", "bare", 0},
        {"a wrapped packet before x:xmpmeta elements",
         "DATA" + Packet("wrapped") + BarePacket("bare"), "wrapped", 0},
        {"nothing", "DATA <x:xmpmetadata> <?xpacket begin=", nullptr, kXMPErr_BadXMP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = Write("clip.bin", c.bytes);
        TXMPMeta meta;
        // A value set beforehand shows whether a refused parse left the object as it was.
        meta.SetProperty(kXMP_NS_xmp, "Label", "before");
        const Outcome o = ParseOutcome(meta, p);
        if (c.label != nullptr) {
            EXPECT_EQ(o.id, -1) << o.message;
            EXPECT_EQ(Label(meta), c.label);
        } else {
            EXPECT_EQ(o.id, c.id) << o.message;
            EXPECT_NE(o.message.find(p.string()), std::string::npos) << o.message;
            EXPECT_EQ(Label(meta), "before");
        }
    }
}

// The scan reads through a window of fixed size: packets across its edges are found whole,
// however the edges fall (small windows put many edges inside every packet).
TEST_F(Scan, PacketsAcrossTheWindowEdges) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const std::string packet = In(l, Packet("edge"));
        // Starts 0 to 39 take every remainder modulo 7. Odd starts also put the two-byte and
        // four-byte encodings at unaligned offsets, so the scan cannot count on aligned code
        // units.
        for (std::size_t window : {1, 7, 64, 257}) {
            for (std::size_t at = 0; at < 40; ++at) {
                SCOPED_TRACE("window " + std::to_string(window) + ", packet at " +
                             std::to_string(at));
                // The trailing "yy" shows up a length that runs past the end of the packet.
                const std::string bytes = std::string(at, 'x') + packet + "yy";
                const vxmp::formats::MemorySource src(bytes.data(), bytes.size());
                const vxmp::formats::ScanResult found =
                    vxmp::formats::ScanForPackets(src, vxmp::formats::kMaxScanSpans, window);
                ASSERT_EQ(found.packets.size(), 1u);
                EXPECT_EQ(found.packets[0].offset, at);
                EXPECT_EQ(found.packets[0].length, packet.size());
            }
        }
    }
}

TEST_F(Scan, OnlyTheLastSpansAreKept) {
    std::string bytes;
    for (int i = 0; i < 5; ++i) {
        bytes += "DATA" + Packet(std::to_string(i));
    }
    const vxmp::formats::MemorySource src(bytes.data(), bytes.size());
    // Five packets are present and two may be kept, so those of i = 3 and i = 4 must remain, in
    // file order.
    const vxmp::formats::ScanResult found = vxmp::formats::ScanForPackets(src, 2);
    ASSERT_EQ(found.packets.size(), 2u);
    EXPECT_EQ(found.packets[1].offset + found.packets[1].length, bytes.size());
    // The kept packets are neighbours: the first ends just before the 4 bytes of "DATA" that
    // precede the second.
    EXPECT_EQ(found.packets[0].offset + found.packets[0].length, found.packets[1].offset - 4);
}

}  // namespace
