// Every RDF/XML form that XMP allows, read into the expected tree.

#include <gtest/gtest.h>

#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "Packets.hpp"
#include "TreeText.hpp"
#include "rdf/Rdf.hpp"

namespace {

using rdf_test::Desc;
using rdf_test::TreeText;
using rdf_test::Wrap;

class RdfParse : public ::testing::Test {
  protected:
    // Parses into a fresh object, so no row sees the content of another. A refused text leaves as
    // an XMP_Error, which the callers here do not expect.
    static std::string Parsed(const std::string& text) {
        TXMPMeta meta;
        meta.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()));
        return TreeText(meta);
    }
};

// One spelling of the input and the tree it must give. Rows that share a tree show that different
// spellings mean the same.
struct FormCase {
    const char* name;
    std::string input;
    // One line per node: name, option bits in hexadecimal, quoted value. Two spaces of indent mark
    // a level, "?" marks a qualifier, and a non-empty rdf:about comes first on a line of its own.
    // Nodes at the top are grouped by namespace in order of first appearance: xe:s, dc:subject,
    // xe:seq is listed as xe:s, xe:seq, dc:subject.
    const char* tree;
};

// Five rows expect this tree: nested rdf:Description with elements, with attributes, with both,
// rdf:parseType="Resource", and attributes on the property element itself.
const char* const kDerivedFrom =
    "xmpMM:DerivedFrom 0x100 \"\"\n"
    "  stRef:instanceID 0 \"xmp.iid:A\"\n"
    "  stRef:documentID 0 \"xmp.did:D\"\n";

// The text of rdf:value becomes the value of the item, and the field beside it becomes a
// qualifier, so the item is no struct. In the second item xe:role comes before rdf:value, which
// must make no difference.
const char* const kCreators =
    "dc:creator 0x600 \"\"\n"
    "  rdf:li 0x10 \"William Gilbert\"\n"
    "    ?xe:role 0x20 \"lyricist\"\n"
    "  rdf:li 0x10 \"Arthur Sullivan\"\n"
    "    ?xe:role 0x20 \"composer\"\n"
    "  rdf:li 0x10 \"Anon\"\n"
    "    ?xe:role 0x20 \"arranger\"\n";

// The option bits add up. A Bag has 0x200, a Seq adds 0x400 (0x600), an Alt adds 0x800 to that
// (0xe00), and a language alternative adds 0x1000 (0x1e00). A node with qualifiers has 0x10, and
// 0x40 more if one is xml:lang, hence 0x50. A struct has 0x100, so 0x190 is a struct with
// qualifiers (0x10) of which one is rdf:type (0x80). A URI value has 0x2, so 0x12 is a qualified
// URI and 0x22 a qualifier whose value is a URI.
TEST_F(RdfParse, EveryFormReadsToItsTree) {
    // Some rows turn on a detail. The carriage return in xe:lines is written as &#xD; because XML
    // turns a literal CR LF into LF. White space between elements vanishes, but the two blanks
    // that are all of xe:space are kept. An Alt becomes a language alternative only if all its
    // items carry xml:lang. A description with rdf:aboutEach is dropped with everything in it, so
    // neither xe:b nor xe:c appears.
    const FormCase cases[] = {
        {"simple values: attribute, element, empty, URI, language",
         Desc("<xmp:CreatorTool>Tool 2.1</xmp:CreatorTool><xmp:Label/>"
              "<xmp:BaseURL rdf:resource=\"http://example.com/\"/>"
              "<dc:source xml:lang=\"en-US\">Spec, 2012</dc:source>"
              "<xe:note>a &lt;b&gt; &amp; c</xe:note><xe:space>  </xe:space>"
              "<xe:lines>one&#xD;\ntwo</xe:lines><xe:cdata><![CDATA[<raw>]]></xe:cdata>"),
         "xmp:CreatorTool 0 \"Tool 2.1\"\n"
         "xmp:Label 0 \"\"\n"
         "xmp:BaseURL 0x2 \"http://example.com/\"\n"
         "dc:source 0x50 \"Spec, 2012\"\n"
         "  ?xml:lang 0x20 \"en-US\"\n"
         "xe:note 0 \"a <b> & c\"\n"
         "xe:space 0 \"  \"\n"
         "xe:lines 0 \"one\r\ntwo\"\n"
         "xe:cdata 0 \"<raw>\"\n"},
        {"properties as attributes of rdf:Description",
         Wrap("<rdf:Description rdf:about=\"\" xmp:Rating=\"3\" xmp:Label=\"\"/>"),
         "xmp:Rating 0 \"3\"\nxmp:Label 0 \"\"\n"},
        {"struct as nested rdf:Description",
         Desc("<xmpMM:DerivedFrom><rdf:Description><stRef:instanceID>xmp.iid:A</"
              "stRef:instanceID><stRef:documentID>xmp.did:D</stRef:documentID></"
              "rdf:Description></xmpMM:DerivedFrom>"),
         kDerivedFrom},
        {"struct as attributes of a nested rdf:Description",
         Desc("<xmpMM:DerivedFrom><rdf:Description stRef:instanceID=\"xmp.iid:A\" "
              "stRef:documentID=\"xmp.did:D\"/></xmpMM:DerivedFrom>"),
         kDerivedFrom},
        {"struct as attributes and elements of a nested rdf:Description",
         Desc("<xmpMM:DerivedFrom>\n  <rdf:Description stRef:instanceID=\"xmp.iid:A\">\n"
              "    <stRef:documentID>xmp.did:D</stRef:documentID>\n  </rdf:Description>\n"
              "</xmpMM:DerivedFrom>"),
         kDerivedFrom},
        {"struct as rdf:parseType=\"Resource\"",
         Desc("<xmpMM:DerivedFrom rdf:parseType=\"Resource\"><stRef:instanceID>xmp.iid:A</"
              "stRef:instanceID><stRef:documentID>xmp.did:D</stRef:documentID></"
              "xmpMM:DerivedFrom>"),
         kDerivedFrom},
        {"struct as attributes of the property element",
         Desc("<xmpMM:DerivedFrom stRef:instanceID=\"xmp.iid:A\" stRef:documentID=\"xmp.did:D\"/>"),
         kDerivedFrom},
        {"empty struct, empty arrays",
         Desc("<xe:s rdf:parseType=\"Resource\"/><dc:subject><rdf:Bag/></dc:subject>"
              "<xe:seq><rdf:Seq></rdf:Seq></xe:seq><xe:alt><rdf:Alt/></xe:alt>"),
         "xe:s 0x100 \"\"\nxe:seq 0x600 \"\"\nxe:alt 0xe00 \"\"\ndc:subject 0x200 \"\"\n"},
        {"Bag of texts, language alternative",
         Desc("<dc:subject>\n <rdf:Bag>\n  <rdf:li>XMP</rdf:li>\n  <rdf:li/>\n </rdf:Bag>\n"
              "</dc:subject><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Title</rdf:li>"
              "<rdf:li xml:lang=\"fr\">Titre</rdf:li></rdf:Alt></dc:title>"),
         "dc:subject 0x200 \"\"\n"
         "  rdf:li 0 \"XMP\"\n"
         "  rdf:li 0 \"\"\n"
         "dc:title 0x1e00 \"\"\n"
         "  rdf:li 0x50 \"Title\"\n"
         "    ?xml:lang 0x20 \"x-default\"\n"
         "  rdf:li 0x50 \"Titre\"\n"
         "    ?xml:lang 0x20 \"fr\"\n"},
        {"Alt with an item lacking xml:lang is no language alternative",
         Desc("<xe:a><rdf:Alt><rdf:li xml:lang=\"en\">A</rdf:li><rdf:li>B</rdf:li></rdf:Alt>"
              "</xe:a>"),
         "xe:a 0xe00 \"\"\n  rdf:li 0x50 \"A\"\n    ?xml:lang 0x20 \"en\"\n  rdf:li 0 \"B\"\n"},
        {"Seq of struct items in every form, nested arrays",
         Desc("<xmpDM:markers><rdf:Seq>"
              "<rdf:li rdf:parseType=\"Resource\"><xmpDM:name>a</xmpDM:name></rdf:li>"
              "<rdf:li xmpDM:name=\"b\"/>"
              "<rdf:li><rdf:Description xmpDM:name=\"c\"><xmpDM:cuePointParams><rdf:Seq>"
              "<rdf:li xmpDM:key=\"k\" xmpDM:value=\"v\"/></rdf:Seq></xmpDM:cuePointParams>"
              "</rdf:Description></rdf:li>"
              "<rdf:li><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></rdf:li>"
              "</rdf:Seq></xmpDM:markers>"),
         "xmpDM:markers 0x600 \"\"\n"
         "  rdf:li 0x100 \"\"\n"
         "    xmpDM:name 0 \"a\"\n"
         "  rdf:li 0x100 \"\"\n"
         "    xmpDM:name 0 \"b\"\n"
         "  rdf:li 0x100 \"\"\n"
         "    xmpDM:name 0 \"c\"\n"
         "    xmpDM:cuePointParams 0x600 \"\"\n"
         "      rdf:li 0x100 \"\"\n"
         "        xmpDM:key 0 \"k\"\n"
         "        xmpDM:value 0 \"v\"\n"
         "  rdf:li 0x200 \"\"\n"
         "    rdf:li 0 \"x\"\n"},
        {"qualifiers through rdf:value in its three forms",
         Desc("<dc:creator><rdf:Seq>"
              "<rdf:li><rdf:Description><rdf:value>William Gilbert</rdf:value>"
              "<xe:role>lyricist</xe:role></rdf:Description></rdf:li>"
              "<rdf:li rdf:parseType=\"Resource\"><xe:role>composer</xe:role>"
              "<rdf:value>Arthur Sullivan</rdf:value></rdf:li>"
              "<rdf:li rdf:value=\"Anon\" xe:role=\"arranger\"/>"
              "</rdf:Seq></dc:creator>"),
         kCreators},
        {"qualified URI, language beside other qualifiers, qualified struct",
         Desc("<xmp:BaseURL><rdf:Description xe:q=\"x\"><rdf:value "
              "rdf:resource=\"http://example.com/\"/></rdf:Description></xmp:BaseURL>"
              "<xe:t xml:lang=\"de\" rdf:parseType=\"Resource\"><rdf:value>Text</rdf:value>"
              "<xe:q>y</xe:q></xe:t>"
              "<xe:s rdf:parseType=\"Resource\"><rdf:value xe:f=\"1\"/><xe:q>z</xe:q></xe:s>"
              "<xe:u rdf:resource=\"http://example.com/u\" xe:q=\"w\"/>"),
         "xmp:BaseURL 0x12 \"http://example.com/\"\n"
         "  ?xe:q 0x20 \"x\"\n"
         "xe:t 0x50 \"Text\"\n"
         "  ?xml:lang 0x20 \"de\"\n"
         "  ?xe:q 0x20 \"y\"\n"
         "xe:s 0x110 \"\"\n"
         "  ?xe:q 0x20 \"z\"\n"
         "  xe:f 0 \"1\"\n"
         "xe:u 0x12 \"http://example.com/u\"\n"
         "  ?xe:q 0x20 \"w\"\n"},
        {"typed node: an rdf:type qualifier on a struct",
         Desc("<xe:S><xe:MyType xe:g=\"2\"><xe:f>1</xe:f></xe:MyType></xe:S>"),
         "xe:S 0x190 \"\"\n"
         "  ?rdf:type 0x22 \"http://ns.example.com/xe/1.0/MyType\"\n"
         "  xe:g 0 \"2\"\n"
         "  xe:f 0 \"1\"\n"},
        {"several rdf:Description elements, an empty about beside a non-empty one",
         Wrap("<rdf:Description rdf:about=\"\" xmp:Rating=\"1\"/>"
              "<rdf:Description rdf:about=\"uuid:1\"><dc:format>audio/ogg</dc:format>"
              "</rdf:Description><rdf:Description><xmp:Label>L</xmp:Label></rdf:Description>"
              "<rdf:Description rdf:about=\"uuid:1\" xe:x=\"y\"/>"),
         "about \"uuid:1\"\n"
         "xmp:Rating 0 \"1\"\n"
         "xmp:Label 0 \"L\"\n"
         "dc:format 0 \"audio/ogg\"\n"
         "xe:x 0 \"y\"\n"},
        {"packet wrapper, comments, no x:xmpmeta, rdf:aboutEach ignored",
         "\xEF\xBB\xBF<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<!-- a comment --><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns:xe=\"http://ns.example.com/xe/1.0/\"><rdf:Description rdf:about=\"\" "
         "xe:a=\"1\"/><rdf:Description rdf:aboutEach=\"#b\" xe:b=\"2\"><xe:c/>"
         "</rdf:Description></rdf:RDF>\n    \n<?xpacket end=\"r\"?>",
         "xe:a 0 \"1\"\n"},
        {"an empty x:xmpmeta", "<x:xmpmeta xmlns:x=\"" VXMP_NS_x "\"/>", ""},
        {"xml:lang on rdf:Description and arrays is ignored, rdf:datatype keeps the text",
         Desc("<xe:a><rdf:Bag xml:lang=\"en\"><rdf:li>1</rdf:li></rdf:Bag></xe:a>"
              "<xe:b><rdf:Description xml:lang=\"en\" xe:f=\"2\"/></xe:b>"
              "<xe:c rdf:datatype=\"http://www.w3.org/2001/XMLSchema#int\">3</xe:c>"),
         "xe:a 0x200 \"\"\n  rdf:li 0 \"1\"\nxe:b 0x100 \"\"\n  xe:f 0 \"2\"\nxe:c 0 \"3\"\n"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrong tree lets the remaining rows run, but an exception out of Parsed ends the whole
        // test at that row; the trace names it.
        EXPECT_EQ(Parsed(c.input), c.tree);
    }
}

TEST_F(RdfParse, ConstructorParsesAndEmptyInputGivesAnEmptyObject) {
    const std::string text = Desc("<xmp:Label>L</xmp:Label>");
    TXMPMeta meta(text.data(), static_cast<XMP_StringLen>(text.size()));
    EXPECT_EQ(TreeText(meta), "xmp:Label 0 \"L\"\n");
    // The object still holds a label here, so an empty input has to clear it and not merely be
    // ignored.
    meta.ParseFromBuffer("", 0);
    EXPECT_EQ(TreeText(meta), "");
}

TEST_F(RdfParse, ParsingReplacesTheContentOfEverySharingHandle) {
    const std::string first = Desc("<xmp:Label>first</xmp:Label>");
    const std::string second = Wrap("<rdf:Description rdf:about=\"x\" xe:n=\"2\"/>");
    TXMPMeta meta(first.data(), static_cast<XMP_StringLen>(first.size()));
    // Copying the object copies a handle: both names refer to one content, so the parse through
    // `meta` must show through `shared`.
    TXMPMeta shared = meta;
    meta.ParseFromBuffer(second.data(), static_cast<XMP_StringLen>(second.size()));
    EXPECT_EQ(TreeText(shared), "about \"x\"\nxe:n 0 \"2\"\n");
    std::string value;
    // The old label is gone, so the parse replaced the content and did not merge into it.
    EXPECT_FALSE(shared.GetProperty(kXMP_NS_xmp, "Label", &value, nullptr));
}

TEST_F(RdfParse, UnicodeEncodingsWithAndWithoutByteOrderMark) {
    // The literal is broken before "e" because a hexadecimal escape takes in every hex digit that
    // follows: \x9Fe would be read as one escape. The text has characters of two and of four UTF-8
    // bytes; the latter needs a surrogate pair in UTF-16.
    const std::string utf8 = Desc(
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x8E\xAC</rdf:li></rdf:Alt>"
        "</dc:title>");
    // The UTF-8 reading is the yardstick: the other encodings must give the same tree.
    const std::string expected = Parsed(utf8);
    // Code points of the text, to encode them again in each form.
    std::u32string points;
    // No step in the loop header: the index moves on by the length of the sequence just decoded.
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
        // otherwise four. Nothing is validated, so the text has to be well-formed UTF-8.
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < len; ++k) {
            // Every further byte adds six bits. For C3 BC the lead gives 3; 3 << 6 is 0xC0, and
            // with 0x3C from BC the result is 0xFC.
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        points.push_back(cp);
        i += len;
    }
    // Builds the text with code units of `unit` bytes in either byte order, with or without the
    // mark in front.
    const auto encode = [&](int unit, bool big, bool mark) {
        std::string out;
        const auto put = [&](char32_t v) {
            for (int k = 0; k < unit; ++k) {
                // The little-endian order starts at shift 0, the big-endian one at the top byte: 8
                // and then 0 for two bytes.
                const int shift = 8 * (big ? unit - 1 - k : k);
                out.push_back(static_cast<char>((v >> shift) & 0xFF));
            }
        };
        if (mark) {
            put(0xFEFF);
        }
        for (char32_t cp : points) {
            // Code points above 0xFFFF do not fit one UTF-16 unit. For 0x1F3AC the rest after
            // 0x10000 is 0xF3AC: its upper bits give 0xD83C and its lower ten 0xDFAC. Four-byte
            // units take the value whole.
            if (unit == 2 && cp > 0xFFFF) {
                put(0xD800 + ((cp - 0x10000) >> 10));
                put(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                put(cp);
            }
        }
        return out;
    };
    // Eight combinations. The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so a
    // reader must look for the longer one first.
    for (int unit : {2, 4}) {
        for (bool big : {false, true}) {
            // Without a mark the reader has to judge by the zero bytes around the first "<": 3C 00
            // in UTF-16LE, 00 3C in UTF-16BE.
            for (bool mark : {true, false}) {
                SCOPED_TRACE("unit " + std::to_string(unit) + (big ? " BE" : " LE") +
                             (mark ? " with mark" : " without mark"));
                EXPECT_EQ(Parsed(encode(unit, big, mark)), expected);
            }
        }
    }
}

TEST_F(RdfParse, DeclaredEightBitEncodingsAreHonoured) {
    // ISO-8859-1: every byte is its code point, in values and in names (which take µ there).
    const std::string latin =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>" + Desc("<xe:caf\xE9 xe:\xB5s=\"\xFF\"/>");
    // Byte E9 is code point 0xE9 and comes out as C3 A9, B5 as C2 B5 and FF as C3 BF. The
    // attribute turns the element into a struct with one field, hence 0x100.
    EXPECT_EQ(Parsed(latin), "xe:caf\xC3\xA9 0x100 \"\"\n  xe:\xC2\xB5s 0 \"\xC3\xBF\"\n");
    // US-ASCII: a byte above 0x7F is refused.
    const std::string ascii =
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + Desc("<xe:a>caf\xE9</xe:a>");
    TXMPMeta meta;
    EXPECT_THROW(meta.ParseFromBuffer(ascii.data(), static_cast<XMP_StringLen>(ascii.size())),
                 XMP_Error);
}

TEST_F(RdfParse, AByteOrderMarkTakesOnlyADeclarationOfItsOwnEncoding) {
    const std::string body = Desc(
        "<xe:a>Gr\xC3\xBC\xC3\x9F"
        "e</xe:a>");
    // Changes nothing but the declared name; the body stays UTF-8 until `wide` encodes the whole
    // text again.
    const auto declared = [&](const char* name) {
        return "<?xml version=\"1.0\" encoding=\"" + std::string(name) + "\"?>" + body;
    };
    // UTF-8 text as UTF-16 or UTF-32 of one byte order, behind that order's mark.
    const auto wide = [](const std::string& ascii, int unit, bool big) {
        std::string out;
        // The mark is the first code point, so it goes through the same loop and gets the same
        // width and byte order as the text.
        std::u32string points = U"\uFEFF";
        for (std::size_t i = 0; i < ascii.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(ascii[i]);
            // Decodes just the two-byte sequences led by C3, which cover 0xC0 to 0xFF and suffice
            // for this body: C3 9F gives 0xC0 | 0x1F = 0xDF. The increment inside consumes the
            // second byte; other bytes must be ASCII.
            if (c == 0xC3) {
                points.push_back(0xC0 | (static_cast<unsigned char>(ascii[++i]) & 0x3F));
            } else {
                points.push_back(c);
            }
        }
        for (char32_t v : points) {
            for (int k = 0; k < unit; ++k) {
                out.push_back(static_cast<char>((v >> (8 * (big ? unit - 1 - k : k))) & 0xFF));
            }
        }
        return out;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::string expected = Parsed(body);
    // The mark fixes width and byte order, and the declaration must agree. A name without an
    // order, UTF-16 or UTF-32, goes with either order of its width, while UTF-16LE behind a
    // big-endian mark is refused. The case of the letters does not matter, as the "utf-8" row
    // shows.
    const struct {
        const char* name;
        std::string input;
        bool accepted;
    } cases[] = {
        {"UTF-8 mark, ISO-8859-1 declared", bom + declared("ISO-8859-1"), false},
        {"UTF-8 mark, US-ASCII declared", bom + declared("US-ASCII"), false},
        {"UTF-8 mark, utf-8 declared", bom + declared("utf-8"), true},
        {"UTF-16LE mark, utf-8 declared", wide(declared("utf-8"), 2, false), false},
        {"UTF-16BE mark, ISO-8859-1 declared", wide(declared("ISO-8859-1"), 2, true), false},
        {"UTF-16BE mark, UTF-16LE declared", wide(declared("UTF-16LE"), 2, true), false},
        {"UTF-16LE mark, UTF-16 declared", wide(declared("UTF-16"), 2, false), true},
        {"UTF-16BE mark, UTF-16BE declared", wide(declared("UTF-16BE"), 2, true), true},
        {"UTF-32LE mark, UTF-16 declared", wide(declared("UTF-16"), 4, false), false},
        {"UTF-32BE mark, UTF-32 declared", wide(declared("UTF-32"), 4, true), true},
        {"UTF-16LE mark, no declaration", wide(body, 2, false), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_EQ(Parsed(c.input), expected);
            continue;
        }
        TXMPMeta meta;
        try {
            meta.ParseFromBuffer(c.input.data(), static_cast<XMP_StringLen>(c.input.size()));
            ADD_FAILURE() << "accepted";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), kXMPErr_BadXML);
            // The encoding name starts at column 31, because 30 characters, up to and including
            // the opening quote, stand before it. The number is the same for all refused rows: the
            // mark takes no column, and columns count characters, not bytes.
            EXPECT_NE(std::string(e.GetErrMsg())
                          .find("line 1, column 31: encoding specified in XML declaration is "
                                "incorrect"),
                      std::string::npos)
                << e.GetErrMsg();
        }
    }
}

TEST_F(RdfParse, NamespacesOfTheInputAreRegistered) {
    // "dc" is taken by the standard URI, so the input's second "dc" gets a fresh prefix.
    const std::string text =
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:zq=\"http://ns.example.com/zq/\"><rdf:Description rdf:about=\"\" zq:a=\"1\">"
        "<dc:b xmlns:dc=\"http://ns.example.com/not-dc/\">2</dc:b>"
        "<c xmlns=\"http://ns.example.com/default/\">3</c></rdf:Description></rdf:RDF>";
    // Called for its side effect: parsing enters the namespaces in the table behind the static
    // lookups below, and the tree itself is not needed.
    Parsed(text);
    std::string prefix;
    ASSERT_TRUE(TXMPMeta::GetNamespacePrefix("http://ns.example.com/zq/", &prefix));
    // Prefixes are returned with their colon.
    EXPECT_EQ(prefix, "zq:");
    ASSERT_TRUE(TXMPMeta::GetNamespacePrefix("http://ns.example.com/not-dc/", &prefix));
    // The new prefix is left open; what matters is that it does not take over "dc:".
    EXPECT_NE(prefix, "dc:");
    ASSERT_TRUE(TXMPMeta::GetNamespacePrefix("http://ns.example.com/default/", &prefix));
    // A default namespace brings no prefix of its own, so the parser has to supply one.
    EXPECT_FALSE(prefix.empty());
    ASSERT_TRUE(TXMPMeta::GetNamespacePrefix(kXMP_NS_dc, &prefix));
    // The standard URI keeps its prefix even though the input bound that prefix to another one.
    EXPECT_EQ(prefix, "dc:");
}

TEST_F(RdfParse, NestingUpToTheLimitIsRead) {
    // x:xmpmeta, rdf:RDF, rdf:Description, then properties down to the limit.
    const std::size_t props = vxmp::rdf::kMaxElementDepth - 3;
    std::string body;
    for (std::size_t i = 0; i < props; ++i) {
        // rdf:parseType="Resource" lets a property hold the next one directly, so each adds one
        // level; a nested rdf:Description would add two.
        body += "<xe:n rdf:parseType=\"Resource\">";
    }
    for (std::size_t i = 0; i < props; ++i) {
        body += "</xe:n>";
    }
    TXMPMeta meta;
    const std::string text = Desc(body);
    EXPECT_NO_THROW(meta.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size())));
}

}  // namespace

namespace {

// Parsed structs hold their fields in blocks of their number, and short values a packet
// repeats are one text shared by their nodes: every change afterwards must see neither.
TEST_F(RdfParse, ParsedStructsAndSharedValuesTakeEveryChange) {
    // "25" occurs four times, in fields a and b of xe:s and in a and c of xe:t, so a change made
    // through one node could show in another.
    const std::string text = Desc(
        "<xe:s rdf:parseType=\"Resource\"><xe:a>25</xe:a><xe:b>25</xe:b></xe:s>"
        "<xe:t xe:a=\"25\" xe:b=\"Cue\" xe:c=\"25\"/>");
    TXMPMeta meta(text.data(), static_cast<XMP_StringLen>(text.size()));
    // A clone has content of its own, unlike a plain copy, which would follow the changes made
    // below.
    const TXMPMeta before = meta.Clone();
    // Grown past the block and past the size that indexes a node's fields, then shrunk.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(i);
        meta.SetStructField(rdf_test::kXeNS, "s", rdf_test::kXeNS, name.c_str(), "25");
        meta.SetStructField(rdf_test::kXeNS, "t", rdf_test::kXeNS, name.c_str(), "x");
    }
    // Field b lies between others, so c and the twenty added fields must still be found after it
    // has gone; the lookup of f19 below checks the far end.
    meta.DeleteStructField(rdf_test::kXeNS, "t", rdf_test::kXeNS, "b");
    // Field b of xe:s was parsed with the same text and must stay "25" when a becomes "26".
    meta.SetStructField(rdf_test::kXeNS, "s", rdf_test::kXeNS, "a", "26");
    // Overwrites another of the repeated values with a longer one; field a of xe:t must keep "25".
    meta.SetStructField(rdf_test::kXeNS, "t", rdf_test::kXeNS, "c", "a longer value than before");
    std::string value;
    ASSERT_TRUE(meta.GetStructField(rdf_test::kXeNS, "s", rdf_test::kXeNS, "a", &value, nullptr));
    EXPECT_EQ(value, "26");
    ASSERT_TRUE(meta.GetStructField(rdf_test::kXeNS, "s", rdf_test::kXeNS, "b", &value, nullptr));
    EXPECT_EQ(value, "25");
    ASSERT_TRUE(meta.GetStructField(rdf_test::kXeNS, "t", rdf_test::kXeNS, "a", &value, nullptr));
    EXPECT_EQ(value, "25");
    ASSERT_TRUE(meta.GetStructField(rdf_test::kXeNS, "t", rdf_test::kXeNS, "f19", &value, nullptr));
    EXPECT_EQ(value, "x");
    EXPECT_FALSE(meta.GetStructField(rdf_test::kXeNS, "t", rdf_test::kXeNS, "b", &value, nullptr));
    // The copy taken before the changes reads as parsed.
    EXPECT_EQ(TreeText(before),
              "xe:s 0x100 \"\"\n  xe:a 0 \"25\"\n  xe:b 0 \"25\"\n"
              "xe:t 0x100 \"\"\n  xe:a 0 \"25\"\n  xe:b 0 \"Cue\"\n  xe:c 0 \"25\"\n");
}

}  // namespace
