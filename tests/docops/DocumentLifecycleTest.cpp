// The document object's binding, flags and forwarding, seen through the packet it writes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

namespace {

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

// A track with a single marker, which gives a save something to write to xmpDM:Tracks, so the
// tests can tell from the packet whether the list was written.
XMPTrack OneMarkerTrack() {
    XMPTrack track("Cues", "Cue", 25, 1);
    track.AddMarker(XMPTemporalMetadataInfo("m", "", 2 * kSecond, 25, 1, kSecond, 25, 1, "Cue", "",
                                            "", "", {}, "", ""));
    return track;
}

std::string Property(const TXMPMeta& meta, const char* ns, const char* name) {
    std::string value;
    meta.GetProperty(ns, name, &value, nullptr);
    return value;
}

XMP_Index HistoryLength(const TXMPMeta& meta) {
    return meta.CountArrayItems(kXMP_NS_xmpMM, "History");
}

// Raises id 4 with a message that names the member.
template <typename Call>
void ExpectRefused(Call call, const char* member) {
    // FAIL returns from this helper and doesn't throw an XMP_Error, so the handler below never
    // sees it. The calling test goes on after a failure here.
    try {
        call();
        FAIL() << member << " was not refused";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadParam);
        EXPECT_NE(std::string(e.GetErrMsg()).find(member), std::string::npos) << e.GetErrMsg();
    }
}

}  // namespace

TEST(DocumentLifecycle, NewDocumentIsDirtyAsTheEngineSays) {
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    EXPECT_FALSE(doc.IsDirty());
    doc.NewXMP(&meta, "video/mp4");
    // A plain engine document started the same way supplies the expected flag, so the test holds
    // whichever value the engine chooses.
    TXMPDocOps engine;
    TXMPMeta other;
    engine.NewXMP(&other, "video/mp4");
    EXPECT_EQ(doc.IsDirty(), engine.IsDirty());
    doc.PrepareForSave("video/mp4");
    EXPECT_FALSE(doc.IsDirty());
}

TEST(DocumentLifecycle, ChangedListStaysDirtyAndIsRewrittenByEverySave) {
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "video/mp4");
    doc.AddTrack("Cues", OneMarkerTrack());
    doc.PrepareForSave("video/mp4");
    // In contrast to a new document without list changes, the save doesn't clear the flag once a
    // list was changed.
    EXPECT_TRUE(doc.IsDirty());
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 1);

    // Someone removes the tracks behind the document's back: the next save puts them back.
    meta.DeleteProperty(kXMP_NS_xmpDM, "Tracks");
    // No list call was made since the last save, yet the tracks return: the document writes from
    // its own list and doesn't compare it with the packet.
    doc.PrepareForSave("video/mp4");
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 1);
    EXPECT_TRUE(doc.IsDirty());
}

TEST(DocumentLifecycle, BranchOfACleanDocumentDoesNotSaveIt) {
    TXMPMeta meta;
    {
        // The maker lives in its own block, so it is gone before another document opens the
        // packet. Its save leaves a finished packet with an InstanceID.
        XMPDocOpsTemporal maker;
        maker.NewXMP(&meta, "video/mp4");
        maker.PrepareForSave("video/mp4");
    }
    // A save would change the InstanceID or add a history event. Both are noted here, so that a
    // hidden save during the branch would show.
    const std::string instance = Property(meta, kXMP_NS_xmpMM, "InstanceID");
    const XMP_Index events = HistoryLength(meta);

    XMPDocOpsTemporal source;
    source.OpenXMP(&meta, "video/mp4");
    ASSERT_FALSE(source.IsDirty());
    XMPDocOpsTemporal derived;
    TXMPMeta derivedMeta;
    // The source is clean, so branching has nothing to write first and must leave the source
    // packet as it was.
    source.BranchXMP(&derived, &derivedMeta, "video/quicktime", 0);

    EXPECT_EQ(Property(meta, kXMP_NS_xmpMM, "InstanceID"), instance);
    EXPECT_EQ(HistoryLength(meta), events);
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpDM, "Tracks"));
    // The derived document is bound to the caller's object.
    derived.AddTrack("Cues", OneMarkerTrack());
    // The track added to the derived document has to appear in derivedMeta, the object handed to
    // BranchXMP.
    derived.PrepareForSave("video/quicktime");
    EXPECT_EQ(derivedMeta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 1);
}

TEST(DocumentLifecycle, BranchOfADirtyDocumentWritesItsListsFirst) {
    TXMPMeta meta;
    XMPDocOpsTemporal source;
    source.NewXMP(&meta, "video/mp4");
    // This makes the source dirty with a track that exists only in its list so far; no save is
    // called before the branch.
    source.AddTrack("Cues", OneMarkerTrack());
    XMPDocOpsTemporal derived;
    TXMPMeta derivedMeta;
    source.BranchXMP(&derived, &derivedMeta, "video/mp4", 0);
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 1);
    // The copy carries the tracks the source wrote before branching.
    EXPECT_EQ(derivedMeta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 1);
}

TEST(DocumentLifecycle, BranchWithoutDerivedMetaLeavesDerivedUnbound) {
    TXMPMeta meta;
    XMPDocOpsTemporal source;
    source.NewXMP(&meta, "video/mp4");
    XMPDocOpsTemporal derived;
    // A null derivedMeta is accepted, but then the derived document has no packet, so its list
    // members refuse to work. A null derived document is refused outright.
    source.BranchXMP(&derived, nullptr, "video/mp4", 0);
    ExpectRefused([&] { derived.AddTrack("x", XMPTrack()); }, "AddTrack");
    ExpectRefused([&] { source.BranchXMP(nullptr, nullptr, "video/mp4", 0); }, "BranchXMP");
}

TEST(DocumentLifecycle, StripKeepsOnlyTheInstanceID) {
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "video/mp4");
    doc.AddTrack("Cues", OneMarkerTrack());
    // The document is dirty, so the strip saves before it removes anything. It then forgets the
    // track list too, which would otherwise be written back by a later save.
    doc.StripXMPExceptInstanceID();

    // The instance written by the save that the strip made first.
    const std::string instance = Property(meta, kXMP_NS_xmpMM, "InstanceID");
    EXPECT_EQ(instance.rfind("xmp.iid:", 0), 0u);
    // Visiting leaf nodes only skips the schema level, so the path list holds nothing but the
    // properties that carry a value.
    TXMPIterator it(meta, kXMP_IterJustLeafNodes);
    std::vector<std::string> paths;
    std::string path;
    while (it.Next(nullptr, &path, nullptr, nullptr)) {
        paths.push_back(path);
    }
    EXPECT_EQ(paths, std::vector<std::string>{"xmpMM:InstanceID"});
    // The list is read again from the stripped packet and comes up empty.
    EXPECT_EQ(doc.TrackListIteratorBegin(), doc.TrackListIteratorEnd());
    EXPECT_FALSE(doc.IsDirty());
}

TEST(DocumentLifecycle, StripOfAPacketWithoutInstanceLeavesItEmpty) {
    TXMPMeta meta;
    // There is no InstanceID to keep, and the strip doesn't make one: the packet ends up with no
    // nodes at all.
    meta.SetProperty(kXMP_NS_dc, "format", "video/mp4");
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    doc.StripXMPExceptInstanceID();
    TXMPIterator it(meta);
    EXPECT_FALSE(it.Next());
}

TEST(DocumentLifecycle, SecondOpenKeepsTheFirstObject) {
    TXMPMeta first, second;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&first, "video/mp4");
    // The second call is ignored without an error. The track added next goes to the first packet,
    // and the second stays untouched.
    doc.OpenXMP(&second, "video/mp4");
    doc.AddTrack("Cues", OneMarkerTrack());
    doc.PrepareForSave("video/mp4");
    EXPECT_EQ(first.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 1);
    EXPECT_EQ(second.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 0);
}

TEST(DocumentLifecycle, UnboundDocumentRefusesListMembers) {
    XMPDocOpsTemporal doc;
    ExpectRefused([&] { doc.AddTrack("x", XMPTrack()); }, "AddTrack");
    ExpectRefused([&] { doc.TrackListIteratorBegin(); }, "TrackListIteratorBegin");
    ExpectRefused([&] { doc.TrackListIteratorEnd(); }, "TrackListIteratorEnd");
    ExpectRefused([&] { doc.TrackListChanged(); }, "TrackListChanged");
    ExpectRefused([&] { doc.StripXMPExceptInstanceID(); }, "StripXMPExceptInstanceID");
    ExpectRefused([&] { doc.NewXMP(nullptr, "video/mp4"); }, "NewXMP");
    ExpectRefused([&] { doc.OpenXMP(nullptr, "video/mp4"); }, "OpenXMP");
    // None of the refused calls left a mark: the document is still unbound and clean.
    EXPECT_FALSE(doc.IsDirty());
}

TEST(DocumentLifecycle, AppNameAndIDs) {
    std::string agent;
    // The name is set through one class and read back through the engine's, since it is shared by
    // the whole program and not held by a document. The suffix is added even to an empty name,
    // which then leaves a leading space.
    XMPDocOpsTemporal::SetAppName("Cutter 3");
    TXMPDocOps::GetAppName(&agent);
    EXPECT_EQ(agent, "Cutter 3 (XMPDocOpsTemporal:2008.11.05)");
    XMPDocOpsTemporal::SetAppName("");
    TXMPDocOps::GetAppName(&agent);
    EXPECT_EQ(agent, " (XMPDocOpsTemporal:2008.11.05)");

    std::string id = "untouched";
    // A null target is ignored; the next call replaces the old text completely.
    XMPDocOpsTemporal::CreateID(nullptr, "xmp.iid:");
    XMPDocOpsTemporal::CreateID(&id, "xmp.iid:");
    EXPECT_EQ(id.rfind("xmp.iid:", 0), 0u);

    XMPDocOpsTemporal doc;
    // Unlike the list members, this one answers false on an unbound document, and the null output
    // is accepted.
    EXPECT_FALSE(doc.GetPartChangeID("/metadata", nullptr));
}
