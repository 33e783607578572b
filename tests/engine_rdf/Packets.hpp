#pragma once
// Test helper, not API: packet texts for the RDF tests.

#include <string>

namespace rdf_test {

constexpr const char* kXeNS = "http://ns.example.com/xe/1.0/";

// rdf:RDF inside x:xmpmeta, declaring rdf, dc, xmp, xmpMM, stRef, xmpDM and xe, around
// `body` (the rdf:Description elements).
inline std::string Wrap(const std::string& body) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
           " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
           " xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\""
           " xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\""
           " xmlns:xe=\"http://ns.example.com/xe/1.0/\">" +
           body + "</rdf:RDF></x:xmpmeta>";
}

// One top-level rdf:Description with rdf:about="" around `props`.
inline std::string Desc(const std::string& props) {
    return Wrap("<rdf:Description rdf:about=\"\">" + props + "</rdf:Description>");
}

}  // namespace rdf_test
