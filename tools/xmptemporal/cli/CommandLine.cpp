// The command line: the subcommand table, help with examples, and exit statuses.
#include <CLI/CLI.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "commands/Command.hpp"
#include "commands/WriteCommands.hpp"

#ifndef XMPTEMPORAL_VERSION
#define XMPTEMPORAL_VERSION "unknown"
#endif

namespace xmptemporal {

namespace {

constexpr const char* kDescription =
    "Reads the time-stamped markers in a media document's XMP (a sidecar .xmp, a media file's\n"
    "own packet, or standard input): its tracks, the markers visible in a window through every\n"
    "ingredient placed into it, and its ingredients and pantry. Writes them as tables, JSON,\n"
    "subtitles, chapter lists, edit decision lists or label files; imports markers and places\n"
    "documents into sidecars, never into media files.";

void Print(std::FILE* f, const std::string& text) {
    std::fputs(text.c_str(), f);
}

// With no subcommand the line describes the whole tool; otherwise it describes that subcommand,
// under its full name such as "xmptemporal tracks".
std::string Usage(const CLI::App& app, const CLI::App* sub) {
    CLI::Formatter formatter;
    const std::string name = sub != nullptr ? "xmptemporal " + sub->get_name() : "xmptemporal";
    return formatter.make_usage(sub != nullptr ? sub : &app, name);
}

// A usage error: the message, the usage line, and where to find more.
int UsageFailure(const ToolIO& io, const CLI::App& app, const CLI::App* sub,
                 const std::string& message) {
    Print(io.err, "xmptemporal: " + message + "\n" + Usage(app, sub));
    Print(io.err, std::string("Run 'xmptemporal ") + (sub != nullptr ? sub->get_name() + " " : "") +
                      "--help' for more.\n");
    return kExitUsage;
}

}  // namespace

// The order here is the order in which subcommands are registered, have their examples put in the
// main help, and are listed when a name is not recognised.
std::vector<std::unique_ptr<Command>> MakeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(MakeTracksCommand());
    commands.push_back(MakeCollectCommand());
    commands.push_back(MakeDrawCommand());
    commands.push_back(MakeIngredientsCommand());
    commands.push_back(MakeDumpCommand());
    commands.push_back(MakeSelftestCommand());
    AddWriteCommands(&commands);
    return commands;
}

// A write whose file another writer changed between the read and the save is done again from
// the read, this many times in all.
constexpr int kWriteAttempts = 5;

// Builds the commands, lets CLI11 parse into them, then runs the one that was chosen. Failures of
// parsing and of the command become a message on io.err and an exit status.
int RunTool(int argc, const char* const* argv, const ToolIO& given) {
    // A copy, because --quiet is bound to io.quiet and parsing writes to it while the caller's
    // ToolIO is const.
    ToolIO io = given;
    std::vector<std::unique_ptr<Command>> commands = MakeCommands();
    CLI::App app(kDescription, "xmptemporal");
    app.set_version_flag("--version", "xmptemporal " XMPTEMPORAL_VERSION);
    app.require_subcommand(1);
    // Taken before or after the subcommand's name.
    app.fallthrough();
    app.add_flag("-q,--quiet", io.quiet,
                 "only warnings and errors on standard error: no line saying which file was "
                 "read, what a write did, or how far a run over many files is");
    std::string footer = "Run 'xmptemporal SUBCOMMAND --help' for its options.\n\nExamples:";
    for (const auto& c : commands) {
        CLI::App* sub = app.add_subcommand(c->Name(), c->Summary());
        sub->footer(std::string("Examples:\n") + c->Examples());
        c->Configure(sub);
        const std::string examples = c->Examples();
        // Only the first line of each command's examples goes into the main help. Without a
        // newline, find gives npos and substr takes the whole text.
        footer += "\n" + examples.substr(0, examples.find('\n'));
    }
    app.footer(footer);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {  // --help, --version
            // CLI11 reports help and version requests as exceptions with exit code 0. Its text is
            // caught in streams so that it goes to io.out, not straight to the process's standard
            // output.
            std::ostringstream out, err;
            app.exit(e, out, err);
            Print(io.out, out.str());
            return kExitSuccess;
        }
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        // A first argument without a dash, when no subcommand was recognised, is taken for a
        // mistyped name. In "xmptemporal -q trakcs" the first argument is -q, so CLI11's own
        // message is shown instead.
        if (chosen.empty() && argc > 1 && argv[1][0] != '-') {
            std::string names;
            for (const auto& c : commands) {
                names += (names.empty() ? "" : ", ") + std::string(c->Name());
            }
            return UsageFailure(
                io, app, nullptr,
                std::string("'") + argv[1] + "' is not a subcommand (" + names + ")");
        }
        // An error among a subcommand's options shows that subcommand's usage line.
        return UsageFailure(io, app, chosen.empty() ? nullptr : chosen.front(), e.what());
    }

    for (const auto& c : commands) {
        CLI::App* sub = app.get_subcommand(c->Name());
        if (!sub->parsed()) {
            continue;
        }
        try {
            // Ends only by returning or throwing; a conflict that is not the last goes round
            // again, and Run starts over from its read.
            for (int attempt = 1;; ++attempt) {
                try {
                    return c->Run(io);
                } catch (const WriteConflict& e) {
                    // Four conflicts are retried. The fifth is rethrown and, WriteConflict being
                    // an InputError, ends below with kExitBadInput.
                    if (attempt == kWriteAttempts) {
                        throw;
                    }
                    Print(io.err, std::string("xmptemporal: ") + e.what() + "; reading it again\n");
                }
            }
        } catch (const UsageError& e) {
            // UsageError derives from std::exception, so its handler must stay ahead of the
            // general one; otherwise the usage line would be lost and the status would be 2, not
            // 1.
            return UsageFailure(io, app, sub, e.what());
        } catch (const InputError& e) {
            Print(io.err, std::string("xmptemporal: ") + e.what() + "\n");
            return kExitBadInput;
        } catch (const XMP_Error& e) {
            Print(io.err, std::string("xmptemporal: ") + e.GetErrMsg() + "\n");
            return kExitBadInput;
        } catch (const std::exception& e) {
            Print(io.err, std::string("xmptemporal: ") + e.what() + "\n");
            return kExitBadInput;
        }
    }
    // Normally out of reach, since require_subcommand(1) already makes parse throw when none is
    // given.
    return UsageFailure(io, app, nullptr, "no subcommand");
}

}  // namespace xmptemporal
