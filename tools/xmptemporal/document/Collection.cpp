/*
 * Turns the text of the collect options into values, then runs the library's collector over a
 * window of one document's timeline. Parsing happens before a document is known: ParseTimeArgument
 * keeps a timecode as a label, and Collect converts it to ticks once the timeline's rate is found,
 * from the options or from the document's tracks. Collect then builds the collector and lists
 * pointers to the records that pass the track filter. Text of a bad form raises UsageError; a
 * window that does not fit the document raises InputError naming the file.
 */
#include "document/Collection.hpp"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/XMP_Const.hpp>

#include "cli/Errors.hpp"

namespace xmptemporal {

namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataCollector;
using teshtemporalxmp::XMPTemporalMetadataInfo;

// The one table behind parsing, naming and listing the options: an entry added here reaches all
// three, and its place sets the order in which names are shown.
const struct {
    const char* name;
    unsigned char bit;
} kOptionBits[] = {
    {"base-report", XMPTemporalMetadataCollector::kCollect_BaseDocumentReportback},
    {"component-report", XMPTemporalMetadataCollector::kCollect_ComponentMetadataReportback},
    {"base-markers", XMPTemporalMetadataCollector::kCollect_BaseDocumentMarkers},
    {"ingredient-markers", XMPTemporalMetadataCollector::kCollect_IngredientMarkers},
    {"ignore-masks", XMPTemporalMetadataCollector::kCollect_IgnoreMaskMarkers},
    {"normalize-reversed", XMPTemporalMetadataCollector::kCollect_NormalizeReversed},
    {"dag", XMPTemporalMetadataCollector::kCollect_DAGOpt},
};

// The rate the document's own tracks share, as stored; unusable when they give none or differ.
Rate SharedTrackRate(const TXMPMeta& meta) {
    const XMP_Index count = meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks");
    Rate shared;
    for (XMP_Index i = 1; i <= count; ++i) {
        std::string item, text;
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", i, &item);
        // A single track without a stored rate leaves the whole timeline without one, even when
        // the other tracks agree.
        if (!meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "frameRate", &text,
                                 nullptr) ||
            text.empty()) {
            return Rate{};
        }
        std::int64_t num = 0, den = 0;
        XMPDocOpsTemporal::ParseExternalFrameRateString(text.c_str(), &num, &den);
        const Rate rate = Reduced(num, den);
        // On the first track shared still has its default value, so there is nothing to compare
        // with. Tracks at 25, 25 and 30 pass twice and give up at the third.
        if (!rate.Usable() || (i > 1 && rate != shared)) {
            return Rate{};
        }
        shared = rate;
    }
    return shared;
}

// A time of the window in ticks; a timecode label counts frames at the timeline's rate, from
// --start-timecode when it is a point of the timeline.
std::int64_t Resolve(const TimeArgument& t, bool point, const RenderOptions& options, Rate rate,
                     const std::string& where) {
    // Open and tick values return before the rate is looked at, so a window given in seconds works
    // on a document without any rate.
    if (t.kind == TimeArgument::Kind::Open) {
        return XMPDocOpsTemporal::TIME_UNSPECIFIED;
    }
    if (t.kind == TimeArgument::Kind::Ticks) {
        return t.ticks;
    }
    if (!rate.Usable()) {
        throw InputError(where + " has no frame rate for the timecode '" + t.label +
                         "'; give one with --rate");
    }
    std::int64_t frame = 0;
    std::string why;
    try {
        const TimecodeCounter counter(rate, options.time.dropFrame);
        if (!counter.Parse(t.label, &frame, &why)) {
            throw InputError("timecode '" + t.label + "' at " + RateText(rate) + " for " + where +
                             ": " + why);
        }
        std::int64_t origin = 0;
        // Only a point is moved by the start timecode; for a duration origin stays 0. At 25 frames
        // a second with --start-timecode 01:00:00:00, a start of 01:00:10:00 is frame 90250 less
        // 90000, so 250, while a duration of 00:00:10:00 is 250 as it stands.
        if (point && !options.time.startTimecode.empty() &&
            !counter.Parse(options.time.startTimecode, &origin, &why)) {
            throw InputError("--start-timecode '" + options.time.startTimecode + "' at " +
                             RateText(rate) + " for " + where + ": " + why);
        }
        frame -= origin;
    } catch (const UsageError& e) {
        // The rate may come from the document, so a complaint about it is passed on as an error of
        // that file.
        throw InputError(where + ": " + e.what());
    }
    return TicksOfFrame(frame, rate);
}

}  // namespace

unsigned char ParseCollectOptions(const std::string& text) {
    static const std::regex kNumber("[0-9]+|0[xX][0-9a-fA-F]+");
    if (std::regex_match(text, kNumber)) {
        // A number too long for unsigned long comes back as ULONG_MAX, so the range check refuses
        // it as well.
        const unsigned long value = std::strtoul(text.c_str(), nullptr, 0);
        if (value > 0xFF) {
            throw UsageError("bad --options '" + text + "': the options are 8 bits, 0 to 255");
        }
        return static_cast<unsigned char>(value);
    }
    unsigned char options = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = text.find(',', from);
        // Without a further comma the length is computed from npos, and substr cuts it to the end
        // of the text. For "base-markers,dag" the comma is at 12, the next name starts at 13, and
        // "dag" runs to the end.
        const std::string name = text.substr(from, comma - from);
        // "default" is not in the table because it stands for a set of bits; it can be joined with
        // names, as in "default,dag".
        bool known = name == "default";
        if (known) {
            options |= XMPTemporalMetadataCollector::kCollect_Default;
        }
        for (const auto& o : kOptionBits) {
            if (name == o.name) {
                options |= o.bit;
                known = true;
            }
        }
        // An empty name matches nothing, so an empty text, a doubled comma or a trailing comma is
        // refused here too.
        if (!known) {
            throw UsageError("bad --options '" + text + "': '" + name + "' is none of " +
                             CollectOptionList() + ", nor a number");
        }
        if (comma == std::string::npos) {
            return options;
        }
        from = comma + 1;
    }
}

std::vector<std::string> CollectOptionNames(unsigned char options) {
    std::vector<std::string> names;
    unsigned char named = 0;
    for (const auto& o : kOptionBits) {
        if ((options & o.bit) != 0) {
            names.push_back(o.name);
        }
        // Gathers every bit of the table, set in options or not, so that what remains outside it
        // below is a bit without a name.
        named |= o.bit;
    }
    if ((options & ~named) != 0) {
        names.push_back("0x80");
    }
    return names;
}

std::string CollectOptionList() {
    std::string list = "default";
    for (const auto& o : kOptionBits) {
        list += std::string(", ") + o.name;
    }
    return list;
}

TimeArgument ParseTimeArgument(const std::string& text, const char* option, bool openAllowed) {
    TimeArgument t;
    if (openAllowed && (text == "open" || text == "maximum")) {
        t.kind = TimeArgument::Kind::Open;
        return t;
    }
    // Only the look of the label is tested here. Whether it is a valid timecode depends on the
    // rate, so Resolve finds that out later, for each document.
    if (LooksLikeTimecode(text)) {
        t.kind = TimeArgument::Kind::Timecode;
        t.label = text;
        return t;
    }
    // The sign is taken off before ParseLength and put back on the ticks: "-2.5" is read as 2.5
    // seconds and then negated.
    const bool negative = !text.empty() && text[0] == '-';
    try {
        t.ticks = ParseLength(text.substr(negative ? 1 : 0));
    } catch (const UsageError&) {
        // Replaces the message of ParseLength with one that names the option and quotes the text
        // with its sign.
        throw UsageError(std::string("bad ") + option + " '" + text +
                         "': give seconds (8, -2.5), milliseconds (500ms), ticks (3600t), a "
                         "timecode HH:MM:SS:FF" +
                         (openAllowed ? ", or open" : ""));
    }
    t.ticks = negative ? -t.ticks : t.ticks;
    return t;
}

void Collect(const TXMPMeta& meta, const InputSource& source, const CollectArguments& args,
             const RenderOptions& options, Collection* collection) {
    collection->timelineRate =
        options.time.rate.Usable() ? options.time.rate : SharedTrackRate(meta);
    const std::string where = source.shown + ": the timeline";
    collection->start = Resolve(args.start, true, options, collection->timelineRate, where);
    collection->duration = Resolve(args.duration, false, options, collection->timelineRate, where);
    collection->options = args.options;
    // The records below are pointers to entries this collector holds, so they are good only as
    // long as it lives in the same Collection. Records are appended without clearing, so the
    // caller passes a fresh Collection.
    collection->collector = std::make_unique<XMPTemporalMetadataCollector>(
        args.options, meta, collection->start, collection->duration);
    const auto& names = options.trackNames;
    for (const auto& [key, record] :
         collection->collector->GetXMPTemporalMetadataInfoCollection()) {
        const bool marker =
            record.GetInfoForm() == XMPTemporalMetadataInfo::kInfoForm_MarkerReportback;
        // The test for a marker comes first, since only then is the track name field fetched and
        // dereferenced; other records pass whatever tracks were asked for.
        if (marker && !names.empty() &&
            std::find(names.begin(), names.end(),
                      *record.GetMarkerFieldPtr(
                          XMPTemporalMetadataInfo::kInfoField_ReportedTrackName)) == names.end()) {
            continue;
        }
        collection->records.push_back(&record);
    }
}

}  // namespace xmptemporal
