// Adding ingredients (records, the clone in the pantry, the nested copies brought along) and
// removing them again, seen through the lists and through the packet a save writes.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "PacketFixtures.hpp"

using teshtemporalxmp::XMP_internalIngredient;
using teshtemporalxmp::XMPDocOpsTemporal;
using namespace docops_test;

namespace {

using R = XMP_internalIngredient;
// The tests count in whole seconds and multiply by this, since the calls take ticks.
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
// Stands for a time that isn't given. As a duration it leaves out the "d" piece: start 100 with an
// open duration is written "time:100".
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;
using Strings = std::vector<std::string>;

std::string Get(const R& record, R::_ingredientFieldEnum field) {
    std::string out;
    record.GetIngredientField(&out, field);
    return out;
}

// Collects pointers to the records in list order, so index 0 is the record with the lowest key.
// They point into the document's own list, so take them again after adding or removing an
// ingredient.
std::vector<const R*> Records(XMPDocOpsTemporal* doc) {
    std::vector<const R*> out;
    for (auto it = doc->IngredientListIteratorBegin(); it != doc->IngredientListIteratorEnd();
         ++it) {
        out.push_back(&it->second);
    }
    return out;
}

// A clip with an InstanceID, a title, and a pantry holding two nested copies.
TXMPMeta Clip() {
    // Only n1 is placed by the clip's Ingredients; n2 sits in the pantry unused. Finding n2 in a
    // saved pantry therefore shows that an add without clipping brings nested copies along whether
    // or not they are placed.
    return Packet(
        "<xmpMM:InstanceID>xmp.iid:clip</xmpMM:InstanceID><dc:title><rdf:Alt>"
        "<rdf:li xml:lang='x-default'>Clip</rdf:li></rdf:Alt></dc:title>"
        "<xmpMM:Ingredients><rdf:Bag><rdf:li rdf:parseType='Resource'>"
        "<stRef:instanceID>xmp.iid:n1</stRef:instanceID><stRef:toPart>time:0d5</stRef:toPart>"
        "</rdf:li></rdf:Bag></xmpMM:Ingredients>"
        "<xmpMM:Pantry><rdf:Bag>"
        "<rdf:li rdf:parseType='Resource'><xmpMM:InstanceID>xmp.iid:n1</xmpMM:InstanceID></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><xmpMM:InstanceID>xmp.iid:n2</xmpMM:InstanceID></rdf:li>"
        "</rdf:Bag></xmpMM:Pantry>");
}

}  // namespace

// The same document placed twice: two records, one pantry copy, which goes with the second
// removal only.
TEST(AddIngredient, SameDocumentTwiceThenRemovedTwice) {
    const TXMPMeta clip = Clip();
    Composer c;
    // The times are to-start, to-duration, from-start and from-duration. Both adds use the same 14
    // s of the clip and differ only in where they put it, 0 s and 28 s, which is enough to give
    // them different keys.
    c.doc.AddIngredientXMPTemporal(clip, 0, 14 * kSecond, 0, 14 * kSecond, "clip.mov", "", nullptr);
    c.doc.AddIngredientXMPTemporal(clip, 28 * kSecond, 14 * kSecond, 0, 14 * kSecond, "clip.mov",
                                   "", nullptr);
    std::vector<std::string> keys;
    for (auto it = c.doc.IngredientListIteratorBegin(); it != c.doc.IngredientListIteratorEnd();
         ++it) {
        keys.push_back(it->first);
    }
    // A key is the instance ID, a slash and the to-part, and the list is ordered by that text:
    // "0d14" comes before "28d14".
    EXPECT_EQ(keys, (Strings{"xmp.iid:clip/time:0d14", "xmp.iid:clip/time:28d14"}));
    EXPECT_EQ(SavedPantry(&c.doc, c.meta), (Strings{"xmp.iid:clip", "xmp.iid:n1", "xmp.iid:n2"}));

    // Drops the record at 0 s. The one at 28 s still names xmp.iid:clip, so the clip's pantry copy
    // has to stay.
    c.doc.RemoveIngredient(c.doc.IngredientListIteratorBegin());
    EXPECT_EQ(SavedPantry(&c.doc, c.meta), (Strings{"xmp.iid:clip", "xmp.iid:n1", "xmp.iid:n2"}));
    // The index counts from 1, so this is the one record left. With it goes the last reference to
    // the clip, and the clip's copy leaves the pantry.
    c.doc.RemoveIngredient(1);
    EXPECT_EQ(c.doc.IngredientListIteratorBegin(), c.doc.IngredientListIteratorEnd());
    // Removal takes out the copy of the removed document itself. The nested copies n1 and n2 that
    // came with it stay behind, though no record names them.
    EXPECT_EQ(SavedPantry(&c.doc, c.meta), (Strings{"xmp.iid:n1", "xmp.iid:n2"}));
    // Saving an empty list deletes the property instead of writing an array with no items.
    EXPECT_FALSE(c.meta.DoesPropertyExist(kXMP_NS_xmpMM, "Ingredients"));
}

TEST(AddIngredient, NegativeDurationsTurnRoundAndFlipTheMapping) {
    // Times are in seconds. A negative duration runs back from its start, so 100 with -10 covers
    // 90 to 100 and is stored as "time:90d10". One negative side flips the mapping, two cancel
    // out: 100/-10 with 20/-5 stays "linear". A null or empty mapping counts as "linear" before
    // the flip, "linear-reversed" flips back to "linear", and an unknown text such as "custom" is
    // kept as given.
    const struct {
        std::int64_t toStart, toDuration, fromStart, fromDuration;
        const char* mapping;
        const char *toPart, *fromPart, *storedMapping;
    } rows[] = {
        {100, -10, 0, 5, nullptr, "time:90d10", "time:0d5", "linear-reversed"},
        {100, -10, 20, -5, nullptr, "time:90d10", "time:15d5", "linear"},
        {100, 10, 20, -5, "linear-reversed", "time:100d10", "time:15d5", "linear"},
        {100, -10, 0, 5, "", "time:90d10", "time:0d5", "linear-reversed"},
        {100, -10, 0, 5, "custom", "time:90d10", "time:0d5", "custom"},
        {100, kOpen, 0, kOpen, nullptr, "time:100", "time:0", "linear"},
    };
    const TXMPMeta clip = Clip();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.toPart + std::string(" ") + row.storedMapping);
        // A new document for each row, so that record 0 below is the one this row added.
        Composer c;
        // The open marker must go through as it is; multiplied like a number of seconds it would
        // no longer be the marker.
        const auto ticks = [](std::int64_t s) { return s == kOpen ? kOpen : s * kSecond; };
        c.doc.AddIngredientXMPTemporal(clip, ticks(row.toStart), ticks(row.toDuration),
                                       ticks(row.fromStart), ticks(row.fromDuration), nullptr,
                                       nullptr, row.mapping);
        // The at() call throws when the add left no record, which fails the test instead of
        // reading past the end of the vector.
        const R& r = *Records(&c.doc).at(0);
        EXPECT_EQ(Get(r, R::kIngredientField_ToPart), row.toPart);
        EXPECT_EQ(Get(r, R::kIngredientField_FromPart), row.fromPart);
        EXPECT_EQ(Get(r, R::kIngredientField_PartMapping), row.storedMapping);
    }
}

TEST(AddIngredient, TimesAreWrittenAtTheirRates) {
    const TXMPMeta clip = Clip();
    Composer c;
    // One frame at 25 per second is 254016000000 / 25 = 10160640000 ticks, with no remainder, so
    // whole frames convert exactly.
    const std::int64_t frame = kSecond / 25;
    // In this overload each time is followed by its rate as two numbers. The to-part is 100 and 50
    // frames at 25/1; the from-part starts at 7 s with rate 0/0 and has an open duration. The last
    // argument asks for the mask "All".
    c.doc.AddIngredientXMPTemporal(clip, 100 * frame, 25, 1, 50 * frame, 25, 1, 7 * kSecond, 0, 0,
                                   kOpen, 0, 0, "a.mov", "2026-01-02", "linear", true);
    const R& r = *Records(&c.doc).at(0);
    // A time with a rate is written as a frame count and that rate, while the 0/0 rate below gives
    // plain seconds.
    EXPECT_EQ(Get(r, R::kIngredientField_ToPart), "time:100f25d50f25");
    EXPECT_EQ(Get(r, R::kIngredientField_FromPart), "time:7");
    // The key doesn't keep the frame rate: 100 frames at 25 are 4 s and 50 frames are 2 s, hence
    // "time:4d2". Equal times written at different rates so get equal keys.
    EXPECT_EQ(Get(r, R::kIngredientField_IngredientKey), "xmp.iid:clip/time:4d2");
    EXPECT_EQ(Get(r, R::kIngredientField_MaskMarkers), "All");
    EXPECT_EQ(Get(r, R::kIngredientField_FilePath), "a.mov");
    EXPECT_EQ(Get(r, R::kIngredientField_LastModifyDate), "2026-01-02");
}

// An ingredient without an instance ID gets a new one, shared by its record and its pantry
// copy; the caller's object never changes. The copy has no pantry: its items are entries.
TEST(AddIngredient, NewInstanceIDOnTheCloneOnly) {
    TXMPMeta clip = Clip();
    // Without this property the add has to make an ID. The packet is serialized before and after
    // the call to show that the new ID doesn't leak into the caller's object.
    clip.DeleteProperty(kXMP_NS_xmpMM, "InstanceID");
    std::string before;
    clip.SerializeToBuffer(&before);

    Composer c;
    c.doc.AddIngredientXMP(clip, "time:0d5", "");
    const std::string id = Get(*Records(&c.doc).at(0), R::kIngredientField_InstanceID);
    // Searching from position 0 backwards makes this a test for the prefix. The prefix is 8
    // characters long, so the size check proves that something follows it.
    EXPECT_EQ(id.rfind("xmp.iid:", 0), 0u);
    EXPECT_GT(id.size(), 8u);
    std::string after;
    clip.SerializeToBuffer(&after);
    EXPECT_EQ(after, before);

    const Strings saved = SavedPantry(&c.doc, c.meta);
    // Three entries: the clip under its new ID, n1 and n2.
    ASSERT_EQ(saved.size(), 3u);
    std::string path;
    // The record's ID must also find the pantry entry. If record and copy had been given separate
    // new IDs, this lookup would fail.
    ASSERT_TRUE(XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(c.meta, id.c_str(), &path));
    TXMPMeta copy;
    XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&copy, c.meta, path.c_str());
    EXPECT_FALSE(copy.DoesPropertyExist(kXMP_NS_xmpMM, "Pantry"));
    EXPECT_TRUE(copy.DoesPropertyExist(kXMP_NS_dc, "title"));
    // n2 is found at the top level of the host's pantry, so dropping the clip's nested pantry
    // loses none of its items.
    EXPECT_TRUE(XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(c.meta, "xmp.iid:n2", &path));
}

// What AddIngredientXMP stores: its arguments, then the clone's own xmpMM properties for the
// texts not given (ManageTo into manageTo, ManageUI into manageUI, ...), and "None".
TEST(AddIngredient, TextsNotGivenAreReadFromTheIngredient) {
    // Pairs each record field with the xmpMM property it falls back to. The names don't always
    // match: LastModifyDate is read from "fileModTime", and some properties start with a capital
    // while others don't.
    const struct {
        R::_ingredientFieldEnum field;
        const char* property;
    } rows[] = {
        {R::kIngredientField_DocumentID, "DocumentID"},
        {R::kIngredientField_VersionID, "VersionID"},
        {R::kIngredientField_RenditionClass, "RenditionClass"},
        {R::kIngredientField_RenditionParams, "RenditionParams"},
        {R::kIngredientField_Manager, "Manager"},
        {R::kIngredientField_ManagerVariant, "ManagerVariant"},
        {R::kIngredientField_ManageTo, "ManageTo"},
        {R::kIngredientField_ManageUI, "ManageUI"},
        {R::kIngredientField_PartMapping, "partMapping"},
        {R::kIngredientField_LinkForm, "linkForm"},
        {R::kIngredientField_LinkCategory, "linkCategory"},
        {R::kIngredientField_FilePath, "filePath"},
        {R::kIngredientField_AlternatePaths, "alternatePaths"},
        {R::kIngredientField_LastModifyDate, "fileModTime"},
        {R::kIngredientField_PlacedXResolution, "placedXResolution"},
        {R::kIngredientField_PlacedYResolution, "placedYResolution"},
        {R::kIngredientField_PlacedResolutionUnit, "placedResolutionUnit"},
    };
    TXMPMeta clip = Clip();
    for (const auto& row : rows) {
        // Each property gets a text holding its own name, so a value that lands in the wrong field
        // shows up in the comparison.
        clip.SetProperty(kXMP_NS_xmpMM, row.property,
                         (std::string("read ") + row.property).c_str());
    }
    Composer c;
    // The first add gives just the two parts, the second also the eight texts from linkForm to the
    // resolution unit. Their to-parts start at 1 s and 9 s, which fixes the key order: records[0]
    // is the first add, records[1] the second.
    c.doc.AddIngredientXMP(clip, "time:1d2", "time:3d2");
    c.doc.AddIngredientXMP(clip, "time:9d2", "", "form", "category", "given.mov", "alt", "when",
                           "72", "73", "inch");
    const std::vector<const R*> records = Records(&c.doc);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(Get(*records[0], row.field), std::string("read ") + row.property);
    }
    EXPECT_EQ(Get(*records[0], R::kIngredientField_FromPart), "time:3d2");
    EXPECT_EQ(Get(*records[0], R::kIngredientField_MaskMarkers), "None");
    const Strings given = {"form", "category", "given.mov", "alt", "when", "72", "73", "inch"};
    // Runs parallel to the texts above, in the order of the arguments, so the two lists must be
    // changed together.
    const R::_ingredientFieldEnum givenFields[] = {
        R::kIngredientField_LinkForm,          R::kIngredientField_LinkCategory,
        R::kIngredientField_FilePath,          R::kIngredientField_AlternatePaths,
        R::kIngredientField_LastModifyDate,    R::kIngredientField_PlacedXResolution,
        R::kIngredientField_PlacedYResolution, R::kIngredientField_PlacedResolutionUnit};
    for (std::size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(Get(*records[1], givenFields[i]), given[i]);
    }
    // The fallback works field by field: the second add gave eight texts, yet manageUI, which has
    // no argument there, still comes from the clip.
    EXPECT_EQ(Get(*records[1], R::kIngredientField_ManageUI), "read ManageUI");
}

// A document whose InstanceID has a pantry entry already keeps that entry; the record is
// added all the same.
TEST(AddIngredient, AnIngredientAlreadyInThePantryKeepsItsEntry) {
    TXMPMeta clip = Clip();
    Composer c;
    c.doc.AddIngredientXMP(clip, "time:0d1", "");
    // The instance ID stays the same while the title changes, so the second add offers a different
    // document under an ID the pantry already knows.
    clip.SetLocalizedText(kXMP_NS_dc, "title", "", "x-default", "Changed since");
    c.doc.AddIngredientXMP(clip, "time:5d1", "");
    EXPECT_EQ(Records(&c.doc).size(), 2u);
    // Called for its save alone; the lookup below reads the packet, not the document's lists.
    SavedPantry(&c.doc, c.meta);
    std::string path, title;
    ASSERT_TRUE(
        XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(c.meta, "xmp.iid:clip", &path));
    // The path of the pantry entry is extended to the first item of the title inside it. "Clip"
    // there means the first copy was neither replaced nor merged.
    ASSERT_TRUE(
        c.meta.GetProperty(kXMP_NS_xmpMM, (path + "/dc:title[1]").c_str(), &title, nullptr));
    EXPECT_EQ(title, "Clip");
}

TEST(AddIngredient, AnAddNotesAMetadataChange) {
    Composer c;
    // Saves first, so that the document is clean and the history event read below can only come
    // from the add.
    c.doc.PrepareForSave("video/mp4");
    c.doc.AddIngredientXMP(Clip(), "time:0d1", "");
    EXPECT_TRUE(c.doc.IsDirty());
    c.doc.PrepareForSave("video/mp4");
    std::string changed;
    // The path picks the newest history event, the one written by the second save.
    ASSERT_TRUE(
        c.meta.GetProperty(kXMP_NS_xmpMM, "History[last()]/stEvt:changed", &changed, nullptr));
    EXPECT_EQ(changed, "/metadata");
}

TEST(AddIngredient, RefusedAndOutOfRangeCallsChangeNothing) {
    const TXMPMeta clip = Clip();
    TXMPMeta meta = Packet("<xmpMM:InstanceID>xmp.iid:host</xmpMM:InstanceID>");
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    ExpectError([&] { doc.AddIngredientXMP(clip, nullptr, ""); }, kXMPErr_BadParam,
                {"AddIngredientXMP", "toPart"});
    // An empty to-part passes the check that refused null above, so the error here is about the
    // from-part.
    ExpectError([&] { doc.AddIngredientXMP(clip, "", nullptr); }, kXMPErr_BadParam,
                {"AddIngredientXMP", "fromPart"});
    EXPECT_FALSE(doc.IsDirty());

    doc.AddIngredientXMP(clip, "time:0d1", "");
    doc.PrepareForSave("video/mp4");
    const Strings pantry = Items(meta, "Pantry");
    // With one record only index 1 is valid. These are the neighbours on both sides and the ends
    // of the 32-bit range; the lowest value is written as a subtraction because 2147483648 doesn't
    // fit in an int.
    for (const std::int32_t index : {0, -1, -2147483647 - 1, 2, 2147483647}) {
        SCOPED_TRACE(index);
        doc.RemoveIngredient(index);
        EXPECT_EQ(Records(&doc).size(), 1u);
        // Saving again after each call shows that neither the list nor the pantry in the packet
        // was touched.
        doc.PrepareForSave("video/mp4");
        EXPECT_EQ(Items(meta, "Pantry"), pantry);
    }
}

// The pantry copy of an added document is that document without its pantry, every other
// property whole (a real packet: many namespaces, structs, qualifiers).
TEST(AddIngredient, TheCopyIsTheIngredientWithoutItsPantry) {
    TXMPMeta ingredient;
    ingredient.ParseFromFile(TTX_TEST_DATA_DIR "/editor-export-3-markers-ingredients-pantry.xmp");
    // Without a pantry in the test packet the comparison below would pass without showing that one
    // is removed.
    ASSERT_GT(ingredient.CountArrayItems(kXMP_NS_xmpMM, "Pantry"), 0);
    std::string id;
    ASSERT_TRUE(ingredient.GetProperty(kXMP_NS_xmpMM, "InstanceID", &id, nullptr));
    TXMPMeta expected = ingredient.Clone();
    expected.DeleteProperty(kXMP_NS_xmpMM, "Pantry");

    Composer c;
    c.doc.AddIngredientXMP(ingredient, "time:0d1", "");
    c.doc.PrepareForSave("video/mp4");
    std::string path;
    ASSERT_TRUE(XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(c.meta, id.c_str(), &path));
    TXMPMeta copy;
    XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&copy, c.meta, path.c_str());
    // Lists each node's namespace, path, value and option bits, so a lost qualifier or a struct
    // turned into plain text makes the two texts differ.
    const auto listing = [](const TXMPMeta& meta) {
        std::string out, ns, node, value;
        XMP_OptionBits options = 0;
        TXMPIterator it(meta);
        while (it.Next(&ns, &node, &value, &options)) {
            out += ns + " " + node + " = " + value + " " + std::to_string(options) + "\n";
        }
        return out;
    };
    EXPECT_EQ(listing(copy), listing(expected));
}
