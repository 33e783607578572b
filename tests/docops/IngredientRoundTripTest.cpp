// Packets written by other tools keep every ingredient and pantry item, field by field, when
// both lists are read, marked changed and written back. Samples are read in place from the
// shared sample folder (skipped with a message when it is absent) and from tests/data; one
// packet is written by ExifTool at test time (skipped when ExifTool is absent).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ExifTool.hpp"
#include "PacketFixtures.hpp"

using teshtemporalxmp::XMPDocOpsTemporal;
using namespace docops_test;
namespace fs = std::filesystem;

namespace {

// Reads and rewrites both lists of the packet in file, and checks that the items (taken as
// a multiset: the lists are written in key order) are what they were. Returns the number
// of ingredient and pantry items compared.
int ExpectLossless(const fs::path& file) {
    SCOPED_TRACE(file.filename().string());
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    const std::vector<std::string> ingredients = Sorted(Items(meta, "Ingredients"));
    const std::vector<std::string> pantry = Sorted(Items(meta, "Pantry"));

    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    doc.IngredientListChanged();
    doc.PantryListChanged();
    doc.PrepareForSave("video/mp4");
    EXPECT_EQ(Sorted(Items(meta, "Ingredients")), ingredients);
    EXPECT_EQ(Sorted(Items(meta, "Pantry")), pantry);

    // And the packet written out reads back to the same items.
    std::string text;
    meta.SerializeToBuffer(&text);
    TXMPMeta reread(text.data(), static_cast<XMP_StringLen>(text.size()));
    EXPECT_EQ(Sorted(Items(reread, "Ingredients")), ingredients);
    EXPECT_EQ(Sorted(Items(reread, "Pantry")), pantry);
    return static_cast<int>(ingredients.size() + pantry.size());
}

int ExpectLosslessFolder(const fs::path& dir, int* files) {
    int items = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".xmp") {
            items += ExpectLossless(e.path());
            ++*files;
        }
    }
    return items;
}

}  // namespace

TEST(IngredientRoundTrip, SamplesOfOtherWritersLoseNothing) {
    int files = 0;
    int items = ExpectLosslessFolder(TTX_TEST_DATA_DIR, &files);
    const fs::path shared(TTX_SHARED_SAMPLES_DIR);
    if (!fs::is_directory(shared)) {
        GTEST_SKIP() << "shared samples absent: " << shared << " (tests/data checked: " << files
                     << " files)";
    }
    items += ExpectLosslessFolder(shared / "exiftool", &files);
    items += ExpectLosslessFolder(shared / "real", &files);
    EXPECT_GE(files, 20);
    EXPECT_GE(items, 20);
}

// ExifTool writes stRef fields the record has no slot for, alternatePaths as an array, and
// pantry items without an InstanceID.
TEST(IngredientRoundTrip, WhatExifToolWritesLosesNothing) {
    if (!ttx_test::HaveExifTool()) {
        GTEST_SKIP() << ttx_test::kNoExifTool;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("ttx-ingredients-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "written-by-exiftool.xmp";
    const std::string command =
        "exiftool -q -m -o '" + file.string() +
        "' '-XMP-xmpMM:InstanceID=xmp.iid:parent' "
        "'-XMP-xmpMM:Ingredients=[{InstanceID=xmp.iid:b,DocumentID=xmp.did:b,"
        "AlternatePaths=[b1.mov,b2.mov],LastURL=http://example.com/b.mov,"
        "OriginalDocumentID=xmp.did:b0,ToPart=time:0d5,FromPart=time:10d5,MaskMarkers=All},"
        "{InstanceID=xmp.iid:a,ToPart=time:5d5,PartMapping=linear-reversed,ManageTo=http://x/a}]' "
        "'-XMP-xmpMM:Pantry=[{InstanceID=xmp.iid:b,DocumentID=xmp.did:b,XMP-dc:Title=Bee},"
        "{DocumentID=xmp.did:loose,XMP-dc:Title=No instance},{InstanceID=xmp.iid:a}]' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(fs::exists(file));
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpMM, "Ingredients"), 2);
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry"), 3);
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpMM, "Ingredients[1]/stRef:alternatePaths"), 2);
    EXPECT_EQ(ExpectLossless(file), 5);
    fs::remove_all(dir);
}
