// `draw`: a picture of a document's timeline, its own tracks and every ingredient placed into it
// with the markers the collector maps through it, as SVG or as an HTML page around the SVG.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "cli/Errors.hpp"
#include "cli/Options.hpp"
#include "commands/Command.hpp"
#include "document/Collection.hpp"
#include "document/IngredientTree.hpp"
#include "document/Target.hpp"
#include "exporters/TimelineDrawing.hpp"

namespace xmptemporal {

namespace {

// Draws one document, unlike the subcommands that take a list of files. Run settles all options
// first, then reads the packet, gathers the collector's records and the ingredient tree from it,
// renders the picture in memory, and only then opens the output. Run overwrites the format in
// outputArgs_, so an object is meant for one run.
class DrawCommand : public Command {
  public:
    const char* Name() const override { return "draw"; }
    const char* Summary() const override {
        return "a picture of the timeline: tracks, ingredients at their placements, markers";
    }
    const char* Examples() const override {
        return "  xmptemporal draw composed.xmp -o composed.svg\n"
               "  xmptemporal draw composed.xmp -o composed.html\n"
               "  xmptemporal draw --start 8 --duration 24 --time timecode --rate 25 composed.xmp "
               "> window.svg\n";
    }

    void Configure(CLI::App* app) override {
        app->footer(
            std::string("The document's own tracks come first, a lane each; then every "
                        "ingredient the collector\nenters, as a bar at its placement with a "
                        "lane a track of its markers as mapped onto\nthe timeline (the records "
                        "of collect), nested ones indented under their holder.\nReversed "
                        "placements carry an arrow pointing left, retimed ones their speed, "
                        "masked\nones are hatched. Markers closer than a pixel are one bar "
                        "with their count. Colours\nare the track type's, or a cue point "
                        "parameter color=#rrggbb.\n\n") +
            app->get_footer());
        app->add_option("FILE", file_, "the sidecar .xmp, a media file, or - for standard input")
            ->required();
        app->add_option("-o,--output", output_,
                        "write the picture to OUT.svg or OUT.html (a page with zoom and a time "
                        "cursor) instead of standard output")
            ->type_name("OUT");
        app->add_option("--start", start_,
                        "the window's start: seconds, ms, ticks or a timecode; default 0")
            ->type_name("TIME");
        app->add_option("--duration", duration_,
                        "the window's length, or open (the default: up to the last marker "
                        "or placement)")
            ->type_name("LENGTH");
        app->add_option("--options", options_,
                        "the collector's options, as for collect; default is default")
            ->type_name("NAMES");
        // The parser rejects widths outside 400 to 20000, so the drawing code is not handed a zero
        // or negative one from the command line.
        app->add_option("--width", width_, "the picture's width in pixels (default 1200)")
            ->check(CLI::Range(400.0, 20000.0))
            ->type_name("PIXELS");
        // The notation options of the other subcommands: --time, --rate, --drop-frame,
        // --start-timecode (and --track).
        AddOutputOptions(app, &outputArgs_);
        // The shared options have to be added before these can be removed, and the shared --format
        // has to go before the one below is declared, because CLI11 throws when an option name is
        // added twice.
        app->remove_option(app->get_option("--point-duration"));  // points are drawn as points
        app->remove_option(app->get_option("--format"));          // the picture's formats instead
        // Stores into the same field the shared option used; Run takes the value out before
        // resolving the rest.
        app->add_option("-f,--format", outputArgs_.format,
                        "svg, or html (the SVG in a page with zoom and a time cursor); default "
                        "from the name given to -o, else svg")
            ->check(CLI::IsMember({"svg", "html"}))
            ->type_name("FORMAT");
    }

    int Run(const ToolIO& io) override {
        // --format is the picture's: svg, or html (the default follows the name given to -o).
        const std::string format = outputArgs_.format;
        if (!format.empty() && format != "svg" && format != "html") {
            throw UsageError("--format of draw is svg or html, not '" + format + "'");
        }
        // Overwritten only after the copy above was taken, so that the shared resolver sees one of
        // its own formats and not svg, html or the empty string, whose meaning there depends on
        // the terminal.
        outputArgs_.format = "tsv";  // the notation options are all that is taken from here
        const RenderOptions options = ResolveOutputOptions(outputArgs_, io, 1);
        CollectArguments args;
        args.start = ParseTimeArgument(start_, "--start", false);
        args.duration = ParseTimeArgument(duration_, "--duration", true);
        args.options = ParseCollectOptions(options_);
        DrawingOptions drawing;
        drawing.width = width_;
        // An explicit --format wins over the file name: -o a.html alone gives a page, while -o
        // a.html --format svg writes plain SVG under that name. Without either hint the result is
        // SVG.
        drawing.html = format == "html" || (format.empty() && (LowerExtension(output_) == "html" ||
                                                               LowerExtension(output_) == "htm"));

        // The option values have been parsed by this point, so a mistake in them is reported
        // without waiting for a large packet to be read.
        const InputSource source = ResolveInput(file_);
        for (const std::string& note : source.notes) {
            Note(io, note);
        }
        TXMPMeta meta;
        ReadInput(source, &meta, io.progress);
        Collection collection;
        // The markers come from the same collector, window and option parsing as the collect
        // subcommand, so the same arguments select the same records in both.
        Collect(meta, source, args, options, &collection);
        IngredientTree tree;
        // The toolkit's error does not say which file it concerns, so it is turned into an
        // InputError that starts with the name shown for the source.
        try {
            ReadIngredientTree(meta, &tree);
        } catch (const XMP_Error& e) {
            throw InputError(source.shown + ": " + e.GetErrMsg());
        }
        std::vector<std::string> notes;
        // The whole picture exists in memory before the output is opened. A failure up to here
        // therefore leaves an earlier file of that name untouched.
        const std::string picture =
            DrawTimeline(collection, tree, source, options, drawing, &notes);
        for (const std::string& n : notes) {
            Note(io, n);
        }
        if (output_.empty() || output_ == "-") {
            std::fwrite(picture.data(), 1, picture.size(), io.out);
            return kExitSuccess;
        }
        // Opening truncates an existing file. Binary mode keeps the bytes as rendered on platforms
        // that would otherwise translate line ends.
        std::FILE* f = std::fopen(output_.c_str(), "wb");
        if (f == nullptr) {
            throw InputError(output_ + ": cannot write the picture");
        }
        const bool whole = std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
        // Buffered data may reach the disk only in fclose, so a full disk can show up there even
        // though fwrite reported every byte. The close stands first in the condition so that it
        // happens after a short write too, and the file is closed before it is removed. What is
        // removed may have replaced an earlier picture, which is then gone as well.
        if (std::fclose(f) != 0 || !whole) {
            std::remove(output_.c_str());
            throw InputError(output_ + ": cannot write the picture; nothing was left");
        }
        // Said only when a file was written; the standard output branch has already returned.
        Note(io, "xmptemporal: the picture of " + source.shown + " is in " + output_ + "\n");
        return kExitSuccess;
    }

  private:
    std::string file_;
    std::string output_;
    std::string start_ = "0";
    std::string duration_ = "open";
    std::string options_ = "default";
    double width_ = 1200;
    OutputArguments outputArgs_;
};

}  // namespace

std::unique_ptr<Command> MakeDrawCommand() {
    return std::make_unique<DrawCommand>();
}

}  // namespace xmptemporal
