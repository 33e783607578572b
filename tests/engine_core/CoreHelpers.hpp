#pragma once
// Internal to the engine-core tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <velmorxmp/VelmorXMP.hpp>

namespace core_test {

// Every node of meta as "path=value" (schema nodes as their URI), in iteration order.
inline std::vector<std::string> Listing(const TXMPMeta& meta, XMP_OptionBits options = 0) {
    std::vector<std::string> out;
    TXMPIterator it(meta, options);
    std::string ns, path, value;
    while (it.Next(&ns, &path, &value)) {
        out.push_back(path.empty() ? ns : path + "=" + value);
    }
    return out;
}

// The dump of meta as one text.
inline std::string Dump(const TXMPMeta& meta) {
    std::string text;
    meta.DumpObject(
        [](void* ref, const char* buf, XMP_StringLen n) -> XMP_Status {
            static_cast<std::string*>(ref)->append(buf, n);
            return 0;
        },
        &text);
    return text;
}

// Runs call and checks that it raises XMP_Error with id and a message containing fragment.
inline void ExpectError(const std::function<void()>& call, XMP_Int32 id,
                        const std::string& fragment) {
    try {
        call();
        ADD_FAILURE() << "no error; expected id " << id << " with '" << fragment << "'";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), id) << e.GetErrMsg();
        EXPECT_NE(std::string(e.GetErrMsg()).find(fragment), std::string::npos)
            << "message: " << e.GetErrMsg() << "\nwanted: " << fragment;
    }
}

// A small object: a Bag of two track structs (the first with a marker Seq), a language
// alternative and a qualified simple property.
inline TXMPMeta TrackFixture() {
    TXMPMeta meta;
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "trackName", "A");
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers", kXMP_ArraySeq, nullptr,
                         kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers[1]", kXMP_NS_xmpDM, "name", "m1");
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[2]", kXMP_NS_xmpDM, "trackName", "B");
    meta.SetLocalizedText(kXMP_NS_dc, "title", nullptr, "x-default", "Hello");
    meta.SetLocalizedText(kXMP_NS_dc, "title", nullptr, "en-US", "Hi");
    meta.SetProperty(kXMP_NS_xmp, "CreatorTool", "vx");
    meta.SetQualifier(kXMP_NS_xmp, "CreatorTool", kXMP_NS_xmpidq, "Scheme", "s");
    return meta;
}

}  // namespace core_test
