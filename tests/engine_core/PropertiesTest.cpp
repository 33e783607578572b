// Simple properties, struct fields and arrays through the public members.

#include <gtest/gtest.h>

#include <velmorxmp/VelmorXMP.hpp>

namespace {

TEST(Properties, SetGetAndForms) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmp, "CreatorTool", "vx");
    std::string value;
    XMP_OptionBits opts = 99;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmp, "xmp:CreatorTool", &value, &opts));
    EXPECT_EQ(value, "vx");
    EXPECT_EQ(opts, 0u);

    meta.SetProperty(kXMP_NS_xmp, "BaseURL", "http://x", kXMP_PropValueIsURI);
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmp, "BaseURL", &value, &opts));
    EXPECT_EQ(opts, kXMP_PropValueIsURI);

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

TEST(Properties, StructItemsAppendedAndRead) {
    TXMPMeta meta;
    for (int i = 1; i <= 3; ++i) {
        meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr,
                             kXMP_PropValueIsStruct);
        std::string item;
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", i, &item);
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
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", -1, &path);
    EXPECT_EQ(path, "Tracks[last()]");
}

}  // namespace
