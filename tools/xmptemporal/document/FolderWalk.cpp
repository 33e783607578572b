/*
 * Expands the folders among the arguments into the files to read, depth first and in name order.
 * WalkFolders passes other arguments straight through and hands each folder to a Walker, whose
 * sets of device and inode numbers last for the whole call, so a folder or clip met again under a
 * later argument is recognised. Trouble with one folder is recorded as a note or an error in the
 * result, and the walk goes on.
 */
#include "document/FolderWalk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "cli/Errors.hpp"
#include "document/Input.hpp"

namespace xmptemporal {

namespace {

using FileId = std::pair<dev_t, ino_t>;

struct Walker {
    WalkedFiles out;
    std::set<FileId> folders;  // read already: a link back to one is not followed
    std::set<FileId> reads;    // the files read, through whichever name

    void Add(const std::string& path, bool found) {
        std::string read = path;
        try {
            // Finds the file that would really be read. When clip.mp4 resolves to its sidecar
            // clip.xmp, that file's identity is stored, and clip.xmp, next by name, is then
            // dropped.
            read = ResolveInput(path).path;
        } catch (const InputError&) {
            // Read as given: the read says what is wrong with it.
        }
        struct stat st {};
        // If stat fails the path is still listed, so that the later read can report the problem.
        if (read != "-" && ::stat(read.c_str(), &st) == 0 &&
            !reads.insert({st.st_dev, st.st_ino}).second) {
            return;  // the clip is read already, through its sidecar or another name
        }
        // The name found is listed, not the resolved one. Both vectors grow together, as found is
        // looked up by the index in files.
        out.files.push_back(path);
        out.found.push_back(found);
    }

    void Folder(const std::string& dir, const struct stat& st) {
        // Entered before the folder is read, so a link to a folder higher up ends here instead of
        // recursing without end.
        if (!folders.insert({st.st_dev, st.st_ino}).second) {
            out.notes.push_back("xmptemporal: warning: " + dir +
                                ": a folder read already (a link back to it); not read again\n");
            return;
        }
        DIR* d = ::opendir(dir.c_str());
        if (d == nullptr) {
            out.errors.push_back(dir + ": cannot read the folder: " + std::strerror(errno));
            return;
        }
        // All names are read and the handle closed before any subfolder is entered, so depth does
        // not add open handles. The sort is needed because readdir promises no order.
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
        std::sort(names.begin(), names.end());
        const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
        for (const std::string& name : names) {
            const std::string path = prefix + name;
            struct stat entry {};
            // stat follows links, so a linked folder counts as a folder.
            if (::stat(path.c_str(), &entry) != 0) {
                continue;  // a dangling link leads nowhere to read
            }
            if (S_ISDIR(entry.st_mode)) {
                Folder(path, entry);
            } else if (S_ISREG(entry.st_mode) && IsSidecarOrMediaName(path)) {
                Add(path, true);
            }
        }
    }
};

}  // namespace

bool IsSidecarOrMediaName(const std::string& path) {
    static const char* const kExtensions[] = {
        "xmp",  "mp4", "m4v",  "m4a", "mov",  "3gp", "mxf", "avi",  "wav", "aif", "aiff", "mp3",
        "flac", "mkv", "webm", "jpg", "jpeg", "png", "tif", "tiff", "psd", "pdf", "dng",  "heic"};
    const std::string ext = LowerExtension(path);
    return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

WalkedFiles WalkFolders(const std::vector<std::string>& arguments) {
    Walker w;
    for (const std::string& a : arguments) {
        struct stat st {};
        if (a != "-" && ::stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            w.Folder(a, st);
        } else {
            // Bypasses Add: a path named directly is kept whatever its extension, and even when it
            // is named twice.
            w.out.files.push_back(a);
            w.out.found.push_back(false);
        }
    }
    // A member is not moved implicitly on return; without the move the vectors would be copied.
    return std::move(w.out);
}

}  // namespace xmptemporal
