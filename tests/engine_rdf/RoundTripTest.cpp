// Serialize, parse, compare node by node: objects built through the API, deep trees and the
// real packets of other tools, in the canonical and the compact form.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

#include "Packets.hpp"
#include "TreeText.hpp"
#include "tree/Registry.hpp"

namespace {

using rdf_test::kXeNS;
using rdf_test::TreeText;

// Checks that writing an object and reading it back loses nothing, and that a second write gives
// the same bytes. Trees come from three sources: calls to the public API, nodes linked directly
// through the engine's internals, and sample files on disk. Most of them go through
// ExpectRoundTrip, which takes the tree as text, then serializes, parses and compares in both
// output forms. A round trip cannot notice a value that is misread the same way twice, so the last
// test looks up known values in the samples. The xe prefix is registered once before the tests,
// because paths such as "outer/xe:inner" need it.
class RdfRoundTrip : public ::testing::Test {
  protected:
    // Run by the test framework once, before the first test of this suite. The registry is shared
    // by the whole process, so one registration serves the tests below.
    static void SetUpTestSuite() {
        std::string prefix;
        TXMPMeta::RegisterNamespace(kXeNS, "xe", &prefix);
    }
};

// A failure to serialize throws, and since nothing here catches it the running test fails.
std::string Serialized(const TXMPMeta& meta, XMP_OptionBits options) {
    std::string text;
    meta.SerializeToBuffer(&text, options);
    return text;
}

// Starts from an empty object and returns it by value. A refused input leaves as an exception, so
// a caller never gets a half-read tree.
TXMPMeta Reparsed(const std::string& text) {
    TXMPMeta meta;
    meta.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()));
    return meta;
}

// Both forms read back to the same tree, and writing that again gives the same bytes.
void ExpectRoundTrip(const TXMPMeta& meta) {
    // Taken once from the original, so both forms are measured against the same reference and not
    // against each other.
    const std::string tree = TreeText(meta);
    // Zero stands for no option bits, which gives the canonical form. The compact form may write
    // simple values as attributes, so it takes other paths through both the writer and the reader.
    for (XMP_OptionBits form : {XMP_OptionBits{0}, kXMP_UseCompactFormat}) {
        SCOPED_TRACE(form == 0 ? "canonical" : "compact");
        const std::string text = Serialized(meta, form);
        const TXMPMeta back = Reparsed(text);
        // Shows that no data was lost or altered on the way.
        EXPECT_EQ(TreeText(back), tree) << text;
        // Shows that the output is stable: whatever the reader built must make the writer choose
        // the same order, prefixes and element forms again.
        EXPECT_EQ(Serialized(back, form), text);
    }
}

// Builds one large object that mixes the node kinds, so the writer also has to deal with them side
// by side. Order matters in the calls: items and fields are created first, then addressed by path
// to be filled or qualified.
TEST_F(RdfRoundTrip, EveryNodeKindBuiltThroughTheApi) {
    TXMPMeta meta;
    meta.SetObjectName("uuid:6f1c");
    // Simple values: markup, quotes, white space at the ends, line breaks, non-ASCII.
    meta.SetProperty(kXMP_NS_xmp, "CreatorTool", "Editor <9> & \"Co\" 'x' ]]>");
    // XML turns a literal tab or line break inside an attribute value into a space, so these
    // survive in attribute form only if written as character references.
    meta.SetProperty(kXeNS, "spaces", "  two\tends \n");
    // An XML reader turns a bare CR and a CR LF pair into LF. The CRs in this value come back only
    // if the writer escapes them.
    meta.SetProperty(kXeNS, "lines", "cr\rlf\ncrlf\r\n");
    // Covers UTF-8 sequences of two, three and four bytes. The literal is split before the 'e'
    // because a hex escape takes in as many hex digits as follow, and 'e' is one.
    meta.SetProperty(kXeNS, "unicode",
                     "Gr\xC3\xBC\xC3\x9F"
                     "e \xE2\x82\xAC \xF0\x9F\x8E\xAC");
    meta.SetProperty(kXeNS, "empty", "");
    meta.SetProperty(kXMP_NS_xmp, "BaseURL", "http://example.com/?a=1&b=\"2\"",
                     kXMP_PropValueIsURI);
    // An element-form property before attribute-form ones of the same schema keeps its place.
    meta.SetProperty(kXeNS, "emptyStruct", nullptr, kXMP_PropValueIsStruct);
    // If the compact form moved this simple value up into an attribute, it would be read before
    // the struct above it and the order would change.
    meta.SetProperty(kXeNS, "after", "simple after a struct");
    // With no items inside, the kind of array can be told only from the container element, so an
    // empty bag and an empty sequence must stay distinct.
    meta.SetProperty(kXeNS, "emptyBag", nullptr, kXMP_ArrayBag);
    meta.SetProperty(kXeNS, "emptySeq", nullptr, kXMP_ArraySeq);
    // Nested structs, some fields qualified or URIs.
    meta.SetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef, "instanceID", "xmp.iid:A");
    meta.SetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef, "filePath", "file:///a b",
                        kXMP_PropValueIsURI);
    // No earlier call creates "outer"; setting its first field does. The next calls then reach
    // into "inner" by path.
    meta.SetStructField(kXeNS, "outer", kXeNS, "inner", nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXeNS, "outer/xe:inner", kXeNS, "leaf", "1");
    // A field from another namespace than its parent struct, and with an empty value, which must
    // not be dropped or read back as a struct.
    meta.SetStructField(kXeNS, "outer/xe:inner", kXMP_NS_dc, "format", "");
    meta.SetStructField(kXeNS, "outer", kXeNS, "list", nullptr, kXMP_ArraySeq);
    meta.AppendArrayItem(kXeNS, "outer/xe:list", kXMP_ArraySeq, "a");
    // A field that carries a qualifier no longer fits in a plain attribute, so this leaf needs the
    // longer element form while its sibling does not.
    meta.SetQualifier(kXeNS, "outer/xe:inner/xe:leaf", kXeNS, "unit", "frames");
    // Arrays of every form, with struct, array and qualified items.
    meta.AppendArrayItem(kXMP_NS_dc, "subject", kXMP_ArrayBag, "one");
    meta.AppendArrayItem(kXMP_NS_dc, "subject", kXMP_ArrayBag, "");
    meta.AppendArrayItem(kXMP_NS_dc, "creator", kXMP_ArraySeq, "William Gilbert");
    // Array positions in paths count from 1, so creator[1] is the item appended just above.
    meta.SetQualifier(kXMP_NS_dc, "creator[1]", kXeNS, "role", "lyricist");
    meta.SetQualifier(kXMP_NS_dc, "creator[1]", kXMP_NS_xml, "lang", "en");
    meta.AppendArrayItem(kXeNS, "alt", kXMP_ArrayAlt, "first");
    meta.AppendArrayItem(kXeNS, "alt", kXMP_ArrayAlt, "second");
    meta.SetLocalizedText(kXMP_NS_dc, "title", "", "x-default", "Title & <more>");
    meta.SetLocalizedText(kXMP_NS_dc, "title", "fr", "fr-FR", "Titre \xC3\xA9t\xC3\xA9");
    // A null value with the struct option appends an empty struct, which the next call fills
    // through its index.
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "trackName", "Cues");
    // The markers array does not exist yet. The array option names the kind to create, and the
    // last argument describes the new item, here again a struct.
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers", kXMP_ArraySeq, nullptr,
                         kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers[1]", kXMP_NS_xmpDM, "startTime",
                        "0");
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams",
                         kXMP_ArraySeq, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams[1]",
                        kXMP_NS_xmpDM, "key", "k");
    // An array whose items are arrays. The first inner bag gets a cell and the second, added
    // below, stays empty.
    meta.AppendArrayItem(kXeNS, "matrix", kXMP_ArraySeq, nullptr, kXMP_ArrayBag);
    meta.AppendArrayItem(kXeNS, "matrix[1]", kXMP_ArrayBag, "cell");
    meta.AppendArrayItem(kXeNS, "matrix", kXMP_ArraySeq, nullptr, kXMP_ArrayBag);
    // Qualifiers on a struct, an array, a URI, and a qualifier of a qualifier.
    meta.SetQualifier(kXMP_NS_xmpMM, "DerivedFrom", kXeNS, "note", "from the master");
    meta.SetQualifier(kXMP_NS_dc, "subject", kXeNS, "scheme", "keywords");
    meta.SetQualifier(kXMP_NS_xmp, "BaseURL", kXMP_NS_xml, "lang", "de");
    meta.SetQualifier(kXMP_NS_xmp, "BaseURL", kXeNS, "q", "1");
    // The "?" step in the path selects a qualifier instead of a field, so "qq" is attached to "q"
    // and not to BaseURL itself.
    meta.SetQualifier(kXMP_NS_xmp, "BaseURL/?xe:q", kXeNS, "qq", "2");

    const std::string tree = TreeText(meta);
    // A round trip compares the object with itself, so a qualifier that was never stored would go
    // unnoticed. This makes sure the deepest one is in the tree before the comparison starts.
    ASSERT_NE(tree.find("?xe:qq"), std::string::npos) << tree;
    ExpectRoundTrip(meta);
}

// Alternates structs and arrays for 300 steps. An array takes at least two elements in the XML,
// the container and its item, so two steps write four or more and 300 steps at least 600. Doubling
// the count would pass the 1024 element limit and the parse would throw.
TEST_F(RdfRoundTrip, DeepTreesOfStructsAndArrays) {
    TXMPMeta meta;
    std::string path = "xe:deep";
    for (int i = 0; i < 300; ++i) {
        // Even steps add a struct, odd steps a sequence. The path after step 0 is "xe:deep/xe:n",
        // and after step 1 it is "xe:deep/xe:n/xe:n[1]".
        meta.SetStructField(kXeNS, path.c_str(), kXeNS, "n", nullptr,
                            i % 2 == 0 ? kXMP_PropValueIsStruct : kXMP_ArraySeq);
        path += "/xe:n";
        // A sequence cannot take a named field, so it gets a struct item and the path moves into
        // that item. The next step therefore always starts at a struct.
        if (i % 2 == 1) {
            meta.AppendArrayItem(kXeNS, path.c_str(), kXMP_ArraySeq, nullptr,
                                 kXMP_PropValueIsStruct);
            path += "[1]";
        }
    }
    meta.SetStructField(kXeNS, path.c_str(), kXeNS, "leaf", "bottom");
    ExpectRoundTrip(meta);
}

// Writing must work at any depth the object can hold, although reading stops at a limit. The nodes
// are linked directly, because through the API each of the 100,000 levels would have to be reached
// by a path that grows with the depth.
TEST_F(RdfRoundTrip, ATreeFarDeeperThanTheParserTakesStillSerializes) {
    TXMPMeta meta;
    vxmp::MetaObject& obj = vxmp::Access::Object(meta);
    const std::string* xe = vxmp::Registry::Get().Intern(kXeNS);
    // The schema node for the namespace comes first and the property goes beneath it. AddChild
    // returns the node it added, which the loop uses as the next parent.
    vxmp::Node* node =
        obj.AddChild(obj.FindOrAddSchema(xe), obj.NewNode(xe, "deep", kXMP_PropValueIsStruct));
    for (int i = 0; i < 100000; ++i) {
        node = obj.AddChild(node, obj.NewNode(xe, "n", kXMP_PropValueIsStruct));
    }
    // Indentation would grow with the depth, so 100,000 nested levels would add billions of
    // characters. Leaving out all formatting keeps the text proportional to the number of nodes.
    const std::string text = Serialized(meta, kXMP_OmitAllFormatting);
    // A lower bound of 20 bytes a level, or 2,000,000 in total, to show that the writer did not
    // stop partway down.
    EXPECT_GT(text.size(), 100000u * 20);
    TXMPMeta back;
    try {
        back.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()));
        FAIL() << "a tree deeper than the limit was read";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_LimitExceeded);
    }
}

// ---- Real packets -------------------------------------------------------------------------

std::string ReadFile(const std::filesystem::path& p) {
    // Binary mode keeps the line ends as they are in the file, which matters for the sample that
    // uses bare CRs. A file that cannot be opened gives an empty string here, not an error.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fragment (one property element) becomes the only property of a packet.
std::string AsPacket(const std::filesystem::path& p) {
    std::string text = ReadFile(p);
    // The extension decides: ".xml" is a fragment and gets a wrapper, anything else is taken as a
    // whole packet. The wrapper declares just the rdf prefix, so a fragment has to declare its
    // others, and it cannot begin with an XML declaration, which is refused when it is not at the
    // start.
    if (p.extension() == ".xml") {
        text =
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\">" +
            text + "</rdf:Description></rdf:RDF>";
    }
    return text;
}

// Looks in the given directory itself and not below it. The extension is compared as written, so
// ".XMP" would be passed over on a case-sensitive match.
std::vector<std::filesystem::path> SampleFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const auto ext = e.path().extension();
        if (ext == ".xmp" || ext == ".xml") {
            files.push_back(e.path());
        }
    }
    // Directory iteration has no defined order; sorting makes runs and their traces comparable.
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(RdfRoundTrip, RealPacketsCopiedIntoTheRepository) {
    const auto files = SampleFiles(TTX_TEST_DATA_DIR);
    // An empty or incomplete directory would let the loop pass without testing much. Adding a
    // sample means changing this number.
    ASSERT_EQ(files.size(), 6u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        const TXMPMeta meta = Reparsed(AsPacket(f));
        // Guards against a sample that parses to nothing, since an empty tree would round trip
        // without trouble.
        EXPECT_FALSE(TreeText(meta).empty());
        ExpectRoundTrip(meta);
    }
}

TEST_F(RdfRoundTrip, RealPacketsReadInPlace) {
    const std::filesystem::path dir = std::filesystem::path(TTX_SHARED_SAMPLES_DIR) / "real";
    // Listing a directory that does not exist throws, so absence is checked first and reported as
    // a skip, not a failure.
    if (!std::filesystem::is_directory(dir)) {
        GTEST_SKIP() << "shared samples absent: " << dir;
    }
    const auto files = SampleFiles(dir);
    // A wrong count is recorded but the files that are there still run.
    EXPECT_EQ(files.size(), 12u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        const TXMPMeta meta = Reparsed(AsPacket(f));
        ExpectRoundTrip(meta);
    }
}

TEST_F(RdfRoundTrip, RealPacketsGiveTheirValues) {
    const std::filesystem::path data(TTX_TEST_DATA_DIR);
    std::string value;
    const TXMPMeta three =
        Reparsed(ReadFile(data / "editor-export-3-markers-ingredients-pantry.xmp"));
    EXPECT_EQ(three.CountArrayItems(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers"), 3);
    EXPECT_EQ(three.CountArrayItems(kXMP_NS_xmpMM, "Ingredients"), 2);
    // ASSERT and not EXPECT, because the next line would otherwise compare whatever an earlier
    // call left in value.
    ASSERT_TRUE(three.GetProperty(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:frameRate", &value, nullptr));
    EXPECT_EQ(value, "f15");
    // A comment with &#xD; line breaks keeps them.
    bool sawCR = false;
    // Goes over the three markers counted above. A marker without a comment is passed over, and
    // one comment with a CR is enough.
    for (XMP_Index i = 1; i <= 3; ++i) {
        const std::string p = "Tracks[1]/xmpDM:markers[" + std::to_string(i) + "]/xmpDM:comment";
        if (three.GetProperty(kXMP_NS_xmpDM, p.c_str(), &value, nullptr)) {
            sawCR = sawCR || value.find('\r') != std::string::npos;
        }
    }
    EXPECT_TRUE(sawCR);
    // The legacy prefix xapMM is bound to the standard URI: the struct is where it belongs.
    const TXMPMeta photo =
        Reparsed(ReadFile(data / "photo-derivedfrom-attribute-struct-legacy-prefix.xmp"));
    EXPECT_TRUE(photo.GetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef, "instanceID",
                                     &value, nullptr));
    // CR-only line ends and tab indentation.
    const TXMPMeta pdf = Reparsed(ReadFile(data / "pdf-toplevel-markers-struct-times.xmp"));
    // The path goes through a struct inside an array item, so it can be found only if the nesting
    // was read correctly despite the unusual line ends.
    ASSERT_TRUE(
        pdf.GetProperty(kXMP_NS_xmpDM, "markers[1]/xmpDM:startTime/xmpDM:scale", &value, nullptr));
    EXPECT_EQ(value, "1/25");
}

}  // namespace
