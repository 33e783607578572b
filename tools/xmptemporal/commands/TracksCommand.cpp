// `tracks`: every track of each file (name, type, rate) and its markers.
#include <algorithm>
#include <thread>

#include <CLI/CLI.hpp>

#include "cli/Errors.hpp"
#include "cli/Options.hpp"
#include "commands/Command.hpp"

namespace xmptemporal {

namespace {

// CLI11 fills the members through the pointers and references handed over in Configure, so they
// must live until Run has finished. Run then hands RunOverFiles one callback, which reads a file's
// tracks, warns, filters, counts and renders, in that order.
class TracksCommand : public Command {
  public:
    const char* Name() const override { return "tracks"; }
    const char* Summary() const override {
        return "every track (name, type, rate) and its markers";
    }
    const char* Examples() const override {
        return "  xmptemporal tracks clip.mp4\n"
               "  xmptemporal tracks --format csv --time timecode --rate 25 clip.xmp\n"
               "  xmptemporal tracks --format chapters --track Chapters clip.xmp > chapters.txt\n"
               "  xmptemporal tracks --format json --jobs 8 *.xmp | jq '.tracks[].name'\n"
               "  xmptemporal tracks -r --match interview --files-with-matches archive/\n"
               "  xmptemporal tracks -r -H --format csv archive/ > all.csv\n";
    }

    void Configure(CLI::App* app) override {
        AddFileArguments(app, &files_);
        AddOutputOptions(app, &output_);
        app->add_flag("--strict", strict_,
                      "exit 2 when a stored time or frame rate does not read (without it, each "
                      "is a warning)");
        AddMatchOptions(app, &match_);
    }

    int Run(const ToolIO& io) override {
        const MarkerMatch match(match_);
        // Has to come before ResolveOutputOptions and RunOverFiles: both take files_, and should
        // see the files of a folder, not the folder.
        ExpandFolders(&files_, io);
        RenderOptions options = ResolveOutputOptions(output_, io, files_);
        // Files read side by side keep the cores busy; a single file uses them for its markers.
        options.threads = files_.jobs > 1 ? 1 : std::max(1u, std::thread::hardware_concurrency());
        // With --files-with-matches no track is rendered, so the stored detail is not asked for
        // even if the format would need it.
        const bool detail = FormatNeedsStoredDetail(options.format) && !match_.filesWithMatches;
        // The header is empty with --files-with-matches, since a reader of that list would take a
        // header row for a file name. The callback may run for several files at a time, so it only
        // reads what it captures and writes its results through rendered.
        return RunOverFiles(
            files_, io, match_.filesWithMatches ? std::string() : RowsHeader(options),
            [&](const InputSource& source, TXMPMeta* meta, Rendered* rendered) {
                TrackSet tracks(*meta, source.shown, detail);
                // Runs before the match is applied and before anything is rendered, so with
                // --strict a file fails before it has put out a row.
                Warn(tracks, source, rendered);
                match.Apply(&tracks);
                // Counts the markers present after match.Apply, in the tracks asked for; no
                // --track means every track. With --track Chapters, a Chapters track of 5 markers
                // and another track of 3 add up to 5.
                for (const TrackView& t : tracks.Tracks()) {
                    const bool asked =
                        options.trackNames.empty() ||
                        std::find(options.trackNames.begin(), options.trackNames.end(), t.name) !=
                            options.trackNames.end();
                    rendered->markers += asked ? t.markers.size() : 0;
                }
                if (match_.filesWithMatches) {
                    // As grep -l: the file's name when it holds any, and nothing else.
                    if (rendered->markers > 0) {
                        rendered->out = source.shown + "\n";
                    }
                    return;
                }
                RenderTracks(tracks, source, options, rendered);
            });
    }

  private:
    // The texts the library read by a default; with --strict the file fails instead.
    void Warn(const TrackSet& tracks, const InputSource& source, Rendered* rendered) const {
        const std::vector<std::string>& unread = tracks.UnreadTexts();
        // Only unread texts fail the file; a track without a rate stays a warning even with
        // --strict.
        if (strict_ && !unread.empty()) {
            // Quotes the first text and counts the rest: three unread texts give the first and
            // "(and 2 more)".
            throw InputError(source.shown + ": " + unread.front() +
                             (unread.size() > 1
                                  ? " (and " + std::to_string(unread.size() - 1) + " more)"
                                  : std::string()) +
                             "; --strict takes no such text");
        }
        // Goes through pointers so that neither list is copied; the unread texts come first, then
        // the tracks without a rate.
        for (const auto* lines : {&unread, &tracks.RatelessTracks()}) {
            for (const std::string& line : *lines) {
                rendered->notes.push_back("xmptemporal: warning: " + source.shown + ": " + line +
                                          "\n");
            }
        }
    }

    FileArguments files_;
    OutputArguments output_;
    bool strict_ = false;
    MatchArguments match_;
};

}  // namespace

std::unique_ptr<Command> MakeTracksCommand() {
    return std::make_unique<TracksCommand>();
}

}  // namespace xmptemporal
