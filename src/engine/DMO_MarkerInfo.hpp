#pragma once
// Internal to the library; not installed.
//
// DMO_MarkerInfo: the 192-byte marker record that crosses the engine boundary. Bytes 0 to
// 159 are ten text references the engine reads and writes; bytes 160 to 191 hold the
// library's growable list of cue point parameter entries, which the engine reaches only
// through the callbacks below.

#include <cstddef>
#include <type_traits>
#include <vector>

#include <velmorxmp/XMP_Markers.hpp>

namespace teshtemporalxmp::detail {

struct DMO_MarkerInfo {
    XMP_MarkerText startTime;  // external time string
    XMP_MarkerText duration;   // external time string
    XMP_MarkerText comment;
    XMP_MarkerText name;
    XMP_MarkerText location;
    XMP_MarkerText target;
    XMP_MarkerText markerType;
    XMP_MarkerText cuePointType;
    XMP_MarkerText speaker;
    XMP_MarkerText probability;
    std::vector<XMP_MarkerParam> cuePointParams;  // owned by the library
    // Pads the library's part to its 32 bytes.
    unsigned char reserved[32 - sizeof(std::vector<XMP_MarkerParam>)];
};

static_assert(sizeof(std::vector<XMP_MarkerParam>) <= 32, "parameter list fits its 32 bytes");
static_assert(std::is_standard_layout_v<DMO_MarkerInfo>, "record layout is fixed");
static_assert(sizeof(DMO_MarkerInfo) == kXMP_MarkerRecordSize, "record is 192 bytes");
static_assert(offsetof(DMO_MarkerInfo, startTime) == 0);
static_assert(offsetof(DMO_MarkerInfo, duration) == 16);
static_assert(offsetof(DMO_MarkerInfo, comment) == 32);
static_assert(offsetof(DMO_MarkerInfo, name) == 48);
static_assert(offsetof(DMO_MarkerInfo, location) == 64);
static_assert(offsetof(DMO_MarkerInfo, target) == 80);
static_assert(offsetof(DMO_MarkerInfo, markerType) == 96);
static_assert(offsetof(DMO_MarkerInfo, cuePointType) == 112);
static_assert(offsetof(DMO_MarkerInfo, speaker) == 128);
static_assert(offsetof(DMO_MarkerInfo, probability) == 144);
static_assert(offsetof(DMO_MarkerInfo, cuePointParams) == kXMP_MarkerOwnerOffset);

using DMO_MarkerList = std::vector<DMO_MarkerInfo>;

// Marker write: a record's parameter entries and their count.
const XMP_MarkerParam* GetMarkerParams(const void* record, XMP_Uns32* count);
// Marker read: append n zeroed records to a DMO_MarkerList and give the first, or null
// when that fails (the callbacks let no exception reach the engine).
void* AppendMarkerRecords(void* recordList, XMP_Uns32 n);
// Marker read: append n zeroed entries to a record's parameter list and give the first.
XMP_MarkerParam* AppendMarkerParams(void* record, XMP_Uns32 n);

}  // namespace teshtemporalxmp::detail
