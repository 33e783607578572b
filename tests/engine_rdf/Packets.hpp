#pragma once
// Test helper, not API: packet texts for the RDF tests.

#include <string>

#include <velmorxmp/XMP_Const.hpp>

namespace rdf_test {

constexpr const char* kXeNS = "http://ns.example.com/xe/1.0/";

// rdf:RDF inside x:xmpmeta, declaring rdf, dc, xmp, xmpMM, stRef, xmpDM and xe, around
// `body` (the rdf:Description elements).
inline std::string Wrap(const std::string& body) {
    return "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
           "\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:xmp=\"" VXMP_NS_xmp
           "\""
           " xmlns:xmpMM=\"" VXMP_NS_xmpMM
           "\""
           " xmlns:stRef=\"" VXMP_NS_stRef
           "\""
           " xmlns:xmpDM=\"" VXMP_NS_xmpDM
           "\""
           " xmlns:xe=\"http://ns.example.com/xe/1.0/\">" +
           body + "</rdf:RDF></x:xmpmeta>";
}

// One top-level rdf:Description with rdf:about="" around `props`.
inline std::string Desc(const std::string& props) {
    return Wrap("<rdf:Description rdf:about=\"\">" + props + "</rdf:Description>");
}

}  // namespace rdf_test
