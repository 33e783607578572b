// Writing the XMP into a media file: the format's writer lays out the new file, and the
// layout decides how it reaches the disk. Writes in place and at the end touch only the
// bytes that change, first those past the old end (undone should they fail), then the old
// ones, each phase followed by fsync. A rewrite streams the new file beside the old one and
// renames it over, as sidecar saves do.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "files/Files.hpp"
#include "formats/Writers.hpp"
#include "meta/Access.hpp"
#include "tree/Registry.hpp"

namespace vxmp::files {

namespace {

using namespace vxmp::formats;

// Returns 0 or the errno of the write that failed. Each call is capped at 1 GiB and a short write
// moves all three counters on, so 2.5 GiB takes at least three calls. pwrite takes its offset
// explicitly and leaves the descriptor's position alone, so pieces may go out in any order.
int PWriteAll(int fd, const char* data, std::uint64_t n, std::uint64_t at) {
    while (n > 0) {
        const ssize_t w =
            ::pwrite(fd, data, static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 30)),
                     static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w < 0) {
            return errno;
        }
        data += w;
        at += static_cast<std::uint64_t>(w);
        n -= static_cast<std::uint64_t>(w);
    }
    return 0;
}

// Raises kXMPErr_FileChanged: the file is no longer the one the host read.
[[noreturn]] void Changed(const std::string& path) {
    throw XMP_Error(kXMPErr_FileChanged, "file changed: '" + path +
                                             "' was written by another since it was read; not "
                                             "written");
}

// Serves both plans that keep the file: pieces inside the old size, and pieces reaching past it.
// The descriptor is a plain int, so every path that raises has to close it first.
void WriteInPlace(const std::string& path, const std::string& target, const FileSource& file,
                  const Plan& plan, const XMP_FileStamp* expected) {
    // No O_CREAT or O_TRUNC: the file must still exist, and bytes outside the pieces stay as they
    // are. O_NONBLOCK keeps the open from hanging should the name now lead to a FIFO.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        FileError("write", path, errno);
    }
    struct stat now {};
    struct stat read {};
    // The plan's offsets hold only for the file they were computed from. `file` keeps that one
    // open, so its inode number cannot be reused, and an equal device and inode mean the same
    // file; the size must also still be the one the plan started from.
    if (::fstat(fd, &now) != 0 || ::fstat(file.Descriptor(), &read) != 0 ||
        now.st_ino != read.st_ino || now.st_dev != read.st_dev ||
        static_cast<std::uint64_t>(now.st_size) != plan.oldSize) {
        ::close(fd);
        FileError("write", path, EAGAIN);  // replaced or changed since it was read
    }
    if (expected != nullptr && StampOf(now) != *expected) {
        ::close(fd);
        Changed(path);
    }
    // What lies past the old end first: should it fail (disk full, a size limit), the file
    // is cut back to its old size and nothing old was touched.
    int err = 0;
    bool grew = false;
    for (const Piece& p : plan.pieces) {
        const std::uint64_t end = p.from + p.length;
        if (err == 0 && end > plan.oldSize) {
            // A piece may straddle the old end. With oldSize 1000 and a piece of 300 bytes from
            // 900, skip is 100: this loop writes 200 bytes at 1000, and the later loop writes the
            // first 100 at 900.
            const std::uint64_t skip = p.from >= plan.oldSize ? 0 : plan.oldSize - p.from;
            err = PWriteAll(fd, p.bytes->data() + skip, p.length - skip, p.from + skip);
            grew = true;
        }
    }
    // The new tail must be on disk before any old byte changes; otherwise a crash could leave
    // changed old bytes beside a missing tail.
    if (err == 0 && grew && ::fsync(fd) != 0) {
        err = errno;
    }
    // The results of the cleanup are dropped so that the first error is the one reported.
    if (err != 0) {
        (void)::ftruncate(fd, static_cast<off_t>(plan.oldSize));
        (void)::fsync(fd);
        ::close(fd);
        FileError("write", path, err);
    }
    for (const Piece& p : plan.pieces) {
        if (err == 0 && p.from < plan.oldSize) {
            const std::uint64_t n = std::min(p.length, plan.oldSize - p.from);
            err = PWriteAll(fd, p.bytes->data(), n, p.from);
        }
    }
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    ::close(fd);
    // Old bytes may already be overwritten here and no copy of them is kept, so the message warns
    // of a partial write instead of undoing it.
    if (err != 0) {
        throw XMP_Error(kXMPErr_FileIO, std::string("file I/O: cannot write '") + path +
                                            "' in place: " + std::strerror(err) +
                                            "; its XMP may be partly written");
    }
}

void Refuse(const std::string& path, const std::string& why) {
    throw XMP_Error(kXMPErr_BadFileFormat, "bad file format: '" + path + "': " + why);
}

}  // namespace

// Checks the target, builds the packet, lets the format's writer fill a layout, and has Classify
// turn that into a plan. Returns the way the plan takes, also for a dry run, which stops before
// writing but still raises for a read-only, changed or unsupported file.
XMP_MediaWrite WriteMediaXMP(const TXMPMeta& meta, const std::string& path, XMP_OptionBits options,
                             XMP_StringLen padding, const XMP_FileStamp* expected) {
    const bool dryRun = (options & kXMP_DryRun) != 0;
    options &= ~kXMP_DryRun;
    const std::string target = RequireWritableFile(path);
    // The packet is whole before the file is opened for writing.
    const MediaPacket packet(meta, options, padding);
    const FileSource file(target);
    // Checked on the open descriptor, before parsing. Both ways of writing compare the stamp
    // again, since the file may change while the layout is made.
    if (expected != nullptr) {
        struct stat st {};
        if (::fstat(file.Descriptor(), &st) != 0 || StampOf(st) != *expected) {
            Changed(path);
        }
    }
    if (file.Size() == 0) {
        Refuse(path, "the file is empty");
    }
    Reader r(file);
    Layout layout;
    switch (DetectFormat(r)) {
        case Format::IsoMedia:
            WriteIsoMediaXMP(r, packet, &layout);
            break;
        case Format::Riff:
            WriteRiffXMP(r, packet, &layout);
            break;
        case Format::Aiff:
            WriteAiffXMP(r, packet, &layout);
            break;
        case Format::Id3:
            WriteId3XMP(r, packet, &layout);
            break;
        case Format::Jpeg:
            WriteJpegXMP(r, packet, &layout);
            break;
        case Format::Png:
            WritePngXMP(r, packet, &layout);
            break;
        case Format::Sidecar:
            Refuse(path, "an XMP sidecar, not a media file");
            break;
        // Bare MPEG audio is not detected as a format of its own; it goes to the ID3 writer.
        case Format::Unknown:
            if (!IsBareMpegAudio(r)) {
                Refuse(path, "not a media format the engine writes XMP into");
            }
            WriteId3XMP(r, packet, &layout);
            break;
    }
    const Plan plan = Classify(layout, file.Size());
    // Converts by number, so the values of Way and XMP_MediaWrite must stay in step.
    const auto way = static_cast<XMP_MediaWrite>(plan.way);
    if (dryRun) {
        return way;
    }
    if (plan.way != Way::Rewrite) {
        WriteInPlace(path, target, file, plan, expected);
        return way;
    }
    file.ExpectSequentialReads();
    // Takes `path`, not `target`, and follows the links again itself. It may call the producer
    // twice, when an unnamed file was filled but could not be given a name, so the lambda must
    // only read the plan and the source.
    ReplaceFileCopying(
        path,
        [&](const Sink& sink, const CopySink& copy) {
            // Both sinks append to the new file, so the order of the pieces is the order of its
            // bytes.
            for (const Piece& p : plan.pieces) {
                if (p.copy) {
                    copy(file.Descriptor(), p.from, p.length);
                } else {
                    sink(*p.bytes);
                }
            }
        },
        TempFile::Unnamed, expected);
    return way;
}

}  // namespace vxmp::files

namespace {

XMP_MediaWrite SerializeMedia(const TXMPMeta& meta, const char* filePath, XMP_OptionBits options,
                              XMP_StringLen padding, const XMP_FileStamp* expected) {
    // The lambdas return nothing; the result leaves through this captured variable.
    XMP_MediaWrite way = kXMP_WroteInPlace;
    vxmp::Guarded("SerializeToMediaFile", [&] {
        // Comes first because a null pointer must not reach the std::string parameter of
        // WriteMediaXMP.
        if (filePath == nullptr || *filePath == '\0') {
            throw XMP_Error(kXMPErr_BadParam, "bad parameter: null or empty file path");
        }
        vxmp::files::NamingTheFile("writing", filePath, [&] {
            vxmp::Registry::Get().RequireInitialized();
            vxmp::Access::Object(meta);
            way = vxmp::files::WriteMediaXMP(meta, filePath, options, padding, expected);
        });
    });
    return way;
}

}  // namespace

// Without a stamp the caller's earlier read is not compared; the null pointer turns those checks
// off.
XMP_MediaWrite TXMPMeta::SerializeToMediaFile(const char* filePath, XMP_OptionBits options,
                                              XMP_StringLen padding) const {
    return SerializeMedia(*this, filePath, options, padding, nullptr);
}

XMP_MediaWrite TXMPMeta::SerializeToMediaFile(const char* filePath, XMP_OptionBits options,
                                              XMP_StringLen padding,
                                              const XMP_FileStamp& expected) const {
    return SerializeMedia(*this, filePath, options, padding, &expected);
}
