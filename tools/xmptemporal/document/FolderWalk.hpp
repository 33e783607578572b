// Internal header of the xmptemporal tool, not API: the files a reading subcommand reads in
// folders given with -r.
#pragma once

#include <string>
#include <vector>

namespace xmptemporal {

struct WalkedFiles {
    std::vector<std::string> files;   // in the order given, each folder's files by name
    std::vector<bool> found;          // by file: found in a folder rather than given
    std::vector<std::string> notes;   // whole lines for standard error: links not followed
    std::vector<std::string> errors;  // whole messages: folders that cannot be read
};

// Replaces every folder among `arguments` by the sidecars and media files under it, at any
// depth, by name: one read per clip (a media file and its sidecar are read once, through the
// sidecar), a folder reached again through a link read only the first time. Other arguments
// stay as they are.
WalkedFiles WalkFolders(const std::vector<std::string>& arguments);

// Whether the name is of a sidecar or of a media file whose packet the engine reads.
bool IsSidecarOrMediaName(const std::string& path);

}  // namespace xmptemporal
