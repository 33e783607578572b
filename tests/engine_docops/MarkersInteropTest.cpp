// The written marker array, serialized, read by an independent XMP reader (exiftool).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <velmorxmp/VelmorXMP.hpp>

#include "ExifTool.hpp"
#include "MarkerList.hpp"

namespace {

using markertest::Marker;
using markertest::WriteList;

using ttx_test::HaveExifTool;

// A final newline gives no extra empty line, so the number of lines can be compared with the
// number of tags.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Does not occur in any sample text, so joined values stay distinguishable. The command line puts
// it in single quotes, since the shell would take a bare "|" as a pipe.
constexpr const char* kSep = "|SEP|";

// exiftool's flattened tag names, in record field order, then the two parameter tags.
const char* const kTags[] = {"StartTime",   "Duration",          "Comment",
                             "Name",        "Location",          "Target",
                             "Type",        "CuePointType",      "Speaker",
                             "Probability", "CuePointParamsKey", "CuePointParamsValue"};

// The same markers are written at two paths, and each tag of each path is compared with the values
// joined from all markers.
TEST(MarkersInterop, ExifToolReadsTheSameFields) {
    if (!HaveExifTool()) {
        GTEST_SKIP() << ttx_test::kNoExifTool;
    }
    std::vector<Marker> markers(3);
    markers[0]
        .Set(kXMP_MarkerStartTime, "250")
        .Set(kXMP_MarkerDuration, "125f25")
        .Set(kXMP_MarkerComment, "a <b>bold</b> & \"quoted\" comment")
        .Set(kXMP_MarkerName, "Ünïcødé € 日本語")
        .Set(kXMP_MarkerLocation, "http://example.com/?a=1&b=2")
        .Set(kXMP_MarkerTarget, "frame")
        .Set(kXMP_MarkerType, "Chapter")
        .Set(kXMP_MarkerCuePointType, "Event")
        .Set(kXMP_MarkerSpeaker, "Ann")
        .Set(kXMP_MarkerProbability, "0.75")
        .Param("k", "v")
        .Param("k", "v")
        .Param("x<y", "1&2");
    markers[1].Set(kXMP_MarkerName, "second").Set(kXMP_MarkerStartTime, "1500f30000s1001");
    markers[2].Set(kXMP_MarkerName, "third").Set(kXMP_MarkerSpeaker, "Bo").Param("last", "]]>");
    TXMPMeta meta;
    // The nested array needs a track item to sit in. exiftool puts the parent's name in front of
    // the flattened tag, hence the group "TracksMarkers" below.
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "Tracks[1]", kXMP_NS_xmpDM, "trackName", "Chapters");
    WriteList out(markers);
    XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers", out.Count(), out.First(), 192,
                     &WriteList::GetParams);
    XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", out.Count(), out.First(), 192,
                     &WriteList::GetParams);
    std::string packet;
    meta.SerializeToBuffer(&packet);

    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char dir[] = "/tmp/vxmp_markers_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/markers.xmp";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before exiftool reads it.
    std::ofstream(file, std::ios::binary) << packet;

    for (const char* group : {"Markers", "TracksMarkers"}) {
        SCOPED_TRACE(group);
        // -f prints "-" for a missing tag, so each tag gives exactly one line in the order asked;
        // -s3 prints values alone and -n turns off print conversion.
        std::string command = std::string("exiftool -n -f -s3 -sep '") + kSep + "'";
        for (const char* tag : kTags) {
            command += std::string(" -XMP-xmpDM:") + group + tag;
        }
        std::vector<std::string> lines = Lines(ttx_test::RunCommand(command + " '" + file + "'"));
        // Must stop the test on a mismatch, because lines is indexed by tag below.
        ASSERT_EQ(lines.size(), std::size(kTags)) << packet;
        for (size_t t = 0; t < std::size(kTags); ++t) {
            std::string want;
            auto add = [&](const std::string& v) { want += (want.empty() ? "" : kSep) + v; };
            // A marker without the field adds nothing, not an empty slot: StartTime expects
            // "250|SEP|1500f30000s1001", as the third marker has none.
            for (const Marker& m : markers) {
                if (t < kXMP_MarkerTextCount) {
                    if (m.text[t]) {
                        add(*m.text[t]);
                    }
                } else {
                    for (const auto& [k, v] : m.params) {
                        add(t == kXMP_MarkerTextCount ? k : v);
                    }
                }
            }
            EXPECT_EQ(lines[t], want.empty() ? "-" : want) << kTags[t];
        }
    }
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(file.c_str());
    rmdir(dir);
}

}  // namespace
