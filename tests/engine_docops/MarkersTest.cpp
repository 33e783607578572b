// Marker records to an xmpDM Marker array and back.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <velmorxmp/VelmorXMP.hpp>

#include "MarkerList.hpp"
#include "meta/Access.hpp"

namespace {

using markertest::Marker;
using markertest::ReadList;
using markertest::WriteList;

// Indexed by the marker text field constants, so the order has to match theirs; the tests use it
// to label failures and to look for fields that must be absent.
const char* const kFieldNames[kXMP_MarkerTextCount] = {
    "startTime", "duration", "comment",      "name",    "location",
    "target",    "type",     "cuePointType", "speaker", "probability",
};

// Texts that must survive byte for byte: non-ASCII UTF-8, XML markup, blanks at the ends.
std::vector<Marker> SampleMarkers() {
    // Four shapes: all ten texts with parameters, one text beside an empty one, nothing at all,
    // and parameters with only a key or only a value. Tests below rely on these positions and on
    // the count of 4.
    std::vector<Marker> m(4);
    // The parameters repeat "k" on purpose, twice with the same value and once with another. They
    // are an ordered list, so a map would lose entries here.
    m[0].Set(kXMP_MarkerStartTime, "250")
        .Set(kXMP_MarkerDuration, "1500f30000s1001")
        .Set(kXMP_MarkerComment, "<b>a & b</b> \"q\" 'a' ]]> &amp;")
        .Set(kXMP_MarkerName, "Ünïcødé € 日本語 \xF0\x9F\x8E\xAC")
        .Set(kXMP_MarkerLocation, "http://example.com/a?b=1&c=2")
        .Set(kXMP_MarkerTarget, "frame<2>")
        .Set(kXMP_MarkerType, "Chapter,Cue")
        .Set(kXMP_MarkerCuePointType, "Event")
        .Set(kXMP_MarkerSpeaker, "  spaced  ")
        .Set(kXMP_MarkerProbability, "0.75")
        .Param("k", "v")
        .Param("k", "v")
        .Param("dup", "<&>")
        .Param("k", "other");
    m[1].Set(kXMP_MarkerName, "only a name").Set(kXMP_MarkerComment, "");  // empty: no field
    // m[2]: no texts at all, an empty struct item.
    m[3].Set(kXMP_MarkerStartTime, "0").Param("", "value only").Param("key only", "");
    return m;
}

class MarkersTest : public ::testing::Test {
  protected:
    TXMPMeta meta;
};

// Round trip inside one object, without serializing: record i and parameter j must come back at
// the same positions.
TEST_F(MarkersTest, WriteThenReadGivesBackEveryTextInOrder) {
    std::vector<Marker> markers = SampleMarkers();
    WriteList out(markers);
    // Set after the list is built, because Marker cannot express it. Marker 1 has no target text,
    // so the loop below expects the field to come back as null: length 0 means no text, whatever
    // the pointer is.
    out.At(1).text[kXMP_MarkerTarget] = {"ignored", 0, 0};  // a pointer with length 0
    XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", out.Count(), out.First(), 192,
                     &WriteList::GetParams);

    ReadList in;
    XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "markers", &in, 192, &ReadList::AppendRecords,
                    &ReadList::AppendParams);
    EXPECT_EQ(in.recordCalls, 1);  // the whole list in one go
    // Stops here on a wrong count, since the loop indexes the records read by the markers written.
    ASSERT_EQ(in.records.size(), markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        SCOPED_TRACE("marker " + std::to_string(i));
        for (XMP_Uns32 f = 0; f < kXMP_MarkerTextCount; ++f) {
            SCOPED_TRACE(kFieldNames[f]);
            const XMP_MarkerText& t = in.records[i].text[f];
            const std::string* want = markers[i].text[f].get();
            // An unset text and an empty one both read back as a null pointer with length 0; the
            // difference is not kept.
            if (!want || want->empty()) {
                EXPECT_EQ(t.ptr, nullptr);
                EXPECT_EQ(t.len, 0u);
                continue;
            }
            ASSERT_NE(t.ptr, nullptr);
            // Built from pointer and length, so the comparison does not depend on the terminator,
            // which is checked separately.
            EXPECT_EQ(std::string(t.ptr, t.len), *want);
            EXPECT_EQ(t.ptr[t.len], '\0');  // readers may stop at the terminator
        }
        const markertest::ParamList* got = in.records[i].params;
        // A record without parameters never gets a list, so a null pointer counts as zero entries.
        ASSERT_EQ(got ? got->size() : 0u, markers[i].params.size());
        for (size_t j = 0; j < markers[i].params.size(); ++j) {
            // Text gives null for an absent text. The parameter with an empty key therefore
            // compares as "" here, the same as in the sample.
            auto key = markertest::Text((*got)[j].key);
            auto value = markertest::Text((*got)[j].value);
            EXPECT_EQ(key ? *key : "", markers[i].params[j].first) << "param " << j;
            EXPECT_EQ(value ? *value : "", markers[i].params[j].second) << "param " << j;
        }
    }
}

// Looks at the stored properties themselves, so a writer and reader that agree on a wrong layout
// would still fail here.
TEST_F(MarkersTest, WrittenArrayIsTheMarkerForm) {
    std::vector<Marker> markers = SampleMarkers();
    WriteList out(markers);
    // The path written next goes through item 1 of this bag, so that item is created first.
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr, kXMP_PropValueIsStruct);
    XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers", out.Count(), out.First(), 192,
                     &WriteList::GetParams);

    const char* arr = "Tracks[1]/xmpDM:markers";
    XMP_OptionBits form = 0;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpDM, arr, nullptr, &form));
    // The mask keeps only the array bits, so other option bits do not disturb the comparison. The
    // markers and their parameters both have to be ordered arrays.
    EXPECT_EQ(form & kXMP_PropArrayFormMask, kXMP_ArraySeq);
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, arr), 4);

    std::string item;
    // Array items count from 1, so item 1 is markers[0].
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, arr, 1, &item);
    std::string v;
    ASSERT_TRUE(
        meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "name", &v, nullptr));
    EXPECT_EQ(v, *markers[0].text[kXMP_MarkerName]);
    std::string params;
    TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "cuePointParams",
                                     &params);
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpDM, params.c_str(), nullptr, &form));
    EXPECT_EQ(form & kXMP_PropArrayFormMask, kXMP_ArraySeq);
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, params.c_str()), 4);
    std::string third;
    // Item 3 is the "dup" parameter. Its value is held as plain text, with no XML escapes.
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, params.c_str(), 3, &third);
    ASSERT_TRUE(
        meta.GetStructField(kXMP_NS_xmpDM, third.c_str(), kXMP_NS_xmpDM, "value", &v, &form));
    EXPECT_EQ(v, "<&>");

    // Empty texts write no field; a marker without texts is an empty struct.
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, arr, 2, &item);
    // This marker's comment was set to an empty string, and it has no parameters, so neither field
    // may exist.
    EXPECT_FALSE(meta.DoesStructFieldExist(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "comment"));
    EXPECT_FALSE(
        meta.DoesStructFieldExist(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "cuePointParams"));
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, arr, 3, &item);
    // The marker without texts still takes its place, which keeps later markers at their index.
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpDM, item.c_str(), nullptr, &form));
    EXPECT_NE(form & kXMP_PropValueIsStruct, 0u);
    for (const char* f : kFieldNames) {
        EXPECT_FALSE(meta.DoesStructFieldExist(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, f)) << f;
    }
}

TEST_F(MarkersTest, WriteReplacesTheArrayAndReadSkipsItemsThatAreNotStructs) {
    std::vector<Marker> three = SampleMarkers();
    // Three items are written first and then only one, so leftovers of the longer list would show
    // in the final count.
    three.pop_back();
    WriteList first(three);
    XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", first.Count(), first.First(), 192,
                     &WriteList::GetParams);
    std::vector<Marker> one(1);
    one[0].Set(kXMP_MarkerName, "replacement");
    WriteList second(one);
    // A null parameter callback is accepted and means that no record has parameters.
    XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", 1, second.First(), 192, nullptr);
    meta.AppendArrayItem(kXMP_NS_xmpDM, "markers", kXMP_ArraySeq, "a simple item");
    meta.AppendArrayItem(kXMP_NS_xmpDM, "markers", kXMP_ArraySeq, nullptr, kXMP_PropValueIsStruct);
    // Item 1 is the replacement and item 2 the simple text, so the new struct is item 3.
    meta.SetStructField(kXMP_NS_xmpDM, "markers[3]", kXMP_NS_xmpDM, "name", "after");

    ReadList in;
    XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "markers", &in, 192, &ReadList::AppendRecords,
                    &ReadList::AppendParams);
    // Three items give two records: the simple one is skipped without leaving an empty record, and
    // item 3 becomes record 1.
    ASSERT_EQ(in.records.size(), 2u);
    EXPECT_EQ(*markertest::Text(in.records[0].text[kXMP_MarkerName]), "replacement");
    EXPECT_EQ(in.records[0].params, nullptr);
    EXPECT_EQ(*markertest::Text(in.records[1].text[kXMP_MarkerName]), "after");
}

TEST_F(MarkersTest, ReadsMarkersAsOtherWritersLayThemOut) {
    // Element fields, attribute fields, nested Description, and parameters as attributes.
    const std::string packet = R"(<x:xmpmeta xmlns:x=")" VXMP_NS_x R"(">
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmpDM=")" VXMP_NS_xmpDM R"(">
<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType="Resource">
  <xmpDM:trackName>Chapters</xmpDM:trackName>
  <xmpDM:markers><rdf:Seq>
    <rdf:li rdf:parseType="Resource">
      <xmpDM:startTime>250</xmpDM:startTime>
      <xmpDM:name>Intro &amp; more</xmpDM:name>
      <xmpDM:cuePointParams><rdf:Seq>
        <rdf:li xmpDM:key="k" xmpDM:value="v"/>
        <rdf:li><rdf:Description xmpDM:key="k2"/></rdf:li>
      </rdf:Seq></xmpDM:cuePointParams>
      <xmpDM:guid>kept but not a record field</xmpDM:guid>
    </rdf:li>
    <rdf:li xmpDM:startTime="1500f30000s1001" xmpDM:name="Own rate"/>
    <rdf:li>a plain text item</rdf:li>
  </rdf:Seq></xmpDM:markers>
</rdf:li></rdf:Bag></xmpDM:Tracks>
</rdf:Description></rdf:RDF></x:xmpmeta>)";
    // Parsed from text instead of built through the API, so the reader meets several RDF spellings
    // of the same struct and has to treat them alike.
    meta.ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    ReadList in;
    XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers", &in, 192,
                    &ReadList::AppendRecords, &ReadList::AppendParams);
    // The plain text item yields no record, and the unknown guid field of the first item does not
    // get in the way.
    ASSERT_EQ(in.records.size(), 2u);
    EXPECT_EQ(*markertest::Text(in.records[0].text[kXMP_MarkerStartTime]), "250");
    EXPECT_EQ(*markertest::Text(in.records[0].text[kXMP_MarkerName]), "Intro & more");
    EXPECT_EQ(in.records[0].text[kXMP_MarkerDuration].ptr, nullptr);
    ASSERT_NE(in.records[0].params, nullptr);
    ASSERT_EQ(in.records[0].params->size(), 2u);
    EXPECT_EQ(*markertest::Text((*in.records[0].params)[0].value), "v");
    EXPECT_EQ(*markertest::Text((*in.records[0].params)[1].key), "k2");
    // The second parameter has only a key; its missing value is null, not an empty text.
    EXPECT_EQ((*in.records[0].params)[1].value.ptr, nullptr);
    EXPECT_EQ(*markertest::Text(in.records[1].text[kXMP_MarkerStartTime]), "1500f30000s1001");
    EXPECT_EQ(*markertest::Text(in.records[1].text[kXMP_MarkerName]), "Own rate");
}

TEST_F(MarkersTest, ReadOfAnAbsentArrayAppendsNothing) {
    ReadList in;
    XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "markers", &in, 192, &ReadList::AppendRecords,
                    &ReadList::AppendParams);
    // The callback is not called at all for an absent array, not even with a count of 0.
    EXPECT_EQ(in.recordCalls, 0);
    EXPECT_TRUE(in.records.empty());
}

// Stands for a host that cannot grow its list; the reader has to report this as a failed callback.
void* NoRecords(void*, XMP_Uns32) {
    return nullptr;
}
// The same for parameter lists; it is reached because some sample markers have parameters.
XMP_MarkerParam* NoParams(void*, XMP_Uns32) {
    return nullptr;
}
// Announces two entries but hands over none, a contradiction the writer has to refuse before it
// reads any entry.
const XMP_MarkerParam* CountWithoutEntries(const void*, XMP_Uns32* count) {
    *count = 2;
    return nullptr;
}

// Runs a call and turns its XMP_Error into a plain ID, so refusals can be compared in one
// expression. Exceptions of other types pass through.
XMP_Int32 ErrorID(const std::function<void()>& call, std::string* message = nullptr) {
    try {
        call();
    } catch (const XMP_Error& e) {
        // The text is copied into the caller's string, so it outlives the exception.
        if (message) {
            *message = e.GetErrMsg();
        }
        return e.GetID();
    }
    // Means that nothing was thrown; it matches none of the expected IDs, so a call that succeeds
    // fails its check.
    return -1;
}

// A host rewriting a track again and again in a long-lived object: what each rewrite drops is
// reused by the next ones, so the object's storage stops growing.
TEST_F(MarkersTest, RewritingATrackReusesTheStorageItDropped) {
    // Reaches the object behind the handle for its storage figure. One object serves all rounds,
    // since reuse can only show within it.
    const vxmp::MetaObject& obj = vxmp::Access::Object(meta);
    std::size_t settled = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<Marker> markers(300);
        for (size_t i = 0; i < markers.size(); ++i) {
            // Texts of a length that changes from round to round, across size classes.
            const std::string tail(static_cast<size_t>(round % 3) * 5, '+');
            markers[i]
                .Set(kXMP_MarkerStartTime, std::to_string(i * 25))
                .Set(kXMP_MarkerName, "Marker " + std::to_string(i) + tail)
                .Param("key", "value" + tail);
        }
        WriteList out(markers);
        XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", out.Count(), out.First(), 192,
                         &WriteList::GetParams);
        // A property outside the array also changes size, cycling through labels of 5, 45, 85, 125
        // and 165 characters, so storage has to serve other values between rewrites.
        meta.SetProperty(kXMP_NS_xmp, "Label",
                         ("label" + std::string(round % 5 * 40, 'x')).c_str());
        // By round 5 each tail length (0, 5, 10) and each label length has occurred at least once,
        // so the rounds up to 39 bring no new sizes and must fit into what is held now.
        if (round == 5) {
            settled = obj.HeldBytes();
        }
    }
    EXPECT_LE(obj.HeldBytes(), settled);
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "markers"), 300);
}

TEST_F(MarkersTest, RefusedCallsSayWhyAndChangeNothing) {
    std::vector<Marker> markers = SampleMarkers();
    WriteList out(markers);
    // Gives the refused calls something to spoil: an array of 4 items.
    XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", out.Count(), out.First(), 192,
                     &WriteList::GetParams);
    ReadList in;
    std::string message;

    EXPECT_EQ(ErrorID(
                  [&] {
                      XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "markers", nullptr, 192,
                                      &ReadList::AppendRecords, &ReadList::AppendParams);
                  },
                  &message),
              kXMPErr_BadParam);
    // The exact wording is checked too, not just the error ID.
    EXPECT_EQ(message, "Null output DMO_MarkerInfo pointer");
    EXPECT_EQ(ErrorID([&] {
                  // One byte short: the record size must match exactly, and 200 is refused for
                  // writing below.
                  XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "markers", &in, 191,
                                  &ReadList::AppendRecords, &ReadList::AppendParams);
              }),
              kXMPErr_BadParam);
    EXPECT_EQ(ErrorID([&] {
                  XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "markers", &in, 192, &NoRecords,
                                  &ReadList::AppendParams);
              }),
              kXMPErr_CallbackFailed);
    EXPECT_EQ(ErrorID([&] {
                  // Here the records are appended and the failure comes later, at the first marker
                  // with parameters. The contents of in are not checked after this.
                  XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "markers", &in, 192,
                                  &ReadList::AppendRecords, &NoParams);
              }),
              kXMPErr_CallbackFailed);

    // Refused writes leave the array written above as it was.
    std::vector<Marker> bad(2);
    // The good record comes first, so a writer that stored records while still checking would
    // leave a partial array behind.
    bad[0].Set(kXMP_MarkerName, "fine");
    // The length is given (3 + 1 + 6 = 10) because a string built from the literal alone would end
    // at the NUL.
    bad[1].Set(kXMP_MarkerComment, std::string("nul\0inside", 10));
    WriteList badOut(bad);
    struct Case {
        const char* what;
        std::function<void()> call;
        XMP_Int32 id;
    } cases[] = {
        {"record size 200",
         [&] { XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", 1, out.First(), 200, nullptr); },
         kXMPErr_BadParam},
        {"count 0",
         [&] { XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", 0, out.First(), 192, nullptr); },
         kXMPErr_BadParam},
        {"null records",
         [&] { XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", 1, nullptr, 192, nullptr); },
         kXMPErr_BadParam},
        {"null metadata",
         [&] { XMP_WriteMarkers(nullptr, kXMP_NS_xmpDM, "markers", 1, out.First(), 192, nullptr); },
         kXMPErr_BadParam},
        {"a count without entries",
         [&] {
             XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", 1, out.First(), 192,
                              &CountWithoutEntries);
         },
         kXMPErr_CallbackFailed},
        {"a NUL inside a text",
         [&] {
             XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", 2, badOut.First(), 192, nullptr);
         },
         kXMPErr_BadValue},
    };
    for (const Case& c : cases) {
        // The case name is printed with each failure, because all cases share these two checks.
        EXPECT_EQ(ErrorID(c.call), c.id) << c.what;
        // The cases that pass records carry 1 or 2, so a write that went through, or cleared the
        // array before failing, would change the count of 4.
        EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "markers"), 4) << c.what;
    }
}

}  // namespace
