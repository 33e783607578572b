// Internal header of the xmptemporal tool, not API: which tracks a format that writes one list
// of entries takes (chapters, subtitles, an edit list, a chapter metadata file, labels).
#pragma once

#include <string>
#include <vector>

#include "document/Input.hpp"
#include "document/TrackSet.hpp"
#include "exporters/ExportFormats.hpp"

namespace xmptemporal {

// What a one-list format takes when no --track names the tracks.
enum class TrackPreference {
    Chapters,  // the tracks typed Chapter
    Speech,    // the tracks typed Speech or Subtitle
    Every,     // every track
};

// The preference of the one-list formats: chapters, podcast-chapters, mp4chaps and cue prefer
// Chapter tracks, srt and vtt speech; edl, ffmetadata and audacity (and any other) take every
// track.
TrackPreference PreferenceOf(Format format);

// A track's type: its trackType, or without one the type that all its markers share ("" when
// they share none).
std::string TrackTypeOf(const TrackView& track);

// The tracks a one-list format writes, in stored order. With --track, the tracks named
// (InputError for a name the file lacks). Without, those of the preferred type; when no track
// has it, every track. One warning, for standard error, names the tracks taken and their types
// when no track had the preferred type, or when the tracks taken differ in type:
// "xmptemporal: warning: clip.xmp: --format chapters: no track is typed Chapter; every track
// is taken: 'Markers' (Comment), 'Transcript' (Speech); choose with --track NAME".
// `formatName` is the format's name on the command line.
std::vector<const TrackView*> ChooseOneListTracks(const TrackSet& tracks, const InputSource& source,
                                                  const std::vector<std::string>& trackNames,
                                                  TrackPreference preference,
                                                  const char* formatName,
                                                  std::vector<std::string>* warnings);
// The same over tracks already listed: `named` when --track chose them (they are taken as
// they are), else every track there is.
std::vector<const TrackView*> ChooseOneListTracks(const std::vector<const TrackView*>& tracks,
                                                  bool named, const InputSource& source,
                                                  TrackPreference preference,
                                                  const char* formatName,
                                                  std::vector<std::string>* warnings);

}  // namespace xmptemporal
