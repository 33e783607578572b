// Input that is refused: the error id, a message that says where, and an object left
// exactly as it was.

#include <gtest/gtest.h>

#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "Packets.hpp"
#include "TreeText.hpp"
#include "common/Limits.hpp"
#include "rdf/Rdf.hpp"

namespace {

using rdf_test::Desc;
using rdf_test::TreeText;
using rdf_test::Wrap;

// Feeds the parser input it must refuse and checks the XMP_Error that comes back. The broad table
// test also compares the object's tree, as text, before and after each refused parse; a second
// table covers XML errors alone, on objects that start empty. The remaining tests pin an exact
// error position, the input size limit, and the ids raised for bad arguments and options. The
// fixture holds no state, so each test builds its own objects.
class RdfRefusal : public ::testing::Test {};

// One row of the first table. The id and the message are checked separately, since many rows share
// kXMPErr_BadXML or kXMPErr_BadRDF and only the message tells them apart.
struct RefusedCase {
    const char* name;
    // Held as a string with its own length because some rows contain zero bytes, which would cut a
    // C string short.
    std::string input;
    XMP_Int32 id;
    const char* message;  // a part of the message
};

// Builds all the opening tags and then all the closing ones, so the result is balanced: Nested(2,
// "<a>", "</a>") gives "<a><a></a></a>". Rows built with it are refused for their depth, not for a
// mismatched tag.
std::string Nested(std::size_t levels, const std::string& open, const std::string& close) {
    std::string s;
    // The exact final size, so the string does not regrow: 100,000 levels of "<a>" and "</a>" take
    // 700,000 bytes.
    s.reserve(levels * (open.size() + close.size()));
    for (std::size_t i = 0; i < levels; ++i) {
        s += open;
    }
    for (std::size_t i = 0; i < levels; ++i) {
        s += close;
    }
    return s;
}

// Each row runs against a fresh object that already holds data. A parser that cleared or partly
// filled the object before it found the error would fail the tree comparison, even with the right
// id and message.
TEST_F(RdfRefusal, EachRefusedInputRaisesItsErrorAndLeavesTheObjectAlone) {
    const RefusedCase cases[] = {
        {"malformed XML", "<x:xmpmeta xmlns:x=\"" VXMP_NS_x "\">\n  <a></b></x:xmpmeta>",
         kXMPErr_BadXML, "bad XML at line 2, column 8: mismatched tag"},
        {"text after the document", Desc("") + "junk", kXMPErr_BadXML, "junk after document"},
        {"undefined entity", Desc("<xe:a>&ent;</xe:a>"), kXMPErr_BadXML, "undefined entity"},
        {"DOCTYPE", "<!DOCTYPE x:xmpmeta>" + Desc(""), kXMPErr_BadXML, "DOCTYPE"},
        {"entity expansion",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>" +
             Desc("<xe:a>&b;&b;&b;</xe:a>"),
         kXMPErr_BadXML, "DOCTYPE"},
        {"external entity",
         "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + Desc("<xe:a>&e;</xe:a>"),
         kXMPErr_BadXML, "DOCTYPE"},
        {"rdf:ID", Desc("<xe:a rdf:ID=\"i\">1</xe:a>"), kXMPErr_BadRDF, "rdf:ID"},
        {"rdf:nodeID", Desc("<xe:a rdf:nodeID=\"n\">1</xe:a>"), kXMPErr_BadRDF, "rdf:nodeID"},
        {"rdf:ID on rdf:Description", Wrap("<rdf:Description rdf:ID=\"d\"/>"), kXMPErr_BadRDF,
         "rdf:ID"},
        {"rdf:parseType Literal", Desc("<xe:a rdf:parseType=\"Literal\"><b/></xe:a>"),
         kXMPErr_BadRDF, "Literal"},
        {"rdf:parseType Collection", Desc("<xe:a rdf:parseType=\"Collection\"/>"), kXMPErr_BadRDF,
         "Collection"},
        {"two different rdf:about values",
         Wrap("<rdf:Description rdf:about=\"uuid:a\"/><rdf:Description rdf:about=\"\"/>"
              "<rdf:Description rdf:about=\"uuid:b\"/>"),
         kXMPErr_BadRDF, "rdf:about \"uuid:b\" differs from \"uuid:a\""},
        {"nesting beyond the limit",
         Desc(Nested(vxmp::rdf::kMaxElementDepth - 2, "<xe:n rdf:parseType=\"Resource\">",
                     "</xe:n>")),
         kXMPErr_LimitExceeded, "nest deeper than 1024"},
        {"100,000 levels of property elements",
         Desc(Nested(100000, "<xe:n rdf:parseType=\"Resource\">", "</xe:n>")),
         kXMPErr_LimitExceeded, "limit exceeded at line 1"},
        {"100,000 levels of elements around the packet", Nested(100000, "<a>", "</a>"),
         kXMPErr_LimitExceeded, "limit exceeded"},
        {"unterminated packet",
         "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + Desc("<xe:a>1</xe:a>"),
         kXMPErr_BadXML, "no <?xpacket end"},
        {"no rdf:RDF", "<xe:a xmlns:xe=\"http://ns.example.com/xe/1.0/\"/>", kXMPErr_BadRDF,
         "no rdf:RDF"},
        {"two rdf:RDF",
         "<x:xmpmeta xmlns:x=\"" VXMP_NS_x "\">" + Wrap("") + Wrap("") + "</x:xmpmeta>",
         kXMPErr_BadRDF, "one rdf:RDF"},
        {"top-level typed node", Wrap("<xe:Thing rdf:about=\"\"/>"), kXMPErr_BadRDF,
         "only rdf:Description"},
        {"text beside elements", Desc("<xe:a>text<rdf:Bag/></xe:a>"), kXMPErr_BadRDF,
         "text is not allowed"},
        {"rdf:li outside an array", Desc("<xe:a><rdf:li>1</rdf:li></xe:a>"), kXMPErr_BadRDF,
         "rdf:li"},
        {"other element in an array", Desc("<xe:a><rdf:Bag><xe:b/></rdf:Bag></xe:a>"),
         kXMPErr_BadRDF, "only rdf:li"},
        {"two node elements", Desc("<xe:a><rdf:Description/><rdf:Description/></xe:a>"),
         kXMPErr_BadRDF, "one node element"},
        {"content in a property with value attributes",
         Desc("<xe:a rdf:resource=\"u\"><xe:b/></xe:a>"), kXMPErr_BadRDF, "must be empty"},
        {"parseType Resource with field attributes",
         Desc("<xe:a rdf:parseType=\"Resource\" xe:f=\"1\"/>"), kXMPErr_BadRDF,
         "cannot be combined"},
        {"rdf:resource with rdf:value", Desc("<xe:a rdf:resource=\"u\" rdf:value=\"v\"/>"),
         kXMPErr_BadRDF, "cannot be combined"},
        {"the same property twice",
         Wrap("<rdf:Description xe:a=\"1\"/><rdf:Description><xe:a>2</xe:a></rdf:Description>"),
         kXMPErr_BadRDF, "xe:a appears twice"},
        {"the same field twice", Desc("<xe:s rdf:parseType=\"Resource\"><xe:f/><xe:f/></xe:s>"),
         kXMPErr_BadRDF, "xe:f appears twice"},
        {"the same field twice among many",
         Desc("<xe:s rdf:parseType=\"Resource\">" +
              [] {
                  // Called on the spot to yield one string: f0 to f39, then f7 again. The 32
                  // fields f8 to f39 stand between the pair, so a check that looked only at
                  // neighbouring fields would miss the repeat.
                  std::string fields;
                  for (int i = 0; i < 40; ++i) {
                      fields += "<xe:f" + std::to_string(i) + "/>";
                  }
                  return fields + "<xe:f7/>";
              }() +
              "</xe:s>"),
         kXMPErr_BadRDF, "xe:f7 appears twice"},
        {"rdf:about on an inner rdf:Description",
         Desc("<xe:s><rdf:Description rdf:about=\"\"/></xe:s>"), kXMPErr_BadRDF, "rdf:about"},
        {"a property without namespace", Desc("<plain>1</plain>"), kXMPErr_BadRDF, "no namespace"},
        {"two packets in one buffer",
         "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + Desc("") +
             "<?xpacket end=\"w\"?><?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" +
             Desc("") + "<?xpacket end=\"w\"?>",
         kXMPErr_BadRDF, "a second packet header after the end of the packet"},
        {"UTF-16 with an unpaired surrogate", std::string("\xFF\xFE<\0\x00\xD8", 6), kXMPErr_BadXML,
         "surrogate"},
        {"UTF-32 cut inside a character", std::string("\0\0\xFE\xFF\0\0\0<\0", 9), kXMPErr_BadXML,
         "inside a character"},
    };
    // Has both an rdf:about value and a property, because TreeText prints the two separately and a
    // change to either then shows.
    const std::string start = Wrap(
        "<rdf:Description rdf:about=\"uuid:keep\"><xe:kept>1</xe:kept>"
        "</rdf:Description>");
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built outside the try block, so an error in the starting packet cannot pass for the
        // expected refusal.
        TXMPMeta meta(start.data(), static_cast<XMP_StringLen>(start.size()));
        // A text copy taken before the parse, so it does not follow later changes to the tree.
        const std::string before = TreeText(meta);
        try {
            meta.ParseFromBuffer(c.input.data(), static_cast<XMP_StringLen>(c.input.size()));
            // Non-fatal, so the tree is still compared and the remaining rows still run after an
            // input is wrongly accepted.
            ADD_FAILURE() << "accepted";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), c.id) << e.GetErrMsg();
            // Looks for a part of the message, so a row need not repeat the position or the full
            // wording.
            EXPECT_NE(std::string(e.GetErrMsg()).find(c.message), std::string::npos)
                << e.GetErrMsg();
        }
        // Stands after the catch block so that it runs whether or not the parse threw.
        EXPECT_EQ(TreeText(meta), before);
    }
}

// What a lenient XML parser lets through and the engine's reader must not.
TEST_F(RdfRefusal, MalformedXmlIsRefusedWhereverItStands) {
    // There is no id field because every row expects kXMPErr_BadXML. Column 427 in the first row
    // counts the text Desc puts ahead of the value, so a change to that helper's output moves it.
    const struct {
        const char* name;
        std::string input;
        const char* message;
    } cases[] = {
        {"malformed UTF-8 in a value", Desc("<xe:a>\xC3(</xe:a>"),
         "line 1, column 427: not well-formed"},
        {"a control character", Desc("<xe:a xe:f=\"a\x01\"/>"), "invalid token"},
        {"U+FFFF in a comment", Desc("<!-- \xEF\xBF\xBF -->"), "invalid token"},
        {"an entity never declared", Desc("<xe:a xe:f=\"&nbsp;\"/>"), "undefined entity"},
        {"a reference to a non-character", Desc("<xe:a>&#xFFFE;</xe:a>"),
         "invalid character number"},
        {"'<' in an attribute value", Desc("<xe:a xe:f=\"a<b\"/>"), "invalid token"},
        {"an attribute twice", Desc("<xe:a xe:f=\"1\" xe:f=\"2\"/>"), "duplicate attribute"},
        {"one attribute under two prefixes",
         Desc("<xe:a xmlns:p=\"urn:p\" xmlns:q=\"urn:p\" p:f=\"1\" q:f=\"2\"/>"),
         "duplicate attribute"},
        {"a prefix never declared", Desc("<zz:a>1</zz:a>"), "unbound prefix"},
        {"a prefix declared empty", Desc("<xe:a xmlns:p=\"\"/>"), "must not undeclare prefix"},
        {"a second root", Desc("") + "<x:xmpmeta xmlns:x=\"" VXMP_NS_x "\"/>",
         "junk after document element"},
        {"text after the root", Desc("") + "text", "junk after document element"},
        {"\"]]>\" in text", Desc("<xe:a>a]]>b</xe:a>"), "invalid token"},
        {"\"--\" in a comment", Desc("<!-- a -- b -->"), "invalid token"},
        {"an XML declaration not first", " <?xml version=\"1.0\"?>" + Desc(""), "not at start"},
        {"a malformed XML declaration", "<?xml version=\"1.0\" standalone=\"maybe\"?>" + Desc(""),
         "XML declaration not well-formed"},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?>" + Desc(""),
         "unknown encoding"},
        {"a name of a character past U+FFFF", Desc("<xe:\xF0\x90\x80\x80>1</xe:\xF0\x90\x80\x80>"),
         "invalid token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per row keeps one refused parse from affecting the next; its tree is not
        // compared here.
        TXMPMeta meta;
        try {
            meta.ParseFromBuffer(c.input.data(), static_cast<XMP_StringLen>(c.input.size()));
            ADD_FAILURE() << "accepted";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), kXMPErr_BadXML) << e.GetErrMsg();
            EXPECT_NE(std::string(e.GetErrMsg()).find(c.message), std::string::npos)
                << e.GetErrMsg();
        }
    }
}

// The whole message is compared. The position is that of the element, not of the offending
// attribute: after two spaces the '<' of xe:a is at column 3, while rdf:ID begins at column 9.
TEST_F(RdfRefusal, RdfErrorsSayLineAndColumn) {
    const std::string text =
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
        " xmlns:xe=\"http://ns.example.com/xe/1.0/\">\n"
        "<rdf:Description>\n  <xe:a rdf:ID=\"x\"/>\n"
        "</rdf:Description></rdf:RDF>";
    TXMPMeta meta;
    try {
        meta.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()));
        FAIL() << "accepted";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(std::string(e.GetErrMsg()),
                  "bad RDF at line 3, column 3: rdf:ID is not allowed in XMP");
    }
}

TEST_F(RdfRefusal, InputOverOneGibibyteIsRefusedUnread) {
    // The size is checked before a byte is read, so the buffer may be tiny.
    const char byte = '<';
    TXMPMeta meta;
    try {
        // One more than the limit is the smallest length over it. The sum must fit in
        // XMP_StringLen, or the cast would pass a different length and the test would no longer
        // reach the limit.
        meta.ParseFromBuffer(&byte, static_cast<XMP_StringLen>(vxmp::kMaxInputBytes + 1));
        FAIL() << "accepted";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_LimitExceeded);
    }
}

// One object serves all the calls, so the accepted parse in the middle also shows that the refused
// ones before it leave the object usable.
TEST_F(RdfRefusal, BadArgumentsAndOptions) {
    TXMPMeta meta;
    const std::string text = Desc("");
    // Turns a call into a number to compare: the id of the XMP_Error it throws, or -1 if it
    // returns normally. Both returns need the same type for the lambda's result to be deduced,
    // hence the XMP_Int32 around -1.
    const auto id = [&](auto&& call) {
        try {
            call();
        } catch (const XMP_Error& e) {
            return e.GetID();
        }
        return XMP_Int32{-1};
    };
    EXPECT_EQ(id([&] { meta.ParseFromBuffer(nullptr, 3); }), kXMPErr_BadParam);
    // The same text is accepted by the next call, so the refusal here comes from the option bit
    // and not from the input.
    EXPECT_EQ(id([&] {
                  meta.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()),
                                       0x40000);
              }),
              kXMPErr_BadOptions);
    // Expects -1, meaning no error: with this flag the packet from Desc is accepted.
    EXPECT_EQ(id([&] {
                  meta.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()),
                                       kXMP_RequireXMPMeta);
              }),
              -1);
    // Here rdf:RDF is itself the root, with no x:xmpmeta around it, which the same flag refuses as
    // bad RDF, not as a bad option.
    const std::string bare = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>";
    EXPECT_EQ(id([&] {
                  meta.ParseFromBuffer(bare.data(), static_cast<XMP_StringLen>(bare.size()),
                                       kXMP_RequireXMPMeta);
              }),
              kXMPErr_BadRDF);
    // A missing output string is reported with the same id as the null input buffer above.
    EXPECT_EQ(id([&] { meta.SerializeToBuffer(nullptr); }), kXMPErr_BadParam);
}

}  // namespace
