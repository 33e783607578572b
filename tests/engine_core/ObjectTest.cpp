// Handles, clones, erase, the object name and the dump.

#include <gtest/gtest.h>

#include <memory>

#include "CoreHelpers.hpp"
#include "meta/Access.hpp"

namespace {

using core_test::Dump;
using core_test::ExpectError;

// Assignment and copy construction both bind a handle to the same object, so a label written
// through b is read back through a. Clone is the one route here to a separate tree.
TEST(Handle, CopiesShareClonesDoNot) {
    TXMPMeta a;
    TXMPMeta b = a;
    TXMPMeta c;
    c = a;
    b.SetProperty(kXMP_NS_xmp, "Label", "through b");
    std::string v;
    ASSERT_TRUE(a.GetProperty(kXMP_NS_xmp, "Label", &v, nullptr));
    EXPECT_EQ(v, "through b");
    ASSERT_TRUE(c.GetProperty(kXMP_NS_xmp, "Label", &v, nullptr));
    EXPECT_TRUE(a.SharesObjectWith(b));

    // The clone starts with the label "through b" and then diverges in both directions: its new
    // label must not reach a, and the Rating set on a afterwards must not appear in the clone.
    TXMPMeta clone = a.Clone();
    EXPECT_FALSE(clone.SharesObjectWith(a));
    clone.SetProperty(kXMP_NS_xmp, "Label", "clone");
    a.SetProperty(kXMP_NS_xmp, "Rating", "3");
    ASSERT_TRUE(a.GetProperty(kXMP_NS_xmp, "Label", &v, nullptr));
    EXPECT_EQ(v, "through b");
    EXPECT_FALSE(clone.DoesPropertyExist(kXMP_NS_xmp, "Rating"));
    // Clone takes option bits, and 1 is rejected as BadOptions with the method's name in the
    // message.
    ExpectError([&] { a.Clone(1); }, kXMPErr_BadOptions, "Clone");
}

TEST(Handle, LastHandleFreesTheObject) {
    // A weak_ptr watches the object without owning it, so expired() tells exactly when the last
    // owner has gone.
    std::weak_ptr<vxmp::MetaObject> watch;
    {
        TXMPMeta a = core_test::TrackFixture();
        watch = vxmp::Access::Shared(a);
        TXMPMeta b = a;
        // The move empties b. Using b afterwards must raise NotBound, with the called method named
        // in the message, and must not dereference a null object.
        TXMPMeta moved = std::move(b);
        ExpectError([&] { b.CountArrayItems(kXMP_NS_xmpDM, "Tracks"); }, kXMPErr_NotBound,
                    "CountArrayItems: empty TXMPMeta handle");
        {
            TXMPIterator it(a);  // an iterator keeps the object alive too
            // Assigning fresh handles drops both remaining references, since b was already emptied
            // by the move. The iterator is then the sole owner until the inner block ends.
            a = TXMPMeta();
            moved = TXMPMeta();
            EXPECT_FALSE(watch.expired());
        }
        // Here a and moved still exist but hold other objects, so expiry shows that the iterator
        // held the last reference and gave it up when it was destroyed.
        EXPECT_TRUE(watch.expired());
    }
}

// Erase clears the name as well as the tree, and the handle stays bound: later calls work on an
// empty object, and counting the missing array gives 0 without an error.
TEST(Object, EraseAndName) {
    TXMPMeta meta = core_test::TrackFixture();
    meta.SetObjectName("urn:x");
    std::string name;
    meta.GetObjectName(&name);
    EXPECT_EQ(name, "urn:x");
    meta.Erase();
    meta.GetObjectName(&name);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(core_test::Listing(meta).empty());
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 0);
}

TEST(Object, DumpShowsEveryNode) {
    TXMPMeta meta = core_test::TrackFixture();
    meta.SetObjectName("urn:x");
    const std::string dump = Dump(meta);
    // Indentation grows by three spaces a level, from 3 for the schema to 18 for a field inside a
    // nested struct item. Qualifiers are marked with "?" and sit one level below their owner. The
    // lines are looked up one by one, so their order in the dump is not checked.
    for (const char* line : {
             "Dumping XMP object \"urn:x\"\n",
             "   " VXMP_NS_xmpDM "  xmpDM:  (0x80000000 : schema)\n",
             "      xmpDM:Tracks  (0x200 : Bag)\n",
             "         [1]  (0x100 : struct)\n",
             "            xmpDM:trackName = \"A\"\n",
             "               [1]  (0x100 : struct)\n",
             "                  xmpDM:name = \"m1\"\n",
             "      dc:title  (0x1E00 : alt-text)\n",
             "         [2] = \"Hi\"  (0x50 : has qualifiers, has lang)\n",
             "            ? xml:lang = \"en-us\"  (0x20 : qualifier)\n",
             "         ? xmpidq:Scheme = \"s\"  (0x20 : qualifier)\n",
         }) {
        EXPECT_NE(dump.find(line), std::string::npos) << "missing: " << line << "in\n" << dump;
    }

    int calls = 0;
    ExpectError(
        [&] {
            // The callback captures nothing, so it converts to a plain function pointer and gets
            // its counter through the ref argument. It returns 0, 0 and then 7 on the third call,
            // and that status has to show up in the error message.
            meta.DumpObject(
                [](void* ref, const char*, XMP_StringLen) -> XMP_Status {
                    return ++*static_cast<int*>(ref) == 3 ? 7 : 0;
                },
                &calls);
        },
        kXMPErr_CallbackFailed, "returned 7");
    EXPECT_EQ(calls, 3);  // the dump stops at the first refusal
    ExpectError([&] { meta.DumpObject(nullptr, nullptr); }, kXMPErr_BadParam, "null outProc");
}

// With a chain of 100,000 nested structs, one stack frame per level would risk overflowing the
// stack. Clone and DumpObject both have to walk it iteratively, and so does the destruction of
// both objects when the test ends.
TEST(Object, DeepTreesNeitherDumpNorCopyByRecursion) {
    TXMPMeta meta;
    std::string path = "Deep";
    meta.SetProperty(kXMP_NS_xmp, "Deep", nullptr, kXMP_PropValueIsStruct);
    vxmp::MetaObject& obj = vxmp::Access::Object(meta);
    // The root's first child is the schema node, and that node's first child is the property just
    // set. The chain is grown from there with AddChild, which avoids resolving ever longer paths.
    vxmp::Node* node = obj.Root().Children()[0]->Children()[0];
    for (int i = 0; i < 100000; ++i) {
        node = obj.AddChild(node, obj.NewNode(node->ns, "d", kXMP_PropValueIsStruct));
    }
    TXMPMeta copy = meta.Clone();
    size_t lines = 0;
    copy.DumpObject(
        [](void* ref, const char*, XMP_StringLen) -> XMP_Status {
            ++*static_cast<size_t*>(ref);
            return 0;
        },
        &lines);
    // There is one callback per line: the 100,000 added nodes plus the heading, the schema and
    // "Deep" itself.
    EXPECT_EQ(lines, 100000u + 3);
}

}  // namespace
