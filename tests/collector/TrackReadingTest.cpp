// The collector reads a track item as the track list does: in every sample, each marker of the
// document's own tracks, and of each pantry item's tracks placed one to one at 0, is filed
// with the name, type, texts, times and rates the track list reads for it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/VelmorXMP.hpp>

namespace {

namespace fs = std::filesystem;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using Collector = teshtemporalxmp::XMPTemporalMetadataCollector;
using Info = XMPTemporalMetadataInfo;

constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;

// What the samples may lack: a negative and an empty duration, a start never given, a count
// past the last tick, a time with a rate of its own, a track without a rate, and the same
// tracks again inside a pantry item.
constexpr char kRules[] =
    "<x:xmpmeta xmlns:x='" VXMP_NS_x
    "'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmpDM='" VXMP_NS_xmpDM "' xmlns:xmpMM='" VXMP_NS_xmpMM
    "'>"
    R"(
 <xmpMM:InstanceID>xmp.iid:rules</xmpMM:InstanceID>
 <xmpDM:Tracks><rdf:Bag>
  <rdf:li rdf:parseType='Resource'>
   <xmpDM:trackName>Cues</xmpDM:trackName><xmpDM:trackType>Cue</xmpDM:trackType>
   <xmpDM:frameRate>f25</xmpDM:frameRate>
   <xmpDM:markers><rdf:Seq>
    <rdf:li rdf:parseType='Resource'><xmpDM:name>back</xmpDM:name>
     <xmpDM:startTime>250</xmpDM:startTime><xmpDM:duration>-100</xmpDM:duration></rdf:li>
    <rdf:li rdf:parseType='Resource'><xmpDM:name>point</xmpDM:name>
     <xmpDM:startTime>50</xmpDM:startTime></rdf:li>
    <rdf:li rdf:parseType='Resource'><xmpDM:name>never</xmpDM:name>
     <xmpDM:startTime>maximum</xmpDM:startTime><xmpDM:duration>5</xmpDM:duration></rdf:li>
    <rdf:li rdf:parseType='Resource'><xmpDM:name>own rate</xmpDM:name>
     <xmpDM:startTime>7f30000s1001</xmpDM:startTime><xmpDM:duration>maximum</xmpDM:duration>
     <xmpDM:type>Chapter</xmpDM:type></rdf:li>
    <rdf:li rdf:parseType='Resource'><xmpDM:name>far</xmpDM:name>
     <xmpDM:startTime>9</xmpDM:startTime><xmpDM:duration>9223372036854775807</xmpDM:duration>
    </rdf:li>
   </rdf:Seq></xmpDM:markers>
  </rdf:li>
  <rdf:li rdf:parseType='Resource'>
   <xmpDM:markers><rdf:Seq>
    <rdf:li rdf:parseType='Resource'><xmpDM:startTime>3</xmpDM:startTime>
     <xmpDM:duration>2</xmpDM:duration><xmpDM:comment>seconds</xmpDM:comment></rdf:li>
   </rdf:Seq></xmpDM:markers>
  </rdf:li>
 </rdf:Bag></xmpDM:Tracks>
 <xmpMM:Pantry><rdf:Bag><rdf:li rdf:parseType='Resource'>
  <xmpMM:InstanceID>xmp.iid:inner</xmpMM:InstanceID>
  <xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType='Resource'>
   <xmpDM:trackName>Inner</xmpDM:trackName><xmpDM:frameRate>f48000</xmpDM:frameRate>
   <xmpDM:markers><rdf:Seq>
    <rdf:li rdf:parseType='Resource'><xmpDM:name>in</xmpDM:name>
     <xmpDM:startTime>96000</xmpDM:startTime><xmpDM:duration>-48000</xmpDM:duration></rdf:li>
   </rdf:Seq></xmpDM:markers>
  </rdf:li></rdf:Bag></xmpDM:Tracks>
 </rdf:li></rdf:Bag></xmpMM:Pantry>
</rdf:Description>
</rdf:RDF>
</x:xmpmeta>)";

std::string Rate(std::int64_t n, std::int64_t d) {
    return std::to_string(n) + "/" + std::to_string(d);
}

// A marker as a line: its track, texts, parameters, and where it lies (start and duration in
// ticks, each with its rate, reversed or not). Sorted lines compare the two readings.
std::string Line(const std::string& trackName, const std::string& trackType, const Info& m,
                 std::int64_t start, std::int64_t duration, bool reversed) {
    std::string line = trackName + "|" + trackType;
    for (const auto f :
         {Info::kInfoField_Name, Info::kInfoField_Comment, Info::kInfoField_MarkerType,
          Info::kInfoField_Location, Info::kInfoField_Target, Info::kInfoField_CuePointType,
          Info::kInfoField_Speaker, Info::kInfoField_Probability}) {
        line += "|" + *m.GetMarkerFieldPtr(f);
    }
    for (const auto& p : m.GetCuePointParamList()) {
        line += "|" + *p.GetKeyPtr() + "=" + *p.GetValuePtr();
    }
    line += "|" + std::to_string(start) + "@" +
            Rate(m.GetStartTimeFrameRateNumerator(), m.GetStartTimeFrameRateDenominator());
    line += "+" + std::to_string(duration) + "@" +
            Rate(m.GetDurationFrameRateNumerator(), m.GetDurationFrameRateDenominator());
    return line + (reversed ? " reversed" : "");
}

// The track list's markers that a window from 0 to the open end shows: those with a start,
// reaching past 0 (an empty one counts one tick). The collector reports an open end as the
// rest of the timeline.
std::vector<std::string> ReadByTrackList(TXMPMeta meta) {
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "application/rdf+xml");
    std::vector<std::string> lines;
    std::string name, type, mapping;
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t) {
        t->GetTrackName(&name);
        t->GetTrackType(&type);
        for (const auto& [key, m] : t->GetMarkers()) {
            const std::int64_t start = m.GetStartTime();
            const std::int64_t duration = m.GetDuration();
            if (start == kOpen) {
                continue;
            }
            const std::int64_t end = start < kOpen - duration ? start + duration : kOpen;
            if (std::max(end, start + 1) <= 0) {
                continue;
            }
            m.GetMarkerField(&mapping, Info::kInfoField_ReportedPartMapping);
            lines.push_back(Line(name, type, m, start, end - start, !mapping.empty()));
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The collector's marker records of the level with that InstanceID.
std::vector<std::string> ReadByCollector(const TXMPMeta& meta, unsigned char markers,
                                         const std::string& instanceID) {
    const Collector collector(markers | Collector::kCollect_NormalizeReversed, meta, 0, kOpen);
    std::vector<std::string> lines;
    for (const auto& [key, m] : collector.GetXMPTemporalMetadataInfoCollection()) {
        if (*m.GetMarkerFieldPtr(Info::kInfoField_ReportedContainingInstanceID) != instanceID) {
            continue;
        }
        lines.push_back(
            Line(*m.GetMarkerFieldPtr(Info::kInfoField_ReportedTrackName),
                 *m.GetMarkerFieldPtr(Info::kInfoField_ReportedTrackType), m, m.GetStartTime(),
                 m.GetDuration(),
                 *m.GetMarkerFieldPtr(Info::kInfoField_ReportedPartMapping) == "linear-reversed"));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Compares the two readings of the document's tracks and of every pantry item's; returns the
// number of markers compared.
std::size_t ExpectSameReading(const TXMPMeta& meta) {
    std::string id;
    meta.GetProperty(kXMP_NS_xmpMM, "InstanceID", &id, nullptr);
    std::vector<std::string> expected = ReadByTrackList(meta.Clone());
    EXPECT_EQ(ReadByCollector(meta, Collector::kCollect_BaseDocumentMarkers, id), expected)
        << "the document's own tracks";
    std::size_t compared = expected.size();

    // Each pantry item alone under a base of its own that places it at 0, open, one to one.
    std::set<std::string> seen;
    std::string path;
    const XMP_Index items = meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
    for (XMP_Index i = 1; i <= items; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", i, &path);
        meta.GetStructField(kXMP_NS_xmpMM, path.c_str(), kXMP_NS_xmpMM, "InstanceID", &id, nullptr);
        if (!seen.insert(id).second) {
            continue;  // the collector reads the first item of an InstanceID
        }
        SCOPED_TRACE(path);
        TXMPMeta level;
        XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&level, meta, path.c_str());
        expected = ReadByTrackList(level);

        TXMPMeta placing = meta.Clone();
        placing.DeleteProperty(kXMP_NS_xmpDM, "Tracks");
        placing.DeleteProperty(kXMP_NS_xmpMM, "Ingredients");
        placing.SetProperty(kXMP_NS_xmpMM, "InstanceID", "xmp.iid:placing", 0);
        placing.AppendArrayItem(kXMP_NS_xmpMM, "Ingredients", kXMP_ArrayBag, nullptr,
                                kXMP_PropValueIsStruct);
        placing.SetStructField(kXMP_NS_xmpMM, "Ingredients[1]", kXMP_NS_stRef, "instanceID",
                               id.c_str(), 0);
        EXPECT_EQ(ReadByCollector(placing, Collector::kCollect_IngredientMarkers, id), expected);
        compared += expected.size();
    }
    return compared;
}

std::vector<fs::path> Samples(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().extension() == ".xmp") {
                files.push_back(e.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(TrackReading, CollectorAndTrackListAgreeOnTheRules) {
    const TXMPMeta meta(kRules, static_cast<XMP_StringLen>(sizeof kRules - 1));
    // "never" has no place; the other five of the document and the pantry's one are compared.
    EXPECT_EQ(ExpectSameReading(meta), 6u);
}

TEST(TrackReading, CollectorAndTrackListAgreeOnEverySample) {
    std::vector<fs::path> files = Samples(TTX_TEST_DATA_DIR);
    const fs::path shared(TTX_SHARED_SAMPLES_DIR);
    if (!fs::is_directory(shared)) {
        std::printf("shared samples absent (%s): tests/data only\n", shared.c_str());
    }
    for (const char* folder : {"real", "exiftool"}) {
        const std::vector<fs::path> more = Samples(shared / folder);
        files.insert(files.end(), more.begin(), more.end());
    }
    std::size_t markers = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        TXMPMeta meta;
        meta.ParseFromFile(file.c_str());
        markers += ExpectSameReading(meta);
    }
    EXPECT_GT(markers, 0u) << "no sample has a marker to compare";
}

}  // namespace
