#pragma once
// Test helpers, not API: small packets written as XML literals, and a node-by-node text of a
// subtree that does not depend on the order of struct fields.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

namespace docops_test {

// A packet whose one rdf:Description holds body; the prefixes xmpMM, stRef, xmpDM, dc and
// ex (a namespace no standard defines) are declared.
inline TXMPMeta Packet(const std::string& body) {
    const std::string xml = "<x:xmpmeta xmlns:x='" VXMP_NS_x
                            "'>"
                            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            "<rdf:Description rdf:about='' xmlns:xmpMM='" VXMP_NS_xmpMM
                            "'"
                            " xmlns:stRef='" VXMP_NS_stRef
                            "'"
                            " xmlns:xmpDM='" VXMP_NS_xmpDM
                            "'"
                            " xmlns:dc='http://purl.org/dc/elements/1.1/'"
                            " xmlns:ex='http://example.com/ns/other-tool/'>" +
                            body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    TXMPMeta meta;
    meta.ParseFromBuffer(xml.data(), static_cast<XMP_StringLen>(xml.size()));
    return meta;
}

// Every node of the subtree at path (itself included), one line each: the path below the
// start, value and option bits; sorted, so that struct field order does not count while
// array item order does (it is in the paths).
inline std::string Subtree(const TXMPMeta& meta, const char* ns, const std::string& path) {
    std::vector<std::string> lines;
    TXMPIterator it(meta, ns, path.c_str());
    std::string node, value;
    XMP_OptionBits options = 0;
    while (it.Next(nullptr, &node, &value, &options)) {
        lines.push_back(node.substr(path.size()) + " = \"" + value + "\" " +
                        std::to_string(options));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

// The subtree text of each item of an xmpMM array, in array order.
inline std::vector<std::string> Items(const TXMPMeta& meta, const char* arrayName) {
    std::vector<std::string> items;
    std::string path;
    const XMP_Index count = meta.CountArrayItems(kXMP_NS_xmpMM, arrayName);
    for (XMP_Index i = 1; i <= count; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, arrayName, i, &path);
        items.push_back(Subtree(meta, kXMP_NS_xmpMM, path));
    }
    return items;
}

inline std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

inline std::string Field(const TXMPMeta& meta, const char* array, int item, const char* ns,
                         const char* field) {
    std::string path, value = "<absent>";
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, array, item, &path);
    meta.GetStructField(kXMP_NS_xmpMM, path.c_str(), ns, field, &value, nullptr);
    return value;
}

// The InstanceIDs of the pantry that a save of doc writes into meta, in stored order.
inline std::vector<std::string> SavedPantry(teshtemporalxmp::XMPDocOpsTemporal* doc,
                                            const TXMPMeta& meta) {
    doc->PrepareForSave("video/mp4");
    std::vector<std::string> ids;
    for (XMP_Index i = 1; i <= meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry"); ++i) {
        ids.push_back(Field(meta, "Pantry", i, kXMP_NS_xmpMM, "InstanceID"));
    }
    return ids;
}

// A new document to place ingredients into.
struct Composer {
    TXMPMeta meta;
    teshtemporalxmp::XMPDocOpsTemporal doc;
    Composer() { doc.NewXMP(&meta, "video/mp4"); }
    // Times in ticks at rates 1/1, without masking.
    void Add(const TXMPMeta& ingredient, std::int64_t toStart, std::int64_t toDuration,
             std::int64_t fromStart, std::int64_t fromDuration, bool clip) {
        doc.AddIngredientXMPTemporal(ingredient, toStart, 1, 1, toDuration, 1, 1, fromStart, 1, 1,
                                     fromDuration, 1, 1, nullptr, nullptr, nullptr, false, clip);
    }
};

// Raises XMP_Error with id and a message holding every one of parts.
template <typename Call>
void ExpectError(Call call, XMP_Int32 id, std::vector<std::string> parts) {
    try {
        call();
        ADD_FAILURE() << "no XMP_Error";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), id) << e.GetErrMsg();
        for (const std::string& part : parts) {
            EXPECT_NE(std::string(e.GetErrMsg()).find(part), std::string::npos)
                << e.GetErrMsg() << " lacks " << part;
        }
    }
}

}  // namespace docops_test
