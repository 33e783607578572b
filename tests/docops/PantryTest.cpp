// The pantry list read from and written back to xmpMM:Pantry (flattened, de-duplicated,
// nothing lost), and the static lookup, extraction and template operations on a pantry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "PacketFixtures.hpp"

using teshtemporalxmp::XMPDocOpsTemporal;
using namespace docops_test;

namespace {

// Builds small packets from XML strings and checks what a document does to their pantry. The save
// tests open a packet, let an iterator call or PantryListChanged read the list, and compare the
// packet's items after PrepareForSave with those before. The document works on the caller's
// TXMPMeta, so results are read from that same object. Lookup and extraction are static and need
// no opened document, while the template test shows that the packet and the list can hold
// different contents.
std::string Item(const std::string& fields) {
    return "<rdf:li rdf:parseType='Resource'>" + fields + "</rdf:li>";
}

std::string Pantry(const std::string& items) {
    return "<xmpMM:Pantry><rdf:Bag>" + items + "</rdf:Bag></xmpMM:Pantry>";
}

std::string ID(const char* id) {
    return std::string("<xmpMM:InstanceID>") + id + "</xmpMM:InstanceID>";
}

std::string Doc(const char* id) {
    return std::string("<xmpMM:DocumentID>") + id + "</xmpMM:DocumentID>";
}

std::string Title(const char* title) {
    return std::string("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>") + title +
           "</rdf:li></rdf:Alt></dc:title>";
}

// Walks the array from index 1 in stored order. An item with no InstanceID yields "<absent>" and
// is not dropped, so positions in the result match positions in the array.
std::vector<std::string> PantryIDs(const TXMPMeta& meta) {
    std::vector<std::string> ids;
    for (XMP_Index i = 1; i <= meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry"); ++i) {
        ids.push_back(Field(meta, "Pantry", i, kXMP_NS_xmpMM, "InstanceID"));
    }
    return ids;
}

// Opens meta, walks its ingredients (which reads both lists) and saves.
void WalkAndSave(TXMPMeta* meta) {
    XMPDocOpsTemporal doc;
    doc.OpenXMP(meta, "video/mp4");
    // The body is empty because asking for the iterators does the reading. Nothing is marked
    // changed by hand here, so any rewrite the tests see follows from the read itself.
    for (auto it = doc.IngredientListIteratorBegin(); it != doc.IngredientListIteratorEnd(); ++it) {
    }
    doc.PrepareForSave("video/mp4");
}

using Strings = std::vector<std::string>;

}  // namespace

// The first of two items with the same InstanceID wins: c, b, b is stored as b, c, and the b that
// stays is the one with DocumentID first-b.
TEST(Pantry, StoredInInstanceIDOrderOneItemPerInstanceID) {
    TXMPMeta meta = Packet(Pantry(Item(ID("xmp.iid:c") + Doc("xmp.did:c")) +
                                  Item(ID("xmp.iid:b") + Doc("xmp.did:first-b")) +
                                  Item(ID("xmp.iid:b") + Doc("xmp.did:second-b"))));
    WalkAndSave(&meta);
    EXPECT_EQ(PantryIDs(meta), (Strings{"xmp.iid:b", "xmp.iid:c"}));
    EXPECT_EQ(Field(meta, "Pantry", 1, kXMP_NS_xmpMM, "DocumentID"), "xmp.did:first-b");
}

TEST(Pantry, NestedPantryIsFlattenedOnTheNextStore) {
    TXMPMeta meta = Packet(Pantry(
        Item(ID("xmp.iid:a") + Title("A") +
             Pantry(Item(ID("xmp.iid:c") + Title("C")) + Item(ID("xmp.iid:b") + Title("B"))))));
    WalkAndSave(&meta);
    EXPECT_EQ(PantryIDs(meta), (Strings{"xmp.iid:a", "xmp.iid:b", "xmp.iid:c"}));
    // The lifted copies must leave their old place, or b and c would be stored both inside a and
    // beside it.
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpMM, "Pantry[1]/xmpMM:Pantry"));
    std::string title;
    // After sorting, c is the third item. Its title shows that the content moved along with the
    // ID.
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpMM, "Pantry[3]/dc:title[1]", &title, nullptr));
    EXPECT_EQ(title, "C");
}

// Items without an InstanceID have no entry; they are written after the keyed items, whole,
// in the order they were met (an item's own pantry counts where the item stands).
TEST(Pantry, ItemsWithoutInstanceIDAreKept) {
    // Three items go in and five come out, since k's own pantry adds two. The keyed j and k come
    // first, then u1, the nested item and the plain text, in the order they were met.
    TXMPMeta meta = Packet(
        Pantry(Item(Doc("xmp.did:u1") + Title("U1") + "<ex:note>other tool</ex:note>") +
               Item(ID("xmp.iid:k") + Pantry(Item(Doc("xmp.did:nested")) + Item(ID("xmp.iid:j")))) +
               "<rdf:li>a plain text item</rdf:li>"));
    const Strings before = Items(meta, "Pantry");
    WalkAndSave(&meta);
    EXPECT_EQ(PantryIDs(meta),
              (Strings{"xmp.iid:j", "xmp.iid:k", "<absent>", "<absent>", "<absent>"}));
    const Strings after = Items(meta, "Pantry");
    ASSERT_EQ(after.size(), 5u);
    // Subtree text leaves out the path of the item itself, so an item compares equal after moving
    // from Pantry[1] to Pantry[3]. This also covers the ex:note field, whose namespace no standard
    // defines.
    EXPECT_EQ(after[2], before[0]);
    EXPECT_EQ(Field(meta, "Pantry", 4, kXMP_NS_xmpMM, "DocumentID"), "xmp.did:nested");
    EXPECT_EQ(after[4], before[2]);

    // A pantry of such items alone is not marked changed by reading it: nothing is rewritten.
    TXMPMeta unkeyed = Packet(Pantry(Item(Title("U")) + Item(Doc("xmp.did:v"))));
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&unkeyed, "video/mp4");
    doc.IngredientListIteratorBegin();
    EXPECT_FALSE(doc.IsDirty());
}

// A read that fails part-way leaves the pantry unread and unchanged, so that the next save
// cannot replace xmpMM:Pantry with the items read before the failure.
TEST(Pantry, FailedReadLeavesThePantryAlone) {
    // The first item is good and the second is an array where a struct is expected, so the read
    // fails after it has already taken in a.
    TXMPMeta meta = Packet(
        Pantry(Item(ID("xmp.iid:a")) + "<rdf:li><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></rdf:li>"));
    const Strings before = Items(meta, "Pantry");
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    ExpectError([&] { doc.IngredientListIteratorBegin(); }, kXMPErr_BadSchema,
                {"Pantry[2]", "'[1]'"});
    // Marking the list changed needs the list, so it reads first. If the failed read had left a
    // behind as a finished list, this call would succeed and the save below would drop the second
    // item.
    EXPECT_THROW(doc.PantryListChanged(), XMP_Error);  // read again, failing again
    EXPECT_FALSE(doc.IsDirty());
    doc.PrepareForSave("video/mp4");
    EXPECT_EQ(Items(meta, "Pantry"), before);
}

// An item child that cannot become a top-level property is refused, never skipped.
TEST(Pantry, TheListShowsWhatTheNextSaveWrites) {
    TXMPMeta meta = Packet(Pantry(Item(ID("xmp.iid:c")) + Item(ID("xmp.iid:a")) + Item(Doc("x"))));
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // Collects the keys of the list, which are InstanceIDs, and does so afresh on each call so
    // that it follows the edits below.
    const auto ids = [&] {
        Strings out;
        for (auto p = doc.PantryListIteratorBegin(); p != doc.PantryListIteratorEnd(); ++p) {
            out.push_back(p->first);
        }
        return out;
    };
    EXPECT_EQ(ids(), (Strings{"xmp.iid:a", "xmp.iid:c"}));  // the item without an ID is not one
    TXMPMeta placed = Packet(ID("xmp.iid:b"));
    // Placing an ingredient also puts its document into the pantry under its InstanceID, here b,
    // between a and c.
    doc.AddIngredientXMP(placed, "time:0d10", "");
    EXPECT_EQ(ids(), (Strings{"xmp.iid:a", "xmp.iid:b", "xmp.iid:c"}));
    // Removing the one ingredient takes its copy b out again. The copies a and c stay, though no
    // ingredient refers to them.
    doc.RemoveIngredient(1);
    EXPECT_EQ(ids(), (Strings{"xmp.iid:a", "xmp.iid:c"}));
}

TEST(Pantry, ExtractRefusesWhatIsNotAField) {
    // Each row has a child with no field name to become a property: an array item in the first, an
    // xml:lang qualifier on the struct in the second. The message must name that child as well as
    // the item.
    const struct {
        const char* item;
        const char* child;
    } rows[] = {
        {"<rdf:li><rdf:Seq><rdf:li>x</rdf:li></rdf:Seq></rdf:li>", "'[1]'"},
        {"<rdf:li xml:lang='en' rdf:parseType='Resource'><xmpMM:InstanceID>q</xmpMM:InstanceID>"
         "</rdf:li>",
         "'?xml:lang'"},
    };
    for (const auto& row : rows) {
        TXMPMeta meta = Packet(Pantry(Item(ID("xmp.iid:ok")) + row.item));
        TXMPMeta out;
        ExpectError([&] { XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&out, meta, "Pantry[2]"); },
                    kXMPErr_BadSchema, {"ExtractXMPMetaFromPantry", "'Pantry[2]'", row.child});
    }
}

TEST(Pantry, LookupAndExtract) {
    TXMPMeta meta = Packet(ID("xmp.iid:self") +
                           Pantry(Item(ID("xmp.iid:x") + Title("X")) +
                                  Item(ID("xmp.iid:y") + Title("Y") +
                                       "<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType='Resource'>"
                                       "<xmpDM:trackName>T</xmpDM:trackName></rdf:li></rdf:Bag>"
                                       "</xmpDM:Tracks>")));
    std::string path = "untouched";
    // The document's own InstanceID counts as a match. The path it gives makes the extraction
    // below hand back the same object and not a copy, so a change made through self would show in
    // meta.
    ASSERT_TRUE(XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(meta, "xmp.iid:self", &path));
    EXPECT_EQ(path, "");
    TXMPMeta self;
    XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&self, meta, path.c_str());
    EXPECT_TRUE(self.SharesObjectWith(meta));

    ASSERT_TRUE(XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(meta, "xmp.iid:y", &path));
    EXPECT_EQ(path, "Pantry[2]");
    TXMPMeta y;
    XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&y, meta, path.c_str());
    // The extracted fields sit at the top level of y but under Pantry[2] in meta. Subtree cuts off
    // the starting path, so the two texts can be compared directly.
    EXPECT_EQ(Subtree(y, kXMP_NS_xmpMM, "InstanceID"),
              Subtree(meta, kXMP_NS_xmpMM, "Pantry[2]/xmpMM:InstanceID"));
    EXPECT_EQ(Subtree(y, kXMP_NS_dc, "title"), Subtree(meta, kXMP_NS_xmpMM, "Pantry[2]/dc:title"));
    EXPECT_EQ(Subtree(y, kXMP_NS_xmpDM, "Tracks"),
              Subtree(meta, kXMP_NS_xmpMM, "Pantry[2]/xmpDM:Tracks"));
    EXPECT_EQ(y.CountArrayItems(kXMP_NS_xmpMM, "Pantry"), 0);

    path = "untouched";
    EXPECT_FALSE(XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(meta, "xmp.iid:z", &path));
    // A failed lookup leaves the output string as it was, so a caller has to test the return value
    // and not the path.
    EXPECT_EQ(path, "untouched");

    ExpectError([&] { XMPDocOpsTemporal::ExtractXMPMetaFromPantry(nullptr, meta, "Pantry[1]"); },
                kXMPErr_BadParam, {"ExtractXMPMetaFromPantry"});
    ExpectError(
        [&] { XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(meta, "xmp.iid:x", nullptr); },
        kXMPErr_BadParam, {"LookupXMPPantryPathGivenInstanceId"});
}

TEST(Pantry, ApplyTemplateWorksOnThePacketNotOnTheList) {
    TXMPMeta templ;
    templ.SetProperty(kXMP_NS_xmp, "Label", "approved");
    const XMP_OptionBits add = kXMPTemplate_AddNewProperties;

    TXMPMeta none = Packet(ID("xmp.iid:self"));
    std::string before, after;
    none.SerializeToBuffer(&before);
    XMPDocOpsTemporal empty;
    empty.OpenXMP(&none, "video/mp4");
    // With no pantry to work on, the call must leave the packet byte for byte the same, which the
    // two serialized texts show.
    empty.ApplyTemplateToPantry(templ, add);
    none.SerializeToBuffer(&after);
    EXPECT_EQ(after, before);

    TXMPMeta meta = Packet(Pantry(Item(ID("xmp.iid:a")) + Item(ID("xmp.iid:b") + Title("B"))));
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // The list has not been read here, so the template edits the items in the packet directly and
    // the document stays unmarked. The add option fills in the missing Label and leaves b's
    // InstanceID as it is.
    doc.ApplyTemplateToPantry(templ, add);
    EXPECT_EQ(Field(meta, "Pantry", 1, kXMP_NS_xmp, "Label"), "approved");
    EXPECT_EQ(Field(meta, "Pantry", 2, kXMP_NS_xmp, "Label"), "approved");
    EXPECT_EQ(Field(meta, "Pantry", 2, kXMP_NS_xmpMM, "InstanceID"), "xmp.iid:b");
    EXPECT_FALSE(doc.IsDirty());

    // Once the list is read and changed, the save writes the list over what the template did.
    TXMPMeta listed = Packet(Pantry(Item(ID("xmp.iid:a"))));
    XMPDocOpsTemporal reader;
    reader.OpenXMP(&listed, "video/mp4");
    // This reads the list before the template runs, so the list holds item a without a Label. The
    // template then changes only the packet, and the save puts the list's version back, which
    // removes the Label again.
    reader.PantryListChanged();
    reader.ApplyTemplateToPantry(templ, add);
    EXPECT_EQ(Field(listed, "Pantry", 1, kXMP_NS_xmp, "Label"), "approved");
    reader.PrepareForSave("video/mp4");
    EXPECT_EQ(Field(listed, "Pantry", 1, kXMP_NS_xmp, "Label"), "<absent>");
}
