// How deep the descent goes: a document already being collected further up the descent is
// not entered again, with or without visit keys, so rings of documents end; a long chain of
// distinct documents is walked to its end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixtures.hpp"

namespace collector_test {
namespace {

using Lines = std::vector<std::string>;

constexpr unsigned char kDefault = Collector::kCollect_Default;
constexpr unsigned char kDAG = kDefault | Collector::kCollect_DAGOpt;

Ingredient Whole(const char* id, const char* toPart = "time:0d10") {
    return {id, "time:0d10", toPart, "", ""};
}

struct Cycle {
    const char* what;
    Doc base;
    std::vector<Doc> pantry;
    Lines expected;
    Lines expectedWithVisitKeys;  // empty: as without
};

const std::vector<Cycle> kCycles = {
    {"a document that lists itself",
     {"X", {{"x", "1", "1"}}, {Whole("X")}},
     {{"X", {{"x", "1", "1"}}, {Whole("X")}}},
     {"Base Document [0s+max] linear X", "x 1s+1s [1s+1s] linear X"},
     {}},
    {"two documents that list each other",
     {"X", {}, {Whole("A")}},
     {{"A", {{"a", "1", "1"}}, {Whole("B")}}, {"B", {{"b", "2", "1"}}, {Whole("A")}}},
     {"Base Document [0s+max] linear X", "ComponentMetadata [0s+10s] linear A",
      "ComponentMetadata [0s+10s] linear B", "a 1s+1s [1s+1s] linear A",
      "b 2s+1s [2s+1s] linear B"},
     {}},
    {"three documents in a ring",
     {"X", {}, {Whole("A")}},
     {{"A", {{"a", "1", "1"}}, {Whole("B")}},
      {"B", {{"b", "2", "1"}}, {Whole("C")}},
      {"C", {{"c", "3", "1"}}, {Whole("A")}}},
     {"Base Document [0s+max] linear X", "ComponentMetadata [0s+10s] linear A",
      "ComponentMetadata [0s+10s] linear B", "ComponentMetadata [0s+10s] linear C",
      "a 1s+1s [1s+1s] linear A", "b 2s+1s [2s+1s] linear B", "c 3s+1s [3s+1s] linear C"},
     {}},
    // Each places the next twice, one second later: every visit key differs from the ones
    // above it, so only the descent path stops the ring.
    {"three documents in a ring, each listing the next twice, shifted",
     {"X", {}, {Whole("A")}},
     {{"A", {}, {Whole("B", "time:1d10"), Whole("B", "time:1d10")}},
      {"B", {}, {Whole("C", "time:1d10"), Whole("C", "time:1d10")}},
      {"C", {}, {Whole("A", "time:1d10"), Whole("A", "time:1d10")}}},
     {"Base Document [0s+max] linear X", "ComponentMetadata [0s+10s] linear A",
      "ComponentMetadata [1s+10s] linear B", "ComponentMetadata [1s+10s] linear B",
      "ComponentMetadata [2s+10s] linear C", "ComponentMetadata [2s+10s] linear C",
      "ComponentMetadata [2s+10s] linear C", "ComponentMetadata [2s+10s] linear C"},
     {"Base Document [0s+max] linear X", "ComponentMetadata [0s+10s] linear A",
      "ComponentMetadata [1s+10s] linear B", "ComponentMetadata [2s+10s] linear C"}},
};

TEST(Descent, RingsEndAtTheFirstDocumentSeenAgain) {
    for (const Cycle& c : kCycles) {
        SCOPED_TRACE(c.what);
        const TXMPMeta xmp = Parse(Packet(c.base, c.pantry));
        EXPECT_EQ(c.expected, Collect(xmp, kDefault, 0, kOpen));
        EXPECT_EQ(c.expectedWithVisitKeys.empty() ? c.expected : c.expectedWithVisitKeys,
                  Collect(xmp, kDAG, 0, kOpen));
    }
}

TEST(Descent, LongChainIsWalkedToItsEnd) {
    // L0 places L1, L1 places L2, ...: as deep as the pantry is long.
    constexpr int kLevels = 20000;
    std::vector<Doc> pantry;
    for (int i = 1; i <= kLevels; ++i) {
        std::vector<Ingredient> next;
        if (i < kLevels) {
            next.push_back(Whole(("L" + std::to_string(i + 1)).c_str()));
        }
        pantry.emplace_back("L" + std::to_string(i), std::vector<Marker>{}, next);
    }
    const TXMPMeta xmp = Parse(Packet(Doc("L0", {}, {Whole("L1")}), pantry));
    const Collector collector(kDefault, xmp, 0, kOpen);
    const auto& records = collector.GetXMPTemporalMetadataInfoCollection();
    ASSERT_EQ(kLevels + 1u, records.size());
    EXPECT_EQ("L20000",
              Field(records.rbegin()->second, Info::kInfoField_ComponentMetadataInstanceId));
}

}  // namespace
}  // namespace collector_test
