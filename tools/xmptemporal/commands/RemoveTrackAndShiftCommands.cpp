// `remove-track` and `shift`: one track of FILE taken out, or its markers moved (and retimed)
// exactly, in ticks. Each edits that track's item alone; the other tracks stay as stored.
#include <algorithm>

#include <CLI/CLI.hpp>
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "cli/Errors.hpp"
#include "commands/WriteCommands.hpp"
#include "document/Target.hpp"
#include "document/TrackItems.hpp"
#include "importers/ImportSource.hpp"
#include "time/TimeArgument.hpp"

namespace xmptemporal {

namespace {

using teshtemporalxmp::XMPDocOpsTemporal;
using Wide = __int128;

// The one track of that name, 1-based; raises InputError when there is none or several.
XMP_Index OneTrack(const TXMPMeta& meta, const std::string& shown, const std::string& name) {
    // TracksNamed gives the matches as array positions. Taking the first of several would change a
    // track the user may not have meant, so both "none" and "several" end in an error that says
    // what was found.
    const std::vector<XMP_Index> found = TracksNamed(meta, name);
    if (found.empty()) {
        const std::string names = TrackNames(meta);
        throw InputError(shown + ": no track named '" + name + "' (" +
                         (names.empty() ? "it has no tracks" : "its tracks: " + names) + ")");
    }
    if (found.size() > 1) {
        throw InputError(shown + ": not changed: it holds " + std::to_string(found.size()) +
                         " tracks named '" + name + "', and one is needed");
    }
    return found[0];
}

// Unlike shift, this command can act on several tracks of one name, but only when --all says so;
// otherwise a repeated name is refused before any track is touched.
class RemoveTrackCommand : public Command {
  public:
    const char* Name() const override { return "remove-track"; }
    const char* Summary() const override { return "take the track of that name out of FILE"; }
    const char* Examples() const override {
        return "  xmptemporal remove-track clip.xmp Transcript\n";
    }

    void Configure(CLI::App* app) override {
        app->add_option("FILE", file_,
                        "the sidecar .xmp, or a media file, whose sidecar is changed")
            ->required();
        app->add_option("NAME", name_, "the track's name")->required();
        app->add_flag("--all", all_, "every track of that name, when there are several");
        AddWriteOptions(app, &write_);
    }

    int Run(const ToolIO& io) override {
        Target target(file_, false, write_, io);
        TXMPMeta& meta = target.Meta();
        const std::vector<XMP_Index> found = TracksNamed(meta, name_);
        if (found.size() > 1 && !all_) {
            throw InputError(target.Shown() + ": not changed: it holds " +
                             std::to_string(found.size()) + " tracks named '" + name_ +
                             "' (--all removes every one)");
        }
        if (found.empty()) {
            // Called for its error alone: with no match it throws, so found has at least one entry
            // from here on.
            OneTrack(meta, target.Shown(), name_);  // says which tracks there are
        }
        std::size_t markers = 0;
        // Back to front, because removing an item moves the later ones down by one. With tracks 2
        // and 4 found, taking out 2 first would turn 4 into 3, and the next removal would hit the
        // wrong track. This relies on found being in ascending order.
        for (auto i = found.rbegin(); i != found.rend(); ++i) {
            // Counted before the removal, as the position names another track, or none,
            // afterwards.
            markers += MarkersOf(meta, *i);
            RemoveTrackItem(&meta, *i);
        }
        const std::string what =
            found.size() == 1
                ? "removed track '" + name_ + "' (" + Counted(markers, "marker", "markers") + ")"
                : "removed " + std::to_string(found.size()) + " tracks named '" + name_ + "' (" +
                      Counted(markers, "marker", "markers") + ")";
        target.Save(true, write_, io, what);
        return kExitSuccess;
    }

  private:
    std::string file_;
    std::string name_;
    bool all_ = false;
    WriteArguments write_;
};

// N/D or a decimal, positive.
Rate ParseScale(const std::string& text) {
    const std::size_t slash = text.find('/');
    // The denominator starts as 1/1, so a plain decimal goes through the same arithmetic as N/D.
    Moment num, den{1, 1};
    int decimals = 0;
    // Each side of the slash may itself be a decimal, as in 24/23.976. Only the first slash
    // divides the text; the rest of it is all denominator.
    const bool ok = slash == std::string::npos
                        ? detail::ParseSeconds(text, &num, &decimals)
                        : detail::ParseSeconds(text.substr(0, slash), &num, &decimals) &&
                              detail::ParseSeconds(text.substr(slash + 1), &den, &decimals);
    // num.value / num.perSecond over den.value / den.perSecond.
    const Wide n = Wide(num.value) * den.perSecond;
    // Dividing one fraction by another multiplies crosswise: 1001/1000 gives n = 1001 and d =
    // 1000, and 0.5 held as 5/10 gives n = 5 and d = 10, reduced below to 1/2.
    const Wide d = Wide(den.value) * num.perSecond;
    // A zero denominator shows up here as d = 0. The upper limits are tested on the 128-bit
    // products, before the casts that would cut them.
    if (!ok || n <= 0 || d <= 0 || n > INT64_MAX || d > INT64_MAX) {
        throw UsageError("bad --scale '" + text +
                         "': give N/D or a decimal, more than 0 "
                         "(1001/1000, 0.5)");
    }
    return Reduced(static_cast<std::int64_t>(n), static_cast<std::int64_t>(d));
}

// Rewrites the times of one track's markers: t x scale + by for starts, d x scale for
// durations, each to the nearest tick. A time is written at the rate its text had when it falls
// on one of its frames, else in ticks ("f254016000000"), which hold any time exactly; with
// snap, at the nearest of its frames instead, so that the track stays on its frames.
class Shifter {
  public:
    // One object serves a whole track: the settings stay fixed while the three counters add up
    // over the calls to Shift, for the warnings given at the end. where_ only names the track in
    // errors.
    Shifter(std::int64_t by, Rate scale, Rate trackRate, std::string where, bool snap)
        : by_(by), scale_(scale), trackRate_(trackRate), where_(std::move(where)), snap_(snap) {}

    // Returns the new text of a time text; `length`: a duration, which is not moved.
    std::string Shift(const std::string& text, bool length) {
        // num and den go in as the track's rate and may come back as the rate the text itself
        // carries, so everything below uses the rate this one time was written at.
        std::int64_t num = trackRate_.num, den = trackRate_.den;
        const std::int64_t ticks = XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(
            text.c_str(), &num, &den, XMPDocOpsTemporal::kTicksPerSecond);
        // A text that gives no time is handed back as it stands; the caller sees no difference and
        // leaves the field alone.
        if (ticks == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
            return text;
        }
        // A 64-bit tick count times a 64-bit numerator needs up to 126 bits.
        const Wide top = Wide(ticks) * scale_.num;
        // Scaled first, then moved, so --by is not itself stretched. With --scale 1001/1000 --by
        // 2.5, a start at 10 s goes to 10.01 + 2.5 = 12.51 s, while a duration of 4 s becomes
        // 4.004 s.
        Wide moved = NearestQuotient(top, scale_.den) + (length ? 0 : by_);
        // A remainder means that the exact product lies between two ticks. With no --scale the
        // divisor is 1 and this never counts.
        tickRounded_ += top % scale_.den != 0 ? 1 : 0;
        // Tested before narrowing. INT64_MAX itself is refused as well, at both ends.
        if (moved >= INT64_MAX || moved <= -Wide(INT64_MAX)) {
            throw InputError(where_ + ": the time '" + text + "' moves past the range of ticks");
        }
        const std::int64_t t = static_cast<std::int64_t>(moved);
        // A rate the text carries itself is written again; a bare count keeps the track's.
        const bool ownRate = std::count(text.begin(), text.end(), 'f') == 1;
        std::string out;
        // Without a usable rate there are no frames to land on, and the time is written in ticks
        // below.
        if (num > 0 && den > 0) {
            // The nearest frame to t, then that frame turned back into ticks. At 24 frames a
            // second, 1.5 s is frame 36 and comes back as the same tick; 1.51 s is 36.24 frames,
            // rounds to 36 and comes back as 1.5 s, which differs.
            const Wide frame =
                NearestQuotient(Wide(t) * num, Wide(XMPDocOpsTemporal::kTicksPerSecond) * den);
            const std::int64_t onFrame = static_cast<std::int64_t>(
                NearestQuotient(frame * XMPDocOpsTemporal::kTicksPerSecond * den, num));
            // Comparing rounded ticks, not testing for an exact division, also accepts a frame
            // whose true time lies between two ticks.
            if (onFrame == t || snap_) {
                // Counts only times that snapping really moved; one already on a frame needs no
                // warning.
                snapped_ += onFrame != t ? 1 : 0;
                XMPDocOpsTemporal::ConvertTicksToExternalTimeString(
                    &out, onFrame, num, den, XMPDocOpsTemporal::kTicksPerSecond, ownRate);
                return out;
            }
        }
        ++inTicks_;
        // The rate must be written out here, or the tick count would be read as frames of the
        // track. 1.51 s becomes 383564160000f254016000000. On a later run such a text carries the
        // tick rate itself, so each tick is a frame and it stays in ticks.
        XMPDocOpsTemporal::ConvertTicksToExternalTimeString(
            &out, t, XMPDocOpsTemporal::kTicksPerSecond, 1, XMPDocOpsTemporal::kTicksPerSecond,
            true);
        return out;
    }

    std::size_t TickRounded() const { return tickRounded_; }
    std::size_t InTicks() const { return inTicks_; }
    std::size_t Snapped() const { return snapped_; }

  private:
    std::int64_t by_;
    Rate scale_;
    Rate trackRate_;
    std::string where_;
    bool snap_;
    std::size_t tickRounded_ = 0;
    std::size_t inTicks_ = 0;
    std::size_t snapped_ = 0;
};

// Works out scale, offset and track rate once, then passes each start and duration of the track
// through one Shifter and writes back just the texts that differ.
class ShiftCommand : public Command {
  public:
    const char* Name() const override { return "shift"; }
    const char* Summary() const override {
        return "move (and retime) the markers of one track exactly";
    }
    const char* Examples() const override {
        return "  xmptemporal shift clip.xmp --track Transcript --by 2.5\n"
               "  xmptemporal shift clip.xmp --track Chapters --by -12 --time frames\n"
               "  xmptemporal shift clip.xmp --track Transcript --scale 1001/1000\n"
               "  xmptemporal shift clip.xmp --track Shots --by 1.5 --snap\n";
    }

    void Configure(CLI::App* app) override {
        app->add_option("FILE", file_,
                        "the sidecar .xmp, or a media file, whose sidecar is changed")
            ->required();
        app->add_option("--track", track_, "the track whose markers move")
            ->required()
            ->type_name("NAME");
        app->add_option("--by", by_,
                        "how far: later, or earlier with a leading -; without it, --scale "
                        "alone retimes the track")
            ->type_name("TIME");
        app->add_option("--scale", scale_,
                        "retime first: every time and duration times N/D (1001/1000 slows "
                        "24 to 23.976)")
            ->type_name("N/D");
        app->add_flag("--snap", snap_,
                      "a time that falls between frames of its rate goes to the nearest frame, "
                      "instead of being written in ticks");
        AddTimeArgumentOptions(app, &time_, "--by");
        AddWriteOptions(app, &write_);
    }

    int Run(const ToolIO& io) override {
        if (by_.empty() && scale_.empty()) {
            throw UsageError("give --by TIME, --scale N/D, or both");
        }
        const TimeInput in = ResolveTimeInput(time_);
        // 1/1 leaves times as they are, so Shifter needs no separate case for a move alone.
        const Rate scale = scale_.empty() ? Rate{1, 1} : ParseScale(scale_);
        Target target(file_, false, write_, io);
        TXMPMeta& meta = target.Meta();
        const XMP_Index index = OneTrack(meta, target.Shown(), track_);
        std::string item, rateText, markers, marker, text;
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", index, &item);
        // The rate bare counts are read at, as the library reads the track.
        std::int64_t num = 1, den = 1;
        XMP_OptionBits options = 0;
        // A frameRate that is present but empty counts as not stored.
        const bool storedRate = meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM,
                                                    "frameRate", &rateText, &options) &&
                                !rateText.empty();
        if (storedRate) {
            XMPDocOpsTemporal::ParseExternalFrameRateString(rateText.c_str(), &num, &den);
        }
        const Rate trackRate{num, den};
        // The track's rate is offered for reading --by only when the track really stores one; the
        // 1/1 assumed for bare counts is not passed on as if it were a frame rate.
        const std::int64_t by =
            by_.empty()
                ? 0
                : ParseTimeArgument(by_, in, storedRate ? Reduced(num, den) : Rate{}, "--by");

        const std::string where = target.Shown() + ": track '" + track_ + "'";
        Shifter shifter(by, scale, trackRate, where, snap_);
        TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "markers",
                                         &markers);
        // A track without a markers list is not an error: the count is 0, the loop does not run,
        // and Save is told that nothing changed.
        const XMP_Index count = meta.DoesPropertyExist(kXMP_NS_xmpDM, markers.c_str())
                                    ? meta.CountArrayItems(kXMP_NS_xmpDM, markers.c_str())
                                    : 0;
        bool changed = false;
        std::size_t moved = 0;
        for (XMP_Index j = 1; j <= count; ++j) {
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, markers.c_str(), j, &marker);
            XMP_OptionBits form = 0;
            meta.GetArrayItem(kXMP_NS_xmpDM, markers.c_str(), j, &text, &form);
            if ((form & kXMP_PropValueIsStruct) == 0) {
                continue;  // not a marker to the library either
            }
            bool markerChanged = false;
            // Two passes: startTime first, which is scaled and moved, then duration, which is only
            // scaled.
            for (const bool length : {false, true}) {
                const char* field = length ? "duration" : "startTime";
                // Cleared for each field, so that the text and form of the field before cannot
                // pass for those of one that is absent.
                text.clear();
                form = 0;
                const bool present = meta.GetStructField(kXMP_NS_xmpDM, marker.c_str(),
                                                         kXMP_NS_xmpDM, field, &text, &form);
                // A struct or array here has no text to convert. The error leaves before Save is
                // called, even if earlier markers have already been changed in memory.
                if ((form & kXMP_PropCompositeMask) != 0) {
                    throw InputError(where + ", marker " + std::to_string(j) + ": its " + field +
                                     " is not a time text");
                }
                // A missing start stands for 0, and 0 times any scale is still 0, so it is skipped
                // when only scaling; with a nonzero --by it goes on to Shift.
                if ((length && (!present || text.empty())) || (!present && by == 0)) {
                    continue;  // no duration stays a point; no start stays at 0
                }
                const std::string now = shifter.Shift(text, length);
                if (now != text) {
                    // The URI flag of the old value is carried over; the other option bits are
                    // not.
                    meta.SetStructField(kXMP_NS_xmpDM, marker.c_str(), kXMP_NS_xmpDM, field,
                                        now.c_str(), form & kXMP_PropValueIsURI);
                    markerChanged = true;
                }
            }
            // A marker counts once, whether its start, its duration or both changed, since the
            // summary speaks of markers. The three warnings below count times instead.
            moved += markerChanged ? 1 : 0;
            changed = changed || markerChanged;
        }
        if (shifter.TickRounded() > 0) {
            Note(io,
                 "xmptemporal: warning: " + where + ": " + std::to_string(shifter.TickRounded()) +
                     (shifter.TickRounded() == 1 ? " scaled time falls" : " scaled times fall") +
                     " between ticks; moved to the nearest tick\n");
        }
        if (shifter.Snapped() > 0) {
            Note(io, "xmptemporal: warning: " + where + ": " + std::to_string(shifter.Snapped()) +
                         (shifter.Snapped() == 1 ? " time falls" : " times fall") +
                         " between frames of its rate; moved to the nearest frame (--snap)\n");
        }
        if (shifter.InTicks() > 0) {
            Note(io, "xmptemporal: warning: " + where + ": " + std::to_string(shifter.InTicks()) +
                         (shifter.InTicks() == 1 ? " time falls between frames of its rate"
                                                 : " times fall between frames of their rates") +
                         "; written in ticks (f254016000000), which keep them exact\n");
        }
        std::string how = scale_.empty() ? std::string() : "scaled by " + scale_;
        // With --scale alone the move is left out of the summary; --by 0 alone still reads "moved
        // by 0". Both options give "scaled by 1001/1000 and moved by 2.5", quoting the text as
        // typed.
        if (by != 0 || scale_.empty()) {
            how += (how.empty() ? "" : " and ") + std::string("moved by ") + by_;
        }
        // Unlike the other commands here, this one can end with nothing changed, for instance
        // after --by 0, and passes that on to Save.
        target.Save(changed, write_, io,
                    "retimed " + Counted(moved, "marker", "markers") + " of track '" + track_ +
                        "' (" + how + ")");
        return kExitSuccess;
    }

  private:
    std::string file_;
    std::string track_;
    std::string by_;
    std::string scale_;
    bool snap_ = false;
    TimeArgumentOptions time_;
    WriteArguments write_;
};

}  // namespace

std::unique_ptr<Command> MakeRemoveTrackCommand() {
    return std::make_unique<RemoveTrackCommand>();
}

std::unique_ptr<Command> MakeShiftCommand() {
    return std::make_unique<ShiftCommand>();
}

// Appends one new command of each kind, in this order, behind whatever the list already holds; the
// list then owns them.
void AddWriteCommands(std::vector<std::unique_ptr<Command>>* commands) {
    commands->push_back(MakeImportCommand());
    commands->push_back(MakePlaceCommand());
    commands->push_back(MakeUnplaceCommand());
    commands->push_back(MakeRemoveTrackCommand());
    commands->push_back(MakeShiftCommand());
    commands->push_back(MakeEmbedCommand());
}

}  // namespace xmptemporal
