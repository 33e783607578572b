// Internal header of the xmptemporal tool, not API: times written in the notations of the
// command line (seconds, milliseconds, ticks, frames, samples, timecode with drop-frame labels)
// and the rates, durations and timecodes given on it.
//
// Times are the library's ticks (XMPDocOpsTemporal::kTicksPerSecond to the second; its
// TIME_UNSPECIFIED is an open end: the duration was not given). Every conversion is integer
// arithmetic in __int128; a result outside the 64-bit range saturates at the range's ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

namespace xmptemporal {

using teshtemporalxmp::XMPDocOpsTemporal;

// A frame rate in lowest terms; it counts frames only when both members are positive.
struct Rate {
    std::int64_t num = 0;
    std::int64_t den = 0;
    bool Usable() const { return num > 0 && den > 0; }
    bool operator==(const Rate& o) const { return num == o.num && den == o.den; }
    bool operator!=(const Rate& o) const { return !(*this == o); }
};
Rate Reduced(std::int64_t num, std::int64_t den);
// "25/1", "30000/1001".
std::string RateText(Rate rate);

// "N", "N/D", or a decimal ("12.5" is 25/2; 23.976, 29.97, 47.952, 59.94 and 119.88 are the
// x000/1001 rates). Raises UsageError for anything else, or a rate that counts no frames.
Rate ParseRate(const std::string& text);

// A length: seconds ("2", "0.5", "1.5s"), milliseconds ("500ms") or ticks ("3600t"), to the
// nearest tick. Raises UsageError on anything else or a negative length.
std::int64_t ParseLength(const std::string& text);

// The frame a time falls in: floor(ticks x rate / 254016000000). A time half a tick or less
// before a frame's start counts as that frame, since times at rates whose frames are not whole
// ticks are stored to the nearest tick (frame 1 at 11/1 is tick 23092363636).
std::int64_t FrameOf(std::int64_t ticks, Rate rate);
// Where frame n starts, to the nearest tick, halves away from zero.
std::int64_t TicksOfFrame(std::int64_t frame, Rate rate);
// ticks x unitsPerSecond / 254016000000, to the nearest unit, halves away from zero.
std::int64_t RoundedUnits(std::int64_t ticks, std::int64_t unitsPerSecond);
// Seconds with six decimals, to the nearest microsecond: "-1.500000".
std::string SecondsText(std::int64_t ticks);
// end of a range; an open duration gives an open end, a sum past the range saturates.
std::int64_t EndOf(std::int64_t start, std::int64_t duration);

// Timecode labels HH:MM:SS:FF at the rate's whole number of frames a second (30 for
// 30000/1001); hours go past 23 rather than wrap. Drop-frame labels (HH:MM:SS;FF) skip the first
// two frame numbers of every minute but each tenth at 30000/1001, four at 60000/1001, so that
// the labels keep to the clock.
class TimecodeCounter {
  public:
    // Raises UsageError when dropFrame is asked for a rate without drop-frame labels.
    TimecodeCounter(Rate rate, bool dropFrame);

    std::string Label(std::int64_t frame) const;  // negative frames get a leading "-"
    // A label with ":" or ";" before the frames, back to its frame; false, with why, for text
    // that is no label or a label this counting never writes (00:01:00;00 in drop-frame).
    bool Parse(const std::string& label, std::int64_t* frame, std::string* why) const;

    std::int64_t FramesPerSecond() const { return fps_; }
    int DroppedPerMinute() const { return drop_; }

  private:
    std::int64_t fps_;
    int drop_;  // 0, 2 or 4
};

// Whether text has the shape of a timecode label, [-]HH:MM:SS:FF or ;FF, at any rate: what
// tells a timecode apart from the other notations of a time argument before a rate is known.
bool LooksLikeTimecode(const std::string& text);

enum class TimeNotation { Seconds, Milliseconds, Ticks, Frames, Samples, Timecode };
// The names the command line takes, in help order.
const char* NotationName(TimeNotation n);
bool NotationFromName(const std::string& name, TimeNotation* n);
std::vector<std::string> NotationNames();
bool NotationNeedsRate(TimeNotation n);

struct TimeOptions {
    TimeNotation notation = TimeNotation::Seconds;
    Rate rate;                  // --rate; not usable when not given
    bool dropFrame = false;     // --drop-frame
    std::string startTimecode;  // --start-timecode, empty when not given
};

// Writes the times of one track in the chosen notation.
class TimeWriter {
  public:
    // trackRate is the track's stored rate, unusable when the track has none; --rate wins over
    // it. Raises InputError, naming `where`, when the notation needs a rate and neither gives
    // one, or when the start timecode is no label at that rate.
    TimeWriter(const TimeOptions& options, Rate trackRate, const std::string& where);

    // A point on the timeline; timecodes count from --start-timecode. Never called with
    // XMPDocOpsTemporal::TIME_UNSPECIFIED: open ends are written by each format in its own way.
    std::string Write(std::int64_t ticks) const;
    // A length: the same notation, never offset by the start timecode.
    std::string WriteLength(std::int64_t ticks) const;
    Rate EffectiveRate() const { return rate_; }

  private:
    TimeNotation notation_;
    Rate rate_;
    TimecodeCounter counter_;
    std::int64_t startFrame_ = 0;
};

namespace detail {

// Whether s[from, to) is one or more decimal digits.
bool AllDigits(const std::string& s, std::size_t from, std::size_t to);
// The same digits as a number; false past 18 digits, so that it always fits.
bool ReadDigits(const std::string& s, std::size_t from, std::size_t to, std::int64_t* out);

}  // namespace detail

}  // namespace xmptemporal
