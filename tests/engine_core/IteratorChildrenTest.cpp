// TXMPIterator with kXMP_IterJustChildren: what lies below the children is never taken into
// the walk, so skipping still steps from child to child, and walking the children of each
// item of a long array costs the same per item at any length.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CoreHelpers.hpp"

namespace {

using Lines = std::vector<std::string>;

TEST(IteratorChildren, SkippingStepsFromChildToChild) {
    TXMPMeta meta = core_test::TrackFixture();
    meta.SetQualifier(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:trackName", kXMP_NS_xmpidq, "Scheme", "q");
    const auto walk = [&](XMP_OptionBits skip) {
        TXMPIterator it(meta, kXMP_NS_xmpDM, "Tracks[1]",
                        kXMP_IterJustChildren | kXMP_IterJustLeafName);
        Lines seen;
        std::string path;
        while (it.Next(nullptr, &path)) {
            seen.push_back(path);
            if (skip != 0) {
                it.Skip(skip);
            }
        }
        return seen;
    };
    EXPECT_EQ(walk(0), (Lines{"xmpDM:trackName", "xmpDM:markers"}));
    EXPECT_EQ(walk(kXMP_IterSkipSubtree), (Lines{"xmpDM:trackName", "xmpDM:markers"}));
    EXPECT_EQ(walk(kXMP_IterSkipSiblings), (Lines{"xmpDM:trackName"}));

    std::string ns;
    Lines schemas;
    TXMPIterator all(meta, kXMP_IterJustChildren);
    while (all.Next(&ns)) {
        schemas.push_back(ns);
    }
    EXPECT_EQ(schemas, (Lines{kXMP_NS_xmpDM, kXMP_NS_dc, kXMP_NS_xmp}));
}

// Seconds to walk the children of every item of an array of n struct items.
double ChildrenOfEveryItem(int n) {
    TXMPMeta meta;
    std::string path;
    for (int i = 1; i <= n; ++i) {
        meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr,
                             kXMP_PropValueIsStruct);
        meta.SetStructField(kXMP_NS_xmpDM, "Tracks[last()]", kXMP_NS_xmpDM, "trackName", "t");
    }
    const auto start = std::chrono::steady_clock::now();
    int children = 0;
    for (int i = 1; i <= n; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", i, &path);
        TXMPIterator it(meta, kXMP_NS_xmpDM, path.c_str(), kXMP_IterJustChildren);
        while (it.Next()) {
            ++children;
        }
    }
    EXPECT_EQ(children, n);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(IteratorChildren, EachItemOfALongArrayCostsTheSame) {
    // Ten times the items: ten times the time when each walk is constant, a hundred times
    // when each walk looks through the item's siblings. The best of three runs each.
    double small = 1e9, large = 1e9;
    for (int run = 0; run < 3; ++run) {
        small = std::min(small, ChildrenOfEveryItem(2000));
        large = std::min(large, ChildrenOfEveryItem(20000));
    }
    EXPECT_LT(large / small, 30.0) << small << " s, " << large << " s";
}

}  // namespace
