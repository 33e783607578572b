// The clipped pantry import: which nested copies an add brings along when only the used part
// of the ingredient counts, walked once per clip key, ending on pantries that refer to each
// other, and safe with times at the ends of the range.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "PacketFixtures.hpp"

using teshtemporalxmp::XMPDocOpsTemporal;
using namespace docops_test;

namespace {

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;
using Strings = std::vector<std::string>;

std::string Placement(const std::string& id, const std::string& toPart, const std::string& fromPart,
                      const std::string& mapping = "") {
    std::string li =
        "<rdf:li rdf:parseType='Resource'><stRef:instanceID>" + id + "</stRef:instanceID>";
    if (!toPart.empty()) {
        li += "<stRef:toPart>" + toPart + "</stRef:toPart>";
    }
    if (!fromPart.empty()) {
        li += "<stRef:fromPart>" + fromPart + "</stRef:fromPart>";
    }
    if (!mapping.empty()) {
        li += "<stRef:partMapping>" + mapping + "</stRef:partMapping>";
    }
    return li + "</rdf:li>";
}

std::string IngredientsOf(const std::string& placements) {
    return placements.empty()
               ? ""
               : "<xmpMM:Ingredients><rdf:Bag>" + placements + "</rdf:Bag></xmpMM:Ingredients>";
}

// A pantry copy: a document's InstanceID and its own placements.
std::string Copy(const std::string& id, const std::string& placements = "") {
    return "<rdf:li rdf:parseType='Resource'><xmpMM:InstanceID>" + id + "</xmpMM:InstanceID>" +
           IngredientsOf(placements) + "</rdf:li>";
}

TXMPMeta Document(const std::string& id, const std::string& placements, const std::string& copies) {
    return Packet(
        "<xmpMM:InstanceID>" + id + "</xmpMM:InstanceID>" + IngredientsOf(placements) +
        (copies.empty() ? "" : "<xmpMM:Pantry><rdf:Bag>" + copies + "</rdf:Bag></xmpMM:Pantry>"));
}

}  // namespace

// A places N over its first 14 s. Used from 20 s for 10 s at 100 s here, N lands at 80 to
// 94 s, outside the window 100 to 110 s; used from 10 s it lands at 90 to 104 s, inside.
TEST(ClippedImport, OnlyPlacementsInsideTheUsedPartComeAlong) {
    const TXMPMeta a =
        Document("xmp.iid:A", Placement("xmp.iid:N", "time:0d14", "time:0d14"), Copy("xmp.iid:N"));
    const struct {
        std::int64_t fromStart;
        bool clip;
        Strings pantry;
    } rows[] = {
        {20, true, {"xmp.iid:A"}},
        {10, true, {"xmp.iid:A", "xmp.iid:N"}},
        {20, false, {"xmp.iid:A", "xmp.iid:N"}},
        {10, false, {"xmp.iid:A", "xmp.iid:N"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.fromStart) + (row.clip ? " clipped" : ""));
        Composer c;
        c.Add(a, 100 * kSecond, 10 * kSecond, row.fromStart * kSecond, 10 * kSecond, row.clip);
        EXPECT_EQ(SavedPantry(&c.doc, c.meta), row.pantry);
    }
}

// Four levels in frames at 15 fps. B places A at 14-28 (from 14-28), Z at 0-14 from an open
// 14, and Z again from an open 28 (from 14-28); C places B, D places C, each at 14-28 from
// 14-28. E uses D's 14-28 at 0-14: C, B and A land on 0-14, the first Z on -14-0 and the
// second on 14-28, so E's pantry gets D, C, B and A but not Z.
TEST(ClippedImport, FourLevelChainAtFifteenFrames) {
    const std::int64_t f = kSecond / 15;
    const TXMPMeta b = Document("xmp.iid:B",
                                Placement("xmp.iid:A", "time:14f15d14f15", "time:14f15d14f15") +
                                    Placement("xmp.iid:Z", "time:0f15d14f15", "time:14f15") +
                                    Placement("xmp.iid:Z", "time:28f15", "time:14f15d14f15"),
                                Copy("xmp.iid:A") + Copy("xmp.iid:Z"));
    const auto place = [&](XMPDocOpsTemporal* doc, const TXMPMeta& what, std::int64_t toStart,
                           bool clip) {
        doc->AddIngredientXMPTemporal(what, toStart, 15, 1, 14 * f, 15, 1, 14 * f, 15, 1, 14 * f,
                                      15, 1, nullptr, nullptr, nullptr, false, clip);
    };
    Composer c, d, e;
    place(&c.doc, b, 14 * f, false);
    c.doc.PrepareForSave("video/mp4");
    place(&d.doc, c.meta, 14 * f, false);
    std::string cID;
    c.meta.GetProperty(kXMP_NS_xmpMM, "InstanceID", &cID, nullptr);
    Strings expectedD = {"xmp.iid:A", "xmp.iid:B", "xmp.iid:Z", cID};
    std::sort(expectedD.begin(), expectedD.end());
    EXPECT_EQ(SavedPantry(&d.doc, d.meta), expectedD);

    place(&e.doc, d.meta, 0, true);
    std::string dID;
    d.meta.GetProperty(kXMP_NS_xmpMM, "InstanceID", &dID, nullptr);
    Strings expectedE = {"xmp.iid:A", "xmp.iid:B", cID, dID};
    std::sort(expectedE.begin(), expectedE.end());
    EXPECT_EQ(SavedPantry(&e.doc, e.meta), expectedE);
}

// A clip key walked once is not walked again until a removal forgets the keys. X1 places N
// but holds no copy of it; X2 places N the same way and holds one. After X1, X2 brings N
// along only once RemoveIngredient has emptied the keys.
TEST(ClippedImport, EachClipKeyIsWalkedOncePerSeries) {
    const std::string n = Placement("xmp.iid:N", "time:0d10", "time:0d10");
    const TXMPMeta x1 = Document("xmp.iid:X1", n, "");
    const TXMPMeta x2 = Document("xmp.iid:X2", n, Copy("xmp.iid:N"));
    Composer c;
    c.Add(x1, 0, 10 * kSecond, 0, 10 * kSecond, true);
    c.Add(x2, 0, 10 * kSecond, 0, 10 * kSecond, true);
    EXPECT_EQ(SavedPantry(&c.doc, c.meta), (Strings{"xmp.iid:X1", "xmp.iid:X2"}));
    c.doc.RemoveIngredient(c.doc.IngredientListIteratorBegin());  // X1
    c.Add(x2, 0, 10 * kSecond, 0, 10 * kSecond, true);
    EXPECT_EQ(SavedPantry(&c.doc, c.meta), (Strings{"xmp.iid:N", "xmp.iid:X2"}));
}

// A, B and C place each other in a ring, each one tick later than its parent's window
// starts, so every level sees a window one tick shorter and a new clip key. The walk ends
// at the first item already on its path, and imports each copy once.
TEST(ClippedImport, PantriesThatReferToEachOtherEnd) {
    const std::string later = "time:1f254016000000d10";
    const TXMPMeta a = Document("xmp.iid:A", Placement("xmp.iid:B", later, "time:0d10"),
                                Copy("xmp.iid:B", Placement("xmp.iid:C", later, "time:0d10")) +
                                    Copy("xmp.iid:C", Placement("xmp.iid:A", later, "time:0d10")) +
                                    Copy("xmp.iid:A", Placement("xmp.iid:B", later, "time:0d10")));
    Composer c;
    const auto start = std::chrono::steady_clock::now();
    c.Add(a, 0, 10 * kSecond, 0, 10 * kSecond, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(SavedPantry(&c.doc, c.meta), (Strings{"xmp.iid:A", "xmp.iid:B", "xmp.iid:C"}));
}

// A from-part of no length under a 10 s to-part is a still of its one instant (20 s of A)
// at 100 s: N1, covering 15-25 s of A, is seen; N2, at 40-41 s of A, is not.
TEST(ClippedImport, AZeroFromPartIsAStill) {
    const TXMPMeta a = Document("xmp.iid:A",
                                Placement("xmp.iid:N1", "time:15d10", "time:0d10") +
                                    Placement("xmp.iid:N2", "time:40d1", "time:0d1"),
                                Copy("xmp.iid:N1") + Copy("xmp.iid:N2"));
    Composer c;
    c.Add(a, 100 * kSecond, 10 * kSecond, 20 * kSecond, 0, true);
    EXPECT_EQ(SavedPantry(&c.doc, c.meta), (Strings{"xmp.iid:A", "xmp.iid:N1"}));
}

// A reversed placement runs its source backwards: A shows N's 0-4 s reversed on its 0-4 s,
// so G, at N's 0-1 s, plays at A's 3-4 s. Using A's 0-2 s leaves G out; A's 2-4 s takes it.
TEST(ClippedImport, ReversedPlacementsMirrorWhatTheyHold) {
    const TXMPMeta a = Document(
        "xmp.iid:A", Placement("xmp.iid:N", "time:0d4", "time:0d4", "linear-reversed"),
        Copy("xmp.iid:N", Placement("xmp.iid:G", "time:0d1", "time:0d1")) + Copy("xmp.iid:G"));
    const struct {
        std::int64_t from;
        Strings pantry;
    } rows[] = {{0, {"xmp.iid:A", "xmp.iid:N"}}, {2, {"xmp.iid:A", "xmp.iid:G", "xmp.iid:N"}}};
    for (const auto& row : rows) {
        Composer c;
        c.Add(a, row.from * kSecond, 2 * kSecond, row.from * kSecond, 2 * kSecond, true);
        EXPECT_EQ(SavedPantry(&c.doc, c.meta), row.pantry) << row.from;
    }
}

// Times at the ends of the range: nothing overflows (the sanitized build checks), open ends
// stay open, and placements still come along where they can be seen.
TEST(ClippedImport, TimesAtTheEndsOfTheRange) {
    const TXMPMeta a = Document(
        "xmp.iid:A",
        Placement("xmp.iid:N",
                  "time:-9223372036854775807f254016000000d9223372036854775807f254016000000",
                  "time:9223372036854775806f254016000000") +
            Placement("xmp.iid:M", "time:maximum", "time:0dmaximum") +
            Placement("xmp.iid:L", "time:0d1", "time:0d0"),
        Copy("xmp.iid:N") + Copy("xmp.iid:M") + Copy("xmp.iid:L"));
    const std::int64_t big = INT64_MAX - 1;
    const struct {
        std::int64_t toStart, toDuration, fromStart, fromDuration;
    } rows[] = {
        {big, big, -big, big}, {-big, -big, big, -big}, {big, kOpen, big, kOpen},
        {0, 1, -big, big},     {kOpen, 1, kOpen, 1},    {INT64_MIN, INT64_MIN, INT64_MIN, 1},
        {0, big, 0, 1},        {0, 1, 0, big},
    };
    for (const auto& row : rows) {
        Composer c;
        EXPECT_NO_THROW(
            c.Add(a, row.toStart, row.toDuration, row.fromStart, row.fromDuration, true));
        EXPECT_NO_THROW(
            c.Add(a, row.toStart, row.toDuration, row.fromStart, row.fromDuration, false));
        const Strings pantry = SavedPantry(&c.doc, c.meta);
        EXPECT_EQ(pantry.front(), "xmp.iid:A");
        EXPECT_EQ(pantry.size(), 4u);  // the unclipped add brought every copy
    }
}
