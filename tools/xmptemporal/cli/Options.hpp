// Internal header of the xmptemporal tool, not API: the options and the FILE arguments that
// the subcommands share, and running a subcommand over several files.
#pragma once

#include <functional>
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
// Checks what the command line alone decides; raises UsageError.
RenderOptions ResolveOutputOptions(const OutputArguments& args, const ToolIO& io,
                                   std::size_t fileCount);

// FILE... and --jobs.
struct FileArguments {
    std::vector<std::string> files;
    unsigned jobs = 1;
};
void AddFileArguments(CLI::App* app, FileArguments* args);

// What a subcommand makes of one file, from its packet.
using FileRenderer =
    std::function<void(const InputSource& source, TXMPMeta* meta, Rendered* rendered)>;

// Reads every file (--jobs at a time) and writes each one's output and messages in argument
// order, `header` once before the first output. A file that fails reports its error and the
// others go on. Returns kExitBadInput when any failed.
int RunOverFiles(const FileArguments& files, const ToolIO& io, const std::string& header,
                 const FileRenderer& render);

}  // namespace xmptemporal
