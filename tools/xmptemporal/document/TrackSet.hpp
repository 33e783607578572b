// Internal header of the xmptemporal tool, not API: a document's tracks as the library reads
// them, with what the stored items hold beyond the library's records.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "text/StoredTree.hpp"
#include "time/TimeNotation.hpp"

namespace xmptemporal {

using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;

struct MarkerView {
    const XMPTemporalMetadataInfo* info = nullptr;  // the library's record
    // With stored detail only: the marker's item in its track's markers array (1-based), the
    // start and duration texts as stored (absent when the item has none), and every field,
    // qualifier or form the record has no slot for (null when there is none).
    int storedIndex = 0;
    std::optional<std::string> startText;
    std::optional<std::string> durationText;
    Json extra;
};

struct TrackView {
    int index = 0;  // its item in xmpDM:Tracks, 1-based
    const XMPTrack* track = nullptr;
    std::string name;
    std::string type;
    Rate rate;                            // as the library read it: 1/1 when none is stored
    std::optional<std::string> rateText;  // the stored frameRate text
    Rate storedRate;                      // the stored rate; unusable when there is none
    std::vector<MarkerView> markers;      // by start; equal starts in stored order
    Json extra;                           // with stored detail: as for markers
};

// Opens a packet with the library and lists its tracks. The library's records are the data;
// the engine is asked only for what they cannot say (whether a rate was stored at all, and with
// stored detail the texts and fields of each item).
class TrackSet {
  public:
    // Raises InputError, naming `shown`, when the library or the engine refuses the packet.
    TrackSet(TXMPMeta meta, const std::string& shown, bool storedDetail);
    ~TrackSet();
    TrackSet(const TrackSet&) = delete;
    TrackSet& operator=(const TrackSet&) = delete;

    const std::vector<TrackView>& Tracks() const { return tracks_; }
    // Keeps the markers `keep` says, and the tracks that keep any.
    void KeepMarkers(const std::function<bool(const TrackView&, const MarkerView&)>& keep);
    // The packet read, for what the tracks do not say (the media's duration).
    const TXMPMeta& Meta() const { return meta_; }
    // Prefix to URI of every prefix named in the extras.
    const Json& Namespaces() const { return namespaces_; }
    // What the library read by a default, one line each (no "xmptemporal: warning:", no line
    // end): each stored time or rate text that does not read ("track 2 ('Talk'), marker 3
    // ('Intro'): startTime 'abc150' is no time; read as 0.000000 s"), and each track without a
    // rate whose markers' bare counts were taken at one a second.
    const std::vector<std::string>& UnreadTexts() const { return unread_; }
    const std::vector<std::string>& RatelessTracks() const { return rateless_; }

  private:
    void NoteGuesses();
    void ReadStoredDetail(TrackView* view, const std::string& shown);

    TXMPMeta meta_;
    std::unique_ptr<teshtemporalxmp::XMPDocOpsTemporal> doc_;
    std::vector<TrackView> tracks_;
    Json namespaces_ = Json::object();
    std::set<std::string> prefixes_;
    std::vector<std::string> unread_;
    std::vector<std::string> rateless_;
};

}  // namespace xmptemporal
