/*
 * Carries a write command from reading its document to storing the result. The Target constructor
 * picks the file to write, locks and stamps it, arms the interrupt note and only then reads, which
 * leaves meta_ and doc_ ready for editing. Save prepares the packet and sends it to standard
 * output, to a sidecar or through WriteIntoMediaFile, giving the engine the stamp taken before the
 * read. The interrupt note lives in one set of globals shared by Target, NothingWrittenYet and the
 * signal handler, so it describes one write at a time. Messages go out through Note, which applies
 * --quiet.
 */
#include "document/Target.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include <CLI/CLI.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "document/Input.hpp"

namespace xmptemporal {

namespace {

// dc:format of a new packet for a media file, from its name; empty when it is not known.
const char* MimeTypeOf(const std::string& path) {
    // LowerExtension folds the case, so an entry must be in lower case to match, and an empty
    // extension matches none. The strings are literals, so the returned pointer stays valid for
    // the whole run.
    static const struct {
        const char* ext;
        const char* mime;
    } kTypes[] = {
        {"mp4", "video/mp4"},       {"m4v", "video/mp4"},       {"mov", "video/quicktime"},
        {"mxf", "application/mxf"}, {"avi", "video/x-msvideo"}, {"mkv", "video/x-matroska"},
        {"webm", "video/webm"},     {"m4a", "audio/mp4"},       {"wav", "audio/wav"},
        {"aif", "audio/aiff"},      {"aiff", "audio/aiff"},     {"mp3", "audio/mpeg"},
        {"flac", "audio/flac"},     {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"png", "image/png"}};
    const std::string ext = LowerExtension(path);
    for (const auto& t : kTypes) {
        if (ext == t.ext) {
            return t.mime;
        }
    }
    return "";
}

void Write(std::FILE* f, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), f);
}

// An interrupted write command says what became of its file. The engine's write replaces the
// file by a rename only when the new one is whole, so the file is either as it was or the new
// one: which, the handler tells from whether the name still leads to the same file.
struct InterruptNote {
    // Empty when the result goes to standard output; the handler then looks at no file and prints
    // kept. The buffers are fixed arrays filled beforehand, since a signal handler must not
    // allocate memory or build strings.
    char path[PATH_MAX + 1] = {};
    bool existed = false;
    // Filled only when existed is true; its inode and device identify the old file.
    struct stat before {};
    char kept[2 * PATH_MAX + 128] = {};
    char written[2 * PATH_MAX + 128] = {};
    // One entry for each of kSignals, in the same order, so the two must grow together.
    struct sigaction saved[3] = {};
};
InterruptNote gInterrupt;
// The handler prints only while this is set. ArmInterruptNote drops it before it changes the
// buffers and raises it after, so that a signal in between prints no half-made message.
volatile sig_atomic_t gArmed = 0;
bool gInstalled = false;  // the handlers, and the actions they replaced in `saved`
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Keeps to calls that are allowed in a signal handler. At the end the default action is put back
// and the signal raised again, so the process dies of that signal and its parent can see so,
// instead of an ordinary exit.
void OnInterrupt(int sig) {
    if (gArmed != 0) {
        bool same = true;
        if (gInterrupt.path[0] != '\0') {
            struct stat now {};
            const bool exists = ::stat(gInterrupt.path, &now) == 0;
            // The engine's rename puts another inode under the name, so a different inode or
            // device means that the new file is in place. Where no file existed before, its mere
            // presence says the same.
            same = gInterrupt.existed ? exists && now.st_ino == gInterrupt.before.st_ino &&
                                            now.st_dev == gInterrupt.before.st_dev
                                      : !exists;
        }
        const char* text = same ? gInterrupt.kept : gInterrupt.written;
        const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
        (void)ignored;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void Copy(char* to, std::size_t size, const std::string& text) {
    std::snprintf(to, size, "%s", text.c_str());
}

// path "-": the result goes to standard output, and no file is written.
void ArmInterruptNote(const std::string& path, const std::string& shown) {
    gArmed = 0;
    InterruptNote& n = gInterrupt;
    const bool file = path != "-" && path.size() <= PATH_MAX;
    Copy(n.path, sizeof n.path, file ? path : std::string());
    n.existed = file && ::stat(path.c_str(), &n.before) == 0;
    // On a terminal the cursor may stand after an echoed ^C or a status line, so the note starts
    // on a new line.
    const std::string lead = ::isatty(STDERR_FILENO) == 1 ? "\n" : "";
    Copy(n.kept, sizeof n.kept,
         lead + "xmptemporal: interrupted; " +
             (!file       ? std::string("nothing was written")
              : n.existed ? shown + " was left as it was"
                          : shown + " was not made") +
             "\n");
    Copy(n.written, sizeof n.written,
         lead + "xmptemporal: interrupted after " + shown + " was written whole\n");
    // The handlers go in once, even when the note is armed again while they are in place: a second
    // sigaction would save OnInterrupt itself as the action to restore. gInstalled is tested in
    // the loop but set only after it, so all the signals are covered.
    for (std::size_t i = 0; i < std::size(kSignals) && !gInstalled; ++i) {
        struct sigaction now {};
        now.sa_handler = OnInterrupt;
        sigemptyset(&now.sa_mask);
        ::sigaction(kSignals[i], &now, &n.saved[i]);
    }
    gInstalled = true;
    gArmed = 1;
}

// With no handlers installed this only clears gArmed, so a second call does not restore the saved
// actions again.
void DisarmInterruptNote() {
    gArmed = 0;
    for (std::size_t i = 0; i < std::size(kSignals) && gInstalled; ++i) {
        ::sigaction(kSignals[i], &gInterrupt.saved[i], nullptr);
    }
    gInstalled = false;
}

}  // namespace

// The options are bound to the fields of args, so args must live until the command line has been
// parsed. The default shown for --wait is the value its field has at this point.
void AddWriteOptions(CLI::App* app, WriteArguments* args) {
    app->add_flag("-n,--dry-run", args->dryRun,
                  "print the packet that would be written, say how, and write nothing");
    app->add_flag("--in-file", args->inFile, "write into the media file itself, not its sidecar");
    app->add_option("--wait", args->waitSeconds,
                    "seconds to wait while another write of FILE finishes (0: refuse at once)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 86400.0))
        ->type_name("SECONDS");
}

std::string Heard(const ToolIO& io, const std::string& lines) {
    if (!io.quiet) {
        return lines;
    }
    std::string kept;
    for (std::size_t from = 0; from < lines.size();) {
        // When the last line has no newline, find gives npos and min turns it into the last index,
        // so the loop still ends. For one letter, a newline and one more letter, from goes 0, 2,
        // 3.
        const std::size_t nl = std::min(lines.find('\n', from), lines.size() - 1);
        // 22 is the length of the prefix with its trailing space. A warning must begin with
        // exactly this text, or --quiet drops it.
        if (lines.compare(from, 22, "xmptemporal: warning: ") == 0) {
            kept.append(lines, from, nl + 1 - from);
        }
        from = nl + 1;
    }
    return kept;
}

void Note(const ToolIO& io, const std::string& all) {
    const std::string lines = Heard(io, all);
    if (lines.empty()) {
        return;
    }
    // A packet still buffered on io.out is pushed out first, so that it comes before the message
    // when both streams lead to the same terminal.
    std::fflush(io.out);
    if (io.progress != nullptr && io.err == stderr) {
        std::fflush(io.err);
        io.progress->Message(lines);
    } else {
        Write(io.err, lines);
    }
}

Target::Target(const std::string& argument, bool mayCreate, const WriteArguments& args,
               const ToolIO& io)
    : doc_(std::make_unique<teshtemporalxmp::XMPDocOpsTemporal>()) {
    // Checked before any lock, stamp or read, so a wrong use of --in-file touches no file.
    if (args.inFile && (argument == "-" || LowerExtension(argument) == "xmp")) {
        throw UsageError("--in-file writes into a media file; " +
                         (argument == "-" ? std::string("standard input") : argument) +
                         " is not one");
    }
    if (argument == "-") {
        path_ = "-";
        shown_ = "(standard input)";
        ArmInterruptNote(path_, shown_);
        ReadInput(ResolveInput(argument), &meta_, io.progress);
        doc_->OpenXMP(&meta_, "");
        return;
    }
    struct stat st {};
    if (::stat(argument.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw InputError(argument + ": is a directory");
    }
    // The file written is locked and stamped before anything of it is read; whether it
    // exists is taken from the stamp, so that one made meanwhile is never taken for absent.
    const auto lockAndStamp = [&](const std::string& written) {
        // A dry run replaces nothing and so takes no lock. The stamp is taken all the same,
        // because the existence test and the dry run of WriteIntoMediaFile use it.
        if (!args.dryRun) {
            lock_ = std::make_unique<WriteLock>(written, args.waitSeconds, io);
        }
        try {
            TXMPMeta::GetFileStamp(written.c_str(), &stamp_);
        } catch (const XMP_Error& e) {
            throw InputError(written + ": " + e.GetErrMsg());
        }
        return stamp_.exists;
    };
    if (LowerExtension(argument) == "xmp") {
        path_ = shown_ = argument;
        const bool exists = lockAndStamp(path_);
        if (!exists && !mayCreate) {
            throw InputError(argument + ": no such file");
        }
        ArmInterruptNote(path_, shown_);
        if (!exists) {
            // Makes Save write the new packet even when the command changed nothing in it.
            fresh_ = true;
            doc_->NewXMP(&meta_, "");
            return;
        }
        ReadInput(ResolveInput(argument), &meta_, io.progress);
        doc_->OpenXMP(&meta_, "");
        return;
    }

    if (args.inFile) {
        path_ = shown_ = argument;
        inFile_ = true;
        if (!lockAndStamp(path_)) {
            throw InputError(argument + ": no such file");
        }
        ArmInterruptNote(path_, shown_);
        const InputSource source = ResolveInput(argument);
        // The source is resolved only to learn of a sidecar: a path other than the argument means
        // that one was found. The packet is still read from the media file below.
        if (source.path != argument) {
            Note(io, "xmptemporal: warning: " + source.path + " beside " + argument +
                         " is left as it is, and reads still take it first\n");
        }
        try {
            meta_.ParseFromFile(argument.c_str());
            doc_->OpenXMP(&meta_, "");
        } catch (const XMP_Error& e) {
            if (e.GetID() != kXMPErr_BadXMP) {
                throw InputError(argument + ": " + AboutTheFile(e.GetErrMsg(), argument));
            }
            // Drops whatever the failed parse left, so that the new packet starts empty. Assigning
            // keeps the address of meta_, which is what doc_ is handed.
            meta_ = TXMPMeta();
            doc_->NewXMP(&meta_, MimeTypeOf(argument));
        }
        return;
    }

    // A media file: its sidecar, the one the reading side reads.
    const InputSource source = ResolveInput(argument);
    for (const std::string& note : source.notes) {
        // The note on which file is read is dropped, since Save names the sidecar in its own line;
        // the warning about two sidecars still gets through.
        if (note.compare(0, 22, "xmptemporal: warning: ") == 0) {
            Note(io, note);
        }
    }
    media_ = argument;
    if (source.path != argument) {
        path_ = shown_ = source.path;
        lockAndStamp(path_);
        ArmInterruptNote(path_, shown_);
        ReadInput(source, &meta_, io.progress);
        doc_->OpenXMP(&meta_, "");
        return;
    }
    // For clip.mp4 this is clip.mp4.xmp, the name ResolveInput prefers, so later reads find the
    // new sidecar. The media file is only the source here.
    path_ = shown_ = argument + ".xmp";
    fresh_ = true;
    lockAndStamp(path_);  // absent when found: the save refuses one made meanwhile
    ArmInterruptNote(path_, shown_);
    std::string from = "the packet inside it";
    try {
        meta_.ParseFromFile(argument.c_str());
        doc_->OpenXMP(&meta_, "");
    } catch (const XMP_Error& e) {
        if (e.GetID() != kXMPErr_BadXMP) {  // a damaged file or packet is no file to start from
            throw InputError(argument + ": " + AboutTheFile(e.GetErrMsg(), argument));
        }
        from = "a new packet: it holds none";
        meta_ = TXMPMeta();
        doc_->NewXMP(&meta_, MimeTypeOf(argument));
    }
    origin_ = from;
}

NothingWrittenYet::NothingWrittenYet() {
    // The path "-" selects the text that nothing was written. The name does not occur in that
    // text, so it can be empty.
    ArmInterruptNote("-", std::string());
}

NothingWrittenYet::~NothingWrittenYet() {
    DisarmInterruptNote();
}

namespace {

// The status line while a large media file is rewritten, taken away when the write ends.
class RewriteLine {
  public:
    RewriteLine(Progress* progress, const std::string& text) : progress_(progress) {
        progress_->Status(text);
    }
    // An empty status takes the line away. Being a destructor, it also runs when the write throws,
    // before the catch block in WriteIntoMediaFile builds its error.
    ~RewriteLine() { progress_->Status(std::string()); }
    RewriteLine(const RewriteLine&) = delete;
    RewriteLine& operator=(const RewriteLine&) = delete;

  private:
    Progress* progress_;
};

}  // namespace

XMP_MediaWrite WriteIntoMediaFile(const TXMPMeta& meta, const std::string& path,
                                  const std::string& shown, const XMP_FileStamp& stamp, bool dryRun,
                                  Progress* progress) {
    try {
        // A rewrite copies the whole file: on a terminal, one of a large file is said on the
        // progress line while it runs (the dry run walks only the container's headers).
        std::unique_ptr<RewriteLine> line;
        // Only a dry run of the same call tells whether the file will be rewritten, so one is made
        // first. The cheap tests stand before it, so that small files, dry runs and output that is
        // no terminal do not pay for it.
        if (!dryRun && progress != nullptr && progress->Terminal() &&
            stamp.size > kProgressThresholdBytes &&
            meta.SerializeToMediaFile(path.c_str(), kXMP_DryRun, 0, stamp) == kXMP_WroteRewritten) {
            line = std::make_unique<RewriteLine>(
                progress, "rewriting " + shown + " (" + std::to_string(stamp.size / 1000000) +
                              " MB): the media is copied to a new file beside it");
        }
        return meta.SerializeToMediaFile(path.c_str(), dryRun ? kXMP_DryRun : 0, 0, stamp);
    } catch (const XMP_Error& e) {
        if (e.GetID() == kXMPErr_FileChanged) {
            throw WriteConflict(shown + ": not written: " + e.GetErrMsg());
        }
        // Only a write in place that fails after it began (a disk error) can leave part of
        // the packet; the engine says so.
        const bool partly = std::strstr(e.GetErrMsg(), "partly written") != nullptr;
        throw InputError(
            shown + (partly ? ": not written whole: " : ": not written, and left as it was: ") +
            AboutTheFile(e.GetErrMsg(), path));
    }
}

const char* WayOfWriting(XMP_MediaWrite way) {
    switch (way) {
        case kXMP_WroteInPlace:
            return "in place";
        case kXMP_WroteAtEnd:
            return "at the end of the file";
        case kXMP_WroteRewritten:
            break;
    }
    // Reached for kXMP_WroteRewritten and for a value outside the three cases, so the caller gets
    // a text either way.
    return "the file rewritten";
}

Target::~Target() {
    // The body runs before the members are destroyed, so the old signal actions are back while
    // lock_ still exists.
    DisarmInterruptNote();
}

void Target::Save(bool changed, const WriteArguments& args, const ToolIO& io,
                  const std::string& what) {
    std::string packet;
    // A fresh packet goes on to be written, since no file holds it yet. An unchanged one returns
    // before NoteChange and PrepareForSave, so it does not record a save that did not happen.
    if (!changed && !fresh_) {
        if (path_ == "-") {
            meta_.SerializeToBuffer(&packet);  // a filter passes the packet on as it is
            Write(io.out, packet);
            return;
        }
        Note(io, "xmptemporal: " + shown_ + ": unchanged; " +
                     (args.dryRun ? "nothing would be written\n" : "not written\n"));
        return;
    }
    // Whose file it is, for a sidecar of a media file.
    std::string whose;
    if (!media_.empty()) {
        whose = fresh_ ? "a new sidecar of " + media_ + ", from " + origin_
                       : "the sidecar of " + media_;
        whose += "; the media file itself is not written (--in-file writes into it)";
    }
    // These two calls come before any serializing below, or the packet would lack what they add. A
    // dry run makes them too, so the packet it prints includes them.
    doc_->NoteChange("/metadata");
    doc_->PrepareForSave("");
    if (inFile_) {
        // stamp_ dates from before the read, so a write by another program since then ends as
        // WriteConflict. A dry run makes the same call to learn which way the packet would be
        // written.
        const XMP_MediaWrite way =
            WriteIntoMediaFile(meta_, path_, shown_, stamp_, args.dryRun, io.progress);
        if (args.dryRun) {
            meta_.SerializeToBuffer(&packet);
            Write(io.out, packet);
            Note(io, "xmptemporal: " + shown_ + ": " + what +
                         "; not written (--dry-run: the packet is on standard output; it would "
                         "be written " +
                         WayOfWriting(way) + ")\n");
        } else {
            Note(io, "xmptemporal: " + shown_ + ": " + what + "; written (" + WayOfWriting(way) +
                         ")\n");
        }
        return;
    }
    if (args.dryRun || path_ == "-") {
        meta_.SerializeToBuffer(&packet);
        Write(io.out, packet);
        // path_ is tested before the dry run, because a packet from standard input goes to
        // standard output either way and the message says so.
        Note(io, "xmptemporal: " + shown_ + ": " + what + "; " +
                     (path_ == "-" ? std::string("written to standard output")
                                   : "not written (--dry-run: the packet is on standard output" +
                                         (whose.empty() ? "" : "; " + whose) + ")") +
                     "\n");
        return;
    }
    try {
        meta_.SerializeToFile(path_.c_str(), 0, 0, stamp_);
    } catch (const XMP_Error& e) {
        if (e.GetID() == kXMPErr_FileChanged) {
            throw WriteConflict(shown_ + ": not written: " + e.GetErrMsg());
        }
        // A fresh document replaces no old file, so only the other case says that the file was
        // left as it was.
        throw InputError(shown_ +
                         (fresh_ ? ": not written: " : ": not written, and left as it was: ") +
                         AboutTheFile(e.GetErrMsg(), path_));
    }
    // media_ is tested ahead of fresh_: a new sidecar of a media file has both set, and whose
    // already says that it is new.
    const std::string how = !media_.empty() ? whose
                            : fresh_        ? "a new file"
                                            : "the old file replaced whole";
    Note(io, "xmptemporal: " + shown_ + ": " + what + "; written (" + how + ")\n");
}

// Only 1 takes the singular, so a count of zero reads "0 markers".
std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace xmptemporal
