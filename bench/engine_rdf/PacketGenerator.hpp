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

}  // namespace rdf_bench
