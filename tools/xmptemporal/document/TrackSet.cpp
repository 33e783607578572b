/*
 * Reads a document's tracks through the library and pairs each record with what storage says
 * beyond it. The constructor builds one view per track; when stored detail is wanted,
 * ReadStoredDetail sends the track's nodes through a TrackWalk, which sorts them into texts the
 * records already carry and extras kept as JSON, then matches stored markers to records by start.
 * NoteGuesses next collects messages about texts and rates the library had to interpret. The views
 * point into the records held by doc_, so they are good only as long as it is. KeepMarkers can
 * narrow the views afterwards.
 */
#include "document/TrackSet.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>

#include <velmorxmp/TXMPIterator.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"

namespace xmptemporal {

namespace {

using teshtemporalxmp::XMPDocOpsTemporal;

// Set for a value that has parts of its own instead of a single text.
constexpr XMP_OptionBits kComposite = kXMP_PropValueIsStruct | kXMP_PropValueIsArray;

// The marker texts that the library's record carries, by their xmpDM names.
bool IsRecordText(std::string_view name) {
    // Of these, only startTime and duration are also kept as texts, because the same time can be
    // written in more than one way.
    static const char* const kNames[] = {"startTime", "duration",   "comment", "name",
                                         "location",  "target",     "type",    "cuePointType",
                                         "speaker",   "probability"};
    for (const char* n : kNames) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

// A simple text the record reads as it is: nothing about it would be lost.
bool PlainText(XMP_OptionBits options) {
    // A URI value or a qualifier such as xml:lang has no place in the record, so such a field must
    // be kept in the extras.
    return (options & (kComposite | kXMP_PropValueIsURI | kXMP_PropHasQualifiers)) == 0;
}

// One item of the stored markers array as the walk meets it. The index is its 1-based stored
// position, which can differ from its place in the library's order by start.
struct StoredMarker {
    int index = 0;
    bool isStruct = false;
    std::optional<std::string> startText;
    std::optional<std::string> durationText;
    Json extra;
};

// The start the library keys a stored item by: its texts read at the track's rate, and a
// reversed marker at its earlier end (the record constructor decides that).
std::int64_t LibraryKey(const StoredMarker& m, const XMPTrack& track) {
    const std::int64_t tps = XMPDocOpsTemporal::kTicksPerSecond;
    // Each conversion gets its own copy of the track's rate, since the call takes the rate by
    // pointer and may change it; a rate named in the start must not affect how the duration is
    // read.
    std::int64_t sn = track.GetFrameRateNumerator();
    std::int64_t sd = track.GetFrameRateDenominator();
    const std::int64_t start = XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(
        m.startText ? m.startText->c_str() : "", &sn, &sd, tps);
    std::int64_t dn = track.GetFrameRateNumerator();
    std::int64_t dd = track.GetFrameRateDenominator();
    const char* durationText =
        m.durationText && !m.durationText->empty() ? m.durationText->c_str() : "0";
    const std::int64_t duration =
        XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(durationText, &dn, &dd, tps);
    // With a start of 10 s and a duration of -4 s the record starts at 6 s, and that is the key.
    // Using the raw start would sort the marker into the wrong place.
    const XMPTemporalMetadataInfo probe("", "", start, sn, sd, duration, dn, dd, "", "", "", "", {},
                                        "", "");
    return probe.GetStartTime();
}

}  // namespace

// The steps depend on each other: the namespaces need the prefixes gathered while the tracks are
// read, and NoteGuesses looks tracks up in tracks_. An error from the library is passed on as an
// InputError that names the document.
TrackSet::TrackSet(TXMPMeta meta, const std::string& shown, bool storedDetail)
    : meta_(std::move(meta)), doc_(std::make_unique<XMPDocOpsTemporal>()) {
    try {
        doc_->OpenXMP(&meta_, "");
        int index = 0;
        std::string item, rateText;
        for (auto t = doc_->TrackListIteratorBegin(); t != doc_->TrackListIteratorEnd(); ++t) {
            TrackView view;
            // Counted from 1, because the same number addresses the track's item in xmpDM:Tracks.
            view.index = ++index;
            view.track = &*t;
            t->GetTrackName(&view.name);
            t->GetTrackType(&view.type);
            view.rate = Reduced(t->GetFrameRateNumerator(), t->GetFrameRateDenominator());
            // The library reads a missing rate as 1/1; only a stored one may count frames.
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", index, &item);
            XMP_OptionBits options = 0;
            // The text is kept even when it is empty or gives no usable rate, so that it can be
            // shown as stored. storedRate is set only from a text that is present and a rate that
            // is usable; NoteGuesses later takes its absence as a sign that bare counts were read
            // as seconds.
            if (meta_.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "frameRate",
                                     &rateText, &options) &&
                (options & kComposite) == 0) {
                view.rateText = rateText;
                if (!rateText.empty() && view.rate.Usable()) {
                    view.storedRate = view.rate;
                }
            }
            // The views are made in the records' own order, which ReadStoredDetail depends on when
            // it matches stored items by place.
            view.markers.resize(t->GetMarkers().size());
            auto m = view.markers.begin();
            for (const auto& entry : t->GetMarkers()) {
                (m++)->info = &entry.second;
            }
            if (storedDetail) {
                ReadStoredDetail(&view, shown);
            }
            tracks_.push_back(std::move(view));
        }
        // Without stored detail no prefixes were gathered, and the namespaces stay empty.
        for (const std::string& prefix : prefixes_) {
            std::string uri;
            if (TXMPMeta::GetNamespaceURI(prefix.c_str(), &uri)) {
                namespaces_[prefix] = uri;
            }
        }
        NoteGuesses();
    } catch (const XMP_Error& e) {
        throw InputError(shown + ": " + e.GetErrMsg());
    }
}

TrackSet::~TrackSet() = default;

// Fills two lists of messages: unread_ for texts the library could not read and the value it took
// instead, and rateless_ for tracks whose bare counts were taken as seconds. It finds tracks by
// their stored position, so it has to run before KeepMarkers drops any.
void TrackSet::NoteGuesses() {
    const auto place = [&](const TrackView& t) {
        return "track " + std::to_string(t.index) + " ('" + t.name + "')";
    };
    const XMP_Index count = doc_->CountUnreadTexts();
    std::string field, text, path, name;
    for (XMP_Index i = 1; i <= count; ++i) {
        XMP_Index trackItem = 0;
        XMP_Index markerItem = 0;
        doc_->GetUnreadText(i, &trackItem, &markerItem, &field, &text);
        // The position is used as an index below, so one outside the list is passed over.
        if (trackItem < 1 || static_cast<std::size_t>(trackItem) > tracks_.size()) {
            continue;
        }
        const TrackView& t = tracks_[static_cast<std::size_t>(trackItem - 1)];
        std::string line = place(t);
        std::string read;
        // Marker item 0 means that the text is the track's own frameRate.
        if (markerItem == 0) {
            read = std::to_string(t.track->GetFrameRateNumerator()) + "/" +
                   std::to_string(t.track->GetFrameRateDenominator());
            line += ": frameRate '" + text + "' is no frame rate; read as " + read;
        } else {
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", trackItem, &path);
            path += "/xmpDM:markers[" + std::to_string(markerItem) + "]";
            name.clear();
            // The name is fetched by stored path because markerItem is a stored position, while
            // the views' markers are ordered by start.
            meta_.GetStructField(kXMP_NS_xmpDM, path.c_str(), kXMP_NS_xmpDM, "name", &name,
                                 nullptr);
            // The text is read once more, at the track's rate, to tell the user which value the
            // library made of it.
            std::int64_t n = t.track->GetFrameRateNumerator();
            std::int64_t d = t.track->GetFrameRateDenominator();
            const std::int64_t ticks = XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(
                text.c_str(), &n, &d, XMPDocOpsTemporal::kTicksPerSecond);
            line += ", marker " + std::to_string(markerItem) + " ('" + name + "'): " + field +
                    " '" + text + "' is no time; read as " +
                    (ticks == XMPDocOpsTemporal::TIME_UNSPECIFIED ? std::string("open")
                                                                  : SecondsText(ticks) + " s");
        }
        unread_.push_back(std::move(line));
    }
    for (const TrackView& t : tracks_) {
        if (t.storedRate.Usable()) {
            continue;
        }
        // Without a rate the library takes a bare count as seconds.
        std::size_t counted = 0;
        for (const MarkerView& m : t.markers) {
            const XMPTemporalMetadataInfo& r = *m.info;
            // A zero rate reads as whole seconds too.
            const auto seconds = [](std::int64_t n, std::int64_t d) {
                return n == 0 || (n == 1 && d == 1);
            };
            // A start of zero is the same moment at any rate, so nothing was guessed about it. The
            // same holds for a zero duration, and an open one holds no count.
            const bool start =
                r.GetStartTime() != 0 &&
                seconds(r.GetStartTimeFrameRateNumerator(), r.GetStartTimeFrameRateDenominator());
            const bool length =
                r.GetDuration() != 0 && r.GetDuration() != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
                seconds(r.GetDurationFrameRateNumerator(), r.GetDurationFrameRateDenominator());
            // A marker counts once even when both its start and its duration were taken as
            // seconds.
            counted += start || length ? 1 : 0;
        }
        if (counted > 0) {
            rateless_.push_back(place(t) + " has no frame rate: " + std::to_string(counted) +
                                (counted == 1 ? " marker's counts were" : " markers' counts were") +
                                " taken at one a second");
        }
    }
}

// Filters the views alone; the document and the library's records stay whole, and the remaining
// tracks keep their original index. The callback runs while the marker list is being compacted, so
// it must judge by the marker it is given and not by the track's list.
void TrackSet::KeepMarkers(const std::function<bool(const TrackView&, const MarkerView&)>& keep) {
    for (TrackView& t : tracks_) {
        t.markers.erase(std::remove_if(t.markers.begin(), t.markers.end(),
                                       [&](const MarkerView& m) { return !keep(t, m); }),
                        t.markers.end());
    }
    // This also drops a track that had no markers to begin with, even if the callback would keep
    // everything.
    tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(),
                                 [](const TrackView& t) { return t.markers.empty(); }),
                  tracks_.end());
}

namespace {

// One walk over a track's item: the fields of the track and of each marker that the library's
// records say whole are only looked at; everything else is built into JSON.
class TrackWalk {
  public:
    // The item path and the prefix are held by reference, so both strings must outlive the walk.
    TrackWalk(const std::string& item, const std::string& dm)
        : item_(item), markers_(item + "/" + dm + ":markers"), dm_(dm) {}

    // Takes nodes in document order, a parent before its children. A node first goes to whatever
    // is open, the waiting cuePointParams or the subtree being built; the first node outside
    // closes that and is then sorted by its path. Finish must follow the last node.
    void Take(const std::string& path, const std::string& value, XMP_OptionBits options) {
        if (inParams_ && Below(path, paramsRoot_)) {
            KeepParam(path, value, options);
            return;
        }
        // Closing comes before sorting: both the waiting parameters and an open subtree may belong
        // to the last marker, and TakeMarkerNode may add a new one, which would change
        // markers.back() and could move the marker that sinkTarget_ points into.
        EndParams();
        if (sink_ && sink_->Holds(path)) {
            sink_->Add(path, value, options);
            return;
        }
        Flush();
        if (path == item_) {
            if ((options & kXMP_PropValueIsStruct) == 0) {
                // A track item that is not a struct is kept under rdf:value. It is flushed at once
                // and without its qualifier flag, because its qualifiers arrive as nodes of their
                // own and are stored next to it.
                Open(&trackExtra, "rdf:value", path, value, options & ~kXMP_PropHasQualifiers);
                Flush();
            }
            return;
        }
        const std::string_view p(path);
        // The bracket is required so that a field whose name merely begins with the same letters
        // is not taken for a marker.
        if (p.size() > markers_.size() && p.substr(0, markers_.size()) == markers_ &&
            p[markers_.size()] == '[') {
            TakeMarkerNode(path, value, options);
            return;
        }
        if (path == markers_ && (options & kXMP_PropValueIsArray) != 0) {
            return;  // its items follow (and its qualifiers, kept beside the track)
        }
        const std::string_view step = p.substr(item_.size() + 1);
        if (step[0] == '?') {
            KeepQualifier(&trackExtra, step, value);
            return;
        }
        const std::string_view name = step.substr(PrefixOf(step).size() + 1);
        // A plain text among these three is already in the library's track. With a qualifier or in
        // any other form it falls through and is kept in full.
        if (PrefixOf(step) == dm_ &&
            (name == "trackName" || name == "trackType" || name == "frameRate") &&
            PlainText(options)) {
            return;
        }
        Open(&trackExtra, step, path, value, options);
    }

    // The last subtree or parameter list has no later node to close it.
    void Finish() {
        EndParams();
        Flush();
    }

    Json trackExtra;
    std::vector<StoredMarker> markers;
    std::set<std::string> prefixes;

  private:
    struct Entry {
        std::string path;
        std::string value;
        XMP_OptionBits options;
    };

    // True only for a node strictly below root; testing the next character keeps a longer name
    // with the same beginning out.
    static bool Below(const std::string& path, const std::string& root) {
        return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
               (path[root.size()] == '[' || path[root.size()] == '/');
    }

    static std::string_view PrefixOf(std::string_view step) {
        // Gives "xmpDM" for "xmpDM:name" and "xml" for the qualifier "?xml:lang"; a step without a
        // colon has no prefix.
        const std::size_t from = step[0] == '?' ? 1 : 0;
        const std::size_t colon = step.find(':', from);
        return colon == std::string_view::npos ? std::string_view()
                                               : step.substr(from, colon - from);
    }

    void NotePrefix(std::string_view step) {
        const std::string_view prefix = PrefixOf(step);
        if (!prefix.empty()) {
            prefixes.emplace(prefix);
        }
    }

    // The key keeps its question mark, so a qualifier cannot be confused with a field of the same
    // name.
    void KeepQualifier(Json* target, std::string_view step, const std::string& value) {
        (*target)[std::string(step)] = value;
        NotePrefix(step);
    }

    void TakeMarkerNode(const std::string& path, const std::string& value, XMP_OptionBits options) {
        // For a path ending in markers[12]/xmpDM:name the rest is /xmpDM:name. An empty rest means
        // that the node is the marker item itself.
        const std::size_t close = path.find(']', markers_.size());
        const std::string_view rest = std::string_view(path).substr(close + 1);
        if (rest.empty()) {
            StoredMarker m;
            // Parsing starts just after the opening bracket and stops at the closing one.
            m.index = std::atoi(path.c_str() + markers_.size() + 1);
            m.isStruct = (options & kXMP_PropValueIsStruct) != 0;
            markers.push_back(std::move(m));
            if (!markers.back().isStruct) {
                // Not a marker to the library either; kept whole beside the track.
                Open(&trackExtra, std::string_view(path).substr(item_.size() + 1), path, value,
                     options);
            }
            return;
        }
        // A marker's own node comes before its fields, so the last marker added is the one this
        // node belongs to.
        StoredMarker& m = markers.back();
        const std::string_view step = rest.substr(1);
        if (step[0] == '?') {
            KeepQualifier(&m.extra, step, value);
            return;
        }
        const std::string_view prefix = PrefixOf(step);
        const std::string_view name = step.substr(prefix.size() + 1);
        // The two time texts are taken even when they carry a qualifier, because LibraryKey needs
        // them to sort the marker. Such a field then goes on to the extras as well, so the
        // qualifier is not lost.
        if (prefix == dm_ && (options & kComposite) == 0 && IsRecordText(name)) {
            if (name == "startTime") {
                m.startText = value;
            } else if (name == "duration") {
                m.durationText = value;
            }
            if (PlainText(options)) {
                return;
            }
        }
        if (prefix == dm_ && name == "cuePointParams" && (options & kXMP_PropValueIsArray) != 0) {
            StartParams(path, value, options);
            return;
        }
        Open(&m.extra, step, path, value, options);
    }

    // cuePointParams that the record's entries say whole (a Seq of structs holding only plain
    // xmpDM key and value texts) are dropped; any other are kept whole. Their nodes wait until
    // that is known.
    void StartParams(const std::string& path, const std::string& value, XMP_OptionBits options) {
        inParams_ = true;
        paramsRoot_ = path;
        paramsUsed_ = 0;
        // The array has to be ordered, of no other array form, and without qualifiers; otherwise
        // the record's list of entries would not say all of it.
        paramsExact_ = (options & (kXMP_PropArrayFormMask | kXMP_PropHasQualifiers)) ==
                       (kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
        KeepParam(path, value, options);
    }

    // Stores the node and tests whether the list is still one that the record says whole. Once
    // paramsExact_ is false, no later node of the same list can make it true again.
    void KeepParam(const std::string& path, const std::string& value, XMP_OptionBits options) {
        if (paramsExact_ && path.size() > paramsRoot_.size()) {
            // For [2]/xmpDM:key, the field is /xmpDM:key. An empty field is the entry itself,
            // which must be a struct with no other option set.
            const std::string_view rel = std::string_view(path).substr(paramsRoot_.size());
            const std::size_t close = rel.find(']');
            const std::string_view field =
                close == std::string_view::npos ? rel : rel.substr(close + 1);
            if (rel[0] != '[' || close == std::string_view::npos) {
                paramsExact_ = false;
            } else if (field.empty()) {
                paramsExact_ = options == kXMP_PropValueIsStruct;
            } else {
                const std::string_view f = field.substr(1);
                // The prefix is compared before the name is cut out, which guarantees that the
                // text is long enough for the cut.
                paramsExact_ =
                    field[0] == '/' && PlainText(options) && PrefixOf(f) == dm_ &&
                    (f.substr(dm_.size() + 1) == "key" || f.substr(dm_.size() + 1) == "value");
            }
        }
        // Entries left from an earlier marker are overwritten so that their strings' storage is
        // used again. paramsUsed_ therefore gives the length of the current list; params_ may be
        // longer.
        if (paramsUsed_ == params_.size()) {
            params_.push_back(Entry{path, value, options});
        } else {
            Entry& e = params_[paramsUsed_];
            e.path = path;
            e.value = value;
            e.options = options;
        }
        ++paramsUsed_;
    }

    // Drops the waiting nodes when the record says them whole; otherwise replays them in order
    // into the current marker's extras, under the last step of the list's path.
    void EndParams() {
        if (!inParams_) {
            return;
        }
        inParams_ = false;
        if (paramsExact_) {
            return;
        }
        const std::string_view step =
            std::string_view(paramsRoot_).substr(paramsRoot_.rfind('/') + 1);
        Open(&markers.back().extra, step, params_[0].path, params_[0].value, params_[0].options);
        for (std::size_t i = 1; i < paramsUsed_; ++i) {
            sink_->Add(params_[i].path, params_[i].value, params_[i].options);
        }
        Flush();
    }

    // Starts a subtree whose finished JSON goes to target under key. The previous one must have
    // been flushed, since its builder and destination are replaced here.
    void Open(Json* target, std::string_view key, const std::string& path, const std::string& value,
              XMP_OptionBits options) {
        sinkTarget_ = target;
        sinkKey_ = std::string(key);
        sink_.emplace(path);
        sink_->Add(path, value, options);
    }

    void Flush() {
        if (!sink_) {
            return;
        }
        // Prefixes are collected from the subtree and from its key, so that the constructor can
        // record a namespace for each one it finds registered.
        prefixes.insert(sink_->Prefixes().begin(), sink_->Prefixes().end());
        NotePrefix(sinkKey_);
        (*sinkTarget_)[sinkKey_] = std::move(sink_->Result());
        sink_.reset();
    }

    const std::string& item_;
    const std::string markers_;
    const std::string& dm_;
    std::optional<StoredTreeBuilder> sink_;
    // Valid only until the markers vector grows, which is why Take flushes before it sorts a node.
    Json* sinkTarget_ = nullptr;
    std::string sinkKey_;
    bool inParams_ = false;
    bool paramsExact_ = false;
    std::string paramsRoot_;
    std::vector<Entry> params_;  // reused from marker to marker
    std::size_t paramsUsed_ = 0;
};

}  // namespace

// Walks the track's stored nodes, then pairs each stored marker struct with the library's record
// for it and moves texts and extras into that marker's view. It expects the view's markers to be
// in the library's order already.
void TrackSet::ReadStoredDetail(TrackView* view, const std::string& shown) {
    std::string dm;
    // The prefix comes with its colon, while the walk compares bare prefixes.
    TXMPMeta::GetNamespacePrefix(kXMP_NS_xmpDM, &dm);
    dm.pop_back();  // the colon
    std::string item;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", view->index, &item);

    TrackWalk walk(item, dm);
    walk.markers.reserve(view->markers.size());
    TXMPIterator it(meta_, kXMP_NS_xmpDM, item.c_str(), kXMP_NoOptions);
    std::string path, value;
    XMP_OptionBits options = 0;
    while (it.Next(nullptr, &path, &value, &options)) {
        walk.Take(path, value, options);
    }
    walk.Finish();
    view->extra = std::move(walk.trackExtra);
    prefixes_.insert(walk.prefixes.begin(), walk.prefixes.end());
    std::vector<StoredMarker>& stored = walk.markers;

    // The library keeps a track's markers by start, in stored order among equal starts: the
    // stored items sorted the same way line up with its records one for one.
    std::vector<StoredMarker*> markers;
    // Items that are not structs have no record, and the walk has already put them into the
    // track's extras. The pointers stay valid because the stored list no longer grows.
    for (StoredMarker& m : stored) {
        if (m.isStruct) {
            markers.push_back(&m);
        }
    }
    std::vector<std::int64_t> keys;
    keys.reserve(markers.size());
    for (const StoredMarker* m : markers) {
        keys.push_back(LibraryKey(*m, *view->track));
    }
    std::vector<std::size_t> order(markers.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    // The counts are compared first, since the comparison of starts would otherwise read past the
    // end of order. Each record's start must equal the key of the stored item in the same place.
    const bool lined = markers.size() == view->markers.size() &&
                       std::equal(view->markers.begin(), view->markers.end(), order.begin(),
                                  [&](const MarkerView& v, std::size_t o) {
                                      return v.info->GetStartTime() == keys[o];
                                  });
    // Going on would attach texts and extras to the wrong markers, so the whole reading is
    // refused.
    if (!lined) {
        throw InputError(shown + ": the stored markers of track " + std::to_string(view->index) +
                         " do not line up with the library's reading of them");
    }
    // With stored starts of 5 s and 2 s, order is 1, 0: the first view takes the second stored
    // item and gets storedIndex 2.
    for (std::size_t j = 0; j < order.size(); ++j) {
        StoredMarker& m = *markers[order[j]];
        MarkerView& v = view->markers[j];
        v.storedIndex = m.index;
        v.startText = std::move(m.startText);
        v.durationText = std::move(m.durationText);
        v.extra = std::move(m.extra);
    }
}

}  // namespace xmptemporal
