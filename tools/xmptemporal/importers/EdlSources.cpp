// CMX 3600 edit decision lists as a source: their locators. A "* LOC: HH:MM:SS:FF COLOUR text"
// line is a marker at that record timecode, lasting to the event's record out when it sits at
// the event's record in (as `tracks --format edl` writes them), else a point; a
// "|C:ResolveColorX |M:name |D:n" line is a marker of n frames at its event's record in.
// Timecodes count frames at --rate (an EDL does not say its rate), drop-frame when the list's
// FCM says so.
#include <regex>

#include "cli/Errors.hpp"
#include "importers/ImportSource.hpp"

namespace xmptemporal {

namespace {

using detail::Trimmed;

struct Event {
    std::int64_t recordIn = 0;  // frames
    std::int64_t recordOut = 0;
    bool valid = false;
};

}  // namespace

SourceTrack ReadEdl(const std::string& text, Rate rate, BadEntries* bad) {
    if (!rate.Usable()) {
        throw UsageError("an edit decision list does not say its frame rate; give it with --rate");
    }
    bool drop = false;
    const std::vector<std::string> lines = detail::Lines(text);
    for (const std::string& line : lines) {
        if (line.compare(0, 4, "FCM:") == 0) {
            drop = Trimmed(line.substr(4)) == "DROP FRAME";
        }
    }
    const TimecodeCounter counter(rate, drop);
    SourceTrack track;
    track.name = "Markers";
    track.markersTyped = false;
    track.rate = rate;
    const auto moment = [&](std::int64_t frame) { return Moment{frame * rate.den, rate.num}; };
    static const std::regex kEvent(
        R"(^\s*\d+\s+\S+\s+\S+\s+\S+(?:\s+\d+)?\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*$)");
    static const std::regex kLocator(R"(^\*\s*LOC:\s*(\S+)\s+(\w*)(?:\s+|$)(.*)$)");
    static const std::regex kResolve(R"(\|C:ResolveColor(\w*)\s*\|M:(.*?)\s*\|D:(\d+)\s*$)");
    Event event;
    std::smatch match;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        const std::string& line = lines[i];
        std::string why;
        if (std::regex_match(line, match, kEvent)) {
            std::int64_t in = 0, out = 0;
            event.valid = counter.Parse(match[3].str(), &in, &why) &&
                          counter.Parse(match[4].str(), &out, &why) && out >= in;
            event.recordIn = in;
            event.recordOut = out;
            if (!event.valid) {
                bad->Report(at, "bad record timecodes in '" + Trimmed(line) + "'" +
                                    (why.empty() ? std::string() : ": " + why));
            }
            continue;
        }
        SourceMarker m;
        m.line = at;
        std::int64_t frame = 0, frames = 0;
        std::string colour;
        if (std::regex_match(line, match, kLocator)) {
            if (!counter.Parse(match[1].str(), &frame, &why)) {
                bad->Report(at, "bad locator timecode '" + match[1].str() + "': " + why);
                continue;
            }
            colour = match[2].str();
            m.name = Trimmed(match[3].str());
            if (event.valid && frame == event.recordIn) {
                frames = event.recordOut - event.recordIn;
            }
        } else if (std::regex_search(line, match, kResolve)) {
            if (!event.valid) {
                bad->Report(at, "a marker line without an event before it");
                continue;
            }
            frame = event.recordIn;
            colour = match[1].str();
            m.name = match[2].str();
            if (!detail::ReadDigits(match[3].str(), 0, match[3].length(), &frames)) {
                bad->Report(at, "a marker duration past 18 digits");
                continue;
            }
        } else {
            continue;  // titles, comments, clip names, transitions
        }
        if (frame > INT64_MAX / rate.den / 2 || frames > INT64_MAX / rate.den / 2) {
            bad->Report(at, "a time past the range of ticks");
            continue;
        }
        m.start = moment(frame);
        if (frames > 0) {
            m.length = Length::Closed;
            m.end = moment(frame + frames);
        }
        if (!colour.empty()) {
            m.params.emplace_back("color", colour);
        }
        if (!detail::XmlText(m, &why)) {
            bad->Report(at, why);
            continue;
        }
        track.markers.push_back(std::move(m));
    }
    return track;
}

}  // namespace xmptemporal
