// The metadata object dump: a header line, then the engine's own text passed through.
#include <string>

#include <gtest/gtest.h>

#include <velmorxmp/VelmorXMP.hpp>

#include "DumpCapture.hpp"
#include "diagnostics/MetaDump.hpp"

using dumptest::Capture;
using teshtemporalxmp::detail::debug_DumpXMPMeta;

namespace {

const char kHeader[] =
    "\n----------------- XMPMeta::DumpObject representation -------------------\n";

XMP_Status Collect(void* refCon, const char* buffer, XMP_StringLen size) {
    static_cast<std::string*>(refCon)->append(buffer, size);
    return 0;
}

// Values holding conversions come out as they are, not as formats of more arguments.
TEST(MetaDump, EngineTextUnchanged) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_dc, "format", "video/mp4");
    meta.SetProperty(kXMP_NS_xmp, "Label", "100% %s%n%d");
    std::string engineText;
    meta.DumpObject(Collect, &engineText);
    ASSERT_NE(engineText.find("\"100% %s%n%d\""), std::string::npos) << engineText;

    EXPECT_EQ(Capture([&] { debug_DumpXMPMeta(meta); }), kHeader + engineText);
}

// The header is already out when the engine refuses; its failure reaches the caller as it is.
TEST(MetaDump, EngineFailureAfterTheHeader) {
    TXMPMeta meta;
    TXMPMeta emptied = std::move(meta);
    XMP_ErrorID id = kXMPErr_Unknown;
    const std::string out = Capture([&] {
        try {
            debug_DumpXMPMeta(meta);  // moved from: an empty handle
        } catch (const XMP_Error& e) {
            id = static_cast<XMP_ErrorID>(e.GetID());
        }
    });
    EXPECT_EQ(id, kXMPErr_NotBound);
    EXPECT_EQ(out, kHeader);
}

}  // namespace
