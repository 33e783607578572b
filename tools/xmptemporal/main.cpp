// xmptemporal: reads and exports the tracks of markers of media documents' XMP.
#include <unistd.h>

#include <velmorxmp/VelmorXMP.hpp>

#include "cli/Errors.hpp"
#include "commands/Command.hpp"

// Starts the XMP engine, runs the tool with progress on stderr, and returns RunTool's status
// unless the last flush fails.
int main(int argc, char** argv) {
    if (!TXMPMeta::Initialize()) {
        std::fputs("xmptemporal: the XMP engine did not start\n", stderr);
        return xmptemporal::kExitBadInput;
    }
    // Declared outside the block so that progress is destroyed before the engine is terminated.
    int status;
    {
        xmptemporal::Progress progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
        xmptemporal::ToolIO io;
        io.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
        io.progress = &progress;
        status = xmptemporal::RunTool(argc, argv, io);
        // Buffered output may fail only here, as on a full disk; an earlier failure status is
        // kept.
        if (std::fflush(stdout) != 0 && status == xmptemporal::kExitSuccess) {
            std::fputs("xmptemporal: cannot write the output\n", stderr);
            status = xmptemporal::kExitBadInput;
        }
    }
    TXMPMeta::Terminate();
    return status;
}
