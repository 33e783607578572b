// Internal header of the xmptemporal tool, not API: the output formats of a document's tracks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/Input.hpp"
#include "document/TrackSet.hpp"
#include "time/TimeNotation.hpp"

namespace xmptemporal {

enum class Format {
    Table,
    Json,
    Jsonl,
    Csv,
    Tsv,
    Chapters,
    Srt,
    Vtt,
    Edl,
    Ffmetadata,
    Audacity,
    PodcastChapters,
    Mp4chaps,
    Cue,
    Otio,
    Fcpxml,
};

// The names the command line takes, in help order.
std::vector<std::string> FormatNames();
const char* FormatName(Format f);
bool FormatFromName(const std::string& name, Format* f);
// Formats whose output may hold several files one after another.
bool FormatTakesSeveralFiles(Format f);
// json and jsonl show the stored texts and fields, which only the engine's walk gives.
bool FormatNeedsStoredDetail(Format f);

struct RenderOptions {
    Format format = Format::Tsv;
    TimeOptions time;
    std::int64_t pointDuration =
        XMPDocOpsTemporal::kTicksPerSecond;    // ticks; for formats whose entries need a length
    std::vector<std::string> trackNames;       // --track; empty: every track
    bool severalFiles = false;                 // more than one FILE on the command line
    std::optional<std::int64_t> clipDuration;  // the media's length (xmpDM:duration), ticks
    unsigned threads = 1;                      // for the markers of one large track
};

struct Rendered {
    std::string out;                 // for standard output
    std::vector<std::string> notes;  // whole lines for standard error
    std::size_t markers = 0;         // written, for the progress line of a run over many files
};

// The header line csv and tsv print once above every file's rows; empty for other formats.
std::string RowsHeader(const RenderOptions& options);

// Writes the selected tracks of one file. Raises InputError, naming the file, when the file
// cannot be written in the format (a rate the notation needs, a track asked for by name).
void RenderTracks(const TrackSet& tracks, const InputSource& source, const RenderOptions& options,
                  Rendered* rendered);

// ---- One file's parts, for the renderers -------------------------------------------------
namespace detail {

std::vector<const TrackView*> SelectTracks(const TrackSet& tracks, const InputSource& source,
                                           const RenderOptions& options);
// "clip.xmp: track 2 ('Transcript')", for messages.
std::string TrackPlace(const InputSource& source, const TrackView& track);
// The marker's name, or its comment when it has no name.
const std::string& LabelOf(const XMPTemporalMetadataInfo& marker);
const std::string& Field(const XMPTemporalMetadataInfo& marker,
                         XMPTemporalMetadataInfo::_infoFieldEnum field);
// The cue point parameters in one cell: "key=value; key=value".
std::string ParamsText(const XMPTemporalMetadataInfo& marker);

void RenderRows(const std::vector<const TrackView*>& tracks, const InputSource& source,
                const RenderOptions& options, Rendered* rendered);
void RenderJson(const TrackSet& set, const std::vector<const TrackView*>& tracks,
                const InputSource& source, const RenderOptions& options, Rendered* rendered);
void RenderTimeline(const std::vector<const TrackView*>& tracks, const InputSource& source,
                    const RenderOptions& options, Rendered* rendered);
void RenderFcpxml(const TrackSet& set, const std::vector<const TrackView*>& tracks,
                  const InputSource& source, const RenderOptions& options, Rendered* rendered);
void RenderOtio(const TrackSet& set, const std::vector<const TrackView*>& tracks,
                const InputSource& source, const RenderOptions& options, Rendered* rendered);
// podcast-chapters, mp4chaps and cue; meta, when there is one, gives the media's duration.
void RenderChapterLists(const std::vector<const TrackView*>& tracks, const InputSource& source,
                        const RenderOptions& options, const TXMPMeta* meta, Rendered* rendered);

// One marker of the timeline formats, which list the markers of every selected track merged.
struct TimelineEntry {
    std::int64_t start;  // ticks, not before 0
    std::int64_t end;    // ticks, after start unless the entry is a point kept as one
    bool point;          // no duration (or an open one): the length is --point-duration
    const MarkerView* marker;
    const TrackView* track;
    std::size_t trackOrder;  // the track's place among the selected ones
};
// Every marker of the tracks in start order; equal starts keep track order, then marker
// order. Entries cannot start before 0 in any of these formats: such starts are moved to 0
// and counted in a warning.
std::vector<TimelineEntry> MergeEntries(const std::vector<const TrackView*>& tracks,
                                        const InputSource& source, const RenderOptions& options,
                                        Rendered* rendered);
// One line of text: line breaks and tabs become spaces.
std::string OneLine(const std::string& s);
// HH:MM:SS plus the separator and milliseconds, to the nearest millisecond; hours past 99 take
// more digits.
std::string Clock(std::int64_t ticks, char fractionSeparator);
// The media file the document describes: the FILE argument when it is one, else the sidecar's
// name without ".xmp" ("clip.wav.xmp" describes "clip.wav").
std::string MediaName(const InputSource& source);
// xmpDM:duration in ticks, when the document holds one that can be read.
std::optional<std::int64_t> MediaDuration(const TXMPMeta& meta);

}  // namespace detail

}  // namespace xmptemporal
