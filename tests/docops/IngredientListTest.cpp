// The ingredient record, its key, and the ingredient list read from and written back to
// xmpMM:Ingredients, with whatever an item holds beyond the record's fields.
#include <functional>
#include <string>
#include <utility>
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

// Takes a plain number so that tests can ask for fields outside the enum. The text starts as
// "stale", which proves that the getter overwrites its output even when it has nothing to return.
std::string Get(const R& record, int field) {
    std::string out = "stale";
    record.GetIngredientField(&out, static_cast<R::_ingredientFieldEnum>(field));
    return out;
}

std::string Li(const std::string& fields) {
    return "<rdf:li rdf:parseType='Resource'>" + fields + "</rdf:li>";
}

std::string Ingredients(const std::string& items) {
    return "<xmpMM:Ingredients><rdf:Bag>" + items + "</rdf:Bag></xmpMM:Ingredients>";
}

// The value goes into the XML unescaped, so it has to be valid element content already.
std::string StRef(const char* name, const std::string& value) {
    return std::string("<stRef:") + name + ">" + value + "</stRef:" + name + ">";
}

// Returns the keys in list order, and checks on the way that the key each record is filed under
// equals the key field stored in the record.
std::vector<std::string> Keys(XMPDocOpsTemporal* doc) {
    std::vector<std::string> keys;
    for (auto it = doc->IngredientListIteratorBegin(); it != doc->IngredientListIteratorEnd();
         ++it) {
        EXPECT_EQ(it->first, Get(it->second, R::kIngredientField_IngredientKey));
        keys.push_back(it->first);
    }
    return keys;
}

// Opens meta, marks the list changed and saves, so that xmpMM:Ingredients is rewritten.
void Rewrite(TXMPMeta* meta) {
    // Nothing walks the list before it is marked as changed. The items must still survive the
    // save, so the document has to read them from the packet before it writes.
    XMPDocOpsTemporal doc;
    doc.OpenXMP(meta, "video/mp4");
    doc.IngredientListChanged();
    doc.PrepareForSave("video/mp4");
}

// In the order of the field numbers, starting at 2, because field 1 is the key and isn't written
// to the packet. Field f is therefore kNames[f - 2]: toPart, field 12, is at index 10.
constexpr const char* kNames[] = {"instanceID",
                                  "documentID",
                                  "versionID",
                                  "renditionClass",
                                  "renditionParams",
                                  "manager",
                                  "managerVariant",
                                  "manageTo",
                                  "manageUI",
                                  "fromPart",
                                  "toPart",
                                  "partMapping",
                                  "linkForm",
                                  "linkCategory",
                                  "filePath",
                                  "alternatePaths",
                                  "lastModifyDate",
                                  "placedXResolution",
                                  "placedYResolution",
                                  "placedResolutionUnit",
                                  "maskMarkers"};

// One ingredient, xmp.iid:A, and its copy in the pantry.
TXMPMeta OneIngredientAndItsCopy() {
    // The item has no toPart, so its key is "xmp.iid:A/time:0".
    return Packet(
        Ingredients(Li(StRef("instanceID", "xmp.iid:A"))) +
        "<xmpMM:Pantry><rdf:Bag><rdf:li rdf:parseType='Resource'>"
        "<xmpMM:InstanceID>xmp.iid:A</xmpMM:InstanceID></rdf:li></rdf:Bag></xmpMM:Pantry>");
}

}  // namespace

TEST(IngredientRecord, FieldsByNumberAndIndependentCopies) {
    std::vector<std::string> t;
    for (int f = 1; f <= 22; ++f) {
        t.push_back("text " + std::to_string(f));
    }
    // The constructor takes its 22 texts in the order of the field numbers, so field f must return
    // t[f - 1].
    R record(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
             t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(),
             t[12].c_str(), t[13].c_str(), t[14].c_str(), t[15].c_str(), t[16].c_str(),
             t[17].c_str(), t[18].c_str(), t[19].c_str(), t[20].c_str(), t[21].c_str());
    for (int f = 1; f <= 22; ++f) {
        EXPECT_EQ(Get(record, f), t[f - 1]) << f;
    }
    // The numbers just below and just above the valid range read as empty text.
    EXPECT_EQ(Get(record, 0), "");
    EXPECT_EQ(Get(record, 23), "");

    R copy = record;
    copy.SetIngredientField(R::kIngredientField_ToPart, "time:5");
    // Setting a field outside the range does nothing, and setting a null text below stores an
    // empty one.
    copy.SetIngredientField(static_cast<R::_ingredientFieldEnum>(0), "ignored");
    copy.SetIngredientField(static_cast<R::_ingredientFieldEnum>(23), "ignored");
    copy.SetIngredientField(R::kIngredientField_MaskMarkers, nullptr);
    EXPECT_EQ(Get(copy, R::kIngredientField_ToPart), "time:5");
    EXPECT_EQ(Get(copy, R::kIngredientField_MaskMarkers), "");
    // Each record holds its own texts, so the edit of the copy doesn't reach the original.
    EXPECT_EQ(Get(record, R::kIngredientField_ToPart), t[11]);
    // This includes field 1: changing the to-part through the setter doesn't rebuild the key,
    // which still reads "text 1".
    for (int f = 1; f <= 22; ++f) {
        if (f != R::kIngredientField_ToPart && f != R::kIngredientField_MaskMarkers) {
            EXPECT_EQ(Get(copy, f), t[f - 1]) << f;
        }
    }
}

TEST(IngredientKey, BuiltFromInstanceIDAndToPart) {
    // The to-part is brought to one form for the key. One frame at 25 per second is 10160640000
    // ticks and 50 frames are 2 s, hence "time:10160640000f254016000000d2". The "r" form gives an
    // end, so "3r5" becomes 3 with duration 5 - 3 = 2. Text before "time:" is skipped, a missing
    // or unreadable to-part counts as "time:0", and without an instance ID the slash goes too.
    struct Row {
        const char* instanceID;
        const char* toPart;  // nullptr: no toPart field
        const char* key;
    } rows[] = {
        {"xmp.iid:A", "time:60d60", "xmp.iid:A/time:60d60"},
        {"xmp.iid:A", nullptr, "xmp.iid:A/time:0"},
        {"xmp.iid:A", "time:1f25d50f25", "xmp.iid:A/time:10160640000f254016000000d2"},
        {"xmp.iid:A", "time:3r5", "xmp.iid:A/time:3d2"},
        {"xmp.iid:A", "/content/time:7", "xmp.iid:A/time:7"},
        {"xmp.iid:A", "no time here", "xmp.iid:A/time:0"},
        {nullptr, "time:1d2", "time:1d2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // A null row value leaves the field out of the item, which is a different input from an
        // empty field.
        std::string fields;
        if (row.instanceID != nullptr) {
            fields += StRef("instanceID", row.instanceID);
        }
        if (row.toPart != nullptr) {
            fields += StRef("toPart", row.toPart);
        }
        TXMPMeta meta = Packet(Ingredients(Li(fields)));
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&meta, "video/mp4");
        EXPECT_EQ(Keys(&doc), std::vector<std::string>{row.key});
    }
}

TEST(IngredientList, WrittenInKeyOrderWithEqualKeysInReadOrder) {
    // Read B, A (first), A (second); written A, A, B, both A records kept.
    TXMPMeta meta = Packet(
        Ingredients(Li(StRef("instanceID", "xmp.iid:B") + StRef("filePath", "b.mov")) +
                    Li(StRef("instanceID", "xmp.iid:A") + StRef("filePath", "a-first.mov")) +
                    Li(StRef("instanceID", "xmp.iid:A") + StRef("filePath", "a-second.mov"))));
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // Two records may share a key. Neither replaces the other, and they keep the order in which
    // they were read.
    EXPECT_EQ(Keys(&doc), (std::vector<std::string>{"xmp.iid:A/time:0", "xmp.iid:A/time:0",
                                                    "xmp.iid:B/time:0"}));
    doc.IngredientListChanged();
    doc.PrepareForSave("video/mp4");
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpMM, "Ingredients"), 3);
    EXPECT_EQ(Field(meta, "Ingredients", 1, kXMP_NS_stRef, "filePath"), "a-first.mov");
    EXPECT_EQ(Field(meta, "Ingredients", 2, kXMP_NS_stRef, "filePath"), "a-second.mov");
    EXPECT_EQ(Field(meta, "Ingredients", 3, kXMP_NS_stRef, "filePath"), "b.mov");
    XMP_OptionBits form = 0;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpMM, "Ingredients", nullptr, &form));
    // Comparing the whole option word shows that the array is written as an unordered one, without
    // the bit for an ordered array.
    EXPECT_EQ(form, kXMP_PropValueIsArray);
}

TEST(IngredientList, EveryFieldSurvivesAndAnEmptyItemStaysAnEmptyStruct) {
    std::string full;
    for (const char* name : kNames) {
        full += StRef(name, std::string("v-") + name);
    }
    // The second item has no fields at all, the case where a rewrite could turn a struct into an
    // empty text.
    TXMPMeta meta = Packet(Ingredients(Li(full) + "<rdf:li rdf:parseType='Resource'/>"));
    const std::vector<std::string> before = Items(meta, "Ingredients");
    Rewrite(&meta);

    // Key order: the empty item ("time:0") comes before "v-instanceID/time:0".
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpMM, "Ingredients"), 2);
    XMP_OptionBits form = 0;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpMM, "Ingredients[1]", nullptr, &form));
    EXPECT_EQ(form, kXMP_PropValueIsStruct);
    // The rewrite puts the items in key order, which moves the empty one to the front, so both
    // sides are sorted before they are compared.
    EXPECT_EQ(Sorted(Items(meta, "Ingredients")), Sorted(before));

    // A new document reads what was written, so the fields below come from the packet and not from
    // a list still in memory.
    XMPDocOpsTemporal fresh;
    fresh.OpenXMP(&meta, "video/mp4");
    auto it = fresh.IngredientListIteratorBegin();
    EXPECT_EQ(it->first, "time:0");
    ++it;
    ASSERT_NE(it, fresh.IngredientListIteratorEnd());
    EXPECT_EQ(it->first, "v-instanceID/time:0");
    for (int f = 2; f <= 22; ++f) {
        EXPECT_EQ(Get(it->second, f), std::string("v-") + kNames[f - 2]);
    }
}

TEST(IngredientList, DocumentWithoutIngredients) {
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "video/mp4");
    EXPECT_EQ(doc.IngredientListIteratorBegin(), doc.IngredientListIteratorEnd());
    // Marking an empty list as changed must not create an empty array at the save.
    doc.IngredientListChanged();
    doc.PrepareForSave("video/mp4");
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpMM, "Ingredients"));
}

TEST(IngredientList, ClearOnAnUnreadDocumentRemovesBothArrays) {
    TXMPMeta meta = OneIngredientAndItsCopy();
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // The list was not read before this call. If the clear only emptied the list in memory, a
    // later read could bring the old items back, and the walk below would find them.
    doc.ClearIngredients();
    EXPECT_EQ(doc.IngredientListIteratorBegin(), doc.IngredientListIteratorEnd());
    EXPECT_TRUE(doc.IsDirty());
    // The pantry has to go as well, since its copy was there for the ingredient just cleared.
    doc.PrepareForSave("video/mp4");
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpMM, "Ingredients"));
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpMM, "Pantry"));
}

// What another program wrote into an item: its own fields, stRef fields without a slot,
// an array, a URI and a qualifier. None of it is lost when the list is rewritten.
TEST(IngredientList, CarriesWhatTheRecordHasNoSlotFor) {
    // Each field here is something a plain text slot can't hold: an array in alternatePaths, a URI
    // in filePath, a qualifier on fromPart, plus lastURL and ex:note, which have no slot.
    const std::string rich =
        StRef("instanceID", "xmp.iid:rich") + StRef("toPart", "time:0d5") +
        StRef("lastURL", "http://example.com/a.mov") +
        "<stRef:alternatePaths><rdf:Seq><rdf:li>p1.mov</rdf:li><rdf:li>p2.mov</rdf:li>"
        "</rdf:Seq></stRef:alternatePaths>"
        "<stRef:filePath rdf:resource='file:///a.mov'/>"
        "<stRef:fromPart><rdf:Description><rdf:value>time:0d5</rdf:value>"
        "<ex:why>trimmed</ex:why></rdf:Description></stRef:fromPart>"
        "<ex:note>kept by another tool</ex:note>";
    // Its key starts with "xmp.iid:plain", which sorts before "xmp.iid:rich". The items are thus
    // in key order from the start, and the dumps can be compared without sorting.
    const std::string plain = StRef("instanceID", "xmp.iid:plain") + StRef("manager", "m");
    TXMPMeta meta = Packet(Ingredients(Li(plain) + Li(rich)));
    const std::vector<std::string> before = Items(meta, "Ingredients");
    ASSERT_EQ(before.size(), 2u);

    // Walked, marked changed and saved without an edit: every item as it was.
    Rewrite(&meta);
    EXPECT_EQ(Items(meta, "Ingredients"), before);

    // An edit replaces the fields set and nothing else.
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    auto rec = doc.IngredientListIteratorBegin();
    ++rec;  // "xmp.iid:rich/time:0d5"
    ASSERT_EQ(rec->first, "xmp.iid:rich/time:0d5");
    // An array reads as empty text, the URI as its address and the qualified value without its
    // qualifier. The record shows less than the item holds, so the rest must be carried
    // separately.
    EXPECT_EQ(Get(rec->second, R::kIngredientField_AlternatePaths), "");
    EXPECT_EQ(Get(rec->second, R::kIngredientField_FilePath), "file:///a.mov");
    EXPECT_EQ(Get(rec->second, R::kIngredientField_FromPart), "time:0d5");
    rec->second.SetIngredientField(R::kIngredientField_ManageTo, "http://example.com/asset");
    // The slot already reads as empty, but setting it still counts as an edit. This is what
    // removes the array; an untouched slot would leave it in place.
    rec->second.SetIngredientField(R::kIngredientField_AlternatePaths, "");
    rec->second.SetIngredientField(R::kIngredientField_FromPart, "time:1d4");
    doc.IngredientListChanged();
    doc.PrepareForSave("video/mp4");

    // The item as it was, less the array emptied, with the edited from-part (now a plain
    // text, its qualifier gone with its old value) and the new manageTo.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Cuts the old dump into lines, each kept with its line break, which the search relies on.
    // Matching by prefix drops the array together with its items and the from-part together with
    // its qualifier.
    while (pos < before[1].size()) {
        const std::size_t end = before[1].find('\n', pos) + 1;
        const std::string line = before[1].substr(pos, end - pos);
        if (line.rfind("/stRef:alternatePaths", 0) != 0 && line.rfind("/stRef:fromPart", 0) != 0) {
            lines.push_back(line);
        }
        pos = end;
    }
    // The 0 at the end is the option word of a plain text without qualifiers.
    lines.push_back("/stRef:fromPart = \"time:1d4\" 0\n");
    lines.push_back("/stRef:manageTo = \"http://example.com/asset\" 0\n");
    std::string expected;
    // The dump lists an item's fields in sorted order, so the new lines have to be sorted into the
    // expected text and not just appended.
    for (const std::string& line : Sorted(lines)) {
        expected += line;
    }
    const std::vector<std::string> after = Items(meta, "Ingredients");
    ASSERT_EQ(after.size(), 2u);
    // The edit was made in the other record, so this item must match its old dump exactly.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], expected);
    EXPECT_EQ(Field(meta, "Ingredients", 2, kXMP_NS_stRef, "manageTo"), "http://example.com/asset");
    EXPECT_EQ(Field(meta, "Ingredients", 2, kXMP_NS_stRef, "fromPart"), "time:1d4");
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpMM, "Ingredients[2]/stRef:alternatePaths"));
    EXPECT_EQ(Field(meta, "Ingredients", 2, "http://example.com/ns/other-tool/", "note"),
              "kept by another tool");
    EXPECT_EQ(Field(meta, "Ingredients", 2, kXMP_NS_stRef, "lastURL"), "http://example.com/a.mov");
    XMP_OptionBits form = 0;
    // filePath was read but never set, so it has to keep its URI form and not come back as plain
    // text.
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpMM, "Ingredients[2]/stRef:filePath", nullptr, &form));
    EXPECT_EQ(form, kXMP_PropValueIsURI);
}

// A read that fails leaves the list unread: the next call reads again rather than handing
// out a list that a save would write over the packet.
TEST(IngredientList, FailedReadLeavesTheListUnread) {
    TXMPMeta meta = Packet("<xmpMM:Ingredients>not an array</xmpMM:Ingredients>");
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    EXPECT_THROW(doc.IngredientListIteratorBegin(), XMP_Error);
    // The second call must fail like the first. If the failed read had marked the list as read,
    // this call would return an empty list.
    EXPECT_THROW(doc.IngredientListIteratorBegin(), XMP_Error);
    // Clearing has to read the list too, so it fails in the same way, and the flag below shows
    // that it changed nothing before it threw.
    EXPECT_THROW(doc.ClearIngredients(), XMP_Error);
    EXPECT_FALSE(doc.IsDirty());
    // With the list unread and unchanged, the save leaves the property alone, and its text is
    // still there afterwards.
    doc.PrepareForSave("video/mp4");
    std::string value;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpMM, "Ingredients", &value, nullptr));
    EXPECT_EQ(value, "not an array");
}

TEST(IngredientList, StripReturnsBothListsToUnread) {
    TXMPMeta meta = OneIngredientAndItsCopy();
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // Walking the list first makes sure that there are records in memory for the strip to forget.
    ASSERT_NE(doc.IngredientListIteratorBegin(), doc.IngredientListIteratorEnd());
    doc.StripXMPExceptInstanceID();
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpMM, "Ingredients"));
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpMM, "Pantry"));
    // This call reads the stripped packet afresh. Records kept from before the strip would make
    // the range non-empty.
    EXPECT_EQ(doc.IngredientListIteratorBegin(), doc.IngredientListIteratorEnd());
    EXPECT_FALSE(doc.IsDirty());
}

TEST(IngredientList, UnboundDocumentIsRefused) {
    XMPDocOpsTemporal doc;
    TXMPMeta templ;
    // Each call is paired with the member name its error message must contain, so a refusal coming
    // from some inner helper under another name would be noticed.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"IngredientListIteratorBegin", [&] { doc.IngredientListIteratorBegin(); }},
        {"IngredientListIteratorEnd", [&] { doc.IngredientListIteratorEnd(); }},
        {"ClearIngredients", [&] { doc.ClearIngredients(); }},
        {"IngredientListChanged", [&] { doc.IngredientListChanged(); }},
        {"PantryListChanged", [&] { doc.PantryListChanged(); }},
        {"ApplyTemplateToPantry", [&] { doc.ApplyTemplateToPantry(templ, 0); }},
    };
    for (const auto& call : calls) {
        ExpectError(call.second, kXMPErr_BadParam, {call.first});
    }
}
