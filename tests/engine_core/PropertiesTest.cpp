// Simple properties, struct fields and arrays through the public members.

#include <gtest/gtest.h>

#include <velmorxmp/VelmorXMP.hpp>

namespace {

TEST(Properties, SetGetAndForms) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "CreatorTool", "vx");
    std::string value;
    // The value 99 is a marker: reading 0 afterwards proves that GetProperty wrote the options and
    // did not leave them as they were.
    XMP_OptionBits opts = 99;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmp, "xmp:CreatorTool", &value, &opts));
    EXPECT_EQ(value, "vx");
    EXPECT_EQ(opts, 0u);

    meta.SetProperty(kXMP_NS_xmp, "BaseURL", "http://x", kXMP_PropValueIsURI);
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmp, "BaseURL", &value, &opts));
    EXPECT_EQ(opts, kXMP_PropValueIsURI);

    // A null value with an array option makes an empty array. It exists as a property, so
    // GetProperty succeeds, although it holds no items.
    meta.SetProperty(kXMP_NS_xmpDM, "Tracks", nullptr, kXMP_PropArrayIsOrdered);
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpDM, "Tracks", &value, &opts));
    EXPECT_EQ(opts, kXMP_ArraySeq);  // implied array bits are added
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 0);

    // Absent: false and outputs untouched.
    value = "keep";
    opts = 7;
    EXPECT_FALSE(meta.GetProperty(kXMP_NS_xmp, "Nothing", &value, &opts));
    EXPECT_EQ(value, "keep");
    EXPECT_EQ(opts, 7u);

    meta.DeleteProperty(kXMP_NS_xmp, "CreatorTool");
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmp, "CreatorTool"));
    meta.DeleteProperty(kXMP_NS_xmp, "CreatorTool");  // absent: nothing happens
}

// Builds an array of structs in the order the calls need: append an empty struct, compose its
// path, then set a field through that path. The item has to exist first, because a path with an
// index does not create items.
TEST(Properties, StructItemsAppendedAndRead) {
    TXMPMeta meta;
    for (int i = 1; i <= 3; ++i) {
        // The first pass also creates the array, as a bag. Later passes find it there and add to
        // it.
        meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr,
                             kXMP_PropValueIsStruct);
        std::string item;
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", i, &item);
        // The temporary string behind c_str() lives until the end of the full call, so the pointer
        // stays valid for as long as SetStructField runs.
        meta.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "trackName",
                            ("t" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 3);
    std::string v;
    ASSERT_TRUE(
        meta.GetStructField(kXMP_NS_xmpDM, "Tracks[2]", kXMP_NS_xmpDM, "trackName", &v, nullptr));
    EXPECT_EQ(v, "t2");
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpDM, "Tracks[last()]/xmpDM:trackName", &v, nullptr));
    EXPECT_EQ(v, "t3");
    std::string path;
    TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "trackName", &path);
    EXPECT_EQ(path, "Tracks[1]/xmpDM:trackName");
    // The index -1 stands for the last item and is composed as "last()", so the path follows the
    // end of the array as it grows.
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", -1, &path);
    EXPECT_EQ(path, "Tracks[last()]");
}

}  // namespace

namespace {

// Reads dc:subject in array order, with indexes starting at 1. An absent array counts as 0 items
// and gives an empty list.
std::vector<std::string> Items(const TXMPMeta& meta) {
    std::vector<std::string> out;
    for (XMP_Index i = 1; i <= meta.CountArrayItems(kXMP_NS_dc, "subject"); ++i) {
        std::string v;
        meta.GetArrayItem(kXMP_NS_dc, "subject", i, &v, nullptr);
        out.push_back(v);
    }
    return out;
}

// Structs and qualifier lists wider than the size at which a node is indexed by name: every
// change keeps lookups right and the fields in the order they were set.
TEST(Properties, WideNodesKeepLookupsAndOrderInStep) {
    // Sixty names are set, and every third one from 0 to 57 is deleted, which leaves 40 fields in
    // the struct and 40 qualifiers on CreatorTool.
    const int n = 60;
    const auto name = [](const char* kind, int i) { return kind + std::to_string(i); };
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "CreatorTool", "vx");
    for (int i = 0; i < n; ++i) {
        meta.SetStructField(kXMP_NS_xmp, "S", kXMP_NS_xmp, name("f", i).c_str(),
                            name("v", i).c_str());
        meta.SetQualifier(kXMP_NS_xmp, "CreatorTool", kXMP_NS_xmp, name("q", i).c_str(), "q");
    }
    // Deleting from the front, the middle and near the end shifts the positions of the fields that
    // remain, which is what an index by name could get wrong.
    for (int i = 0; i < n; i += 3) {
        meta.DeleteStructField(kXMP_NS_xmp, "S", kXMP_NS_xmp, name("f", i).c_str());
        meta.DeleteQualifier(kXMP_NS_xmp, "CreatorTool", kXMP_NS_xmp, name("q", i).c_str());
    }
    // Setting an existing field again must change its value in place, not move it to the end.
    meta.SetStructField(kXMP_NS_xmp, "S", kXMP_NS_xmp, "f1", "set again");
    TXMPMeta other;
    other.SetStructField(kXMP_NS_xmp, "S", kXMP_NS_xmp, "f2", "merged");
    other.SetStructField(kXMP_NS_xmp, "S", kXMP_NS_xmp, "g", "added");
    // Without options the source is merged into the existing struct: f2 takes the new value where
    // it stands, and g, which is new, goes to the end.
    TXMPMeta::DuplicateSubtree(other, &meta, kXMP_NS_xmp, "S", kXMP_NS_xmp, "S");

    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) {
        if (i % 3 != 0) {
            // The survivors in order are "set again" for 1, "merged" for 2, then v4, v5, v7 and so
            // on, with "added" after them: 41 values in all.
            expected.push_back(i == 1 ? "set again" : i == 2 ? "merged" : name("v", i));
        }
    }
    expected.push_back("added");
    // The clone is checked alongside the original because its lookups must lead to its own nodes
    // and keep the same order.
    for (const TXMPMeta& m : {meta, meta.Clone()}) {
        std::vector<std::string> order;
        TXMPIterator it(m, kXMP_NS_xmp, "S", kXMP_IterJustChildren);
        std::string value;
        while (it.Next(nullptr, nullptr, &value)) {
            order.push_back(value);
        }
        EXPECT_EQ(order, expected);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            // The iteration above checks the order, and this checks lookup by name. The two must
            // agree, so a deleted name may not be found and a kept one may not be lost.
            EXPECT_EQ(m.DoesStructFieldExist(kXMP_NS_xmp, "S", kXMP_NS_xmp, name("f", i).c_str()),
                      i % 3 != 0);
            EXPECT_EQ(
                m.DoesQualifierExist(kXMP_NS_xmp, "CreatorTool", kXMP_NS_xmp, name("q", i).c_str()),
                i % 3 != 0);
        }
    }
    // The whole struct replaced by a narrow one: the old names are gone.
    TXMPMeta::DuplicateSubtree(other, &meta, kXMP_NS_xmp, "S", kXMP_NS_xmp, "S",
                               kXMP_DeleteExisting);
    // f4 survived the deletions and is not in the source, so its absence shows that the old fields
    // were dropped and not merged. g is in the source and must be there.
    EXPECT_FALSE(meta.DoesStructFieldExist(kXMP_NS_xmp, "S", kXMP_NS_xmp, "f4"));
    EXPECT_TRUE(meta.DoesStructFieldExist(kXMP_NS_xmp, "S", kXMP_NS_xmp, "g"));
}

TEST(Arrays, SetArrayItemPlacements) {
    using Lines = std::vector<std::string>;
    // An index and a placement applied to a fresh array of a, b and c, with the full array
    // expected afterwards. Indexes start at 1, and -1 means the last item.
    struct Row {
        XMP_Index index;
        XMP_OptionBits where;
        Lines expected;  // starting from a, b, c
    };
    // With no placement bit the item at the index is replaced, except that one past the end, here
    // 4, appends. The insert bits shift the rest: before 2 items from the end is not needed, since
    // -1 with "before" already gives a, b, x, c, while -1 with "after" appends.
    const Row rows[] = {
        {1, 0, {"x", "b", "c"}},
        {-1, 0, {"a", "b", "x"}},
        {4, 0, {"a", "b", "c", "x"}},
        {1, kXMP_InsertBeforeItem, {"x", "a", "b", "c"}},
        {2, kXMP_InsertAfterItem, {"a", "b", "x", "c"}},
        {3, kXMP_InsertAfterItem, {"a", "b", "c", "x"}},
        {-1, kXMP_InsertAfterItem, {"a", "b", "c", "x"}},
        {-1, kXMP_InsertBeforeItem, {"a", "b", "x", "c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.index) + " " + std::to_string(row.where));
        TXMPMeta meta;
        for (const char* v : {"a", "b", "c"}) {
            meta.AppendArrayItem(kXMP_NS_dc, "subject", kXMP_ArrayBag, v);
        }
        meta.SetArrayItem(kXMP_NS_dc, "subject", row.index, "x", row.where);
        EXPECT_EQ(Items(meta), row.expected);
    }
    TXMPMeta meta;
    meta.AppendArrayItem(kXMP_NS_dc, "subject", kXMP_ArrayBag, "a");
    meta.AppendArrayItem(kXMP_NS_dc, "subject", 0, "b");  // 0: the array as it is
    // Deleting item 1 moves b down to index 1, so any index held across a delete has to be worked
    // out again.
    meta.DeleteArrayItem(kXMP_NS_dc, "subject", 1);
    EXPECT_EQ(Items(meta), (Lines{"b"}));
    meta.DeleteArrayItem(kXMP_NS_dc, "subject", -1);
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_dc, "subject"), 0);
    std::string v = "keep";
    // With the array emptied there is no last item, so -1 gives false and leaves the output as it
    // was.
    EXPECT_FALSE(meta.GetArrayItem(kXMP_NS_dc, "subject", -1, &v, nullptr));
    EXPECT_EQ(v, "keep");
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_dc, "absent"), 0);
}

TEST(Qualifiers, SetGetDelete) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "Label", "red");
    // Type is set before language on purpose, to show that the final order does not come from the
    // order of the calls.
    meta.SetQualifier(kXMP_NS_xmp, "Label", kXMP_NS_rdf, "type", "t");
    meta.SetQualifier(kXMP_NS_xmp, "Label", kXMP_NS_xml, "lang", "en");
    meta.SetQualifier(kXMP_NS_xmp, "Label", kXMP_NS_xmpidq, "Scheme", "s", kXMP_PropValueIsURI);
    XMP_OptionBits opts = 0;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmp, "Label", nullptr, &opts));
    EXPECT_EQ(opts, kXMP_PropHasQualifiers | kXMP_PropHasLang | kXMP_PropHasType);
    std::string v;
    ASSERT_TRUE(meta.GetQualifier(kXMP_NS_xmp, "Label", kXMP_NS_xmpidq, "Scheme", &v, &opts));
    EXPECT_EQ(v, "s");
    // The qualifier keeps the URI bit it was given and gains the bit that marks it as a qualifier.
    EXPECT_EQ(opts, kXMP_PropIsQualifier | kXMP_PropValueIsURI);
    // xml:lang is kept first and rdf:type second whatever the order of setting.
    std::string path;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmp, "Label/?xml:lang", &v, nullptr));
    // Iterating over the children of a simple property visits its qualifiers. With just the leaf
    // name, the path comes back as "?xml:lang", without the leading "Label/".
    TXMPIterator it(meta, kXMP_NS_xmp, "Label", kXMP_IterJustChildren | kXMP_IterJustLeafName);
    std::vector<std::string> order;
    while (it.Next(nullptr, &path))
        order.push_back(path);
    EXPECT_EQ(order, (std::vector<std::string>{"?xml:lang", "?rdf:type", "?xmpidq:Scheme"}));
    meta.DeleteQualifier(kXMP_NS_xmp, "Label", kXMP_NS_xml, "lang");
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmp, "Label", nullptr, &opts));
    // Two qualifiers remain, so the general bit stays and just the language bit is cleared.
    EXPECT_EQ(opts, kXMP_PropHasQualifiers | kXMP_PropHasType);
    EXPECT_FALSE(meta.DoesQualifierExist(kXMP_NS_xmp, "Label", kXMP_NS_xml, "lang"));
    EXPECT_TRUE(meta.DoesQualifierExist(kXMP_NS_xmp, "Label", kXMP_NS_rdf, "type"));
}

TEST(LocalizedText, FallbackAndDefault) {
    TXMPMeta meta;
    meta.SetLocalizedText(kXMP_NS_dc, "title", "en", "en-US", "Color");
    // The first language also fills x-default, kept first.
    std::string lang, v;
    ASSERT_TRUE(meta.GetArrayItem(kXMP_NS_dc, "title", 1, &v, nullptr));
    EXPECT_EQ(v, "Color");
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_dc, "title[1]/?xml:lang", &lang, nullptr));
    EXPECT_EQ(lang, "x-default");
    // Adding a second English variant leaves x-default at "Color": it is tied to the first
    // language by value, not to whichever one was set last.
    meta.SetLocalizedText(kXMP_NS_dc, "title", "en", "en-GB", "Colour");
    meta.SetLocalizedText(kXMP_NS_dc, "title", "", "fr", "Couleur");

    struct Row {
        const char* generic;
        const char* specific;
        const char* lang;
        const char* value;
    };
    // The rows go down the fallback steps. An exact match comes first, ignoring case. Then comes
    // the generic language: "en-AU" takes en-us, the first English item, and "fr-CA" takes fr.
    // With neither, as for "de-DE", x-default is returned. The returned language shows which item
    // was chosen.
    const Row rows[] = {
        {"en", "en-GB", "en-gb", "Colour"},    {"", "EN-gb", "en-gb", "Colour"},
        {"en", "en-AU", "en-us", "Color"},     {"fr", "fr-CA", "fr", "Couleur"},
        {"de", "de-DE", "x-default", "Color"}, {nullptr, "x-default", "x-default", "Color"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.specific);
        ASSERT_TRUE(meta.GetLocalizedText(kXMP_NS_dc, "title", row.generic, row.specific, &lang, &v,
                                          nullptr));
        EXPECT_EQ(lang, row.lang);
        EXPECT_EQ(v, row.value);
    }
    // x-default follows the language it was filled from while they agree.
    meta.SetLocalizedText(kXMP_NS_dc, "title", "en", "en-US", "Hue");
    ASSERT_TRUE(
        meta.GetLocalizedText(kXMP_NS_dc, "title", nullptr, "x-default", &lang, &v, nullptr));
    EXPECT_EQ(v, "Hue");
    // Once x-default has its own text it no longer equals the en-US text "Hue", so the change to
    // "Tint" that follows must leave it alone.
    meta.SetLocalizedText(kXMP_NS_dc, "title", nullptr, "x-default", "Default");
    meta.SetLocalizedText(kXMP_NS_dc, "title", "en", "en-US", "Tint");
    ASSERT_TRUE(
        meta.GetLocalizedText(kXMP_NS_dc, "title", nullptr, "x-default", &lang, &v, nullptr));
    EXPECT_EQ(v, "Default");
    // The items are x-default, en-us, en-gb and fr. The repeated calls for en-US and x-default
    // replaced their items and added none.
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_dc, "title"), 4);
    EXPECT_FALSE(meta.GetLocalizedText(kXMP_NS_dc, "absent", "", "en", &lang, &v, nullptr));
}

}  // namespace
