// The RDF/XML and file members of TXMPMeta.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "meta/Access.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Registry.hpp"

namespace {

using vxmp::MetaObject;

// Other handles share `obj`, so its content is exchanged rather than the handle rebound.
void ReplaceContent(MetaObject& obj, MetaObject& fresh) {
    std::swap(obj.aboutURI, fresh.aboutURI);
    obj.SwapTree(fresh);
}

[[noreturn]] void FileError(const char* verb, const std::string& path, int err) {
    throw XMP_Error(kXMPErr_FileIO, std::string("file I/O: cannot ") + verb + " '" + path +
                                        "': " + std::strerror(err));
}

std::string ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FileError("open", path, errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        FileError("read", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw XMP_Error(kXMPErr_FileIO, "file I/O: '" + path + "' is not a regular file");
    }
    if (static_cast<std::uint64_t>(st.st_size) > vxmp::rdf::kMaxInputBytes) {
        throw XMP_Error(kXMPErr_LimitExceeded, "limit exceeded: '" + path + "' has " +
                                                   std::to_string(st.st_size) +
                                                   " bytes, over the 1 GiB limit");
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            FileError("read", path, errno);
        }
        if (n == 0) {
            bytes.resize(got);  // the file shrank while being read
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

bool IsSidecarName(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext == ".xmp";
}

// Text that is RDF/XML itself rather than a file holding a packet: '<' first, after an
// optional byte order mark and white space.
bool LooksLikeXML(std::string_view b) {
    const vxmp::rdf::Encoding enc = vxmp::rdf::DetectEncoding(b);
    if (enc != vxmp::rdf::Encoding::UTF8) {
        return true;
    }
    std::size_t i = b.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) {
        ++i;
    }
    return i < b.size() && b[i] == '<';
}

// Parses a file's XMP into `fresh`: a sidecar whole, any other file by its last packet that
// parses.
void ParseFileBytes(const std::string& path, std::string_view bytes, XMP_OptionBits options,
                    MetaObject* fresh) {
    if (IsSidecarName(path)) {
        vxmp::rdf::Parse(bytes, options, fresh);
        return;
    }
    const std::vector<vxmp::rdf::PacketSpan> packets = vxmp::rdf::FindPackets(bytes);
    if (packets.empty()) {
        if (LooksLikeXML(bytes)) {
            vxmp::rdf::Parse(bytes, options, fresh);
            return;
        }
        throw XMP_Error(kXMPErr_BadXMP, "bad XMP: no XMP packet in '" + path + "'");
    }
    // Incremental saves leave stale packets before the current one; the last that parses
    // is taken, and when none does, the error of the last is raised.
    std::optional<XMP_Error> lastError;
    for (std::size_t i = packets.size(); i > 0; --i) {
        const vxmp::rdf::PacketSpan& p = packets[i - 1];
        MetaObject attempt;
        try {
            vxmp::rdf::Parse(bytes.substr(p.offset, p.length), options, &attempt);
        } catch (const XMP_Error& e) {
            if (!lastError) {
                lastError.emplace(e.GetID(), std::string(e.GetErrMsg()) + " (packet at byte " +
                                                 std::to_string(p.offset) + " of '" + path + "')");
            }
            if (e.GetID() == kXMPErr_BadOptions) {
                break;
            }
            continue;
        }
        std::swap(fresh->aboutURI, attempt.aboutURI);
        fresh->SwapTree(attempt);
        return;
    }
    throw *lastError;
}

// The text goes to a temporary file in pieces as the serializer makes them, so that saving a
// large packet does not hold its whole text in memory.
void WriteAtomically(const std::string& path,
                     const std::function<void(const vxmp::rdf::ByteSink&)>& produce) {
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            FileError("write", path, errno);
        }
    }
    if (fd < 0) {
        FileError("write", path, EEXIST);
    }
    int err = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);  // a rewritten sidecar keeps its permissions
    }
    const vxmp::rdf::ByteSink sink = [&](std::string_view bytes) {
        std::size_t done = 0;
        while (err == 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                err = errno;
            } else {
                done += static_cast<std::size_t>(n);
            }
        }
    };
    try {
        produce(sink);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temp.c_str());
        FileError("write", path, err);
    }
}

}  // namespace

TXMPMeta::TXMPMeta(const char* buffer, XMP_StringLen size) : TXMPMeta() {
    ParseFromBuffer(buffer, size, 0);
}

void TXMPMeta::ParseFromBuffer(const char* buffer, XMP_StringLen bufferSize,
                               XMP_OptionBits options) {
    vxmp::Guarded("ParseFromBuffer", [&] {
        vxmp::Registry::Get().RequireInitialized();
        MetaObject& obj = vxmp::Access::Object(*this);
        if (buffer == nullptr && bufferSize != 0) {
            throw XMP_Error(kXMPErr_BadParam, "bad parameter: null buffer");
        }
        MetaObject fresh;
        vxmp::rdf::Parse(std::string_view(buffer == nullptr ? "" : buffer, bufferSize), options,
                         &fresh);
        ReplaceContent(obj, fresh);
    });
}

void TXMPMeta::SerializeToBuffer(std::string* rdfString, XMP_OptionBits options,
                                 XMP_StringLen padding, const char* newline, const char* indent,
                                 XMP_Index baseIndent) const {
    vxmp::Guarded("SerializeToBuffer", [&] {
        vxmp::Registry::Get().RequireInitialized();
        const MetaObject& obj = vxmp::Access::Object(*this);
        if (rdfString == nullptr) {
            throw XMP_Error(kXMPErr_BadParam, "bad parameter: null output string");
        }
        vxmp::rdf::SerializeFormat format;
        format.options = options;
        format.padding = padding;
        if (newline != nullptr && *newline != '\0') {
            format.newline = newline;
        }
        if (indent != nullptr && *indent != '\0') {
            format.indent = indent;
        }
        format.baseIndent = baseIndent;
        *rdfString = vxmp::rdf::Serialize(obj, format);
    });
}

void TXMPMeta::ParseFromFile(const char* filePath, XMP_OptionBits parseOptions) {
    vxmp::Guarded("ParseFromFile", [&] {
        vxmp::Registry::Get().RequireInitialized();
        MetaObject& obj = vxmp::Access::Object(*this);
        if (filePath == nullptr || *filePath == '\0') {
            throw XMP_Error(kXMPErr_BadParam, "bad parameter: null or empty file path");
        }
        const std::string path(filePath);
        const std::string bytes = ReadWholeFile(path);
        MetaObject fresh;
        ParseFileBytes(path, bytes, parseOptions, &fresh);
        ReplaceContent(obj, fresh);
    });
}

void TXMPMeta::SerializeToFile(const char* filePath, XMP_OptionBits options,
                               XMP_StringLen padding) const {
    vxmp::Guarded("SerializeToFile", [&] {
        if (filePath == nullptr || *filePath == '\0') {
            throw XMP_Error(kXMPErr_BadParam, "bad parameter: null or empty file path");
        }
        vxmp::Registry::Get().RequireInitialized();
        const MetaObject& obj = vxmp::Access::Object(*this);
        vxmp::rdf::SerializeFormat format;
        format.options = options;
        format.padding = padding;
        WriteAtomically(filePath, [&](const vxmp::rdf::ByteSink& sink) {
            vxmp::rdf::Serialize(obj, format, sink);
        });
    });
}
