// TXMPIterator: order, the option bits, skipping, and changes made while iterating.

#include <gtest/gtest.h>

#include "CoreHelpers.hpp"

namespace {

using core_test::Listing;
using Lines = std::vector<std::string>;

// Formats lines as Listing does, but takes a ready iterator, so walks that start at a schema or a
// property can be compared too.
Lines Walk(TXMPIterator it) {
    Lines out;
    std::string ns, path, value;
    while (it.Next(&ns, &path, &value)) {
        // A schema node has no path, so its URI stands in for it.
        out.push_back(path.empty() ? ns : path + "=" + value);
    }
    return out;
}

TEST(Iterator, WholeObjectInPreOrder) {
    TXMPMeta meta = core_test::TrackFixture();
    // A parent comes before what lies below it, and a qualifier follows the node it belongs to.
    // Structs and arrays have no value, hence lines ending in "=". Schemas appear in the order in
    // which the fixture first used them.
    EXPECT_EQ(Listing(meta), (Lines{
                                 kXMP_NS_xmpDM,
                                 "xmpDM:Tracks=",
                                 "xmpDM:Tracks[1]=",
                                 "xmpDM:Tracks[1]/xmpDM:trackName=A",
                                 "xmpDM:Tracks[1]/xmpDM:markers=",
                                 "xmpDM:Tracks[1]/xmpDM:markers[1]=",
                                 "xmpDM:Tracks[1]/xmpDM:markers[1]/xmpDM:name=m1",
                                 "xmpDM:Tracks[2]=",
                                 "xmpDM:Tracks[2]/xmpDM:trackName=B",
                                 kXMP_NS_dc,
                                 "dc:title=",
                                 "dc:title[1]=Hello",
                                 "dc:title[1]/?xml:lang=x-default",
                                 "dc:title[2]=Hi",
                                 "dc:title[2]/?xml:lang=en-us",
                                 kXMP_NS_xmp,
                                 "xmp:CreatorTool=vx",
                                 "xmp:CreatorTool/?xmpidq:Scheme=s",
                             }));
    // The direct children of a whole object are its schemas, not its properties.
    EXPECT_EQ(Listing(meta, kXMP_IterJustChildren),
              (Lines{kXMP_NS_xmpDM, kXMP_NS_dc, kXMP_NS_xmp}));
    // Containers and schemas drop out, and so do the xml:lang and Scheme qualifiers, which are
    // leaves themselves.
    EXPECT_EQ(Listing(meta, kXMP_IterJustLeafNodes | kXMP_IterOmitQualifiers),
              (Lines{"xmpDM:Tracks[1]/xmpDM:trackName=A",
                     "xmpDM:Tracks[1]/xmpDM:markers[1]/xmpDM:name=m1",
                     "xmpDM:Tracks[2]/xmpDM:trackName=B", "dc:title[1]=Hello", "dc:title[2]=Hi",
                     "xmp:CreatorTool=vx"}));
}

TEST(Iterator, StructItemChildrenByTheirNameSteps) {
    TXMPMeta meta = core_test::TrackFixture();
    // With 0x500 the start node is left out, only its direct children are listed, and each path
    // shrinks to its last step. For an array, as in the next check, that step is just the index.
    EXPECT_EQ(Walk(TXMPIterator(meta, kXMP_NS_xmpDM, "Tracks[1]", 0x500)),
              (Lines{"xmpDM:trackName=A", "xmpDM:markers="}));
    EXPECT_EQ(Walk(TXMPIterator(meta, kXMP_NS_xmpDM, "Tracks", 0x500)), (Lines{"[1]=", "[2]="}));
    // Without the restriction to children, the start node comes first, followed by its qualifier.
    EXPECT_EQ(Walk(TXMPIterator(meta, kXMP_NS_dc, "title[2]", kXMP_IterJustLeafName)),
              (Lines{"[2]=Hi", "?xml:lang=en-us"}));
    // Full paths begin with the root text exactly as the caller passed it, so "Tracks" has no
    // prefix here although the steps below it do.
    EXPECT_EQ(Walk(TXMPIterator(meta, kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers")),
              (Lines{"Tracks[1]/xmpDM:markers=", "Tracks[1]/xmpDM:markers[1]=",
                     "Tracks[1]/xmpDM:markers[1]/xmpDM:name=m1"}));
    EXPECT_EQ(Walk(TXMPIterator(meta, kXMP_NS_xmp, kXMP_IterJustChildren)),
              (Lines{"xmp:CreatorTool=vx"}));
    // A well-formed root that is not there gives an empty walk, not an error; the same holds for a
    // registered schema without properties.
    EXPECT_TRUE(Walk(TXMPIterator(meta, kXMP_NS_xmpDM, "Tracks[9]")).empty());
    EXPECT_TRUE(Walk(TXMPIterator(meta, kXMP_NS_xmpMM)).empty());
}

TEST(Iterator, SkipSubtreeAndSiblings) {
    TXMPMeta meta = core_test::TrackFixture();
    TXMPIterator it(meta, kXMP_NS_xmpDM);
    std::string path;
    Lines seen;
    while (it.Next(nullptr, &path)) {
        seen.push_back(path);
        if (path == "xmpDM:Tracks[1]") {
            // Skip acts on the node just returned, so it has to follow the Next that delivered it.
            // The fields of Tracks[1] vanish, but its sibling Tracks[2] is still visited.
            it.Skip(kXMP_IterSkipSubtree);
        }
    }
    EXPECT_EQ(seen, (Lines{"", "xmpDM:Tracks", "xmpDM:Tracks[1]", "xmpDM:Tracks[2]",
                           "xmpDM:Tracks[2]/xmpDM:trackName"}));

    TXMPIterator all(meta);
    seen.clear();
    while (all.Next(nullptr, &path)) {
        seen.push_back(path);
        // Skipping siblings also drops what lies below the current node. After trackName, markers
        // is left out and the walk goes on one level up at Tracks[2]; after dc:title, its items
        // are left out and the next schema follows.
        if (path == "xmpDM:Tracks[1]/xmpDM:trackName" || path == "dc:title") {
            all.Skip(kXMP_IterSkipSiblings);
        }
    }
    // Each empty string is a schema node, whose path is empty; there are three of them.
    EXPECT_EQ(seen, (Lines{"", "xmpDM:Tracks", "xmpDM:Tracks[1]", "xmpDM:Tracks[1]/xmpDM:trackName",
                           "xmpDM:Tracks[2]", "xmpDM:Tracks[2]/xmpDM:trackName", "", "dc:title", "",
                           "xmp:CreatorTool", "xmp:CreatorTool/?xmpidq:Scheme"}));
    // Zero names neither kind of skip and is refused instead of being ignored.
    core_test::ExpectError([&] { all.Skip(0); }, kXMPErr_BadOptions, "Skip");
}

TEST(Iterator, ChangesWhileIteratingDoNotDisturbIt) {
    TXMPMeta meta = core_test::TrackFixture();
    const Lines before = Listing(meta);
    TXMPIterator it(meta);
    TXMPIterator shared = it;  // a copy shares the position
    Lines seen;
    std::string ns, path, value;
    while (shared.Next(&ns, &path, &value)) {
        seen.push_back(path.empty() ? ns : path + "=" + value);
        // The object is emptied on every pass, yet the walk must go on delivering the old nodes,
        // and Label must never show up in it.
        meta.Erase();
        meta.SetProperty(kXMP_NS_xmp, "Label", "new");
    }
    EXPECT_EQ(seen, before);
    // The original was never advanced itself; it is at the end because its copy got there.
    EXPECT_FALSE(it.Next());
}

TEST(Iterator, BadArguments) {
    TXMPMeta meta;
    // kXMP_NoOptions picks the overload without a property name; a literal 0 could also convert to
    // a null propName pointer.
    core_test::ExpectError([&] { TXMPIterator(meta, nullptr, kXMP_NoOptions); }, kXMPErr_BadParam,
                           "TXMPIterator: null schemaNS");
    core_test::ExpectError([&] { TXMPIterator(meta, kXMP_NS_xmp, nullptr, 0); }, kXMPErr_BadParam,
                           "TXMPIterator: null propName");
    // The path syntax is checked on construction, even though the object is empty and nothing
    // could match.
    core_test::ExpectError([&] { TXMPIterator(meta, kXMP_NS_xmp, "a[0]", 0); }, kXMPErr_BadPath,
                           "bad path 'a[0]'");
    // An unregistered URI is an error, unlike a registered schema that merely has no properties.
    core_test::ExpectError([&] { TXMPIterator(meta, "urn:unknown", kXMP_NoOptions); },
                           kXMPErr_BadSchema, "'urn:unknown'");
    core_test::ExpectError([&] { TXMPIterator(meta, 0x8); }, kXMPErr_BadOptions, "unknown");
}

}  // namespace
