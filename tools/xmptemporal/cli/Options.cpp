/*
 * Holds the option handling that subcommands share and the loop that runs a renderer over their
 * input files. The Add functions bind options to argument structs, ExpandFolders replaces folders
 * by the files in them, and ResolveOutputOptions then turns the texts into checked settings; the
 * expansion has to come first because those checks depend on the number of files. MarkerMatch
 * compiles a pattern once and narrows track sets with it. RunOverFiles reads and renders files,
 * several at once if asked, and prints each result on the calling thread in argument order.
 */
#include "cli/Options.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <regex>

#include <CLI/CLI.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "cli/Jobs.hpp"
#include "cli/NamedValues.hpp"
#include "document/FolderWalk.hpp"
#include "document/Target.hpp"

namespace xmptemporal {

namespace {

// Everything one file yields, carried from work to deliver so that printing can wait for the
// file's turn. When error is set, the rendered output is not printed.
struct FileOutcome {
    Rendered rendered;
    std::vector<std::string> notes;  // which file was read, before anything else
    std::string error;               // empty on success
    bool noPacket = false;           // a file found in a folder that holds no XMP
};

// Runs over this many files show how far they are, on a terminal.
constexpr std::size_t kProgressFiles = 20;

// Written by length, so a NUL byte inside the text does not cut it short.
void Write(std::FILE* f, const std::string& text) {
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), f);
    }
}

}  // namespace

// CLI11 keeps references to the fields and fills them during parsing, so args must live at least
// that long. Format and notation names are checked at that point, which is why
// ResolveOutputOptions does not look at the results of converting them.
void AddOutputOptions(CLI::App* app, OutputArguments* args) {
    app->add_option("-f,--format", args->format,
                    "table (the default on a terminal), json (lossless), jsonl, csv, tsv (the "
                    "default elsewhere), chapters, srt, vtt, edl, ffmetadata, audacity, "
                    "podcast-chapters, mp4chaps, cue, otio, fcpxml")
        ->check(CLI::IsMember(FormatNames()))
        ->type_name("FORMAT");
    app->add_option("-t,--time", args->time,
                    "how times are written in table, csv and tsv: seconds (default), ms, ticks, "
                    "frames, samples, timecode")
        ->check(CLI::IsMember(NotationNames()))
        ->type_name("NOTATION");
    app->add_option("--rate", args->rate,
                    "frames (or samples) a second for frames, samples, timecode and edl, as N or "
                    "N/D (25, 30000/1001, 29.97); without it, each track's own rate")
        ->type_name("RATE");
    app->add_flag("--drop-frame", args->dropFrame,
                  "drop-frame timecode labels (HH:MM:SS;FF) at 30000/1001 and 60000/1001");
    app->add_option("--start-timecode", args->startTimecode,
                    "the timecode of the timeline's time 0, for timelines that do not start at "
                    "00:00:00:00")
        ->type_name("HH:MM:SS:FF");
    app->add_option("--point-duration", args->pointDuration,
                    "the length srt, vtt, edl and ffmetadata give markers without a duration: "
                    "seconds (1.5), ms (500ms) or ticks (3600t); default 1 s")
        ->type_name("LENGTH");
    // expected(1) makes each --track take one value, so in "--track A --track B clip.xmp" the file
    // is not swallowed as a third name; TakeAll keeps both A and B.
    app->add_option("--track", args->tracks, "only the track of this name (repeatable)")
        ->type_name("NAME")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Refuses combinations that would otherwise be silently ignored, with a UsageError and before any
// file is read.
RenderOptions ResolveOutputOptions(const OutputArguments& args, const ToolIO& io,
                                   const FileArguments& files) {
    const std::size_t fileCount = files.files.size();
    RenderOptions o;
    if (args.format.empty()) {
        o.format = io.outIsTerminal ? Format::Table : Format::Tsv;
    } else {
        FormatFromName(args.format, &o.format);
    }
    NotationFromName(args.time, &o.time.notation);
    // May be true for a single file, as with -H or a folder that holds one clip, so the check
    // below uses the file count instead.
    o.severalFiles = NamesFiles(files);
    if (fileCount > 1 && !FormatTakesSeveralFiles(o.format)) {
        throw UsageError(std::string("--format ") + FormatName(o.format) +
                         " holds the markers of one file; give one FILE");
    }
    const bool rows =
        o.format == Format::Table || o.format == Format::Csv || o.format == Format::Tsv;
    // Seconds is the default and cannot be told from an explicit "--time seconds", so that one
    // passes with every format.
    if (!rows && o.time.notation != TimeNotation::Seconds) {
        throw UsageError(std::string("--time applies to table, csv and tsv; --format ") +
                         FormatName(o.format) + " has its own way of writing times");
    }
    if (!args.rate.empty()) {
        o.time.rate = ParseRate(args.rate);
    }
    // EDL is written in timecodes whatever --time says, so it accepts the timecode options without
    // --time timecode.
    const bool timecodes = o.time.notation == TimeNotation::Timecode || o.format == Format::Edl;
    if ((args.dropFrame || !args.startTimecode.empty()) && !timecodes) {
        throw UsageError(std::string(args.dropFrame ? "--drop-frame" : "--start-timecode") +
                         " applies to timecodes: add --time timecode, or --format edl");
    }
    o.time.dropFrame = args.dropFrame;
    // Built only for the check its constructor makes. Without --rate the rates come from the
    // tracks and are not known yet, so nothing can be checked here.
    if (args.dropFrame && o.time.rate.Usable()) {
        TimecodeCounter check(o.time.rate, true);  // raises UsageError for other rates
    }
    // Only the shape is tested here; the text itself is passed on in the options.
    if (!args.startTimecode.empty() && !LooksLikeTimecode(args.startTimecode)) {
        throw UsageError("bad --start-timecode '" + args.startTimecode + "': give HH:MM:SS:FF");
    }
    o.time.startTimecode = args.startTimecode;
    o.pointDuration = ParseLength(args.pointDuration);
    // This length stands in for a missing duration, so 0 would leave the marker as empty as
    // before.
    if (o.pointDuration == 0) {
        throw UsageError("--point-duration must be longer than 0");
    }
    o.trackNames = args.tracks;
    return o;
}

void AddFileArguments(CLI::App* app, FileArguments* args) {
    app->add_option("FILE", args->files,
                    "a sidecar .xmp, a media file (its sidecar clip.mp4.xmp or clip.xmp is read "
                    "when there is one), or - for standard input")
        ->required();
    app->add_option("-j,--jobs", args->jobs, "files read at once, when there are several")
        ->check(CLI::Range(1u, 1024u))
        ->type_name("N");
    // The flag only records the wish; ExpandFolders does the walking.
    app->add_flag("-r,--recursive", args->recursive,
                  "a FILE that is a folder stands for the sidecars and media files in it and "
                  "in its folders, each clip read once");
    app->add_flag("-H,--with-filename", args->withFilename,
                  "name the file on every row (csv, tsv: a file column) even for one FILE");
}

// Afterwards found[i] tells whether files[i] came out of a folder or was named by the user.
// Folders that could not be read are kept in walkErrors, which RunOverFiles prints before any
// file's output.
void ExpandFolders(FileArguments* args, const ToolIO& io) {
    // Set before the early return, so that found has one entry for each file even without -r.
    args->found.assign(args->files.size(), false);
    if (!args->recursive) {
        return;
    }
    WalkedFiles walked = WalkFolders(args->files);
    for (const std::string& n : walked.notes) {
        Note(io, n);
    }
    // Replaced together: the two lists are read by the same index.
    args->files = std::move(walked.files);
    args->found = std::move(walked.found);
    args->walkErrors = std::move(walked.errors);
}

// For callers that have only a count. The names can stay empty because the checks look at how many
// files there are, not at what they are called.
RenderOptions ResolveOutputOptions(const OutputArguments& args, const ToolIO& io,
                                   std::size_t fileCount) {
    FileArguments files;
    files.files.resize(fileCount);
    return ResolveOutputOptions(args, io, files);
}

// One file found in a folder is enough, since the user did not type its name and could not tell
// which one it was.
bool NamesFiles(const FileArguments& args) {
    return args.withFilename || args.files.size() > 1 ||
           std::find(args.found.begin(), args.found.end(), true) != args.found.end();
}

namespace {

// cue_point_params and track are missing because neither is a single text field of the record;
// MarkerMatch handles them by flags of their own.
constexpr detail::NamedValue<XMPTemporalMetadataInfo::_infoFieldEnum> kMatchFields[] = {
    {XMPTemporalMetadataInfo::kInfoField_Name, "name"},
    {XMPTemporalMetadataInfo::kInfoField_Comment, "comment"},
    {XMPTemporalMetadataInfo::kInfoField_Speaker, "speaker"},
    {XMPTemporalMetadataInfo::kInfoField_MarkerType, "type"},
    {XMPTemporalMetadataInfo::kInfoField_CuePointType, "cue_point_type"},
    {XMPTemporalMetadataInfo::kInfoField_Location, "location"},
    {XMPTemporalMetadataInfo::kInfoField_Target, "target"},
    {XMPTemporalMetadataInfo::kInfoField_Probability, "probability"}};

}  // namespace

void AddMatchOptions(CLI::App* app, MatchArguments* args) {
    app->add_option("--match", args->pattern,
                    "only the markers whose texts match PATTERN, a regular expression found "
                    "anywhere in them, upper and lower case alike (interview, '^Scene [0-9]+')")
        ->type_name("PATTERN");
    // "--match-field name,speaker --match-field track" gives three fields. The names are not
    // checked here but in MarkerMatch's constructor.
    app->add_option("--match-field", args->fields,
                    "the texts --match looks at: name, comment (the default: both), speaker, "
                    "type, cue_point_type, cue_point_params, location, target, probability, "
                    "track (the track's name); repeatable, or comma-separated")
        ->type_name("FIELD")
        ->delimiter(',')
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app->add_flag("-l,--files-with-matches", args->filesWithMatches,
                  "list only the files that hold such markers, one a line (with --match, the "
                  "matching ones)");
}

// The search made ready: fields are looked up in the marker record by enumerator, while params and
// track stand for texts that come from elsewhere.
struct MarkerMatch::Compiled {
    std::regex pattern;
    std::vector<XMPTemporalMetadataInfo::_infoFieldEnum> fields;
    bool params = false;
    bool track = false;
};

// All checking of the match options happens here, so a bad pattern or field name is reported as a
// UsageError before any marker is looked at. Without a pattern active_ is left as it was, and
// Matches and Apply then let everything through.
MarkerMatch::MarkerMatch(const MatchArguments& args) : compiled_(std::make_unique<Compiled>()) {
    if (args.pattern.empty()) {
        if (!args.fields.empty()) {
            throw UsageError("--match-field applies to --match: give the pattern too");
        }
        return;
    }
    active_ = true;
    try {
        // The optimize flag accepts slower construction for faster matching, which suits one
        // pattern run over many markers.
        compiled_->pattern = std::regex(
            args.pattern, std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
    } catch (const std::regex_error& e) {
        throw UsageError("bad --match '" + args.pattern + "': " + e.what());
    }
    const std::vector<std::string> fields =
        args.fields.empty() ? std::vector<std::string>{"name", "comment"} : args.fields;
    for (const std::string& f : fields) {
        XMPTemporalMetadataInfo::_infoFieldEnum field;
        if (f == "cue_point_params") {
            compiled_->params = true;
        } else if (f == "track") {
            compiled_->track = true;
        } else if (detail::ValueIn(kMatchFields, f, &field)) {
            compiled_->fields.push_back(field);
        } else {
            throw UsageError("--match-field: " + f +
                             " is not a marker's text (name, comment, speaker, type, "
                             "cue_point_type, cue_point_params, location, target, probability, "
                             "track)");
        }
    }
}

// Defined here because unique_ptr can delete Compiled only where the struct is complete.
MarkerMatch::~MarkerMatch() = default;

void MarkerMatch::Apply(TrackSet* tracks) const {
    if (!active_) {
        return;
    }
    // The predicate returns true for the markers to keep.
    tracks->KeepMarkers(
        [this](const TrackView& t, const MarkerView& m) { return Matches(t.name, *m.info); });
}

// One matching text is enough. A match on the track's name holds for all its markers: with
// --match-field track, the pattern "interview" matches every marker of a track called "Interview
// A".
bool MarkerMatch::Matches(const std::string& track, const XMPTemporalMetadataInfo& marker) const {
    const Compiled& c = *compiled_;
    if (!active_ || (c.track && std::regex_search(track, c.pattern))) {
        return true;
    }
    for (const auto field : c.fields) {
        const std::string* text = marker.GetMarkerFieldPtr(field);
        // A field for which the record returns no text is passed over, not matched as an empty
        // one; a pattern such as ".*" would otherwise match it.
        if (text != nullptr && std::regex_search(*text, c.pattern)) {
            return true;
        }
    }
    // Left to the end because the parameters' text has to be obtained separately for each marker,
    // which is spared when it was not asked for or another field already matched.
    return c.params && std::regex_search(detail::ParamsText(marker), c.pattern);
}

namespace {

// Over several files, the memory one file took serves the next. By default the heap hands its
// blocks of a few MB back to the system when they are freed and maps them anew, so that every
// file pays the first touch of its packet, its tree and its output again (436,000 page faults
// over 64 files of 10,000 markers, a third of the time), and files read at once map and unmap
// under the process's one lock on its mappings. Over one file this would only keep what it
// freed on its way to the peak.
void KeepHeapMemoryBetweenFiles() {
#if defined(__GLIBC__)
    // Blocks under 32 MiB come from the heap instead of mappings of their own, up to 1 GiB of free
    // memory at its top is kept, and each growth asks for 16 MiB extra.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace

// A file that fails does not stop the others: its message is printed in its turn, and the exit
// status tells at the end that something went wrong.
int RunOverFiles(const FileArguments& files, const ToolIO& io, const std::string& header,
                 const FileRenderer& render) {
    // Done before RunInOrder starts any thread, so the settings hold for all of them.
    if (files.files.size() > 1) {
        KeepHeapMemoryBetweenFiles();
    }
    if (std::count(files.files.begin(), files.files.end(), "-") > 1) {
        throw UsageError("standard input (-) can be read only once");
    }
    // May run on a pool thread, where an escaping exception would end the process, so failures are
    // turned into outcome.error. RunInOrder demands this of its work.
    const auto work = [&](std::size_t i) {
        FileOutcome outcome;
        try {
            const InputSource source = ResolveInput(files.files[i]);
            // Copied before the read, so the notes are still printed when reading fails.
            outcome.notes = source.notes;
            // The size is tested because found is empty when the caller did not go through
            // ExpandFolders.
            if (i < files.found.size() && files.found[i]) {
                // Which file a clip found in a folder is read from goes without saying.
                outcome.notes.erase(
                    std::remove_if(outcome.notes.begin(), outcome.notes.end(),
                                   [](const std::string& n) {
                                       // 22 is the length of "xmptemporal: warning: ", so for
                                       // files found in folders only the warnings remain.
                                       return n.compare(0, 22, "xmptemporal: warning: ") != 0;
                                   }),
                    outcome.notes.end());
            }
            TXMPMeta meta;
            ReadInput(source, &meta, io.progress);
            render(source, &meta, &outcome.rendered);
        } catch (const NoPacketError& e) {
            // Caught ahead of InputError, its base class. Only a file found in a folder is marked
            // to be passed over; one the user named stays an error.
            outcome.error = e.what();
            outcome.noPacket = i < files.found.size() && files.found[i];
        } catch (const InputError& e) {
            outcome.error = e.what();
        } catch (const XMP_Error& e) {
            // The file's name is added here and in the handler below, while an InputError is
            // expected to name it already.
            outcome.error = files.files[i] + ": " + e.GetErrMsg();
        } catch (const std::exception& e) {
            outcome.error = files.files[i] + ": " + e.what();
        }
        return outcome;
    };
    // A folder that could not be walked makes the run fail even if every file in it that was found
    // reads well.
    bool failed = !files.walkErrors.empty();
    for (const std::string& e : files.walkErrors) {
        Write(io.err, "xmptemporal: " + e + "\n");
    }
    // The header is printed just before the first file that succeeds, so a run in which every file
    // fails prints none. An empty header counts as already done.
    bool headerDone = header.empty();
    const std::size_t count = files.files.size();
    const bool progress =
        io.progress != nullptr && io.err == stderr && !io.quiet && count >= kProgressFiles;
    std::size_t done = 0, markers = 0, errors = 0;
    // Runs on the calling thread, one file at a time and in argument order, so the counters and
    // headerDone need no lock.
    const auto deliver = [&](std::size_t, FileOutcome& outcome) {
        std::fflush(io.out);  // what a file prints stays between its messages
        ++done;
        if (outcome.noPacket) {
            // Clears the error and the notes together, so the file is silent and not counted as an
            // error, though it still counts as done.
            outcome = FileOutcome();  // nothing to read in that file of a folder
        }
        std::string messages;
        for (const std::string& n : outcome.notes) {
            messages += Heard(io, n);
        }
        errors += outcome.error.empty() ? 0 : 1;
        markers += outcome.rendered.markers;
        if (!outcome.error.empty()) {
            failed = true;
            messages += "xmptemporal: " + outcome.error + "\n";
        } else {
            for (const std::string& n : outcome.rendered.notes) {
                messages += Heard(io, n);
            }
        }
        if (!messages.empty()) {
            if (io.progress != nullptr && io.err == stderr) {
                std::fflush(io.err);
                io.progress->Message(messages);
            } else {
                Write(io.err, messages);
            }
        }
        // Anything render had produced before it failed is dropped, so no partial output is
        // printed.
        if (outcome.error.empty()) {
            if (!headerDone) {
                Write(io.out, header);
                headerDone = true;
            }
            Write(io.out, outcome.rendered.out);
        }
        if (progress) {
            // Pushes the file's output out before the status that counts it.
            std::fflush(io.out);
            io.progress->Status(std::to_string(done) + " of " + std::to_string(count) + " files, " +
                                Counted(markers, "marker", "markers") + ", " +
                                Counted(errors, "error", "errors"));
        }
    };
    // The result type is spelled out because it cannot be deduced from lambdas through
    // std::function parameters.
    RunInOrder<FileOutcome>(count, files.jobs, work, deliver);
    if (progress) {
        io.progress->Status(std::string());
    }
    return failed ? kExitBadInput : kExitSuccess;
}

}  // namespace xmptemporal
