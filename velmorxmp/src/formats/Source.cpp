// Reading files by offset, with the checks that keep a read from blocking or running past
// the end.

#include "formats/Source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Limits.hpp"

namespace vxmp::formats {

// Turns system calls and memory into bounded reads by offset, and failures into XMP_Error. Both
// sources report a short count at their end instead of throwing. Reader builds on that: Peek
// answers null when the bytes are not there, for callers probing headers, while Take throws, for
// callers that need the whole range. Reader's block is shared by successive Peek calls, so a later
// call can overwrite what an earlier pointer showed.
void FileError(const char* verb, const std::string& path, int err) {
    throw XMP_Error(kXMPErr_FileIO, std::string("file I/O: cannot ") + verb + " '" + path +
                                        "': " + std::strerror(err));
}

void NotRegularFile(const std::string& shown, unsigned mode) {
    const char* what = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "of an unknown type";
    throw XMP_Error(kXMPErr_FileIO, "file I/O: " + shown + " is " + what + ", not a regular file");
}

void Damaged(const Source& src, const std::string& what) {
    throw XMP_Error(kXMPErr_BadFileFormat, "bad file format: '" + src.Name() + "': " + what);
}

std::string FourCC(const unsigned char* p) {
    std::string s(4, '?');
    for (int i = 0; i < 4; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F) {
            s[i] = static_cast<char>(p[i]);
        }
    }
    return s;
}

FileSource::FileSource(const std::string& path) : Source(path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        FileError("open", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        NotRegularFile("'" + path + "'", st.st_mode);
    }
    // Non-blocking, should the name have become a FIFO since the check; regular files ignore it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        FileError("open", path, errno);
    }
    // Checks the descriptor itself, since the name may have come to mean another file after the
    // first check.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Saved before close, which may change errno. The close is needed here because a
        // constructor that throws never runs its destructor.
        const int err = errno;
        ::close(fd_);
        if (!S_ISREG(st.st_mode)) {
            NotRegularFile("'" + path + "'", st.st_mode);
        }
        FileError("read", path, err);
    }
    // The size is fixed at opening, so bytes appended later stay outside the bounds checks.
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource() {
    ::close(fd_);
}

std::size_t FileSource::ReadAt(std::uint64_t offset, void* dst, std::size_t n) const {
    std::size_t got = 0;
    // pread may return fewer bytes than asked before the end, so it is repeated until n bytes or a
    // zero return. It leaves the descriptor's file position alone.
    while (got < n) {
        const ssize_t r =
            ::pread(fd_, static_cast<char*>(dst) + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            FileError("read", Name(), errno);
        }
        if (r == 0) {
            break;  // the end, or the file shrank while being read
        }
        got += static_cast<std::size_t>(r);
    }
    return got;
}

void FileSource::ExpectSequentialReads() const {
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, void* dst, std::size_t n) const {
    if (offset >= size_) {
        return 0;
    }
    const std::size_t k = std::min<std::uint64_t>(n, size_ - offset);
    std::memcpy(dst, data_ + offset, k);
    return k;
}

const unsigned char* Reader::Peek(std::uint64_t offset, std::size_t n) {
    const std::uint64_t size = src_.Size();
    // Testing offset first keeps size - offset from wrapping below zero.
    if (n > kBlockBytes || offset > size || n > size - offset) {
        return nullptr;
    }
    // A hit needs the whole range in the block. With base_ 1000 and 65536 bytes filled, 8 bytes at
    // 66530 would end at 65538 in the block, so it is reloaded from 66530.
    if (offset >= base_ && offset - base_ + n <= fill_) {
        return block_.data() + (offset - base_);
    }
    block_.resize(kBlockBytes);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size - offset));
    base_ = offset;
    fill_ = src_.ReadAt(offset, block_.data(), want);
    // Fewer bytes than the size promised means the source shrank, which is reported like any other
    // end.
    return fill_ >= n ? block_.data() : nullptr;
}

std::string Reader::Take(std::uint64_t offset, std::uint64_t n, const std::string& what) {
    // Checked before the string is allocated, so a huge length in a damaged header costs no
    // memory. It also comes before the bounds check, so such a length raises the limit error even
    // in a small file.
    if (n > kMaxInputBytes) {
        throw XMP_Error(kXMPErr_LimitExceeded, "limit exceeded: " + what + " of '" + src_.Name() +
                                                   "' has " + std::to_string(n) +
                                                   " bytes, over the 1 GiB limit");
    }
    const std::uint64_t size = src_.Size();
    if (offset > size || n > size - offset) {
        Damaged(src_, what + " runs past the end of the file");
    }
    std::string bytes(static_cast<std::size_t>(n), '\0');
    if (src_.ReadAt(offset, bytes.data(), bytes.size()) != bytes.size()) {
        Damaged(src_, "the file ends inside " + what);
    }
    return bytes;
}

}  // namespace vxmp::formats
