#pragma once
// A date and time as XMP writes it (ISO 8601 subset: "2026", "2026-12",
// "2026-12-22T13:39:24.5+01:00").

#include <string>

#include <velmorxmp/XMP_Const.hpp>
#include <velmorxmp/XMP_Export.hpp>

struct VXMP_API XMP_DateTime {
    XMP_Int32 year = 0;
    XMP_Int32 month = 0;  // 1 to 12; 0 when only the year is given
    XMP_Int32 day = 0;    // 1 to 31; 0 when not given
    XMP_Int32 hour = 0;
    XMP_Int32 minute = 0;
    XMP_Int32 second = 0;
    bool hasDate = false;
    bool hasTime = false;
    bool hasTimeZone = false;
    XMP_Int8 tzSign = 0;  // -1 west of UTC, 0 UTC, +1 east
    XMP_Int32 tzHour = 0;
    XMP_Int32 tzMinute = 0;
    XMP_Int32 nanoSecond = 0;

    // Now, in local time with its zone offset.
    static XMP_DateTime CurrentDateTime();
    // Raises XMP_Error (kXMPErr_BadValue) on text that is not one of the forms above.
    static XMP_DateTime FromISO8601(const char* text);
    // Writes only the parts that are present; fractions without trailing zeros.
    void ToISO8601(std::string* out) const;
};
