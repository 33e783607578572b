// Document and instance IDs: a prefix and a random version-4 UUID.

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <velmorxmp/VelmorXMP.hpp>

namespace {

TEST(CreateID, PrefixAndUUIDForm) {
    // The fixed "4" that opens the third group is the UUID version, and the 8, 9, a or b that
    // opens the fourth is the variant. The remaining digits are free, but must be lower case.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const char* prefix : {"xmp.iid:", "xmp.did:", "uuid:", ""}) {
        std::string id;
        TXMPDocOps::CreateID(prefix, &id);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the ID begins with the prefix. An empty prefix matches too.
        ASSERT_EQ(id.rfind(prefix, 0), 0u) << id;
        EXPECT_TRUE(std::regex_match(id.substr(std::strlen(prefix)), uuid)) << id;
    }
    std::string id;
    // A null prefix acts like an empty one and gives a bare UUID, whereas a null output is an
    // error.
    TXMPDocOps::CreateID(nullptr, &id);
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    EXPECT_THROW(TXMPDocOps::CreateID("xmp.iid:", nullptr), XMP_Error);
}

TEST(CreateID, NoRepeatInAHundredThousandFromFourThreads) {
    constexpr int kThreads = 4;
    constexpr int kEach = 25000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The outer vector has its full size before the threads start and each thread fills its
        // own element, so no lock is needed. The index is captured by value because the loop
        // changes it.
        threads.emplace_back([&made, t] {
            made[t].resize(kEach);
            for (std::string& id : made[t]) {
                TXMPDocOps::CreateID("xmp.iid:", &id);
            }
        });
    }
    // Joining comes before the results are read, which also keeps the assertions on the main
    // thread.
    for (std::thread& t : threads) {
        t.join();
    }
    std::unordered_set<std::string> seen;
    for (const auto& ids : made) {
        for (const std::string& id : ids) {
            // insert reports false when the ID is already in the set, whether the repeat came from
            // the same thread or another.
            ASSERT_TRUE(seen.insert(id).second) << "repeated " << id;
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
