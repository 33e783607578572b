// `collect`: the markers visible in a window of each file's timeline, through its own tracks
// and every ingredient placed into it at any depth, as the library's collector finds them.
#include <algorithm>

#include <CLI/CLI.hpp>

#include "cli/Errors.hpp"
#include "cli/Options.hpp"
#include "commands/Command.hpp"
#include "document/Collection.hpp"

namespace xmptemporal {

namespace {

// Parses the window and the collector's options once, then has RunOverFiles apply them to each
// file: collect the records, drop the markers that do not match, and render what is left or only
// the file's name. Run expands the folders in files_ in place, so an object is meant for one
// configure and one run.
class CollectCommand : public Command {
  public:
    const char* Name() const override { return "collect"; }
    const char* Summary() const override {
        return "the markers visible in a window of the timeline, through every nested ingredient";
    }
    const char* Examples() const override {
        return "  xmptemporal collect composed.xmp\n"
               "  xmptemporal collect --start 8 --duration 24 --options "
               "default,normalize-reversed composed.xmp\n"
               "  xmptemporal collect --options default,ignore-masks --format json composed.xmp\n"
               "  xmptemporal collect --start 00:00:10:00 --rate 25 --format srt composed.xmp\n";
    }

    void Configure(CLI::App* app) override {
        // The text goes in front of the footer already set on the app, which is read back and
        // appended rather than lost.
        app->footer(
            std::string("Each record is a level (\"Base Document\", or \"ComponentMetadata\" "
                        "for an ingredient\nentered) or a marker, with the instance ID of "
                        "its level, its track, its start and\nduration on the timeline "
                        "(START, END), the same cut to the window and to the\nplacement "
                        "it shows through (CLIP START, CLIP END), and its mapping. Levels "
                        "have\nno times of their own: their clipped range is where they "
                        "lie. Frames and timecodes\ncount at --rate, else at the rate the "
                        "document's own tracks share.\n\n") +
            app->get_footer());
        AddFileArguments(app, &files_);
        app->add_option("--start", start_,
                        "the window's start: seconds (8, -2.5), ms (500ms), ticks (3600t) or a "
                        "timecode HH:MM:SS:FF; default 0")
            ->type_name("TIME");
        app->add_option("--duration", duration_,
                        "the window's length, as --start, or open (the default); a negative "
                        "length ends the window at --start")
            ->type_name("LENGTH");
        app->add_option("--options", options_,
                        "the collector's options: " + CollectOptionList() +
                            " (comma-separated), or a number; by default 'default' (base-report, "
                            "component-report, base-markers, ingredient-markers)")
            ->type_name("NAMES");
        AddOutputOptions(app, &output_);
        AddMatchOptions(app, &match_);
    }

    int Run(const ToolIO& io) override {
        // Built first because a bad pattern or field raises UsageError here, before any folder is
        // walked or file read.
        const MarkerMatch match(match_);
        // Must come before the output options are resolved, since they depend on the list of
        // files: a single folder argument can turn into many files, and the output then has to
        // name the file of each row.
        ExpandFolders(&files_, io);
        const RenderOptions options = ResolveOutputOptions(output_, io, files_);
        // These two formats pass the shared option parsing but have no rendering for collected
        // records, so they are refused before any file is opened.
        if (options.format == Format::Otio || options.format == Format::Fcpxml) {
            throw UsageError(std::string("--format ") + FormatName(options.format) +
                             " writes the tracks of a document (xmptemporal tracks)");
        }
        CollectArguments args;
        args.start = ParseTimeArgument(start_, "--start", false);
        args.duration = ParseTimeArgument(duration_, "--duration", true);
        args.options = ParseCollectOptions(options_);
        // With --files-with-matches the output is bare file names, so the header is passed as an
        // empty string. The callback captures locals by reference, which holds because they
        // outlive this call. Files may be handled several at a time under --jobs, so it only reads
        // what it captures and keeps its results in its own locals.
        return RunOverFiles(
            files_, io, match_.filesWithMatches ? std::string() : CollectionRowsHeader(options),
            [&](const InputSource& source, TXMPMeta* meta, Rendered* rendered) {
                Collection collection;
                Collect(*meta, source, args, options, &collection);
                // Level records stay, as with --track.
                std::size_t markers = 0;
                auto& records = collection.records;
                // The predicate also counts, which works because remove_if applies it exactly once
                // to each record. Records that stay keep their order. For example, two levels and
                // five markers of which three match leave five records and a count of 3.
                records.erase(
                    std::remove_if(
                        records.begin(), records.end(),
                        [&](const XMPTemporalMetadataInfo* r) {
                            // Anything but a marker record is kept without being counted, so a
                            // file whose markers all fail to match still has its levels here but a
                            // count of 0.
                            if (r->GetInfoForm() !=
                                XMPTemporalMetadataInfo::kInfoForm_MarkerReportback) {
                                return false;
                            }
                            // Matched by the track name the collector reported with the marker, as
                            // the record stands alone here and not inside a track. Without --match
                            // each marker is kept, and the count is simply the number of markers
                            // collected.
                            const bool kept = match.Matches(
                                *r->GetMarkerFieldPtr(
                                    XMPTemporalMetadataInfo::kInfoField_ReportedTrackName),
                                *r);
                            markers += kept ? 1 : 0;
                            return !kept;
                        }),
                    records.end());
                // Set before the early return, so the count is reported in both output modes.
                rendered->markers = markers;
                if (match_.filesWithMatches) {
                    // One name per file however many markers match, and an empty output for a file
                    // with none.
                    rendered->out = markers > 0 ? source.shown + "\n" : "";
                    return;
                }
                RenderCollection(collection, source, options, rendered);
            });
    }

  private:
    FileArguments files_;
    OutputArguments output_;
    MatchArguments match_;
    // The defaults are written as a user would type them and go through the same parsers as given
    // values.
    std::string start_ = "0";
    std::string duration_ = "open";
    std::string options_ = "default";
};

}  // namespace

std::unique_ptr<Command> MakeCollectCommand() {
    return std::make_unique<CollectCommand>();
}

}  // namespace xmptemporal
