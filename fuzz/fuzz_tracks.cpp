// libFuzzer target: a packet's track list through a rewrite. The input is a packet, or the
// byte 0x01, one byte of edits and a packet. The track list is read, edited, marked changed
// and saved; the saved packet is serialized and parsed again. Checked:
//  - without edits, the whole packet is as it was;
//  - with edits, a fresh read gives the list back; everything outside xmpDM:Tracks is as it
//    was; every marker no edit touched, and every track's fields of other tools, are still
//    there whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPCuePointParam;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

namespace {

using Info = XMPTemporalMetadataInfo;
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;

enum Edit : std::uint8_t {
    kRenameMiddle = 0x01,  // the middle marker of each track, assigned through the iterator
    kRemoveFirst = 0x02,   // the first marker of each track
    kAddMarker = 0x04,     // a new marker in each track
    kShiftLast = 0x08,     // the last marker of each track, removed and added a second later
    kSwapTracks = 0x10,    // the first two tracks
    kCopyTrack = 0x20,     // a copy of the first track, added
    kRerateLast = 0x40,    // the last track assigned a copy of itself at 25/1
    kRenameTrack = 0x80,   // the first track
};

// Says which check failed (with both texts when FUZZ_TRACKS_VERBOSE is set), then aborts.
[[noreturn]] void Fail(const char* check, const std::string& want = "",
                       const std::string& got = "") {
    std::fprintf(stderr, "fuzz_tracks: %s\n", check);
    if (std::getenv("FUZZ_TRACKS_VERBOSE") != nullptr) {
        std::fprintf(stderr, "---- want\n%s---- got\n%s", want.c_str(), got.c_str());
    }
    std::abort();
}

std::string NodeLine(const std::string& ns, const std::string& path, const std::string& value,
                     XMP_OptionBits options) {
    return ns + " " + path + " = \"" + value + "\" " + std::to_string(options) + "\n";
}

// Every node of the object, or of the object but xmpDM:Tracks.
std::string Walk(const TXMPMeta& meta, bool withTracks) {
    TXMPIterator it(meta, kXMP_NoOptions);
    std::string ns, path, value, out;
    XMP_OptionBits options = 0;
    while (it.Next(&ns, &path, &value, &options)) {
        if (!withTracks && ns == kXMP_NS_xmpDM && path.compare(0, 12, "xmpDM:Tracks") == 0) {
            continue;
        }
        out += NodeLine(ns, path, value, options);
    }
    return out;
}

// The nodes under a start, with paths relative to it.
std::string Subtree(const TXMPMeta& meta, const std::string& start) {
    TXMPIterator it(meta, kXMP_NS_xmpDM, start.c_str(), kXMP_NoOptions);
    std::string ns, path, value, out;
    XMP_OptionBits options = 0;
    while (it.Next(&ns, &path, &value, &options)) {
        out += NodeLine(ns, path.substr(start.size()), value, options);
    }
    return out;
}

std::string TrackItem(XMP_Index t) {
    return "xmpDM:Tracks[" + std::to_string(t) + "]";
}

// The marker items of every track, and each track's fields that the list does not model.
struct Parts {
    std::vector<std::vector<std::string>> markers;  // per track
    std::vector<std::string> trackFields;           // per track
};

Parts PartsOf(const TXMPMeta& meta) {
    Parts parts;
    const XMP_Index tracks = meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks");
    for (XMP_Index t = 1; t <= tracks; ++t) {
        const std::string item = TrackItem(t);
        std::vector<std::string> markers;
        const std::string array = item + "/xmpDM:markers";
        XMP_OptionBits options = 0;
        if (meta.GetProperty(kXMP_NS_xmpDM, array.c_str(), nullptr, &options) &&
            (options & kXMP_PropValueIsArray) != 0) {
            const XMP_Index count = meta.CountArrayItems(kXMP_NS_xmpDM, array.c_str());
            for (XMP_Index k = 1; k <= count; ++k) {
                markers.push_back(Subtree(meta, array + "[" + std::to_string(k) + "]"));
            }
        }
        parts.markers.push_back(markers);
        // The track's own nodes but the modelled fields and the markers; an item that is no
        // struct has none (and becomes one when a marker is added to it).
        if (!meta.GetProperty(kXMP_NS_xmpDM, item.c_str(), nullptr, &options) ||
            (options & kXMP_PropValueIsStruct) == 0) {
            continue;
        }
        std::string own;
        TXMPIterator it(meta, kXMP_NS_xmpDM, item.c_str(), kXMP_NoOptions);
        std::string ns, path, value;
        while (it.Next(&ns, &path, &value, &options)) {
            const std::string rest = path.substr(item.size());
            if (rest.compare(0, 14, "/xmpDM:markers") == 0 ||
                rest.compare(0, 16, "/xmpDM:trackName") == 0 ||
                rest.compare(0, 16, "/xmpDM:trackType") == 0 ||
                rest.compare(0, 16, "/xmpDM:frameRate") == 0) {
                continue;
            }
            own += NodeLine(ns, rest, value, options);
        }
        parts.trackFields.push_back(own);
    }
    return parts;
}

// A time as the writer puts it into a track (see TrackLosslessTest). Only at ordinary rates
// (both parts positive, up to 10^6): at others the time texts do not read back exactly
// (frames shorter than a tick; negative rates), which is the time conversion's business.
std::string WriterText(std::int64_t ticks, std::int64_t num, std::int64_t den, const XMPTrack& t) {
    const bool own = num != 0 && den != 0 &&
                     (num != t.GetFrameRateNumerator() || den != t.GetFrameRateDenominator());
    const std::int64_t n = own ? num : t.GetFrameRateNumerator();
    const std::int64_t d = own ? den : t.GetFrameRateDenominator();
    if (n <= 0 || d <= 0 || n > 1000000 || d > 1000000 || t.GetFrameRateNumerator() <= 0 ||
        t.GetFrameRateDenominator() <= 0 || t.GetFrameRateNumerator() > 1000000 ||
        t.GetFrameRateDenominator() > 1000000) {
        return "~";
    }
    std::string text;
    XMPDocOpsTemporal::ConvertTicksToExternalTimeString(&text, ticks, n, d, kSecond, own);
    return text;
}

// The writer's text read back and written again: what a time means once it is in a packet
// (a time that rounds to no frame at its rate reads back as a bare 0).
std::string TimeText(std::int64_t ticks, std::int64_t num, std::int64_t den, const XMPTrack& t) {
    const std::string first = WriterText(ticks, num, den, t);
    if (first == "~") {
        return first;
    }
    std::int64_t n = t.GetFrameRateNumerator();
    std::int64_t d = t.GetFrameRateDenominator();
    const std::int64_t back =
        XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(first.c_str(), &n, &d, kSecond);
    return WriterText(back, n, d, t);
}

const std::string& Text(const Info& m, Info::_infoFieldEnum field) {
    return *m.GetMarkerFieldPtr(field);
}

// The list as the writer puts it into a packet: per track its name, type and rate, then its
// markers: their other texts, and their times ("~" matches any time), sorted by the other
// texts (a time the writer rounds may swap two close markers).
struct MarkerLine {
    std::string texts;
    std::string start;
    std::string duration;
};
struct ListModel {
    std::vector<std::string> tracks;
    std::vector<std::vector<MarkerLine>> markers;
};

ListModel ListOf(XMPDocOpsTemporal& doc) {
    ListModel model;
    std::string text;
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t) {
        t->GetTrackName(&text);
        std::string header = text;
        t->GetTrackType(&text);
        header += "/" + text + " " + std::to_string(t->GetFrameRateNumerator()) + "/" +
                  std::to_string(t->GetFrameRateDenominator());
        model.tracks.push_back(header);
        std::vector<MarkerLine> lines;
        for (const auto& entry : t->GetMarkers()) {
            const Info& m = entry.second;
            MarkerLine line;
            for (auto f :
                 {Info::kInfoField_Name, Info::kInfoField_Comment, Info::kInfoField_MarkerType,
                  Info::kInfoField_Location, Info::kInfoField_Target, Info::kInfoField_CuePointType,
                  Info::kInfoField_Speaker, Info::kInfoField_Probability}) {
                line.texts += Text(m, f) + "|";
            }
            for (const XMPCuePointParam& p : m.GetCuePointParamList()) {
                line.texts += "[" + *p.GetKeyPtr() + "=" + *p.GetValuePtr() + "]";
            }
            line.start = TimeText(m.GetStartTime(), m.GetStartTimeFrameRateNumerator(),
                                  m.GetStartTimeFrameRateDenominator(), *t);
            // A duration that is no frame at its rate is written "0" and reads back as none.
            line.duration = m.GetDuration() == 0
                                ? std::string("0")
                                : TimeText(m.GetDuration(), m.GetDurationFrameRateNumerator(),
                                           m.GetDurationFrameRateDenominator(), *t);
            lines.push_back(line);
        }
        std::stable_sort(lines.begin(), lines.end(), [](const MarkerLine& a, const MarkerLine& b) {
            return a.texts < b.texts;
        });
        model.markers.push_back(lines);
    }
    return model;
}

std::string TextOf(const ListModel& model) {
    std::string out;
    for (std::size_t t = 0; t < model.tracks.size(); ++t) {
        out += "track " + model.tracks[t] + "\n";
        for (const MarkerLine& line : model.markers[t]) {
            out += " " + line.texts + " " + line.start + " " + line.duration + "\n";
        }
    }
    return out;
}

bool SameTime(const std::string& a, const std::string& b) {
    return a == b || a == "~" || b == "~";
}

bool Same(const ListModel& a, const ListModel& b) {
    if (a.tracks != b.tracks) {
        return false;
    }
    for (std::size_t t = 0; t < a.markers.size(); ++t) {
        if (a.markers[t].size() != b.markers[t].size()) {
            return false;
        }
        for (std::size_t k = 0; k < a.markers[t].size(); ++k) {
            const MarkerLine& x = a.markers[t][k];
            const MarkerLine& y = b.markers[t][k];
            if (x.texts != y.texts || !SameTime(x.start, y.start) ||
                !SameTime(x.duration, y.duration)) {
                return false;
            }
        }
    }
    return true;
}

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

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? (b > 0 ? INT64_MAX - 1 : INT64_MIN) : sum;
}

// Applies the edits; returns how many read markers they may have changed or dropped.
std::size_t ApplyEdits(XMPDocOpsTemporal& doc, std::uint8_t edits) {
    std::size_t touched = 0;
    const auto begin = doc.TrackListIteratorBegin();
    const auto end = doc.TrackListIteratorEnd();
    const std::size_t tracks = static_cast<std::size_t>(end - begin);
    for (auto t = begin; t != end; ++t) {
        XMPTrack& track = *t;
        if ((edits & kRenameMiddle) && !track.GetMarkers().empty()) {
            auto it = std::next(track.MarkerListIteratorBegin(),
                                static_cast<std::ptrdiff_t>(track.GetMarkers().size() / 2));
            it->second = With(it->second, "fuzz-renamed", it->second.GetStartTime());
            ++touched;
        }
        if ((edits & kRemoveFirst) && !track.GetMarkers().empty()) {
            track.RemoveMarker(track.MarkerListIteratorBegin());
            ++touched;
        }
        if (edits & kAddMarker) {
            const std::int64_t start =
                track.GetMarkers().empty()
                    ? kSecond
                    : SaturatingAdd(
                          std::next(track.MarkerListIteratorBegin(),
                                    static_cast<std::ptrdiff_t>(track.GetMarkers().size() / 2))
                              ->first,
                          1);
            track.AddMarker(Info("fuzz-added", "c", start, 25, 1, kSecond, 25, 1, "Cue", "", "", "",
                                 {{"k", "v"}}, "", ""));
        }
        if ((edits & kShiftLast) && !track.GetMarkers().empty()) {
            auto it = std::prev(track.MarkerListIteratorEnd());
            const Info moved = With(it->second, Text(it->second, Info::kInfoField_Name).c_str(),
                                    SaturatingAdd(it->second.GetStartTime(), kSecond));
            track.RemoveMarker(it);
            track.AddMarker(moved);
            ++touched;
        }
    }
    if ((edits & kRerateLast) && tracks > 0) {
        XMPTrack& last = *(end - 1);
        std::string name, type;
        last.GetTrackName(&name);
        last.GetTrackType(&type);
        XMPTrack rerated(name.c_str(), type.c_str(), 25, 1);
        for (const auto& [key, m] : last.GetMarkers()) {
            rerated.AddMarker(m);
        }
        touched += last.GetMarkers().size();
        last = rerated;
    }
    if ((edits & kRenameTrack) && tracks > 0) {
        begin->SetTrackName("fuzz-track");
    }
    if ((edits & kSwapTracks) && tracks > 1) {
        std::swap(*begin, *(begin + 1));
    }
    if ((edits & kCopyTrack) && tracks > 0) {
        const XMPTrack copy = *doc.TrackListIteratorBegin();
        doc.AddTrack("fuzz-copy", copy);
    }
    return touched;
}

// How many of the wanted texts the found ones lack, counting repeats.
std::size_t Missing(const std::vector<std::string>& wanted, const std::vector<std::string>& found) {
    std::map<std::string, std::size_t> have;
    for (const std::string& s : found) {
        ++have[s];
    }
    std::size_t missing = 0;
    for (const std::string& s : wanted) {
        auto it = have.find(s);
        if (it == have.end() || it->second == 0) {
            ++missing;
        } else {
            --it->second;
        }
    }
    return missing;
}

std::string Join(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        out += t + "--\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialized = TXMPMeta::Initialize();
    (void)initialized;
    std::uint8_t edits = 0;
    bool editing = false;
    if (size >= 2 && data[0] == 0x01) {
        editing = true;
        edits = data[1];
        data += 2;
        size -= 2;
    }
    TXMPMeta meta;
    try {
        meta.ParseFromBuffer(reinterpret_cast<const char*>(data), static_cast<XMP_StringLen>(size));
    } catch (const XMP_Error&) {
        return 0;
    }
    const std::string before = Walk(meta, true);
    const std::string outside = Walk(meta, false);
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    try {
        doc.TrackListIteratorBegin();
    } catch (const XMP_Error&) {
        return 0;  // no track list in this packet (xmpDM:Tracks, or some markers, no array)
    }
    const Parts parts = PartsOf(meta);
    std::size_t touched = 0;
    if (editing) {
        touched = ApplyEdits(doc, edits);
    }
    const ListModel listed = ListOf(doc);
    doc.TrackListChanged();
    try {
        doc.PrepareForSave("video/mp4");
    } catch (const XMP_Error&) {
        Fail("a list read from a packet did not write back");
    }
    // A later save writes the list again and finds it all as it was written.
    const std::string once = Walk(meta, true);
    doc.PrepareForSave("video/mp4");
    if (Walk(meta, true) != once) {
        Fail("a second save changed the packet", once, Walk(meta, true));
    }
    std::string text;
    meta.SerializeToBuffer(&text);
    TXMPMeta reread(text.data(), static_cast<XMP_StringLen>(text.size()));

    if (!editing) {
        if (Walk(meta, true) != before) {
            Fail("an unedited list changed the packet", before, Walk(meta, true));
        }
        if (Walk(reread, true) != before) {
            Fail("the saved packet did not read back", before, Walk(reread, true));
        }
        return 0;
    }
    XMPDocOpsTemporal check;
    check.OpenXMP(&reread, "video/mp4");
    if (!Same(ListOf(check), listed)) {
        Fail("the saved packet does not read back as the list", TextOf(listed),
             TextOf(ListOf(check)));
    }
    if (Walk(reread, false) != outside) {
        Fail("something outside xmpDM:Tracks changed", outside, Walk(reread, false));
    }
    const Parts after = PartsOf(reread);
    std::vector<std::string> wantedMarkers, foundMarkers;
    for (const auto& track : parts.markers) {
        wantedMarkers.insert(wantedMarkers.end(), track.begin(), track.end());
    }
    for (const auto& track : after.markers) {
        foundMarkers.insert(foundMarkers.end(), track.begin(), track.end());
    }
    if (Missing(wantedMarkers, foundMarkers) > touched) {
        Fail("markers no edit touched were lost", Join(wantedMarkers), Join(foundMarkers));
    }
    if (Missing(parts.trackFields, after.trackFields) != 0) {
        Fail("fields of another tool on a track were lost", Join(parts.trackFields),
             Join(after.trackFields));
    }
    // The same edits once more on the list as written, and a save of them.
    ApplyEdits(doc, edits);
    const ListModel again = ListOf(doc);
    doc.PrepareForSave("video/mp4");
    meta.SerializeToBuffer(&text);
    TXMPMeta rereadAgain(text.data(), static_cast<XMP_StringLen>(text.size()));
    XMPDocOpsTemporal checkAgain;
    checkAgain.OpenXMP(&rereadAgain, "video/mp4");
    if (!Same(ListOf(checkAgain), again)) {
        Fail("edits after a save do not read back as the list", TextOf(again),
             TextOf(ListOf(checkAgain)));
    }
    if (Walk(rereadAgain, false) != outside) {
        Fail("something outside xmpDM:Tracks changed on the second save", outside,
             Walk(rereadAgain, false));
    }
    return 0;
}
