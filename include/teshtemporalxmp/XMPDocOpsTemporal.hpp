#pragma once
// XMPDocOpsTemporal: the document object, and the static time and part-string conversions.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <teshtemporalxmp/Export.hpp>
#include <teshtemporalxmp/XMPTrack.hpp>
#include <teshtemporalxmp/XMP_internalIngredient.hpp>
#include <teshtemporalxmp/XMP_internalPantryEntry.hpp>
#include <velmorxmp/TXMPDocOps.hpp>
#include <velmorxmp/TXMPMeta.hpp>
#include <velmorxmp/XMP_DateTime.hpp>

namespace teshtemporalxmp {

namespace detail {
struct TrackSnapshot;
}

class TTX_API XMPDocOpsTemporal {
public:
    // ---- Time model ---------------------------------------------------------------------
    // Ticks: signed 64-bit counts, 254016000000 to the second (2^12 * 3^4 * 5^6 * 7^2, a
    // whole multiple of 24, 25, 30, 48, 50, 60, 24000, 30000, 44100 and 48000, not of 1001).
    //
    // Time text: "maximum", or a count, optionally "f" numerator, optionally "s" denominator.
    // A number is read like formatted extraction of an int64 (white space skipped, one
    // optional sign, decimal digits up to the first other character); no digit, or a value
    // that does not fit, reads 0. "f" counts only when the text holds exactly one, and "s"
    // only when the text after the "f" holds exactly one. Numbers are written in plain
    // decimal. A null text reads as empty; a null output pointer is skipped.
    //
    // Rates and scales the arithmetic cannot use, decided here:
    //  - A zero numerator (either direction), or a zero denominator from ticks to text, is
    //    no rate: the count is taken in whole seconds (1/1), as part strings do. The rate
    //    text appended from ticks to text is still the caller's ("5f0"). From text to
    //    ticks a zero denominator with a non-zero numerator is an ordinary rate: 0 ticks.
    //  - A ticks-per-second value of zero or less has no seconds in it: text reads as 0
    //    ticks ("maximum" still reads as TIME_UNSPECIFIED) and ticks write as 0 frames
    //    ("0", or "0f25" when the rate is appended; TIME_UNSPECIFIED still writes "maximum").
    //  - Negative numerators and denominators are ordinary values of the same arithmetic.
    // Overflow: each step is done in int64 and checked with __builtin_*_overflow; a step that
    // would leave the 64-bit range or divide by zero (the count -9223372036854775808 taken
    // as a magnitude, count x ticks-per-second x denominator too large, a rate above twice
    // ticks-per-second frames per second at counts near the range's end) drops the step
    // arithmetic, and the result is the exact value, computed in unsigned __int128, to the
    // nearest tick or frame with halves away from zero, clamped to -INT64_MAX..INT64_MAX.
    // A time past the last tick therefore reads as TIME_UNSPECIFIED, an open end.
    static constexpr std::int64_t kTicksPerSecond = 254016000000LL;
    // A time that was not given (an open end); its text form is "maximum".
    static constexpr std::int64_t TIME_UNSPECIFIED = INT64_MAX;

    // Ticks to seconds, a floating-point division; TIME_UNSPECIFIED is not treated apart.
    static double ConvertTicksToSeconds(std::int64_t ticks);

    // An external time string ("maximum", "100", "100f25", "100f30000s1001") to ticks, to
    // the nearest tick, halves away from zero ("1f11" is 23092363636). The rate arguments
    // are used when the string carries no rate of its own.
    static std::int64_t ConvertExternalTimeStringToTicks(const char* timeString,
                                                         std::int64_t frameRateNumerator,
                                                         std::int64_t frameRateDenominator,
                                                         std::int64_t ticksPerSecond);
    // The same, with the rate read as the default and, when the string carries a rate,
    // replaced by that rate (denominator 1 when the string gives none). "maximum" leaves
    // the rate untouched; a null rate pointer reads as 1 and receives nothing.
    static std::int64_t ConvertExternalTimeStringToTicks(const char* timeString,
                                                         std::int64_t* frameRateNumerator,
                                                         std::int64_t* frameRateDenominator,
                                                         std::int64_t ticksPerSecond);
    // Ticks to a whole number of frames at the rate, to the nearest frame (half a frame,
    // in whole ticks rounded down, is added to the magnitude, so halves go away from zero);
    // "maximum" for TIME_UNSPECIFIED, "0" for zero (no rate even when asked). Otherwise the
    // rate the caller passed is appended when asked: "f" numerator, "s" denominator unless 1.
    // Near the range's end the half frame is not added when it would overflow:
    // 9223372036854775806 at 25/1 is "907755026f25".
    static void ConvertTicksToExternalTimeString(std::string* out, std::int64_t ticks,
                                                 std::int64_t frameRateNumerator,
                                                 std::int64_t frameRateDenominator,
                                                 std::int64_t ticksPerSecond,
                                                 bool appendFrameRate);
    // "f" numerator, then "s" denominator unless the denominator is 1 ("f24s0" for 24/0).
    static void CreateExternalFrameRateString(std::string* out, std::int64_t numerator,
                                              std::int64_t denominator);
    // Both outputs are always written: 1/1 first; text after a single "f" gives the
    // numerator and, after a single "s", the denominator; any text before the "f" is
    // ignored; a text without exactly one "f" is read whole as the numerator ("" is 0/1).
    static void ParseExternalFrameRateString(const char* frameRateString,
                                             std::int64_t* numerator,
                                             std::int64_t* denominator);

    // ---- Part strings -------------------------------------------------------------------
    // path, "/" when the path is not empty, "time:" start, then "d" duration unless the
    // duration equals unspecifiedDuration. A rate with a zero member means no rate (1/1).
    // At a rate with denominator 1 a time that is not a whole number of frames (of
    // kTicksPerSecond / numerator ticks) is written in ticks instead ("f254016000000"), so
    // the text is exact; at 1/1 it is a bare count of seconds. With denominator 1 a
    // numerator whose magnitude is above kTicksPerSecond counts frames shorter than a tick:
    // such a time is always written in ticks. Other denominators write the nearest frame.
    static void CreatePartString(std::string* out, std::int64_t startTime,
                                 std::int64_t startTimeNumerator,
                                 std::int64_t startTimeDenominator, std::int64_t duration,
                                 std::int64_t durationNumerator,
                                 std::int64_t durationDenominator,
                                 std::int64_t unspecifiedDuration, const char* path);
    // The four rate pointers are in/out: bare counts are read at the rates passed in, and
    // receive the rates the string carried. startTime, duration and path are always written:
    // the last "/" segment, when it is "time:" (one or more) and a spec "start", "startdlen"
    // or "startrend", gives the times and the text before its "/" the path; anything else
    // is all path, with start 0 and duration TIME_UNSPECIFIED. "start" alone gets
    // defaultDuration; an end of TIME_UNSPECIFIED gives TIME_UNSPECIFIED; end - start is
    // clamped to -INT64_MAX..INT64_MAX like any other overflow above.
    static void ParsePart(const char* partString, std::int64_t* startTime,
                          std::int64_t* startTimeNumerator, std::int64_t* startTimeDenominator,
                          std::int64_t* duration, std::int64_t* durationNumerator,
                          std::int64_t* durationDenominator, std::int64_t defaultDuration,
                          std::string* path);

    // ---- Document object ----------------------------------------------------------------
    // Unbound: no metadata object until NewXMP or OpenXMP (or, for a derived document, the
    // BranchXMP of its source). Every member that reads or writes a list, and
    // StripXMPExceptInstanceID, refuses an unbound document with XMP_Error id 4 naming the
    // member, before anything changes.
    XMPDocOpsTemporal();
    ~XMPDocOpsTemporal();
    XMPDocOpsTemporal(const XMPDocOpsTemporal&) = delete;
    XMPDocOpsTemporal& operator=(const XMPDocOpsTemporal&) = delete;

    // Binds (or rebinds) to meta, then starts a new packet in it.
    void NewXMP(TXMPMeta* meta, const char* mimeType, XMP_OptionBits options = 0);
    // Binds to meta only when unbound (a second OpenXMP keeps the first object), then opens.
    void OpenXMP(TXMPMeta* meta, const char* mimeType, XMP_OptionBits options = 0);
    void OpenXMP(TXMPMeta* meta, const char* mimeType, const char* filePath,
                 XMP_OptionBits options);
    void OpenXMP(TXMPMeta* meta, const char* mimeType, const char* filePath,
                 XMP_DateTime& modTime, XMP_OptionBits options);

    // Writes back every changed list (tracks, then ingredients, then pantry), then asks the
    // engine to prepare the packet. Writing back clears no changed flag.
    void PrepareForSave(const char* mimeType, XMP_OptionBits options = 0);
    void PrepareForSave(const char* mimeType, const char* filePath, XMP_OptionBits options);
    void PrepareForSave(const char* mimeType, const char* filePath, XMP_DateTime& modTime,
                        XMP_OptionBits options);

    // Saves this document first when it is dirty, then branches derived from it. derived is
    // rebound to derivedMeta, or left without a metadata object when derivedMeta is null;
    // its flags and lists stay as they were.
    void BranchXMP(XMPDocOpsTemporal* derived, TXMPMeta* derivedMeta, const char* mimeType,
                   XMP_OptionBits options);
    // Saves, then empties the packet but for xmpMM:InstanceID, and returns every list to
    // unread.
    void StripXMPExceptInstanceID();

    void NoteChange(const char* part);
    void NoteChange(const std::vector<const char*>& parts);
    // 1 changed, 0 unchanged, -1 unknown.
    signed char HasPartChanged(const char* previousInstanceID, const char* part) const;
    signed char HasPartChanged(const char* previousInstanceID,
                               const std::vector<const char*>& parts) const;
    // False without asking the engine when id is null.
    bool GetPartChangeID(const char* part, std::string* id) const;
    bool GetPartChangeID(const std::vector<const char*>& parts, std::string* id) const;
    bool EnsureIDsExist(XMP_OptionBits options = 0);
    // The engine's answer, or true while any list is marked changed.
    bool IsDirty() const;

    // Process-wide software agent: appName, one space, "(XMPDocOpsTemporal:2008.11.05)".
    static void SetAppName(const char* appName);
    // Nothing when id is null.
    static void CreateID(std::string* id, const char* prefix);

    // Mark a list as edited in place so that the next save writes it back (reading it first
    // when it has not been read).
    void TrackListChanged();

    // ---- Tracks -------------------------------------------------------------------------
    // Each save writes the list into xmpDM:Tracks while it is marked changed. What was read
    // and not changed is written back as it was read: a track keeps every node of its item
    // but the name, type or rate it changed; a marker that is (a copy of) one the list read
    // keeps its whole struct, its time texts too as long as its track keeps the rate they
    // count in. A marker put in the place of a read one (assigned through a track's
    // iterators, or removed and added back between the same neighbours) that keeps its
    // start, name or comment (the likeliest of those removed there), or that alone has the
    // name of a removed one or differs from it in one field at most, is that marker edited:
    // the fields the record models take its values where they differ, and the rest stays
    // (xmpDM:guid, fields of other namespaces, qualifiers). A track assigned over a read one
    // is that track. Anything else is written from its values, the marker type always, also
    // when it equals the track's; so is the whole list when xmpDM:Tracks was changed through
    // the engine after the read.
    // Markers are written in start order (a track that gained and lost none keeps the order
    // it was read in); xmpDM:Tracks is an unordered array, each markers array an ordered one;
    // an absent or unreadable time reads as its default (a start of 0, a duration of "0", in
    // the track's rate). Marking the list changed notes nothing with the engine: a host that
    // edits the tracks of an opened packet calls NoteChange (for example "/metadata") when
    // the save is to renew xmpMM:InstanceID and record a History event.
    using TrackList = std::vector<XMPTrack>;
    // Appends a copy of track under trackName (no check for an existing name).
    void AddTrack(const char* trackName, const XMPTrack& track);
    // The track list, read on first use. AddTrack may invalidate these iterators.
    TrackList::iterator TrackListIteratorBegin();
    TrackList::iterator TrackListIteratorEnd();

private:
    void RequireBound(const char* member) const;
    void WriteBackChangedLists();
    void LoadTrackList();
    void StoreTrackList();

    bool m_hasTrackDataChanged = false;
    bool m_hasIngredientDataChanged = false;
    bool m_hasPantryDataChanged = false;
    bool m_cachedTrackData = false;
    bool m_cachedIngredientData = false;
    bool m_cachedPantryData = false;
    TrackList m_trackList;
    std::unique_ptr<detail::TrackSnapshot> m_trackSnapshot;  // what the track load saw
    std::multimap<std::string, XMP_internalIngredient> m_ingredientList;  // by ingredient key
    std::set<std::string> m_visitedClipKeys;
    std::map<std::string, XMP_internalPantryEntry> m_pantryList;  // by InstanceID
    std::unique_ptr<TXMPDocOps> m_xmpDocOpsPtr;                   // never replaced
    std::unique_ptr<TXMPMeta> m_xmpMetaPtr;  // a handle sharing the host's object, or null
};

}  // namespace teshtemporalxmp
