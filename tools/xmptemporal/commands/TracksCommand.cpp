// `tracks`: every track of each file (name, type, rate) and its markers.
#include <algorithm>
#include <thread>

#include <CLI/CLI.hpp>

#include "cli/Options.hpp"
#include "commands/Command.hpp"

namespace xmptemporal {

namespace {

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
               "  xmptemporal tracks --format json --jobs 8 *.xmp | jq '.tracks[].name'\n";
    }

    void Configure(CLI::App* app) override {
        AddFileArguments(app, &files_);
        AddOutputOptions(app, &output_);
    }

    int Run(const ToolIO& io) override {
        RenderOptions options = ResolveOutputOptions(output_, io, files_.files.size());
        // Files read side by side keep the cores busy; a single file uses them for its markers.
        options.threads = files_.jobs > 1 ? 1 : std::max(1u, std::thread::hardware_concurrency());
        const bool detail = FormatNeedsStoredDetail(options.format);
        return RunOverFiles(files_, io, RowsHeader(options),
                            [&](const InputSource& source, TXMPMeta* meta, Rendered* rendered) {
                                const TrackSet tracks(*meta, source.shown, detail);
                                RenderTracks(tracks, source, options, rendered);
                            });
    }

  private:
    FileArguments files_;
    OutputArguments output_;
};

}  // namespace

std::unique_ptr<Command> MakeTracksCommand() {
    return std::make_unique<TracksCommand>();
}

}  // namespace xmptemporal
