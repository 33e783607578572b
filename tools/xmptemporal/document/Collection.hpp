// Internal header of the xmptemporal tool, not API: the collector's result over a window of a
// document's timeline, and how `collect` writes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "document/Input.hpp"
#include "exporters/ExportFormats.hpp"
#include "time/TimeNotation.hpp"

namespace xmptemporal {

// ---- The collector's option bits by name ------------------------------------------------
// "default", or names from base-report, component-report, base-markers, ingredient-markers,
// ignore-masks, normalize-reversed and dag, comma-separated; or a number (decimal or 0x hex)
// up to 255. Raises UsageError for anything else.
unsigned char ParseCollectOptions(const std::string& text);
// The names of the bits set, in bit order; a bit without a name shows as "0x80".
std::vector<std::string> CollectOptionNames(unsigned char options);
// The names ParseCollectOptions takes, for help and messages.
std::string CollectOptionList();

// ---- The window -------------------------------------------------------------------------
// A time of --start or --duration as given: a length in seconds, ms or ticks with an optional
// sign, a timecode label (counted at the timeline's rate), or "open" (--duration only).
struct TimeArgument {
    enum class Kind { Ticks, Timecode, Open } kind = Kind::Ticks;
    std::int64_t ticks = 0;
    std::string label;
};
// Raises UsageError, naming the option, for text of no such form.
TimeArgument ParseTimeArgument(const std::string& text, const char* option, bool openAllowed);

// ---- One document's collection ----------------------------------------------------------
struct Collection {
    std::int64_t start = 0;
    std::int64_t duration =
        XMPDocOpsTemporal::TIME_UNSPECIFIED;  // open: to the open end; negative: before start
    unsigned char options = 0;
    Rate timelineRate;  // --rate, else the rate the document's own tracks share; may be unusable
    std::unique_ptr<teshtemporalxmp::XMPTemporalMetadataCollector> collector;
    // The records in the collector's order (by clipped start, then as filed); with --track
    // only the markers of those tracks, and every level record.
    std::vector<const teshtemporalxmp::XMPTemporalMetadataInfo*> records;
};

struct CollectArguments {
    TimeArgument start;
    TimeArgument duration{TimeArgument::Kind::Open, 0, std::string()};
    unsigned char options = teshtemporalxmp::XMPTemporalMetadataCollector::kCollect_Default;
};

// Places the window on the document's timeline and runs the collector. Raises InputError,
// naming the file, when a timecode of the window needs a rate the document does not give.
void Collect(const TXMPMeta& meta, const InputSource& source, const CollectArguments& args,
             const RenderOptions& options, Collection* collection);

// csv and tsv's header line, once above every file's rows; empty for other formats.
std::string CollectionRowsHeader(const RenderOptions& options);
// Writes one document's collection in the chosen format.
void RenderCollection(const Collection& collection, const InputSource& source,
                      const RenderOptions& options, Rendered* rendered);

}  // namespace xmptemporal
