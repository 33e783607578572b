/*
 * Turns one source's markers into a single library track, and places, finds and removes such track
 * items in a document's xmpDM:Tracks. The BuiltTrack constructor brings each marker to ticks
 * through Retimed or Kept, adds it to the library track, and notes in restores_ and order_ what
 * the library's own writing would lose. WriteInto then has the library write the track into an
 * empty scratch object and lays those details over the result. PutTrackItem copies item 1 of such
 * an object into another document; TracksNamed finds positions in the 1-based form that it and
 * RemoveTrackItem take.
 */
#include "document/TrackItems.hpp"

#include <algorithm>
#include <numeric>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/TXMPIterator.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "text/StoredTreeWriter.hpp"
#include "time/TimeArgument.hpp"

namespace xmptemporal {

namespace {

using teshtemporalxmp::XMPCuePointParam;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using Wide = __int128;

// The range tests below refuse this value itself, so INT64_MAX already counts as past the range.
// Retimed relies on that when it uses kMax to signal an overflow.
constexpr Wide kMax = INT64_MAX;

// The rate the library's storage writes a marker's time at: its own when both parts are set and
// it differs from the track's, else the track's; a rate with a zero part counts whole seconds.
Rate WrittenAt(Rate own, Rate track) {
    // A rate with only one part set does not count as the marker's own: 25/0 on a 24/1 track gives
    // 24/1.
    const Rate r = own.num != 0 && own.den != 0 ? own : track;
    if (r.num == 0 || r.den == 0) {
        return Rate{1, 1};
    }
    // OnFrame divides by both parts; zeros were ruled out above, and dropping the signs leaves a
    // positive rate.
    return Rate{r.num < 0 ? -r.num : r.num, r.den < 0 ? -r.den : r.den};
}

// A time in ticks on a frame of rate r: the nearest frame's ticks, and whether it was there
// already. False when the time leaves the range of ticks.
bool OnFrame(Wide ticks, Rate r, std::int64_t* out, bool* exact) {
    // The time is rounded to a whole frame and then turned back into ticks. At 25/1, 0.51 s is
    // 12.75 frames, so it becomes frame 13 and comes back as 0.52 s with exact false; 0.52 s
    // itself comes back unchanged with exact true.
    const Wide frame =
        NearestQuotient(ticks * r.num, Wide(XMPDocOpsTemporal::kTicksPerSecond) * r.den);
    const Wide back = NearestQuotient(frame * XMPDocOpsTemporal::kTicksPerSecond * r.den, r.num);
    // Neither output is touched on failure. Since ticks is passed by value, out may point at the
    // very variable the time came from, as it does in Kept.
    if (back >= kMax || back <= -kMax) {
        return false;
    }
    *out = static_cast<std::int64_t>(back);
    *exact = back == ticks;
    return true;
}

// Formats ticks as a stored time text at rate `at`; the last argument is true just when that rate
// differs from the track's.
std::string TimeText(std::int64_t ticks, Rate at, Rate track) {
    std::string out;
    XMPDocOpsTemporal::ConvertTicksToExternalTimeString(
        &out, ticks, at.num, at.den, XMPDocOpsTemporal::kTicksPerSecond, at != track);
    return out;
}

}  // namespace

// One marker's times, ready for the library's record. A duration of 0 is a marker that is neither
// open nor closed, or one that closed on its start; TIME_UNSPECIFIED is an open one. The restore
// part is completed by the constructor, which adds the extra fields.
struct BuiltTrack::Times {
    std::int64_t start = 0;
    Rate startRate;
    std::int64_t duration = 0;
    Rate durationRate;
    bool rounded = false;
    Restore restore;
};

// Puts a marker on the track's frame grid by rounding its start and its end, then subtracting,
// instead of rounding the length. At 25/1, a marker from 0.51 s to 1.01 s goes from 12.75 and
// 25.25 frames to 13 and 25, so it lasts 12 frames and ends on the frame nearest its real end.
// Rounding the length of 12.5 frames would have given 13 and an end at frame 26.
BuiltTrack::Times BuiltTrack::Retimed(const SourceMarker& m, const std::string& where) {
    Times t;
    t.startRate = t.durationRate = rate_;
    // Yields the frame number nearest a moment; exact is true only when the division leaves no
    // remainder.
    const auto frames = [&](const Moment& at, bool* exact) {
        const Wide top = Wide(at.value) * rate_.num;
        const Wide bottom = Wide(at.perSecond) * rate_.den;
        *exact = top % bottom == 0;
        return NearestQuotient(top, bottom);
    };
    // The product can pass even 128 bits for a huge frame number, so overflow is caught and sent
    // into the same range error as a result too large for ticks. The message gives the source line
    // only when the marker has one.
    const auto ticksOf = [&](Wide frame) {
        Wide top = 0;
        const bool over = __builtin_mul_overflow(
            frame, Wide(XMPDocOpsTemporal::kTicksPerSecond) * rate_.den, &top);
        const Wide ticks = over ? kMax : NearestQuotient(top, rate_.num);
        if (ticks >= kMax || ticks <= -kMax) {
            throw InputError(where + (m.line > 0 ? ":" + std::to_string(m.line) : std::string()) +
                             ": a time past the range of ticks");
        }
        return static_cast<std::int64_t>(ticks);
    };
    bool exactStart = true, exactEnd = true;
    const Wide first = frames(m.start, &exactStart);
    t.start = ticksOf(first);
    // Only a closed marker rounds an end; for the others exactEnd stays true and the start alone
    // decides whether the marker counts as rounded.
    if (m.length == Length::Open) {
        t.duration = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    } else if (m.length == Length::Closed) {
        t.duration = ticksOf(frames(m.end, &exactEnd) - first);
    }
    t.rounded = !exactStart || !exactEnd;
    return t;
}

// Keeps a marker at its own rates and, where possible, its stored texts. The times are first
// worked out in ticks without any frame grid, then compared with what the library would read from
// those texts; only when the two disagree are the times moved onto frames and written anew.
BuiltTrack::Times BuiltTrack::Kept(const SourceMarker& m, const std::string& where) {
    Times t;
    // Only a rate with both parts zero means that none was given. One with a single zero part is
    // passed on as it is, and WrittenAt later decides what it counts as.
    t.startRate = m.startRate.num != 0 || m.startRate.den != 0 ? m.startRate : rate_;
    t.durationRate = m.durationRate.num != 0 || m.durationRate.den != 0 ? m.durationRate : rate_;
    const auto ticksOf = [&](const Moment& at, bool* exact) {
        const Wide top = Wide(at.value) * XMPDocOpsTemporal::kTicksPerSecond;
        *exact = top % at.perSecond == 0;
        const Wide ticks = NearestQuotient(top, at.perSecond);
        if (ticks >= kMax || ticks <= -kMax) {
            throw InputError(where + ": marker '" + m.name + "': a time past the range of ticks");
        }
        return ticks;
    };
    bool exactStart = true, exactEnd = true;
    const Wide start = ticksOf(m.start, &exactStart);
    Wide duration = 0;
    if (m.length == Length::Open) {
        duration = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    } else if (m.length == Length::Closed) {
        duration = ticksOf(m.end, &exactEnd) - start;
    }
    t.start = static_cast<std::int64_t>(start);
    t.duration = static_cast<std::int64_t>(duration);

    // The stored texts stay when they still say this marker's times at these rates.
    std::int64_t sn = rate_.num, sd = rate_.den, dn = rate_.num, dd = rate_.den;
    // The rate variables go in holding the track's rate, and the call may replace them with the
    // rate the text itself names, so they are compared afterwards as well as the times.
    const std::int64_t readStart = XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(
        m.startText ? m.startText->c_str() : "", &sn, &sd, XMPDocOpsTemporal::kTicksPerSecond);
    // A missing or empty duration is read as "0", a marker without length.
    const char* durationText =
        m.durationText && !m.durationText->empty() ? m.durationText->c_str() : "0";
    const std::int64_t readDuration = XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(
        durationText, &dn, &dd, XMPDocOpsTemporal::kTicksPerSecond);
    // The record constructor brings a reversed marker to its earlier end, so the texts are
    // compared through a record and not by their raw ticks. A start of 10 s with a duration of -4
    // s is held as 6 s lasting 4 s.
    const XMPTemporalMetadataInfo probe("", "", readStart, sn, sd, readDuration, dn, dd, "", "", "",
                                        "", {}, "", "");
    // The texts survive only if times, rates and direction all agree and the source's times were
    // whole ticks. The direction is tested on the raw duration, because the record no longer shows
    // it. A text that is absent stays absent, and the marker does not count as rounded.
    if (exactStart && exactEnd && probe.GetStartTime() == t.start &&
        probe.GetDuration() == t.duration && Rate{sn, sd} == t.startRate &&
        Rate{dn, dd} == t.durationRate && (readDuration < 0) == m.reversed) {
        t.restore.texts = true;
        t.restore.start = m.startText;
        t.restore.duration = m.durationText;
        return t;
    }
    // Otherwise the library writes them, each on a frame of the rate it is written at.
    const Rate startAt = WrittenAt(t.startRate, rate_);
    // Start and duration may be written at different rates, so each is placed on its own frame
    // grid.
    const Rate durationAt = WrittenAt(t.durationRate, rate_);
    bool onStart = true, onDuration = true;
    // The unspecified duration of an open marker is a special value and not a time, so it must not
    // be rounded.
    if (!OnFrame(t.start, startAt, &t.start, &onStart) ||
        (t.duration != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
         !OnFrame(t.duration, durationAt, &t.duration, &onDuration))) {
        throw InputError(where + ": marker '" + m.name + "': a time past the range of ticks");
    }
    t.rounded = !exactStart || !exactEnd || !onStart || !onDuration;
    // Here a start of 6 s lasting 4 s is written as start 10 s and duration -4 s. Zero and open
    // durations have no later end to start from, so they are left to the library.
    if (m.reversed && t.duration != 0 && t.duration != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        // Stored from its later end with the duration negated, as it was read.
        t.restore.texts = true;
        t.restore.start = TimeText(t.start + t.duration, startAt, rate_);
        t.restore.duration = TimeText(-t.duration, durationAt, rate_);
    }
    return t;
}

// Settles name, type and rate first, since the marker loop and the library track depend on them,
// then converts the markers one by one in source order.
BuiltTrack::BuiltTrack(const SourceTrack& source, const TrackChoice& choice,
                       const std::string& where)
    : where_(where), lossless_(source.lossless) {
    name_ = choice.name.empty() ? source.name : choice.name;
    // The flag, not an empty text, tells whether a type was chosen, so an empty type can be asked
    // for.
    const std::string type = choice.typeGiven ? choice.type : source.type;
    // A chosen rate wins over the source's. A lossless source passes on its rate even when it is
    // not usable, so that a stored track does not gain one. Otherwise the rate follows the
    // decimals: up to 3 give 1000/1, 5 give 100000/1, and 6 or more give 1000000/1.
    if (choice.rate.Usable()) {
        rate_ = choice.rate;
    } else if (source.lossless || source.rate.Usable()) {
        rate_ = source.rate;
    } else {
        rate_ = Rate{1000, 1};
        for (int d = 3; d < std::min(source.decimals, 6); ++d) {
            rate_.num *= 10;
        }
    }
    // Retimed divides by rate_, so it may run only with a usable rate. The one case that can leave
    // an unusable rate, a lossless source without a chosen one, goes to Kept.
    retime_ = !source.lossless || choice.rate.Usable();
    track_ = teshtemporalxmp::XMPTrack(name_.c_str(), type.c_str(), rate_.num, rate_.den);
    if (source.lossless) {
        // A stored rate text would contradict a newly chosen rate, so it is kept only when the
        // markers are not retimed.
        rateText_ = retime_ ? std::nullopt : source.rateText;
        trackExtra_ = source.extra;
        namespaces_ = source.namespaces;
    }

    std::vector<std::int64_t> keys;
    keys.reserve(source.markers.size());
    restores_.reserve(source.markers.size());
    std::vector<XMPCuePointParam> params;
    for (const SourceMarker& m : source.markers) {
        Times t = retime_ ? Retimed(m, where) : Kept(m, where);
        // Retimed leaves the reversed form to this step; Kept makes its own, at the marker's
        // rates.
        if (retime_ && m.reversed && t.duration != 0 &&
            t.duration != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
            t.restore.texts = true;
            t.restore.start = TimeText(t.start + t.duration, rate_, rate_);
            t.restore.duration = TimeText(-t.duration, rate_, rate_);
        }
        rounded_ += t.rounded ? 1 : 0;
        params.clear();
        for (const auto& p : m.params) {
            params.emplace_back(p.first.c_str(), p.second.c_str());
        }
        // When the source types its markers, a marker's type is used even if empty; otherwise each
        // one takes the track's type.
        const std::string& markerType = source.markersTyped ? m.type : type;
        XMPTemporalMetadataInfo info(m.name.c_str(), m.comment.c_str(), t.start, t.startRate.num,
                                     t.startRate.den, t.duration, t.durationRate.num,
                                     t.durationRate.den, markerType.c_str(), m.location.c_str(),
                                     m.target.c_str(), m.cuePointType.c_str(), params,
                                     m.speaker.c_str(), m.probability.c_str());
        // The key comes from the record, after its constructor has settled the start, and must be
        // read before info is moved from on the next line.
        keys.push_back(info.GetStartTime());
        track_.AddMarker(track_.MarkerListIteratorEnd(), std::move(info));
        t.restore.extra = m.extra;
        restores_.push_back(std::move(t.restore));
    }
    // The library keeps markers by start, equal starts in the order added: so are they stored.
    order_.resize(keys.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}

// The scratch object must hold no tracks, because the steps after the library's writing address
// item 1.
void BuiltTrack::WriteInto(TXMPMeta* scratch) const {
    XMPDocOpsTemporal doc;
    doc.OpenXMP(scratch, "");
    doc.AddTrack(name_.c_str(), track_);
    doc.PrepareForSave("");
    if (!lossless_) {
        return;
    }
    std::string item, markers, marker;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", 1, &item);
    TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "markers",
                                     &markers);
    // A rate text that was absent is removed again, since the library may have written a rate of
    // its own. After retiming, the library's rate stands.
    if (!retime_) {
        if (rateText_) {
            scratch->SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "frameRate",
                                    rateText_->c_str());
        } else {
            scratch->DeleteStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "frameRate");
        }
    }
    StoredTreeWriter writer(scratch, namespaces_, where_);
    writer.PutAll(kXMP_NS_xmpDM, item, trackExtra_);
    // Stored marker j + 1 belongs to source marker order_[j]. With source starts of 5 s, 2 s and 2
    // s, order_ is 1, 2, 0, so the first stored item gets the details of the second source marker.
    for (std::size_t j = 0; j < order_.size(); ++j) {
        const Restore& r = restores_[order_[j]];
        if (!r.texts && r.extra.is_null()) {
            continue;
        }
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, markers.c_str(),
                                       static_cast<XMP_Index>(j + 1), &marker);
        if (r.texts) {
            const std::pair<const char*, const std::optional<std::string>*> fields[] = {
                {"startTime", &r.start}, {"duration", &r.duration}};
            for (const auto& [field, text] : fields) {
                // An absent text means that the field was not stored, so what the library wrote
                // there is taken out.
                if (*text) {
                    scratch->SetStructField(kXMP_NS_xmpDM, marker.c_str(), kXMP_NS_xmpDM, field,
                                            (*text)->c_str());
                } else {
                    scratch->DeleteStructField(kXMP_NS_xmpDM, marker.c_str(), kXMP_NS_xmpDM, field);
                }
            }
        }
        writer.PutAll(kXMP_NS_xmpDM, marker, r.extra);
    }
}

std::vector<XMP_Index> TracksNamed(const TXMPMeta& meta, const std::string& name) {
    std::vector<XMP_Index> found;
    const XMP_Index n = meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks");
    std::string item, value;
    for (XMP_Index i = 1; i <= n; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", i, &item);
        // Cleared for each item so that a name found earlier cannot be matched again; an item
        // without a trackName compares as the empty name.
        value.clear();
        XMP_OptionBits options = 0;
        try {
            meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "trackName", &value,
                                &options);
        } catch (const XMP_Error&) {
            continue;  // an item that is no struct is no track of any name
        }
        if (value == name) {
            found.push_back(i);
        }
    }
    return found;
}

// Returns 0 both when the track has no markers property and when that property is not an array.
std::size_t MarkersOf(const TXMPMeta& meta, XMP_Index position) {
    std::string item, markers;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", position, &item);
    TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "markers",
                                     &markers);
    try {
        return meta.DoesPropertyExist(kXMP_NS_xmpDM, markers.c_str())
                   ? static_cast<std::size_t>(meta.CountArrayItems(kXMP_NS_xmpDM, markers.c_str()))
                   : 0;
    } catch (const XMP_Error&) {
        return 0;  // markers that are no array are none to count
    }
}

std::string TrackNames(const TXMPMeta& meta) {
    std::string names;
    const XMP_Index n = meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks");
    std::string item, value;
    for (XMP_Index i = 1; i <= n; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", i, &item);
        value.clear();
        try {
            // An item whose name cannot be read is still listed, as '', so the list has one entry
            // for each item.
            meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "trackName", &value,
                                nullptr);
        } catch (const XMP_Error&) {
        }
        names += (names.empty() ? "'" : ", '") + value + "'";
    }
    return names;
}

namespace {

// Whether two subtrees hold the same nodes: paths below their roots, values and forms.
bool SameSubtree(const TXMPMeta& a, const std::string& pathA, const TXMPMeta& b,
                 const std::string& pathB) {
    // Walks both trees in step and stops at the first difference, so the nodes must also come in
    // the same order.
    TXMPIterator ia(a, kXMP_NS_xmpDM, pathA.c_str(), kXMP_NoOptions);
    TXMPIterator ib(b, kXMP_NS_xmpDM, pathB.c_str(), kXMP_NoOptions);
    std::string pa, va, pb, vb;
    XMP_OptionBits oa = 0, ob = 0;
    std::size_t rootA = std::string::npos, rootB = std::string::npos;
    for (;;) {
        const bool moreA = ia.Next(nullptr, &pa, &va, &oa);
        const bool moreB = ib.Next(nullptr, &pb, &vb, &ob);
        if (moreA != moreB) {
            return false;
        }
        if (!moreA) {
            return true;
        }
        // The first node visited is the root. Its length is noted on each side because positions
        // can differ in width, as in Tracks[1] and Tracks[12]; only what follows the root is
        // compared.
        if (rootA == std::string::npos) {
            rootA = pa.size();
            rootB = pb.size();
        }
        if (oa != ob || va != vb || pa.compare(rootA, std::string::npos, pb, rootB) != 0) {
            return false;
        }
    }
}

}  // namespace

// The result tells whether the document was changed. With position 0 the item is appended without
// looking for an equal one.
bool PutTrackItem(const TXMPMeta& from, TXMPMeta* to, XMP_Index position) {
    std::string source, dest;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", 1, &source);
    if (position > 0) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", position, &dest);
        if (SameSubtree(from, source, *to, dest)) {
            return false;
        }
    } else {
        // An empty struct is appended first so that the copy below has an existing item to
        // replace. The count taken afterwards is that item's position.
        const bool exists = to->DoesPropertyExist(kXMP_NS_xmpDM, "Tracks");
        // The array keeps the form it was stored in; a new one is unordered, as the library
        // writes it.
        to->AppendArrayItem(kXMP_NS_xmpDM, "Tracks", exists ? 0 : kXMP_ArrayBag, nullptr,
                            kXMP_PropValueIsStruct);
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks",
                                       to->CountArrayItems(kXMP_NS_xmpDM, "Tracks"), &dest);
    }
    TXMPMeta::DuplicateSubtree(from, to, kXMP_NS_xmpDM, source.c_str(), kXMP_NS_xmpDM, dest.c_str(),
                               kXMP_DeleteExisting);
    return true;
}

// Later items move down by one, so positions gathered beforehand stay right only when items are
// removed from the highest down.
void RemoveTrackItem(TXMPMeta* meta, XMP_Index position) {
    meta->DeleteArrayItem(kXMP_NS_xmpDM, "Tracks", position);
    if (meta->CountArrayItems(kXMP_NS_xmpDM, "Tracks") == 0) {
        meta->DeleteProperty(kXMP_NS_xmpDM, "Tracks");
    }
}

}  // namespace xmptemporal
