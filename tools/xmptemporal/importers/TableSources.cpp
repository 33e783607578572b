// Tables of one marker a row: csv (RFC 4180 quoting, a field may span lines) and tsv (backslash
// escapes), under a header row naming the columns, as `tracks --format csv` and `tsv` write them.
#include <algorithm>
#include <map>
#include <set>

#include "cli/Errors.hpp"
#include "exporters/ExportFormats.hpp"
#include "importers/ImportSource.hpp"

namespace xmptemporal {

namespace {

using detail::Trimmed;

// Carries one table row from either splitter to ReadRows, so that ReadRows handles columns and
// cells without knowing whether the text was csv or tsv. The line is the one the row starts on and
// serves for messages. The splitters have no BadEntries at hand, so a splitting error travels in
// the row, and ReadRows must look at it before it uses the fields.
struct Row {
    int line = 0;
    std::vector<std::string> fields;
    std::string error;  // a row that cannot be split into fields
};

// Splits csv text into rows; a quoted field keeps its commas, quotes ("") and line breaks.
std::vector<Row> CsvRows(const std::string& text) {
    // A single pass over the bytes, with one turn of the outer loop per row. A quote opens a
    // quoted field only while the field is still empty, so in 5" disk the quote is plain text.
    // Errors do not stop the scan, which keeps the later rows and their line numbers right.
    std::vector<Row> rows;
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        Row row;
        row.line = line;
        std::string field;
        bool quoted = false;
        bool ended = false;
        while (i < text.size() && !ended) {
            const char c = text[i];
            if (quoted) {
                // A doubled quote must be tested before a single one, or "a""b" would end its
                // field at the second quote instead of giving a"b.
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    i += 2;
                } else if (c == '"') {
                    quoted = false;
                    ++i;
                    if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                        row.error = "text after a closing quote";
                    }
                } else {
                    // Line breaks inside quotes count too, so the rows after a field that spans
                    // lines still report their true line.
                    line += c == '\n' ? 1 : 0;
                    field += c;
                    ++i;
                }
                continue;
            }
            if (c == '"' && field.empty()) {
                quoted = true;
                ++i;
            } else if (c == ',') {
                row.fields.push_back(std::move(field));
                field.clear();
                ++i;
            } else if (c == '\n' || c == '\r') {
                // CR LF is one line break: both bytes are taken at once, or the LF left over would
                // count as a further line.
                i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
                ++line;
                ended = true;
            } else {
                field += c;
                ++i;
            }
        }
        // Only the end of the text leaves a quote open here, so this row has swallowed everything
        // after its opening quote.
        if (quoted) {
            row.error = "a quoted field is not closed";
        }
        // The last field has no comma after it and is added here; "a," thus gives two fields, the
        // second one empty.
        row.fields.push_back(std::move(field));
        // A blank line comes out as one empty field and is dropped, unless it carries an error
        // that still has to be reported.
        if (!(row.fields.size() == 1 && row.fields[0].empty() && row.error.empty())) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Undoes the tsv escapes of one field. It only ever sets *ok to false, so the caller must start it
// as true; on failure the text returned stops before the bad escape.
std::string TsvUnescaped(const std::string& s, bool* ok) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash at the very end reads as '\0' here, which falls to the default case like any
        // unknown escape.
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        switch (next) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                *ok = false;
                return out;
        }
        ++i;
    }
    return out;
}

// Splits on tabs first and undoes the escapes after, so an escaped tab (a backslash and a t) stays
// inside its field. Empty lines make no row but still count in the line numbers.
std::vector<Row> TsvRows(const std::string& text) {
    std::vector<Row> rows;
    const std::vector<std::string> lines = detail::Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        Row row;
        row.line = static_cast<int>(i + 1);
        std::size_t from = 0;
        for (;;) {
            const std::size_t tab = lines[i].find('\t', from);
            bool ok = true;
            // With no tab left, tab is npos and the length is larger than the rest of the line,
            // which substr cuts down to what is there.
            row.fields.push_back(TsvUnescaped(lines[i].substr(from, tab - from), &ok));
            if (!ok) {
                row.error = "a backslash that escapes nothing (give \\\\, \\t, \\n or \\r)";
            }
            if (tab == std::string::npos) {
                break;
            }
            from = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The columns a table may have: those `tracks` writes in csv and tsv, a file column included.
std::vector<std::string> KnownColumns() {
    // The names are taken from the exporter's own header, so a column added there is known here
    // too, without a second list to maintain.
    RenderOptions options;
    options.format = Format::Tsv;
    options.severalFiles = true;
    const std::string header = RowsHeader(options);
    std::vector<std::string> names;
    std::size_t from = 0;
    for (std::size_t tab = header.find('\t'); from < header.size(); tab = header.find('\t', from)) {
        // The last column ends one character before the end of the header, which leaves out its
        // line break: "start\tname\n" gives start and name. After it, from equals the size and the
        // loop stops.
        const std::size_t to = tab == std::string::npos ? header.size() - 1 : tab;
        names.push_back(header.substr(from, to - from));
        from = to + 1;
    }
    return names;
}

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 text pass through unchanged.
std::string Lowered(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return s;
}

// "key=value; key=value", as the tables write cue point parameters.
bool ParseParams(const std::string& text,
                 std::vector<std::pair<std::string, std::string>>* params) {
    // An empty cell is a marker without parameters, not a malformed one.
    if (text.empty()) {
        return true;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t sep = text.find("; ", from);
        const std::string item = text.substr(from, sep - from);
        // The first '=' ends the key, so "a=b=c" gives the key a and the value b=c. An item with
        // no '=' fails, and so does the empty one after a trailing "; ". Pairs read before a
        // failure stay in params.
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        params->emplace_back(item.substr(0, eq), item.substr(eq + 1));
        if (sep == std::string::npos) {
            return true;
        }
        from = sep + 2;
    }
}

}  // namespace

// Works in three steps: map the header's names to column indexes, settle which track to take, then
// build a marker from each remaining row. Trouble with the table as a whole throws InputError
// whatever BadEntries is set to; trouble with one row goes to bad->Report, which either throws or
// returns, and then the row is left out.
SourceTrack ReadRows(const std::string& text, bool tabs, const SourceRequest& request,
                     BadEntries* bad) {
    std::vector<Row> rows = tabs ? TsvRows(text) : CsvRows(text);
    if (rows.empty()) {
        throw InputError(bad->Shown() +
                         ": no header row; the first row names the columns "
                         "(start and name at least)");
    }
    const Row& header = rows[0];
    const std::vector<std::string> known = KnownColumns();
    std::map<std::string, int> where;
    SourceTrack track;
    track.name = "Markers";
    // A transcript's table calls the name "text"; with no name column it stands for one.
    bool textIsName = false;
    // The whole header is searched before any column is mapped, because a name column may stand
    // after the text column and then keeps text from taking its place.
    for (const std::string& field : header.fields) {
        const std::string name = Lowered(Trimmed(field));
        textIsName = textIsName || name == "text";
        if (name == "name") {
            textIsName = false;
            break;
        }
    }
    for (std::size_t k = 0; k < header.fields.size(); ++k) {
        std::string name = Lowered(Trimmed(header.fields[k]));
        if (textIsName && name == "text") {
            name = "name";
        }
        // An unknown column only adds a note. Its index is not kept, but its cells still count
        // when a row's width is compared with the header's.
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            track.notes.push_back("xmptemporal: warning: " + bad->Shown() + ": column '" +
                                  header.fields[k] + "' is not a marker field; not imported\n");
            continue;
        }
        // emplace fails when the name is already there, which catches duplicates after lowercasing
        // and after text became name: "Start" and "start" clash.
        if (!where.emplace(name, static_cast<int>(k)).second) {
            throw InputError(bad->Shown() + ":" + std::to_string(header.line) +
                             ": two columns named '" + name + "'");
        }
    }
    // Gives -1 for a column the table lacks; cell() below turns that into an empty string.
    const auto column = [&](const char* name) {
        const auto found = where.find(name);
        return found == where.end() ? -1 : found->second;
    };
    for (const char* required : {"start", "name"}) {
        if (column(required) < 0) {
            throw InputError(bad->Shown() + ":" + std::to_string(header.line) +
                             ": the header row names no '" + required +
                             "' column (it needs start, and name or text)");
        }
    }
    const int kTrack = column("track"), kTrackType = column("track_type"), kStart = column("start"),
              kDuration = column("duration"), kEnd = column("end"), kName = column("name"),
              kComment = column("comment"), kType = column("type"),
              kCuePointType = column("cue_point_type"), kParams = column("cue_point_params"),
              kSpeaker = column("speaker"), kProbability = column("probability"),
              kLocation = column("location"), kTarget = column("target");

    // Which track's rows: the one asked for, else the only one the table holds.
    std::set<std::string> names;
    // Only rows that split well and have the header's width are asked for a track name, which also
    // keeps the index within the fields. The names are compared exactly, without trimming or
    // lowercasing. Without a track column the requested track plays no part here and all rows are
    // taken.
    if (kTrack >= 0) {
        for (std::size_t r = 1; r < rows.size(); ++r) {
            if (rows[r].error.empty() && rows[r].fields.size() == header.fields.size()) {
                names.insert(rows[r].fields[static_cast<std::size_t>(kTrack)]);
            }
        }
        if (!request.track.empty() && names.count(request.track) == 0) {
            std::string list;
            for (const std::string& n : names) {
                list += (list.empty() ? "'" : ", '") + n + "'";
            }
            throw InputError(bad->Shown() + ": no rows of a track named '" + request.track +
                             "' (its tracks: " + list + ")");
        }
        if (request.track.empty() && names.size() > 1) {
            std::string list;
            for (const std::string& n : names) {
                list += (list.empty() ? "'" : ", '") + n + "'";
            }
            throw InputError(bad->Shown() + " holds the rows of several tracks (" + list +
                             "); give --track NAME to import one");
        }
        if (!names.empty()) {
            track.name = request.track.empty() ? *names.begin() : request.track;
        }
    }
    // The track's type comes from the first row of the chosen track that gets this far, even if
    // that row is rejected further down.
    bool typed = false;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (!row.error.empty()) {
            bad->Report(row.line, row.error);
            continue;
        }
        if (row.fields.size() != header.fields.size()) {
            bad->Report(row.line, std::to_string(row.fields.size()) +
                                      " fields where the header has " +
                                      std::to_string(header.fields.size()));
            continue;
        }
        // Returns a reference, so the empty string for a missing column has to be static to
        // outlive the call. The index is within range because the row's width was checked above.
        const auto cell = [&](int c) -> const std::string& {
            static const std::string kNone;
            return c < 0 ? kNone : row.fields[static_cast<std::size_t>(c)];
        };
        // Stands after the error and width checks, since a row that fails those has no track cell
        // to rely on; broken rows are thus reported whichever track they were meant for.
        if (kTrack >= 0 && cell(kTrack) != track.name) {
            continue;
        }
        if (!typed && kTrackType >= 0) {
            track.type = cell(kTrackType);
            typed = true;
        }
        SourceMarker m;
        m.line = row.line;
        int decimals = 0;
        if (!detail::ParseSeconds(Trimmed(cell(kStart)), &m.start, &decimals)) {
            bad->Report(row.line, "start '" + cell(kStart) + "' is not a time in seconds");
            continue;
        }
        // Holds the most decimals seen in this row; decimals itself is overwritten by the next
        // ParseSeconds. A start of 1.5 with a duration of 0.25 gives 2.
        int most = decimals;
        const std::string duration = Trimmed(cell(kDuration));
        const std::string end = Trimmed(cell(kEnd));
        Moment length;
        // A duration wins over an end, which is then not even read. Sum works out the end exactly,
        // so 1.5 and 0.25 give 1.75, and a duration of zero makes a point.
        if (!duration.empty()) {
            if (!detail::ParseSeconds(duration, &length, &decimals) || length.value < 0 ||
                !detail::Sum(m.start, length, &m.end)) {
                bad->Report(row.line, "duration '" + duration + "' is not a length in seconds");
                continue;
            }
            m.length = length.value == 0 ? Length::Point : Length::Closed;
            most = std::max(most, decimals);
        } else if (!end.empty()) {
            if (!detail::ParseSeconds(end, &m.end, &decimals) ||
                !detail::NotAfter(m.start, m.end)) {
                bad->Report(row.line, "end '" + end + "' is not a time in seconds after the start");
                continue;
            }
            m.length = Length::Closed;
            most = std::max(most, decimals);
        } else if (kDuration >= 0 || kEnd >= 0) {
            m.length = Length::Open;  // the tables leave both empty for an open duration
        }
        if (!ParseParams(cell(kParams), &m.params)) {
            bad->Report(row.line, "cue point parameters '" + cell(kParams) +
                                      "' are not 'key=value; key=value'");
            continue;
        }
        m.name = cell(kName);
        m.comment = cell(kComment);
        m.type = cell(kType);
        m.cuePointType = cell(kCuePointType);
        m.speaker = cell(kSpeaker);
        m.probability = cell(kProbability);
        m.location = cell(kLocation);
        m.target = cell(kTarget);
        std::string why;
        // Checked last, once all the text fields are filled, and before the track changes, so a
        // rejected row adds neither a marker nor decimals.
        if (!detail::XmlText(m, &why)) {
            bad->Report(row.line, why);
            continue;
        }
        track.decimals = std::max(track.decimals, most);
        track.markers.push_back(std::move(m));
    }
    return track;
}

}  // namespace xmptemporal
