/*
 * Maps output formats to their names and sends one source's tracks to the renderer of the chosen
 * format. Row, JSON and OTIO output takes its tracks from SelectTracks, which keeps them apart;
 * the other formats go through ChooseOneListTracks, since they end up as one merged list.
 * Renderers write into the shared Rendered, whose notes also collect the warnings of the track
 * choice. The small helpers at the end read marker text for those renderers.
 */
#include "exporters/ExportFormats.hpp"

#include <algorithm>

#include "cli/Errors.hpp"
#include "cli/NamedValues.hpp"
#include "document/MediaLength.hpp"
#include "exporters/TrackChoice.hpp"

namespace xmptemporal {

namespace {

// The one table behind listing, printing and parsing the names, so a format added here is offered
// and accepted at once. It also needs a case in RenderTracks: one that falls to the default there,
// and again in RenderTimeline, is written as audio labels.
constexpr detail::NamedValue<Format> kFormats[] = {
    {Format::Table, "table"},       {Format::Json, "json"},
    {Format::Jsonl, "jsonl"},       {Format::Csv, "csv"},
    {Format::Tsv, "tsv"},           {Format::Chapters, "chapters"},
    {Format::Srt, "srt"},           {Format::Vtt, "vtt"},
    {Format::Edl, "edl"},           {Format::Ffmetadata, "ffmetadata"},
    {Format::Audacity, "audacity"}, {Format::PodcastChapters, "podcast-chapters"},
    {Format::Mp4chaps, "mp4chaps"}, {Format::Cue, "cue"},
    {Format::Otio, "otio"},         {Format::Fcpxml, "fcpxml"}};

}  // namespace

std::vector<std::string> FormatNames() {
    return detail::NamesIn(kFormats);
}

const char* FormatName(Format f) {
    return detail::NameIn(kFormats, f);
}

bool FormatFromName(const std::string& name, Format* f) {
    return detail::ValueIn(kFormats, name, f);
}

bool FormatTakesSeveralFiles(Format f) {
    return f == Format::Table || f == Format::Json || f == Format::Jsonl || f == Format::Csv ||
           f == Format::Tsv;
}

// Not the same set as the formats that take several files: OTIO is only here, while table, CSV and
// TSV are only there.
bool FormatNeedsStoredDetail(Format f) {
    return f == Format::Json || f == Format::Jsonl || f == Format::Otio;
}

void RenderTracks(const TrackSet& tracks, const InputSource& source, const RenderOptions& options,
                  Rendered* rendered) {
    switch (options.format) {
        case Format::Table:
        case Format::Csv:
        case Format::Tsv:
            detail::RenderRows(detail::SelectTracks(tracks, source, options), source, options,
                               rendered);
            return;
        case Format::Json:
        case Format::Jsonl:
            detail::RenderJson(tracks, detail::SelectTracks(tracks, source, options), source,
                               options, rendered);
            return;
        case Format::Otio:
            // A timeline carries every track apart: no one-list choice.
            detail::RenderOtio(tracks, detail::SelectTracks(tracks, source, options), source,
                               options, rendered);
            return;
        case Format::Fcpxml:
            // One clip holds the markers merged: the one-list rules choose its tracks.
            detail::RenderFcpxml(tracks,
                                 ChooseOneListTracks(tracks, source, options.trackNames,
                                                     PreferenceOf(options.format),
                                                     FormatName(options.format), &rendered->notes),
                                 source, options, rendered);
            return;
        case Format::PodcastChapters:
        case Format::Mp4chaps:
        case Format::Cue:
            detail::RenderChapterLists(
                ChooseOneListTracks(tracks, source, options.trackNames,
                                    PreferenceOf(options.format), FormatName(options.format),
                                    &rendered->notes),
                source, options, &tracks.Meta(), rendered);
            return;
        default: {
            // The options are const, so the length goes into a copy. It replaces any clipDuration
            // passed in. RenderTimeline uses it to end a last SRT or WebVTT cue that is a point;
            // with no length found, that cue keeps the point duration.
            RenderOptions withLength = options;
            withLength.clipDuration = detail::MediaDuration(tracks.Meta());
            // The metadata's own length wins, and the file is consulted only without one. Standard
            // input has no file to consult.
            if (!withLength.clipDuration && source.argument != "-") {
                // A media file (read itself or through its sidecar) says in its own header.
                withLength.clipDuration = MediaFileLength(source.argument);
            }
            detail::RenderTimeline(
                ChooseOneListTracks(tracks, source, options.trackNames,
                                    PreferenceOf(options.format), FormatName(options.format),
                                    &rendered->notes),
                source, withLength, rendered);
            return;
        }
    }
}

namespace detail {

// Without names every track is selected. The result follows the order of the set, not of the
// names: asking for C, then A, from A, B, C gives A, C. A name given twice adds nothing, and
// tracks sharing a name are all taken. The pointers lead into the set, which must outlive them.
std::vector<const TrackView*> SelectTracks(const TrackSet& tracks, const InputSource& source,
                                           const RenderOptions& options) {
    std::vector<const TrackView*> selected;
    for (const TrackView& t : tracks.Tracks()) {
        if (options.trackNames.empty() ||
            std::find(options.trackNames.begin(), options.trackNames.end(), t.name) !=
                options.trackNames.end()) {
            selected.push_back(&t);
        }
    }
    // The pass above skips an unmatched name silently, so a misspelt one would just shorten the
    // output. This pass stops at the first such name.
    for (const std::string& name : options.trackNames) {
        const bool found = std::any_of(tracks.Tracks().begin(), tracks.Tracks().end(),
                                       [&](const TrackView& t) { return t.name == name; });
        if (!found) {
            std::string names;
            for (const TrackView& t : tracks.Tracks()) {
                names += (names.empty() ? "'" : ", '") + t.name + "'";
            }
            throw InputError(source.shown + ": no track named '" + name + "' (" +
                             (names.empty() ? "it has no tracks" : "its tracks: " + names) + ")");
        }
    }
    return selected;
}

std::string TrackPlace(const InputSource& source, const TrackView& track) {
    return source.shown + ": track " + std::to_string(track.index) + " ('" + track.name + "')";
}

const std::string& Field(const XMPTemporalMetadataInfo& marker,
                         XMPTemporalMetadataInfo::_infoFieldEnum field) {
    return *marker.GetMarkerFieldPtr(field);
}

// Keeps the list's order: a=1 and b=2 give "a=1; b=2", and no parameters give an empty string.
std::string ParamsText(const XMPTemporalMetadataInfo& marker) {
    std::string out;
    for (const auto& p : marker.GetCuePointParamList()) {
        out += (out.empty() ? "" : "; ") + *p.GetKeyPtr() + "=" + *p.GetValuePtr();
    }
    return out;
}

// May be empty when name and comment both are: subtitles then drop the marker, while chapters
// number it. Line breaks are left in, so callers flatten or escape them as their format needs.
const std::string& LabelOf(const XMPTemporalMetadataInfo& marker) {
    const std::string& name = Field(marker, XMPTemporalMetadataInfo::kInfoField_Name);
    return name.empty() ? Field(marker, XMPTemporalMetadataInfo::kInfoField_Comment) : name;
}

}  // namespace detail

}  // namespace xmptemporal
