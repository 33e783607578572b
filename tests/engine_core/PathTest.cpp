// The path grammar: what each valid path resolves to, the error of each invalid one, and
// that creating through a path changes nothing when any step fails.

#include <gtest/gtest.h>

#include "CoreHelpers.hpp"
#include "meta/Access.hpp"
#include "paths/Path.hpp"
#include "tree/Registry.hpp"

namespace {

using core_test::Dump;
using core_test::ExpectError;

// One path and the node it must find in the track fixture. A null name means that the path is well
// formed but matches nothing, and the value and options are then not looked at. The options are
// compared for equality, so an extra flag on the node fails the row too.
struct Resolves {
    const char* ns;
    const char* path;
    const char* name;   // local name of the node; null when the path names nothing
    const char* value;  // its value
    XMP_OptionBits options;
};

// The rows rely on the fixture's contents: Tracks is a bag of two structs named "A" and "B", so
// [2] and [last()] reach the same item. Array items carry the local name "li", and arrays and
// structs have an empty value. Selectors accept either quote character, and the language selector
// ignores case: "EN-us" finds the item stored as "en-us".
const Resolves kValid[] = {
    {kXMP_NS_xmpDM, "Tracks", "Tracks", "", kXMP_ArrayBag},
    {kXMP_NS_xmpDM, "xmpDM:Tracks", "Tracks", "", kXMP_ArrayBag},
    {kXMP_NS_xmpDM, "Tracks[1]", "li", "", kXMP_PropValueIsStruct},
    {kXMP_NS_xmpDM, "Tracks[2]/xmpDM:trackName", "trackName", "B", 0},
    {kXMP_NS_xmpDM, "Tracks[last()]/xmpDM:trackName", "trackName", "B", 0},
    {kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers", "markers", "", kXMP_ArraySeq},
    {kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers[1]/xmpDM:name", "name", "m1", 0},
    {kXMP_NS_xmpDM, "Tracks[xmpDM:trackName=\"B\"]/xmpDM:trackName", "trackName", "B", 0},
    {kXMP_NS_xmpDM, "Tracks[xmpDM:trackName='A']/xmpDM:trackName", "trackName", "A", 0},
    {kXMP_NS_dc, "title[?xml:lang=\"x-default\"]", "li", "Hello",
     kXMP_PropHasQualifiers | kXMP_PropHasLang},
    {kXMP_NS_dc, "dc:title[?xml:lang=\"EN-us\"]", "li", "Hi",
     kXMP_PropHasQualifiers | kXMP_PropHasLang},
    {kXMP_NS_dc, "title[2]/?xml:lang", "lang", "en-us", kXMP_PropIsQualifier},
    {kXMP_NS_xmp, "CreatorTool/?xmpidq:Scheme", "Scheme", "s", kXMP_PropIsQualifier},
    {kXMP_NS_xmp, "CreatorTool[?xmpidq:Scheme=\"s\"]", nullptr, nullptr, 0},  // not an array
    // Well formed, but naming nothing.
    {kXMP_NS_xmpDM, "Tracks[3]", nullptr, nullptr, 0},
    {kXMP_NS_xmpDM, "Tracks[1]/xmpDM:missing", nullptr, nullptr, 0},
    {kXMP_NS_xmpDM, "Tracks[xmpDM:trackName=\"C\"]", nullptr, nullptr, 0},
    {kXMP_NS_xmpDM, "Tracks/xmpDM:trackName", nullptr, nullptr, 0},  // an array, not a struct
    {kXMP_NS_xmp, "CreatorTool[1]", nullptr, nullptr, 0},
    {kXMP_NS_dc, "title[?xml:lang=\"fr\"]", nullptr, nullptr, 0},
    {kXMP_NS_xmp, "Nothing", nullptr, nullptr, 0},
};

TEST(Path, ValidPathsResolveToTheirNode) {
    TXMPMeta meta = core_test::TrackFixture();
    const vxmp::MetaObject& obj = vxmp::Access::Object(meta);
    for (const Resolves& row : kValid) {
        SCOPED_TRACE(row.path);
        // The path is resolved twice, through the internal FindNode and through the public
        // GetProperty, so that the two cannot drift apart.
        const vxmp::Node* node = vxmp::FindNode(obj, row.ns, row.path);
        if (!row.name) {
            // A valid path to something absent gives null or false and raises nothing. Exceptions
            // are kept for malformed paths and unknown namespaces.
            EXPECT_EQ(node, nullptr);
            EXPECT_FALSE(meta.DoesPropertyExist(row.ns, row.path));
            continue;
        }
        // ASSERT leaves the test here, because the checks below dereference the node.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Name().str(), row.name);
        EXPECT_EQ(node->Value().str(), row.value);
        EXPECT_EQ(node->options, row.options);
        std::string value;
        XMP_OptionBits options = 0;
        ASSERT_TRUE(meta.GetProperty(row.ns, row.path, &value, &options));
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(options, row.options);
    }
}

// A path that must be refused, with the error number and a piece of its message. Storing a
// fragment lets a row check just the telling part, such as an offset.
struct Invalid {
    const char* ns;
    const char* path;
    XMP_Int32 id;
    const char* message;  // a fragment of the message
};

// A namespace that is not registered, so that even the well-formed path "a" fails under it.
const char kNowhere[] = "http://example.com/nowhere/";

// Grammar errors give BadPath, while an unknown or mismatched prefix or namespace gives BadSchema.
// Offsets count from 0: in "Tracks[1" the error is at 8, just past the last character, and in
// "Tracks[1]junk" the "j" is at 9. "dc:Tracks" fails although dc is a known prefix, because the
// first step must belong to the schema passed in.
const Invalid kInvalid[] = {
    {kXMP_NS_xmpDM, "", kXMPErr_BadPath, "bad path '': empty path"},
    {kXMP_NS_xmpDM, "Tracks[0]", kXMPErr_BadPath, "bad path 'Tracks[0]': index must be at least 1"},
    {kXMP_NS_xmpDM, "Tracks[00]", kXMPErr_BadPath, "index must be at least 1"},
    {kXMP_NS_xmpDM, "Tracks[", kXMPErr_BadPath, "bad path 'Tracks['"},
    {kXMP_NS_xmpDM, "Tracks[1", kXMPErr_BadPath, "expected ']' at offset 8"},
    {kXMP_NS_xmpDM, "Tracks[-1]", kXMPErr_BadPath, "'Tracks[-1]'"},
    {kXMP_NS_xmpDM, "Tracks[99999999999]", kXMPErr_BadPath, "too large"},
    {kXMP_NS_xmpDM, "Tracks[last(]", kXMPErr_BadPath, "'Tracks[last(]'"},
    {kXMP_NS_xmpDM, "Tracks[x]", kXMPErr_BadPath, "needs a prefix"},
    {kXMP_NS_xmpDM, "Tracks/trackName", kXMPErr_BadPath, "field name 'trackName' needs a prefix"},
    {kXMP_NS_xmpDM, "Tracks//xmpDM:a", kXMPErr_BadPath, "expected a field name at offset 7"},
    {kXMP_NS_xmpDM, "Tracks/xmpDM:", kXMPErr_BadPath, "expected a local name"},
    {kXMP_NS_xmpDM, "Tracks[1]/?", kXMPErr_BadPath, "expected a qualifier name"},
    {kXMP_NS_xmpDM, "Tracks[xmpDM:trackName=B]", kXMPErr_BadPath, "expected a quoted value"},
    {kXMP_NS_xmpDM, "Tracks[xmpDM:trackName=\"B]", kXMPErr_BadPath, "unterminated"},
    {kXMP_NS_xmpDM, "Tracks[xmpDM:trackName]", kXMPErr_BadPath, "expected '='"},
    {kXMP_NS_xmpDM, "Tracks[1]junk", kXMPErr_BadPath, "unexpected 'j' at offset 9"},
    {kXMP_NS_xmpDM, "Tracks x", kXMPErr_BadPath, "unexpected ' '"},
    {kXMP_NS_xmpDM, "1Tracks", kXMPErr_BadPath, "expected a property name"},
    {kXMP_NS_xmpDM, "/xmpDM:Tracks", kXMPErr_BadPath, "expected a property name"},
    {kXMP_NS_xmpDM, "foo:Tracks", kXMPErr_BadSchema, "bad path 'foo:Tracks': unknown prefix 'foo'"},
    {kXMP_NS_xmpDM, "Tracks[1]/bogus:x", kXMPErr_BadSchema, "unknown prefix 'bogus'"},
    {kXMP_NS_xmpDM, "dc:Tracks", kXMPErr_BadSchema, "prefix 'dc' is not that of schema"},
    {kNowhere, "a", kXMPErr_BadSchema,
     "unregistered schema namespace 'http://example.com/nowhere/'"},
    {"", "a", kXMPErr_BadSchema, "unregistered schema namespace ''"},
};

TEST(Path, InvalidPathsRaiseTheirError) {
    TXMPMeta meta = core_test::TrackFixture();
    const std::string before = Dump(meta);
    for (const Invalid& row : kInvalid) {
        SCOPED_TRACE(row.path);
        // Reading, writing and deleting must report the same error for the same path. Both outputs
        // are null here, which GetProperty accepts.
        ExpectError([&] { meta.GetProperty(row.ns, row.path, nullptr, nullptr); }, row.id,
                    row.message);
        ExpectError([&] { meta.SetProperty(row.ns, row.path, "x"); }, row.id, row.message);
        ExpectError([&] { meta.DeleteProperty(row.ns, row.path); }, row.id, row.message);
    }
    // One comparison after the loop is enough, since anything left behind by a refused write or
    // delete would still show in the dump.
    EXPECT_EQ(Dump(meta), before);
}

// These paths parse correctly but cannot be created against the fixture. What matters is that the
// steps before the failing one leave nothing behind: "New/xmpDM:list[1]" must not leave "New" or
// its list in the object.
TEST(Path, CreationFailsWholeOrNotAtAll) {
    TXMPMeta meta = core_test::TrackFixture();
    const std::string before = Dump(meta);
    struct Row {
        const char* ns;
        const char* path;
        XMP_Int32 id;
        const char* message;
    };
    // BadIndex means that the wanted item is missing, and BadXMP that an existing node has the
    // wrong form for the next step. A path never appends an item by number: "Tracks[3]" fails on
    // two items, although SetArrayItem does append at count plus one. An existing simple value is
    // not turned into an array by a language selector either.
    const Row rows[] = {
        {kXMP_NS_xmpDM, "Tracks[3]/xmpDM:trackName", kXMPErr_BadIndex,
         "no item 3 in 'Tracks' (2 items)"},
        {kXMP_NS_xmpDM, "New/xmpDM:list[1]", kXMPErr_BadIndex, "no item 1 in 'New/xmpDM:list'"},
        {kXMP_NS_xmpDM, "New/xmpDM:list[last()]/xmpDM:a", kXMPErr_BadIndex, "has no items"},
        {kXMP_NS_xmpDM, "Tracks[xmpDM:trackName=\"Z\"]/xmpDM:a", kXMPErr_BadIndex,
         "matches the selector"},
        {kXMP_NS_xmp, "CreatorTool/xmp:x", kXMPErr_BadXMP, "'CreatorTool' is a simple value"},
        {kXMP_NS_xmpDM, "Tracks/xmpDM:x", kXMPErr_BadXMP, "'Tracks' is an array"},
        {kXMP_NS_xmpDM, "Tracks[1][1]", kXMPErr_BadXMP, "'Tracks[1]' is a struct"},
        {kXMP_NS_xmpDM, "Tracks[1]/xmpDM:trackName[?xml:lang=\"en\"]", kXMPErr_BadXMP,
         "'Tracks[1]/xmpDM:trackName' is a simple value"},
    };
    vxmp::MetaObject& obj = vxmp::Access::Object(meta);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // The internal function is tried first and then the public setter that takes the same
        // path, so both have to keep the all-or-nothing rule.
        ExpectError([&] { vxmp::FindOrCreateNode(obj, row.ns, row.path, 0); }, row.id, row.message);
        ExpectError([&] { meta.SetProperty(row.ns, row.path, "x"); }, row.id, row.message);
    }
    EXPECT_EQ(Dump(meta), before);
}

TEST(Path, CreatesWhatIsMissing) {
    TXMPMeta meta = core_test::TrackFixture();
    vxmp::MetaObject& obj = vxmp::Access::Object(meta);
    bool created = false;
    // The options go to the last node alone. The missing step "xmpDM:a" is made as a plain struct,
    // which the check further down confirms.
    vxmp::Node* n = vxmp::FindOrCreateNode(obj, kXMP_NS_xmpDM, "Tracks[2]/xmpDM:a/xmpDM:b",
                                           kXMP_PropValueIsURI, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(n->options, kXMP_PropValueIsURI);
    XMP_OptionBits opts = 0;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpDM, "Tracks[2]/xmpDM:a", nullptr, &opts));
    EXPECT_EQ(opts, kXMP_PropValueIsStruct);
    // The second call must return the very same node. As created still holds true from the first
    // call, this also shows that false is written when nothing was made.
    EXPECT_EQ(vxmp::FindOrCreateNode(obj, kXMP_NS_xmpDM, "Tracks[2]/xmpDM:a/xmpDM:b", 0, &created),
              n);
    EXPECT_FALSE(created);

    // A language item is made, x-default first, in a new alt-text array.
    meta.SetProperty(kXMP_NS_dc, "rights[?xml:lang=\"fr-FR\"]", "droits");
    // The x-default item is set second yet ends up as item 1, which moves the French one to item
    // 2. Its language was given as "fr-FR" and is stored in lower case as "fr-fr".
    meta.SetProperty(kXMP_NS_dc, "rights[?xml:lang=\"x-default\"]", "rights");
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_dc, "rights", nullptr, &opts));
    EXPECT_EQ(opts, kXMP_ArrayAltText);
    std::string v;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_dc, "rights[1]", &v, nullptr));
    EXPECT_EQ(v, "rights");
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_dc, "rights[2]/?xml:lang", &v, nullptr));
    EXPECT_EQ(v, "fr-fr");

    // Deleting the last property of a schema drops the schema node too.
    EXPECT_TRUE(vxmp::DeleteNode(obj, kXMP_NS_xmp, "CreatorTool"));
    EXPECT_EQ(obj.FindSchema(vxmp::Registry::Get().Intern(kXMP_NS_xmp)), nullptr);
    EXPECT_FALSE(vxmp::DeleteNode(obj, kXMP_NS_xmp, "CreatorTool"));
}

// The option bits on a node mirror its qualifiers, so they must be cleared when the last one goes.
// The test covers both routes: DeleteProperty with a qualifier path, and DeleteQualifier.
TEST(Path, DeletingQualifiersKeepsTheFlagsRight) {
    TXMPMeta meta = core_test::TrackFixture();
    XMP_OptionBits opts = 0;
    meta.DeleteProperty(kXMP_NS_dc, "title[1]/?xml:lang");
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_dc, "title[1]", nullptr, &opts));
    // The language was this item's sole qualifier, so both the has-qualifiers and the has-language
    // bit must be gone.
    EXPECT_EQ(opts, 0u);
    meta.DeleteQualifier(kXMP_NS_xmp, "CreatorTool", kXMP_NS_xmpidq, "Scheme");
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmp, "CreatorTool", nullptr, &opts));
    EXPECT_EQ(opts, 0u);
}

}  // namespace
