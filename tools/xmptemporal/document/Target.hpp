// Internal header of the xmptemporal tool, not API: the sidecar a writing subcommand changes,
// read through the library, and saved through the engine's atomic file write.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/TXMPMeta.hpp>

#include "commands/Command.hpp"
#include "document/WriteLock.hpp"

namespace CLI {
class App;
}

namespace xmptemporal {

// --dry-run, --wait, --in-file.
struct WriteArguments {
    bool dryRun = false;
    // Into the media file itself, not its sidecar.
    bool inFile = false;
    // Seconds to wait for another write of the same file to finish; 0 refuses at once.
    double waitSeconds = 5;
};
void AddWriteOptions(CLI::App* app, WriteArguments* args);

// The document a writing subcommand changes. For FILE:
//  - "-": the packet on standard input; the result goes to standard output.
//  - a name ending in .xmp: that sidecar, or a new packet when it does not exist and the
//    subcommand may start one.
//  - any other file (a media file clip.mp4): its sidecar is changed: the one the reading side
//    reads (clip.mp4.xmp, else clip.xmp), else a new clip.mp4.xmp started from the packet
//    inside the media file, or from a new packet when it holds none. A note on standard error
//    says so.
//  - with --in-file, a media file itself: its own packet (or a new one) is changed and written
//    into it by WriteIntoMediaFile; a sidecar beside it is left as it is, with a warning.
// The file written is locked from before the read until the save (see WriteLock), and the
// save is made only if the file is still the one read: another write of it either waits for
// this one or, when it took no lock, makes this one raise WriteConflict, to be run again.
class Target {
  public:
    // Raises InputError when FILE cannot be read, or names a missing sidecar and mayCreate is
    // false.
    Target(const std::string& argument, bool mayCreate, const WriteArguments& args,
           const ToolIO& io);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    TXMPMeta& Meta() { return meta_; }
    teshtemporalxmp::XMPDocOpsTemporal& Document() { return *doc_; }
    // How messages name the file written: "clip.mp4.xmp".
    const std::string& Shown() const { return shown_; }

    // Writes the document when `changed`: the change is noted ("/metadata") and the document
    // prepared for saving (a new xmpMM:InstanceID, a History event), then the sidecar is
    // replaced whole by the engine's atomic write, so that a failure leaves the old file as it
    // was. With --dry-run the packet goes to standard output instead and nothing is written.
    // One line on standard error says what was done (`what`: "added track 'T' of 3 markers")
    // and how the file was written; an unchanged document is not written, and the line says so.
    void Save(bool changed, const WriteArguments& args, const ToolIO& io, const std::string& what);

  private:
    std::string path_;     // the sidecar or media file written; "-" for standard output
    bool inFile_ = false;  // path_ is a media file, written by WriteIntoMediaFile
    std::string shown_;
    bool fresh_ = false;  // a new packet, or a new sidecar of a media file
    std::string media_;   // the media file whose sidecar this is; empty for a sidecar given
    std::string origin_;  // what a new sidecar of a media file starts from
    TXMPMeta meta_;
    std::unique_ptr<teshtemporalxmp::XMPDocOpsTemporal> doc_;
    std::unique_ptr<WriteLock> lock_;
    XMP_FileStamp stamp_;  // the file written, as it was before it was read
};

// While a write command reads what it writes from, before its Target exists: an interruption
// then says that nothing was written.
class NothingWrittenYet {
  public:
    NothingWrittenYet();
    ~NothingWrittenYet();
    NothingWrittenYet(const NothingWrittenYet&) = delete;
    NothingWrittenYet& operator=(const NothingWrittenYet&) = delete;
};

// The one place the tool writes into a media file: the packet of `meta` replaces the file's
// XMP, only while the file is still as `stamp` saw it; with dryRun nothing is written.
// Returns the way it was (or would be) written. Raises InputError (WriteConflict for a file
// changed meanwhile) naming the file. A rewrite of a file over kProgressThresholdBytes is said
// on `progress`'s line while it runs, when that is a terminal.
XMP_MediaWrite WriteIntoMediaFile(const TXMPMeta& meta, const std::string& path,
                                  const std::string& shown, const XMP_FileStamp& stamp, bool dryRun,
                                  Progress* progress = nullptr);
// "in place", "at the end of the file", "the file rewritten".
const char* WayOfWriting(XMP_MediaWrite way);

// Writes messages (whole lines) to standard error; with --quiet only the warnings.
void Note(const ToolIO& io, const std::string& lines);
// The lines of messages --quiet keeps: all, or only the warnings.
std::string Heard(const ToolIO& io, const std::string& lines);

// "1 marker", "3 markers": a count with its noun.
std::string Counted(std::size_t n, const char* one, const char* many);

}  // namespace xmptemporal
