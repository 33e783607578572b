// `place` and `unplace`: a document placed into FILE over a stretch of its timeline (an
// ingredient, with the document's XMP copied into FILE's pantry), and an ingredient taken out.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <iterator>

#include <CLI/CLI.hpp>

#include "cli/Errors.hpp"
#include "commands/WriteCommands.hpp"
#include "document/Input.hpp"
#include "document/Target.hpp"
#include "time/TimeArgument.hpp"

namespace xmptemporal {

namespace {

using Wide = __int128;

// stRef:filePath: the ingredient as seen from the folder of the document it is placed into, so
// that the two can move together.
std::string LinkPath(const std::string& ingredient, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::absolute(ingredient, ec).lexically_normal();
    // A target of "-" has no folder of its own, so the current directory stands in for it. Both
    // sides are made absolute and normal first, because the next step compares names only and
    // never looks at the disk or follows links.
    const fs::path folder =
        (target == "-" ? fs::current_path(ec) : fs::absolute(target, ec).parent_path())
            .lexically_normal();
    // For an ingredient /a/media/clip.mp4 placed into /a/edit/seq.xmp, folder is /a/edit and the
    // result is ../media/clip.mp4.
    const fs::path relative = file.lexically_relative(folder);
    // An empty result means that no relative path exists between the two; the ingredient's path is
    // then kept as the user gave it. generic_string writes forward slashes.
    return ec || relative.empty() ? ingredient : relative.generic_string();
}

// stRef:lastModifyDate: when the file was last changed, in UTC; empty when it cannot be read.
std::string ModifyDate(const std::string& path) {
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0) {
        return std::string();
    }
    std::tm utc{};
    const std::time_t t = st.st_mtime;
    // gmtime_r fills the caller's own struct and returns null when the year does not fit in it;
    // that too ends as "no date" and not as an error.
    if (::gmtime_r(&t, &utc) == nullptr) {
        return std::string();
    }
    // A four-digit year takes 20 characters and the closing null. Even the longest year an int can
    // hold, 11 characters with its sign, needs 28, so strftime does not run out of room.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

// Parses its arguments, then reads the ingredient, then opens the target, and saves last, so a bad
// time or an unreadable ingredient stops the command before the target is opened.
class PlaceCommand : public Command {
  public:
    const char* Name() const override { return "place"; }
    const char* Summary() const override {
        return "place a document into FILE over a stretch of its timeline (an ingredient)";
    }
    const char* Examples() const override {
        return "  xmptemporal place sequence.xmp clip.mp4 --to 10+5\n"
               "  xmptemporal place sequence.xmp clip.mp4 --to 10+5 --from 20+10\n"
               "  xmptemporal place sequence.xmp clip.mp4 --to 00:00:10:00+00:00:05:00 --time "
               "timecode --rate 25 --reversed\n";
    }

    // The options are bound to the members by reference and filled when the app parses, so this
    // object must outlive the app's parsing, and Run must come after it.
    void Configure(CLI::App* app) override {
        app->add_option("FILE", file_,
                        "the sidecar .xmp placed into (made when it does not exist), or a media "
                        "file, whose sidecar is changed")
            ->required();
        app->add_option("INGREDIENT", ingredient_,
                        "the document placed: a sidecar, a media file (its sidecar is read when "
                        "there is one), or - for standard input")
            ->required();
        app->add_option("--to", to_, "where it goes on FILE's timeline: START, or START+DURATION")
            ->required()
            ->type_name("START[+DURATION]");
        app->add_option("--from", from_,
                        "the stretch of the ingredient used, on its own timeline (default 0, "
                        "and as long as --to); a DURATION other than --to's retimes it")
            ->type_name("START[+DURATION]");
        app->add_flag("--reversed", reversed_, "play the stretch backwards");
        app->add_flag("--mask", mask_, "hide the ingredient's own markers from collections");
        app->add_flag("--clip", clip_,
                      "copy into the pantry only the nested ingredients the stretch shows");
        AddTimeArgumentOptions(app, &time_, "--to and --from");
        AddWriteOptions(app, &write_);
    }

    int Run(const ToolIO& io) override {
        if (file_ == "-" && ingredient_ == "-") {
            throw UsageError("standard input (-) can be read only once");
        }
        // One time setting serves both --to and --from, so the two are read in the same units and
        // at the same --rate.
        const TimeInput in = ResolveTimeInput(time_);
        const Span to = ParseSpan(to_, in, "--to");
        Span from;
        if (!from_.empty()) {
            from = ParseSpan(from_, in, "--from");
        }
        // One duration given: the other is as long, at the ingredient's own speed. Neither: both
        // run open to the ingredient's end.
        const std::int64_t toDuration = to.duration     ? *to.duration
                                        : from.duration ? *from.duration
                                                        : XMPDocOpsTemporal::TIME_UNSPECIFIED;
        // With --to 10+5 alone both durations are 5 s. With --to 10+5 --from 20+10, ten seconds of
        // the ingredient fill five, so it runs at double speed. With --to 10 --from 20+10 both are
        // 10 s.
        const std::int64_t fromDuration = from.duration ? *from.duration : toDuration;
        // Reversing starts from the later end of the stretch, which cannot be worked out without a
        // length. A duration in --from is enough, as toDuration has taken it over by now.
        if (reversed_ && toDuration == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
            throw UsageError("--reversed needs a duration: give --to START+DURATION");
        }

        const NothingWrittenYet reading;
        const InputSource source = ResolveInput(ingredient_);
        for (const std::string& note : source.notes) {
            Note(io, note);
        }
        TXMPMeta ingredient;
        ReadInput(source, &ingredient, io.progress);

        Target target(file_, true, write_, io);
        // Standard input has no path to link to. For a media file whose sidecar is read, the link
        // and the date still describe the path given as INGREDIENT, not the sidecar.
        const std::string link =
            ingredient_ == "-" ? std::string() : LinkPath(ingredient_, target.Shown());
        const std::string modified = ModifyDate(ingredient_);
        // Rates only when --rate was given: the part strings then count its frames.
        const Rate r = in.rate.Usable() ? in.rate : Rate{0, 0};
        // Backwards is a negative duration from the later end: the library turns it round to
        // the same stretch, its mapping reversed.
        const Wide later = Wide(to.start) + toDuration;
        // The bounds are exclusive because TIME_UNSPECIFIED is a marker for "no time" and must not
        // come out as a real start.
        if (reversed_ && (later >= XMPDocOpsTemporal::TIME_UNSPECIFIED ||
                          later <= -Wide(XMPDocOpsTemporal::TIME_UNSPECIFIED))) {
            throw UsageError("--to ends past the range of ticks");
        }
        // Reversed, --to 10+5 is passed as start 15 s and duration -5 s, while the ingredient's
        // own stretch stays forwards. An empty link or date becomes a null pointer; both strings
        // are named locals so that the pointers hold through the call.
        target.Document().AddIngredientXMPTemporal(
            ingredient, reversed_ ? static_cast<std::int64_t>(later) : to.start, r.num, r.den,
            reversed_ ? -toDuration : toDuration, r.num, r.den, from.start, r.num, r.den,
            fromDuration, r.num, r.den, link.empty() ? nullptr : link.c_str(),
            modified.empty() ? nullptr : modified.c_str(), nullptr, mask_, clip_);
        std::string what = "placed " + (ingredient_ == "-" ? source.shown : ingredient_) + " at " +
                           to_ + (from_.empty() ? "" : " from " + from_);
        what += reversed_ ? ", reversed" : "";
        what += mask_ ? ", its markers masked" : "";
        target.Save(true, write_, io, what + " (its XMP copied into the pantry)");
        return kExitSuccess;
    }

  private:
    std::string file_;
    std::string ingredient_;
    // Kept as text, because the units come from other options and are settled only in Run; the
    // summary line also quotes them as typed.
    std::string to_;
    std::string from_;
    bool reversed_ = false;
    bool mask_ = false;
    bool clip_ = false;
    TimeArgumentOptions time_;
    WriteArguments write_;
};

// Removes by position in the current list, so the index is checked against a fresh count before
// anything is changed.
class UnplaceCommand : public Command {
  public:
    const char* Name() const override { return "unplace"; }
    const char* Summary() const override {
        return "take an ingredient out of FILE (its pantry copy goes with its last placement)";
    }
    const char* Examples() const override {
        return "  xmptemporal unplace sequence.xmp --index 2\n";
    }

    void Configure(CLI::App* app) override {
        app->add_option("FILE", file_,
                        "the sidecar .xmp, or a media file, whose sidecar is changed")
            ->required();
        // The upper limit, 1073741824, fits in 32 bits, so the cast to int32_t in Run loses
        // nothing; the lower one rules out 0 and negative places.
        app->add_option("--index", index_,
                        "the ingredient's place in FILE's list, counting from 1 (the order of "
                        "their keys: instance ID, then where they are placed)")
            ->required()
            ->check(CLI::Range(1, 1 << 30))
            ->type_name("N");
        AddWriteOptions(app, &write_);
    }

    int Run(const ToolIO& io) override {
        Target target(file_, false, write_, io);
        auto& doc = target.Document();
        // Counted before the removal: the error and the summary both speak of the list as it was,
        // and "left" is this count less one.
        const auto count =
            std::distance(doc.IngredientListIteratorBegin(), doc.IngredientListIteratorEnd());
        // An empty list gives a count of 0, which refuses every index, so count - 1 below cannot
        // be negative.
        if (index_ > count) {
            throw InputError(target.Shown() + " has " + std::to_string(count) +
                             (count == 1 ? " ingredient" : " ingredients") + "; there is no " +
                             std::to_string(index_));
        }
        doc.RemoveIngredient(static_cast<std::int32_t>(index_));
        target.Save(true, write_, io,
                    "took out ingredient " + std::to_string(index_) + " of " +
                        std::to_string(count) + ", " +
                        Counted(static_cast<std::size_t>(count - 1), "ingredient", "ingredients") +
                        " left");
        return kExitSuccess;
    }

  private:
    std::string file_;
    long index_ = 0;
    WriteArguments write_;
};

}  // namespace

// The command classes are local to this file, so these two functions are how other code gets hold
// of them.
std::unique_ptr<Command> MakePlaceCommand() {
    return std::make_unique<PlaceCommand>();
}

std::unique_ptr<Command> MakeUnplaceCommand() {
    return std::make_unique<UnplaceCommand>();
}

}  // namespace xmptemporal
