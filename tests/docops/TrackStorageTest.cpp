// Tracks written through a save and read back by a fresh document on the same packet, and
// through a serialized packet.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPCuePointParam;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

namespace {

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
// An open duration, as opposed to 0 for none: the cases below expect it to be stored as the text
// "maximum" and read back as this same value.
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;
using Info = XMPTemporalMetadataInfo;

// Builds a record with the comment, location, target, cue point type, speaker and probability left
// empty, so a case spells out just its times, rates and type. Each time is in ticks and is
// followed by its own rate as numerator, then denominator.
Info Marker(const char* name, std::int64_t start, std::int64_t startNum, std::int64_t startDen,
            std::int64_t duration, std::int64_t durNum, std::int64_t durDen, const char* type = "",
            std::vector<XMPCuePointParam> params = {}) {
    return Info(name, "", start, startNum, startDen, duration, durNum, durDen, type, "", "", "",
                params, "", "");
}

// Reads the field into a string preset to "<absent>". The checks rely on the engine leaving that
// text alone when the field is missing, so a missing field and one that holds empty text give
// different results.
std::string Field(const TXMPMeta& meta, const std::string& path, const char* field) {
    std::string value = "<absent>";
    meta.GetStructField(kXMP_NS_xmpDM, path.c_str(), kXMP_NS_xmpDM, field, &value, nullptr);
    return value;
}

// Array items in a path count from 1, while the vectors ReadBack returns count from 0:
// MarkerPath(1, 1) names the marker found at tracks[0].markers[0].
std::string MarkerPath(int track, int marker) {
    return "xmpDM:Tracks[" + std::to_string(track) + "]/xmpDM:markers[" + std::to_string(marker) +
           "]";
}

// A marker's values copied out of the list, with times in ticks. The case table fills this struct
// by position, so a change in the order of its fields would silently shift the expected numbers.
struct ReadMarker {
    std::string name, type;
    std::int64_t start, startNum, startDen, duration, durNum, durDen;
};

struct ReadTrack {
    std::string name, type;
    std::int64_t num, den;
    std::vector<ReadMarker> markers;
};

// Opens a new document on the packet, so what it returns comes from the stored fields and not from
// the list the writing document still holds. It copies everything into plain structs because that
// document ends with this function.
std::vector<ReadTrack> ReadBack(TXMPMeta* meta) {
    XMPDocOpsTemporal doc;
    doc.OpenXMP(meta, "video/mp4");
    std::vector<ReadTrack> tracks;
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t) {
        ReadTrack rt;
        t->GetTrackName(&rt.name);
        t->GetTrackType(&rt.type);
        rt.num = t->GetFrameRateNumerator();
        rt.den = t->GetFrameRateDenominator();
        for (const auto& entry : t->GetMarkers()) {
            const Info& m = entry.second;
            // The marker container is keyed by start time, and the key must agree with the start
            // inside the record it belongs to.
            EXPECT_EQ(entry.first, m.GetStartTime());
            ReadMarker rm;
            m.GetMarkerField(&rm.name, Info::kInfoField_Name);
            m.GetMarkerField(&rm.type, Info::kInfoField_MarkerType);
            rm.start = m.GetStartTime();
            rm.startNum = m.GetStartTimeFrameRateNumerator();
            rm.startDen = m.GetStartTimeFrameRateDenominator();
            rm.duration = m.GetDuration();
            rm.durNum = m.GetDurationFrameRateNumerator();
            rm.durDen = m.GetDurationFrameRateDenominator();
            rt.markers.push_back(rm);
        }
        tracks.push_back(rt);
    }
    return tracks;
}

// One marker in one track: what the packet holds and what a fresh read gives back.
struct MarkerCase {
    const char* what;
    std::int64_t trackNum, trackDen;
    const char* trackType;
    Info marker;
    const char* storedStart;     // "<absent>" when no field
    const char* storedDuration;  // "<absent>" when no field
    const char* storedType;
    // Differs from marker wherever the packet has no place for what was given: a rate with a zero
    // part, or the rate of a start at 0 or of a missing duration, comes back as the track's rate.
    ReadMarker expected;
};

}  // namespace

// Saves each marker in a track of its own, checks the texts stored in the packet, then reads the
// marker back from the live object and from a reparsed copy. The stored texts matter as well as
// the values, since two different texts could read as the same time.
TEST(TrackStorage, MarkerTimesRatesAndTypes) {
    const std::int64_t frame25 = kSecond / 25;
    // The multiplication has to come first: 1001 / 30000 on its own is 0 in integer arithmetic.
    const std::int64_t frameNtsc = kSecond * 1001 / 30000;
    // A time in the track's rate is stored as a bare frame count, and one in another rate carries
    // that rate. 50 frames of 1/25 s in a 25/1 track give "50"; 100 such frames, 4 seconds, in a
    // 30000/1001 track give "100f25". A rate with a zero part counts as no rate, so "b" is stored
    // just like "a". A start of 0 is the same in any rate, so "d" stores "0" and its 25/1 reads
    // back as 30000/1001.
    const std::vector<MarkerCase> cases = {
        {"rates equal the track's",
         25,
         1,
         "",
         Marker("a", 50 * frame25, 25, 1, 10 * frame25, 25, 1),
         "50",
         "10",
         "<absent>",
         {"a", "", 50 * frame25, 25, 1, 10 * frame25, 25, 1}},
        {"rates with a zero part",
         25,
         1,
         "",
         Marker("b", 50 * frame25, 0, 0, 10 * frame25, 25, 0),
         "50",
         "10",
         "<absent>",
         {"b", "", 50 * frame25, 25, 1, 10 * frame25, 25, 1}},
        {"25/1 marker in a 30000/1001 track",
         30000,
         1001,
         "",
         Marker("c", 100 * frame25, 25, 1, 25 * frame25, 25, 1),
         "100f25",
         "25f25",
         "<absent>",
         {"c", "", 100 * frame25, 25, 1, 25 * frame25, 25, 1}},
        {"start 0 keeps no rate",
         30000,
         1001,
         "",
         Marker("d", 0, 25, 1, 3 * frameNtsc, 30000, 1001),
         "0",
         "3",
         "<absent>",
         {"d", "", 0, 30000, 1001, 3 * frameNtsc, 30000, 1001}},
        {"zero duration writes no field",
         25,
         1,
         "",
         Marker("e", 2 * kSecond, 25, 1, 0, 25, 1),
         "50",
         "<absent>",
         "<absent>",
         {"e", "", 2 * kSecond, 25, 1, 0, 25, 1}},
        {"open duration",
         25,
         1,
         "",
         Marker("f", kSecond, 25, 1, kOpen, 25, 1),
         "25",
         "maximum",
         "<absent>",
         {"f", "", kSecond, 25, 1, kOpen, 25, 1}},
        {"type equal to the track's is written all the same",
         25,
         1,
         "Cue",
         Marker("g", kSecond, 25, 1, 0, 0, 0, "Cue"),
         "25",
         "<absent>",
         "Cue",
         {"g", "Cue", kSecond, 25, 1, 0, 25, 1}},
        {"type of its own",
         25,
         1,
         "Cue",
         Marker("h", kSecond, 25, 1, 0, 0, 0, "Chapter"),
         "25",
         "<absent>",
         "Chapter",
         {"h", "Chapter", kSecond, 25, 1, 0, 25, 1}},
        {"track at 1/1",
         1,
         1,
         "",
         Marker("i", 3 * kSecond, 1, 1, kSecond, 1, 1),
         "3",
         "1",
         "<absent>",
         {"i", "", 3 * kSecond, 1, 1, kSecond, 1, 1}},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the document that keeps a pointer to it, so it is destroyed after that
        // document.
        TXMPMeta meta;
        XMPDocOpsTemporal doc;
        doc.NewXMP(&meta, "video/mp4");
        XMPTrack track("T", c.trackType, c.trackNum, c.trackDen);
        track.AddMarker(c.marker);
        doc.AddTrack("T", track);
        doc.PrepareForSave("video/mp4");

        EXPECT_EQ(Field(meta, MarkerPath(1, 1), "startTime"), c.storedStart);
        EXPECT_EQ(Field(meta, MarkerPath(1, 1), "duration"), c.storedDuration);
        EXPECT_EQ(Field(meta, MarkerPath(1, 1), "type"), c.storedType);

        std::string packet;
        meta.SerializeToBuffer(&packet);
        TXMPMeta parsed(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        // The first pass shows that the saved object itself reads back right, the second that
        // nothing is lost when it is turned into text and parsed again.
        for (TXMPMeta* source : {&meta, &parsed}) {
            const std::vector<ReadTrack> tracks = ReadBack(source);
            // An ASSERT ends the whole test, later cases included, which keeps the indexing below
            // from running on an empty vector.
            ASSERT_EQ(tracks.size(), 1u);
            EXPECT_EQ(tracks[0].num, c.trackNum);
            EXPECT_EQ(tracks[0].den, c.trackDen);
            ASSERT_EQ(tracks[0].markers.size(), 1u);
            const ReadMarker& got = tracks[0].markers[0];
            const ReadMarker& want = c.expected;
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.type, want.type);
            EXPECT_EQ(got.start, want.start);
            EXPECT_EQ(got.startNum, want.startNum);
            EXPECT_EQ(got.startDen, want.startDen);
            EXPECT_EQ(got.duration, want.duration);
            EXPECT_EQ(got.durNum, want.durNum);
            EXPECT_EQ(got.durDen, want.durDen);
        }
    }
}

// Covers what a track leaves out of the packet when it has nothing to store, and the order in
// which tracks and markers come back.
TEST(TrackStorage, TrackFieldsOrderAndEmptyTracks) {
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "video/mp4");
    XMPTrack plain;  // no name, no type, 1/1, no markers
    doc.AddTrack("", plain);
    // The name given to AddTrack wins over the one set here, so the packet holds "Cues" while this
    // object still says "ignored".
    XMPTrack cues("ignored", "Cue", 30000, 1001);
    // Equal starts keep their order; the caller's copy is not renamed.
    cues.AddMarker(Marker("second-at-1s", kSecond, 0, 0, 0, 0, 0));
    // Added second but starting at 0, so it has to come out first. The two markers at 1 s then
    // follow in the order they were added.
    cues.AddMarker(Marker("first", 0, 0, 0, 0, 0, 0));
    cues.AddMarker(Marker("third-at-1s", kSecond, 0, 0, 0, 0, 0));
    doc.AddTrack("Cues", cues);
    doc.AddTrack("Cues", cues);  // the same track twice gives two tracks
    std::string name;
    cues.GetTrackName(&name);
    EXPECT_EQ(name, "ignored");
    doc.PrepareForSave("video/mp4");

    EXPECT_EQ(Field(meta, "xmpDM:Tracks[1]", "trackName"), "<absent>");
    EXPECT_EQ(Field(meta, "xmpDM:Tracks[1]", "trackType"), "<absent>");
    // A denominator of 1 is left out of the text: 1/1 is written as "f1", while 30000/1001 needs
    // both parts and becomes "f30000s1001".
    EXPECT_EQ(Field(meta, "xmpDM:Tracks[1]", "frameRate"), "f1");
    // A track without markers gets no array at all, rather than an empty one.
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_xmpDM, "xmpDM:Tracks[1]/xmpDM:markers"));
    EXPECT_EQ(Field(meta, "xmpDM:Tracks[2]", "frameRate"), "f30000s1001");

    const std::vector<ReadTrack> tracks = ReadBack(&meta);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].name, "");
    EXPECT_EQ(tracks[0].type, "");
    EXPECT_EQ(tracks[0].num, 1);
    EXPECT_EQ(tracks[0].den, 1);
    EXPECT_TRUE(tracks[0].markers.empty());
    for (int i : {1, 2}) {
        EXPECT_EQ(tracks[i].name, "Cues");
        ASSERT_EQ(tracks[i].markers.size(), 3u);
        EXPECT_EQ(tracks[i].markers[0].name, "first");
        EXPECT_EQ(tracks[i].markers[1].name, "second-at-1s");
        EXPECT_EQ(tracks[i].markers[2].name, "third-at-1s");
    }
}

TEST(TrackStorage, AbsentFrameRateAndAbsentTracks) {
    TXMPMeta meta;
    // A packet without xmpDM:Tracks is an ordinary empty list, not an error.
    EXPECT_TRUE(ReadBack(&meta).empty());
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_PropValueIsArray, nullptr,
                         kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, "xmpDM:Tracks[1]", kXMP_NS_xmpDM, "trackName", "bare");
    const std::vector<ReadTrack> tracks = ReadBack(&meta);
    ASSERT_EQ(tracks.size(), 1u);
    // A missing frameRate reads as 1/1. This is a different default from the 0/1 that a frameRate
    // with unreadable text gets in the next test.
    EXPECT_EQ(tracks[0].num, 1);
    EXPECT_EQ(tracks[0].den, 1);

    // Storing an empty list removes xmpDM:Tracks, even one that appeared after the read.
    TXMPMeta empty;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&empty, "video/mp4");
    // This reads the still empty list and marks it changed. The array has to be created after this
    // call, or the list would no longer predate it.
    doc.TrackListChanged();
    empty.SetProperty(kXMP_NS_xmpDM, "Tracks", nullptr, kXMP_PropValueIsArray);
    doc.PrepareForSave("video/mp4");
    EXPECT_FALSE(empty.DoesPropertyExist(kXMP_NS_xmpDM, "Tracks"));
}

// Builds a packet with three texts that do not read, then checks that each is reported with its
// place and its original text, and that the list is still usable.
TEST(TrackStorage, TextsThatDoNotReadAreNamedAndReadByTheirDefaults) {
    TXMPMeta meta;
    // An empty first track, there so that the track with the odd texts is number 2 and a wrong
    // track index would show.
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_PropValueIsArray, nullptr,
                         kXMP_PropValueIsStruct);
    meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_PropValueIsArray, nullptr,
                         kXMP_PropValueIsStruct);
    const std::string track = "xmpDM:Tracks[2]";
    meta.SetStructField(kXMP_NS_xmpDM, track.c_str(), kXMP_NS_xmpDM, "frameRate", "fxyz");
    const std::string markers = track + "/xmpDM:markers";
    meta.AppendArrayItem(kXMP_NS_xmpDM, markers.c_str(), kXMP_PropArrayIsOrdered, nullptr,
                         kXMP_PropValueIsStruct);
    // An item that is plain text instead of a struct. It is left out of the markers read and is
    // not reported as an unread text, yet it still takes up position 2, so the next marker is
    // reported as number 3.
    meta.AppendArrayItem(kXMP_NS_xmpDM, markers.c_str(), kXMP_PropArrayIsOrdered, "not a marker");
    meta.AppendArrayItem(kXMP_NS_xmpDM, markers.c_str(), kXMP_PropArrayIsOrdered, nullptr,
                         kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_NS_xmpDM, MarkerPath(2, 1).c_str(), kXMP_NS_xmpDM, "startTime",
                        "abc150");
    meta.SetStructField(kXMP_NS_xmpDM, MarkerPath(2, 3).c_str(), kXMP_NS_xmpDM, "startTime", "25");
    // A rate mark with no number after it: the text is reported, and the 10 is taken as whole
    // seconds.
    meta.SetStructField(kXMP_NS_xmpDM, MarkerPath(2, 3).c_str(), kXMP_NS_xmpDM, "duration", "10f");

    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // Asked for before any call that walks the tracks, so the count must not depend on the caller
    // having read the list first.
    ASSERT_EQ(doc.CountUnreadTexts(), 3);
    const struct {
        // A marker index of 0 means that the text belongs to the track itself, as with frameRate
        // here.
        XMP_Index track, marker;
        const char *field, *text;
    } expected[] = {
        {2, 0, "frameRate", "fxyz"}, {2, 1, "startTime", "abc150"}, {2, 3, "duration", "10f"}};
    for (XMP_Index i = 1; i <= 3; ++i) {
        // Preset to a value no entry has, so an output that is not filled in fails the comparison.
        XMP_Index t = -1;
        XMP_Index m = -1;
        std::string field, text;
        ASSERT_TRUE(doc.GetUnreadText(i, &t, &m, &field, &text));
        const auto& e = expected[i - 1];
        EXPECT_EQ(t, e.track);
        EXPECT_EQ(m, e.marker);
        EXPECT_EQ(field, e.field);
        EXPECT_EQ(text, e.text);
    }
    // Entries run from 1 to the count. An index on either side of that range returns false, and
    // null outputs are accepted there.
    EXPECT_FALSE(doc.GetUnreadText(4, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(doc.GetUnreadText(0, nullptr, nullptr, nullptr, nullptr));

    // The documented defaults still read: rate 0/1, a start of 0, a duration in whole seconds.
    const XMPTrack& read = *(doc.TrackListIteratorBegin() + 1);
    EXPECT_EQ(read.GetFrameRateNumerator(), 0);
    EXPECT_EQ(read.GetFrameRateDenominator(), 1);
    // Two of the three array items: the plain text one is skipped.
    ASSERT_EQ(read.GetMarkers().size(), 2u);
    EXPECT_EQ(read.GetMarkers().begin()->first, 0);
    EXPECT_EQ(read.GetMarkers().rbegin()->second.GetDuration(), 10 * kSecond);

    // A save that writes the list back forgets them; a fresh read names them again.
    doc.TrackListChanged();
    doc.PrepareForSave("video/mp4");
    EXPECT_EQ(doc.CountUnreadTexts(), 0);
    XMPDocOpsTemporal again;
    again.OpenXMP(&meta, "video/mp4");
    // Three again means that the save put "fxyz", "abc150" and "10f" back as they stood, instead
    // of writing the defaults they were read as.
    EXPECT_EQ(again.CountUnreadTexts(), 3);
}

// Fills every text field of a marker except its type and sends it through a serialized packet.
TEST(TrackStorage, CuePointsAndSpeechSurvive) {
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "audio/wav");
    XMPTrack speech("Speech", "Speech", 48000, 1);
    // The name holds characters that XML must escape. The parameters repeat the key "k" and give
    // "x" an empty value, so a reader that merged equal keys or dropped empty values would not
    // return three.
    speech.AddMarker(Info("hello & <world>", "note", kSecond, 48000, 1, kSecond / 2, 48000, 1, "",
                          "http://example.com/a", "frame", "Event",
                          {{"k", "v1"}, {"k", "v2"}, {"x", ""}}, "Ann", "0.93"));
    doc.AddTrack("Speech", speech);
    doc.PrepareForSave("audio/wav");

    std::string packet;
    meta.SerializeToBuffer(&packet);
    TXMPMeta parsed(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    XMPDocOpsTemporal reader;
    reader.OpenXMP(&parsed, "audio/wav");
    ASSERT_NE(reader.TrackListIteratorBegin(), reader.TrackListIteratorEnd());
    const auto& markers = reader.TrackListIteratorBegin()->GetMarkers();
    ASSERT_EQ(markers.size(), 1u);
    const Info& m = markers.begin()->second;
    // The marker type is expected to be empty although the track's type is "Speech": a marker
    // without a type does not take over the track's.
    const std::vector<std::pair<Info::_infoFieldEnum, const char*>> fields = {
        {Info::kInfoField_Name, "hello & <world>"},
        {Info::kInfoField_Comment, "note"},
        {Info::kInfoField_Location, "http://example.com/a"},
        {Info::kInfoField_Target, "frame"},
        {Info::kInfoField_CuePointType, "Event"},
        {Info::kInfoField_Speaker, "Ann"},
        {Info::kInfoField_Probability, "0.93"},
        {Info::kInfoField_MarkerType, ""},
    };
    for (const auto& [field, text] : fields) {
        EXPECT_EQ(*m.GetMarkerFieldPtr(field), text) << field;
    }
    const auto& params = m.GetCuePointParamList();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(*params[0].GetKeyPtr(), "k");
    EXPECT_EQ(*params[0].GetValuePtr(), "v1");
    EXPECT_EQ(*params[1].GetValuePtr(), "v2");
    EXPECT_EQ(*params[2].GetKeyPtr(), "x");
    EXPECT_EQ(*params[2].GetValuePtr(), "");
}

// A list that cannot be read in full must not pass for an empty or shorter one, because saving it
// would then remove tracks from the packet.
TEST(TrackStorage, FailedReadLeavesTheListUnreadAndNothingIsDropped) {
    TXMPMeta meta;
    {
        XMPDocOpsTemporal writer;
        writer.NewXMP(&meta, "video/mp4");
        XMPTrack track("Good", "", 25, 1);
        track.AddMarker(Marker("m", kSecond, 25, 1, 0, 0, 0));
        writer.AddTrack("Good", track);
        writer.AddTrack("Bad", track);
        writer.PrepareForSave("video/mp4");
    }
    // The second track's markers are not an array: the engine refuses to read them.
    meta.DeleteProperty(kXMP_NS_xmpDM, "xmpDM:Tracks[2]/xmpDM:markers");
    meta.SetStructField(kXMP_NS_xmpDM, "xmpDM:Tracks[2]", kXMP_NS_xmpDM, "markers", "oops");

    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // Adding needs the existing tracks first, so the failed read surfaces here and "New" is not
    // added.
    EXPECT_THROW(doc.AddTrack("New", XMPTrack()), XMP_Error);
    EXPECT_THROW(doc.TrackListChanged(), XMP_Error);  // read again, fails again
    // The failed calls must not leave the document marked as changed, or the save below would
    // write a list that was never read.
    EXPECT_FALSE(doc.IsDirty());
    doc.PrepareForSave("video/mp4");  // nothing marked changed: the tracks stay as they are
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 2);

    // Once the packet is mended the whole list reads, once.
    meta.DeleteProperty(kXMP_NS_xmpDM, "xmpDM:Tracks[2]/xmpDM:markers");
    doc.AddTrack("New", XMPTrack());
    // The two stored tracks plus "New". A higher count would mean that "Good", which reads without
    // trouble, had been kept from one of the failed attempts.
    EXPECT_EQ(doc.TrackListIteratorEnd() - doc.TrackListIteratorBegin(), 3);
}

// Unlike a missing xmpDM:Tracks, which reads as an empty list, a plain text value there is an
// error the caller gets to see.
TEST(TrackStorage, TracksThatAreNotAnArrayReachTheCaller) {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmpDM, "Tracks", "not an array");
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    EXPECT_THROW(doc.TrackListIteratorBegin(), XMP_Error);
    // Asked a second time because the first failure must not be remembered as a finished read with
    // no tracks.
    EXPECT_THROW(doc.TrackListIteratorBegin(), XMP_Error);
}
