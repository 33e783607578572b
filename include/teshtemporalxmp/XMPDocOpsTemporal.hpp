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
                                                 std::int64_t ticksPerSecond, bool appendFrameRate);
    // "f" numerator, then "s" denominator unless the denominator is 1 ("f24s0" for 24/0).
    static void CreateExternalFrameRateString(std::string* out, std::int64_t numerator,
                                              std::int64_t denominator);
    // Both outputs are always written: 1/1 first; text after a single "f" gives the
    // numerator and, after a single "s", the denominator; any text before the "f" is
    // ignored; a text without exactly one "f" is read whole as the numerator ("" is 0/1).
    static void ParseExternalFrameRateString(const char* frameRateString, std::int64_t* numerator,
                                             std::int64_t* denominator);
    // Whether a text reads as it stands, with no default taken for any part of it: the
    // conversions above read every text, these say which texts were read by their defaults
    // ("abc150" as 0, "150f" as whole seconds, "fxyz" as 0/1). A time text is "maximum" or
    // a count, optionally followed by "f" numerator and optionally "s" denominator; a rate
    // text is "f" numerator, optionally "s" denominator, or a bare numerator. A count is
    // optional white space, an optional sign and decimal digits that fit in 64 bits; a
    // numerator or denominator is such a number above zero. Null and "" read as nothing.
    static bool IsExternalTimeStringReadable(const char* timeString);
    static bool IsExternalFrameRateStringReadable(const char* frameRateString);

    // ---- Part strings -------------------------------------------------------------------
    // path, "/" when the path is not empty, "time:" start, then "d" duration unless the
    // duration equals unspecifiedDuration. A rate with a zero member means no rate (1/1).
    // At a rate with denominator 1 a time that is not a whole number of frames (of
    // kTicksPerSecond / numerator ticks) is written in ticks instead ("f254016000000"), so
    // the text is exact; at 1/1 it is a bare count of seconds. With denominator 1 a
    // numerator whose magnitude is above kTicksPerSecond counts frames shorter than a tick:
    // such a time is always written in ticks. Other denominators write the nearest frame.
    static void CreatePartString(std::string* out, std::int64_t startTime,
                                 std::int64_t startTimeNumerator, std::int64_t startTimeDenominator,
                                 std::int64_t duration, std::int64_t durationNumerator,
                                 std::int64_t durationDenominator, std::int64_t unspecifiedDuration,
                                 const char* path);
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
    void OpenXMP(TXMPMeta* meta, const char* mimeType, const char* filePath, XMP_DateTime& modTime,
                 XMP_OptionBits options);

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

    // Prints the six list flags, the two handles and the three cached lists (each only as far
    // as it has been read) to standard output.
    void debug_Dump() const;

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
    //
    // A stored time that does not read as it stands (IsExternalTimeStringReadable), and a
    // track's stored frameRate that does not (it then reads as ParseExternalFrameRateString
    // reads it), are read all the same; CountUnreadTexts and GetUnreadText say which, so
    // that a host can tell its user. An absent time or rate is no unread text.
    using TrackList = std::vector<XMPTrack>;
    // Appends a copy of track under trackName (no check for an existing name).
    void AddTrack(const char* trackName, const XMPTrack& track);
    // Takes the track at position (an iterator of this list, not the end) out of the list and
    // returns the position after it; the tracks left keep what they were read with. Marks the
    // list changed.
    TrackList::iterator RemoveTrack(TrackList::iterator position);
    // The track list, read on first use. AddTrack may invalidate these iterators.
    TrackList::iterator TrackListIteratorBegin();
    TrackList::iterator TrackListIteratorEnd();
    // The texts of the track list's latest read from the packet that did not read as they
    // stand, in packet order; both read the list when it has not been read. A save that
    // writes the list back forgets them: what it kept as it was read is reported again by
    // the next read of the packet.
    XMP_Index CountUnreadTexts();
    // Text `index` (1-based) of them: the track's item in xmpDM:Tracks, the marker's item in
    // that track's xmpDM:markers (0 for the track's own frameRate), the field ("startTime",
    // "duration" or "frameRate") and the text as stored. False, writing nothing, for an index
    // out of range; a null output pointer is skipped.
    bool GetUnreadText(XMP_Index index, XMP_Index* trackItem, XMP_Index* markerItem,
                       std::string* field, std::string* text);

    // ---- Ingredients --------------------------------------------------------------------
    // The ingredients, each under its ingredient key (instanceID "/time:" the to-part's start
    // and "d" its duration, in whole seconds or in ticks "f254016000000"), ordered byte-wise;
    // records with equal keys stay in insertion order. Read on first use, together with the
    // pantry, and written back whole at a save once changed: in key order, not in the order
    // the packet held them. A record read from the packet keeps the rest of its item (other
    // tools' fields, stRef fields the record has no slot for, arrays, qualifiers) and is
    // written back as it was read, but for the fields set since through SetIngredientField.
    using IngredientList = std::multimap<std::string, XMP_internalIngredient>;
    // Read both lists first. A caller that edits records through them calls
    // IngredientListChanged so that the edits are written back.
    IngredientList::iterator IngredientListIteratorBegin();
    IngredientList::iterator IngredientListIteratorEnd();
    // Reads both lists, then empties them (and the clip keys): the next save removes
    // xmpMM:Ingredients and xmpMM:Pantry.
    void ClearIngredients();
    // Read both lists (ingredients first) when not yet read, then mark one of them changed.
    void IngredientListChanged();
    void PantryListChanged();

    // ---- Adding and removing ingredients -------------------------------------------------
    // An add reads both lists, clones the ingredient (the caller's object never changes),
    // gives the clone the instance ID of the record (the one passed or read from it, else a
    // new "xmp.iid:" ID), inserts the record, puts the clone without its xmpMM:Pantry into the
    // pantry list (unless its InstanceID has an entry already) with the copies of its nested
    // ingredients, and notes the change "/metadata". Nothing is written to the packet until
    // the next save. An engine error part-way leaves what was done before it.
    //
    // Nested copies come along from the ingredient's own pantry: all of them, or with
    // clipPantry only those whose placement, mapped through every from-part and to-part down
    // the ingredient tree, is visible within the used part of the ingredient (times in ticks).
    //  - A nested placement is walked once per clip key (its instance ID, the start of its
    //    from-part and the length of its visible stretch in its own time) until a
    //    RemoveIngredient, ClearIngredients or StripXMPExceptInstanceID forgets the keys.
    //  - An item whose instance ID is already on the path walked down to it (the added
    //    ingredient, then each nested item above it) is not walked again, so pantries that
    //    refer to each other end whatever their clip keys do.
    //  - A from-part of zero duration under a to-part of another duration is a still: scale
    //    1.0, its one instant mapped to the start of its to-part.
    //  - Times whose mapping leaves the 64-bit range saturate at -INT64_MAX or INT64_MAX (an
    //    open end); a scale product past that range does too.

    // toPart and fromPart are part strings (empty text for none) and must not be null
    // (XMP_Error id 4); the other texts may be null. partMapping is read from the clone, and
    // maskMarkers is "None".
    void AddIngredientXMP(const TXMPMeta& ingredientXMP, const char* toPart, const char* fromPart,
                          const char* linkForm = nullptr, const char* linkCategory = nullptr,
                          const char* filePath = nullptr, const char* alternatePaths = nullptr,
                          const char* fileModTime = nullptr,
                          const char* placedXResolution = nullptr,
                          const char* placedYResolution = nullptr,
                          const char* placedResolutionUnit = nullptr);
    // Places the ingredient's stretch fromPartStartTime + fromPartDuration (its own ticks) at
    // toPartStartTime + toPartDuration (this document's ticks); TIME_UNSPECIFIED for an open
    // duration. Each time is written into its part string at its numerator/denominator rate
    // (0 in either: no rate). A negative duration is turned round to start at its earlier
    // end, flipping partMapping each time ("linear" or empty <-> "linear-reversed", any other
    // text kept): a to-part of 100 s for -10 s is stored as "time:90d10", "linear-reversed".
    // A null partMapping is "linear"; maskMarkers stores "All", else "None".
    void AddIngredientXMPTemporal(
        const TXMPMeta& ingredientXMP, std::int64_t toPartStartTime,
        std::int64_t toPartStartTimeNumerator, std::int64_t toPartStartTimeDenominator,
        std::int64_t toPartDuration, std::int64_t toPartDurationNumerator,
        std::int64_t toPartDurationDenominator, std::int64_t fromPartStartTime,
        std::int64_t fromPartStartTimeNumerator, std::int64_t fromPartStartTimeDenominator,
        std::int64_t fromPartDuration, std::int64_t fromPartDurationNumerator,
        std::int64_t fromPartDurationDenominator, const char* filePath, const char* fileModTime,
        const char* partMapping, bool maskMarkers, bool clipPantry);
    // The same without clipping.
    void AddIngredientXMPTemporal(
        const TXMPMeta& ingredientXMP, std::int64_t toPartStartTime,
        std::int64_t toPartStartTimeNumerator, std::int64_t toPartStartTimeDenominator,
        std::int64_t toPartDuration, std::int64_t toPartDurationNumerator,
        std::int64_t toPartDurationDenominator, std::int64_t fromPartStartTime,
        std::int64_t fromPartStartTimeNumerator, std::int64_t fromPartStartTimeDenominator,
        std::int64_t fromPartDuration, std::int64_t fromPartDurationNumerator,
        std::int64_t fromPartDurationDenominator, const char* filePath, const char* fileModTime,
        const char* partMapping, bool maskMarkers);
    // Times in whole seconds where they are (rates 1/1), without masking or clipping.
    void AddIngredientXMPTemporal(const TXMPMeta& ingredientXMP, std::int64_t toPartStartTime,
                                  std::int64_t toPartDuration, std::int64_t fromPartStartTime,
                                  std::int64_t fromPartDuration, const char* filePath,
                                  const char* fileModTime, const char* partMapping);

    // Removes the record at position (an iterator of this document's list), or the index-th
    // record in list order counting from 1 (nothing below 1 or past the end). The pantry
    // entry of its instance ID goes with the last record of that instance ID; the entries it
    // brought along for its nested ingredients stay. Both forget the clip keys walked.
    void RemoveIngredient(IngredientList::iterator position);
    void RemoveIngredient(std::int32_t index);

    // ---- Pantry -------------------------------------------------------------------------
    // The pantry list holds one entry per InstanceID (the first one met is kept: of two items
    // with one InstanceID the second is dropped at the next store), each sharing the object
    // that holds that document's XMP. Reading it flattens nested pantries: every item of an
    // item's own xmpMM:Pantry becomes an entry beside it, and the next store writes the item
    // without that pantry. Reading a pantry with at least one keyed item marks it changed, so
    // the next save rewrites xmpMM:Pantry, in InstanceID order; items without an InstanceID
    // are written after them, whole and in the order they were met.

    using PantryList = std::map<std::string, XMP_internalPantryEntry>;
    // The pantry list by InstanceID, as the next save writes it (the items read without an
    // InstanceID are not in it). Reads both lists first, like the ingredient iterators;
    // adding or removing an ingredient may invalidate these iterators.
    PantryList::const_iterator PantryListIteratorBegin();
    PantryList::const_iterator PantryListIteratorEnd();

    // Rebuilds the XMP held by the pantry item at pantryPath of source ("Pantry[2]") as
    // top-level properties of *out; with "" *out shares source itself. A child of the item
    // that is not a field of a registered namespace (an item that is an array, a qualifier
    // on the item) raises XMP_Error kXMPErr_BadSchema naming the item and the child.
    static void ExtractXMPMetaFromPantry(TXMPMeta* out, const TXMPMeta& source,
                                         const char* pantryPath);
    // True with *pantryPath "" when xmp itself carries instanceID, or with the path of the
    // first pantry item that does ("Pantry[2]"); false with *pantryPath untouched.
    static bool LookupXMPPantryPathGivenInstanceId(const TXMPMeta& xmp, const char* instanceID,
                                                   std::string* pantryPath);
    // Applies the engine's ApplyTemplate to every item of the packet's own xmpMM:Pantry. The
    // pantry list is neither read nor changed: once it is read and marked changed, the next
    // save rewrites xmpMM:Pantry from the list and replaces what the template did.
    void ApplyTemplateToPantry(const TXMPMeta& templateXMP, XMP_OptionBits actions);

  private:
    void RequireBound(const char* member) const;
    TTX_LOCAL void debug_DumpTrackList() const;
    TTX_LOCAL void debug_DumpIngredientList() const;
    TTX_LOCAL void debug_DumpPantryList() const;
    void WriteBackChangedLists();
    void LoadTrackList();
    void StoreTrackList();
    void LoadIngredientList();
    void ReadIngredientList();
    void StoreIngredientList();
    void InsertIngredient(const XMP_internalIngredient& record);
    void LoadPantryList();
    void ReadPantryList();
    void StorePantryList();
    // Adds the items of xmp's own pantry, then xmp itself; items without an InstanceID go to
    // *unkeyed when it is given.
    void AddPantryEntriesFromXMP(const TXMPMeta& xmp,
                                 std::vector<XMP_internalPantryEntry>* unkeyed = nullptr);
    void AddIngredientXMPCommon(const TXMPMeta& ingredientXMP, const char* toPart,
                                const char* fromPart, const char* instanceID,
                                const char* documentID, const char* versionID,
                                const char* renditionClass, const char* renditionParams,
                                const char* manager, const char* managerVariant,
                                const char* manageTo, const char* manageUI, const char* partMapping,
                                const char* linkForm, const char* linkCategory,
                                const char* filePath, const char* alternatePaths,
                                const char* fileModTime, const char* placedXResolution,
                                const char* placedYResolution, const char* placedResolutionUnit,
                                bool maskMarkers, bool clipPantry);

    // The clipped import of the nested ingredients of an ingredient placed under instanceID
    // (ClippedImport.cpp); its ingredients and pantry are read where the caller keeps them.
    struct ClipWalk;
    void ImportClippedPantry(const TXMPMeta& ingredient, const std::string& instanceID,
                             std::int64_t toStart, std::int64_t toDuration, std::int64_t fromStart,
                             std::int64_t fromDuration);
    // Visits one ingredient item of a parent at itemPath of the ingredient, placed on this
    // document's timeline by parentToStart (T0), the parent's from-part start F0 and
    // duration D in its own time, and scale S from its time to this document's; the window
    // W0 + WL is on this document's timeline. Imports the item when visible and queues its
    // own ingredients on walk.
    void AddClippedIngredientToPantry(ClipWalk* walk, const std::string& itemPath,
                                      std::int64_t parentToStart, std::int64_t parentFromStart,
                                      std::int64_t parentFromDuration, double scale,
                                      std::int64_t windowStart, std::int64_t windowLength);
    // t on an ingredient's timeline to its parent's: toOrigin + (t - fromOrigin) x scale,
    // the product in double truncated toward zero (exact when scale is 1.0); and back,
    // dividing by scale. TIME_UNSPECIFIED stays unspecified; results saturate.
    static std::int64_t ConvertIngredientTimeToParentTime(std::int64_t t, std::int64_t fromOrigin,
                                                          std::int64_t toOrigin, double scale);
    static std::int64_t ConvertParentTimeToIngredientTime(std::int64_t t, std::int64_t fromOrigin,
                                                          std::int64_t toOrigin, double scale);

    bool m_hasTrackDataChanged = false;
    bool m_hasIngredientDataChanged = false;
    bool m_hasPantryDataChanged = false;
    bool m_cachedTrackData = false;
    bool m_cachedIngredientData = false;
    bool m_cachedPantryData = false;
    TrackList m_trackList;
    std::unique_ptr<detail::TrackSnapshot> m_trackSnapshot;               // what the track load saw
    std::multimap<std::string, XMP_internalIngredient> m_ingredientList;  // by ingredient key
    std::set<std::string> m_visitedClipKeys;
    PantryList m_pantryList;  // by InstanceID
    // Pantry items read without an InstanceID, each item index of its object's xmpMM:Pantry.
    std::vector<XMP_internalPantryEntry> m_unkeyedPantryItems;
    std::unique_ptr<TXMPDocOps> m_xmpDocOpsPtr;  // never replaced
    std::unique_ptr<TXMPMeta> m_xmpMetaPtr;      // a handle sharing the host's object, or null
};

}  // namespace teshtemporalxmp
