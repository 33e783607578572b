// The namespace registry against parsed input: a prefix the host registers is always the
// host's, and namespaces learned from input do not pile up once no object uses them.

#include <gtest/gtest.h>

#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "tree/Registry.hpp"

namespace {

std::string Packet(const std::string& prefix, const std::string& uri, const std::string& prop) {
    return "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:" +
           prefix + "=\"" + uri + "\" " + prefix + ":" + prop + "=\"x\"/></rdf:RDF>";
}

TXMPMeta Parsed(const std::string& text) {
    return TXMPMeta(text.data(), static_cast<XMP_StringLen>(text.size()));
}

TEST(RdfRegistry, AHostPrefixIsNeverShadowedByOneFromInput) {
    // An untrusted file takes the prefix first.
    TXMPMeta hostile = Parsed(Packet("rrapp", "urn:rr:other", "secret"));
    std::string prefix;
    ASSERT_TRUE(TXMPMeta::GetNamespacePrefix("urn:rr:other", &prefix));
    EXPECT_EQ(prefix, "rrapp:");

    EXPECT_TRUE(TXMPMeta::RegisterNamespace("urn:rr:host", "rrapp", &prefix));
    EXPECT_EQ(prefix, "rrapp:");
    std::string uri;
    ASSERT_TRUE(TXMPMeta::GetNamespaceURI("rrapp:", &uri));
    EXPECT_EQ(uri, "urn:rr:host");
    ASSERT_TRUE(TXMPMeta::GetNamespacePrefix("urn:rr:other", &prefix));
    EXPECT_NE(prefix, "rrapp:");

    // The host's paths reach the host's namespace; the file's property stays in its own.
    TXMPMeta mine;
    mine.SetProperty("urn:rr:host", "rrapp:name", "host");
    EXPECT_TRUE(mine.DoesPropertyExist("urn:rr:host", "name"));
    std::string value;
    EXPECT_TRUE(hostile.GetProperty("urn:rr:other", "secret", &value, nullptr));
    EXPECT_FALSE(hostile.DoesPropertyExist("urn:rr:host", "rrapp:secret"));

    // Written again, the file's namespace carries its new prefix, and reads back the same.
    std::string text;
    hostile.SerializeToBuffer(&text, kXMP_OmitPacketWrapper);
    EXPECT_EQ(text.find("xmlns:rrapp="), std::string::npos) << text;
    TXMPMeta back = Parsed(text);
    EXPECT_TRUE(back.GetProperty("urn:rr:other", "secret", &value, nullptr));

    // A later file declaring the host's prefix does not take it either.
    TXMPMeta second = Parsed(Packet("rrapp", "urn:rr:third", "p"));
    ASSERT_TRUE(TXMPMeta::GetNamespaceURI("rrapp", &uri));
    EXPECT_EQ(uri, "urn:rr:host");
    EXPECT_TRUE(second.DoesPropertyExist("urn:rr:third", "p"));
}

TEST(RdfRegistry, NamespacesLearnedFromInputAreForgottenOnceNoObjectUsesThem) {
    vxmp::Registry& reg = vxmp::Registry::Get();
    TXMPMeta kept = Parsed(Packet("rrkept", "urn:rr:kept", "p"));
    const std::size_t before = reg.LearnedCount();
    const std::size_t parses = vxmp::Registry::kIdleLearned + 2000;
    for (std::size_t i = 0; i < parses; ++i) {
        Parsed(Packet("rr" + std::to_string(i), "urn:rr:fresh:" + std::to_string(i), "p"));
    }
    EXPECT_LE(reg.LearnedCount(), before + vxmp::Registry::kIdleLearned);
    std::string prefix;
    EXPECT_FALSE(TXMPMeta::GetNamespacePrefix("urn:rr:fresh:0", &prefix));
    // The most recent ones, and those an object still uses, are kept.
    EXPECT_TRUE(TXMPMeta::GetNamespacePrefix(("urn:rr:fresh:" + std::to_string(parses - 1)).c_str(),
                                             &prefix));
    ASSERT_TRUE(TXMPMeta::GetNamespacePrefix("urn:rr:kept", &prefix));
    EXPECT_EQ(prefix, "rrkept:");
    std::string text;
    kept.SerializeToBuffer(&text, kXMP_OmitPacketWrapper);
    EXPECT_NE(text.find("xmlns:rrkept=\"urn:rr:kept\""), std::string::npos) << text;
}

}  // namespace
