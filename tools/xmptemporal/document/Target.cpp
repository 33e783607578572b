#include "document/Target.hpp"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "document/Input.hpp"

namespace xmptemporal {

namespace {

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext;
}

// dc:format of a new packet for a media file, from its name; empty when it is not known.
const char* MimeTypeOf(const std::string& path) {
    static const struct {
        const char* ext;
        const char* mime;
    } kTypes[] = {
        {"mp4", "video/mp4"},       {"m4v", "video/mp4"},       {"mov", "video/quicktime"},
        {"mxf", "application/mxf"}, {"avi", "video/x-msvideo"}, {"mkv", "video/x-matroska"},
        {"webm", "video/webm"},     {"m4a", "audio/mp4"},       {"wav", "audio/wav"},
        {"aif", "audio/aiff"},      {"aiff", "audio/aiff"},     {"mp3", "audio/mpeg"},
        {"flac", "audio/flac"},     {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"png", "image/png"}};
    const std::string ext = LowerExtension(path);
    for (const auto& t : kTypes) {
        if (ext == t.ext) {
            return t.mime;
        }
    }
    return "";
}

void Write(std::FILE* f, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), f);
}

}  // namespace

void AddWriteOptions(CLI::App* app, WriteArguments* args) {
    app->add_flag("-n,--dry-run", args->dryRun,
                  "print the packet that would be written, and write nothing");
    app->add_option("--wait", args->waitSeconds,
                    "seconds to wait while another write of FILE finishes (0: refuse at once)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 86400.0))
        ->type_name("SECONDS");
}

void Note(const ToolIO& io, const std::string& lines) {
    std::fflush(io.out);
    if (io.progress != nullptr && io.err == stderr) {
        std::fflush(io.err);
        io.progress->Message(lines);
    } else {
        Write(io.err, lines);
    }
}

Target::Target(const std::string& argument, bool mayCreate, const WriteArguments& args,
               const ToolIO& io)
    : doc_(std::make_unique<teshtemporalxmp::XMPDocOpsTemporal>()) {
    if (argument == "-") {
        path_ = "-";
        shown_ = "(standard input)";
        ReadInput(ResolveInput(argument), &meta_, io.progress);
        doc_->OpenXMP(&meta_, "");
        return;
    }
    struct stat st {};
    if (::stat(argument.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw InputError(argument + ": is a directory");
    }
    // The file written is locked and stamped before anything of it is read; whether it
    // exists is taken from the stamp, so that one made meanwhile is never taken for absent.
    const auto lockAndStamp = [&](const std::string& written) {
        if (!args.dryRun) {
            lock_ = std::make_unique<WriteLock>(written, args.waitSeconds, io);
        }
        try {
            TXMPMeta::GetFileStamp(written.c_str(), &stamp_);
        } catch (const XMP_Error& e) {
            throw InputError(written + ": " + e.GetErrMsg());
        }
        return stamp_.exists;
    };
    if (LowerExtension(argument) == "xmp") {
        path_ = shown_ = argument;
        const bool exists = lockAndStamp(path_);
        if (!exists && !mayCreate) {
            throw InputError(argument + ": no such file");
        }
        if (!exists) {
            fresh_ = true;
            doc_->NewXMP(&meta_, "");
            return;
        }
        ReadInput(ResolveInput(argument), &meta_, io.progress);
        doc_->OpenXMP(&meta_, "");
        return;
    }

    // A media file: its sidecar, the one the reading side reads.
    const InputSource source = ResolveInput(argument);
    for (const std::string& note : source.notes) {
        if (note.compare(0, 22, "xmptemporal: warning: ") == 0) {
            Note(io, note);
        }
    }
    if (source.path != argument) {
        path_ = shown_ = source.path;
        lockAndStamp(path_);
        Note(io, "xmptemporal: " + path_ + " is the sidecar changed for " + argument +
                     "; the media file itself is never written\n");
        ReadInput(source, &meta_, io.progress);
        doc_->OpenXMP(&meta_, "");
        return;
    }
    path_ = shown_ = argument + ".xmp";
    fresh_ = true;
    lockAndStamp(path_);  // absent when found: the save refuses one made meanwhile
    std::string from = "the packet inside it";
    try {
        meta_.ParseFromFile(argument.c_str());
        doc_->OpenXMP(&meta_, "");
    } catch (const XMP_Error& e) {
        if (e.GetID() != kXMPErr_BadXMP) {  // a damaged file or packet is no file to start from
            throw InputError(argument + ": " + e.GetErrMsg());
        }
        from = "a new packet: it holds none";
        meta_ = TXMPMeta();
        doc_->NewXMP(&meta_, MimeTypeOf(argument));
    }
    Note(io, "xmptemporal: " + path_ + ", a new sidecar of " + argument + ", starts from " + from +
                 "; the media file itself is never written\n");
}

Target::~Target() = default;

void Target::Save(bool changed, const WriteArguments& args, const ToolIO& io) {
    std::string packet;
    if (!changed && !fresh_) {
        if (path_ == "-") {
            meta_.SerializeToBuffer(&packet);  // a filter passes the packet on as it is
            Write(io.out, packet);
            return;
        }
        Note(io, "xmptemporal: " + shown_ + ": unchanged; " +
                     (args.dryRun ? "nothing would be written\n" : "not written\n"));
        return;
    }
    doc_->NoteChange("/metadata");
    doc_->PrepareForSave("");
    if (args.dryRun || path_ == "-") {
        meta_.SerializeToBuffer(&packet);
        Write(io.out, packet);
        return;
    }
    try {
        meta_.SerializeToFile(path_.c_str(), 0, 0, stamp_);
    } catch (const XMP_Error& e) {
        if (e.GetID() == kXMPErr_FileChanged) {
            throw WriteConflict(shown_ + ": not written: " + e.GetErrMsg());
        }
        throw InputError(shown_ + ": not written: " + e.GetErrMsg());
    }
}

}  // namespace xmptemporal
