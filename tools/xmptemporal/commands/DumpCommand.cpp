// `dump`: the library's debug dumps of one document, its lists read, and of the collection of
// its whole timeline.
#include <CLI/CLI.hpp>
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "commands/Command.hpp"
#include "document/Collection.hpp"
#include "document/Input.hpp"

namespace xmptemporal {

namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataCollector;

class DumpCommand : public Command {
  public:
    const char* Name() const override { return "dump"; }
    const char* Summary() const override {
        return "the library's debug dumps of a file's document and of its whole timeline's "
               "collection";
    }
    const char* Examples() const override {
        return "  xmptemporal dump composed.xmp | less\n"
               "  xmptemporal dump --options default,ignore-masks composed.xmp > composed.dump\n";
    }

    // The new text goes in front of the footer the app already carries, so whatever was set before
    // Configure still prints, after it.
    void Configure(CLI::App* app) override {
        app->footer(std::string("The document object's dump, after its track, ingredient and "
                                "pantry lists are read,\nthen the collector's, from 0 to the open "
                                "end. Pointers in them change from run to run.\n\n") +
                    app->get_footer());
        app->add_option("FILE", file_,
                        "a sidecar .xmp, a media file (its sidecar clip.mp4.xmp or clip.xmp is "
                        "read when there is one), or - for standard input")
            ->required();
        app->add_option(
               "--options", options_,
               "the collector's options, as for collect; by default 'default' (base-report, "
               "component-report, base-markers, ingredient-markers)")
            ->type_name("NAMES");
    }

    int Run(const ToolIO& io) override {
        // Parsed before the input is resolved or read, so a bad --options value ends the run
        // without waiting on a file or on standard input.
        const unsigned char options = ParseCollectOptions(options_);
        const InputSource source = ResolveInput(file_);
        // Notes go to the error stream and stay out of a dump that is piped or redirected.
        for (const std::string& note : source.notes) {
            std::fputs(note.c_str(), io.err);
        }
        // Declared outside the try block so that it outlives doc, which is handed a pointer to it.
        TXMPMeta meta;
        ReadInput(source, &meta, io.progress);
        try {
            XMPDocOpsTemporal doc;
            doc.OpenXMP(&meta, "");
            // No Next calls follow: the two Begin calls are here to have the lists read, so that
            // the dump shows them.
            doc.TrackListIteratorBegin();
            doc.IngredientListIteratorBegin();  // the pantry with it
            // Collected before anything is printed, so that a document the collector refuses
            // prints nothing but the error.
            const XMPTemporalMetadataCollector collector(options, meta, 0,
                                                         XMPDocOpsTemporal::TIME_UNSPECIFIED);
            // The dumps print to the process's standard output.
            std::fflush(io.out);
            // The flush above puts whatever io.out still buffers ahead of the dumps. The document
            // comes first, then the collector, the order the help footer promises.
            doc.debug_Dump();
            collector.debug_Dump();
        } catch (const XMP_Error& e) {
            // Library errors become input errors that name the file. ReadInput stands outside the
            // try, so its own errors pass through unchanged.
            throw InputError(source.shown + ": " + e.GetErrMsg());
        }
        return kExitSuccess;
    }

  private:
    std::string file_;
    // Goes through the same parser as a typed value.
    std::string options_ = "default";
};

}  // namespace

std::unique_ptr<Command> MakeDumpCommand() {
    return std::make_unique<DumpCommand>();
}

}  // namespace xmptemporal
