// Which parts changed since an earlier instance, answered from History and pending changes.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <velmorxmp/VelmorXMP.hpp>

#include "DocOpsHelpers.hpp"

namespace {

using namespace docopstest;

// created (c) -> "/content/audio" saved (a) -> "/metadata" saved (m) -> "/content/visual"
// noted and not saved.
class PartChanges : public ::testing::Test {
  protected:
    void SetUp() override {
        doc.NewXMP(&meta, "video/mp4");
        ids["c"] = MM(meta, "InstanceID");
        Note(doc, "/content/audio");
        doc.PrepareForSave("");
        ids["a"] = MM(meta, "InstanceID");
        Note(doc, "/metadata");
        doc.PrepareForSave("");
        ids["m"] = MM(meta, "InstanceID");
        Note(doc, "/content/visual");
    }

    TXMPMeta meta;
    TXMPDocOps doc;
    std::map<std::string, std::string> ids;
};

TEST_F(PartChanges, HasPartChangedTable) {
    struct Row {
        const char* since;  // a key of ids, or an instance ID as it is
        std::vector<const char*> parts;
        signed char want;
    } rows[] = {
        // Since the current instance: only what is pending.
        {"m", {"/metadata"}, 0},
        {"m", {"/content"}, 1},  // contains the pending "/content/visual"
        {"m", {"/content/visual/video"}, 1},
        {"m", {"/content/audio"}, 0},
        {"m", {"/"}, 1},
        // One save back.
        {"a", {"/metadata"}, 1},
        {"a", {"/content/audio"}, 0},
        {"a", {"/content/audio/time:0d250f25"}, 0},
        {"a", {"/time:0d250f25"}, 1},  // every part, for a while: "/metadata" among them
        {"c", {"/content/audio/time:500f25d10f25"}, 1},
        {"a", {"/content/audio", "/metadata"}, 1},
        // Since creation.
        {"c", {"/content/audio/voice"}, 1},
        {"c", {"content/audio"}, 1},  // leading "/" added
        {"c", {"/contents"}, 0},      // a sibling that shares letters, not a component
        {"c", {"/content/vector"}, 0},
        {"c", {}, 1},  // no parts: the whole document
        // Instances the History does not reach.
        {"xmp.iid:00000000-0000-4000-8000-000000000000", {"/"}, -1},
        {"", {"/metadata"}, -1},
    };
    for (const Row& r : rows) {
        std::string since = ids.count(r.since) ? ids[r.since] : r.since;
        std::string label = std::string(r.since) + " ->";
        for (const char* p : r.parts) {
            label += std::string(" ") + p;
        }
        EXPECT_EQ(doc.HasPartChanged(since.c_str(), r.parts.data(),
                                     static_cast<XMP_Index>(r.parts.size())),
                  r.want)
            << label;
    }
    EXPECT_EQ(doc.HasPartChanged(nullptr, nullptr, 0), -1);
}

TEST_F(PartChanges, PartChangeIDIsTheSaveThatLastTouchedThePart) {
    doc.PrepareForSave("");  // saves "/content/visual"
    const std::string visual = MM(meta, "InstanceID");
    struct Row {
        const char* part;
        std::string want;
    } rows[] = {
        {"/content/audio", ids["a"]},  // changed two saves ago
        {"/content/audio/time:10d5", ids["a"]}, {"/metadata", ids["m"]},
        {"/content/visual/video", visual},      {"/content", visual},
        {"/content/other", ids["c"]},  // only the creation touched it
    };
    for (const Row& r : rows) {
        std::string id;
        EXPECT_TRUE(doc.GetPartChangeID(&r.part, 1, &id)) << r.part;
        EXPECT_EQ(id, r.want) << r.part;
    }
    // A pending change has no ID until it is saved.
    Note(doc, "/metadata");
    std::string id = "kept";
    const char* meta_part = "/metadata";
    EXPECT_FALSE(doc.GetPartChangeID(&meta_part, 1, &id));
    EXPECT_EQ(id, "kept");
}

TEST(PartChangesOfAForeignHistory, EventsWithoutChangedChangedEverything) {
    TXMPMeta meta;
    auto add = [&](const char* instance, const char* changed) {
        meta.AppendArrayItem(kXMP_NS_xmpMM, "History", kXMP_ArraySeq, nullptr,
                             kXMP_PropValueIsStruct);
        meta.SetStructField(kXMP_NS_xmpMM, "History[last()]", kXMP_NS_stEvt, "action", "saved");
        meta.SetStructField(kXMP_NS_xmpMM, "History[last()]", kXMP_NS_stEvt, "instanceID",
                            instance);
        if (changed) {
            meta.SetStructField(kXMP_NS_xmpMM, "History[last()]", kXMP_NS_stEvt, "changed",
                                changed);
        }
    };
    add("uuid:A", "/metadata");
    add("uuid:B", " /content/visual/video");
    add("uuid:C", nullptr);
    add("uuid:D", "/metadata ; /content/audio;;");
    meta.AppendArrayItem(kXMP_NS_xmpMM, "History", kXMP_ArraySeq, "not a struct");
    meta.SetProperty(kXMP_NS_xmpMM, "InstanceID", "uuid:E");
    TXMPDocOps doc;
    doc.OpenXMP(&meta, "");

    EXPECT_EQ(Changed(doc, "uuid:D", "/content"), 1);  // the item without fields
    meta.DeleteArrayItem(kXMP_NS_xmpMM, "History", 5);
    EXPECT_EQ(Changed(doc, "uuid:D", "/content"), 0);
    EXPECT_EQ(Changed(doc, "uuid:C", "/content/audio"), 1);  // pieces trimmed
    EXPECT_EQ(Changed(doc, "uuid:C", "/content/visual"), 0);
    EXPECT_EQ(Changed(doc, "uuid:B", "/content/visual"), 1);  // C says nothing, so all
    EXPECT_EQ(Changed(doc, "uuid:A", "/content/visual"), 1);
    // The instance it was opened at is in no event: only what happened since counts.
    EXPECT_EQ(Changed(doc, "uuid:E", "/"), 0);
    std::string id;
    const char* audio = "/content/audio";
    ASSERT_TRUE(doc.GetPartChangeID(&audio, 1, &id));
    EXPECT_EQ(id, "uuid:D");
    const char* video = "/content/visual/video";
    ASSERT_TRUE(doc.GetPartChangeID(&video, 1, &id));
    EXPECT_EQ(id, "uuid:C");
}

TEST(PartChangesArguments, BadPartListsAreRefused) {
    TXMPDocOps doc;
    const char* parts[] = {"/content", nullptr};
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"null element", [&] { doc.NoteChange(parts, 2); }},
        {"negative count", [&] { doc.NoteChange(parts, -1); }},
        {"null list", [&] { doc.HasPartChanged("x", nullptr, 1); }},
        {"null id", [&] { doc.GetPartChangeID(parts, 1, nullptr); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), kXMPErr_BadParam) << c.what;
        }
    }
}

}  // namespace
