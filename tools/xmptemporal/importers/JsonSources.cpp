// JSON sources: the tool's own lossless JSON (`tracks --format json`), and speech-to-text
// transcripts, a list of segments with start, end, text and optionally speaker and probability
// or confidence, times in seconds (a bare list, or the list under "segments").
#include <iterator>

#include "cli/Errors.hpp"
#include "importers/ImportSource.hpp"

namespace xmptemporal {

namespace {

// Reads characters for the JSON parser and counts the lines passed, so that a callback knows
// the line of the value it is told about.
class LineCounter {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The counter is reached through a pointer because the parser copies its iterators: the copies
    // then add to one count, which the caller can read during the parse. The int must outlive
    // them.
    LineCounter(const char* p, int* line) : p_(p), line_(line) {}
    reference operator*() const { return *p_; }
    // The character is looked at before the pointer moves, because it is the one being passed.
    // When the "{" of an entry has been read, the count therefore covers the newlines before it
    // and none after.
    LineCounter& operator++() {
        *line_ += *p_ == '\n' ? 1 : 0;
        ++p_;
        return *this;
    }
    bool operator==(const LineCounter& o) const { return p_ == o.p_; }
    bool operator!=(const LineCounter& o) const { return p_ != o.p_; }

  private:
    const char* p_;
    int* line_;
};

// Where the entries of a JSON source start: the line of each segment of a transcript, or of each
// track and each marker (all tracks' markers in order) of the tool's JSON. Only asked for when
// an entry is malformed: the source is parsed a second time for it.
struct EntryLines {
    std::vector<int> segments;
    std::vector<int> chapters;
    std::vector<int> tracks;
    std::vector<int> markers;
};
// Runs the parser with a callback and throws the parsed tree away. The JSON library gives the top
// value depth 0 and counts one more for each list or object around a value, so an element of a
// list under a top-level key is at depth 2, and a marker in {"tracks": [{"markers": [{}]}]} at
// depth 4.
EntryLines FindEntryLines(const std::string& text) {
    EntryLines lines;
    int line = 1;
    // keys[d] is the key last read at depth d. Old keys are not cleared when an object closes, so
    // a test of a key has to go together with a test of the depth.
    std::vector<std::string> keys(8);
    bool topArray = false;
    const auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        const auto keyAt = [&](int d) -> const std::string& {
            return keys[static_cast<std::size_t>(d)];
        };
        // Keys nested deeper than the vector reaches are dropped. The tests below read depths 1
        // and 3, so nothing is lost by that.
        if (event == Json::parse_event_t::key && depth < static_cast<int>(keys.size())) {
            keys[static_cast<std::size_t>(depth)] = parsed.get<std::string>();
        } else if (event == Json::parse_event_t::array_start && depth == 0) {
            // A bare list holds its segments at depth 1, one less than a list under a key, and has
            // no key to test. The flag tells the two layouts apart for the rest of the parse.
            topArray = true;
        }
        // A chapter that is not an object is still a chapter with a line.
        if (!topArray && depth == 2 && keyAt(1) == "chapters" &&
            (event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start || event == Json::parse_event_t::value)) {
            lines.chapters.push_back(line);
        }
        if (event == Json::parse_event_t::object_start) {
            if ((topArray && depth == 1) || (!topArray && depth == 2 && keyAt(1) == "segments")) {
                lines.segments.push_back(line);
            }
            if (!topArray && depth == 2 && keyAt(1) == "tracks") {
                lines.tracks.push_back(line);
            }
            // With "tracks" as keys[1] and "markers" as keys[3], an object at depth 4 is a marker.
            // The lines of the tracks' markers follow each other in one list, which is why
            // ReadLossless adds an offset to its index.
            if (!topArray && depth == 4 && keyAt(1) == "tracks" && keyAt(3) == "markers") {
                lines.markers.push_back(line);
            }
        }
        // True tells the parser to keep the value and go on.
        return true;
    };
    // The readers that call this have already parsed the same text. Should the second parse throw
    // all the same, the lines found so far are returned, and LineAt answers 0 for the rest, so a
    // message about a bad entry is not replaced by another error.
    try {
        const Json parsed = Json::parse(LineCounter(text.data(), &line),
                                        LineCounter(text.data() + text.size(), &line), callback);
    } catch (const Json::exception&) {
    }
    return lines;
}

// 0 stands for a line that is not known.
int LineAt(const std::vector<int>& lines, std::size_t k) {
    return k < lines.size() ? lines[k] : 0;
}

// A number, or a decimal in a string, as an exact time in seconds.
bool SecondsOf(const Json& v, Moment* out, int* decimals) {
    if (v.is_number_integer()) {
        *out = Moment{v.get<std::int64_t>(), 1};
        *decimals = 0;
        return true;
    }
    // Going through text avoids the binary error of the double: 0.1 is parsed from the digits
    // "0.1", not from the nearest fraction of a power of two.
    if (v.is_number_float()) {
        // The shortest text that reads back as the same double: the digits the source wrote.
        return detail::ParseSeconds(v.dump(), out, decimals);
    }
    // A value of another type, such as null, a boolean or a list, gives false, so callers test for
    // null first where it is allowed.
    return v.is_string() && detail::ParseSeconds(v.get<std::string>(), out, decimals);
}

// A text field: a string as it is, a number as JSON writes it; null and absent are empty.
bool TextOf(const Json& object, const char* key, std::string* out) {
    const auto it = object.find(key);
    // *out is left as it was, so the caller has to pass a string that is still empty to get an
    // empty field.
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if (it->is_string()) {
        *out = it->get<std::string>();
        return true;
    }
    if (it->is_number()) {
        *out = it->dump();
        return true;
    }
    // What is left is a boolean, a list or an object. The caller words the message, since it knows
    // which field this is.
    return false;
}

// Turns each segment into a marker of one speech track. A segment that fails a check is reported
// and passed over, and the rest are still read. Numbers in messages count from 1, so segments[0]
// is "segment 1".
SourceTrack ReadTranscript(const Json& segments, const std::string& text, BadEntries* bad) {
    SourceTrack track;
    track.name = "Transcript";
    track.type = "Speech";
    track.markersTyped = false;
    track.speech = true;
    track.markers.reserve(segments.size());
    // Filled by the first report and kept for later ones, so a source without bad segments is
    // parsed once and one with many bad segments twice.
    std::optional<EntryLines> lines;
    const auto report = [&](std::size_t k, const std::string& why) {
        if (!lines) {
            lines = FindEntryLines(text);
        }
        bad->Report(LineAt(lines->segments, k), "segment " + std::to_string(k + 1) + ": " + why);
    };
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Json& s = segments[k];
        if (!s.is_object()) {
            report(k, "not an object with start and text (and end)");
            continue;
        }
        SourceMarker m;
        // The decimals of the two times stay in locals until the segment has passed its checks, so
        // that a rejected one does not change the precision of the track. A point leaves d2 at 0.
        int d1 = 0, d2 = 0;
        const auto start = s.find("start");
        const auto end = s.find("end");
        if (start == s.end() || !SecondsOf(*start, &m.start, &d1)) {
            report(k, "no start in seconds");
            continue;
        }
        // A segment without an end (a word, a cue) is a point in time.
        const bool point = end == s.end() || end->is_null();
        if (point) {
            m.end = m.start;
        } else if (!SecondsOf(*end, &m.end, &d2)) {
            report(k, "the end is not in seconds");
            continue;
        }
        // Equal times pass: they make a point further down.
        if (!detail::NotAfter(m.start, m.end)) {
            report(k, "it ends before it starts");
            continue;
        }
        const auto words = s.find("text");
        // The text must be there and be a string, but may be empty. TextOf is not used for it
        // because that would let a missing text or a number through.
        if (words == s.end() || !words->is_string()) {
            report(k, "no text");
            continue;
        }
        // Recognisers lead each segment's text with a space.
        m.name = detail::Trimmed(words->get<std::string>());
        if (!TextOf(s, "speaker", &m.speaker)) {
            report(k, "the speaker is neither text nor a number");
            continue;
        }
        // When a segment has both keys, "probability" is the one read. The chosen key is also the
        // one named in the message.
        const char* const confidence = s.contains("probability") ? "probability" : "confidence";
        if (!TextOf(s, confidence, &m.probability)) {
            report(k, std::string("the ") + confidence + " is neither a number nor text");
            continue;
        }
        // The start is known not to be after the end here, so an end that is not after the start
        // means that the two are equal: 2.5 to 2.5 is a point, 2.5 to 2.6 is closed.
        m.length = detail::NotAfter(m.end, m.start) ? Length::Point : Length::Closed;
        std::string why;
        // Runs after the text fields are filled, since it judges the marker as a whole and gives
        // the reason in why.
        if (!detail::XmlText(m, &why)) {
            report(k, why);
            continue;
        }
        // The track takes the largest number of decimals among its accepted times: with times of 1
        // and 3 decimals it is 3.
        track.decimals = std::max({track.decimals, d1, d2});
        track.markers.push_back(std::move(m));
    }
    return track;
}

bool RateOf(const Json& v, Rate* rate) {
    // Tests the shape alone: a list of exactly two integers, as in [30000, 1001]. *rate is
    // untouched when it does not fit, so a default set by the caller survives.
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer()) {
        return false;
    }
    *rate = Rate{v[0].get<std::int64_t>(), v[1].get<std::int64_t>()};
    return true;
}

// {"ticks": N, "text": "...", "rate": [n, d]}: the ticks say the time (else "seconds" does),
// the text is kept when it still says it.
bool TimeOf(const Json& t, Moment* at, Rate* rate, std::optional<std::string>* text,
            std::string* why) {
    // The outputs are written one after another, so a failure may leave some of them set. The
    // callers give up the marker when this returns false.
    if (!t.is_object()) {
        *why = "not an object with ticks";
        return false;
    }
    const auto ticks = t.find("ticks");
    int decimals = 0;
    // Ticks that are not an integer do not fail by themselves: the time then has to come from
    // "seconds", which may be a number or a decimal in a string.
    if (ticks != t.end() && ticks->is_number_integer()) {
        *at = Moment{ticks->get<std::int64_t>(), XMPDocOpsTemporal::kTicksPerSecond};
    } else if (!t.contains("seconds") || !SecondsOf(t["seconds"], at, &decimals)) {
        *why = "neither ticks nor seconds";
        return false;
    }
    const auto r = t.find("rate");
    // A null rate counts as absent, and *rate keeps its value.
    if (r != t.end() && !r->is_null() && !RateOf(*r, rate)) {
        *why = "a rate that is not [numerator, denominator]";
        return false;
    }
    const auto tx = t.find("text");
    // A text of another type is ignored and not refused, because the time has already been read
    // without it.
    if (tx != t.end() && tx->is_string()) {
        *text = tx->get<std::string>();
    }
    return true;
}

}  // namespace

namespace detail {

// Fills a marker from the tool's own layout, for ReadLossless and for the markers that the OTIO
// reader finds in metadata. *why has to be empty on entry: that is how a missing start is told
// from one that TimeOf refused. On failure the marker may be half filled and should be dropped.
bool JsonMarker(const Json& j, SourceMarker* m, std::string* why) {
    if (!j.is_object()) {
        *why = "not an object";
        return false;
    }
    if (!j.contains("start") || !TimeOf(j["start"], &m->start, &m->startRate, &m->startText, why)) {
        *why = "start: " + (why->empty() ? std::string("missing") : *why);
        return false;
    }
    // An absent or null duration stays at zero ticks, and m->length then keeps the value the
    // marker came with.
    Moment duration{0, XMPDocOpsTemporal::kTicksPerSecond};
    if (j.contains("duration") && !j["duration"].is_null()) {
        if (!TimeOf(j["duration"], &duration, &m->durationRate, &m->durationText, why)) {
            *why = "duration: " + *why;
            return false;
        }
    }
    if (duration.value < 0) {
        *why = "a negative duration (a reversed marker is \"reversed\": true)";
        return false;
    }
    // The scale is compared as well as the value, because the mark for an open end is a count of
    // ticks. The same number given in seconds is a length like any other. An open marker gets no
    // end.
    if (duration.perSecond == XMPDocOpsTemporal::kTicksPerSecond &&
        duration.value == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        m->length = Length::Open;
    } else if (duration.value != 0) {
        // The marker stores its end and not its duration, so the sum can leave the range even when
        // both times are within it.
        if (!detail::Sum(m->start, duration, &m->end)) {
            *why = "the end leaves the range of ticks";
            return false;
        }
        m->length = Length::Closed;
    }
    if (j.contains("reversed") && j["reversed"].is_boolean()) {
        m->reversed = j["reversed"].get<bool>();
    }
    // Pairs each key with the member it fills, so one loop reads them and names the bad key in its
    // message. A new text field of the marker needs a row here to be read.
    static const struct {
        const char* key;
        std::string SourceMarker::*field;
    } kTexts[] = {
        {"name", &SourceMarker::name},         {"comment", &SourceMarker::comment},
        {"type", &SourceMarker::type},         {"cuePointType", &SourceMarker::cuePointType},
        {"speaker", &SourceMarker::speaker},   {"probability", &SourceMarker::probability},
        {"location", &SourceMarker::location}, {"target", &SourceMarker::target}};
    for (const auto& t : kTexts) {
        if (!TextOf(j, t.key, &(m->*t.field))) {
            *why = std::string(t.key) + " is not text";
            return false;
        }
    }
    if (j.contains("cuePointParams") && !j["cuePointParams"].is_null()) {
        const Json& params = j["cuePointParams"];
        if (!params.is_array()) {
            *why = "cuePointParams is not a list";
            return false;
        }
        for (const Json& p : params) {
            if (!p.is_object() || !p.contains("key") || !p["key"].is_string() ||
                !p.contains("value") || !p["value"].is_string()) {
                *why = "a cue point parameter that is not {\"key\": ..., \"value\": ...}";
                return false;
            }
            // The parameters keep the order of the list, and a key that occurs twice is added
            // twice.
            m->params.emplace_back(p["key"].get<std::string>(), p["value"].get<std::string>());
        }
    }
    if (j.contains("extra") && !j["extra"].is_null()) {
        if (!j["extra"].is_object()) {
            *why = "extra is not an object";
            return false;
        }
        // An empty object is treated like an absent one and leaves m->extra alone.
        if (!j["extra"].empty()) {
            m->extra = j["extra"];
        }
    }
    return detail::XmlText(*m, why);
}

// Reads what belongs to the track itself, not its markers, so that the OTIO reader can use it for
// a list of tracks without markers. A name that is missing or not a string is left out here;
// ReadLossless demands one before it calls.
bool LosslessTrackOf(const Json& t, SourceTrack* track, std::string* why) {
    track->lossless = true;
    track->markersTyped = true;
    if (t.contains("name") && t["name"].is_string()) {
        track->name = t["name"].get<std::string>();
    }
    if (!TextOf(t, "type", &track->type)) {
        *why = "type is not text";
        return false;
    }
    track->rate = Rate{1, 1};  // what the library reads without a stored rate
    if (t.contains("frameRate") && !t["frameRate"].is_null()) {
        const Json& fr = t["frameRate"];
        // An object without "rate" is accepted and the track stays at 1/1, while a "rate" of the
        // wrong shape refuses the track.
        if (!fr.is_object() || (fr.contains("rate") && !RateOf(fr["rate"], &track->rate))) {
            *why = "frameRate is not {\"text\": ..., \"rate\": [n, d]}";
            return false;
        }
        if (fr.contains("text") && fr["text"].is_string()) {
            track->rateText = fr["text"].get<std::string>();
        }
    }
    // An extra that is not an object is passed over here, whereas JsonMarker refuses the marker
    // for it.
    if (t.contains("extra") && t["extra"].is_object() && !t["extra"].empty()) {
        track->extra = t["extra"];
    }
    return true;
}

}  // namespace detail

namespace {

// Checks the tracks, picks the one to import and reads its markers. A fault in the list or in a
// track throws and ends the import, while a bad marker is reported and passed over.
SourceTrack ReadLossless(const Json& doc, const std::string& text, const SourceRequest& request,
                         BadEntries* bad) {
    const Json& tracks = doc["tracks"];
    if (!tracks.is_array()) {
        throw InputError(bad->Shown() + ": \"tracks\" is not a list");
    }
    std::optional<EntryLines> lines;
    const auto linesOf = [&]() -> const EntryLines& {
        if (!lines) {
            lines = FindEntryLines(text);
        }
        return *lines;
    };
    std::string names;
    std::vector<std::size_t> chosen;
    // The tracks that will not be imported are checked too, since their names go into the messages
    // and the sizes of their marker lists into firstMarker.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Json& t = tracks[i];
        if (!t.is_object() || !t.contains("name") || !t["name"].is_string() ||
            !t.contains("markers") || !t["markers"].is_array()) {
            throw InputError(bad->Shown() + ":" + std::to_string(LineAt(linesOf().tracks, i)) +
                             ": track " + std::to_string(i + 1) +
                             " is not an object with a name and markers");
        }
        const std::string name = t["name"].get<std::string>();
        names += (names.empty() ? "'" : ", '") + name + "'";
        // Without a requested name every track is chosen, so a file with a single track needs no
        // --track, and one with several ends in the error below.
        if (request.track.empty() || name == request.track) {
            chosen.push_back(i);
        }
    }
    if (chosen.empty()) {
        throw InputError(bad->Shown() + (tracks.empty() ? std::string(" holds no tracks")
                                                        : ": no track named '" + request.track +
                                                              "' (its tracks: " + names + ")"));
    }
    // Two cases end here: no name was asked for and there are several tracks, so their names are
    // listed; or the name asked for belongs to more than one track and cannot decide between them.
    if (chosen.size() > 1) {
        throw InputError(bad->Shown() + " holds " + std::to_string(chosen.size()) + " tracks (" +
                         (request.track.empty() ? names : "'" + request.track + "'") +
                         "); give --track NAME to import one" +
                         (request.track.empty() ? "" : ", of a name that only one has"));
    }
    const std::size_t index = chosen[0];
    const Json& t = tracks[index];
    // The number of markers in the tracks before this one, which is where its own begin in
    // EntryLines::markers. If two earlier tracks hold 3 and 2 markers, it is 5, and the second
    // marker of this track is looked up at 5 + 1 = 6.
    std::size_t firstMarker = 0;
    for (std::size_t i = 0; i < index; ++i) {
        firstMarker += tracks[i]["markers"].size();
    }

    SourceTrack track;
    track.name = t["name"].get<std::string>();
    std::string why;
    if (!detail::LosslessTrackOf(t, &track, &why)) {
        throw InputError(bad->Shown() + ":" + std::to_string(LineAt(linesOf().tracks, index)) +
                         ": track '" + track.name + "': " + why);
    }
    // The namespaces stand once for the whole document, so the track gets its own copy to carry
    // with it. An absent one, or one that is not an object, becomes an empty object.
    track.namespaces = doc.contains("namespaces") && doc["namespaces"].is_object()
                           ? doc["namespaces"]
                           : Json::object();
    const Json& markers = t["markers"];
    track.markers.reserve(markers.size());
    for (std::size_t k = 0; k < markers.size(); ++k) {
        SourceMarker m;
        // JsonMarker reads an empty why as "missing", so the reason for the marker before must be
        // gone.
        why.clear();
        if (!detail::JsonMarker(markers[k], &m, &why)) {
            bad->Report(LineAt(linesOf().markers, firstMarker + k),
                        "track '" + track.name + "', marker " + std::to_string(k + 1) + ": " + why);
            continue;
        }
        m.line = 0;
        track.markers.push_back(std::move(m));
    }
    return track;
}

// The podcast feeds' chapters: {"version": ..., "chapters": [{"startTime": 0, ...}]}. A chapter
// without an endTime is kept as a point: the list says only where it starts. Its url and img
// become cue point parameters of those names, toc=false one that hides it from the table of
// contents; keys the format does not know are ignored.
SourceTrack ReadChapterList(const Json& doc, const std::string& text, BadEntries* bad) {
    const Json& chapters = doc["chapters"];
    if (!chapters.is_array()) {
        throw InputError(bad->Shown() + ": \"chapters\" is not a list");
    }
    SourceTrack track;
    track.name = "Chapters";
    track.type = "Chapter";
    track.markersTyped = false;
    track.markers.reserve(chapters.size());
    std::optional<EntryLines> lines;
    const auto report = [&](std::size_t k, const std::string& why) {
        if (!lines) {
            lines = FindEntryLines(text);
        }
        bad->Report(LineAt(lines->chapters, k), "chapter " + std::to_string(k + 1) + ": " + why);
    };
    for (std::size_t k = 0; k < chapters.size(); ++k) {
        const Json& c = chapters[k];
        if (!c.is_object()) {
            report(k, "not an object with a startTime");
            continue;
        }
        SourceMarker m;
        int d1 = 0, d2 = 0;
        const auto start = c.find("startTime");
        // SecondsOf would also take a decimal in a string, so the test for a number comes first:
        // "12.5" in quotes is refused here though a transcript may have it.
        if (start == c.end() || !start->is_number() || !SecondsOf(*start, &m.start, &d1)) {
            report(k, "no startTime in seconds");
            continue;
        }
        const auto end = c.find("endTime");
        // A null endTime counts as absent.
        if (end != c.end() && !end->is_null()) {
            if (!end->is_number() || !SecondsOf(*end, &m.end, &d2)) {
                report(k, "an endTime that is not seconds");
                continue;
            }
            if (!detail::NotAfter(m.start, m.end)) {
                report(k, "it ends before it starts");
                continue;
            }
            m.length = detail::NotAfter(m.end, m.start) ? Length::Point : Length::Closed;
        }
        const auto title = c.find("title");
        // A chapter may go without a title, and its name is then empty. Only a title of another
        // type refuses the chapter.
        if (title != c.end() && !title->is_null() && !title->is_string()) {
            report(k, "a title that is not text");
            continue;
        }
        if (title != c.end() && title->is_string()) {
            m.name = title->get<std::string>();
        }
        // The break below leaves just the loop over the two keys. The flag carries the failure out
        // of it, so that the chapter is passed over as well.
        bool ok = true;
        for (const char* key : {"url", "img"}) {
            const auto v = c.find(key);
            if (v != c.end() && !v->is_null()) {
                if (!v->is_string()) {
                    report(k, std::string("a") + (key[0] == 'u' ? " url" : "n img") +
                                  " that is not text");
                    ok = false;
                    break;
                }
                m.params.emplace_back(key, v->get<std::string>());
            }
        }
        if (!ok) {
            continue;
        }
        const auto toc = c.find("toc");
        // Only a boolean false adds the parameter. True, absent and values of other types add
        // nothing.
        if (toc != c.end() && toc->is_boolean() && !toc->get<bool>()) {
            m.params.emplace_back("toc", "false");
        }
        std::string why;
        if (!detail::XmlText(m, &why)) {
            report(k, why);
            continue;
        }
        track.decimals = std::max({track.decimals, d1, d2});
        track.markers.push_back(std::move(m));
    }
    return track;
}

}  // namespace

// Parses the text or throws an InputError that starts with the name of the source. The handler for
// parse_error has to stand before the general one, which would catch it too.
Json detail::ParseJsonText(const std::string& text, const BadEntries& bad) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The library counts bytes from 1 and reports one past the last when the text ends too
        // early, so the position is held to the size. The line is 1 plus the newlines up to there.
        const std::size_t upTo = std::min<std::size_t>(e.byte, text.size());
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + upTo, '\n'));
        std::string what = e.what();
        const std::size_t colon = what.find(": ", what.find("column"));
        throw InputError(bad.Shown() + ":" + std::to_string(line) + ": not JSON: " +
                         (colon == std::string::npos ? what : what.substr(colon + 2)));
    } catch (const Json::exception& e) {
        // A number past the range of doubles ("1e400"): the parser says no more than that.
        std::string what = e.what();
        const std::size_t bracket = what.find("] ");
        throw InputError(bad.Shown() + ": not JSON that can be read: " +
                         (bracket == std::string::npos ? what : what.substr(bracket + 2)));
    }
}

// For a source that is said to be a chapters list: tracks and transcripts are refused here, while
// ReadJsonSource tells the layouts apart itself.
SourceTrack ReadPodcastChapters(const std::string& text, BadEntries* bad) {
    const Json doc = detail::ParseJsonText(text, *bad);
    if (!doc.is_object() || !doc.contains("chapters")) {
        throw InputError(bad->Shown() + ": not a chapters list: no object with \"chapters\"");
    }
    return ReadChapterList(doc, text, bad);
}

// The order of the tests decides for an object with several of the keys: "tracks" goes before
// "chapters", and that before "segments". An object whose "tracks" is not a list is an error in
// ReadLossless and is not tried as another layout.
SourceTrack ReadJsonSource(const std::string& text, const SourceRequest& request, BadEntries* bad) {
    const Json doc = detail::ParseJsonText(text, *bad);
    if (doc.is_object() && doc.contains("tracks")) {
        return ReadLossless(doc, text, request, bad);
    }
    if (doc.is_object() && doc.contains("chapters")) {
        return ReadChapterList(doc, text, bad);
    }
    if (doc.is_array()) {
        return ReadTranscript(doc, text, bad);
    }
    // Unlike the two keys above, "segments" has to be a list to be recognised; otherwise the
    // general message below applies.
    if (doc.is_object() && doc.contains("segments") && doc["segments"].is_array()) {
        return ReadTranscript(doc["segments"], text, bad);
    }
    throw InputError(bad->Shown() +
                     ": neither the tool's JSON (an object with \"tracks\"), a chapters list (an "
                     "object with \"chapters\") nor a transcript (a list of segments, or an "
                     "object with \"segments\")");
}

}  // namespace xmptemporal
