// What the track list does not model survives a save: tracks and markers nobody changed are
// written back as they were read, an edited marker keeps the fields its record has no slot
// for, and real files come through a rewrite with every node equal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ExifTool.hpp"

using teshtemporalxmp::XMPCuePointParam;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;
namespace fs = std::filesystem;

namespace {

using Info = XMPTemporalMetadataInfo;
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

// One track of another tool's fields: a typed track with a field of its own; a marker at
// "10f25s0" (a rate with a zero denominator), one at "0100" with a qualified duration, a name
// in a language, a guid, a field of its own and a cue point parameter with one too; one at
// "7f" (a rate without a number: 7 whole seconds) with a guid. They are in start order.
const char kForeignPacket[] = R"(<x:xmpmeta xmlns:x=")" VXMP_NS_x R"(">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmpDM=")" VXMP_NS_xmpDM R"("
    xmlns:ex="http://example.com/ns/tool/1.0/">
   <xmpDM:Tracks>
    <rdf:Bag>
     <rdf:li>
      <rdf:Description>
       <rdf:type rdf:resource="http://example.com/ns/tool/1.0/Track"/>
       <ex:color>teal</ex:color>
       <xmpDM:trackName>Edits</xmpDM:trackName>
       <xmpDM:trackType>Comment</xmpDM:trackType>
       <xmpDM:frameRate>f30000s1001</xmpDM:frameRate>
       <xmpDM:markers>
        <rdf:Seq>
         <rdf:li rdf:parseType="Resource">
          <xmpDM:startTime>10f25s0</xmpDM:startTime>
          <xmpDM:duration>5f25s0</xmpDM:duration>
          <xmpDM:name>Zero denominator</xmpDM:name>
         </rdf:li>
         <rdf:li>
          <rdf:Description>
           <rdf:type rdf:resource="http://example.com/ns/tool/1.0/Marker"/>
           <xmpDM:startTime>0100</xmpDM:startTime>
           <xmpDM:duration rdf:parseType="Resource">
            <rdf:value>25</rdf:value>
            <ex:unit>frames</ex:unit>
           </xmpDM:duration>
           <xmpDM:name xml:lang="en">Leading zero</xmpDM:name>
           <xmpDM:guid>8a1c4e02-5f7b-4d3e-9c61-0b2f7d9e4a10</xmpDM:guid>
           <xmpDM:cuePointParams>
            <rdf:Seq>
             <rdf:li rdf:parseType="Resource">
              <xmpDM:key>marker_guid</xmpDM:key>
              <xmpDM:value>8a1c4e02-5f7b-4d3e-9c61-0b2f7d9e4a10</xmpDM:value>
              <ex:origin>import</ex:origin>
             </rdf:li>
            </rdf:Seq>
           </xmpDM:cuePointParams>
           <ex:note>keep me</ex:note>
          </rdf:Description>
         </rdf:li>
         <rdf:li rdf:parseType="Resource">
          <xmpDM:startTime>7f</xmpDM:startTime>
          <xmpDM:name>Rate without a number</xmpDM:name>
          <xmpDM:guid>c0ffee00-1111-4222-8333-444455556666</xmpDM:guid>
         </rdf:li>
        </rdf:Seq>
       </xmpDM:markers>
      </rdf:Description>
     </rdf:li>
    </rdf:Bag>
   </xmpDM:Tracks>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";

const fs::path kSamples = TTX_SHARED_SAMPLES_DIR;
const fs::path kRealSample = kSamples / "real" / "clip-sidecar-comment-track-compact.xmp";

TXMPMeta Parse(const std::string& text) {
    return TXMPMeta(text.data(), static_cast<XMP_StringLen>(text.size()));
}

TXMPMeta Reparse(const TXMPMeta& meta) {
    std::string text;
    meta.SerializeToBuffer(&text);
    return Parse(text);
}

// Every node under a start (or of the whole object), one line each: its namespace, path,
// value and option bits, in the engine's walk order.
std::string Walk(const TXMPMeta& meta, const char* schemaNS = nullptr, const char* path = nullptr) {
    TXMPIterator it = path != nullptr ? TXMPIterator(meta, schemaNS, path, kXMP_NoOptions)
                                      : TXMPIterator(meta, kXMP_NoOptions);
    std::string ns, nodePath, value, out;
    XMP_OptionBits options = 0;
    char bits[16];
    while (it.Next(&ns, &nodePath, &value, &options)) {
        std::snprintf(bits, sizeof bits, "%#x", options);
        out += ns + " " + nodePath + " = \"" + value + "\" " + bits + "\n";
    }
    return out;
}

std::string WalkTracks(const TXMPMeta& meta) {
    return Walk(meta, kXMP_NS_xmpDM, "Tracks");
}

// Opens meta, lets edit change its track list, marks the list changed and saves; then saves
// again, which writes the list again and must find it all as it was written.
void EditAndSave(TXMPMeta* meta, const std::function<void(XMPDocOpsTemporal&)>& edit) {
    XMPDocOpsTemporal doc;
    doc.OpenXMP(meta, "video/mp4");
    edit(doc);
    doc.TrackListChanged();
    doc.PrepareForSave("video/mp4");
    const std::string once = Walk(*meta);
    doc.PrepareForSave("video/mp4");
    EXPECT_EQ(Walk(*meta), once) << "a second save changed the packet";
}

XMPTrack& TrackAt(XMPDocOpsTemporal& doc, std::size_t i) {
    return *(doc.TrackListIteratorBegin() + static_cast<std::ptrdiff_t>(i));
}

XMPTrack::MarkerIterator MarkerAt(XMPTrack& track, std::size_t i) {
    return std::next(track.MarkerListIteratorBegin(), static_cast<std::ptrdiff_t>(i));
}

const std::string& Text(const Info& m, Info::_infoFieldEnum field) {
    return *m.GetMarkerFieldPtr(field);
}

// The record with another name or start, every other field as it was.
Info With(const Info& m, const char* name, std::int64_t start) {
    using F = Info;
    return Info(name, Text(m, F::kInfoField_Comment).c_str(), start,
                m.GetStartTimeFrameRateNumerator(), m.GetStartTimeFrameRateDenominator(),
                m.GetDuration(), m.GetDurationFrameRateNumerator(),
                m.GetDurationFrameRateDenominator(), Text(m, F::kInfoField_MarkerType).c_str(),
                Text(m, F::kInfoField_Location).c_str(), Text(m, F::kInfoField_Target).c_str(),
                Text(m, F::kInfoField_CuePointType).c_str(), m.GetCuePointParamList(),
                Text(m, F::kInfoField_Speaker).c_str(), Text(m, F::kInfoField_Probability).c_str());
}

Info Renamed(const Info& m, const char* name) {
    return With(m, name, m.GetStartTime());
}

// Renames the i-th marker of track (in start order) to "Renamed": assigned through the
// track's iterator, or removed and added back. Returns its old name.
std::string RenameMarker(XMPTrack& track, std::size_t i, bool removeAndAdd) {
    auto it = MarkerAt(track, i);
    const std::string oldName = Text(it->second, Info::kInfoField_Name);
    if (removeAndAdd) {
        const Info edited = Renamed(it->second, "Renamed");
        track.RemoveMarker(it);
        track.AddMarker(edited);
    } else {
        it->second = Renamed(it->second, "Renamed");
    }
    return oldName;
}

// A time as the writer puts it into a track: in the marker's own rate when it has one that
// is not the track's, else as a bare count in the track's rate.
std::string TimeText(std::int64_t ticks, std::int64_t num, std::int64_t den, const XMPTrack& t) {
    const bool own = num != 0 && den != 0 &&
                     (num != t.GetFrameRateNumerator() || den != t.GetFrameRateDenominator());
    std::string text;
    XMPDocOpsTemporal::ConvertTicksToExternalTimeString(
        &text, ticks, own ? num : t.GetFrameRateNumerator(),
        own ? den : t.GetFrameRateDenominator(), kSecond, own);
    return text;
}

// What the list means in a packet, as text: what a fresh read of a saved packet must give
// back (times as the writer writes them, so that a time it can only round compares equal).
std::string ListText(XMPDocOpsTemporal& doc) {
    std::string out, text;
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t) {
        t->GetTrackName(&text);
        out += "track " + text;
        t->GetTrackType(&text);
        out += " / " + text + " " + std::to_string(t->GetFrameRateNumerator()) + "/" +
               std::to_string(t->GetFrameRateDenominator()) + "\n";
        for (const auto& [key, m] : t->GetMarkers()) {
            out +=
                "  " + Text(m, Info::kInfoField_Name) + " | " + Text(m, Info::kInfoField_Comment) +
                " | " + Text(m, Info::kInfoField_MarkerType) + " | " +
                TimeText(m.GetStartTime(), m.GetStartTimeFrameRateNumerator(),
                         m.GetStartTimeFrameRateDenominator(), *t) +
                " " +
                (m.GetDuration() == 0 ? std::string("-")
                                      : TimeText(m.GetDuration(), m.GetDurationFrameRateNumerator(),
                                                 m.GetDurationFrameRateDenominator(), *t));
            for (const XMPCuePointParam& p : m.GetCuePointParamList()) {
                out += " [" + *p.GetKeyPtr() + "=" + *p.GetValuePtr() + "]";
            }
            out += "\n";
        }
    }
    return out;
}

std::string ReadListText(TXMPMeta* meta) {
    XMPDocOpsTemporal doc;
    doc.OpenXMP(meta, "video/mp4");
    return ListText(doc);
}

// The guid of each marker, by name, track by track: "name=guid" in array order.
std::string Guids(const TXMPMeta& meta) {
    std::string out;
    const XMP_Index tracks = meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks");
    for (XMP_Index t = 1; t <= tracks; ++t) {
        const std::string array = "xmpDM:Tracks[" + std::to_string(t) + "]/xmpDM:markers";
        const XMP_Index markers = meta.CountArrayItems(kXMP_NS_xmpDM, array.c_str());
        for (XMP_Index k = 1; k <= markers; ++k) {
            const std::string item = array + "[" + std::to_string(k) + "]";
            std::string name, guid = "-";
            meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "name", &name, nullptr);
            meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "guid", &guid, nullptr);
            out += name + "=" + guid.substr(0, 4) + " ";
        }
        out += "| ";
    }
    return out;
}

std::string ReadFile(const fs::path& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(f);
    }
    return text;
}

}  // namespace

TEST(TrackLossless, UnchangedTracksAreWrittenBackAsRead) {
    struct Source {
        const char* what;
        std::string packet;
    };
    std::vector<Source> sources = {{"foreign fields and odd texts", kForeignPacket}};
    if (fs::exists(kRealSample)) {
        sources.push_back({"editor sidecar with a guid", ReadFile(kRealSample)});
    } else {
        std::printf("skipping %s: not present\n", kRealSample.c_str());
    }
    for (const Source& s : sources) {
        SCOPED_TRACE(s.what);
        TXMPMeta meta = Parse(s.packet);
        const std::string before = Walk(meta);
        ASSERT_NE(WalkTracks(meta), "");
        EditAndSave(&meta, [](XMPDocOpsTemporal&) {});
        // Nothing was noted with the engine either: the whole packet is as it was.
        EXPECT_EQ(Walk(meta), before);
        EXPECT_EQ(Walk(Reparse(meta)), before);
    }
}

TEST(TrackLossless, EditingOneMarkerChangesOnlyThatField) {
    struct Case {
        const char* what;
        std::string packet;
        std::size_t marker;  // in start order
        bool removeAndAdd;   // else assigned through the track's iterator
    };
    std::vector<Case> cases = {
        {"qualified marker, assigned", kForeignPacket, 1, false},
        {"qualified marker, removed and added back", kForeignPacket, 1, true},
        {"odd start text, assigned", kForeignPacket, 2, false},
        {"zero-denominator rate, removed and added back", kForeignPacket, 0, true},
    };
    if (fs::exists(kRealSample)) {
        cases.push_back({"editor sidecar, assigned", ReadFile(kRealSample), 0, false});
        cases.push_back({"editor sidecar, removed and added back", ReadFile(kRealSample), 0, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXMPMeta meta = Parse(c.packet);
        std::string oldName;
        EditAndSave(&meta, [&](XMPDocOpsTemporal& doc) {
            oldName = RenameMarker(TrackAt(doc, 0), c.marker, c.removeAndAdd);
        });
        // Expected: the packet as it was, that one name replaced.
        TXMPMeta expected = Parse(c.packet);
        const std::string item =
            "xmpDM:Tracks[1]/xmpDM:markers[" + std::to_string(c.marker + 1) + "]";
        expected.SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "name", "Renamed");
        EXPECT_EQ(WalkTracks(meta), WalkTracks(expected)) << "was " << oldName;
        EXPECT_EQ(WalkTracks(Reparse(meta)), WalkTracks(expected));
    }
}

TEST(TrackLossless, EditsWriteTheListAndKeepWhatTheyDoNotTouch) {
    // The fixture's markers in start order: Zero denominator (0 s), Leading zero (3.3 s, guid
    // 8a1c), Rate without a number (7 s, guid c0ff).
    const std::string untouched =
        "Zero denominator=- Leading zero=8a1c Rate without a number=c0ff | ";
    struct Case {
        const char* what;
        std::function<void(XMPDocOpsTemporal&, TXMPMeta&)> edit;
        std::string guids;           // after the save
        const char* color = "teal";  // the track's own field
    };
    const std::vector<Case> cases = {
        {"nothing", [](XMPDocOpsTemporal&, TXMPMeta&) {}, untouched},
        {"a marker added between two",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) {
             TrackAt(doc, 0).AddMarker(
                 Info("Added", "", 5 * kSecond, 0, "", "", "", "", {}, "", ""));
         },
         "Zero denominator=- Leading zero=8a1c Added=- Rate without a number=c0ff | "},
        {"the first marker removed",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) {
             TrackAt(doc, 0).RemoveMarker(TrackAt(doc, 0).MarkerListIteratorBegin());
         },
         "Leading zero=8a1c Rate without a number=c0ff | "},
        {"a marker moved before its neighbour",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) {
             XMPTrack& track = TrackAt(doc, 0);
             auto it = MarkerAt(track, 2);
             const Info moved = With(it->second, "Rate without a number", kSecond);
             track.RemoveMarker(it);
             track.AddMarker(moved);
         },
         "Zero denominator=- Rate without a number=c0ff Leading zero=8a1c | "},
        {"every marker shifted by a second",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) {
             XMPTrack& track = TrackAt(doc, 0);
             std::vector<Info> shifted;
             for (const auto& [key, m] : track.GetMarkers()) {
                 shifted.push_back(
                     With(m, Text(m, Info::kInfoField_Name).c_str(), m.GetStartTime() + kSecond));
             }
             track.ClearMarkers();
             for (const Info& m : shifted) {
                 track.AddMarker(m);
             }
         },
         untouched},
        {"an unrelated marker in the place of a removed one",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) {
             XMPTrack& track = TrackAt(doc, 0);
             track.RemoveMarker(MarkerAt(track, 1));
             track.AddMarker(Info("Other", "", 4 * kSecond, 0, "", "", "", "", {}, "", ""));
         },
         "Zero denominator=- Other=- Rate without a number=c0ff | "},
        {"the track renamed",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) { TrackAt(doc, 0).SetTrackName("Renamed"); },
         untouched},
        {"the track's rate changed by assignment",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) {
             XMPTrack& track = TrackAt(doc, 0);
             XMPTrack at25("Edits", "Comment", 25, 1);
             for (const auto& [key, m] : track.GetMarkers()) {
                 at25.AddMarker(m);
             }
             track = at25;
         },
         untouched},
        {"a copy of the track added",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) { doc.AddTrack("Copy", TrackAt(doc, 0)); },
         untouched + untouched},
        {"a marker moved to a new track",
         [](XMPDocOpsTemporal& doc, TXMPMeta&) {
             XMPTrack& track = TrackAt(doc, 0);
             XMPTrack other("Other", "", 25, 1);
             other.AddMarker(MarkerAt(track, 1)->second);
             track.RemoveMarker(MarkerAt(track, 1));
             doc.AddTrack("Other", other);
         },
         "Zero denominator=- Rate without a number=c0ff | Leading zero=8a1c | "},
        {"xmpDM:Tracks rewritten through the engine after the read",
         [](XMPDocOpsTemporal& doc, TXMPMeta& meta) {
             doc.TrackListIteratorBegin();
             meta.DeleteProperty(kXMP_NS_xmpDM, "xmpDM:Tracks[1]/xmpDM:markers[1]");
         },
         "Zero denominator=- Leading zero=- Rate without a number=- | ",
         ""},  // the list is written from its values: the host's edit left nothing as read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXMPMeta meta = Parse(kForeignPacket);
        std::string listed;
        EditAndSave(&meta, [&](XMPDocOpsTemporal& doc) {
            c.edit(doc, meta);
            listed = ListText(doc);
        });
        TXMPMeta reread = Reparse(meta);
        EXPECT_EQ(ReadListText(&reread), listed);
        EXPECT_EQ(Guids(reread), c.guids);
        std::string color;
        reread.GetStructField(kXMP_NS_xmpDM, "xmpDM:Tracks[1]", "http://example.com/ns/tool/1.0/",
                              "color", &color, nullptr);
        EXPECT_EQ(color, c.color);
    }
}

TEST(TrackLossless, RemovingATrackLeavesTheOthersAsRead) {
    TXMPMeta meta = Parse(kForeignPacket);
    const std::string before = WalkTracks(meta);
    EditAndSave(&meta, [](XMPDocOpsTemporal& doc) {
        XMPTrack added("Added", "Cue", 25, 1);
        added.AddMarker(Info("A", "", kSecond, 0, "", "", "", "", {}, "", ""));
        doc.AddTrack("Added", added);
        doc.AddTrack("Second", added);
    });
    ASSERT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 3);
    EditAndSave(&meta, [](XMPDocOpsTemporal& doc) {
        auto next = doc.RemoveTrack(doc.TrackListIteratorBegin() + 1);
        std::string name;
        next->GetTrackName(&name);
        EXPECT_EQ(name, "Second");
        const auto last = doc.RemoveTrack(next);
        EXPECT_EQ(last, doc.TrackListIteratorEnd());
        EXPECT_THROW(doc.RemoveTrack(doc.TrackListIteratorEnd()), XMP_Error);
    });
    EXPECT_EQ(WalkTracks(meta), before);
}

TEST(TrackLossless, MarkersOfOneStartKeepTheirOwnGuids) {
    // Three markers without a start (all at 0); the middle one is renamed.
    const char packet[] = R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
     <rdf:Description rdf:about="" xmlns:xmpDM=")" VXMP_NS_xmpDM R"(">
      <xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType="Resource">
       <xmpDM:frameRate>f25</xmpDM:frameRate>
       <xmpDM:markers><rdf:Seq>
        <rdf:li xmpDM:name="A" xmpDM:guid="a1a1"/>
        <rdf:li xmpDM:name="B" xmpDM:type="Chapter" xmpDM:duration="50" xmpDM:guid="b2b2"/>
        <rdf:li xmpDM:name="C" xmpDM:guid="c3c3"/>
       </rdf:Seq></xmpDM:markers>
      </rdf:li></rdf:Bag></xmpDM:Tracks>
     </rdf:Description></rdf:RDF>)";
    struct Case {
        const char* what;
        bool removeAndAdd;
        bool removeFirst;  // A goes too, so that two removed markers share the renamed one's start
        const char* guids;
    };
    const Case cases[] = {
        {"assigned in its place", false, false, "A=a1a1 Renamed=b2b2 C=c3c3 | "},
        {"assigned, the first one removed", false, true, "Renamed=b2b2 C=c3c3 | "},
        // Added back after the markers of its start, so it follows C.
        {"removed and added back", true, false, "A=a1a1 C=c3c3 Renamed=b2b2 | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXMPMeta meta = Parse(packet);
        EditAndSave(&meta, [&](XMPDocOpsTemporal& doc) {
            XMPTrack& track = TrackAt(doc, 0);
            RenameMarker(track, 1, c.removeAndAdd);
            if (c.removeFirst) {
                track.RemoveMarker(track.MarkerListIteratorBegin());
            }
        });
        EXPECT_EQ(Guids(meta), c.guids);
    }
}

TEST(TrackLossless, MarkerTypeEqualToTheTracksSurvivesAndExifToolReadsIt) {
    TXMPMeta meta;
    {
        XMPDocOpsTemporal doc;
        doc.NewXMP(&meta, "video/mp4");
        XMPTrack cues("Cues", "Cue", 25, 1);
        cues.AddMarker(Info("Intro", "", 0, 25, 1, kSecond, 25, 1, "Cue", "", "", "", {}, "", ""));
        doc.AddTrack("Cues", cues);
        doc.PrepareForSave("video/mp4");
    }
    TXMPMeta reread = Reparse(meta);
    {
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&reread, "video/mp4");
        const Info& m = doc.TrackListIteratorBegin()->GetMarkers().begin()->second;
        EXPECT_EQ(Text(m, Info::kInfoField_MarkerType), "Cue");
    }
    if (!ttx_test::HaveExifTool()) {
        GTEST_SKIP() << ttx_test::kNoExifTool;
    }
    const fs::path file =
        fs::temp_directory_path() / ("ttx-marker-type-" + std::to_string(::getpid()) + ".xmp");
    meta.SerializeToFile(file.c_str());
    const std::string out = ttx_test::RunCommand("exiftool -m -s3 -XMP-xmpDM:TracksMarkersType " +
                                                 ttx_test::ShellQuote(file.string()));
    fs::remove(file);
    EXPECT_EQ(out, "Cue\n");
}

TEST(TrackLossless, EveryBundledSampleSurvivesARewrite) {
    std::size_t checked = 0;
    for (const char* folder : {"real", "exiftool"}) {
        const fs::path dir = kSamples / folder;
        if (!fs::is_directory(dir)) {
            std::printf("skipping %s: not present\n", dir.c_str());
            continue;
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".xmp" && path.extension() != ".xml") {
                continue;
            }
            SCOPED_TRACE(path.filename().string());
            std::string text = ReadFile(path);
            if (path.extension() == ".xml") {  // a fragment: one property element
                text =
                    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                    "<rdf:Description rdf:about=\"\">" +
                    text + "</rdf:Description></rdf:RDF>";
            }
            TXMPMeta meta = Parse(text);
            const std::string before = Walk(meta);
            EditAndSave(&meta, [](XMPDocOpsTemporal&) {});
            EXPECT_EQ(Walk(Reparse(meta)), before);
            ++checked;
        }
    }
    if (checked == 0) {
        GTEST_SKIP() << "no samples in " << kSamples;
    }
}
