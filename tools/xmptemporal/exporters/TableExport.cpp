// One row a marker: aligned tables for a terminal, csv and tsv for everything else.
#include <algorithm>

#include "exporters/ExportFormats.hpp"
#include "text/Table.hpp"

namespace xmptemporal {

namespace {

using detail::AppendRow;
using detail::TableCell;
using Info = XMPTemporalMetadataInfo;

// Columns of a marker row, in order; csv and tsv put file (several files only), track and
// track_type before them.
enum Column {
    // kStart, kDuration and kEnd must stay the first three, because RenderTable marks the columns
    // from 0 up to kEnd as kept whatever they hold. kColumnCount must stay last, since it sizes
    // both name lists and each row that Cells builds.
    kStart,
    kDuration,
    kEnd,
    kName,
    kComment,
    kType,
    kCuePointType,
    kParams,
    kSpeaker,
    kProbability,
    kLocation,
    kTarget,
    kColumnCount
};
// Names are matched to columns by position alone, so a new column needs its name at the same place
// in the enum, here and in kTableNames. A name left out would leave a null pointer at the end of
// the array, and a std::string cannot be built from that.
const char* const kRowsNames[kColumnCount] = {
    "start",          "duration",         "end",     "name",        "comment",  "type",
    "cue_point_type", "cue_point_params", "speaker", "probability", "location", "target"};
const char* const kTableNames[kColumnCount] = {"START",   "DURATION",    "END",       "NAME",
                                               "COMMENT", "TYPE",        "CUE POINT", "PARAMETERS",
                                               "SPEAKER", "PROBABILITY", "LOCATION",  "TARGET"};

// The cells of one marker; open durations and ends are `open`.
std::vector<std::string> Cells(const Info& m, const TimeWriter& tw, const std::string& open) {
    std::vector<std::string> c(kColumnCount);
    const std::int64_t start = m.GetStartTime();
    const std::int64_t duration = m.GetDuration();
    c[kStart] = tw.Write(start);
    // TIME_UNSPECIFIED stands for an open duration and is no length, so it is tested before the
    // value reaches WriteLength, and again before EndOf for the end column.
    c[kDuration] =
        duration == XMPDocOpsTemporal::TIME_UNSPECIFIED ? open : tw.WriteLength(duration);
    c[kEnd] =
        duration == XMPDocOpsTemporal::TIME_UNSPECIFIED ? open : tw.Write(EndOf(start, duration));
    c[kName] = detail::Field(m, Info::kInfoField_Name);
    c[kComment] = detail::Field(m, Info::kInfoField_Comment);
    c[kType] = detail::Field(m, Info::kInfoField_MarkerType);
    c[kCuePointType] = detail::Field(m, Info::kInfoField_CuePointType);
    c[kParams] = detail::ParamsText(m);
    c[kSpeaker] = detail::Field(m, Info::kInfoField_Speaker);
    c[kProbability] = detail::Field(m, Info::kInfoField_Probability);
    c[kLocation] = detail::Field(m, Info::kInfoField_Location);
    c[kTarget] = detail::Field(m, Info::kInfoField_Target);
    return c;
}

// The line above a track's table. A track called Beats at index 2, with neither type nor rate and
// with one marker, gives "Track 2 'Beats': no type, no frame rate, 1 marker".
std::string TrackHeading(const TrackView& t) {
    std::string s = "Track " + std::to_string(t.index) + " '" + t.name + "': ";
    s += t.type.empty() ? "no type" : "type " + t.type;
    // rateText is dereferenced only when the stored rate is usable, so a TrackView with a usable
    // rate must carry its text as well.
    s += t.storedRate.Usable() ? ", rate " + RateText(t.storedRate) + " (" + *t.rateText + ")"
                               : ", no frame rate";
    s += ", " + std::to_string(t.markers.size()) +
         (t.markers.size() == 1 ? " marker\n" : " markers\n");
    return s;
}

void RenderTable(const std::vector<const TrackView*>& tracks, const InputSource& source,
                 const RenderOptions& options, Rendered* rendered) {
    std::string& out = rendered->out;
    if (options.severalFiles) {
        out += "==> " + source.shown + " <==\n";
    }
    if (tracks.empty()) {
        out += "No tracks.\n";
    }
    bool first = true;
    for (const TrackView* t : tracks) {
        // Each track gets its own writer, because the track's stored rate is one of its inputs and
        // may differ from the previous track's.
        const TimeWriter tw(options.time, t->storedRate, detail::TrackPlace(source, *t));
        out += first ? "" : "\n";
        first = false;
        out += TrackHeading(*t);
        // A track without markers keeps its heading, which then says "0 markers", and gets no
        // column heads.
        if (t->markers.empty()) {
            continue;
        }
        std::vector<std::vector<std::string>> rows;
        rows.reserve(t->markers.size());
        for (const MarkerView& m : t->markers) {
            std::vector<std::string> cells = Cells(*m.info, tw, "open");
            for (std::string& c : cells) {
                // Done here and not in Cells, because RenderRows uses the same cells for csv and
                // tsv and needs them without the table's treatment.
                c = TableCell(c);
            }
            rows.push_back(std::move(cells));
        }
        // Times always; other columns only when some marker has a value there.
        std::vector<bool> keptAlways(kColumnCount, false);
        // The end of the filled range is exclusive, hence the + 1: with kEnd at 2, columns 0, 1
        // and 2 are set.
        std::fill(keptAlways.begin(), keptAlways.begin() + kEnd + 1, true);
        detail::AppendAligned(&out,
                              std::vector<std::string>(kTableNames, kTableNames + kColumnCount),
                              rows, keptAlways);
    }
}

}  // namespace

std::string RowsHeader(const RenderOptions& options) {
    // Empty for a table, since RenderTable writes column heads for each track that has markers.
    if (options.format != Format::Csv && options.format != Format::Tsv) {
        return std::string();
    }
    // The leading names must follow the order in which RenderRows pushes its cells: file when
    // there are several, then track and track_type. RenderRows writes no header itself, so the
    // caller has to put this line before the first row.
    std::vector<std::string> names;
    if (options.severalFiles) {
        names.push_back("file");
    }
    names.push_back("track");
    names.push_back("track_type");
    names.insert(names.end(), kRowsNames, kRowsNames + kColumnCount);
    std::string out;
    AppendRow(&out, names, options.format == Format::Csv);
    return out;
}

namespace detail {

void RenderRows(const std::vector<const TrackView*>& tracks, const InputSource& source,
                const RenderOptions& options, Rendered* rendered) {
    // A track that counts milliseconds or samples gives timecodes of as many frames a second,
    // which no video has: say so, once a track, rather than print 00:00:01:200 unexplained.
    constexpr std::int64_t kFastestVideo = 120;
    for (const TrackView* t : tracks) {
        const Rate r = t->storedRate;
        // Only the track's own rate is questioned: a usable rate given in the options silences the
        // note. The comparison is multiplied out to stay in integers. 1000/1 warns, as 1000 > 120,
        // while 120000/1001 does not, as 120000 is below 120 * 1001 = 120120.
        if (options.time.notation == TimeNotation::Timecode && !options.time.rate.Usable() &&
            r.Usable() && r.num > kFastestVideo * r.den) {
            rendered->notes.push_back("xmptemporal: warning: " + TrackPlace(source, *t) +
                                      ": its timecodes count frames at its rate, " + RateText(r) +
                                      ", which is no video rate; give the clip's with --rate "
                                      "(25, 30000/1001)\n");
        }
    }
    if (options.format == Format::Table) {
        RenderTable(tracks, source, options, rendered);
        return;
    }
    const bool csv = options.format == Format::Csv;
    for (const TrackView* t : tracks) {
        const TimeWriter tw(options.time, t->storedRate, TrackPlace(source, *t));
        for (const MarkerView& m : t->markers) {
            std::vector<std::string> cells;
            if (options.severalFiles) {
                cells.push_back(source.shown);
            }
            cells.push_back(t->name);
            cells.push_back(t->type);
            // An open duration or end is an empty cell here, where the table says "open", so that
            // these columns hold times or nothing.
            std::vector<std::string> marker = Cells(*m.info, tw, "");
            cells.insert(cells.end(), marker.begin(), marker.end());
            AppendRow(&rendered->out, cells, csv);
        }
    }
}

}  // namespace detail

}  // namespace xmptemporal
