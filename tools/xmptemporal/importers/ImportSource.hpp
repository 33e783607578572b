// Internal header of the xmptemporal tool, not API: the markers that `import` reads from
// subtitles, transcripts, chapter lists, label files, tables and the tool's own JSON, before they
// become a track.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/StoredTree.hpp"
#include "time/TimeNotation.hpp"

namespace xmptemporal {

enum class SourceFormat {
    Srt,
    Vtt,
    Json,
    Csv,
    Tsv,
    Chapters,
    Audacity,
    PodcastChapters,
    Mp4chaps,
    Cue,
    Otio,
    Fcpxml,
    Edl,
};

// The names the command line takes, in help order.
std::vector<std::string> SourceFormatNames();
const char* SourceFormatName(SourceFormat f);
bool SourceFormatFromName(const std::string& name, SourceFormat* f);

// A time exactly as the source wrote it: value / perSecond seconds (1234 / 1000 for
// "00:00:01,234"; ticks / 254016000000 for the tool's JSON).
struct Moment {
    std::int64_t value = 0;
    std::int64_t perSecond = 1;
};

enum class Length {
    Point,   // no duration
    Closed,  // up to `end`
    Open,    // to the end of the media: an open duration
};

struct SourceMarker {
    int line = 0;  // where the entry starts in the source, for messages
    Moment start;
    Length length = Length::Point;
    Moment end;  // with Length::Closed; never before start
    std::string name;
    std::string comment;
    std::string type;
    std::string cuePointType;
    std::vector<std::pair<std::string, std::string>> params;
    std::string speaker;
    std::string probability;
    std::string location;
    std::string target;

    // The tool's JSON only: the rates each time was read at ({0, 0}: the track's), whether the
    // marker is stored from its later end, the stored texts, and what the record has no slot for.
    Rate startRate;
    Rate durationRate;
    bool reversed = false;
    std::optional<std::string> startText;
    std::optional<std::string> durationText;
    Json extra;
};

// What a source holds for one track.
struct SourceTrack {
    std::string name;          // empty: the format's own default
    std::string type;          // the track's type
    bool markersTyped = true;  // false: every marker takes the track's type
    bool speech = false;       // subtitles and transcripts
    std::vector<SourceMarker> markers;

    // Decimals of the finest time in the source, trailing zeros left out: the precision the
    // track keeps by default.
    int decimals = 0;
    // The tool's JSON: the track's rate as read, whether the packet stored one and its text,
    // (for other sources, a usable rate is the one their times are exact at: 75/1 for CD frames),
    // what the track's item holds beyond the library's record, and the prefixes that uses.
    bool lossless = false;
    Rate rate;
    std::optional<std::string> rateText;
    Json extra;
    Json namespaces;
    std::vector<std::string> notes;  // whole warning lines for standard error
};

// Malformed entries: an error naming the source and the line, or with skipping, a count.
class BadEntries {
  public:
    BadEntries(std::string shown, bool skip) : shown_(std::move(shown)), skip_(skip) {}
    // Raises InputError "SOURCE:LINE: why" unless entries are being skipped.
    void Report(int line, const std::string& why);
    std::size_t Count() const { return lines_.size(); }
    // "2 malformed entries skipped (lines 4, 9)", or empty when none was.
    std::string Summary() const;
    const std::string& Shown() const { return shown_; }
    // Whether malformed entries are skipped: a reader that cannot raise where it finds one (in
    // an XML reader's callback) keeps them for Report.
    bool Skipping() const { return skip_; }

  private:
    std::string shown_;
    bool skip_;
    std::vector<int> lines_;
};

struct SourceRequest {
    std::string track;           // --track: which track of a source that holds several
    bool speakerPrefix = false;  // --speaker-prefix: "Name: text" cue lines name their speaker
    std::string clip;            // --clip: the markers of the clips of this name, in their time
};

// Each format's reader. text is the whole source, a byte order mark already removed.
SourceTrack ReadSubRip(const std::string& text, const SourceRequest& request, BadEntries* bad);
SourceTrack ReadWebVtt(const std::string& text, const SourceRequest& request, BadEntries* bad);
SourceTrack ReadChapters(const std::string& text, BadEntries* bad);
// Whether a line is a chapter: a time (M:SS, H:MM:SS) and a title, either way round.
bool LooksLikeChapterLine(const std::string& line);
SourceTrack ReadAudacityLabels(const std::string& text, BadEntries* bad);
SourceTrack ReadRows(const std::string& text, bool tabs, const SourceRequest& request,
                     BadEntries* bad);
SourceTrack ReadJsonSource(const std::string& text, const SourceRequest& request, BadEntries* bad);
SourceTrack ReadPodcastChapters(const std::string& text, BadEntries* bad);
SourceTrack ReadMp4Chaps(const std::string& text, BadEntries* bad);
SourceTrack ReadCueSheet(const std::string& text, BadEntries* bad);
// An OpenTimelineIO file: one track for each track of XMP its markers carry, and one ("Markers")
// for the markers of other programs.
std::vector<SourceTrack> ReadOtio(const std::string& text, const SourceRequest& request,
                                  BadEntries* bad);
// A CMX 3600 edit decision list's locators, its timecodes at `rate` (--rate: the list does not
// say it); raises UsageError without one.
SourceTrack ReadEdl(const std::string& text, Rate rate, BadEntries* bad);
// FCPXML 1.8 to 1.11: the marker, chapter-marker and keyword ranges of a project's clips.
SourceTrack ReadFcpxml(const std::string& text, const SourceRequest& request, BadEntries* bad);
// Whether text's first entry line looks like mp4chaps ("HH:MM:SS.fff Title", or a "#" line).
bool LooksLikeMp4Chaps(const std::string& text);

// ---- Shared by the readers ---------------------------------------------------------------
namespace detail {

// "[-]I[.F]" (and, for JSON numbers, an exponent "e[+-]N") as an exact Moment; *decimals
// receives the digits after the point, trailing zeros left out. False for other text, or more
// than 18 digits.
bool ParseSeconds(const std::string& text, Moment* out, int* decimals);
// Splits text into lines without their ends ("\n" or "\r\n").
std::vector<std::string> Lines(const std::string& text);
std::string Trimmed(const std::string& s);
// Whether a is not later than b.
bool NotAfter(const Moment& a, const Moment& b);
// Whether every text of the marker is UTF-8 that XML can carry; false, with why, naming the
// field and the character, when one is not.
bool XmlText(const SourceMarker& m, std::string* why);
// a + b, exactly; false when it does not fit.
bool Sum(const Moment& a, const Moment& b, Moment* out);
// A clock time "[H:]MM:SS[.,]fff" as an exact Moment. hoursNeeded: SRT always writes the hours;
// WebVTT leaves them out under an hour. Minutes and seconds go to 59, hours to a million.
bool ParseClock(const std::string& s, bool hoursNeeded, Moment* out, int* decimals);
// The rate for markers read at several rates: `preferred` when every time falls on its frames,
// else whole frames of the least rate that holds every time exactly (120000/1 for 24/1 and
// 30000/1001) when there is one up to the tick rate, else `preferred` (times then round).
Rate RateHolding(const std::vector<SourceMarker>& markers, Rate preferred);
// Each marker lasts until the next one (in start order) starts; the last one keeps its length.
void EndAtNextStart(SourceTrack* track);
// The whole text as JSON; raises InputError "SOURCE:LINE: not JSON: why".
Json ParseJsonText(const std::string& text, const BadEntries& bad);
// A marker object of the tool's JSON (`tracks --format json`), and a track object's name, type,
// frameRate and extra (not its markers); false, with why, when it is malformed.
bool JsonMarker(const Json& j, SourceMarker* m, std::string* why);
bool LosslessTrackOf(const Json& t, SourceTrack* track, std::string* why);

}  // namespace detail

}  // namespace xmptemporal
