// One ingredient placed forward and reversed, record by record, and what a marker record
// carries over from its track and marker.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixtures.hpp"

namespace collector_test {
namespace {

using Lines = std::vector<std::string>;

// B places A's 0..10 s at {to}, mapped {mapping}; A has one marker at 2 s for 1 s.
const char kPlacement[] = R"(<x:xmpmeta xmlns:x=')" VXMP_NS_x R"('>
 <rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
  <rdf:Description rdf:about='' xmlns:xmpMM=')" VXMP_NS_xmpMM R"('
    xmlns:xmpDM=')" VXMP_NS_xmpDM R"('
    xmlns:stRef=')" VXMP_NS_stRef R"('>
   <xmpMM:InstanceID>B</xmpMM:InstanceID>
   <xmpMM:Ingredients><rdf:Bag><rdf:li rdf:parseType='Resource'>
     <stRef:instanceID>A</stRef:instanceID>
     <stRef:fromPart>time:0d10</stRef:fromPart>
     <stRef:toPart>{to}</stRef:toPart>
     <stRef:partMapping>{mapping}</stRef:partMapping>
   </rdf:li></rdf:Bag></xmpMM:Ingredients>
   <xmpMM:Pantry><rdf:Bag><rdf:li rdf:parseType='Resource'>
     <xmpMM:InstanceID>A</xmpMM:InstanceID>
     <xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType='Resource'>
       <xmpDM:trackName>Notes</xmpDM:trackName>
       <xmpDM:trackType>Comment</xmpDM:trackType>
       <xmpDM:markers><rdf:Seq><rdf:li rdf:parseType='Resource'>
         <xmpDM:startTime>2</xmpDM:startTime><xmpDM:duration>1</xmpDM:duration>
         <xmpDM:name>m</xmpDM:name>
       </rdf:li></rdf:Seq></xmpDM:markers>
     </rdf:li></rdf:Bag></xmpDM:Tracks>
   </rdf:li></rdf:Bag></xmpMM:Pantry>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";

// Fills the two placeholders of a copy of kPlacement, so the template stays usable for the next
// test. Each placeholder stands once in the template, and replace touches just the place that find
// returns.
TXMPMeta Placed(const std::string& toPart, const std::string& partMapping) {
    std::string packet = kPlacement;
    // The lengths 4 and 9 are those of "{to}" and "{mapping}", braces included. Renaming a
    // placeholder means changing its count as well; if find came back with npos, replace would
    // throw std::out_of_range.
    packet.replace(packet.find("{to}"), 4, toPart);
    packet.replace(packet.find("{mapping}"), 9, partMapping);
    return Parse(packet);
}

// A's time t lands at 5 + t on B's timeline, so the marker at 2 s for 1 s covers 7..8 s. The three
// windows all start at 0 and end at 8, 7.5 and 7 s: behind the marker, inside it, and exactly at
// its start.
TEST(WorkedExample, ForwardPlacementThroughThreeWindows) {
    const TXMPMeta xmp = Placed("time:5d10", "linear");
    EXPECT_EQ((Lines{"Base Document [0s+8s] linear B", "ComponentMetadata [5s+10s] linear A",
                     "m 7s+1s [7s+1s] linear A"}),
              Collect(xmp, Collector::kCollect_Default, 0, Sec(8)));
    // The window ends halfway through the marker. The record keeps its own 7s+1s, and just the
    // bracketed duration is cut, to 7.5 - 7 = 0.5 s. The placement's record stays at 5s+10s
    // although it also runs past the window.
    EXPECT_EQ((Lines{"Base Document [0s+7.5s] linear B", "ComponentMetadata [5s+10s] linear A",
                     "m 7s+1s [7s+0.5s] linear A"}),
              Collect(xmp, Collector::kCollect_Default, 0, Sec(15, 2)));
    // The window's end does not belong to the window: a marker that starts at 7 s is left out
    // rather than reported with a length of zero. The placement starts at 5 s and is still
    // reported.
    EXPECT_EQ((Lines{"Base Document [0s+7s] linear B", "ComponentMetadata [5s+10s] linear A"}),
              Collect(xmp, Collector::kCollect_Default, 0, Sec(7)));
}

// Reversed onto 100..110 s, A's time t lands at 110 - t. The marker's start at 2 s becomes 108 s
// and its end at 3 s becomes 107 s.
TEST(WorkedExample, ReversedPlacementWithAndWithoutNormalising) {
    const TXMPMeta xmp = Placed("time:100d10", "linear-reversed");

    // Without normalising, the marker keeps its start as the start, so it runs from 108 s by -1 s
    // and its own mapping reads linear. The direction shows in the sign of the duration.
    EXPECT_EQ(
        (Lines{"Base Document [0s+max] linear B", "ComponentMetadata [100s+10s] linear-reversed A",
               "m 108s+-1s [108s+-1s] linear A"}),
        Collect(xmp, Collector::kCollect_Default, 0, kOpen));
    // Normalising swaps the marker's ends to 107s+1s and moves the direction into its mapping. The
    // placement's record turns the other way, from 100s+10s to 110s+-10s. As records come in key
    // order, the marker at 107 s now precedes the placement at 110 s.
    EXPECT_EQ((Lines{"Base Document [0s+max] linear B", "m 107s+1s [107s+1s] linear-reversed A",
                     "ComponentMetadata [110s+-10s] linear-reversed A"}),
              Collect(xmp, Collector::kCollect_Default | Collector::kCollect_NormalizeReversed, 0,
                      kOpen));
}

TEST(WorkedExample, MarkerRecordCarriesItsTrackTextsAndRates) {
    // Bare counts are frames at the track's 25/1; a rate in the text replaces it.
    const char packet[] = R"(<x:xmpmeta xmlns:x=')" VXMP_NS_x R"('>
 <rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
  <rdf:Description rdf:about='' xmlns:xmpMM=')" VXMP_NS_xmpMM R"('
    xmlns:xmpDM=')" VXMP_NS_xmpDM R"('>
   <xmpMM:InstanceID>B</xmpMM:InstanceID>
   <xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType='Resource'>
     <xmpDM:trackName>Cues</xmpDM:trackName><xmpDM:trackType>Cue</xmpDM:trackType>
     <xmpDM:frameRate>f25</xmpDM:frameRate>
     <xmpDM:markers><rdf:Seq>
      <rdf:li rdf:parseType='Resource'>
       <xmpDM:startTime>50</xmpDM:startTime><xmpDM:duration>3f30000s1001</xmpDM:duration>
       <xmpDM:comment>c</xmpDM:comment><xmpDM:name>n</xmpDM:name>
       <xmpDM:location>l</xmpDM:location><xmpDM:target>t</xmpDM:target>
       <xmpDM:type>Chapter</xmpDM:type><xmpDM:cuePointType>Event</xmpDM:cuePointType>
       <xmpDM:cuePointParams><rdf:Seq>
        <rdf:li rdf:parseType='Resource'><xmpDM:key>k</xmpDM:key><xmpDM:value>v</xmpDM:value></rdf:li>
        <rdf:li rdf:parseType='Resource'><xmpDM:key>k</xmpDM:key></rdf:li>
       </rdf:Seq></xmpDM:cuePointParams>
       <xmpDM:speaker>s</xmpDM:speaker><xmpDM:probability>0.5</xmpDM:probability>
      </rdf:li>
      <rdf:li rdf:parseType='Resource'><xmpDM:startTime>maximum</xmpDM:startTime></rdf:li>
     </rdf:Seq></xmpDM:markers>
   </rdf:li></rdf:Bag></xmpDM:Tracks>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";
    // The flag asks for the base document's markers alone, so no record for the document itself is
    // expected. The parsed document is a temporary that ends with this statement, which means the
    // records read below must not depend on it.
    const Collector collector(Collector::kCollect_BaseDocumentMarkers, Parse(packet), 0, kOpen);
    const auto& records = collector.GetXMPTemporalMetadataInfoCollection();
    // The marker that starts at "maximum" has no place on the timeline.
    ASSERT_EQ(1u, records.size());
    // The assertion above has to stop the test on an empty result, since begin() could not be
    // dereferenced then.
    const Info& m = records.begin()->second;
    EXPECT_EQ(Info::kInfoForm_MarkerReportback, m.GetInfoForm());
    // 50 frames at the track's 25/1 make 2 s, and the start keeps that rate.
    EXPECT_EQ(Sec(2), m.GetStartTime());
    EXPECT_EQ(25, m.GetStartTimeFrameRateNumerator());
    EXPECT_EQ(1, m.GetStartTimeFrameRateDenominator());
    // 3 frames at 30000/1001 last 3 * 1001 / 30000 = 0.1001 s. The product is formed before the
    // division so that integer arithmetic does not drop a fraction early. Start and duration each
    // carry a rate of their own.
    EXPECT_EQ(3 * 1001 * kSecond / 30000, m.GetDuration());
    EXPECT_EQ(30000, m.GetDurationFrameRateNumerator());
    EXPECT_EQ(1001, m.GetDurationFrameRateDenominator());
    // The last entry is empty because the record describes a marker and not a document; the
    // document that holds it is named by the containing ID. The mapping is linear although the
    // packet has no placement at all.
    const std::vector<std::pair<Info::_infoFieldEnum, const char*>> texts = {
        {Info::kInfoField_Name, "n"},
        {Info::kInfoField_Comment, "c"},
        {Info::kInfoField_ReportedContainingInstanceID, "B"},
        {Info::kInfoField_ReportedTrackName, "Cues"},
        {Info::kInfoField_ReportedTrackType, "Cue"},
        {Info::kInfoField_ReportedPartMapping, "linear"},
        {Info::kInfoField_MarkerType, "Chapter"},
        {Info::kInfoField_Location, "l"},
        {Info::kInfoField_Target, "t"},
        {Info::kInfoField_CuePointType, "Event"},
        {Info::kInfoField_Speaker, "s"},
        {Info::kInfoField_Probability, "0.5"},
        {Info::kInfoField_ComponentMetadataInstanceId, ""},
    };
    for (const auto& [field, text] : texts) {
        EXPECT_EQ(text, Field(m, field)) << "field " << field;
    }
    // Parameters are a list and not a map: the repeated key k stays as two entries in document
    // order. The size is asserted first because the lines below index into the list.
    ASSERT_EQ(2u, m.GetCuePointParamList().size());
    EXPECT_EQ("k", *m.GetCuePointParamList()[0].GetKeyPtr());
    EXPECT_EQ("v", *m.GetCuePointParamList()[0].GetValuePtr());
    EXPECT_EQ("k", *m.GetCuePointParamList()[1].GetKeyPtr());
    // The second parameter has no value in the packet, yet its value pointer must be usable and
    // give an empty string.
    EXPECT_EQ("", *m.GetCuePointParamList()[1].GetValuePtr());
}

}  // namespace
}  // namespace collector_test
