// Internal header of the xmptemporal tool, not API: the subcommands and what they run with.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Progress.hpp"

namespace CLI {
class App;
}

namespace xmptemporal {

struct ToolIO {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool outIsTerminal = false;  // aligned tables by default only there
    bool errIsTerminal = false;  // a progress line over many files only there
    bool quiet = false;          // --quiet: warnings and errors only
    Progress* progress = nullptr;
};

// One subcommand: its name, its line in the tool's help, an example for its own help, its
// arguments, and what it runs.
class Command {
  public:
    virtual ~Command() = default;
    virtual const char* Name() const = 0;
    virtual const char* Summary() const = 0;
    virtual const char* Examples() const = 0;  // lines of command lines, for --help
    // Declares the subcommand's arguments and options on its part of the command line.
    virtual void Configure(CLI::App* app) = 0;
    // After a parse that chose this subcommand: its exit status. Raises UsageError for
    // option values that can never work.
    virtual int Run(const ToolIO& io) = 0;
};

// The subcommand table, in help order.
std::vector<std::unique_ptr<Command>> MakeCommands();

std::unique_ptr<Command> MakeTracksCommand();
std::unique_ptr<Command> MakeCollectCommand();
std::unique_ptr<Command> MakeDrawCommand();
std::unique_ptr<Command> MakeIngredientsCommand();
std::unique_ptr<Command> MakeDumpCommand();
std::unique_ptr<Command> MakeSelftestCommand();

// The whole command line: parses, runs the chosen subcommand, and maps every failure to its
// exit status with a message on io.err.
int RunTool(int argc, const char* const* argv, const ToolIO& io);

}  // namespace xmptemporal
