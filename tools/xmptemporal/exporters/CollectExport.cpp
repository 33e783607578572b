// `collect`'s formats: one row or object a record (a level or a marker, with its level, its
// track, its mapped and clipped times and its mapping), and the timeline formats from the
// markers as the window shows them.
#include "cli/Errors.hpp"
#include "document/Collection.hpp"
#include "exporters/MarkerJson.hpp"
#include "exporters/TrackChoice.hpp"
#include "text/JsonText.hpp"
#include "text/Table.hpp"

namespace xmptemporal {

namespace {

using detail::Dump;
using detail::Field;
using detail::Seconds;
using detail::SetText;
using Info = XMPTemporalMetadataInfo;

// Indexes into one record's cells, and the order of the columns. The two name arrays below and
// Cells follow this order, and kColumnCount must stay last because it sizes all three. A column
// added here without a name in both arrays leaves a null pointer there, which the loops over the
// names dereference. RenderRows also relies on kMapping being the last of the columns it marks as
// always kept.
enum Column {
    kForm,
    kName,
    kLevel,
    kTrack,
    kTrackType,
    kStart,
    kDuration,
    kEnd,
    kClippedStart,
    kClippedDuration,
    kClippedEnd,
    kMapping,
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
// Header names of csv and tsv, read by CollectionRowsHeader. These formats print every column, so
// unlike the table's names none may be empty to hide one.
const char* const kRowsNames[kColumnCount] = {"form",           "name",
                                              "level",          "track",
                                              "track_type",     "start",
                                              "duration",       "end",
                                              "clipped_start",  "clipped_duration",
                                              "clipped_end",    "mapping",
                                              "comment",        "type",
                                              "cue_point_type", "cue_point_params",
                                              "speaker",        "probability",
                                              "location",       "target"};
// The table leaves out what a column beside it says: the track's type and the durations.
const char* const kTableNames[kColumnCount] = {
    "FORM",      "NAME",       "LEVEL",   "TRACK",       "",         "START",   "",
    "END",       "CLIP START", "",        "CLIP END",    "MAPPING",  "COMMENT", "TYPE",
    "CUE POINT", "PARAMETERS", "SPEAKER", "PROBABILITY", "LOCATION", "TARGET"};

// Any form other than the marker form counts as a level, here and wherever a record is labelled.
bool IsMarker(const Info& r) {
    return r.GetInfoForm() == Info::kInfoForm_MarkerReportback;
}

// Start, duration and end cells of a range; a range to the open end says so in its duration
// and end.
void RangeCells(std::int64_t start, std::int64_t duration, const TimeWriter& tw,
                std::string* startCell, std::string* durationCell, std::string* endCell) {
    // The end decides whether a range is open, not the duration: a start of 8 s with a duration
    // that reaches the last tick is as open as one whose duration is itself unspecified. The start
    // is written either way.
    const std::int64_t end = EndOf(start, duration);
    *startCell = tw.Write(start);
    *durationCell = end == XMPDocOpsTemporal::TIME_UNSPECIFIED ? "open" : tw.WriteLength(duration);
    *endCell = end == XMPDocOpsTemporal::TIME_UNSPECIFIED ? "open" : tw.Write(end);
}

// Level records carry no mapped times of their own: where the level lies is their clipped
// range.
std::vector<std::string> Cells(const Info& r, const TimeWriter& tw) {
    // All cells begin empty, so a level's start, duration and end stay blank instead of showing a
    // number, and the row still has its full count of cells.
    std::vector<std::string> c(kColumnCount);
    c[kForm] = IsMarker(r) ? "marker" : "level";
    c[kName] = Field(r, Info::kInfoField_Name);
    c[kLevel] = Field(r, Info::kInfoField_ReportedContainingInstanceID);
    c[kTrack] = Field(r, Info::kInfoField_ReportedTrackName);
    c[kTrackType] = Field(r, Info::kInfoField_ReportedTrackType);
    if (IsMarker(r)) {
        RangeCells(r.GetStartTime(), r.GetDuration(), tw, &c[kStart], &c[kDuration], &c[kEnd]);
    }
    RangeCells(r.GetReportedClippedStartTime(), r.GetReportedClippedDuration(), tw,
               &c[kClippedStart], &c[kClippedDuration], &c[kClippedEnd]);
    c[kMapping] = Field(r, Info::kInfoField_ReportedPartMapping);
    c[kComment] = Field(r, Info::kInfoField_Comment);
    c[kType] = Field(r, Info::kInfoField_MarkerType);
    c[kCuePointType] = Field(r, Info::kInfoField_CuePointType);
    c[kParams] = detail::ParamsText(r);
    c[kSpeaker] = Field(r, Info::kInfoField_Speaker);
    c[kProbability] = Field(r, Info::kInfoField_Probability);
    c[kLocation] = Field(r, Info::kInfoField_Location);
    c[kTarget] = Field(r, Info::kInfoField_Target);
    return c;
}

// Rows and heading are written in the timeline's one rate. The rates that a marker's own texts
// were read in appear only in the JSON formats.
TimeWriter Writer(const Collection& c, const InputSource& source, const RenderOptions& options) {
    return TimeWriter(options.time, c.timelineRate, source.shown + ": the timeline");
}

// Two upper-case digits at least, so 5 gives "0x05" and 47 gives "0x2F". An unsigned char needs no
// more than two, which keeps the text within the buffer.
std::string Hex(unsigned char options) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", options);
    return buf;
}

// "Window 8.000000 to 32.000000, options 0x2F (...): 14 records"
std::string Heading(const Collection& c, const TimeWriter& tw) {
    // A window may be given backwards. A start of 32 s with a duration of -24 s gets a lower bound
    // of 8 s and a duration of 24 s, so it prints as 8 to 32. The unspecified duration is tested
    // first, since it marks an open end and is not a length to negate.
    std::int64_t lower = c.start;
    std::int64_t duration = c.duration;
    if (duration != XMPDocOpsTemporal::TIME_UNSPECIFIED && duration < 0) {
        lower = EndOf(c.start, duration);
        duration = -duration;
    }
    const std::int64_t upper = EndOf(lower, duration);
    std::string s = "Window " + tw.Write(lower) +
                    (upper == XMPDocOpsTemporal::TIME_UNSPECIFIED ? " to the open end"
                                                                  : " to " + tw.Write(upper));
    // The names come from CollectOptionNames while the hex value shows the raw bits, so "none"
    // means that no name came back for the value.
    std::string names;
    for (const std::string& n : CollectOptionNames(c.options)) {
        names += (names.empty() ? "" : ", ") + n;
    }
    s += ", options " + Hex(c.options) + " (" + (names.empty() ? "none" : names) + "): ";
    s += std::to_string(c.records.size()) + (c.records.size() == 1 ? " record\n" : " records\n");
    return s;
}

// Csv and tsv append bare rows, as their column names come from CollectionRowsHeader; the table
// carries its own heading and column titles. Both take their cells from Cells, so a change there
// shows in all three formats.
void RenderRows(const Collection& c, const InputSource& source, const RenderOptions& options,
                Rendered* rendered) {
    const TimeWriter tw = Writer(c, source, options);
    std::string& out = rendered->out;
    if (options.format != Format::Table) {
        const bool csv = options.format == Format::Csv;
        for (const Info* r : c.records) {
            std::vector<std::string> cells;
            // The file goes in front of the record's cells under the same condition as in
            // CollectionRowsHeader. The two must change together, or each value would sit one
            // column away from its name.
            if (options.severalFiles) {
                cells.push_back(source.shown);
            }
            std::vector<std::string> record = Cells(*r, tw);
            cells.insert(cells.end(), record.begin(), record.end());
            detail::AppendRow(&out, cells, csv);
        }
        return;
    }
    if (options.severalFiles) {
        out += "==> " + source.shown + " <==\n";
    }
    out += Heading(c, tw);
    // A table without records ends after its heading, which already says "0 records"; no column
    // titles are printed.
    if (c.records.empty()) {
        return;
    }
    // Three parallel lists, one entry for each column that has a table name. The track's type and
    // both durations have an empty name and drop out, which leaves 17 of the 20. FORM to MAPPING
    // are marked as always kept, and the columns from COMMENT on are not.
    std::vector<std::string> headings;
    std::vector<bool> keptAlways;
    std::vector<int> columns;
    for (int k = 0; k < kColumnCount; ++k) {
        if (*kTableNames[k] != '\0') {
            columns.push_back(k);
            headings.push_back(kTableNames[k]);
            keptAlways.push_back(k <= kMapping);
        }
    }
    std::vector<std::vector<std::string>> rows;
    rows.reserve(c.records.size());
    for (const Info* r : c.records) {
        const std::vector<std::string> cells = Cells(*r, tw);
        std::vector<std::string> row;
        // Cells are picked by the same index list that chose the titles, so position n of a row
        // belongs to title n even though columns were left out.
        for (int k : columns) {
            row.push_back(detail::TableCell(cells[k]));
        }
        rows.push_back(std::move(row));
    }
    detail::AppendAligned(&out, headings, rows, keptAlways);
}

// ---- json and jsonl ---------------------------------------------------------------------

Json Length(std::int64_t ticks) {
    // Serves the window's start as well as its duration: plain ticks and seconds, without a rate
    // and without turning an open end into null.
    return Json{{"ticks", ticks}, {"seconds", Seconds(ticks)}};
}

// One record's JSON, its members always the same and in the same order. The object is built
// once and its values replaced for each record, so that a record costs few allocations.
class RecordWriter {
  public:
    // Creates each member once and gives it the shape that Fill writes into. The members first
    // hold an empty text, then the ones that are objects or arrays are replaced under the same
    // key.
    RecordWriter() {
        for (const char* key : {"form",         "name",
                                "level",        "componentInstanceID",
                                "track",        "start",
                                "duration",     "end",
                                "clippedStart", "clippedDuration",
                                "clippedEnd",   "mapping",
                                "comment",      "type",
                                "cuePointType", "cuePointParams",
                                "speaker",      "probability",
                                "location",     "target"}) {
            j_[key] = "";
        }
        j_["track"] = Json{{"name", ""}, {"type", ""}};
        for (const char* time : {"start", "duration"}) {
            // The rate needs its two elements from the beginning, because SetRated assigns to them
            // by index. Only start and duration have a rate; the times in the next loop are
            // computed or clipped ones.
            j_[time] = Json{{"ticks", 0}, {"rate", Json::array({0, 0})}, {"seconds", nullptr}};
        }
        for (const char* time : {"end", "clippedStart", "clippedDuration", "clippedEnd"}) {
            j_[time] = Json{{"ticks", 0}, {"seconds", nullptr}};
        }
        j_["cuePointParams"] = Json::array();
    }

    // Returns the shared object, so the result must be dumped before the next call overwrites it.
    // Each member has to be set on every call, even to an empty text, or a record would show the
    // value of the one before. A level gets its start, duration and end here too, where the rows
    // leave them blank.
    const Json& Fill(const Info& r) {
        SetText(&j_["form"], IsMarker(r) ? "marker" : "level");
        detail::FillMarkerTexts(&j_, r);
        SetText(&j_["level"], Field(r, Info::kInfoField_ReportedContainingInstanceID));
        SetText(&j_["componentInstanceID"], Field(r, Info::kInfoField_ComponentMetadataInstanceId));
        SetText(&j_["mapping"], Field(r, Info::kInfoField_ReportedPartMapping));
        Json& track = j_["track"];
        SetText(&track["name"], Field(r, Info::kInfoField_ReportedTrackName));
        SetText(&track["type"], Field(r, Info::kInfoField_ReportedTrackType));
        SetRated(&j_["start"], r.GetStartTime(), r.GetStartTimeFrameRateNumerator(),
                 r.GetStartTimeFrameRateDenominator());
        SetRated(&j_["duration"], r.GetDuration(), r.GetDurationFrameRateNumerator(),
                 r.GetDurationFrameRateDenominator());
        // Ends go through SetPoint, so an open one has null ticks. Starts and durations go through
        // SetLength and keep their tick number, whatever it is.
        SetPoint(&j_["end"], EndOf(r.GetStartTime(), r.GetDuration()));
        SetLength(&j_["clippedStart"], r.GetReportedClippedStartTime());
        SetLength(&j_["clippedDuration"], r.GetReportedClippedDuration());
        SetPoint(&j_["clippedEnd"],
                 EndOf(r.GetReportedClippedStartTime(), r.GetReportedClippedDuration()));
        return j_;
    }

  private:
    static void SetLength(Json* t, std::int64_t ticks) {
        (*t)["ticks"] = ticks;
        (*t)["seconds"] = Seconds(ticks);
    }
    // A point of the timeline; the last tick is the open end.
    static void SetPoint(Json* t, std::int64_t ticks) {
        (*t)["ticks"] = ticks == XMPDocOpsTemporal::TIME_UNSPECIFIED ? Json(nullptr) : Json(ticks);
        (*t)["seconds"] = Seconds(ticks);
    }
    // A time with the rate its text was read in.
    static void SetRated(Json* t, std::int64_t ticks, std::int64_t num, std::int64_t den) {
        SetLength(t, ticks);
        Json& rate = (*t)["rate"];
        rate[0] = num;
        rate[1] = den;
    }

    Json j_ = Json::object();
};

void RenderJson(const Collection& c, const InputSource& source, const RenderOptions& options,
                Rendered* rendered) {
    if (options.format == Format::Jsonl) {
        // The record's own members follow the file in the same object.
        std::string prefix = Dump(Json{{"file", source.path}}, -1);
        prefix.back() = ',';
        RecordWriter writer;
        for (const Info* r : c.records) {
            rendered->out.append(prefix).append(Dump(writer.Fill(*r), -1), 1, std::string::npos) +=
                '\n';
        }
        return;
    }
    Json doc = Json::object();
    doc["file"] = source.path;
    // The window is given as it was asked for: a negative duration stays negative here, while the
    // table's heading turns it round.
    doc["window"] = Json{{"start", Length(c.start)}, {"duration", Length(c.duration)}};
    doc["options"] = Json{{"value", c.options}, {"names", CollectOptionNames(c.options)}};
    // The array is left empty so that the frame can be dumped alone. With no records that dump is
    // already the whole document; otherwise it is split and the records are written between the
    // two parts.
    doc["records"] = Json::array();
    // One record dumped at a time: a collection of many markers never sits in memory as one
    // tree.
    const std::string docDump = Dump(doc, 2);
    std::string& out = rendered->out;
    if (c.records.empty()) {
        out += docDump + "\n";
        return;
    }
    const detail::Around around = detail::Split(docDump, 1);
    out += around.before;
    RecordWriter writer;
    detail::JsonAppender dump(&out);
    // Each record is appended to the output before the writer is filled again, which is what makes
    // sharing one object work. The comma follows every record but the last, so three records get
    // two.
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        out += '\n';
        dump.Indented(writer.Fill(*c.records[i]), 2);
        if (i + 1 < c.records.size()) {
            out += ',';
        }
    }
    out += around.after + "\n";
}

// ---- The timeline formats ---------------------------------------------------------------

// The markers as the window shows them (their clipped ranges, earlier end first), one list a
// track of a level, in the order the records first name them.
void RenderTimelineOf(const Collection& c, const InputSource& source, const RenderOptions& options,
                      Rendered* rendered) {
    // Edl is refused before any list is built when the timeline's rate is unusable. The other
    // timeline formats go on without one.
    if (options.format == Format::Edl && !c.timelineRate.Usable()) {
        throw InputError(source.shown +
                         ": the timeline has no frame rate; give one with --rate for --format edl");
    }
    // Copies of the marker records with their clipped times in place of their own. The views made
    // below point into this vector, so it must not grow once they are made and must live until
    // RenderTimeline returns.
    std::vector<Info> shown;
    std::vector<std::pair<std::string, std::string>> keys;  // level and track of each list
    std::vector<std::string> types;                         // of each list
    // For each entry of shown, the position of its list in keys.
    std::vector<std::size_t> listOf;
    shown.reserve(c.records.size());
    for (const Info* r : c.records) {
        if (!IsMarker(*r)) {
            continue;
        }
        const std::int64_t start = r->GetReportedClippedStartTime();
        std::int64_t duration = r->GetReportedClippedDuration();
        // A clipped range that reaches the last tick may still have an ordinary number as its
        // duration. It is replaced by the unspecified value, so that the copy says outright that
        // it is open.
        if (EndOf(start, duration) == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
            duration = XMPDocOpsTemporal::TIME_UNSPECIFIED;
        }
        shown.emplace_back(Field(*r, Info::kInfoField_Name).c_str(),
                           Field(*r, Info::kInfoField_Comment).c_str(), start, duration,
                           Field(*r, Info::kInfoField_MarkerType).c_str(),
                           Field(*r, Info::kInfoField_Location).c_str(),
                           Field(*r, Info::kInfoField_Target).c_str(),
                           Field(*r, Info::kInfoField_CuePointType).c_str(),
                           r->GetCuePointParamList(), Field(*r, Info::kInfoField_Speaker).c_str(),
                           Field(*r, Info::kInfoField_Probability).c_str());
        // The level is part of the key, so tracks of the same name in two levels give two lists.
        // Records that share level and name share a list, whose type is taken from the first of
        // them.
        const std::pair<std::string, std::string> key{
            Field(*r, Info::kInfoField_ReportedContainingInstanceID),
            Field(*r, Info::kInfoField_ReportedTrackName)};
        const auto at = std::find(keys.begin(), keys.end(), key);
        // Taken before the push, which may invalidate the iterator. For a new key the search stops
        // at the end, and that distance is the position the key is about to get: with two keys
        // present, a third gets 2.
        listOf.push_back(static_cast<std::size_t>(at - keys.begin()));
        if (at == keys.end()) {
            keys.push_back(key);
            types.push_back(Field(*r, Info::kInfoField_ReportedTrackType));
        }
    }
    // Stand-alone views with no library track behind them: the track pointer stays null and the
    // index is just the list's place, counted from 1. Both rates are the timeline's, since the
    // clipped times lie on the timeline.
    std::vector<TrackView> lists(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        lists[k].index = static_cast<int>(k + 1);
        lists[k].name = keys[k].second;
        lists[k].type = types[k];
        lists[k].rate = c.timelineRate;
        lists[k].storedRate = c.timelineRate;
    }
    // Runs only after shown is complete, so the addresses taken here stay valid. Within a list the
    // markers keep the order of the records.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        std::vector<MarkerView>& markers = lists[listOf[i]].markers;
        markers.emplace_back();
        markers.back().info = &shown[i];
    }
    std::vector<const TrackView*> all;
    for (const TrackView& t : lists) {
        all.push_back(&t);
    }
    // The lists then go the way of ordinary tracks: a choice by the format's preference, told
    // whether tracks were named in the options, then the shared timeline renderer. Remarks on the
    // choice land in the notes, not in the output.
    detail::RenderTimeline(
        ChooseOneListTracks(all, !options.trackNames.empty(), source, PreferenceOf(options.format),
                            FormatName(options.format), &rendered->notes),
        source, options, rendered);
}

}  // namespace

// Gives the one header line of csv and tsv, apart from RenderCollection, so that it need not be
// repeated for each collection. Other formats get an empty text.
std::string CollectionRowsHeader(const RenderOptions& options) {
    if (options.format != Format::Csv && options.format != Format::Tsv) {
        return std::string();
    }
    std::vector<std::string> names;
    if (options.severalFiles) {
        names.push_back("file");
    }
    names.insert(names.end(), kRowsNames, kRowsNames + kColumnCount);
    std::string out;
    detail::AppendRow(&out, names, options.format == Format::Csv);
    return out;
}

// Formats not listed here count as timeline formats, so a new row or object format needs its own
// case, or its levels would be dropped and its markers sent to the timeline renderer.
void RenderCollection(const Collection& collection, const InputSource& source,
                      const RenderOptions& options, Rendered* rendered) {
    switch (options.format) {
        case Format::Table:
        case Format::Csv:
        case Format::Tsv:
            RenderRows(collection, source, options, rendered);
            return;
        case Format::Json:
        case Format::Jsonl:
            RenderJson(collection, source, options, rendered);
            return;
        default:
            RenderTimelineOf(collection, source, options, rendered);
            return;
    }
}

}  // namespace xmptemporal
