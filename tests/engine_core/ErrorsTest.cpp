// Errors: every null target names its argument with id 4, the id table, the lifecycle, and
// namespace registration.

#include <gtest/gtest.h>

#include <functional>

#include <new>
#include <stdexcept>

#include "CoreHelpers.hpp"
#include "common/Guard.hpp"

namespace {

using core_test::ExpectError;

// Each row passes null for one required argument and expects a message that starts with the method
// and names that argument.
TEST(Errors, NullTextsNameTheArgument) {
    TXMPMeta meta = core_test::TrackFixture();
    const char* dm = kXMP_NS_xmpDM;
    std::string s;
    struct Row {
        const char* message;
        std::function<void()> call;
    };
    // The lambdas capture by reference and run only in the loop below, so building the table calls
    // nothing. Where a message ends in "for" and a path, as in 'Tracks[1]/xmpDM:f', the target had
    // already been resolved and the error shows the composed path, not just the struct's name.
    const Row rows[] = {
        {"GetProperty: null schemaNS", [&] { meta.GetProperty(nullptr, "a", &s, nullptr); }},
        {"GetProperty: null propName", [&] { meta.GetProperty(dm, nullptr, &s, nullptr); }},
        {"SetProperty: null propName", [&] { meta.SetProperty(dm, nullptr, "v"); }},
        {"SetProperty: null propValue for 'a'", [&] { meta.SetProperty(dm, "a", nullptr); }},
        {"DeleteProperty: null schemaNS", [&] { meta.DeleteProperty(nullptr, "a"); }},
        {"DoesPropertyExist: null propName", [&] { meta.DoesPropertyExist(dm, nullptr); }},
        {"GetStructField: null fieldNS",
         [&] { meta.GetStructField(dm, "Tracks[1]", nullptr, "f", &s, nullptr); }},
        {"SetStructField: null fieldName",
         [&] { meta.SetStructField(dm, "Tracks[1]", dm, nullptr, "v"); }},
        {"SetStructField: null fieldValue for 'Tracks[1]/xmpDM:f'",
         [&] { meta.SetStructField(dm, "Tracks[1]", dm, "f", nullptr); }},
        {"DeleteStructField: null structName",
         [&] { meta.DeleteStructField(dm, nullptr, dm, "f"); }},
        {"GetArrayItem: null arrayName", [&] { meta.GetArrayItem(dm, nullptr, 1, &s, nullptr); }},
        {"SetArrayItem: null itemValue for 'Tracks[1]'",
         [&] { meta.SetArrayItem(dm, "Tracks", 1, nullptr); }},
        {"AppendArrayItem: null schemaNS",
         [&] { meta.AppendArrayItem(nullptr, "Tracks", kXMP_ArrayBag, "v"); }},
        {"CountArrayItems: null arrayName", [&] { meta.CountArrayItems(dm, nullptr); }},
        {"DeleteArrayItem: null arrayName", [&] { meta.DeleteArrayItem(dm, nullptr, 1); }},
        {"GetQualifier: null qualNS",
         [&] { meta.GetQualifier(dm, "Tracks", nullptr, "q", &s, nullptr); }},
        {"SetQualifier: null qualValue",
         [&] { meta.SetQualifier(kXMP_NS_xmp, "CreatorTool", dm, "q", nullptr); }},
        {"GetLocalizedText: null specificLang",
         [&] { meta.GetLocalizedText(kXMP_NS_dc, "title", "", nullptr, &s, &s, nullptr); }},
        {"SetLocalizedText: null itemValue",
         [&] { meta.SetLocalizedText(kXMP_NS_dc, "title", "", "en", nullptr); }},
        {"SetObjectName: null name", [&] { meta.SetObjectName(nullptr); }},
        {"GetObjectName: null name", [&] { meta.GetObjectName(nullptr); }},
        {"ComposeArrayItemPath: null fullPath",
         [&] { TXMPMeta::ComposeArrayItemPath(dm, "Tracks", 1, nullptr); }},
        {"ComposeStructFieldPath: null fieldNS",
         [&] { TXMPMeta::ComposeStructFieldPath(dm, "T", nullptr, "f", &s); }},
        {"ComposeQualifierPath: null qualName",
         [&] { TXMPMeta::ComposeQualifierPath(dm, "T", dm, nullptr, &s); }},
        {"ComposeLangSelector: null langName",
         [&] { TXMPMeta::ComposeLangSelector(dm, "T", nullptr, &s); }},
        {"ComposeFieldSelector: null fieldValue",
         [&] { TXMPMeta::ComposeFieldSelector(dm, "T", dm, "f", nullptr, &s); }},
        {"RegisterNamespace: null namespaceURI",
         [&] { TXMPMeta::RegisterNamespace(nullptr, "p", &s); }},
        {"GetNamespacePrefix: null namespaceURI",
         [&] { TXMPMeta::GetNamespacePrefix(nullptr, &s); }},
        {"GetNamespaceURI: null namespacePrefix", [&] { TXMPMeta::GetNamespaceURI(nullptr, &s); }},
        {"FromISO8601: null text", [&] { XMP_DateTime::FromISO8601(nullptr); }},
        {"ToISO8601: null out", [&] { XMP_DateTime().ToISO8601(nullptr); }},
    };
    // Many rows are setters or deleters aimed at existing nodes. Comparing dumps shows that none
    // of them changed the object before failing.
    const std::string before = core_test::Dump(meta);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // The whole row text serves as the fragment, so both the method name and the argument name
        // are checked.
        ExpectError(row.call, kXMPErr_BadParam, row.message);
    }
    EXPECT_EQ(core_test::Dump(meta), before);
}

// Covers calls whose arguments are present but do not fit the object: indexes out of range, nodes
// of the wrong form, and option bits that conflict. As above, a refused call must leave the object
// as it was.
TEST(Errors, IndexesAndForms) {
    TXMPMeta meta = core_test::TrackFixture();
    const char* dm = kXMP_NS_xmpDM;
    std::string s;
    const std::string before = core_test::Dump(meta);
    // Item indexes are one-based, so 0 is refused before any item is looked up, unlike the range
    // errors below that report the actual count.
    ExpectError([&] { meta.GetArrayItem(dm, "Tracks", 0, &s, nullptr); }, kXMPErr_BadIndex,
                "GetArrayItem: index 0 of 'Tracks' must be at least 1");
    // The compose functions are static and see no object, so they can check only the lower bound,
    // never whether the item exists.
    ExpectError([&] { TXMPMeta::ComposeArrayItemPath(dm, "Tracks", 0, &s); }, kXMPErr_BadIndex,
                "ComposeArrayItemPath: index 0 of 'Tracks'");
    ExpectError([&] { TXMPMeta::ComposeArrayItemPath(dm, "Tracks", -2, &s); }, kXMPErr_BadIndex,
                "index -2");
    ExpectError([&] { meta.SetArrayItem(dm, "Tracks", 4, "v"); }, kXMPErr_BadIndex,
                "SetArrayItem: no item 4 in 'Tracks' (2 items)");
    ExpectError([&] { meta.DeleteArrayItem(dm, "Tracks", 3); }, kXMPErr_BadIndex,
                "DeleteArrayItem: no item 3 in 'Tracks'");
    // A missing array is reported as kXMPErr_BadXMP, not as a bad index, although item 1 is absent
    // as well.
    ExpectError([&] { meta.SetArrayItem(dm, "Nothing", 1, "v"); }, kXMPErr_BadXMP,
                "no array 'Nothing'");
    ExpectError([&] { meta.CountArrayItems(kXMP_NS_xmp, "CreatorTool"); }, kXMPErr_BadXMP,
                "'CreatorTool' is not an array");
    // Writing a simple value over an array would discard its items, so the form of an existing
    // node is fixed until it is deleted.
    ExpectError([&] { meta.SetProperty(dm, "Tracks", "flat"); }, kXMPErr_BadXMP,
                "'Tracks' is an array and takes no simple value");
    ExpectError([&] { meta.SetProperty(dm, "Tracks", nullptr, kXMP_PropValueIsStruct); },
                kXMPErr_BadXMP, "'Tracks' exists with another form");
    // The fixture made Tracks a Bag; appending with the Seq form must not convert it.
    ExpectError([&] { meta.AppendArrayItem(dm, "Tracks", kXMP_ArraySeq, "v"); }, kXMPErr_BadXMP,
                "'Tracks' exists with another array form");
    // Creating the array needs a form. Zero gives none, and the struct bit in the next call is a
    // form but not that of an array.
    ExpectError([&] { meta.AppendArrayItem(dm, "New", 0, "v"); }, kXMPErr_BadOptions,
                "no array form to create it");
    ExpectError([&] { meta.AppendArrayItem(dm, "New", kXMP_PropValueIsStruct, "v"); },
                kXMPErr_BadOptions, "not an array form");
    ExpectError([&] { meta.SetProperty(dm, "x", "v", 0x4); }, kXMPErr_BadOptions,
                "unknown option bits 0x4");
    ExpectError([&] { meta.SetProperty(dm, "x", nullptr, kXMP_PropValueIsStruct | kXMP_ArrayBag); },
                kXMPErr_BadOptions, "struct and array together");
    // 0xC000 sets the two bits 0x4000 and 0x8000, which ask for insertion on both sides of the
    // same item.
    ExpectError([&] { meta.SetArrayItem(dm, "Tracks", 1, "v", 0xC000); }, kXMPErr_BadOptions,
                "before and after together");
    // A qualifier hangs on an existing node, and setting one does not create the property.
    ExpectError([&] { meta.SetQualifier(kXMP_NS_xmp, "Nothing", dm, "q", "v"); }, kXMPErr_BadXMP,
                "no property 'Nothing' to qualify");
    ExpectError([&] { meta.GetStructField(dm, "Tracks[1]", "urn:none", "f", &s, nullptr); },
                kXMPErr_BadSchema, "fieldNS is not a registered namespace: 'urn:none'");
    ExpectError([&] { TXMPMeta::ComposeStructFieldPath(dm, "T", dm, "a b", &s); }, kXMPErr_BadParam,
                "fieldName 'a b' is not an XML name");
    // Tracks is a plain Bag without languages, so a localized lookup is an error here, not merely
    // a text that is not found.
    ExpectError([&] { meta.GetLocalizedText(dm, "Tracks", "", "en", &s, &s, nullptr); },
                kXMPErr_BadXMP, "'Tracks' is not a language alternative");
    EXPECT_EQ(core_test::Dump(meta), before);
}

TEST(Errors, IdNames) {
    EXPECT_STREQ(XMP_Error::NameOfID(kXMPErr_BadParam), "bad parameter");
    EXPECT_STREQ(XMP_Error::NameOfID(kXMPErr_BadPath), "bad path");
    EXPECT_STREQ(XMP_Error::NameOfID(kXMPErr_NotInitialized), "not initialized");
    // An id outside the table gives a fixed text, never null, so the result can go straight into a
    // message.
    EXPECT_STREQ(XMP_Error::NameOfID(999), "unknown");
    XMP_Error e(kXMPErr_BadValue, "what and where");
    EXPECT_STREQ(e.what(), "what and where");
    // A null message is stored as an empty one, which keeps GetErrMsg usable as a string without a
    // check.
    EXPECT_EQ(XMP_Error(1, static_cast<const char*>(nullptr)).GetErrMsg(), std::string());
}

// vxmp::Guarded runs a callable under a method name and turns whatever escapes into XMP_Error, so
// callers need to catch one type only.
TEST(Errors, OnlyXmpErrorLeavesTheEngine) {
    // The explicit int return type covers calls that yield a value; a body that only throws would
    // otherwise be deduced as void, as in the cases below.
    ExpectError([] { vxmp::Guarded("SetProperty", []() -> int { throw std::bad_alloc(); }); },
                kXMPErr_NoMemory, "SetProperty: out of memory");
    ExpectError([] { vxmp::Guarded("Clone", [] { throw std::length_error("vector"); }); },
                kXMPErr_Internal, "Clone: internal failure: vector");
    // A thrown int is no std::exception and has no text, so the message ends after "internal
    // failure".
    ExpectError([] { vxmp::Guarded("Dump", [] { throw 42; }); }, kXMPErr_Internal,
                "Dump: internal failure");
    // An XMP_Error already has its id and text, so it passes through without a prefix.
    ExpectError([] { vxmp::Guarded("x", [] { throw XMP_Error(kXMPErr_BadPath, "as is"); }); },
                kXMPErr_BadPath, "as is");
}

TEST(Lifecycle, CountedInitializeAndTerminate) {
    // The test environment holds one Initialize; a second nests inside it.
    ASSERT_TRUE(TXMPMeta::Initialize());
    // Drops the count from 2 to 1, so the engine must keep working.
    TXMPMeta::Terminate();
    TXMPMeta meta;
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmp, "Label"));  // still initialized
    // Takes the count to 0. The object was built while the engine was running, yet using it now
    // fails, and so do the static functions.
    TXMPMeta::Terminate();
    ExpectError([&] { meta.DoesPropertyExist(kXMP_NS_xmp, "Label"); }, kXMPErr_NotInitialized,
                "Initialize");
    ExpectError([&] { TXMPMeta::RegisterNamespace("urn:a", "a", nullptr); }, kXMPErr_NotInitialized,
                "Initialize");
    // Restores the count of 1 that the environment set up; without it, later tests in this process
    // would fail as not initialized.
    ASSERT_TRUE(TXMPMeta::Initialize());
}

TEST(Namespaces, RegisterAndLookUp) {
    std::string prefix, uri;
    // Prefixes are returned with their colon, while the lookup by prefix below accepts them with
    // or without it.
    EXPECT_TRUE(TXMPMeta::GetNamespacePrefix(kXMP_NS_xmpDM, &prefix));
    EXPECT_EQ(prefix, "xmpDM:");
    EXPECT_TRUE(TXMPMeta::GetNamespaceURI("stEvt:", &uri));
    EXPECT_EQ(uri, kXMP_NS_stEvt);
    EXPECT_TRUE(TXMPMeta::GetNamespaceURI("stEvt", &uri));
    EXPECT_FALSE(TXMPMeta::GetNamespaceURI("nope", &uri));
    EXPECT_FALSE(TXMPMeta::GetNamespacePrefix("urn:never", &prefix));

    // True means that the requested prefix is the one in force. The registry is reached through
    // static functions and belongs to no object, so the test uses URIs of its own.
    EXPECT_TRUE(TXMPMeta::RegisterNamespace("urn:core-test:a", "ctA:", &prefix));
    EXPECT_EQ(prefix, "ctA:");
    // A taken prefix gives a fresh one; a known URI keeps its prefix.
    EXPECT_FALSE(TXMPMeta::RegisterNamespace("urn:core-test:b", "ctA", &prefix));
    // Only the properties of the fresh prefix are checked, not its spelling. Callers must use the
    // returned text instead of the one they asked for.
    EXPECT_NE(prefix, "ctA:");
    EXPECT_EQ(prefix.back(), ':');
    // False again, since "other" was not adopted: the output is the prefix registered first.
    EXPECT_FALSE(TXMPMeta::RegisterNamespace("urn:core-test:a", "other", &prefix));
    EXPECT_EQ(prefix, "ctA:");
    // An XML name cannot start with a digit. The null output pointer is not the cause of the
    // error.
    ExpectError([] { TXMPMeta::RegisterNamespace("urn:core-test:c", "1bad", nullptr); },
                kXMPErr_BadParam, "prefix '1bad' is not an XML name");

    TXMPMeta meta;
    // A name may carry the prefix of its schema: "ctA:p" written here and "p" read below address
    // the same property.
    meta.SetProperty("urn:core-test:a", "ctA:p", "v");
    std::string v;
    ASSERT_TRUE(meta.GetProperty("urn:core-test:a", "p", &v, nullptr));
    EXPECT_EQ(v, "v");
}

}  // namespace
