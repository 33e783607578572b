// One document's life: new, changes, saves, branches, and an opened packet without IDs.

#include <gtest/gtest.h>

#include <velmorxmp/VelmorXMP.hpp>

#include "DocOpsHelpers.hpp"

namespace {

using namespace docopstest;

// Expected back as stEvt:softwareAgent in events and as xmp:CreatorTool of a new document.
constexpr const char* kApp = "Lifecycle Test 2.1";

// The application name is process-wide, so each test sets it first and clears it afterwards;
// otherwise it would leak into tests that run later in the same process.
class DocOpsLifecycle : public ::testing::Test {
  protected:
    void SetUp() override { TXMPDocOps::SetAppName(kApp); }
    void TearDown() override { TXMPDocOps::SetAppName(""); }

    static XMP_OptionBits Reasons(const TXMPDocOps& doc) {
        // Starts with bits set, so the 0 expected for a clean document shows that IsDirty writes
        // the reasons even when it returns false.
        XMP_OptionBits r = 0xFF;
        doc.IsDirty(&r);
        return r;
    }
};

// The steps depend on each other: each save that does something appends one History item, so the
// indexes 1, 2 and 3 below follow the order of the calls.
TEST_F(DocOpsLifecycle, NewNoteSaveSaveAgain) {
    TXMPMeta meta;
    TXMPDocOps doc;
    doc.NewXMP(&meta, "video/mp4");

    // Both IDs are taken before the first save, because a save replaces InstanceID while
    // DocumentID has to stay.
    const std::string docID = MM(meta, "DocumentID");
    const std::string created = MM(meta, "InstanceID");
    // rfind with position 0 matches only at the start, so this is a prefix test; the rest of the
    // ID is not checked.
    EXPECT_EQ(docID.rfind("xmp.did:", 0), 0u) << docID;
    EXPECT_EQ(created.rfind("xmp.iid:", 0), 0u) << created;
    EXPECT_EQ(MM(meta, "OriginalDocumentID"), docID);
    EXPECT_EQ(Prop(meta, kXMP_NS_dc, "format"), "video/mp4");
    EXPECT_NE(Prop(meta, kXMP_NS_xmp, "CreateDate"), kAbsent);
    // The clock value is unknown here, so the dates are compared with each other: creation uses
    // one time for CreateDate, MetadataDate and the event.
    EXPECT_EQ(Prop(meta, kXMP_NS_xmp, "MetadataDate"), Prop(meta, kXMP_NS_xmp, "CreateDate"));
    EXPECT_EQ(Prop(meta, kXMP_NS_xmp, "CreatorTool"), kApp);
    ASSERT_EQ(HistoryLength(meta), 1);
    EXPECT_EQ(Event(meta, 1, "action"), "created");
    EXPECT_EQ(Event(meta, 1, "instanceID"), created);
    EXPECT_EQ(Event(meta, 1, "softwareAgent"), kApp);
    EXPECT_EQ(Event(meta, 1, "when"), Prop(meta, kXMP_NS_xmp, "CreateDate"));
    // An event without this field counts as touching every part when HasPartChanged walks the
    // History.
    EXPECT_EQ(Event(meta, 1, "changed"), kAbsent);
    EXPECT_TRUE(doc.IsDirty());
    EXPECT_EQ(Reasons(doc), kXMP_DirtyNew);

    Note(doc, "metadata");  // the leading "/" is added
    // The reasons are bits that add up: noting a part does not clear the state of a new document.
    EXPECT_EQ(Reasons(doc), kXMP_DirtyNew | kXMP_DirtyChanged);
    doc.PrepareForSave("");
    const std::string first = MM(meta, "InstanceID");
    // A save makes a new instance of the same document.
    EXPECT_NE(first, created);
    EXPECT_EQ(MM(meta, "DocumentID"), docID);
    EXPECT_EQ(Prop(meta, kXMP_NS_dc, "format"), "video/mp4");  // an empty mime type keeps it
    ASSERT_EQ(HistoryLength(meta), 2);
    EXPECT_EQ(Event(meta, 2, "action"), "saved");
    EXPECT_EQ(Event(meta, 2, "changed"), "/metadata");
    EXPECT_EQ(Event(meta, 2, "instanceID"), first);
    EXPECT_EQ(Event(meta, 2, "softwareAgent"), kApp);
    EXPECT_EQ(Event(meta, 2, "when"), Prop(meta, kXMP_NS_xmp, "MetadataDate"));
    EXPECT_EQ(Prop(meta, kXMP_NS_xmp, "ModifyDate"), kAbsent);  // only metadata changed
    EXPECT_FALSE(doc.IsDirty());
    EXPECT_EQ(Reasons(doc), 0u);

    // The whole dump is compared, so an added event, a fresh InstanceID or a moved date would show
    // as well.
    const std::string before = Dump(meta);
    doc.PrepareForSave("video/quicktime");  // clean: changes nothing, not even dc:format
    EXPECT_EQ(Dump(meta), before);

    // Parts covered by one another collapse; a given time becomes when and both dates.
    const char* parts[] = {"/content/audio", "/content", "/content/visual", "/contents"};
    // "/content" covers "/content/audio" and "/content/visual", although it is noted after one of
    // them and before the other. "/contents" stays, because parts are compared by whole path
    // components. Four parts thus become two.
    doc.NoteChange(parts, 4);
    XMP_DateTime t = XMP_DateTime::FromISO8601("2026-12-22T13:39:24+01:00");
    doc.PrepareForSave("video/quicktime", "/tmp/clip.mov", &t);
    ASSERT_EQ(HistoryLength(meta), 3);
    EXPECT_EQ(Event(meta, 3, "changed"), "/content;/contents");
    // The time comes back with its +01:00 offset, not converted to UTC.
    EXPECT_EQ(Event(meta, 3, "when"), "2026-12-22T13:39:24+01:00");
    // ModifyDate was absent after the metadata-only save; it appears now because content changed.
    EXPECT_EQ(Prop(meta, kXMP_NS_xmp, "ModifyDate"), "2026-12-22T13:39:24+01:00");
    EXPECT_EQ(Prop(meta, kXMP_NS_xmp, "MetadataDate"), "2026-12-22T13:39:24+01:00");
    EXPECT_EQ(Prop(meta, kXMP_NS_dc, "format"), "video/quicktime");

    // A new document saved without noted parts records "/".
    TXMPMeta other;
    TXMPDocOps fresh;
    fresh.NewXMP(&other, "");
    EXPECT_EQ(Prop(other, kXMP_NS_dc, "format"), kAbsent);
    // Nothing was noted, but a new document is dirty, so this save is not skipped. The "/" it
    // records includes content, which is why ModifyDate is set below.
    fresh.PrepareForSave("audio/wav");
    EXPECT_EQ(Event(other, 2, "changed"), "/");
    EXPECT_NE(Prop(other, kXMP_NS_xmp, "ModifyDate"), kAbsent);
}

// Branching copies the source with its History, gives the copy its own identity and leaves the
// source alone; the checks cover both a given target and none.
TEST_F(DocOpsLifecycle, BranchIntoTheCallersObjectAndIntoANewOne) {
    TXMPMeta meta;
    TXMPDocOps doc;
    doc.NewXMP(&meta, "video/mp4");
    // The save leaves the source clean and with two events, which the branch inherits; its own
    // "derived" event is therefore item 3.
    doc.PrepareForSave("");
    const std::string srcDoc = MM(meta, "DocumentID");
    const std::string srcInstance = MM(meta, "InstanceID");
    const std::string srcDump = Dump(meta);

    TXMPMeta target;
    target.SetProperty(kXMP_NS_dc, "source", "dropped by the copy");
    // A copied TXMPMeta is a second handle to one object. Reading through it shows that the branch
    // replaced the contents in place instead of pointing target at another object.
    TXMPMeta otherHandle = target;
    TXMPDocOps derived;
    doc.BranchXMP(&derived, &target, "video/quicktime");

    EXPECT_EQ(Dump(meta), srcDump);  // the source does not change
    EXPECT_FALSE(doc.IsDirty());
    EXPECT_EQ(Prop(otherHandle, kXMP_NS_dc, "source"), kAbsent);  // same object, replaced
    EXPECT_NE(MM(otherHandle, "DocumentID"), srcDoc);
    EXPECT_EQ(MM(otherHandle, "DocumentID").rfind("xmp.did:", 0), 0u);
    EXPECT_NE(MM(otherHandle, "InstanceID"), srcInstance);
    // The source was new, so its OriginalDocumentID equals its DocumentID, and the branch carries
    // that value on.
    EXPECT_EQ(MM(otherHandle, "OriginalDocumentID"), srcDoc);
    std::string ref;
    ASSERT_TRUE(target.GetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef, "instanceID",
                                      &ref, nullptr));
    EXPECT_EQ(ref, srcInstance);
    ASSERT_TRUE(target.GetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef, "documentID",
                                      &ref, nullptr));
    EXPECT_EQ(ref, srcDoc);
    ASSERT_TRUE(target.GetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef,
                                      "originalDocumentID", &ref, nullptr));
    EXPECT_EQ(ref, srcDoc);
    EXPECT_EQ(Prop(target, kXMP_NS_dc, "format"), "video/quicktime");
    ASSERT_EQ(HistoryLength(target), 3);  // created, saved, derived
    EXPECT_EQ(Event(target, 3, "action"), "derived");
    EXPECT_EQ(Event(target, 3, "instanceID"), MM(target, "InstanceID"));
    EXPECT_EQ(Event(target, 3, "softwareAgent"), kApp);
    // The text names both formats because they differ; the second branch below keeps the format
    // and has no such field.
    EXPECT_EQ(Event(target, 3, "parameters"), "converted from video/mp4 to video/quicktime");
    XMP_OptionBits reasons = 0;
    EXPECT_TRUE(derived.IsDirty(&reasons));
    // A branch needs a save although no part was noted, just like a document from NewXMP.
    EXPECT_EQ(reasons, kXMP_DirtyNew);
    TXMPMeta bound;
    ASSERT_TRUE(derived.GetMeta(&bound));
    EXPECT_TRUE(bound.SharesObjectWith(target));
    // The derived document is new to its History: everything changed since the source.
    EXPECT_EQ(Changed(derived, srcInstance, "/metadata"), 1);

    // Without a derived object the derived document holds a copy of its own.
    TXMPDocOps second;
    doc.BranchXMP(&second, nullptr, "");
    TXMPMeta held;
    ASSERT_TRUE(second.GetMeta(&held));
    // Because the objects are separate, saving the branch further down cannot alter the source.
    EXPECT_FALSE(held.SharesObjectWith(meta));
    EXPECT_EQ(Prop(held, kXMP_NS_dc, "format"), "video/mp4");
    EXPECT_EQ(Event(held, 3, "parameters"), kAbsent);
    EXPECT_NE(MM(held, "DocumentID"), MM(target, "DocumentID"));
    EXPECT_EQ(Dump(meta), srcDump);
    second.PrepareForSave("");
    // Created, saved and derived come first, so this save is item 4; held sees it because it
    // shares the branch's object.
    EXPECT_EQ(Event(held, 4, "action"), "saved");
    EXPECT_EQ(Event(held, 4, "changed"), "/");
    EXPECT_FALSE(second.IsDirty());

    // This checks only the exception type; the same call is repeated below to look at the error
    // ID.
    EXPECT_THROW(doc.BranchXMP(nullptr, nullptr, ""), XMP_Error);
    try {
        doc.BranchXMP(nullptr, nullptr, "");
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadParam);
    }
    TXMPDocOps third;
    try {
        doc.BranchXMP(&third, &meta, "");  // into the source's own object
        // Reached only if the call returns, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "branching into the source's object was accepted";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadParam);
    }
    EXPECT_EQ(Dump(meta), srcDump);
}

TEST_F(DocOpsLifecycle, OpenAPacketWithoutIDs) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_dc, "format", "image/png");
    meta.SetProperty(kXMP_NS_xmp, "CreatorTool", "Another Tool");
    const std::string stored = Dump(meta);
    TXMPDocOps doc;
    // Opening only binds: the dump taken before must still match.
    doc.OpenXMP(&meta, "image/png");
    EXPECT_EQ(Dump(meta), stored);
    EXPECT_FALSE(doc.IsDirty());
    doc.PrepareForSave("image/png");  // clean: nothing, not even IDs
    EXPECT_EQ(Dump(meta), stored);
    // With no History and no InstanceID there is nothing to compare against, so the answer is -1,
    // not 0.
    EXPECT_EQ(Changed(doc, "xmp.iid:unknown", "/"), -1);

    // Returns true when it had to add IDs and false once they are there. Adding them writes no
    // History event and does not make the document dirty.
    EXPECT_TRUE(doc.EnsureIDsExist());
    const std::string docID = MM(meta, "DocumentID");
    EXPECT_EQ(docID.rfind("xmp.did:", 0), 0u);
    EXPECT_EQ(MM(meta, "OriginalDocumentID"), docID);
    const std::string opened = MM(meta, "InstanceID");
    EXPECT_EQ(opened.rfind("xmp.iid:", 0), 0u);
    EXPECT_EQ(HistoryLength(meta), 0);
    EXPECT_FALSE(doc.EnsureIDsExist());
    EXPECT_FALSE(doc.IsDirty());

    Note(doc, "/content/visual/raster");
    doc.PrepareForSave("");
    ASSERT_EQ(HistoryLength(meta), 1);
    EXPECT_EQ(Event(meta, 1, "action"), "saved");
    EXPECT_EQ(Event(meta, 1, "changed"), "/content/visual/raster");
    EXPECT_EQ(Prop(meta, kXMP_NS_xmp, "CreatorTool"), "Another Tool");  // never replaced
    // The instance held in opened is in no event, yet the save after it answers the question:
    // "/content/visual" contains the saved "/content/visual/raster", while "/metadata" does not
    // overlap it.
    EXPECT_EQ(Changed(doc, opened, "/content/visual"), 1);
    EXPECT_EQ(Changed(doc, opened, "/metadata"), 0);

    // Opening again rebinds and drops what was noted for the packet before.
    Note(doc, "/metadata");
    TXMPMeta next;
    doc.OpenXMP(&next, "");
    EXPECT_FALSE(doc.IsDirty());
    TXMPMeta bound;
    ASSERT_TRUE(doc.GetMeta(&bound));
    EXPECT_TRUE(bound.SharesObjectWith(next));
}

TEST_F(DocOpsLifecycle, AnUnboundDocument) {
    TXMPDocOps doc;
    const char* part = "/content";
    doc.NoteChange(&part, 1);
    // The noted part is kept but does not count as dirty until the document is bound.
    EXPECT_FALSE(doc.IsDirty());
    EXPECT_EQ(doc.HasPartChanged("xmp.iid:x", &part, 1), -1);
    std::string id = "kept";
    EXPECT_FALSE(doc.GetPartChangeID(&part, 1, &id));
    // On false the output string is left as it was.
    EXPECT_EQ(id, "kept");
    EXPECT_FALSE(doc.EnsureIDsExist());
    TXMPMeta none;
    EXPECT_FALSE(doc.GetMeta(&none));
    try {
        doc.PrepareForSave("");
        ADD_FAILURE() << "an unbound document was prepared for saving";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_NotBound);
    }

    // What it noted while unbound counts once it is bound.
    TXMPMeta meta;
    TXMPDocOps copy = doc;  // a handle: shares the document
    // The first binding keeps what was noted before, whereas opening a second packet on a bound
    // document drops it.
    copy.OpenXMP(&meta, "");
    XMP_OptionBits reasons = 0;
    EXPECT_TRUE(doc.IsDirty(&reasons));
    // An opened packet is not new, so only the noted change counts.
    EXPECT_EQ(reasons, kXMP_DirtyChanged);
    doc.PrepareForSave("");
    EXPECT_EQ(Event(meta, 1, "changed"), "/content");
    EXPECT_FALSE(copy.IsDirty());
}

TEST_F(DocOpsLifecycle, AppNameIsProcessWide) {
    std::string name;
    TXMPDocOps::GetAppName(&name);
    EXPECT_EQ(name, kApp);
    // Cleared before NewXMP, which would otherwise put the name into the created event and
    // CreatorTool.
    TXMPDocOps::SetAppName("");
    TXMPMeta meta;
    TXMPDocOps doc;
    doc.NewXMP(&meta, "");
    EXPECT_EQ(Event(meta, 1, "softwareAgent"), kAbsent);  // no agent: no field
    EXPECT_EQ(Prop(meta, kXMP_NS_xmp, "CreatorTool"), kAbsent);
}

}  // namespace
