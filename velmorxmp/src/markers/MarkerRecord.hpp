#pragma once
// Internal to the engine; not installed.
//
// The byte layout of a marker record and the xmpDM field of each of its texts. Records come
// from the caller's memory with no alignment promise, so they are read and written with
// memcpy at the fixed offsets below.

#include <cstddef>
#include <cstring>
#include <string_view>

#include <velmorxmp/XMP_Markers.hpp>

namespace vxmp::detail {

// The record as the engine sees it: ten text references, then the caller's 32 bytes.
struct MarkerRecordLayout {
    XMP_MarkerText startTime;
    XMP_MarkerText duration;
    XMP_MarkerText comment;
    XMP_MarkerText name;
    XMP_MarkerText location;
    XMP_MarkerText target;
    XMP_MarkerText type;
    XMP_MarkerText cuePointType;
    XMP_MarkerText speaker;
    XMP_MarkerText probability;
    unsigned char owner[32];
};
static_assert(sizeof(MarkerRecordLayout) == kXMP_MarkerRecordSize, "marker record is 192 bytes");
static_assert(offsetof(MarkerRecordLayout, startTime) == 0, "start time at 0");
static_assert(offsetof(MarkerRecordLayout, duration) == 16, "duration at 16");
static_assert(offsetof(MarkerRecordLayout, comment) == 32, "comment at 32");
static_assert(offsetof(MarkerRecordLayout, name) == 48, "name at 48");
static_assert(offsetof(MarkerRecordLayout, location) == 64, "location at 64");
static_assert(offsetof(MarkerRecordLayout, target) == 80, "target at 80");
static_assert(offsetof(MarkerRecordLayout, type) == 96, "marker type at 96");
static_assert(offsetof(MarkerRecordLayout, cuePointType) == 112, "cue point type at 112");
static_assert(offsetof(MarkerRecordLayout, speaker) == 128, "speaker at 128");
static_assert(offsetof(MarkerRecordLayout, probability) == 144, "probability at 144");
static_assert(offsetof(MarkerRecordLayout, owner) == kXMP_MarkerOwnerOffset,
              "the caller's parameter list at 160");

// The xmpDM field name of each text, by XMP_MarkerTextField.
inline constexpr std::string_view kMarkerFieldNames[kXMP_MarkerTextCount] = {
    "startTime", "duration", "comment",      "name",    "location",
    "target",    "type",     "cuePointType", "speaker", "probability",
};

inline XMP_MarkerText LoadText(const unsigned char* record, XMP_Uns32 field) {
    XMP_MarkerText t;
    std::memcpy(&t, record + field * sizeof(XMP_MarkerText), sizeof t);
    return t;
}

inline void StoreText(unsigned char* record, XMP_Uns32 field, const XMP_MarkerText& t) {
    std::memcpy(record + field * sizeof(XMP_MarkerText), &t, sizeof t);
}

}  // namespace vxmp::detail
