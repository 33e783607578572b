/*
 * Decides which tracks feed an output format that holds a single list of entries. A format is
 * first mapped to a preference; the tracks are then listed, by name if names were given, and
 * filtered by their effective type. A filter that matches nothing falls back to the whole list, so
 * a non-empty list never becomes an empty result. The functions keep no state: warnings are
 * appended to the caller's vector, and results are pointers to the caller's tracks, which must
 * outlive them.
 */
#include "exporters/TrackChoice.hpp"

#include <algorithm>

namespace xmptemporal {

namespace {

// Ignores case for ASCII letters only, so "Chapter" equals "chapter" whatever the locale; other
// bytes must match exactly. The sizes are compared first because this form of std::equal does not
// check where the second string ends.
bool SameType(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

bool Preferred(const TrackView& track, TrackPreference preference) {
    const std::string type = TrackTypeOf(track);
    switch (preference) {
        case TrackPreference::Chapters:
            return SameType(type, "Chapter");
        case TrackPreference::Speech:
            return SameType(type, "Speech") || SameType(type, "Subtitle");
        case TrackPreference::Every:
            break;
    }
    return true;
}

// Every needs no name here: it accepts each track, so the "no track is typed" warning that uses
// this text cannot arise for it.
const char* PreferredName(TrackPreference preference) {
    return preference == TrackPreference::Chapters ? "Chapter" : "Speech or Subtitle";
}

std::string Named(const std::vector<const TrackView*>& tracks) {
    std::string out;
    for (const TrackView* t : tracks) {
        const std::string type = TrackTypeOf(*t);
        out +=
            (out.empty() ? "'" : ", '") + t->name + "' (" + (type.empty() ? "no type" : type) + ")";
    }
    return out;
}

}  // namespace

TrackPreference PreferenceOf(Format format) {
    switch (format) {
        case Format::Chapters:
        case Format::PodcastChapters:
        case Format::Mp4chaps:
        case Format::Cue:
            return TrackPreference::Chapters;
        case Format::Srt:
        case Format::Vtt:
            return TrackPreference::Speech;
        default:
            return TrackPreference::Every;
    }
}

// Markers typed "Comment" and "comment" give "Comment", the first one's spelling; "Comment" and
// "Chapter" give "". A track with neither a type nor markers also gives "".
std::string TrackTypeOf(const TrackView& track) {
    if (!track.type.empty() || track.markers.empty()) {
        return track.type;
    }
    const auto typeOf = [](const MarkerView& m) -> const std::string& {
        return *m.info->GetMarkerFieldPtr(XMPTemporalMetadataInfo::kInfoField_MarkerType);
    };
    const std::string& first = typeOf(track.markers.front());
    for (const MarkerView& m : track.markers) {
        if (!SameType(typeOf(m), first)) {
            return "";
        }
    }
    return first;
}

std::vector<const TrackView*> ChooseOneListTracks(const TrackSet& tracks, const InputSource& source,
                                                  const std::vector<std::string>& trackNames,
                                                  TrackPreference preference,
                                                  const char* formatName,
                                                  std::vector<std::string>* warnings) {
    RenderOptions named;
    named.trackNames = trackNames;
    return ChooseOneListTracks(detail::SelectTracks(tracks, source, named), !trackNames.empty(),
                               source, preference, formatName, warnings);
}

std::vector<const TrackView*> ChooseOneListTracks(const std::vector<const TrackView*>& all,
                                                  bool named, const InputSource& source,
                                                  TrackPreference preference,
                                                  const char* formatName,
                                                  std::vector<std::string>* warnings) {
    // Named tracks skip both the type filter and the warnings. An empty list leaves here too,
    // otherwise it would be reported as having no track of the preferred type.
    if (named || all.empty()) {
        return all;
    }
    const std::string lead =
        "xmptemporal: warning: " + source.shown + ": --format " + std::string(formatName) + ": ";
    std::vector<const TrackView*> chosen;
    std::copy_if(all.begin(), all.end(), std::back_inserter(chosen),
                 [&](const TrackView* t) { return Preferred(*t, preference); });
    if (chosen.empty()) {
        warnings->push_back(lead + "no track is typed " + PreferredName(preference) +
                            "; every track is taken: " + Named(all) +
                            (all.size() > 1 ? "; choose with --track NAME\n" : "\n"));
        return all;
    }
    const std::string first = TrackTypeOf(*chosen.front());
    // Speech accepts two types, so one Speech and one Subtitle track count as mixed and bring the
    // warning. Under Every, an untyped track beside a typed one does too.
    const bool mixed = std::any_of(chosen.begin(), chosen.end(), [&](const TrackView* t) {
        return !SameType(TrackTypeOf(*t), first);
    });
    if (mixed) {
        warnings->push_back(lead + "tracks of different types are merged: " + Named(chosen) +
                            "; choose with --track NAME\n");
    }
    return chosen;
}

}  // namespace xmptemporal
