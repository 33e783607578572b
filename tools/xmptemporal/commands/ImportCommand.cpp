// `import`: the markers of a subtitle file, transcript, chapter list, label file, table or the
// tool's own JSON become a track of FILE's sidecar. The source is read whole before the target
// is touched: a malformed entry stops the import and nothing is written.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <CLI/CLI.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "commands/WriteCommands.hpp"
#include "document/Target.hpp"
#include "document/TrackItems.hpp"
#include "importers/ImportSource.hpp"

namespace xmptemporal {

namespace {

// Returns all of a file or of standard input as raw bytes, read in blocks of 64 KiB until read()
// gives 0. Failures to open or read become InputError with the system's reason; an empty source
// gives an empty string.
std::string ReadSourceText(const std::string& path) {
    const int fd = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw InputError(path + ": cannot read: " + std::strerror(errno));
    }
    std::string text;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal can interrupt read() before any data arrives; that is no failure, so the read
        // is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, since close() may overwrite errno before the message is built.
            const int err = errno;
            if (fd != 0) {
                ::close(fd);
            }
            throw InputError(path + ": cannot read: " + std::strerror(err));
        }
        if (n == 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    // Descriptor 0 was not opened here, so it is left open.
    if (fd != 0) {
        ::close(fd);
    }
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first word, such as a
    // column name in a header row. On a text shorter than three bytes compare() just finds a
    // difference.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    return text;
}

// The format a source's name says; .txt holds chapters or labels, told apart by its first line.
bool FormatOf(const std::string& path, const std::string& text, SourceFormat* format) {
    // A dot counts only after the last slash: 'cues.d/list' has no extension, while
    // 'cues.d/list.SRT' gives 'SRT', lowered to 'srt' below.
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos || path.find('/', dot) != std::string::npos
                          ? std::string()
                          : path.substr(dot + 1);
    // Lowers A to Z by hand, so the result does not depend on the locale.
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (ext == "txt") {
        // The order of the tests decides: mp4chaps is tried first on the whole text, then a tab in
        // the first line, then the chapter pattern. The first that holds wins.
        if (LooksLikeMp4Chaps(text)) {
            *format = SourceFormat::Mp4chaps;
            return true;
        }
        // The first line that is not blank, without its leading white space. For
        // "\n\n0.5\t1.0\tIntro\n" start is 2 and the newline is at 15, so 13 characters are taken;
        // their tab means labels. With no newline the count is huge and substr stops at the end of
        // the text.
        const std::size_t start = text.find_first_not_of(" \t\r\n");
        const std::string first = start == std::string::npos
                                      ? std::string()
                                      : text.substr(start, text.find('\n', start) - start);
        if (first.find('\t') != std::string::npos) {
            *format = SourceFormat::Audacity;
            return true;
        }
        if (LooksLikeChapterLine(first)) {
            *format = SourceFormat::Chapters;
            return true;
        }
        return false;
    }
    if (ext == "labels") {
        *format = SourceFormat::Audacity;
        return true;
    }
    // The last four are names for --source-format, not file extensions: 'show.chapters' is turned
    // down here and the user is asked for the format. *format may already be set when this returns
    // false, so callers must go by the result.
    return SourceFormatFromName(ext, format) && ext != "chapters" && ext != "audacity" &&
           ext != "podcast-chapters" && ext != "mp4chaps";
}

// Run works in three stages: the source is read and parsed, each of its tracks is built in a
// scratch document, and only then is the target opened, changed in memory and saved once. Run may
// be called again on the same object after a write conflict, so what it keeps in members must stay
// valid for a second pass.
class ImportCommand : public Command {
  public:
    const char* Name() const override { return "import"; }
    const char* Summary() const override {
        return "markers from subtitles, a transcript, chapters, labels, a table or JSON into a "
               "track";
    }
    const char* Examples() const override {
        return "  xmptemporal import clip.mp4 --from clip.transcript.json\n"
               "  xmptemporal import clip.xmp --from subtitles.vtt --track Subtitles --replace\n"
               "  xmptemporal import clip.xmp --from chapters.txt --rate 25\n"
               "  xmptemporal tracks --format json clip.xmp > t.json && xmptemporal import "
               "other.xmp --from t.json --track Transcript\n";
    }

    void Configure(CLI::App* app) override {
        app->add_option("FILE", file_,
                        "the sidecar .xmp to change (made when it does not exist), a media file "
                        "(its sidecar is changed, never the file itself), or - (standard input "
                        "to standard output)")
            ->required();
        app->add_option("--from", from_, "the source of the markers, or - for standard input")
            ->required()
            ->type_name("SOURCE");
        app->add_option("--source-format", sourceFormat_,
                        "srt, vtt, json (the tool's own, podcast chapters or a transcript of "
                        "segments), csv, tsv (a header row names the columns), chapters (H:MM:SS "
                        "Title, M:SS - Title, Title M:SS), audacity (labels), podcast-chapters, "
                        "mp4chaps (HH:MM:SS.fff Title), cue, otio, fcpxml, edl (locators; needs "
                        "--rate); by default from the source's "
                        "extension")
            ->check(CLI::IsMember(SourceFormatNames()))
            ->type_name("FORMAT");
        app->add_option("--track", choice_.name,
                        "the track's name (and, in a source of several tracks, the one read); "
                        "by default the source's, else Transcript, Subtitles, Chapters, Labels "
                        "or Markers")
            ->type_name("NAME");
        app->add_option("--type", choice_.type,
                        "the track's type; by default Speech for subtitles and transcripts, "
                        "Chapter for chapters, else the source's")
            ->type_name("TYPE");
        app->add_option("-r,--rate", rate_,
                        "the track's frame rate as N or N/D; times it cannot hold go to the "
                        "nearest frame, with a warning. By default the source's precision: "
                        "milliseconds (1000/1), finer when its times have more decimals, and "
                        "the tool's JSON keeps its rates")
            ->type_name("RATE");
        app->add_flag("--replace", replace_,
                      "replace the track of the same name instead of "
                      "adding a second one");
        app->add_flag("--speaker-prefix", speakerPrefix_,
                      "srt, vtt: a cue line 'Name: text' names its speaker, and the cue keeps "
                      "the text");
        app->add_option(
               "--clip", clip_,
               "otio, fcpxml: the markers of the clips of this name, in the clip's own time "
               "(by default every marker of the timeline, at timeline time)")
            ->type_name("NAME");
        app->add_flag("--skip-bad", skipBad_,
                      "skip malformed entries of the source (and count them) instead of "
                      "stopping");
        AddWriteOptions(app, &write_);
    }

    int Run(const ToolIO& io) override {
        // Both would read descriptor 0, and whichever came second would find it at its end.
        if (file_ == "-" && from_ == "-") {
            throw UsageError("standard input (-) can be read only once");
        }
        // Worked out again from the option on every run.
        choice_.typeGiven = !choice_.type.empty();
        if (!rate_.empty()) {
            choice_.rate = ParseRate(rate_);
        }
        const NothingWrittenYet reading;
        const std::string shown = from_ == "-" ? "(standard input)" : from_;
        // A flag and not a test for empty text, because an empty source counts as read too.
        if (!sourceRead_) {  // once: a write run again after a conflict reads the same source
            // Standard input could not be read a second time, and a file might have changed in
            // between. The flag is set after the read, so a read that throws does not count as
            // done.
            sourceText_ = ReadSourceText(from_);
            sourceRead_ = true;
        }
        const std::string& text = sourceText_;
        SourceFormat format;
        if (!sourceFormat_.empty()) {
            // The result can be ignored: the option's IsMember check lets through only names from
            // SourceFormatNames().
            SourceFormatFromName(sourceFormat_, &format);
        } else if (from_ == "-" || !FormatOf(from_, text, &format)) {
            throw UsageError("cannot tell the format of " + shown +
                             " from its name; give it "
                             "with --source-format");
        }

        // Shared by the reader calls below: they report malformed entries to it, and --skip-bad
        // decides whether an entry is counted or stops the import.
        BadEntries bad(shown, skipBad_);
        SourceRequest request;
        request.track = choice_.name;
        request.speakerPrefix = speakerPrefix_;
        request.clip = clip_;
        // Refused instead of ignored, so that nobody takes a whole source for the markers of one
        // clip.
        if (!clip_.empty() && format != SourceFormat::Otio && format != SourceFormat::Fcpxml) {
            throw UsageError("--clip applies to timelines (otio, fcpxml)");
        }
        std::vector<SourceTrack> sources;
        SourceTrack source;
        // Otio alone fills `sources`, since it can carry several tracks; the other formats fill
        // `source`. Edl is also given the chosen rate, because its times cannot be read without
        // one.
        switch (format) {
            case SourceFormat::Srt:
                source = ReadSubRip(text, request, &bad);
                break;
            case SourceFormat::Vtt:
                source = ReadWebVtt(text, request, &bad);
                break;
            case SourceFormat::Json:
                source = ReadJsonSource(text, request, &bad);
                break;
            case SourceFormat::Csv:
            case SourceFormat::Tsv:
                source = ReadRows(text, format == SourceFormat::Tsv, request, &bad);
                break;
            case SourceFormat::Chapters:
                source = ReadChapters(text, &bad);
                break;
            case SourceFormat::Audacity:
                source = ReadAudacityLabels(text, &bad);
                break;
            case SourceFormat::PodcastChapters:
                source = ReadPodcastChapters(text, &bad);
                break;
            case SourceFormat::Mp4chaps:
                source = ReadMp4Chaps(text, &bad);
                break;
            case SourceFormat::Cue:
                source = ReadCueSheet(text, &bad);
                break;
            case SourceFormat::Otio:
                sources = ReadOtio(text, request, &bad);
                break;
            case SourceFormat::Fcpxml:
                source = ReadFcpxml(text, request, &bad);
                break;
            case SourceFormat::Edl:
                source = ReadEdl(text, choice_.rate, &bad);
                break;
        }
        // From here on there is one list to work through, whatever the format. An otio source that
        // yields no track also lands here, with a default SourceTrack.
        if (sources.empty()) {
            sources.push_back(std::move(source));
        }
        // With a single track --track is no filter but the name the track gets. With several, each
        // track of that name is kept: from V1, A1, V1 the choice V1 keeps two.
        if (sources.size() > 1 && !choice_.name.empty()) {
            // --track picks one of the tracks a timeline carries.
            std::string names;
            std::vector<SourceTrack> picked;
            for (SourceTrack& t : sources) {
                // The name is noted before the track may be moved out, so the error text can list
                // each track of the source.
                names += (names.empty() ? "'" : ", '") + t.name + "'";
                if (t.name == choice_.name) {
                    picked.push_back(std::move(t));
                }
            }
            if (picked.empty()) {
                throw InputError(shown + ": no track named '" + choice_.name +
                                 "' (its tracks: " + names + ")");
            }
            sources = std::move(picked);
        }
        if (bad.Count() > 0) {
            Note(io, "xmptemporal: warning: " + shown + ": " + bad.Summary() + "\n");
        }
        // One converted track in a document of its own. The name and count are copied because the
        // BuiltTrack they come from ends with its loop round.
        struct Built {
            std::string name;
            std::size_t markers;
            TXMPMeta scratch;
        };
        // Each track is converted before the target is opened, so a failure on the last one still
        // leaves the target alone.
        std::vector<Built> built;
        for (const SourceTrack& s : sources) {
            for (const std::string& n : s.notes) {
                Note(io, n);
            }
            const BuiltTrack track(s, choice_, shown);
            if (track.Rounded() > 0) {
                // The track is named only when the source has several, where the file name alone
                // would not tell which one was rounded.
                Note(io, "xmptemporal: warning: " + shown + ": " +
                             (sources.size() > 1 ? "track '" + track.Name() + "': " : "") +
                             std::to_string(track.Rounded()) +
                             (track.Rounded() == 1 ? " marker falls" : " markers fall") +
                             " between frames at " + RateText(track.TrackRate()) +
                             "; moved to the nearest frame\n");
            }
            // Put into the list first and filled in place. The pointer from back() serves this one
            // call only, as the next push_back may move the elements.
            built.push_back(Built{track.Name(), track.MarkerCount(), TXMPMeta()});
            try {
                track.WriteInto(&built.back().scratch);
            } catch (const XMP_Error& e) {
                throw InputError(shown + ": " + e.GetErrMsg());
            }
        }

        // Only now is the target read: a bad source never gets this far.
        Target target(file_, true, write_, io);
        // A reference into target: changes made through it stay in memory until Save.
        TXMPMeta& meta = target.Meta();
        bool changed = false;
        std::string what;
        for (const Built& b : built) {
            // Looked up afresh for each track, because PutTrackItem changes the document and
            // indexes from an earlier round may no longer fit.
            const std::vector<XMP_Index> same = TracksNamed(meta, b.name);
            // Thrown before Save, so tracks already put in by earlier rounds are not written
            // either.
            if (replace_ && same.size() > 1) {
                throw InputError(target.Shown() + ": not changed: it holds " +
                                 std::to_string(same.size()) + " tracks named '" + b.name +
                                 "', and --replace replaces only one (remove-track --all, then "
                                 "import)");
            }
            const std::string markers = Counted(b.markers, "marker", "markers");
            what += what.empty() ? "" : "; ";
            // The message is built before PutTrackItem runs, while the old track is still there
            // for its markers to be counted.
            if (replace_ && !same.empty()) {
                what += "replaced track '" + b.name + "' (" +
                        Counted(MarkersOf(meta, same[0]), "marker", "markers") + ") with " +
                        markers;
            } else if (!same.empty()) {
                what += "added " + markers + " as a second track '" + b.name +
                        "' (--replace replaces the one there)";
            } else {
                what += "added " + markers + " as track '" + b.name + "'";
            }
            // The call stands left of || so that it runs for each track; the other way round, the
            // first change would skip the rest. An index of 0 means there is no track to replace,
            // and the item is added.
            changed =
                PutTrackItem(b.scratch, &meta, replace_ && !same.empty() ? same[0] : 0) || changed;
        }
        // Called even when nothing changed; the flag tells Save so.
        target.Save(changed, write_, io, what);
        return kExitSuccess;
    }

  private:
    std::string file_;
    std::string from_;
    std::string sourceFormat_;
    std::string rate_;
    // The options fill the name and type; Run adds typeGiven and, with --rate, the rate. Without
    // it the rate keeps its default.
    TrackChoice choice_;
    bool replace_ = false;
    bool skipBad_ = false;
    bool speakerPrefix_ = false;
    std::string clip_;
    WriteArguments write_;
    // These two carry the source over to a repeated Run.
    bool sourceRead_ = false;
    std::string sourceText_;
};

}  // namespace

std::unique_ptr<Command> MakeImportCommand() {
    return std::make_unique<ImportCommand>();
}

}  // namespace xmptemporal
