// DuplicateSubtree: whole objects into struct items, struct items out to whole objects,
// plain subtrees, with and without deleting what the destination held.

#include <gtest/gtest.h>

#include "CoreHelpers.hpp"

namespace {

using core_test::ExpectError;
using core_test::Listing;
using Lines = std::vector<std::string>;

// Label also exists in the item built by TracksWithOneItem, while dc:format does not, so one copy
// exercises both overwriting and adding.
TXMPMeta Source() {
    TXMPMeta src;
    src.SetProperty(kXMP_NS_xmp, "Label", "red");
    src.SetProperty(kXMP_NS_dc, "format", "audio/wav");
    return src;
}

// The item mixes fields of two namespaces: trackName has no counterpart in Source, and xmp:Label
// clashes with it (blue here, red there).
TXMPMeta TracksWithOneItem() {
    TXMPMeta dest;
    dest.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
    dest.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "trackName", "old");
    dest.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmp, "Label", "blue");
    return dest;
}

TEST(DuplicateSubtree, WholeObjectIntoAnArrayItem) {
    TXMPMeta src = Source();
    TXMPMeta merged = TracksWithOneItem();
    // With "*" as both source arguments, the properties of all schemas become fields of the item.
    // Without kXMP_DeleteExisting, trackName survives, Label changes from blue to red in its old
    // position, and format is added at the end.
    TXMPMeta::DuplicateSubtree(src, &merged, "*", "*", kXMP_NS_xmpDM, "Tracks[1]");
    EXPECT_EQ(Listing(merged, kXMP_IterJustLeafNodes),
              (Lines{"xmpDM:Tracks[1]/xmpDM:trackName=old", "xmpDM:Tracks[1]/xmp:Label=red",
                     "xmpDM:Tracks[1]/dc:format=audio/wav"}));

    TXMPMeta replaced = TracksWithOneItem();
    // With kXMP_DeleteExisting the item is emptied first, so trackName is gone and the fields
    // follow the order of the source.
    TXMPMeta::DuplicateSubtree(src, &replaced, "*", "*", kXMP_NS_xmpDM, "Tracks[1]",
                               kXMP_DeleteExisting);
    EXPECT_EQ(Listing(replaced, kXMP_IterJustLeafNodes),
              (Lines{"xmpDM:Tracks[1]/xmp:Label=red", "xmpDM:Tracks[1]/dc:format=audio/wav"}));

    // The source is untouched and shares nothing with the copy.
    replaced.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmp, "Label", "changed");
    EXPECT_EQ(Listing(src, kXMP_IterJustLeafNodes),
              (Lines{"xmp:Label=red", "dc:format=audio/wav"}));

    // A missing item is not created.
    TXMPMeta dest = TracksWithOneItem();
    // The array holds one item, so even the index just past its end is refused instead of being
    // appended.
    ExpectError(
        [&] { TXMPMeta::DuplicateSubtree(src, &dest, "*", "*", kXMP_NS_xmpDM, "Tracks[2]"); },
        kXMPErr_BadIndex, "no item 2 in 'Tracks'");
}

// The reverse direction: each field of the struct becomes a top-level property in the schema of
// its own namespace.
TEST(DuplicateSubtree, StructItemToWholeObject) {
    TXMPMeta src = TracksWithOneItem();
    TXMPMeta merged;
    merged.SetProperty(kXMP_NS_xmp, "Label", "green");
    merged.SetProperty(kXMP_NS_xmp, "Rating", "5");
    // Cloned before the first copy, so that both variants start from Label=green and Rating=5.
    TXMPMeta replaced = merged.Clone();

    // Label turns from green to blue in place, Rating has no counterpart and stays, and xmpDM
    // comes last because trackName creates that schema in the destination.
    TXMPMeta::DuplicateSubtree(src, &merged, kXMP_NS_xmpDM, "Tracks[1]", "*", "*");
    EXPECT_EQ(Listing(merged, kXMP_IterJustLeafNodes),
              (Lines{"xmp:Label=blue", "xmp:Rating=5", "xmpDM:trackName=old"}));

    // After clearing, Rating is lost and xmpDM comes first, because schemas are now created in the
    // order of the struct's fields.
    TXMPMeta::DuplicateSubtree(src, &replaced, kXMP_NS_xmpDM, "Tracks[1]", "*", "*",
                               kXMP_DeleteExisting);
    EXPECT_EQ(Listing(replaced, kXMP_IterJustLeafNodes),
              (Lines{"xmpDM:trackName=old", "xmp:Label=blue"}));

    // Items of an array have no names that could become properties, so an array is refused as the
    // source for a whole object.
    ExpectError(
        [&] { TXMPMeta::DuplicateSubtree(src, &merged, kXMP_NS_xmpDM, "Tracks", "*", "*"); },
        kXMPErr_BadXMP, "source 'Tracks' is not a struct");
}

TEST(DuplicateSubtree, PlainSubtrees) {
    TXMPMeta src = TracksWithOneItem();
    // Into the same object, under another name: the copy is deep and independent.
    TXMPMeta::DuplicateSubtree(src, &src, kXMP_NS_xmpDM, "Tracks", kXMP_NS_xmpDM, "Copy");
    // The original is changed after the copy; Copy[1] must still read "old", which would fail if
    // the two trees shared nodes.
    src.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "trackName", "new");
    std::string v;
    ASSERT_TRUE(
        src.GetStructField(kXMP_NS_xmpDM, "Copy[1]", kXMP_NS_xmpDM, "trackName", &v, nullptr));
    EXPECT_EQ(v, "old");

    // Onto an existing array: items are appended unless the destination is cleared first.
    TXMPMeta::DuplicateSubtree(src, &src, kXMP_NS_xmpDM, "Tracks", kXMP_NS_xmpDM, "Copy");
    // One item from the first copy plus one appended by the second gives 2; the clearing copy
    // below brings it back to 1.
    EXPECT_EQ(src.CountArrayItems(kXMP_NS_xmpDM, "Copy"), 2);
    TXMPMeta::DuplicateSubtree(src, &src, kXMP_NS_xmpDM, "Tracks", kXMP_NS_xmpDM, "Copy",
                               kXMP_DeleteExisting);
    EXPECT_EQ(src.CountArrayItems(kXMP_NS_xmpDM, "Copy"), 1);

    // Into its own descendant: the source is read as it was before the copy.
    TXMPMeta::DuplicateSubtree(src, &src, kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM,
                               "Tracks[1]/xmpDM:inner");
    ASSERT_TRUE(
        src.GetProperty(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:inner/xmpDM:trackName", &v, nullptr));
    EXPECT_EQ(v, "new");
    // Reading the source while writing into it would let the copy meet its own output. Only the
    // fields present before the call may arrive, so inner holds no inner of its own.
    EXPECT_FALSE(src.DoesPropertyExist(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:inner/xmpDM:inner"));
}

// Every node, list and text of an object lives in that object's storage: copies made from it,
// by Clone, DuplicateSubtree and ApplyTemplate, must hold their own and outlive it.
TEST(DuplicateSubtree, CopiesOutliveTheirSource) {
    // These are declared outside the block because src is destroyed at its closing brace, and the
    // checks must run after that.
    TXMPMeta dest = TracksWithOneItem();
    TXMPMeta clone;
    TXMPMeta merged;
    std::string fixtureDump;
    {
        TXMPMeta src = core_test::TrackFixture();
        fixtureDump = core_test::Dump(src);
        clone = src.Clone();
        // Clearing the item first replaces the old fields with those of src, including the nested
        // markers array that is read back below.
        TXMPMeta::DuplicateSubtree(src, &dest, kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM,
                                   "Tracks[1]", kXMP_DeleteExisting);
        TXMPMeta::DuplicateSubtree(src, &merged, "*", "*", "*", "*");
        // dest has no dc:title at this point, so the template step is what brings it in.
        TXMPMeta::ApplyTemplate(&dest, src, kXMPTemplate_AddNewProperties);
    }
    // src no longer exists here, so a node or text still held in its storage would surface as a
    // wrong dump or a memory error.
    EXPECT_EQ(core_test::Dump(clone), fixtureDump);
    EXPECT_EQ(core_test::Dump(merged), fixtureDump);
    std::string v;
    ASSERT_TRUE(
        dest.GetProperty(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers[1]/xmpDM:name", &v, nullptr));
    EXPECT_EQ(v, "m1");
    // TrackFixture sets the language as "en-US"; it is stored in lower case.
    ASSERT_TRUE(dest.GetProperty(kXMP_NS_dc, "title[2]/?xml:lang", &v, nullptr));
    EXPECT_EQ(v, "en-us");
}

TEST(DuplicateSubtree, BadArguments) {
    TXMPMeta src = TracksWithOneItem();
    TXMPMeta dest;
    // The dump of the empty object, compared at the end to show that the refused calls left
    // nothing behind.
    const std::string before = core_test::Dump(dest);
    ExpectError([&] { TXMPMeta::DuplicateSubtree(src, nullptr, "*", "*", kXMP_NS_xmpDM, "T"); },
                kXMPErr_BadParam, "Null output SXMPMeta pointer");
    // ExpectError accepts a fragment, whereas this compares the whole text: the message carries no
    // method name in front. The call also leaves out the destination arguments.
    try {
        TXMPMeta::DuplicateSubtree(src, nullptr, kXMP_NS_xmpDM, "Tracks");
    } catch (const XMP_Error& e) {
        EXPECT_STREQ(e.GetErrMsg(), "Null output SXMPMeta pointer");
    }
    ExpectError([&] { TXMPMeta::DuplicateSubtree(src, &dest, nullptr, "Tracks"); },
                kXMPErr_BadParam, "null sourceNS");
    ExpectError([&] { TXMPMeta::DuplicateSubtree(src, &dest, kXMP_NS_xmpDM, nullptr); },
                kXMPErr_BadParam, "null sourceRoot");
    // A "*" namespace stands for the whole object, so it cannot be combined with a named root.
    ExpectError([&] { TXMPMeta::DuplicateSubtree(src, &dest, "*", "Tracks"); }, kXMPErr_BadParam,
                "must both be \"*\"");
    ExpectError([&] { TXMPMeta::DuplicateSubtree(src, &dest, kXMP_NS_xmpDM, "Nothing"); },
                kXMPErr_BadPath, "no source node 'Nothing'");
    ExpectError(
        [&] {
            // The source is valid here; the destination path fails because item indexes start at
            // 1.
            TXMPMeta::DuplicateSubtree(src, &dest, kXMP_NS_xmpDM, "Tracks", kXMP_NS_xmpDM, "a[0]");
        },
        kXMPErr_BadPath, "bad path 'a[0]'");
    ExpectError(
        [&] {
            // The null destination arguments are not what is reported; option bit 1 is.
            TXMPMeta::DuplicateSubtree(src, &dest, kXMP_NS_xmpDM, "Tracks", nullptr, nullptr, 1);
        },
        kXMPErr_BadOptions, "unknown option bits");
    // A simple Tracks in the destination cannot take in the source's array, and the copy must not
    // silently replace it.
    dest.SetProperty(kXMP_NS_xmpDM, "Tracks", "simple");
    ExpectError([&] { TXMPMeta::DuplicateSubtree(src, &dest, kXMP_NS_xmpDM, "Tracks"); },
                kXMPErr_BadXMP, "another form");
    // Deleting the only property must also leave no empty schema behind, or the dump would differ
    // from that of a new object.
    dest.DeleteProperty(kXMP_NS_xmpDM, "Tracks");
    EXPECT_EQ(core_test::Dump(dest), before);
}

}  // namespace
