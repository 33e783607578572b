// `bench_engine_open` runs the benchmarks. Its other modes run one whole process each, for
// measuring peak memory and time with /usr/bin/time -v:
//   --write-packet N elements|attributes FILE   writes a generated packet
//   --read FILE                                 reads the file only (the process's floor)
//   --expat FILE | --pugixml FILE               the parsers' baselines on the file
//   --parse FILE                                ParseFromFile
//   --open-walk FILE                            ParseFromFile, OpenXMP, read and walk markers
//   --edit-save FILE OUT compact|canonical      open-walk, rename one marker, write its track,
//                                               PrepareForSave, SerializeToFile
//   --fresh-namespaces N                        N parses of packets of a namespace never seen
//                                               before, objects released; prints RSS growth

#include <benchmark/benchmark.h>
#include <expat.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Workload.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The file in one buffer of its size, as a host reads it.
std::string ReadFile(const char* path) {
    // Opening at the end makes tellg give the size, so the buffer is allocated once; the seek then
    // goes back for the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Resident size from Linux's process status. For "VmRSS:  5120 kB", substr(6) drops the label, and
// stol skips the blanks and stops at the unit, giving 5120. Without such a line the result is -1.
long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Expat still makes every callback with its names and text, so the time covers tokenizing and
// dispatch but no work on the results.
void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

// Runs one mode and returns the exit status: 0 when done, 1 when a baseline parser refuses the
// file, 2 when no mode matches. An XMP_Error passes through to main. The clock starts before the
// file is touched, so the printed times include loading it.
int Mode(int argc, char** argv) {
    const std::string mode = argv[1];
    const auto t0 = Clock::now();
    if (mode == "--write-packet" && argc == 5) {
        // Any word other than "attributes" selects the elements form.
        const rdf_bench::MarkerForm form = std::strcmp(argv[3], "attributes") == 0
                                               ? rdf_bench::MarkerForm::Attributes
                                               : rdf_bench::MarkerForm::Elements;
        const std::string packet = rdf_bench::GenerateMarkerPacket(std::stoul(argv[2]), form);
        std::ofstream(argv[4], std::ios::binary) << packet;
        return 0;
    }
    if (mode == "--read" && argc == 3) {
        const std::string bytes = ReadFile(argv[2]);
        std::printf("read %zu bytes in %.1f ms\n", bytes.size(), Ms(t0));
        return 0;
    }
    if (mode == "--expat" && argc == 3) {
        const std::string bytes = ReadFile(argv[2]);
        // Expat joins namespace URI and local name with this character, which XML 1.0 does not
        // allow in a document, so it cannot be confused with part of either.
        XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
        XML_SetElementHandler(p, NoStart, NoEnd);
        XML_SetCharacterDataHandler(p, NoText);
        // The whole file goes in as one final piece, so an element left open counts as an error.
        // The length is passed as an int, which the file size must fit.
        const bool ok =
            XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(p);
        std::printf("expat %s in %.1f ms\n", ok ? "scanned" : "refused", Ms(t0));
        return ok ? 0 : 1;
    }
    if (mode == "--pugixml" && argc == 3) {
        pugi::xml_document doc;
        const bool ok = static_cast<bool>(doc.load_file(argv[2]));
        // Walked even after a refusal, when the count covers only what pugixml had built by then.
        const std::size_t seen = open_bench::WalkDom(doc);
        std::printf("pugixml %s %zu nodes and attributes in %.1f ms\n", ok ? "walked" : "refused",
                    seen, Ms(t0));
        return ok ? 0 : 1;
    }
    if (mode == "--fresh-namespaces" && argc == 3) {
        const long n = std::stol(argv[2]);
        // Taken after main has initialized the toolkit, so that setup is not counted as growth.
        const long before = RssKiB();
        for (long i = 0; i < n; ++i) {
            const std::string packet = rdf_bench::GenerateNamespacePacket(
                "http://ns.example.com/fresh/" + std::to_string(i) + "/", "fr" + std::to_string(i));
            // The object dies at the end of each pass, so growth that lasts over the loop is
            // memory the process holds beyond the objects' lives.
            TXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
        }
        std::printf("%ld parses of fresh namespaces: RSS grew by %.1f MB in %.1f ms\n", n,
                    static_cast<double>(RssKiB() - before) / 1024.0, Ms(t0));
        return 0;
    }
    if ((mode == "--parse" || mode == "--open-walk") && argc == 3) {
        TXMPMeta meta;
        meta.ParseFromFile(argv[2]);
        // Taken before the modes part. The second time printed by --open-walk also counts from t0:
        // 40 ms and then 65 ms means 25 ms for opening and walking.
        const double parsed = Ms(t0);
        if (mode == "--parse") {
            std::printf("parsed in %.1f ms\n", parsed);
            return 0;
        }
        // Declared after meta, so the tracks and then the document are destroyed before the object
        // they were opened on.
        TXMPDocOps doc;
        const std::vector<open_bench::Track> tracks = open_bench::OpenAndRead(&meta, &doc);
        const std::size_t bytes = open_bench::Walk(tracks);
        std::printf("parsed in %.1f ms, opened and walked %zu text bytes in %.1f ms\n", parsed,
                    bytes, Ms(t0));
        return 0;
    }
    if (mode == "--edit-save" && argc == 5) {
        TXMPMeta meta;
        meta.ParseFromFile(argv[2]);
        TXMPDocOps doc;
        std::vector<open_bench::Track> tracks = open_bench::OpenAndRead(&meta, &doc);
        open_bench::Walk(tracks);
        open_bench::EditOne(&meta, &tracks);
        // The change is noted before PrepareForSave, and the save is prepared before the packet is
        // written. The count passed must match the entries of parts.
        const char* parts[] = {"/metadata"};
        doc.NoteChange(parts, 1);
        doc.PrepareForSave("application/rdf+xml");
        // Any word other than "compact" gives the canonical form.
        const XMP_OptionBits options =
            std::strcmp(argv[4], "compact") == 0 ? kXMP_UseCompactFormat : XMP_OptionBits{0};
        meta.SerializeToFile(argv[3], options);
        std::printf("opened, edited one marker and saved in %.1f ms\n", Ms(t0));
        return 0;
    }
    // Also reached by a known mode with the wrong number of arguments, such as --parse without a
    // file.
    std::fprintf(stderr, "unknown mode or arguments: %s\n", argv[1]);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    TXMPMeta::Initialize();
    int status = 0;
    // The 11 characters of "--benchmark" keep the library's own flags out of Mode: --parse goes to
    // Mode, while --benchmark_filter=X or no argument runs the benchmarks.
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0 &&
        std::strncmp(argv[1], "--benchmark", 11) != 0) {
        try {
            status = Mode(argc, argv);
        } catch (const XMP_Error& e) {
            // A toolkit error becomes exit status 1 and still reaches Terminate, after the objects
            // in Mode have been destroyed by unwinding.
            std::fprintf(stderr, "%s\n", e.GetErrMsg());
            status = 1;
        }
    } else {
        benchmark::Initialize(&argc, argv);
        // Runs what the BENCHMARK macros in OpenBench.cpp registered before main began.
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    TXMPMeta::Terminate();
    return status;
}
