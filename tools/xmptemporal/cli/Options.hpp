// Internal header of the xmptemporal tool, not API: the options and the FILE arguments that
// the subcommands share, and running a subcommand over several files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

#include "commands/Command.hpp"
#include "document/Input.hpp"
#include "exporters/ExportFormats.hpp"

namespace CLI {
class App;
}

namespace xmptemporal {

// --format, --time, --rate, --drop-frame, --start-timecode, --point-duration, --track as given.
struct OutputArguments {
    std::string format;  // empty: table on a terminal, tsv elsewhere
    std::string time = "seconds";
    std::string rate;
    bool dropFrame = false;
    std::string startTimecode;
    std::string pointDuration = "1";
    std::vector<std::string> tracks;
};
void AddOutputOptions(CLI::App* app, OutputArguments* args);
// FILE..., --jobs, -r and -H.
struct FileArguments {
    std::vector<std::string> files;
    unsigned jobs = 1;
    bool recursive = false;
    bool withFilename = false;
    // After ExpandFolders: by file, whether a folder's walk found it; the folders that could
    // not be read.
    std::vector<bool> found;
    std::vector<std::string> walkErrors;
};
void AddFileArguments(CLI::App* app, FileArguments* args);
// With -r, puts the sidecars and media files in every folder given in the folder's place, and
// says on standard error which links to folders were not followed.
void ExpandFolders(FileArguments* args, const ToolIO& io);
// Whether the output names the file of each row: several files, or -H.
bool NamesFiles(const FileArguments& args);

// Checks what the command line alone decides; raises UsageError.
RenderOptions ResolveOutputOptions(const OutputArguments& args, const ToolIO& io,
                                   const FileArguments& files);
// For `fileCount` files named on the command line, without -H.
RenderOptions ResolveOutputOptions(const OutputArguments& args, const ToolIO& io,
                                   std::size_t fileCount);

// --match, --match-field, --files-with-matches.
struct MatchArguments {
    std::string pattern;
    std::vector<std::string> fields;
    bool filesWithMatches = false;
};
void AddMatchOptions(CLI::App* app, MatchArguments* args);
// Keeps the markers of tracks whose texts match; a track none of whose markers match goes too.
// Without --match every marker stays. Raises UsageError for a pattern or field that cannot be.
class MarkerMatch {
  public:
    explicit MarkerMatch(const MatchArguments& args);
    ~MarkerMatch();
    bool Active() const { return active_; }
    void Apply(TrackSet* tracks) const;
    // Whether a marker of the track named `track` matches.
    bool Matches(const std::string& track, const XMPTemporalMetadataInfo& marker) const;

  private:
    struct Compiled;
    bool active_ = false;
    std::unique_ptr<Compiled> compiled_;
};

// What a subcommand makes of one file, from its packet.
using FileRenderer =
    std::function<void(const InputSource& source, TXMPMeta* meta, Rendered* rendered)>;

// Reads every file (--jobs at a time) and writes each one's output and messages in argument
// order, `header` once before the first output. A file that fails reports its error and the
// others go on. Returns kExitBadInput when any failed.
int RunOverFiles(const FileArguments& files, const ToolIO& io, const std::string& header,
                 const FileRenderer& render);

}  // namespace xmptemporal
