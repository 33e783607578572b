// What the tests of the writing subcommands look at in the files they write: every node of a
// packet as the engine reads it, the part a save does not renew, and its History.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <velmorxmp/XMP_Const.hpp>

namespace tool_test {

// A bundled source of tests/tool/sources/.
std::string SourcePath(const std::string& name);

struct XmpNode {
    std::string path;
    std::string value;
    XMP_OptionBits options = 0;
    bool operator==(const XmpNode& o) const {
        return path == o.path && value == o.value && options == o.options;
    }
};
void PrintTo(const XmpNode& n, std::ostream* out);

// Every node of the packet a file holds, in the engine's iteration order.
std::vector<XmpNode> NodesOf(const std::string& file);
// The nodes of a file's packet after a save that changes nothing else (the change noted, the
// document prepared for saving): what a writing subcommand's result is compared with.
std::vector<XmpNode> NodesSavedAsIs(const std::string& file);
// The nodes a save leaves alone: all but xmpMM:InstanceID, xmpMM:History, the dates and, when
// given, the nodes whose path starts with `skip`.
std::vector<XmpNode> Lasting(const std::vector<XmpNode>& nodes, const std::string& skip = "");

// The value of a top-level property, or "" without one.
std::string PropertyOf(const std::string& file, const char* ns, const char* name);
// "created", "saved /metadata", ...: each History event's action and changed parts.
std::vector<std::string> HistoryOf(const std::string& file);

// A transcript JSON of n segments, 2.5 s apart, each 2.125 s long, with speakers and
// probabilities.
std::string Transcript(int n, const std::string& words = "Segment");

}  // namespace tool_test
