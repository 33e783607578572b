#pragma once
// Benchmark helper, not API: XMP packets with many markers in tracks, written the way media
// tools write them.

#include <cstddef>
#include <string>

namespace rdf_bench {

enum class MarkerForm {
    Elements,    // struct fields as elements, rdf:parseType="Resource"
    Attributes,  // simple struct fields as attributes of rdf:li or rdf:Description
};

// A packet with `markers` markers spread over two tracks. Each marker has a start time,
// duration, name, comment and type; every fourth is an event cue point with two parameters.
std::string GenerateMarkerPacket(std::size_t markers, MarkerForm form);

// One node with many children, the shapes a careless or hostile writer can give a packet.
enum class WideForm {
    ArrayItems,           // one Seq of n items: the shape the others are compared with
    PropertyAttributes,   // one rdf:Description with n property attributes
    PropertyElements,     // one rdf:Description with n property elements
    Descriptions,         // n rdf:Description elements of one property each
    FieldElements,        // one rdf:parseType="Resource" struct of n field elements
    FieldAttributes,      // one struct of n fields as attributes of its property element
    QualifierAttributes,  // one rdf:value with n qualifiers as attributes
    QualifierElements,    // one rdf:value with n qualifiers as elements
};

// A packet of one wide node with n children, each with a distinct name and a value of the
// same length, so that the forms differ in their shape rather than in their bytes.
std::string GenerateWidePacket(std::size_t n, WideForm form);

// A packet declaring one namespace of its own, `uri`, with one property in it.
std::string GenerateNamespacePacket(const std::string& uri, const std::string& prefix);

}  // namespace rdf_bench
