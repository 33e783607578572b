/*
 * Turns a command-line name into the file whose XMP is read, then fills a TXMPMeta from it.
 * ResolveInput only chooses: it looks up candidate names and returns the choice with its notes,
 * without opening anything. ReadInput takes that InputSource and parses the file, while a path of
 * "-" leads to a parse from memory or to a scan of a temporary copy. The engine's XMP_Error is
 * caught here and raised again as the tool's own errors, under the name the user should see.
 */
#include "document/Input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <velmorxmp/XMP_Error.hpp>

#include "cli/Descriptor.hpp"
#include "cli/Errors.hpp"

namespace xmptemporal {

namespace {

constexpr std::size_t kMaxStdinBytes = std::size_t{1} << 30;  // the engine's packet limit
constexpr const char* kStdinName = "(standard input)";

// stat follows symbolic links, so a link to a regular file counts; a missing name, a directory or
// a failed stat gives false.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// clip.mp4 -> clip.xmp; empty when the last component has no extension to replace.
std::string StemSidecar(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot at or before the start of the name is no extension: in dir.v1/clip the dot is at 3 and
    // the name starts at 7, and in .hidden both are 0. ResolveInput takes the empty result to mean
    // that there is no such sidecar to look for.
    if (dot == std::string::npos || dot <= nameStart) {
        return std::string();
    }
    return path.substr(0, dot) + ".xmp";
}

// Text is parsed as a packet; anything else is a file that holds one somewhere. UTF-16 and
// UTF-32 text shows zero bytes or a byte order mark up front.
bool LooksLikeText(const std::string& bytes) {
    // find gives npos when there is no zero byte, and npos is not below head, so only a zero among
    // the first four bytes counts. Empty input makes head 0 and falls through to false.
    const std::size_t head = bytes.size() < 4 ? bytes.size() : 4;
    if (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
        bytes.find('\0', 0) < head) {
        return true;
    }
    // After an optional UTF-8 mark and white space the first character must be <. Input that
    // starts with RIFF fails here at the R, so ReadInput hands it to ScanStdin.
    std::size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < bytes.size() && std::strchr(" \t\r\n", bytes[i]) != nullptr) {
        ++i;
    }
    return i < bytes.size() && bytes[i] == '<';
}

std::string ReadStdin() {
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        // A signal can interrupt read before any byte arrives; that is no failure, so the read is
        // tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw InputError(std::string(kStdinName) + ": cannot read: " + std::strerror(errno));
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
        // The check follows the append, so exactly 1 GiB passes, and the string goes at most one
        // 64 KiB buffer over the limit before the error.
        if (bytes.size() > kMaxStdinBytes) {
            throw InputError(std::string(kStdinName) + ": more than the 1 GiB a packet may have");
        }
    }
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty string is found at every
// position; the callers here pass at least a pair of quotes.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Binary input goes through the engine's packet scan of a file: standard input is copied to a
// temporary file first, whose name the messages then do not show.
void ScanStdin(const std::string& bytes, TXMPMeta* meta) {
    const char* dir = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. The string is not const because mkstemp
    // writes the name it chose over the six X's, and the parse and the unlink need that name.
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/xmptemporal-stdin-XXXXXX";
    const int fd = ::mkstemp(&path[0]);
    if (fd < 0) {
        throw InputError(std::string(kStdinName) +
                         ": cannot make a temporary file to scan it: " + std::strerror(errno));
    }
    // Declared only once mkstemp has made the file, so a failed mkstemp unlinks nothing. It
    // removes the copy on return and on the throws below, and it refers to path, which is declared
    // earlier and so outlives it.
    struct Remover {
        const std::string& path;
        ~Remover() { ::unlink(path.c_str()); }
    } remover{path};
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        // close may change errno, so the error of the write is kept first.
        const int err = errno;
        ::close(fd);
        throw InputError(std::string(kStdinName) +
                         ": cannot write a temporary copy: " + std::strerror(err));
    }
    ::close(fd);
    try {
        meta->ParseFromFile(path.c_str());
    } catch (const XMP_Error& e) {
        throw InputError(std::string(kStdinName) + ": " +
                         Replaced(e.GetErrMsg(), "'" + path + "'", "the input"));
    }
}

}  // namespace

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // Only a dot after the last slash counts, so /a.b/clip has no extension. Unlike in StemSidecar
    // a leading dot does count: a file named just .xmp has the extension xmp.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext;
}

std::string AboutTheFile(const std::string& message, const std::string& path) {
    const std::string quoted = "'" + path + "'";
    // The longer phrase goes first. Were the quoted name replaced first, ", in 'a.xmp'" would
    // become ", in the file" and no longer be found for removal.
    return Replaced(Replaced(message, ", in " + quoted, ""), quoted, "the file");
}

InputSource ResolveInput(const std::string& argument) {
    InputSource src;
    src.argument = argument;
    if (argument == "-") {
        src.path = "-";
        src.shown = kStdinName;
        return src;
    }
    src.path = argument;
    src.shown = argument;
    struct stat st {};
    // A missing file is not yet an error: a media file may be gone while its sidecar remains, so
    // each branch below judges this for itself.
    const bool exists = ::stat(argument.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        throw InputError(argument + ": is a directory (-r reads the files in it)");
    }
    if (LowerExtension(argument) == "xmp") {
        if (!exists) {
            throw InputError(argument + ": no such file");
        }
        return src;
    }
    const std::string exact = argument + ".xmp";
    const std::string stem = StemSidecar(argument);
    const bool hasExact = IsRegularFile(exact);
    const bool hasStem = !stem.empty() && IsRegularFile(stem);
    if (hasExact || hasStem) {
        src.path = hasExact ? exact : stem;
        src.shown = src.path;
        if (hasExact && hasStem) {
            // Target passes this note on by its "xmptemporal: warning: " prefix and drops the
            // plain one after it, so the two must keep different beginnings.
            src.notes.push_back("xmptemporal: warning: " + argument + " has two sidecars, " + stem +
                                " and " + exact + "; reading " + exact + "\n");
        }
        src.notes.push_back("xmptemporal: reading " + src.path + ", the sidecar of " + argument +
                            "\n");
        return src;
    }
    const std::string sidecars = stem.empty() ? exact : stem + " or " + exact;
    if (!exists) {
        throw InputError(argument + ": no such file, and no sidecar " + sidecars);
    }
    src.notes.push_back("xmptemporal: reading the packet inside " + argument + " (no sidecar " +
                        sidecars + ")\n");
    return src;
}

void ReadInput(const InputSource& source, TXMPMeta* meta, Progress* progress) {
    if (source.path == "-") {
        const std::string bytes = ReadStdin();
        if (!LooksLikeText(bytes)) {
            auto shown = progress->Reading(source.shown, bytes.size());
            ScanStdin(bytes, meta);
            return;
        }
        try {
            // The object is held for its lifetime, not its value: it spans the parse, and on an
            // exception it is destroyed before the handler builds its message.
            auto shown = progress->Reading(source.shown, bytes.size());
            meta->ParseFromBuffer(bytes.data(), static_cast<XMP_StringLen>(bytes.size()));
        } catch (const XMP_Error& e) {
            throw InputError(source.shown + ": " + e.GetErrMsg());
        }
        return;
    }
    struct stat st {};
    // The size only goes to the progress display; when stat fails it is 0, and reporting the
    // trouble is left to the parse.
    const std::uint64_t size =
        ::stat(source.path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    try {
        auto shown = progress->Reading(source.shown, size);
        meta->ParseFromFile(source.path.c_str());
    } catch (const XMP_Error& e) {
        const std::string message = source.shown + ": " + AboutTheFile(e.GetErrMsg(), source.path);
        // The error id alone does not settle that a packet is absent, so the first 22 characters
        // of the engine's text are compared too. The raw message is tested, not the one
        // AboutTheFile has reworded; if the engine's wording changed, this case would end as a
        // plain InputError.
        if (e.GetID() == kXMPErr_BadXMP &&
            std::strncmp(e.GetErrMsg(), "bad XMP: no XMP packet", 22) == 0) {
            throw NoPacketError(message);
        }
        throw InputError(message);
    }
}

}  // namespace xmptemporal
