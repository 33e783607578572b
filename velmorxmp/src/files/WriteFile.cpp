// Replacing a sidecar atomically. The new file is written whole beside the one it replaces,
// in the folder of the file itself (a symbolic link is followed there and stays a link), and
// renamed over it only when complete and synced: a save killed at any point leaves the old
// file as it was. Where the file system offers unnamed files, the new one has no name until
// it is complete, so a killed write leaves nothing; otherwise, and for the instant between
// naming and renaming, it has a fixed temporary name that the next save of the same file
// removes. Hard links to the old file keep the old content.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "files/Files.hpp"
#include "formats/Source.hpp"
#include "meta/Access.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Registry.hpp"

namespace vxmp::files {

namespace {

using formats::FileError;

// Links followed before a save gives up, as the system does.
constexpr int kMaxLinks = 40;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { (void)Close(); }
    // 0 or the errno of the close.
    int Close() {
        const int r = fd >= 0 ? ::close(fd) : 0;
        fd = -1;
        return r == 0 ? 0 : errno;
    }
};

std::string Folder(const std::string& p) {
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

std::string Base(const std::string& p) {
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The file a save of `path` replaces: links followed to the end.
struct Target {
    std::string path;  // after following links
    std::string folder;
    std::string name;
};

Target Resolve(const std::string& path) {
    std::string p = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return Target{p, Folder(p), Base(p)};  // what is there is checked in its folder
        }
        // The size lstat gives may be 0 (links of /proc) or stale: read until the text fits.
        std::string link(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1, '\0');
        ssize_t n = 0;
        while ((n = ::readlink(p.c_str(), link.data(), link.size())) >= 0 &&
               static_cast<std::size_t>(n) == link.size()) {
            if (link.size() > 65536) {
                FileError("write", path, ENAMETOOLONG);
            }
            link.resize(link.size() * 2);
        }
        if (n <= 0) {
            FileError("write", path, n < 0 ? errno : ENOENT);
        }
        link.resize(static_cast<std::size_t>(n));
        p = link.front() == '/' || p.find('/') == std::string::npos ? link : Folder(p) + "/" + link;
    }
    FileError("write", path, ELOOP);
}

// Whether the caller may write the file in place: its permissions allow it (for the super
// user, any write bit does).
bool Writable(int folder, const std::string& name, const struct stat& st) {
    if (::geteuid() == 0) {
        return (st.st_mode & 0222) != 0;
    }
    return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0;
}

int WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The old file's owner, group and mode on the new one: the owner and group where the process
// may set them, the group alone where only that is allowed. Set before the mode, since a
// change of owner clears set-id bits.
void KeepAttributes(int fd, const struct stat* old) {
    if (old == nullptr) {
        return;
    }
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    }
    (void)::fchmod(fd, old->st_mode & 07777);
}

// Copies [offset, offset + length) of src to the end of dst; 0 or an errno.
int CopyAll(int src, std::uint64_t offset, std::uint64_t length, int dst) {
    bool system = true;
    std::string buffer;
    while (length > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, 1u << 30));
        ssize_t n = 0;
        if (system) {
            loff_t in = static_cast<loff_t>(offset);
            n = ::copy_file_range(src, &in, dst, nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
                system = false;  // not between these files: read and write
                continue;
            }
        } else {
            buffer.resize(1 << 20);
            n = ::pread(src, buffer.data(), std::min(want, buffer.size()),
                        static_cast<off_t>(offset));
            if (n > 0) {
                if (const int err = WriteAll(dst, std::string_view(buffer.data(), n)); err != 0) {
                    return err;
                }
            }
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENODATA;  // the old file shrank under the copy
        }
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Writes what `produce` makes, keeps attributes and syncs the file fd; 0 or an errno. What
// `produce` raises goes to the caller.
int Fill(int fd, const CopyingProducer& produce, const struct stat* old) {
    int err = 0;
    produce(
        [&](std::string_view piece) {
            if (err == 0) {
                err = WriteAll(fd, piece);
            }
        },
        [&](int src, std::uint64_t offset, std::uint64_t length) {
            if (err == 0) {
                err = CopyAll(src, offset, length, fd);
            }
        });
    if (err != 0) {
        return err;
    }
    KeepAttributes(fd, old);
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Gives the unnamed file fd the name `temp` in the folder. 0 or an errno.
int LinkIn(int fd, int folder, const std::string& temp) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::linkat(AT_FDCWD, self.c_str(), folder, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        int err = errno;
        if (err == ENOENT) {  // no /proc: a privileged process may link the descriptor itself
            if (::linkat(fd, "", folder, temp.c_str(), AT_EMPTY_PATH) == 0) {
                return 0;
            }
            err = errno;
        }
        if (err != EEXIST) {
            return err;
        }
        ::unlinkat(folder, temp.c_str(), 0);  // left by a killed save
    }
    return EEXIST;
}

}  // namespace

std::string TempName(std::string_view name) {
    // FNV-1a: a short fixed name for any name, long ones included.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : name) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string(".vxmp-") + hex + ".tmp";
}

void ReplaceFile(const std::string& path, std::string_view bytes, TempFile preferred) {
    ReplaceFile(
        path, [bytes](const Sink& sink) { sink(bytes); }, preferred);
}

XMP_FileStamp StampOf(const struct stat& st) {
    XMP_FileStamp s;
    s.exists = true;
    s.device = static_cast<XMP_Uns64>(st.st_dev);
    s.inode = static_cast<XMP_Uns64>(st.st_ino);
    s.size = static_cast<XMP_Uns64>(st.st_size);
    s.modSeconds = static_cast<XMP_Int64>(st.st_mtim.tv_sec);
    s.modNanoseconds = static_cast<XMP_Int64>(st.st_mtim.tv_nsec);
    s.changeSeconds = static_cast<XMP_Int64>(st.st_ctim.tv_sec);
    s.changeNanoseconds = static_cast<XMP_Int64>(st.st_ctim.tv_nsec);
    return s;
}

XMP_FileStamp FileStamp(const std::string& path) {
    const Target t = Resolve(path);
    struct stat st {};
    if (::stat(t.path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return XMP_FileStamp{};
        }
        FileError("read the stamp of", path, errno);
    }
    return StampOf(st);
}

void ReplaceFile(const std::string& path, const Producer& produce, TempFile preferred,
                 const XMP_FileStamp* expected) {
    ReplaceFileCopying(
        path, [&](const Sink& sink, const CopySink&) { produce(sink); }, preferred, expected);
}

std::string RequireWritableFile(const std::string& path) {
    const Target t = Resolve(path);
    const std::string shown =
        t.path == path ? "'" + path + "'" : "'" + path + "' (a link to '" + t.path + "')";
    const Fd folder(::open(t.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) {
        FileError("write", path, errno);
    }
    struct stat st {};
    if (::fstatat(folder.fd, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        FileError("write", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        formats::NotRegularFile(shown, st.st_mode);
    }
    if (!Writable(folder.fd, t.name, st)) {
        throw XMP_Error(kXMPErr_FileIO,
                        "file I/O: cannot write " + shown + ": the file is read-only");
    }
    return t.path;
}

void ReplaceFileCopying(const std::string& path, const CopyingProducer& produce,
                        TempFile preferred, const XMP_FileStamp* expected) {
    const Target t = Resolve(path);
    const std::string shown =
        t.path == path ? "'" + path + "'" : "'" + path + "' (a link to '" + t.path + "')";
    const Fd folder(::open(t.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) {
        FileError("write", path, errno);
    }
    struct stat st {};
    const bool exists = ::fstatat(folder.fd, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        FileError("write", path, errno);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISLNK(st.st_mode)) {  // changed since it was followed
            FileError("write", path, EAGAIN);
        }
        formats::NotRegularFile(shown, st.st_mode);
    }
    if (exists && !Writable(folder.fd, t.name, st)) {
        throw XMP_Error(kXMPErr_FileIO,
                        "file I/O: cannot write " + shown + ": the file is read-only");
    }
    const struct stat* old = exists ? &st : nullptr;
    const std::string temp = TempName(t.name);

    // An unnamed new file is filled before any lock is taken: saves of many files in one
    // folder write at once and take turns only to name and rename.
    Fd unnamed;
    if (preferred == TempFile::Unnamed) {
        unnamed.fd = ::openat(folder.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (unnamed.fd < 0) {
            const int err = errno;
            if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) {
                FileError("write", path, err);
            }  // else no unnamed files here
        } else {
            const int err = Fill(unnamed.fd, produce, old);  // raised: it goes with its descriptor
            if (err != 0) {
                FileError("write", path, err);
            }
        }
    }
    // Saves take turns on the folder's lock from naming their new file to renaming it, so that
    // none removes or renames another's file under the fixed temporary name (which lets a save
    // remove what a killed one left); a killed save's lock goes with it. The check of an
    // expected stamp and the rename are one step under the same lock.
    const Fd lock(::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.fd >= 0) {
        while (::flock(lock.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    bool named = false;
    if (unnamed.fd >= 0) {
        named = LinkIn(unnamed.fd, folder.fd, temp) == 0;
        (void)unnamed.Close();  // a file system that cannot link one in takes a named file below
    }
    if (!named) {
        ::unlinkat(folder.fd, temp.c_str(), 0);  // left by a killed save
        Fd fd(::openat(folder.fd, temp.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.fd < 0) {
            FileError("write", path, errno);
        }
        int err = 0;
        try {
            err = Fill(fd.fd, produce, old);
        } catch (...) {
            (void)fd.Close();
            ::unlinkat(folder.fd, temp.c_str(), 0);
            throw;
        }
        const int closed = fd.Close();
        if (err == 0) {
            err = closed;
        }
        if (err != 0) {
            ::unlinkat(folder.fd, temp.c_str(), 0);
            FileError("write", path, err);
        }
    }
    if (expected != nullptr) {
        struct stat now {};
        XMP_FileStamp current;
        if (::fstatat(folder.fd, t.name.c_str(), &now, 0) == 0) {
            current = StampOf(now);
        } else if (errno != ENOENT) {
            const int err = errno;
            ::unlinkat(folder.fd, temp.c_str(), 0);
            FileError("write", path, err);
        }
        if (current != *expected) {
            ::unlinkat(folder.fd, temp.c_str(), 0);
            throw XMP_Error(kXMPErr_FileChanged,
                            "file changed: " + shown +
                                (expected->exists
                                     ? (current.exists ? " was written by another since it was read"
                                                       : " was removed since it was read")
                                     : " was made by another since it was found absent") +
                                "; not written");
        }
    }
    if (::renameat(folder.fd, temp.c_str(), folder.fd, t.name.c_str()) != 0) {
        const int err = errno;
        ::unlinkat(folder.fd, temp.c_str(), 0);
        FileError("write", path, err);
    }
    // The rename itself reaches the disk with the folder.
    (void)::fsync(lock.fd >= 0 ? lock.fd : folder.fd);
}

}  // namespace vxmp::files

namespace {

void SerializeFile(const TXMPMeta& meta, const char* filePath, XMP_OptionBits options,
                   XMP_StringLen padding, const XMP_FileStamp* expected) {
    vxmp::Guarded("SerializeToFile", [&] {
        if (filePath == nullptr || *filePath == '\0') {
            throw XMP_Error(kXMPErr_BadParam, "SerializeToFile: null or empty filePath");
        }
        vxmp::files::NamingTheFile("writing", filePath, [&] {
            vxmp::Registry::Get().RequireInitialized();
            const vxmp::MetaObject& obj = vxmp::Access::Object(meta);
            vxmp::rdf::SerializeFormat format;
            format.options = options;
            format.padding = padding;
            // The packet goes to the file as the serializer makes it: a large object is saved
            // without a second copy of its text.
            vxmp::files::ReplaceFile(
                filePath,
                [&](const vxmp::files::Sink& sink) { vxmp::rdf::Serialize(obj, format, sink); },
                vxmp::files::TempFile::Unnamed, expected);
        });
    });
}

}  // namespace

void TXMPMeta::SerializeToFile(const char* filePath, XMP_OptionBits options,
                               XMP_StringLen padding) const {
    SerializeFile(*this, filePath, options, padding, nullptr);
}

void TXMPMeta::SerializeToFile(const char* filePath, XMP_OptionBits options, XMP_StringLen padding,
                               const XMP_FileStamp& expected) const {
    SerializeFile(*this, filePath, options, padding, &expected);
}

void TXMPMeta::GetFileStamp(const char* filePath, XMP_FileStamp* stamp) {
    vxmp::Guarded("GetFileStamp", [&] {
        if (filePath == nullptr || *filePath == '\0') {
            throw XMP_Error(kXMPErr_BadParam, "GetFileStamp: null or empty filePath");
        }
        if (stamp == nullptr) {
            throw XMP_Error(kXMPErr_BadParam, "GetFileStamp: null stamp");
        }
        vxmp::files::NamingTheFile("reading", filePath,
                                   [&] { *stamp = vxmp::files::FileStamp(filePath); });
    });
}
