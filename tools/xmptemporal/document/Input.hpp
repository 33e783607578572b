// Internal header of the xmptemporal tool, not API: which file a FILE argument is read from,
// and reading its packet through the engine.
#pragma once

#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

#include "cli/Progress.hpp"

namespace xmptemporal {

struct InputSource {
    std::string argument;            // as given on the command line
    std::string path;                // the file read; "-" for standard input
    std::string shown;               // how messages name it
    std::vector<std::string> notes;  // lines for standard error: which file, and warnings
};

// "-" is standard input; a name ending in .xmp is read as it is. For any other file (a media
// file clip.mp4) its sidecars are looked for: clip.mp4.xmp, which names that one file, is
// preferred to clip.xmp, which clip.mov may share; with neither, the XMP packet inside the file
// itself is read. The notes say which file was read, and warn when both sidecars exist.
// Raises InputError for a missing file or a directory.
InputSource ResolveInput(const std::string& argument);

// The extension after the last dot of the file's name, in lower case ("mp4" for clip.MP4);
// empty when the name has none.
std::string LowerExtension(const std::string& path);

// The engine's message about the file at `path`, without the file's name, for a message that
// names the file once, up front: "bad XML at line 3, column 1: ..., in 'a.xmp'" loses its
// ", in 'a.xmp'", and "no XMP packet in 'a.mp4'" says "in the file".
std::string AboutTheFile(const std::string& message, const std::string& path);

// Reads the source's XMP into meta: a sidecar whole, any other file by the engine's packet
// scan. Standard input is parsed as a packet when it is text, and scanned like a file when it
// is not. Raises InputError naming the file, with the engine's message.
void ReadInput(const InputSource& source, TXMPMeta* meta, Progress* progress);

}  // namespace xmptemporal
