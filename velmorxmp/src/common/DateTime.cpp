// XMP_DateTime and its ISO 8601 forms: "YYYY", "YYYY-MM", "YYYY-MM-DD", then optionally
// "Thh:mm", ":ss", ".fraction" (up to nine digits, nanoseconds) and a zone "Z" or "+hh:mm".

#include <velmorxmp/XMP_DateTime.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Guard.hpp"

namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not. Year 0 also counts as one, because 0
// % 400 is 0.
bool IsLeap(XMP_Int32 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must already be 1 to 12, because month - 1 indexes the table unchecked. February gives
// 29 for 2024 and 28 for 2026.
XMP_Int32 DaysIn(XMP_Int32 year, XMP_Int32 month) {
    static const XMP_Int32 kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// A forward cursor over the text being parsed. It keeps a view, so the text must outlive the
// reader. Failures throw from inside the reading methods, so the parser can use each returned
// number without checking it.
class Reader {
  public:
    explicit Reader(const char* text) : text_(text) {}

    [[noreturn]] void Fail(const std::string& reason) const {
        throw XMP_Error(kXMPErr_BadValue, "bad date-time '" + std::string(text_) + "': " + reason);
    }
    bool AtEnd() const { return pos_ == text_.size(); }
    bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    // Moves on only when the character matches. A failed try leaves the position alone, which lets
    // the parser test for optional parts one after another.
    bool Take(char c) {
        if (!Peek(c)) {
            return false;
        }
        ++pos_;
        return true;
    }
    void Expect(char c, const char* what) {
        if (!Take(c)) {
            Fail(std::string("expected '") + c + "' before the " + what);
        }
    }
    // Exactly `digits` decimal digits, between lo and hi.
    XMP_Int32 Number(int digits, XMP_Int32 lo, XMP_Int32 hi, const char* what) {
        XMP_Int32 n = 0;
        // Stops at the first missing or non-digit character, so "7" fails as a two-digit month
        // while "07" gives 7. Signs and spaces are refused too, and the position ends just past
        // the last digit.
        for (int i = 0; i < digits; ++i, ++pos_) {
            if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') {
                Fail(std::string("the ") + what + " needs " + std::to_string(digits) + " digits");
            }
            n = n * 10 + (text_[pos_] - '0');
        }
        if (n < lo || n > hi) {
            Fail(std::string("the ") + what + " " + std::to_string(n) + " is out of range");
        }
        return n;
    }
    // Fraction digits as nanoseconds; digits past the ninth are dropped.
    XMP_Int32 Fraction() {
        XMP_Int32 nano = 0;
        int count = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            // Digits past the ninth are still consumed, so that a zone after a long fraction is
            // found. Leaving them out of the sum keeps it at 999999999 at most, which fits 32
            // bits.
            if (count < 9) {
                nano = nano * 10 + (text_[pos_] - '0');
            }
            ++count;
            ++pos_;
        }
        if (count == 0) {
            Fail("no digits after the decimal point");
        }
        // Scales a short fraction up to nine digits: ".5" has count 1, so 5 is multiplied by ten
        // eight times and becomes 500000000. With nine or more digits the loop does not run.
        for (int i = count; i < 9; ++i) {
            nano *= 10;
        }
        return nano;
    }
    // Looks without consuming. The NUL given at the end matches neither zone sign, so the caller
    // needs no separate end test.
    char Next() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Pads to two digits, so 7 becomes "07". ToISO8601 checks the ranges beforehand, which keeps the
// result at exactly two characters.
void Append2(std::string* out, XMP_Int32 v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(v));
    *out += buf;
}

}  // namespace

XMP_DateTime XMP_DateTime::CurrentDateTime() {
    return vxmp::Guarded("CurrentDateTime", [] {
        auto now = std::chrono::system_clock::now();
        auto since = now.time_since_epoch();
        // Whole seconds go to the calendar conversion. What remains of the same clock reading
        // becomes the nanoseconds below, so the two parts cannot disagree.
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
        std::time_t t = static_cast<std::time_t>(secs.count());
        std::tm local{};
        // The reentrant form fills the caller's own struct instead of a shared static one, so
        // concurrent calls do not overwrite each other's result.
        if (!localtime_r(&t, &local)) {
            throw XMP_Error(kXMPErr_Internal, "CurrentDateTime: the local time is unavailable");
        }
        XMP_DateTime dt;
        // The C library counts years from 1900 and months from 0, hence the two corrections.
        dt.year = local.tm_year + 1900;
        dt.month = local.tm_mon + 1;
        dt.day = local.tm_mday;
        dt.hour = local.tm_hour;
        dt.minute = local.tm_min;
        // A tm may hold 60 for a leap second. It is folded to 59 because both the parser and the
        // writer here refuse anything higher.
        dt.second = local.tm_sec > 59 ? 59 : local.tm_sec;
        dt.nanoSecond = static_cast<XMP_Int32>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
        dt.hasDate = dt.hasTime = dt.hasTimeZone = true;
        long offset = local.tm_gmtoff;  // seconds east of UTC
        // The sign must be taken before the offset is made positive. An offset of -12600 seconds
        // gives sign -1, then 12600 / 3600 = 3 hours and 1800 / 60 = 30 minutes.
        dt.tzSign = offset > 0 ? 1 : offset < 0 ? -1 : 0;
        offset = offset < 0 ? -offset : offset;
        dt.tzHour = static_cast<XMP_Int32>(offset / 3600);
        dt.tzMinute = static_cast<XMP_Int32>(offset % 3600 / 60);
        return dt;
    });
}

XMP_DateTime XMP_DateTime::FromISO8601(const char* text) {
    return vxmp::Guarded("FromISO8601", [&] {
        vxmp::NeedText(text, "FromISO8601", "text");
        Reader in(text);
        XMP_DateTime dt;
        if (in.AtEnd()) {
            in.Fail("empty text");
        }
        dt.year = in.Number(4, 0, 9999, "year");
        dt.hasDate = true;
        // Each further date part is tried only after the one before it, so a day cannot appear
        // without a month. Parts not given keep their 0, which marks them absent.
        if (in.Take('-')) {
            dt.month = in.Number(2, 1, 12, "month");
            if (in.Take('-')) {
                // Year and month are already range-checked here, so the table lookup is valid and
                // the limit is exact: "2026-02-29" is refused, "2024-02-29" accepted.
                dt.day = in.Number(2, 1, DaysIn(dt.year, dt.month), "day");
            }
        }
        if (in.Take('T')) {
            if (dt.day == 0) {
                in.Fail("a time needs a full date");
            }
            dt.hasTime = true;
            dt.hour = in.Number(2, 0, 23, "hour");
            in.Expect(':', "minute");
            dt.minute = in.Number(2, 0, 59, "minute");
            // Seconds are optional and stay 0 when left out. A fraction is looked for only after
            // seconds, so "13:39.5" fails as unexpected text.
            if (in.Take(':')) {
                dt.second = in.Number(2, 0, 59, "second");
                if (in.Take('.')) {
                    dt.nanoSecond = in.Fraction();
                }
            }
            // "Z" keeps tzSign at 0 but sets hasTimeZone, which tells UTC apart from a time with
            // no zone at all.
            if (in.Take('Z')) {
                dt.hasTimeZone = true;
            } else if (in.Next() == '+' || in.Next() == '-') {
                // Whichever Take succeeds also steps over the sign. The comma expression consumes
                // the '-' and then yields -1.
                dt.tzSign = in.Take('+') ? 1 : (in.Take('-'), -1);
                dt.hasTimeZone = true;
                dt.tzHour = in.Number(2, 0, 23, "zone hour");
                in.Expect(':', "zone minute");
                dt.tzMinute = in.Number(2, 0, 59, "zone minute");
                // "+00:00" and "-00:00" are stored like "Z", so a sign other than 0 implies a
                // nonzero offset in parsed values.
                if (dt.tzHour == 0 && dt.tzMinute == 0) {
                    dt.tzSign = 0;
                }
            }
        }
        // Catches leftovers of every form, including a zone after a bare date: "2026-12-22Z" fails
        // here because zones are read only inside the time branch.
        if (!in.AtEnd()) {
            in.Fail("unexpected text after the " + std::string(dt.hasTime ? "time" : "date"));
        }
        return dt;
    });
}

// Checks the fields first and builds the text in a local string, which is moved to out at the very
// end. A call that throws therefore leaves out as it was.
void XMP_DateTime::ToISO8601(std::string* out) const {
    vxmp::Guarded("ToISO8601", [&] {
        if (!out) {
            throw XMP_Error(kXMPErr_BadParam, "ToISO8601: null out");
        }
        auto bad = [](const char* what, XMP_Int32 v) {
            throw XMP_Error(kXMPErr_BadValue, std::string("ToISO8601: ") + what + " " +
                                                  std::to_string(v) + " is out of range");
        };
        if (year < 0 || year > 9999)
            bad("year", year);
        if (month < 0 || month > 12)
            bad("month", month);
        // A day without a month is refused, since no written form can express it.
        if (day < 0 || day > 31 || (day != 0 && month == 0))
            bad("day", day);
        // Time fields are checked whenever hasTime is set, even if the time is later left out for
        // lack of a full date. Zone fields count only with hasTimeZone.
        if (hasTime) {
            if (hour < 0 || hour > 23)
                bad("hour", hour);
            if (minute < 0 || minute > 59)
                bad("minute", minute);
            if (second < 0 || second > 59)
                bad("second", second);
            if (nanoSecond < 0 || nanoSecond > 999999999)
                bad("nanosecond", nanoSecond);
            if (hasTimeZone && (tzHour < 0 || tzHour > 23))
                bad("zone hour", tzHour);
            if (hasTimeZone && (tzMinute < 0 || tzMinute > 59))
                bad("zone minute", tzMinute);
        }
        std::string text;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(year));
        text += buf;
        if (month != 0) {
            text += '-';
            Append2(&text, month);
            if (day != 0) {
                text += '-';
                Append2(&text, day);
            }
        }
        // A time is written only with a full date, as the forms above allow.
        if (hasTime && month != 0 && day != 0) {
            text += 'T';
            Append2(&text, hour);
            text += ':';
            Append2(&text, minute);
            // Seconds are written even when 0, so "2026-12-22T13:39" read and written again
            // becomes "2026-12-22T13:39:00".
            text += ':';
            Append2(&text, second);
            if (nanoSecond != 0) {
                // Leading zeros carry the place value and must stay, while trailing ones go:
                // 120000 prints as "000120000" and becomes "00012". The value is nonzero here, so
                // a digit to keep is always found.
                std::snprintf(buf, sizeof buf, "%09d", static_cast<int>(nanoSecond));
                std::string frac(buf);
                frac.erase(frac.find_last_not_of('0') + 1);
                text += '.';
                text += frac;
            }
            if (hasTimeZone) {
                // Either a zero sign or a zero offset gives "Z", so hours and minutes set without
                // a sign are not written.
                if (tzSign == 0 || (tzHour == 0 && tzMinute == 0)) {
                    text += 'Z';
                } else {
                    text += tzSign < 0 ? '-' : '+';
                    Append2(&text, tzHour);
                    text += ':';
                    Append2(&text, tzMinute);
                }
            }
        }
        *out = std::move(text);
    });
}
