#pragma once
// Internal to the engine; not installed.
//
// The file members of TXMPMeta: reading the XMP a file holds, and replacing a sidecar.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"

namespace vxmp::files {

// Runs the body of a file call so that every error it raises names the file: one that does
// not gets ", <verb> 'path'" added (out of memory included).
template <class Body>
void NamingTheFile(const char* verb, const std::string& path, Body&& body) {
    const auto named = [&](const std::string& message) {
        if (message.find("'" + path + "'") != std::string::npos) {
            return message;
        }
        return message + ", " + verb + " '" + path + "'";
    };
    try {
        body();
    } catch (const CallFault& e) {
        throw CallFault(e.GetID(), named(e.GetErrMsg()));
    } catch (const XMP_Error& e) {
        throw XMP_Error(e.GetID(), named(e.GetErrMsg()));
    } catch (const std::bad_alloc&) {
        throw XMP_Error(kXMPErr_NoMemory, named("out of memory"));
    }
}

// Replaces meta's content with the XMP of the file at path (see ParseFromFile); meta is left
// as it was on any failure.
void ReadFileXMP(TXMPMeta& meta, const std::string& path, XMP_OptionBits options);

// Replaces the XMP of the media file at path (see SerializeToMediaFile).
XMP_MediaWrite WriteMediaXMP(const TXMPMeta& meta, const std::string& path, XMP_OptionBits options,
                             XMP_StringLen padding, const XMP_FileStamp* expected);

// How a new file is made before it takes the old one's place: a file without a name, linked
// in only once complete (where the file system offers it), or one under a temporary name.
enum class TempFile { Unnamed, Named };

// Takes the pieces of a file's new content in order.
using Sink = std::function<void(std::string_view piece)>;
// Makes a file's new content, handing it to the sink piece by piece; what it raises leaves
// the old file as it was.
using Producer = std::function<void(const Sink& sink)>;

// Copies `length` bytes of the open file `fd` from `offset` to the new file, after what came
// before (by the system's own copy where it can).
using CopySink = std::function<void(int fd, std::uint64_t offset, std::uint64_t length)>;
// Makes a file's new content from new bytes and runs of another file.
using CopyingProducer = std::function<void(const Sink& sink, const CopySink& copy)>;

// Writes what `produce` makes to the file at path, atomically (see SerializeToFile), without
// holding the whole of it. `preferred` is for tests: Named forces the temporary name even
// where an unnamed file is possible.
// With `expected`, the file is replaced only while it is still the one stamped
// (kXMPErr_FileChanged otherwise, nothing written).
void ReplaceFile(const std::string& path, const Producer& produce,
                 TempFile preferred = TempFile::Unnamed, const XMP_FileStamp* expected = nullptr);
void ReplaceFile(const std::string& path, std::string_view bytes,
                 TempFile preferred = TempFile::Unnamed);
void ReplaceFileCopying(const std::string& path, const CopyingProducer& produce,
                        TempFile preferred = TempFile::Unnamed,
                        const XMP_FileStamp* expected = nullptr);

// The file at path (links followed) checked as ReplaceFile checks it before a save: it
// exists, is a regular file and may be written. Returns the path links lead to; raises
// kXMPErr_FileIO naming the path.
std::string RequireWritableFile(const std::string& path);

// The stamp of a file's status.
XMP_FileStamp StampOf(const struct stat& st);
// The stamp of the file a save of path replaces (links followed); exists false when absent.
XMP_FileStamp FileStamp(const std::string& path);

// The name, in the target's folder, under which a save of `name` keeps its new file until
// the rename: fixed for a name, so that a later save removes what a killed one left.
std::string TempName(std::string_view name);

}  // namespace vxmp::files
