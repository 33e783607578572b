/*
 * Turns XMP packets into plain lists and strings that tests can compare, and builds transcript
 * input for them. NodesOf and NodesSavedAsIs both flatten a parsed packet through Nodes, the
 * second after preparing a save in memory; Lasting then drops from such a list the nodes a save
 * renews. Each reader parses the file anew into its own TXMPMeta, so no state passes between calls
 * and a result shows the file as it was at that call.
 */
#include "WriteCheck.hpp"

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

namespace tool_test {

std::string SourcePath(const std::string& name) {
    return std::string(TTX_TOOL_GOLDEN_DIR) + "/../sources/" + name;
}

void PrintTo(const XmpNode& n, std::ostream* out) {
    *out << n.path << " = '" << n.value << "' (0x" << std::hex << n.options << std::dec << ")";
}

namespace {

std::vector<XmpNode> Nodes(const TXMPMeta& meta) {
    std::vector<XmpNode> nodes;
    TXMPIterator it(meta);
    XmpNode n;
    std::string ns;
    while (it.Next(&ns, &n.path, &n.value, &n.options)) {
        // The iterator gives a schema node no path; with the namespace in its place, two schemas
        // stay distinct when lists are compared.
        if (n.path.empty()) {
            n.path = ns;  // a schema node
        }
        nodes.push_back(n);
    }
    return nodes;
}

}  // namespace

std::vector<XmpNode> NodesOf(const std::string& file) {
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    return Nodes(meta);
}

std::vector<XmpNode> NodesSavedAsIs(const std::string& file) {
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    teshtemporalxmp::XMPDocOpsTemporal doc;
    // The document works on the caller's meta through the pointer, so Nodes below sees the
    // prepared packet while the file itself is only read.
    doc.OpenXMP(&meta, "");
    doc.NoteChange("/metadata");
    doc.PrepareForSave("");
    return Nodes(meta);
}

std::vector<XmpNode> Lasting(const std::vector<XmpNode>& nodes, const std::string& skip) {
    static const char* const kRenewed[] = {"xmpMM:InstanceID", "xmpMM:History", "xmp:MetadataDate",
                                           "xmp:ModifyDate"};
    std::vector<XmpNode> out;
    for (const XmpNode& n : nodes) {
        bool renewed = !skip.empty() && n.path.compare(0, skip.size(), skip) == 0;
        for (const char* r : kRenewed) {
            const std::string p(r);
            // A renewed name must end the path or be followed by '[' or '/': xmpMM:History[1] is
            // dropped, a longer name that merely begins with xmpMM:History is kept. The test of
            // skip has no such boundary and takes any path with that prefix.
            renewed =
                renewed ||
                (n.path.compare(0, p.size(), p) == 0 &&
                 (n.path.size() == p.size() || n.path[p.size()] == '[' || n.path[p.size()] == '/'));
        }
        if (!renewed) {
            out.push_back(n);
        }
    }
    return out;
}

std::string PropertyOf(const std::string& file, const char* ns, const char* name) {
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    std::string value;
    meta.GetProperty(ns, name, &value, nullptr);
    return value;
}

std::vector<std::string> HistoryOf(const std::string& file) {
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    std::vector<std::string> events;
    const XMP_Index n = meta.CountArrayItems(kXMP_NS_xmpMM, "History");
    // XMP array items count from 1; without a History the count is 0 and the list stays empty.
    for (XMP_Index i = 1; i <= n; ++i) {
        std::string item, action, changed;
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "History", i, &item);
        meta.GetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stEvt, "action", &action, nullptr);
        meta.GetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stEvt, "changed", &changed,
                            nullptr);
        events.push_back(changed.empty() ? action : action + " " + changed);
    }
    return events;
}

std::string Transcript(int n, const std::string& words) {
    std::string out = "{\"segments\": [\n";
    for (int i = 0; i < n; ++i) {
        // Whole milliseconds keep the decimals exact and free of the locale's decimal point. For i
        // = 3, ms is 7500: start 7.500, end 9.625, speaker S0, probability 0.53.
        const int ms = i * 2500;
        char segment[256];
        std::snprintf(segment, sizeof segment,
                      "  {\"start\": %d.%03d, \"end\": %d.%03d, \"text\": \" %s %d.\", "
                      "\"speaker\": \"S%d\", \"probability\": 0.%02d}%s\n",
                      ms / 1000, ms % 1000, (ms + 2125) / 1000, (ms + 2125) % 1000, words.c_str(),
                      i, i % 3, 50 + i % 50, i + 1 < n ? "," : "");
        out += segment;
    }
    return out + "]}\n";
}

}  // namespace tool_test
