// The serialized layout, the packet wrapper and its options, and escaping.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "Packets.hpp"
#include "TreeText.hpp"

namespace {

using rdf_test::kXeNS;
using rdf_test::TreeText;

// Builds metadata through the public setters, serializes it and checks the result either as exact
// text or by parsing it back and comparing trees. Sample supplies a small object whose canonical
// form is spelled out in kCanonical; the layout, packet and formatting tests measure against that
// pair. Text returns the serialized form, while ErrorOf turns a refusal into its error number. The
// namespace registered for the suite must be in place before a test uses the xe properties. The
// last test works from the input side, checking that text XML cannot hold is stopped by the
// setters.
class RdfSerialize : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string prefix;
        TXMPMeta::RegisterNamespace(kXeNS, "xe", &prefix);
    }

    // The order of the calls is the order of the properties and namespace declarations in
    // kCanonical, so moving a call here changes the expected text. The three shapes are a simple
    // value with a qualifier, a language alternative and a struct with two fields.
    static TXMPMeta Sample() {
        TXMPMeta meta;
        meta.SetProperty(kXMP_NS_xmp, "Rating", "3");
        meta.SetQualifier(kXMP_NS_xmp, "Rating", kXMP_NS_xmpidq, "Scheme", "stars");
        meta.SetLocalizedText(kXMP_NS_dc, "title", "", "x-default", "T");
        meta.SetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef, "instanceID", "A");
        meta.SetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef, "documentID", "D");
        return meta;
    }
};

// Null newline and indent select the engine's defaults, which kCanonical shows to be a line feed
// and three spaces. An XMP_Error is not caught here, so it fails the calling test.
std::string Text(const TXMPMeta& meta, XMP_OptionBits options, XMP_StringLen padding = 0,
                 const char* newline = nullptr, const char* indent = nullptr, int base = 0) {
    std::string out;
    meta.SerializeToBuffer(&out, options, padding, newline, indent, base);
    return out;
}

// Returns the error number of a refused serialization, or -1 when it succeeds, so callers can
// assert either outcome.
XMP_Int32 ErrorOf(const TXMPMeta& meta, XMP_OptionBits options, XMP_StringLen padding = 0,
                  const char* newline = nullptr) {
    std::string out = "untouched";
    try {
        meta.SerializeToBuffer(&out, options, padding, newline);
    } catch (const XMP_Error& e) {
        // The output string was filled beforehand: a refused call must leave the caller's string
        // as it was, not empty or half written.
        EXPECT_EQ(out, "untouched");
        return e.GetID();
    }
    return -1;
}

// Ends without a line end; the packet test adds that one byte itself. The qualified Rating becomes
// a nested rdf:Description with its value in rdf:value, while the language of the title item stays
// an xml:lang attribute.
const char* const kCanonical =
    "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
    "\">\n"
    "   <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "      <rdf:Description rdf:about=\"\"\n"
    "         xmlns:xmp=\"" VXMP_NS_xmp
    "\"\n"
    "         xmlns:xmpidq=\"" VXMP_NS_xmpidq
    "\"\n"
    "         xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "         xmlns:xmpMM=\"" VXMP_NS_xmpMM
    "\"\n"
    "         xmlns:stRef=\"" VXMP_NS_stRef
    "\">\n"
    "         <xmp:Rating>\n"
    "            <rdf:Description>\n"
    "               <rdf:value>3</rdf:value>\n"
    "               <xmpidq:Scheme>stars</xmpidq:Scheme>\n"
    "            </rdf:Description>\n"
    "         </xmp:Rating>\n"
    "         <dc:title>\n"
    "            <rdf:Alt>\n"
    "               <rdf:li xml:lang=\"x-default\">T</rdf:li>\n"
    "            </rdf:Alt>\n"
    "         </dc:title>\n"
    "         <xmpMM:DerivedFrom>\n"
    "            <rdf:Description>\n"
    "               <stRef:instanceID>A</stRef:instanceID>\n"
    "               <stRef:documentID>D</stRef:documentID>\n"
    "            </rdf:Description>\n"
    "         </xmpMM:DerivedFrom>\n"
    "      </rdf:Description>\n"
    "   </rdf:RDF>\n"
    "</x:xmpmeta>";

TEST_F(RdfSerialize, CanonicalLayout) {
    EXPECT_EQ(Text(Sample(), kXMP_OmitPacketWrapper), kCanonical);
}

TEST_F(RdfSerialize, CompactFormPutsSimpleUnqualifiedValuesInAttributes) {
    TXMPMeta meta = Sample();
    // Sample starts with the qualified Rating, which has to be an element, so this later simple
    // value can no longer join the attributes of rdf:Description.
    meta.SetProperty(kXMP_NS_dc, "format", "audio/wav");  // after an element: stays one
    TXMPMeta lead;
    // The opposite case: the simple Label comes first and becomes an attribute, and the struct
    // after it is written as an empty element with its field as an attribute.
    lead.SetProperty(kXMP_NS_xmp, "Label", "L");
    lead.SetStructField(kXMP_NS_xmp, "S", kXeNS, "f", "1");
    const std::string compact = Text(meta, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
    EXPECT_NE(compact.find("<xmpMM:DerivedFrom\n            stRef:instanceID=\"A\"\n"
                           "            stRef:documentID=\"D\"/>"),
              std::string::npos)
        << compact;
    EXPECT_NE(compact.find("<dc:format>audio/wav</dc:format>"), std::string::npos) << compact;
    const std::string leading = Text(lead, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
    EXPECT_NE(leading.find("\n         xmp:Label=\"L\">"), std::string::npos) << leading;
    EXPECT_NE(leading.find("<xmp:S\n            xe:f=\"1\"/>"), std::string::npos) << leading;
}

TEST_F(RdfSerialize, PacketWrapperPaddingAndTrailer) {
    const TXMPMeta meta = Sample();
    // The three bytes in begin are the UTF-8 form of the byte order mark U+FEFF.
    const std::string header =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    const std::string text = Text(meta, 0);
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_EQ(text.substr(header.size(), std::string(kCanonical).size()), kCanonical);
    const std::string trailer = "<?xpacket end=\"w\"?>";
    // Asserted, because the padding below is cut out by subtracting the trailer's length.
    ASSERT_EQ(text.substr(text.size() - trailer.size()), trailer);
    // 2048 bytes of padding after the line end of </x:xmpmeta>: lines of 100 spaces.
    const std::size_t padStart = header.size() + std::string(kCanonical).size() + 1;
    const std::string padding = text.substr(padStart, text.size() - trailer.size() - padStart);
    EXPECT_EQ(padding.size(), 2048u);
    EXPECT_EQ(padding.find_first_not_of(" \n"), std::string::npos);
    // A full padding line takes 101 bytes with its line end, so 2048 bytes make 20 such lines and
    // 28 bytes more.
    EXPECT_EQ(padding.substr(0, 101), std::string(100, ' ') + "\n");

    // A padding of 0 means the default of 2048 bytes, not none; 10 is taken literally, so the
    // packet shrinks by 2038 bytes.
    EXPECT_EQ(Text(meta, 0, 10).size(), text.size() - 2048 + 10);
    const std::string readOnly = Text(meta, kXMP_ReadOnlyPacket);
    EXPECT_EQ(readOnly.substr(readOnly.size() - trailer.size()), "<?xpacket end=\"r\"?>");
    // With the exact length option the padding argument is the size of the whole packet. The
    // second value is the smallest that fits, leaving no padding at all.
    for (XMP_StringLen exact : {XMP_StringLen(4000), XMP_StringLen(text.size() - 2048)}) {
        const std::string sized = Text(meta, kXMP_ExactPacketLength, exact);
        EXPECT_EQ(sized.size(), exact);
        TXMPMeta back;
        back.ParseFromBuffer(sized.data(), static_cast<XMP_StringLen>(sized.size()));
        EXPECT_EQ(TreeText(back), TreeText(meta));
    }
}

TEST_F(RdfSerialize, FormattingOptions) {
    const TXMPMeta meta = Sample();
    // The packet wrapper is still present here, so the header, trailer and padding must do without
    // line ends too.
    const std::string flat = Text(meta, kXMP_OmitAllFormatting);
    EXPECT_EQ(flat.find('\n'), std::string::npos);
    EXPECT_NE(flat.find("<rdf:Description rdf:about=\"\" xmlns:xmp="), std::string::npos) << flat;
    // The base of 2 shifts the whole text: the outermost element starts after two tabs and its
    // child rdf:RDF after three.
    const std::string custom = Text(meta, kXMP_OmitPacketWrapper, 0, "\r\n", "\t", 2);
    EXPECT_EQ(custom.substr(0, 14), "\t\t<x:xmpmeta x");
    EXPECT_NE(custom.find("\r\n\t\t\t<rdf:RDF"), std::string::npos);
    // Whitespace used for layout must not leak into values, whichever form is parsed back.
    for (const std::string& text : {flat, custom, Text(meta, kXMP_UseCompactFormat)}) {
        TXMPMeta back;
        back.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()));
        EXPECT_EQ(TreeText(back), TreeText(meta));
    }
}

TEST_F(RdfSerialize, RefusedOptionsAndTooSmallExactLength) {
    const TXMPMeta meta = Sample();
    EXPECT_EQ(ErrorOf(meta, 0x4000), kXMPErr_BadOptions);
    // A read-only mark and an exact packet length both concern the wrapper, so they contradict
    // leaving it out.
    EXPECT_EQ(ErrorOf(meta, kXMP_OmitPacketWrapper | kXMP_ReadOnlyPacket), kXMPErr_BadOptions);
    EXPECT_EQ(ErrorOf(meta, kXMP_OmitPacketWrapper | kXMP_ExactPacketLength, 4000),
              kXMPErr_BadOptions);
    // Even without padding, the header, kCanonical and the trailer need more than 100 bytes.
    EXPECT_EQ(ErrorOf(meta, kXMP_ExactPacketLength, 100), kXMPErr_BadParam);
    // The newline argument must be a real line end; FormattingOptions shows a carriage return with
    // line feed accepted.
    EXPECT_EQ(ErrorOf(meta, 0, 0, "x"), kXMPErr_BadParam);
}

TEST_F(RdfSerialize, EscapingInElementsAndAttributes) {
    TXMPMeta meta;
    const char* text = "a & <b> \"q\" 'p'\tt\nn\rr";
    meta.SetProperty(kXeNS, "v", text);
    meta.SetProperty(kXMP_NS_dc, "source", text);
    meta.SetQualifier(kXMP_NS_dc, "source", kXMP_NS_xml, "lang", "en\"x");
    const std::string canonical = Text(meta, kXMP_OmitPacketWrapper);
    // In element content quotes, tab and line feed can stay raw. The carriage return needs a
    // reference, since an XML parser turns a raw one into a line feed.
    EXPECT_NE(canonical.find("<xe:v>a &amp; &lt;b&gt; \"q\" 'p'\tt\nn&#xD;r</xe:v>"),
              std::string::npos)
        << canonical;
    EXPECT_NE(canonical.find("xml:lang=\"en&quot;x\""), std::string::npos) << canonical;
    const std::string compact = Text(meta, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
    // In an attribute the double quote would end the value, and a parser would turn raw tabs and
    // line ends into spaces, so these are written as references as well.
    EXPECT_NE(compact.find("xe:v=\"a &amp; &lt;b&gt; &quot;q&quot; 'p'&#x9;t&#xA;n&#xD;r\""),
              std::string::npos)
        << compact;
    for (const std::string& t : {canonical, compact}) {
        TXMPMeta back;
        back.ParseFromBuffer(t.data(), static_cast<XMP_StringLen>(t.size()));
        EXPECT_EQ(TreeText(back), TreeText(meta));
    }
}

// Every object the engine holds serializes: texts XML cannot carry are refused when set.
TEST_F(RdfSerialize, TextThatXmlCannotCarryIsRefusedWhenSet) {
    // In order: two control characters, a lead byte without its continuation, an encoded
    // surrogate, the noncharacter U+FFFE, a code point above U+10FFFF, an overlong form and a
    // sequence cut short.
    for (const char* bad : {"bell\x07", "unit\x1Fseparator", "\xC3(", "\xED\xA0\x80",
                            "\xEF\xBF\xBE", "\xF4\x90\x80\x80", "\xC0\xAF", "cut \xE2\x82"}) {
        SCOPED_TRACE(bad);
        TXMPMeta meta;
        // The struct and the one-item array give the setters below a valid target, so a refusal
        // can be put down to the text.
        meta.SetProperty(kXeNS, "s", nullptr, kXMP_PropValueIsStruct);
        meta.AppendArrayItem(kXeNS, "a", kXMP_PropValueIsArray, "first");
        // The setters run in turn on the same object, so a value that slipped through one of them
        // would still be there for the checks after the loop.
        const std::vector<std::function<void()>> setters = {
            [&] { meta.SetProperty(kXeNS, "v", bad); },
            [&] { meta.SetStructField(kXeNS, "s", kXeNS, "f", bad); },
            [&] { meta.AppendArrayItem(kXeNS, "a", kXMP_PropValueIsArray, bad); },
            [&] { meta.SetArrayItem(kXeNS, "a", 1, bad); },
            [&] { meta.SetQualifier(kXeNS, "a", kXeNS, "q", bad); },
            [&] { meta.SetLocalizedText(kXeNS, "t", "", "en", bad); },
            [&] { meta.SetObjectName(bad); },
        };
        for (const auto& set : setters) {
            try {
                set();
                ADD_FAILURE() << "accepted";
            } catch (const XMP_Error& e) {
                EXPECT_EQ(e.GetID(), kXMPErr_BadValue) << e.GetErrMsg();
            }
        }
        EXPECT_EQ(ErrorOf(meta, 0), -1);  // nothing of it reached the object
        EXPECT_FALSE(meta.DoesPropertyExist(kXeNS, "v"));
        EXPECT_EQ(meta.CountArrayItems(kXeNS, "a"), 1);
    }
    TXMPMeta ok;
    // Valid neighbours of the refused values: U+FFFD just below U+FFFE, U+10FFFF as the last code
    // point, and the delete, tab and line end characters.
    ok.SetProperty(kXeNS, "v", "\xC3\xA9 \xEF\xBF\xBD \xF4\x8F\xBF\xBF \x7F\t\n\r");
    EXPECT_EQ(ErrorOf(ok, 0), -1);
}

}  // namespace
