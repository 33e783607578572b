// The marker merge of the track storage: reading what a packet's markers hold, and giving an
// edited marker its new values while it keeps everything the record has no slot for.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/XMP_Markers.hpp>

#include "docops/TrackStore.hpp"
#include "engine/DMO_MarkerInfo.hpp"
#include "engine/MarkerText.hpp"
#include "time/TimeConversion.hpp"

namespace teshtemporalxmp::detail {

namespace {

using Info = XMPTemporalMetadataInfo;

// The xmpDM field of each text, by XMP_MarkerTextField.
constexpr const char* kFieldNames[kXMP_MarkerTextCount] = {
    "startTime", "duration", "comment",      "name",    "location",
    "target",    "type",     "cuePointType", "speaker", "probability",
};

// The record's string for each text field but the two times.
const std::string& RecordText(const Info& m, XMP_Uns32 field) {
    // The default branch serves probability, but it would answer for a start time or duration as
    // well. Callers must keep those two out: the loops that compare texts begin at
    // kXMP_MarkerComment, and Apply takes both times from the changes instead.
    switch (field) {
        case kXMP_MarkerComment:
            return *m.GetMarkerFieldPtr(Info::kInfoField_Comment);
        case kXMP_MarkerName:
            return *m.GetMarkerFieldPtr(Info::kInfoField_Name);
        case kXMP_MarkerLocation:
            return *m.GetMarkerFieldPtr(Info::kInfoField_Location);
        case kXMP_MarkerTarget:
            return *m.GetMarkerFieldPtr(Info::kInfoField_Target);
        case kXMP_MarkerType:
            return *m.GetMarkerFieldPtr(Info::kInfoField_MarkerType);
        case kXMP_MarkerCuePointType:
            return *m.GetMarkerFieldPtr(Info::kInfoField_CuePointType);
        case kXMP_MarkerSpeaker:
            return *m.GetMarkerFieldPtr(Info::kInfoField_Speaker);
        default:
            return *m.GetMarkerFieldPtr(Info::kInfoField_Probability);
    }
}

// XMP array items count from 1, so ItemPath("p", 2) gives "p[2]", the second item.
std::string ItemPath(const std::string& array, XMP_Index i) {
    return array + "[" + std::to_string(i) + "]";
}

// A simple, non-empty field of the struct at path, as the marker read takes it.
bool ReadText(const TXMPMeta& meta, const std::string& path, const char* field, std::string* out) {
    // On false the string is not reset here, so a caller that uses it regardless must clear it
    // first, as ReadParams does.
    XMP_OptionBits options = 0;
    if (!meta.GetStructField(kXMP_NS_xmpDM, path.c_str(), kXMP_NS_xmpDM, field, out, &options)) {
        return false;
    }
    return (options & kXMP_PropCompositeMask) == 0 && !out->empty();
}

// The parameter entries of the marker at path (its cuePointParams' struct items), as texts.
void ReadParams(const TXMPMeta& meta, const std::string& path,
                std::vector<std::pair<std::string, std::string>>* out) {
    XMP_OptionBits options = 0;
    // The value pointer is null because just the form matters here. An absent field, or one that
    // is no array, adds nothing to the list, and the caller has emptied it beforehand.
    if (!meta.GetStructField(kXMP_NS_xmpDM, path.c_str(), kXMP_NS_xmpDM, "cuePointParams", nullptr,
                             &options) ||
        (options & kXMP_PropValueIsArray) == 0) {
        return;
    }
    const std::string array = path + "/xmpDM:cuePointParams";
    const XMP_Index count = meta.CountArrayItems(kXMP_NS_xmpDM, array.c_str());
    for (XMP_Index i = 1; i <= count; ++i) {
        XMP_OptionBits itemOptions = 0;
        meta.GetArrayItem(kXMP_NS_xmpDM, array.c_str(), i, nullptr, &itemOptions);
        // Items that are no structs are passed over, so a position in the list can be lower than
        // the item's number in the array.
        if ((itemOptions & kXMP_PropValueIsStruct) == 0) {
            continue;
        }
        const std::string item = ItemPath(array, i);
        std::pair<std::string, std::string> entry;
        // A missing, empty or composite key or value does not drop the entry; it goes in with an
        // empty text. The list therefore has one entry for each struct item, which the comparison
        // in SameParams relies on.
        if (!ReadText(meta, item, "key", &entry.first)) {
            entry.first.clear();
        }
        if (!ReadText(meta, item, "value", &entry.second)) {
            entry.second.clear();
        }
        out->push_back(std::move(entry));
    }
}

// An absent duration reads as "0".
std::string_view DurationText(const OriginalMarker& original) {
    return original.Has(kXMP_MarkerDuration) ? original.Text(kXMP_MarkerDuration) : "0";
}

// The start and duration the load gave the marker, in ticks: read at the rate it was read
// in; a negative duration (a reversed marker) from its earlier end, negated.
struct Times {
    std::int64_t start;
    std::int64_t duration;
};
Times FiledTimes(const OriginalMarker& original) {
    std::int64_t n = original.rateNumerator, d = original.rateDenominator;
    Times t{TimeTextToTicks(RangeOf(original.Text(kXMP_MarkerStartTime)), &n, &d,
                            XMPDocOpsTemporal::kTicksPerSecond),
            0};
    // TimeTextToTicks takes the rate by pointer and can change it to one the text carries. Setting
    // it again makes the duration start from the filed rate and not from whatever the start text
    // left behind.
    n = original.rateNumerator;
    d = original.rateDenominator;
    t.duration = TimeTextToTicks(RangeOf(DurationText(original)), &n, &d,
                                 XMPDocOpsTemporal::kTicksPerSecond);
    // A start of 100 with a duration of -30 becomes a start of 70 with a duration of 30. The sum
    // can overflow just downwards, hence the clamp to INT64_MIN, and INT64_MIN has no positive
    // counterpart, so its negation becomes INT64_MAX.
    if (t.duration < 0) {
        if (__builtin_add_overflow(t.start, t.duration, &t.start)) {
            t.start = INT64_MIN;
        }
        t.duration = t.duration == INT64_MIN ? INT64_MAX : -t.duration;
    }
    return t;
}

// Whether a time text reads back, at the track's rate, as the record's ticks and rate; a
// record rate with a zero part stands for the track's, as the writer takes it.
bool ReadsBackAs(std::string_view text, std::int64_t ticks, std::int64_t num, std::int64_t den,
                 const XMPTrack& track) {
    // The rate starts as the track's and comes back as the rate the text was read in, so the
    // checks after the ticks can tell a text with its own rate from a plain one.
    std::int64_t n = track.GetFrameRateNumerator();
    std::int64_t d = track.GetFrameRateDenominator();
    if (TimeTextToTicks(RangeOf(text), &n, &d, XMPDocOpsTemporal::kTicksPerSecond) != ticks) {
        return false;
    }
    if (n == num && d == den) {
        return true;
    }
    // With a track at 25/1 and a record rate of 0/1, the text passes if reading it left the rate
    // at 25/1. A text that brought another rate fails even when the ticks agree.
    return (num == 0 || den == 0) && n == track.GetFrameRateNumerator() &&
           d == track.GetFrameRateDenominator();
}

// Order counts: the same pairs in another sequence are a difference, because the stored array is
// ordered and is then rewritten in the record's order.
bool SameParams(const std::vector<XMPCuePointParam>& params,
                const std::vector<XMP_MarkerParam>& original) {
    if (params.size() != original.size()) {
        return false;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (*params[i].GetKeyPtr() != ViewOf(original[i].key) ||
            *params[i].GetValuePtr() != ViewOf(original[i].value)) {
            return false;
        }
    }
    return true;
}

// The marker's cuePointParams become the record's list. Each entry keeps the item it had
// (its other fields and qualifiers) when one with its key was there: the n-th entry of a key
// takes the n-th such item. Items that are no entries stay, after the entries.
void RewriteParams(TXMPMeta* meta, const std::string& itemPath,
                   const std::vector<XMPCuePointParam>& params, TXMPMeta* scratch) {
    const std::string array = itemPath + "/xmpDM:cuePointParams";
    XMP_OptionBits options = 0;
    const bool found = meta->GetStructField(kXMP_NS_xmpDM, itemPath.c_str(), kXMP_NS_xmpDM,
                                            "cuePointParams", nullptr, &options);
    // The index is the item's number in the scratch copy, not in the marker, whose own items are
    // deleted before the copies are taken. The used flag keeps one old item from serving two
    // entries with the same key.
    struct OldItem {
        XMP_Index index;
        bool isEntry;
        std::string key;
        std::string value;
        bool used;
    };
    std::vector<OldItem> old;
    if (found && (options & kXMP_PropValueIsArray) != 0) {
        // The whole array is copied aside before anything is deleted, since copyOld later needs
        // the old items with their extra fields and qualifiers. The scratch object can still hold
        // the "p" of an earlier marker, which this copy replaces.
        TXMPMeta::DuplicateSubtree(*meta, scratch, kXMP_NS_xmpDM, array.c_str(), kXMP_NS_xmpDM, "p",
                                   kXMP_DeleteExisting);
        const XMP_Index count = scratch->CountArrayItems(kXMP_NS_xmpDM, "p");
        for (XMP_Index i = 1; i <= count; ++i) {
            XMP_OptionBits itemOptions = 0;
            scratch->GetArrayItem(kXMP_NS_xmpDM, "p", i, nullptr, &itemOptions);
            OldItem item{i, (itemOptions & kXMP_PropValueIsStruct) != 0, {}, {}, false};
            if (item.isEntry) {
                const std::string path = ItemPath("p", i);
                if (!ReadText(*scratch, path, "key", &item.key)) {
                    item.key.clear();
                }
                if (!ReadText(*scratch, path, "value", &item.value)) {
                    item.value.clear();
                }
            }
            old.push_back(std::move(item));
        }
    }
    // An ordered array is emptied but stays in the marker as the same node. A field of another
    // form, whether a different kind of array or no array at all, is removed, and the first append
    // below creates an ordered one in its place.
    const bool inPlace = found && (options & kXMP_PropArrayFormMask) == kXMP_ArraySeq;
    if (inPlace) {
        // Deleting from the end keeps the numbers of the remaining items valid. The size of old
        // equals the item count, because items that are no entries were recorded too.
        for (XMP_Index i = static_cast<XMP_Index>(old.size()); i >= 1; --i) {
            meta->DeleteArrayItem(kXMP_NS_xmpDM, array.c_str(), i);
        }
    } else if (found) {
        meta->DeleteStructField(kXMP_NS_xmpDM, itemPath.c_str(), kXMP_NS_xmpDM, "cuePointParams");
    }
    bool otherItems = false;
    for (const OldItem& item : old) {
        otherItems = otherItems || !item.isEntry;
    }
    // With nothing to write, the field goes away instead of staying as an empty array. A field
    // that was not kept in place has been deleted already, so just the emptied one is left to
    // remove.
    if (params.empty() && !otherItems) {
        if (inPlace) {
            meta->DeleteStructField(kXMP_NS_xmpDM, itemPath.c_str(), kXMP_NS_xmpDM,
                                    "cuePointParams");
        }
        return;
    }
    // This path means whichever item was appended last, so an append must be followed by its own
    // filling before the next one.
    const std::string last = array + "[last()]";
    auto copyOld = [&](const OldItem& item) {
        TXMPMeta::DuplicateSubtree(*scratch, meta, kXMP_NS_xmpDM, ItemPath("p", item.index).c_str(),
                                   kXMP_NS_xmpDM, last.c_str(), kXMP_DeleteExisting);
    };
    for (const XMPCuePointParam& p : params) {
        meta->AppendArrayItem(kXMP_NS_xmpDM, array.c_str(), kXMP_ArraySeq, nullptr,
                              kXMP_PropValueIsStruct);
        OldItem* match = nullptr;
        // The first unused item with the key wins, which pairs repeated keys in order. Old keys a,
        // b, a with new entries a, a take items 1 and 3, and the old b is not written back.
        for (OldItem& item : old) {
            if (item.isEntry && !item.used && item.key == *p.GetKeyPtr()) {
                match = &item;
                break;
            }
        }
        if (match != nullptr) {
            match->used = true;
            copyOld(*match);
            // The copied item already has the old value, so an equal value is left alone together
            // with any qualifiers it carries.
            if (match->value != *p.GetValuePtr()) {
                SetTextField(meta, last, "value", *p.GetValuePtr());
            }
        } else {
            // SetTextField writes nothing for an empty text, so an entry with an empty key gets no
            // key field, and ReadParams turns that back into an empty key.
            SetTextField(meta, last, "key", *p.GetKeyPtr());
            SetTextField(meta, last, "value", *p.GetValuePtr());
        }
    }
    // The empty simple item is a placeholder that copyOld replaces with the stored one. An old
    // array of a plain item x and an entry b, rewritten with the one entry b, ends as b, x.
    for (const OldItem& item : old) {
        if (!item.isEntry) {
            meta->AppendArrayItem(kXMP_NS_xmpDM, array.c_str(), kXMP_ArraySeq, "", 0);
            copyOld(item);
        }
    }
}

}  // namespace

void TimeText(std::string* out, std::int64_t ticks, std::int64_t num, std::int64_t den,
              const XMPTrack& track) {
    const std::int64_t trackNum = track.GetFrameRateNumerator();
    const std::int64_t trackDen = track.GetFrameRateDenominator();
    char buffer[kTimeTextCapacity];
    std::size_t length = 0;
    // The rates are compared part by part and not as fractions, so 50/2 on a 25/1 track takes this
    // branch. A rate with a zero part, or one equal to the track's, goes to the other branch and
    // is written at the track's rate.
    if (num != 0 && den != 0 && (num != trackNum || den != trackDen)) {
        length = WriteTimeText(buffer, ticks, num, den, XMPDocOpsTemporal::kTicksPerSecond, true);
    } else {
        length = WriteTimeText(buffer, ticks, trackNum, trackDen,
                               XMPDocOpsTemporal::kTicksPerSecond, false);
    }
    out->assign(buffer, length);
}

void SetTextField(TXMPMeta* meta, const std::string& structPath, const char* field,
                  const std::string& value) {
    XMP_OptionBits options = 0;
    const bool found = meta->GetStructField(kXMP_NS_xmpDM, structPath.c_str(), kXMP_NS_xmpDM, field,
                                            nullptr, &options);
    // An empty value means the field must not exist, and a composite one cannot simply take a
    // text, so both are deleted first. A simple field with a new value skips the deletion and is
    // overwritten where it stands.
    if (found && (value.empty() || (options & kXMP_PropCompositeMask) != 0)) {
        meta->DeleteStructField(kXMP_NS_xmpDM, structPath.c_str(), kXMP_NS_xmpDM, field);
    }
    if (!value.empty()) {
        meta->SetStructField(kXMP_NS_xmpDM, structPath.c_str(), kXMP_NS_xmpDM, field, value.c_str(),
                             0);
    }
}

void Originals::Read(const TXMPMeta& source, const std::string& arrayPath,
                     const std::vector<XMP_Index>& items, XMP_Index itemCount,
                     std::int64_t rateNumerator, std::int64_t rateDenominator) {
    // The numbers in items count from 1, must not exceed itemCount and must name struct items,
    // since the markers are looked up by them without a further check.
    if (items.empty()) {
        return;
    }
    m_markers.reserve(m_markers.size() + items.size());
    // Many markers of a long array: one marker read of the whole array costs less than
    // reading each one's fields by path.
    if (items.size() * 32 >= static_cast<std::size_t>(itemCount)) {
        // The markers keep pointers into this list, so it is held in m_reads and must neither grow
        // nor move once they are made.
        DMO_MarkerList& records = m_reads.emplace_back();
        XMP_ReadMarkers(source, kXMP_NS_xmpDM, arrayPath.c_str(), &records, kXMP_MarkerRecordSize,
                        AppendMarkerRecords, AppendMarkerParams);
        // The read skips items that are no structs: number the structs among the items.
        std::vector<XMP_Index> recordOfItem;
        if (records.size() != static_cast<std::size_t>(itemCount)) {
            recordOfItem.assign(static_cast<std::size_t>(itemCount) + 1, -1);
            XMP_Index r = 0;
            // For a struct, a plain item and a struct, items 1 and 3 map to records 0 and 1 while
            // item 2 keeps -1. When the counts agree there is no gap, the table stays empty and
            // item i is record i - 1.
            for (XMP_Index i = 1; i <= itemCount; ++i) {
                XMP_OptionBits options = 0;
                source.GetArrayItem(kXMP_NS_xmpDM, arrayPath.c_str(), i, nullptr, &options);
                if ((options & kXMP_PropValueIsStruct) != 0) {
                    recordOfItem[static_cast<std::size_t>(i)] = r++;
                }
            }
        }
        for (XMP_Index item : items) {
            const XMP_Index r =
                recordOfItem.empty() ? item - 1 : recordOfItem[static_cast<std::size_t>(item)];
            m_markers.push_back(OriginalMarker{&records[static_cast<std::size_t>(r)], rateNumerator,
                                               rateDenominator});
        }
        return;
    }
    std::string text;
    std::vector<std::pair<std::string, std::string>> params;
    for (XMP_Index item : items) {
        const std::string path = ItemPath(arrayPath, item);
        DMO_MarkerInfo& rec = m_made.emplace_back();
        // The texts are indexed from startTime onwards, so the record's text members must stand in
        // a row in the order of kFieldNames.
        XMP_MarkerText* texts = &rec.startTime;
        for (XMP_Uns32 f = 0; f < kXMP_MarkerTextCount; ++f) {
            if (ReadText(source, path, kFieldNames[f], &text)) {
                // The text moves into m_texts first and the reference is taken from the stored
                // string, because the local one is reused for the next field. A field that
                // ReadText refuses leaves the record's text at its default.
                texts[f] = Refer(m_texts.emplace_back(std::move(text)));
            }
        }
        params.clear();
        ReadParams(source, path, &params);
        for (auto& [key, value] : params) {
            const XMP_MarkerText k = Refer(m_texts.emplace_back(std::move(key)));
            rec.cuePointParams.push_back(
                XMP_MarkerParam{k, Refer(m_texts.emplace_back(std::move(value)))});
        }
        m_markers.push_back(OriginalMarker{&rec, rateNumerator, rateDenominator});
    }
}

int Likeness(const Info& marker, const OriginalMarker& original) {
    const std::string& name = *marker.GetMarkerFieldPtr(Info::kInfoField_Name);
    const std::string& comment = *marker.GetMarkerFieldPtr(Info::kInfoField_Comment);
    const Times times = FiledTimes(original);
    const bool start = marker.GetStartTime() == times.start;
    // A marker needs one anchor to count as the same one: an equal start, or an equal name or
    // comment that is not empty. Empty texts prove nothing here, as unrelated markers can share
    // them.
    if (!start && (name.empty() || name != original.Text(kXMP_MarkerName)) &&
        (comment.empty() || comment != original.Text(kXMP_MarkerComment))) {
        return -1;
    }
    // The score runs up to 11: start, duration, parameters and eight texts. A marker that was just
    // moved but kept its name "Intro" and all else scores 10. Two empty texts count as equal at
    // this stage.
    int same = (start ? 1 : 0) + (marker.GetDuration() == times.duration ? 1 : 0) +
               (SameParams(marker.GetCuePointParamList(), original.record->cuePointParams) ? 1 : 0);
    for (XMP_Uns32 f = kXMP_MarkerComment; f < kXMP_MarkerTextCount; ++f) {
        same += RecordText(marker, f) == original.Text(f) ? 1 : 0;
    }
    return same;
}

MarkerChanges Diff(const Info& marker, const XMPTrack& track, const OriginalMarker& original) {
    MarkerChanges changes;
    // These bits tell Apply which fields already hold a simple text and can be overwritten without
    // looking them up again. They describe the stored marker and say nothing about a change.
    for (XMP_Uns32 f = 0; f < kXMP_MarkerTextCount; ++f) {
        changes.simple |= original.Has(f) ? 1u << f : 0u;
    }
    for (XMP_Uns32 f = kXMP_MarkerComment; f < kXMP_MarkerTextCount; ++f) {
        if (RecordText(marker, f) != original.Text(f)) {
            changes.fields |= 1u << f;
        }
    }
    // A change of rate alone also counts, even when the ticks are the same. The new text is made
    // here because Apply has no track to take a rate from.
    if (!ReadsBackAs(original.Text(kXMP_MarkerStartTime), marker.GetStartTime(),
                     marker.GetStartTimeFrameRateNumerator(),
                     marker.GetStartTimeFrameRateDenominator(), track)) {
        changes.fields |= 1u << kXMP_MarkerStartTime;
        TimeText(&changes.start, marker.GetStartTime(), marker.GetStartTimeFrameRateNumerator(),
                 marker.GetStartTimeFrameRateDenominator(), track);
    }
    if (!ReadsBackAs(DurationText(original), marker.GetDuration(),
                     marker.GetDurationFrameRateNumerator(),
                     marker.GetDurationFrameRateDenominator(), track)) {
        // The bit is set for a zero duration too, while the text stays empty; Apply then passes
        // the empty text on and the stored field is removed.
        changes.fields |= 1u << kXMP_MarkerDuration;
        if (marker.GetDuration() != 0) {  // a zero duration is written as none
            TimeText(&changes.duration, marker.GetDuration(),
                     marker.GetDurationFrameRateNumerator(),
                     marker.GetDurationFrameRateDenominator(), track);
        }
    }
    changes.params = !SameParams(marker.GetCuePointParamList(), original.record->cuePointParams);
    return changes;
}

void Apply(TXMPMeta* meta, const std::string& itemPath, const Info& marker,
           const MarkerChanges& changes, TXMPMeta* scratch) {
    // Fields without a bit are not touched, so they keep their stored spelling, form and
    // qualifiers.
    for (XMP_Uns32 f = 0; f < kXMP_MarkerTextCount; ++f) {
        if ((changes.fields & (1u << f)) == 0) {
            continue;
        }
        const std::string& value = f == kXMP_MarkerStartTime  ? changes.start
                                   : f == kXMP_MarkerDuration ? changes.duration
                                                              : RecordText(marker, f);
        if (!value.empty() && (changes.simple & (1u << f)) != 0) {
            // A simple value is replaced where it is, its qualifiers kept.
            meta->SetStructField(kXMP_NS_xmpDM, itemPath.c_str(), kXMP_NS_xmpDM, kFieldNames[f],
                                 value.c_str(), 0);
        } else {
            // This covers the rest: an absent field is created, a composite one is replaced, and
            // an empty value deletes the field.
            SetTextField(meta, itemPath, kFieldNames[f], value);
        }
    }
    if (changes.params) {
        RewriteParams(meta, itemPath, marker.GetCuePointParamList(), scratch);
    }
}

}  // namespace teshtemporalxmp::detail
