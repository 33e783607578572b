#pragma once
// Internal to the library; not installed.
//
// Helpers shared by the document object's ingredient and pantry files.

#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

namespace teshtemporalxmp::detail {

// Refuses a null argument with XMP_Error id 4: "XMPDocOpsTemporal::member: null what".
void RequireNonNull(const void* arg, const char* member, const char* what);

// The ingredient key: instanceID, "/" when it is not empty, "time:" and the start of the
// to-part, then "d" and its duration when it has one; each a whole count of seconds, or a
// count of ticks with "f254016000000". Rates written in the to-part do not reach the key:
// "xmp.iid:A" at "time:1f25d50f25" is "xmp.iid:A/time:10160640000f254016000000d2".
void MakeIngredientKey(std::string* key, const std::string& instanceID, std::int64_t toStart,
                       std::int64_t toDuration);
void MakeIngredientKey(std::string* key, const std::string& instanceID, const char* toPart);

// Start and duration of a part string, bare counts read in seconds, TIME_UNSPECIFIED when it
// gives no duration.
void ParsePartTimes(const char* part, std::int64_t* start, std::int64_t* duration);

}  // namespace teshtemporalxmp::detail
