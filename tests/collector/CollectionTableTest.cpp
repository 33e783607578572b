// Windows, edges, masks, reversal, retiming, repeated and missing ingredients, and the order
// of equal keys: one table of packets, queries and the records expected, in result order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixtures.hpp"

namespace collector_test {
namespace {

using Lines = std::vector<std::string>;

constexpr unsigned char kDefault = Collector::kCollect_Default;
constexpr unsigned char kNormalize = kDefault | Collector::kCollect_NormalizeReversed;
constexpr unsigned char kDAG = kDefault | Collector::kCollect_DAGOpt;
constexpr unsigned char kIgnoreMasks = kDefault | Collector::kCollect_IgnoreMaskMarkers;

struct Case {
    const char* what;
    Doc base;
    std::vector<Doc> pantry;
    unsigned char options;
    std::int64_t start;
    std::int64_t duration;
    Lines expected;
};

// Markers of one flat document at the edges of the windows below (seconds).
const Doc kEdges{"B",
                 {{"at3", "3", "2"},
                  {"zero3", "3", ""},
                  {"span", "2", "2"},
                  {"ends3", "1", "2"},
                  {"zero5", "5", "0"},
                  {"never", "maximum", "1"}}};

// B places A, A places C, both 0..10 s at 0; one marker each.
Doc MaskedChain(const char* maskOfA) {
    return {"B", {}, {{"A", "time:0d10", "time:0d10", "", maskOfA}}};
}
const std::vector<Doc> kChainPantry = {
    {"A", {{"a", "1", "1"}}, {{"C", "time:0d10", "time:0d10", "", "None"}}},
    {"C", {{"c", "2", "1"}}}};

const Doc kA{"A", {{"a", "1", "1"}}};

const std::vector<Case> kCases = {
    // Zero-length windows: a marker is seen only when it starts before the time and ends
    // after it.
    {"zero-length window at 3 s",
     kEdges,
     {},
     kDefault,
     Sec(3),
     0,
     {"Base Document [3s+0s] linear B", "span 2s+2s [3s+0s] linear B"}},
    {"zero-length window one tick after 3 s",
     kEdges,
     {},
     kDefault,
     Sec(3) + 1,
     0,
     {"Base Document [762048000001t+0s] linear B", "at3 3s+2s [762048000001t+0s] linear B",
      "span 2s+2s [762048000001t+0s] linear B"}},
    {"zero-length window at a marker's end",
     kEdges,
     {},
     kDefault,
     Sec(5),
     0,
     {"Base Document [5s+0s] linear B"}},
    // A non-empty window includes its start and excludes its end; records at one key keep
    // their filing order, the level's record first.
    {"window 3..5 s",
     kEdges,
     {},
     kDefault,
     Sec(3),
     Sec(2),
     {"Base Document [3s+2s] linear B", "at3 3s+2s [3s+2s] linear B",
      "zero3 3s+0s [3s+0s] linear B", "span 2s+2s [3s+1s] linear B"}},
    {"negative window: 3..5 s, reported from its given start",
     kEdges,
     {},
     kDefault,
     Sec(5),
     -Sec(2),
     {"at3 3s+2s [3s+2s] linear B", "zero3 3s+0s [3s+0s] linear B", "span 2s+2s [3s+1s] linear B",
      "Base Document [5s+-2s] linear B"}},
    {"open window from 4 s",
     kEdges,
     {},
     kDefault,
     Sec(4),
     kOpen,
     {"Base Document [4s+max-4s] linear B", "at3 3s+2s [4s+1s] linear B",
      "zero5 5s+0s [5s+0s] linear B"}},
    {"open window from -2 s: its length saturates",
     kEdges,
     {},
     kDefault,
     -Sec(2),
     kOpen,
     {"Base Document [-2s+max] linear B", "ends3 1s+2s [1s+2s] linear B",
      "span 2s+2s [2s+2s] linear B", "at3 3s+2s [3s+2s] linear B", "zero3 3s+0s [3s+0s] linear B",
      "zero5 5s+0s [5s+0s] linear B"}},

    // Masks hide the markers of the masked level and of all beneath it, not their records.
    {"maskMarkers All",
     MaskedChain("All"),
     kChainPantry,
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [0s+10s] linear A",
      "ComponentMetadata [0s+10s] linear C"}},
    {"maskMarkers All, masks ignored",
     MaskedChain("All"),
     kChainPantry,
     kIgnoreMasks,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [0s+10s] linear A",
      "ComponentMetadata [0s+10s] linear C", "a 1s+1s [1s+1s] linear A",
      "c 2s+1s [2s+1s] linear C"}},
    {"maskMarkers None",
     MaskedChain("None"),
     kChainPantry,
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [0s+10s] linear A",
      "ComponentMetadata [0s+10s] linear C", "a 1s+1s [1s+1s] linear A",
      "c 2s+1s [2s+1s] linear C"}},
    {"ingredient markers only, masked: nothing beneath can be filed",
     MaskedChain("All"),
     kChainPantry,
     Collector::kCollect_IngredientMarkers,
     0,
     kOpen,
     {}},
    {"ingredient markers only",
     MaskedChain("None"),
     kChainPantry,
     Collector::kCollect_IngredientMarkers,
     0,
     kOpen,
     {"a 1s+1s [1s+1s] linear A", "c 2s+1s [2s+1s] linear C"}},

    // Reversal. A's 0..10 s reversed onto 100..110 s: A's 8..12 s runs from 102 s back to
    // 98 s and is clipped to the region at 100 s.
    {"reversed from-part, a marker across the region's edge",
     {"B", {}, {{"A", "time:0d10", "time:100d10", "linear-reversed", ""}}},
     {{"A", {{"cross", "8", "4"}}}},
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [100s+10s] linear-reversed A",
      "cross 102s+-4s [102s+-2s] linear A"}},
    {"reversed from-part, normalised",
     {"B", {}, {{"A", "time:0d10", "time:100d10", "linear-reversed", ""}}},
     {{"A", {{"cross", "8", "4"}}}},
     kNormalize,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "cross 98s+4s [100s+2s] linear-reversed A",
      "ComponentMetadata [110s+-10s] linear-reversed A"}},
    // Without a from-part duration only the to-part turns: A is placed forward from 110 s,
    // its region running back to 100 s, so A's -5 s lands at 105 s and its 2 s misses.
    {"reversed from-part without duration",
     {"B", {}, {{"A", "time:0", "time:100d10", "linear-reversed", ""}}},
     {{"A", {{"early", "-5", "1"}, {"late", "2", "1"}}}},
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "early 105s+1s [105s+1s] linear A",
      "ComponentMetadata [110s+-10s] linear A"}},

    // 10 s onto 5 s: A's 3 s lands 1.5 s after 20 s; A's 3 s + 1 tick too (truncated).
    {"10 s onto 5 s",
     {"B", {}, {{"A", "time:0d10", "time:20d5", "", ""}}},
     {{"A", {{"m", "3", "2"}, {"tick", "762048000001f254016000000", ""}}}},
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [20s+5s] linear A",
      "m 21.5s+1s [21.5s+1s] linear A", "tick 21.5s+0s [21.5s+0s] linear A"}},
    // A from-part of no length under a 10 s to-part is a still of A's 3 s at 20 s, one tick
    // long.
    {"zero-length from-part: a still",
     {"B", {}, {{"A", "time:3d0", "time:20d10", "", ""}}},
     {{"A", {{"over", "2", "2"}, {"at", "3", "1"}, {"before", "1", "1"}}}},
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [20s+0s] linear A",
      "over 19s+2s [20s+1t] linear A", "at 20s+1s [20s+1t] linear A"}},

    // The same ingredient twice.
    {"listed twice at one place",
     {"B", {}, {{"A", "time:0d10", "time:0d10", "", ""}, {"A", "time:0d10", "time:0d10", "", ""}}},
     {kA},
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [0s+10s] linear A",
      "ComponentMetadata [0s+10s] linear A", "a 1s+1s [1s+1s] linear A",
      "a 1s+1s [1s+1s] linear A"}},
    {"listed twice at one place, visits collected once",
     {"B", {}, {{"A", "time:0d10", "time:0d10", "", ""}, {"A", "time:0d10", "time:0d10", "", ""}}},
     {kA},
     kDAG,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [0s+10s] linear A",
      "a 1s+1s [1s+1s] linear A"}},
    {"listed twice at two places, visits collected once",
     {"B", {}, {{"A", "time:0d10", "time:0d10", "", ""}, {"A", "time:0d10", "time:20d10", "", ""}}},
     {kA},
     kDAG,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [0s+10s] linear A",
      "a 1s+1s [1s+1s] linear A", "ComponentMetadata [20s+10s] linear A",
      "a 21s+1s [21s+1s] linear A"}},

    // Pantry lookups.
    {"two pantry items with one InstanceID: the first is read",
     {"B", {}, {{"A", "time:0d10", "time:0d10", "", ""}}},
     {{"A", {{"first", "1", "1"}}}, {"A", {{"second", "1", "1"}}}},
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [0s+10s] linear A",
      "first 1s+1s [1s+1s] linear A"}},
    {"an ingredient without a pantry copy is skipped",
     {"B", {}, {{"X", "time:0d10", "time:0d10", "", ""}, {"A", "time:0d10", "time:0d10", "", ""}}},
     {kA},
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "ComponentMetadata [0s+10s] linear A",
      "a 1s+1s [1s+1s] linear A"}},

    // Filing order at one key: the base's markers come before its ingredients' records.
    {"equal keys in filing order",
     {"B", {{"b0", "0", "1"}}, {{"A", "time:0d10", "time:0d10", "", ""}}},
     {{"A", {{"a0", "0", "1"}}}},
     kDefault,
     0,
     kOpen,
     {"Base Document [0s+max] linear B", "b0 0s+1s [0s+1s] linear B",
      "ComponentMetadata [0s+10s] linear A", "a0 0s+1s [0s+1s] linear A"}},

    // A at 5..15 s in a query of 0..8 s: its C lands at 13..15 s and its D at 8..10 s, both
    // outside the window, and are not entered; its E at 6..8 s is.
    {"empty child windows are not entered",
     {"B", {}, {{"A", "time:0d10", "time:5d10", "", ""}}},
     {{"A",
       {},
       {{"C", "time:0d2", "time:8d2", "", ""},
        {"D", "time:0d2", "time:3d2", "", ""},
        {"E", "time:0d2", "time:1d2", "", ""}}},
      {"C", {{"c", "0", "1"}}},
      {"D", {{"d", "0", "1"}}},
      {"E", {{"e", "0", "1"}}}},
     kDefault,
     0,
     Sec(8),
     {"Base Document [0s+8s] linear B", "ComponentMetadata [5s+10s] linear A",
      "ComponentMetadata [6s+2s] linear E", "e 6s+1s [6s+1s] linear E"}},
};

TEST(Collection, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected,
                  Collect(Parse(Packet(c.base, c.pantry)), c.options, c.start, c.duration));
    }
}

}  // namespace
}  // namespace collector_test
