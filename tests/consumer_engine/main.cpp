// A host of the engine alone, built against the installed tree: writes a sidecar, reads it.
#include <cstdio>
#include <string>

#include <velmorxmp/VelmorXMP.hpp>

// The argument count is tested first, so a wrong call returns before the toolkit is initialized
// and needs no Terminate.
int main(int argc, char** argv) {
    if (argc != 2 || !TXMPMeta::Initialize()) {
        std::fprintf(stderr, "usage: consumer_engine FILE.xmp\n");
        return 1;
    }
    // Starts as failure and becomes 0 only when the label matches, so the catch block need not set
    // it.
    int status = 1;
    try {
        TXMPMeta meta;
        meta.SetProperty(kXMP_NS_xmp, "Label", "from the engine alone");
        meta.SerializeToFile(argv[1]);
        TXMPMeta read;
        read.ParseFromFile(argv[1]);
        std::string label;
        // The result of the call is not tested; label starts empty, and the comparison below
        // decides.
        read.GetProperty(kXMP_NS_xmp, "Label", &label, nullptr);
        std::printf("consumer_engine: read back '%s'\n", label.c_str());
        status = label == "from the engine alone" ? 0 : 1;
    } catch (const XMP_Error& e) {
        std::fprintf(stderr, "consumer_engine: XMP_Error %d: %s\n", static_cast<int>(e.GetID()),
                     e.GetErrMsg());
    }
    TXMPMeta::Terminate();
    return status;
}
