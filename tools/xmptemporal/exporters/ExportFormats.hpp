// Internal header of the xmptemporal tool, not API: the output formats of a document's tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/Input.hpp"
#include "document/TrackSet.hpp"
#include "time/TimeNotation.hpp"

namespace xmptemporal {

enum class Format { Table, Json, Jsonl, Csv, Tsv, Chapters, Srt, Vtt, Edl, Ffmetadata, Audacity };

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
    std::int64_t pointDuration = kTicksPerSecond;  // ticks; for formats whose entries need a length
    std::vector<std::string> trackNames;           // --track; empty: every track
    bool severalFiles = false;                     // more than one FILE on the command line
    unsigned threads = 1;                          // for the markers of one large track
};

struct Rendered {
    std::string out;                 // for standard output
    std::vector<std::string> notes;  // whole lines for standard error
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

}  // namespace detail

}  // namespace xmptemporal
