#pragma once
// Internal to the engine; not installed.
//
// The bytes of a media file read by offset, never whole: the format walkers hop from header
// to header through a small cache, and only the packet itself is read into memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vxmp::formats {

// Bytes addressed by offset: an open file, or memory (tests and fuzzing).
class Source {
  public:
    explicit Source(std::string name) : name_(std::move(name)) {}
    virtual ~Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    virtual std::uint64_t Size() const = 0;
    // Reads up to n bytes at offset into dst and returns how many; fewer only where the source
    // ends. Raises kXMPErr_FileIO naming the file when the system refuses the read.
    virtual std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n) const = 0;
    // The path, as messages quote it.
    const std::string& Name() const { return name_; }

  private:
    std::string name_;
};

// A regular file opened for reading. The type is checked before the file is opened and
// again on the open descriptor, and the open never waits (no FIFO or device can block it).
// Raises kXMPErr_FileIO naming the path: missing, unreadable, or not a regular file.
class FileSource final : public Source {
  public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n) const override;
    int Descriptor() const { return fd_; }
    // Tells the system the file is about to be read from start to end.
    void ExpectSequentialReads() const;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

class MemorySource final : public Source {
  public:
    MemorySource(const void* data, std::size_t size, std::string name = "(memory)")
        : Source(std::move(name)), data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n) const override;

  private:
    const unsigned char* data_;
    std::size_t size_;
};

// Small reads at nearby offsets through one cached block, for walking headers.
class Reader {
  public:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    explicit Reader(const Source& src) : src_(src) {}
    const Source& Src() const { return src_; }
    std::uint64_t Size() const { return src_.Size(); }
    // The n bytes at offset (n at most kBlockBytes), valid until the next call; null when the
    // source ends before offset + n.
    const unsigned char* Peek(std::uint64_t offset, std::size_t n);
    // Bytes [offset, offset + n) as a string: a packet, so n is checked against the packet
    // limit first (kXMPErr_LimitExceeded, `what` naming it). Raises kXMPErr_BadFileFormat
    // when the source ends before.
    std::string Take(std::uint64_t offset, std::uint64_t n, const std::string& what);

  private:
    const Source& src_;
    std::vector<unsigned char> block_;
    std::uint64_t base_ = 0;
    std::size_t fill_ = 0;
};

// Big-endian and little-endian unsigned integers at p.
inline std::uint32_t BE16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}
inline std::uint32_t BE32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
inline std::uint64_t BE64(const unsigned char* p) {
    return static_cast<std::uint64_t>(BE32(p)) << 32 | BE32(p + 4);
}
inline std::uint32_t LE32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
inline std::uint64_t LE64(const unsigned char* p) {
    return static_cast<std::uint64_t>(LE32(p + 4)) << 32 | LE32(p);
}

// Raises kXMPErr_FileIO: "file I/O: cannot <verb> 'path': <the system's reason>".
[[noreturn]] void FileError(const char* verb, const std::string& path, int err);
// Raises kXMPErr_FileIO: "file I/O: 'path' is a FIFO, not a regular file" (or a folder, ...);
// `shown` is the path as quoted in the message.
[[noreturn]] void NotRegularFile(const std::string& shown, unsigned mode);

// Raises kXMPErr_BadFileFormat: "bad file format: 'path': what".
[[noreturn]] void Damaged(const Source& src, const std::string& what);

// A four-character code as text for messages, non-printable bytes as '?'.
std::string FourCC(const unsigned char* p);

}  // namespace vxmp::formats
