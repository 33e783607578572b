#pragma once
// Marker records: the engine writes and reads whole arrays of xmpDM markers from arrays of
// fixed-size records owned by the caller, one call each way.
//
// A record is kXMP_MarkerRecordSize (192) bytes: ten text references (start time, duration,
// comment, name, location, target, type, cue point type, speaker, probability), then 32
// bytes that belong to the caller; the engine reaches a record's cue point parameters only
// through the caller's callbacks.

#include <cstddef>

#include <velmorxmp/TXMPMeta.hpp>

// A text the record does not own: pointer and byte length. Null or length 0: no text.
struct XMP_MarkerText {
    const char* ptr;
    XMP_Uns32 len;
    XMP_Uns32 pad;
};
static_assert(sizeof(XMP_MarkerText) == 16, "marker text reference is 16 bytes");
static_assert(offsetof(XMP_MarkerText, ptr) == 0 && offsetof(XMP_MarkerText, len) == 8,
              "marker text reference layout");

// One cue point parameter: key and value texts.
struct XMP_MarkerParam {
    XMP_MarkerText key;
    XMP_MarkerText value;
};
static_assert(sizeof(XMP_MarkerParam) == 32, "cue point parameter entry is 32 bytes");
static_assert(offsetof(XMP_MarkerParam, value) == 16, "cue point parameter entry layout");

constexpr XMP_Uns32 kXMP_MarkerRecordSize = 192;
constexpr XMP_Uns32 kXMP_MarkerTextCount = 10;
constexpr XMP_Uns32 kXMP_MarkerOwnerOffset = 160;  // the caller's 32 bytes

// Index of each text reference in a record; its byte offset is 16 times the index.
enum XMP_MarkerTextField : XMP_Uns32 {
    kXMP_MarkerStartTime = 0,
    kXMP_MarkerDuration = 1,
    kXMP_MarkerComment = 2,
    kXMP_MarkerName = 3,
    kXMP_MarkerLocation = 4,
    kXMP_MarkerTarget = 5,
    kXMP_MarkerType = 6,
    kXMP_MarkerCuePointType = 7,
    kXMP_MarkerSpeaker = 8,
    kXMP_MarkerProbability = 9,
};

// The byte offset of each text reference is fixed by the record layout.
static_assert(kXMP_MarkerStartTime * sizeof(XMP_MarkerText) == 0, "start time at 0");
static_assert(kXMP_MarkerDuration * sizeof(XMP_MarkerText) == 16, "duration at 16");
static_assert(kXMP_MarkerComment * sizeof(XMP_MarkerText) == 32, "comment at 32");
static_assert(kXMP_MarkerName * sizeof(XMP_MarkerText) == 48, "name at 48");
static_assert(kXMP_MarkerLocation * sizeof(XMP_MarkerText) == 64, "location at 64");
static_assert(kXMP_MarkerTarget * sizeof(XMP_MarkerText) == 80, "target at 80");
static_assert(kXMP_MarkerType * sizeof(XMP_MarkerText) == 96, "marker type at 96");
static_assert(kXMP_MarkerCuePointType * sizeof(XMP_MarkerText) == 112, "cue point type at 112");
static_assert(kXMP_MarkerSpeaker * sizeof(XMP_MarkerText) == 128, "speaker at 128");
static_assert(kXMP_MarkerProbability * sizeof(XMP_MarkerText) == 144, "probability at 144");
static_assert(kXMP_MarkerTextCount * sizeof(XMP_MarkerText) == kXMP_MarkerOwnerOffset,
              "the caller's bytes follow the ten texts");
static_assert(kXMP_MarkerOwnerOffset + 32 == kXMP_MarkerRecordSize,
              "the caller's 32 bytes end the record");

// Writing: gives a record's first parameter entry and stores their count (0 and null for
// none). Must not throw.
using XMP_GetMarkerParamsProc = const XMP_MarkerParam* (*)(const void* record, XMP_Uns32* count);
// Reading: appends n zeroed records to the caller's list and gives the first of them, or
// null on failure. Earlier record pointers may be invalidated.
using XMP_AppendMarkerRecordsProc = void* (*)(void* recordList, XMP_Uns32 n);
// Reading: appends n zeroed parameter entries to a record and gives the first, or null.
using XMP_AppendMarkerParamsProc = XMP_MarkerParam* (*)(void* record, XMP_Uns32 n);

// Writes an ordered array (Seq) at arrayPath, replacing whatever was there, with one struct
// item per record: xmpDM startTime, duration, comment, name, location, target, type,
// cuePointType, cuePointParams (a Seq of key/value structs), speaker, probability. A text of
// length 0 or a null pointer writes no field. recordSize other than 192 or count 0: id 4.
VXMP_API void XMP_WriteMarkers(TXMPMeta* meta, const char* schemaNS, const char* arrayPath,
                               XMP_Uns32 count, const void* firstRecord, XMP_Uns32 recordSize,
                               XMP_GetMarkerParamsProc getParams);

// Reads one record per struct item of the array at arrayPath, in order (items that are not
// structs are skipped); absent fields stay null. Texts point into the object's own
// NUL-terminated storage, valid until the object changes. A null recordList: id 4,
// "Null output DMO_MarkerInfo pointer"; a callback returning null: kXMPErr_CallbackFailed.
VXMP_API void XMP_ReadMarkers(const TXMPMeta& meta, const char* schemaNS, const char* arrayPath,
                              void* recordList, XMP_Uns32 recordSize,
                              XMP_AppendMarkerRecordsProc appendRecords,
                              XMP_AppendMarkerParamsProc appendParams);
