// Internal header of the xmptemporal tool, not API: a source's markers made into a track of the
// library at one rate, and track items of a document's xmpDM:Tracks added, replaced, compared
// and removed one at a time, so that the other tracks stay exactly as they were stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPTrack.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "importers/ImportSource.hpp"
#include "time/TimeNotation.hpp"

namespace xmptemporal {

// What the command line decides about the track made.
struct TrackChoice {
    std::string name;  // --track; empty: the source's own
    std::string type;  // --type
    bool typeGiven = false;
    Rate rate;  // --rate; not usable: the source's own precision
};

// A source's markers as a library track. Times are exact at the track's rate: milliseconds
// (1000/1) by default, finer (up to microseconds) when the source's times have more decimals;
// the tool's JSON keeps each marker's own rate. A time the rate cannot hold is moved to the
// nearest frame (halves away from zero), its marker counted in Rounded().
class BuiltTrack {
  public:
    // Raises InputError, naming `where` and the source line, for a time past the range of ticks.
    BuiltTrack(const SourceTrack& source, const TrackChoice& choice, const std::string& where);

    const std::string& Name() const { return name_; }
    Rate TrackRate() const { return rate_; }
    std::size_t MarkerCount() const { return track_.GetMarkers().size(); }
    std::size_t Rounded() const { return rounded_; }

    // Writes the track as the only item of xmpDM:Tracks of an empty scratch object, through the
    // library, then what the tool's JSON keeps beyond the library's records: the stored texts
    // that still say each time, and every other field and qualifier.
    void WriteInto(TXMPMeta* scratch) const;

  private:
    // What one marker's item gets after the library wrote it.
    struct Restore {
        bool texts = false;  // set (or remove, when absent) startTime and duration
        std::optional<std::string> start;
        std::optional<std::string> duration;
        Json extra;
    };
    struct Times;
    Times Retimed(const SourceMarker& m, const std::string& where);
    Times Kept(const SourceMarker& m, const std::string& where);

    std::string where_;
    std::string name_;
    Rate rate_;
    bool retime_ = true;
    teshtemporalxmp::XMPTrack track_;
    std::size_t rounded_ = 0;
    std::vector<Restore> restores_;   // by source order
    std::vector<std::size_t> order_;  // source index of each stored marker
    bool lossless_ = false;
    std::optional<std::string> rateText_;
    Json trackExtra_;
    Json namespaces_;
};

// The 1-based positions in xmpDM:Tracks of the tracks named `name`.
std::vector<XMP_Index> TracksNamed(const TXMPMeta& meta, const std::string& name);
// How many markers the track at `position` (1-based) holds.
std::size_t MarkersOf(const TXMPMeta& meta, XMP_Index position);
// "'A', 'B'": every track's name, for messages.
std::string TrackNames(const TXMPMeta& meta);

// Item 1 of from's xmpDM:Tracks becomes item `position` of to's (replacing what was there), or
// the last item when position is 0. False, and nothing done, when the item at position already
// holds exactly the same.
bool PutTrackItem(const TXMPMeta& from, TXMPMeta* to, XMP_Index position);
// Removes item `position`; xmpDM:Tracks goes with its last item.
void RemoveTrackItem(TXMPMeta* meta, XMP_Index position);

}  // namespace xmptemporal
