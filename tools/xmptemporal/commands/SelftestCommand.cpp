// `selftest`: the library's own self-test routines, their report on standard output and the
// exit status from the checks that failed.
#include <CLI/CLI.hpp>
#include <teshtemporalxmp/SelfTest.hpp>

#include "cli/Errors.hpp"
#include "commands/Command.hpp"
#include "document/Input.hpp"

namespace xmptemporal {

namespace {

// Run checks that TEST and FILE fit together, calls one library routine and turns the number of
// failed checks it returns into the exit status. The report itself is printed by the routine, so
// io.out and stdout have to be flushed around the call.
class SelftestCommand : public Command {
  public:
    const char* Name() const override { return "selftest"; }
    const char* Summary() const override {
        return "the library's self-tests: general, performance, all, or import FILE";
    }
    const char* Examples() const override {
        return "  xmptemporal selftest general | tail -n 1\n"
               "  xmptemporal selftest\n"
               "  xmptemporal selftest import clip.mp4\n";
    }

    void Configure(CLI::App* app) override {
        // The text goes in front of the footer already set on app, so that one is kept below it.
        app->footer(std::string("general composes a document of nested ingredients in memory, "
                                "saves it, reads it back and\ncollects it; performance times "
                                "100,000 markers; all runs both; import reads\nFILE's packet and "
                                "checks that its lists survive a save (the file is never\n"
                                "written). Each prints its report and a summary line; the exit "
                                "status is 3 when\nany check failed.\n\n") +
                    app->get_footer());
        // Any other word is refused while the command line is parsed, which is why the last branch
        // of Run can stand for import alone.
        app->add_option("TEST", test_, "general, performance, all (the default) or import")
            ->check(CLI::IsMember({"general", "performance", "all", "import"}));
        app->add_option("FILE", file_, "for import: the file whose packet is read")
            ->type_name("FILE");
    }

    int Run(const ToolIO& io) override {
        if (test_ == "import" && file_.empty()) {
            throw UsageError("selftest import needs a FILE");
        }
        if (test_ != "import" && !file_.empty()) {
            throw UsageError("only selftest import takes a FILE");
        }
        // If io.out has a buffer of its own, text still held there would come out after the
        // report.
        std::fflush(io.out);  // the routines print to the process's standard output
        int failed = 0;
        if (test_ == "general") {
            failed = teshtemporalxmp::RunGeneralTest();
        } else if (test_ == "performance") {
            failed = teshtemporalxmp::RunPerformanceTest();
        } else if (test_ == "all") {
            failed = teshtemporalxmp::RunAllTests();
        } else {
            if (file_ == "-") {
                throw UsageError("selftest import reads a file by its name, not standard input");
            }
            const InputSource source = ResolveInput(file_);
            // Notes go to the error stream so that a pipe on the report, such as tail -n 1, does
            // not see them.
            for (const std::string& note : source.notes) {
                std::fputs(note.c_str(), io.err);
            }
            // The resolved path is passed, not file_, because ResolveInput may settle on another
            // file than the one named.
            failed = teshtemporalxmp::RunImportTest(source.path.c_str());
        }
        // Pushes the report out before the failure line goes to the error stream.
        std::fflush(stdout);
        if (failed == 0) {
            return kExitSuccess;
        }
        std::fprintf(io.err, "xmptemporal: selftest %s: %d %s failed\n", test_.c_str(), failed,
                     failed == 1 ? "check" : "checks");
        return kExitChecksFailed;
    }

  private:
    std::string test_ = "all";
    std::string file_;
};

}  // namespace

std::unique_ptr<Command> MakeSelftestCommand() {
    return std::make_unique<SelftestCommand>();
}

}  // namespace xmptemporal
