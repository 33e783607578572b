/*
 * Pairs two readings of the same XMP document: the library's own track and marker records, and a
 * walk over the stored property tree. The constructor opens the records first and keeps pointers
 * to them in the track views; with storedDetail, ReadStoredDetail then collects each marker's
 * original time texts and puts whatever the records do not say into the extra JSON. The two
 * readings are joined by start time, and a track where they disagree is refused as an InputError.
 * Prefixes met during the walks gather in prefixes_ and are resolved to namespace URIs after the
 * last track.
 */
#include "TrackSet.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include <velmorxmp/TXMPIterator.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "Errors.hpp"

namespace xmptemporal {

namespace {

using teshtemporalxmp::XMPDocOpsTemporal;

// A mask for nodes that hold children instead of text: options & kComposite is zero exactly for
// simple values.
constexpr XMP_OptionBits kComposite = kXMP_PropValueIsStruct | kXMP_PropValueIsArray;

// The marker texts that the library's record carries, by their xmpDM names.
bool IsRecordText(const std::string& name) {
    // cuePointParams is absent on purpose of the lookup: it is an array, so ParamsSaidByRecord
    // judges it once its whole subtree has been read.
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
    // A comment that carries xml:lang, for example, has kXMP_PropHasQualifiers set and fails here,
    // so the walk keeps the whole node in extra.
    return (options & (kComposite | kXMP_PropValueIsURI | kXMP_PropHasQualifiers)) == 0;
}

// cuePointParams that the record's key/value entries say whole: a Seq of structs holding only
// plain xmpDM key and value texts.
bool ParamsSaidByRecord(const Json& params, const std::string& dm) {
    // The Seq must be the object's single member, so a Bag, or anything stored beside the Seq,
    // counts as more than the record says. An empty Seq passes.
    if (!params.is_object() || params.size() != 1 || !params.contains("rdf:Seq")) {
        return false;
    }
    for (const Json& item : params["rdf:Seq"]) {
        if (!item.is_object()) {
            return false;
        }
        for (const auto& field : item.items()) {
            if ((field.key() != dm + ":key" && field.key() != dm + ":value") ||
                !field.value().is_string()) {
                return false;
            }
        }
    }
    return true;
}

// One item of the stored markers array, in stored order. The texts are optional so that an absent
// startTime stays distinct from an empty one.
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
    // The conversion gets the rate by address, and the record below takes whatever it holds
    // afterwards. Start and duration each begin with a fresh copy of the track's rate, so that
    // neither conversion affects the other.
    std::int64_t sn = track.GetFrameRateNumerator();
    std::int64_t sd = track.GetFrameRateDenominator();
    const std::int64_t start = XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(
        m.startText ? m.startText->c_str() : "", &sn, &sd, tps);
    std::int64_t dn = track.GetFrameRateNumerator();
    std::int64_t dd = track.GetFrameRateDenominator();
    // A missing or empty duration counts as 0, which leaves the start as the key.
    const char* durationText =
        m.durationText && !m.durationText->empty() ? m.durationText->c_str() : "0";
    const std::int64_t duration =
        XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(durationText, &dn, &dd, tps);
    // Only the times and rates matter to this throwaway record; its texts stay blank. A start of
    // 100 ticks with a duration of -30 gives the key 70.
    const XMPTemporalMetadataInfo probe("", "", start, sn, sd, duration, dn, dd, "", "", "", "", {},
                                        "", "");
    return probe.GetStartTime();
}

}  // namespace

// doc_ is handed the address of meta_, and the views point into doc_, so the metadata is moved
// into the member before anything is opened.
TrackSet::TrackSet(TXMPMeta meta, const std::string& shown, bool storedDetail)
    : meta_(std::move(meta)), doc_(std::make_unique<XMPDocOpsTemporal>()) {
    try {
        doc_->OpenXMP(&meta_, "");
        int index = 0;
        std::string item, rateText;
        for (auto t = doc_->TrackListIteratorBegin(); t != doc_->TrackListIteratorEnd(); ++t) {
            TrackView view;
            // Counted from 1, as XMP array paths are, because the index goes into
            // ComposeArrayItemPath here and in ReadStoredDetail.
            view.index = ++index;
            view.track = &*t;
            t->GetTrackName(&view.name);
            t->GetTrackType(&view.type);
            view.rate = Reduced(t->GetFrameRateNumerator(), t->GetFrameRateDenominator());
            // The library reads a missing rate as 1/1; only a stored one may count frames.
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", index, &item);
            XMP_OptionBits options = 0;
            if (meta_.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "frameRate",
                                     &rateText, &options) &&
                (options & kComposite) == 0) {
                view.rateText = rateText;
                // A rate text that is empty or gives no usable rate is still kept in rateText, but
                // storedRate stays unset.
                if (!rateText.empty() && view.rate.Usable()) {
                    view.storedRate = view.rate;
                }
            }
            // Filled in the container's own order, which ReadStoredDetail later relies on to match
            // the stored items position by position.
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
        for (const std::string& prefix : prefixes_) {
            std::string uri;
            // A prefix without a registered URI is left out of namespaces_.
            if (TXMPMeta::GetNamespaceURI(prefix.c_str(), &uri)) {
                namespaces_[prefix] = uri;
            }
        }
    } catch (const XMP_Error& e) {
        // Only library errors are reworded here. The InputError that ReadStoredDetail throws is
        // not an XMP_Error and passes through with its own message.
        throw InputError(shown + ": " + e.GetErrMsg());
    }
}

// Defined here, where the type behind doc_ is complete, as unique_ptr needs for deleting it.
TrackSet::~TrackSet() = default;

// Walks the track's nodes, parents before children. Each node is skipped because the record
// already says it, noted as a text, or opened as a sink that then swallows its whole subtree; the
// first node outside that subtree flushes the sink into extra.
void TrackSet::ReadStoredDetail(TrackView* view, const std::string& shown) {
    std::string dm;
    TXMPMeta::GetNamespacePrefix(kXMP_NS_xmpDM, &dm);
    dm.pop_back();  // the colon
    std::string item;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", view->index, &item);
    const std::string markersPath = item + "/" + dm + ":markers";

    std::vector<StoredMarker> stored;
    enum class SinkKind { Track, Marker, Params };
    // At most one subtree is open at a time; sinkKind and sinkKey mean something only while it is.
    std::optional<StoredTreeBuilder> sink;
    SinkKind sinkKind = SinkKind::Track;
    std::string sinkKey;
    // Files the finished subtree under sinkKey. A marker's subtree goes to stored.back(), so this
    // must run before the next item is pushed.
    auto flush = [&] {
        if (!sink) {
            return;
        }
        Json& result = sink->Result();
        // Dropped before its prefixes are noted, so that extra and prefixes_ hold only what the
        // record lacks.
        if (sinkKind == SinkKind::Params && ParamsSaidByRecord(result, dm)) {
            sink.reset();
            return;
        }
        prefixes_.insert(sink->Prefixes().begin(), sink->Prefixes().end());
        const std::string prefix = PrefixOf(sinkKey);
        if (!prefix.empty()) {
            prefixes_.insert(prefix);
        }
        Json& target = sinkKind == SinkKind::Track ? view->extra : stored.back().extra;
        target[sinkKey] = std::move(result);
        sink.reset();
    };
    // emplace would discard a sink still open, so flush has to come first, as it does in the loop
    // below.
    auto open = [&](SinkKind kind, const std::string& key, const std::string& path,
                    const std::string& value, XMP_OptionBits options) {
        sinkKind = kind;
        sinkKey = key;
        sink.emplace(path);
        sink->Add(path, value, options);
    };

    TXMPIterator it(meta_, kXMP_NS_xmpDM, item.c_str(), kXMP_NoOptions);
    std::string path, value;
    XMP_OptionBits options = 0;
    while (it.Next(nullptr, &path, &value, &options)) {
        if (sink && sink->Holds(path)) {
            sink->Add(path, value, options);
            continue;
        }
        flush();
        if (path == item) {
            if ((options & kXMP_PropValueIsStruct) == 0) {
                // A track that is not a struct keeps its text as rdf:value. The qualifier bit is
                // masked and the sink closed at once because the track's qualifiers arrive as
                // later nodes and are put into extra by the '?' branch below.
                open(SinkKind::Track, "rdf:value", path, value, options & ~kXMP_PropHasQualifiers);
                flush();
            }
            continue;
        }
        // The '[' test keeps out a sibling whose name merely begins with "markers" and the
        // qualifiers of the array itself.
        const bool inMarkers = path.size() > markersPath.size() &&
                               path.compare(0, markersPath.size(), markersPath) == 0 &&
                               path[markersPath.size()] == '[';
        if (inMarkers) {
            // The search starts after markersPath, past the track's own [n]. For a path ending in
            // markers[3]/xmpDM:name, rest is "/xmpDM:name" and step is "xmpDM:name".
            const std::size_t close = path.find(']', markersPath.size());
            const std::string rest = path.substr(close + 1);
            if (rest.empty()) {
                StoredMarker m;
                m.index = std::atoi(path.c_str() + markersPath.size() + 1);
                m.isStruct = (options & kXMP_PropValueIsStruct) != 0;
                if (!m.isStruct) {
                    // Not a marker to the library either; kept whole beside the track.
                    open(SinkKind::Track, path.substr(item.size() + 1), path, value, options);
                }
                // Pushed even when it is not a struct, so that stored.back() is the item the walk
                // is in; the pairing below leaves such items out.
                stored.push_back(std::move(m));
                continue;
            }
            const std::string step = rest.substr(1);
            if (step[0] == '?') {
                stored.back().extra[step] = value;
                prefixes_.insert(PrefixOf(step));
                continue;
            }
            const std::string prefix = PrefixOf(step);
            const std::string name = step.substr(prefix.size() + 1);
            // Time texts are noted even when they carry qualifiers, since LibraryKey needs them.
            // Such a startTime is then kept twice: as text here and as a whole node in extra.
            if (prefix == dm && IsRecordText(name) && (options & kComposite) == 0) {
                if (name == "startTime") {
                    stored.back().startText = value;
                } else if (name == "duration") {
                    stored.back().durationText = value;
                }
                if (PlainText(options)) {
                    continue;
                }
            }
            const bool params =
                prefix == dm && name == "cuePointParams" && (options & kXMP_PropValueIsArray) != 0;
            open(params ? SinkKind::Params : SinkKind::Marker, step, path, value, options);
            continue;
        }
        if (path == markersPath && (options & kXMP_PropValueIsArray) != 0) {
            continue;  // its items follow (and its qualifiers, kept beside the track)
        }
        const std::string step = path.substr(item.size() + 1);
        if (step[0] == '?') {
            view->extra[step] = value;
            prefixes_.insert(PrefixOf(step));
            continue;
        }
        const std::string prefix = PrefixOf(step);
        const std::string name = step.substr(prefix.size() + 1);
        if (prefix == dm && (name == "trackName" || name == "trackType" || name == "frameRate") &&
            PlainText(options)) {
            continue;
        }
        open(SinkKind::Track, step, path, value, options);
    }
    // The last subtree has no following node to close it.
    flush();

    // The library keeps a track's markers by start, in stored order among equal starts: the
    // stored items sorted the same way line up with its records one for one.
    std::vector<const StoredMarker*> markers;
    for (const StoredMarker& m : stored) {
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
    // With keys 50, 10, 50 the order becomes 1, 0, 2: the stable sort leaves the two equal starts
    // as they were stored.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    // The sizes are compared first because std::equal reads as many entries of order as there are
    // views.
    const bool lined = markers.size() == view->markers.size() &&
                       std::equal(view->markers.begin(), view->markers.end(), order.begin(),
                                  [&](const MarkerView& v, std::size_t o) {
                                      return v.info->GetStartTime() == keys[o];
                                  });
    if (!lined) {
        throw InputError(shown + ": the stored markers of track " + std::to_string(view->index) +
                         " do not line up with the library's reading of them");
    }
    for (std::size_t j = 0; j < order.size(); ++j) {
        const StoredMarker& m = *markers[order[j]];
        MarkerView& v = view->markers[j];
        // The position in the stored array, non-struct items counted, so it still addresses the
        // item in an XMP path.
        v.storedIndex = m.index;
        v.startText = m.startText;
        v.durationText = m.durationText;
        v.extra = m.extra;
    }
}

}  // namespace xmptemporal
