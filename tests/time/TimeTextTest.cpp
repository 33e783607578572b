// The number-reading, number-writing and splitting rules, against the standard library.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "time/TimeText.hpp"

namespace teshtemporalxmp::detail {
namespace {

// Checks ReadNumber, WriteNumber and FindSingle against what the standard library, or a table of
// positions, gives for the same text. Range passes a string on as two pointers into it, so the
// string has to outlive the range; the tests keep it in a named local. StreamRead supplies the
// expected values for reading and std::to_string those for writing.
TextRange Range(const std::string& s) {
    return TextRange{s.data(), s.data() + s.size()};
}

// What formatted extraction of an int64 gives, with a failed extraction counted as 0.
std::int64_t StreamRead(const std::string& s) {
    std::istringstream in(s);
    std::int64_t value = 0;
    if (!(in >> value)) {
        // Overflow ends here too: for 9223372036854775808 the stream stores INT64_MAX in value and
        // fails, so returning value would give a wrong expectation.
        return 0;
    }
    return value;
}

TEST(NumberText, ReadsLikeFormattedExtraction) {
    // The last text is split into two literals because a hex escape takes in all hex digits that
    // follow, and \xff5 would be a single escape.
    const char* const cases[] = {"",
                                 "abc",
                                 "7",
                                 " 7",
                                 "\t\n\v\f\r 7",
                                 "1.5",
                                 "0x10",
                                 "+12",
                                 "-12",
                                 "+-1",
                                 "- 1",
                                 "-",
                                 "+",
                                 "  ",
                                 "000000000000000000000000042",
                                 "-0",
                                 "12f25",
                                 "9223372036854775807",
                                 "9223372036854775808",
                                 "-9223372036854775808",
                                 "-9223372036854775809",
                                 "99999999999999999999999999x",
                                 "18446744073709551616",
                                 "1 2",
                                 "\xff"
                                 "5"};
    for (const char* text : cases) {
        const std::string s(text);
        EXPECT_EQ(ReadNumber(Range(s)), StreamRead(s)) << "'" << s << "'";
    }
}

TEST(NumberText, ReadsOnlyItsRange) {
    const std::string s = "12345";
    // The digits 345 lie right behind the end pointer, so a reader that ran on to the terminator
    // would give 12345.
    EXPECT_EQ(ReadNumber(TextRange{s.data(), s.data() + 2}), 12);
}

TEST(NumberText, WritesPlainDecimal) {
    const std::int64_t values[] = {0, 1, -1, 10, -907755026, INT64_MAX, INT64_MIN};
    for (const std::int64_t value : values) {
        // INT64_MIN needs the most room: 19 digits and a sign, 20 characters.
        char buffer[kNumberTextCapacity];
        const std::string written(buffer, WriteNumber(buffer, value));
        EXPECT_EQ(written, std::to_string(value));
    }
}

TEST(NumberText, SeparatorSplitsInExactlyTwoOnlyWhenSingle) {
    struct Case {
        const char* text;
        long position;  // -1: not exactly two pieces
    };
    const Case cases[] = {{"", -1}, {"f", 0}, {"1f25", 1}, {"1f2f3", -1}, {"ff", -1}, {"25f", 2}};
    for (const Case& c : cases) {
        const std::string s(c.text);
        const char* at = FindSingle(Range(s), 'f');
        // In 25f the second piece is empty but still counts; 1f2f3 has three pieces, so the null
        // result becomes -1.
        EXPECT_EQ(at == nullptr ? -1L : static_cast<long>(at - s.data()), c.position) << c.text;
    }
}

}  // namespace
}  // namespace teshtemporalxmp::detail
