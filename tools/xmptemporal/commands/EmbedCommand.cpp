// `embed`: a sidecar's XMP written into its media file, where the media format keeps it (in
// place, at the end or by a rewrite); the sidecar stays as it is.
#include <memory>

#include <CLI/CLI.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "commands/WriteCommands.hpp"
#include "document/Input.hpp"
#include "document/Target.hpp"
#include "document/WriteLock.hpp"

namespace xmptemporal {

namespace {

// Run keeps a fixed order: check the name, find the sidecar, lock MEDIA, stamp it, read the
// sidecar, write. An error before the last step leaves MEDIA as it was.
class EmbedCommand : public Command {
  public:
    const char* Name() const override { return "embed"; }
    const char* Summary() const override {
        return "write the XMP of MEDIA's sidecar into MEDIA itself";
    }
    const char* Examples() const override {
        return "  xmptemporal embed clip.mp4\n"
               "  xmptemporal embed take.wav edited.xmp --dry-run\n";
    }

    void Configure(CLI::App* app) override {
        app->add_option("MEDIA", media_, "the media file written into")->required();
        app->add_option("SIDECAR", sidecar_,
                        "the sidecar read (default: the one reads find, MEDIA.xmp, else the "
                        "name with .xmp for its extension)");
        app->add_flag("-n,--dry-run", dryRun_,
                      "print the packet that would be written, say how, and write nothing");
        app->add_option("--wait", waitSeconds_,
                        "seconds to wait while another write of MEDIA finishes (0: refuse at "
                        "once)")
            ->capture_default_str()
            ->check(CLI::Range(0.0, 86400.0))
            ->type_name("SECONDS");
    }

    int Run(const ToolIO& io) override {
        // Refused on the name alone, before any lock is taken or file opened.
        if (media_ == "-" || LowerExtension(media_) == "xmp") {
            throw UsageError("embed writes into a media file; " + media_ + " is not one");
        }
        std::string sidecar = sidecar_;
        if (sidecar.empty()) {
            // ResolveInput hands back the media path itself when it finds no sidecar, so equal
            // paths mean there is nothing to embed.
            const InputSource found = ResolveInput(media_);
            if (found.path == media_) {
                throw InputError(media_ + ": no sidecar beside it to embed");
            }
            sidecar = found.path;
        }
        // Declared outside the if so that the lock is held until Run returns, over the stamp, the
        // read and the write. A dry run writes nothing and takes no lock.
        std::unique_ptr<WriteLock> lock;
        if (!dryRun_) {
            lock = std::make_unique<WriteLock>(media_, waitSeconds_, io);
        }
        // Taken before the sidecar is read and passed on to the write, so it describes MEDIA as it
        // was at the start, not at the moment of writing.
        XMP_FileStamp stamp;
        try {
            TXMPMeta::GetFileStamp(media_.c_str(), &stamp);
        } catch (const XMP_Error& e) {
            throw InputError(media_ + ": " + e.GetErrMsg());
        }
        // A file that does not exist can come back as a stamp with exists unset instead of an
        // error, hence this second check.
        if (!stamp.exists) {
            throw InputError(media_ + ": no such file");
        }
        TXMPMeta meta;
        ReadInput(ResolveInput(sidecar), &meta, io.progress);
        // Called on a dry run too, with the flag passed down, because its result names the way of
        // writing that the message reports.
        const XMP_MediaWrite way =
            WriteIntoMediaFile(meta, media_, media_, stamp, dryRun_, io.progress);
        const std::string what = "xmptemporal: " + media_ + ": the XMP of " + sidecar;
        if (dryRun_) {
            std::string packet;
            meta.SerializeToBuffer(&packet);
            std::fwrite(packet.data(), 1, packet.size(), io.out);
            Note(io, what +
                         "; not written (--dry-run: the packet is on standard output; it "
                         "would be written " +
                         std::string(WayOfWriting(way)) + ")\n");
        } else {
            Note(io, what + "; written (" + WayOfWriting(way) + "; " + sidecar + " is kept)\n");
        }
        return kExitSuccess;
    }

  private:
    std::string media_;
    std::string sidecar_;
    bool dryRun_ = false;
    // Configure captures this value for the help text; --wait accepts 0 up to 86400 seconds, one
    // day.
    double waitSeconds_ = 5;
};

}  // namespace

std::unique_ptr<Command> MakeEmbedCommand() {
    return std::make_unique<EmbedCommand>();
}

}  // namespace xmptemporal
