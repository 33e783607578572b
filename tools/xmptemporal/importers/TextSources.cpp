// Sources of one entry per line or block: SRT and WebVTT subtitles, video-site chapter lists and
// label tracks of audio editors; and what every reader shares.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <numeric>

#include "cli/Errors.hpp"
#include "cli/NamedValues.hpp"
#include "importers/ImportSource.hpp"

namespace xmptemporal {

namespace {

// Links each format with its name in both directions: the three functions below list the names,
// find a format's name and find a name's format from this one table. A new format needs its entry
// here to be found by any of them.
constexpr detail::NamedValue<SourceFormat> kSourceFormats[] = {
    {SourceFormat::Srt, "srt"},
    {SourceFormat::Vtt, "vtt"},
    {SourceFormat::Json, "json"},
    {SourceFormat::Csv, "csv"},
    {SourceFormat::Tsv, "tsv"},
    {SourceFormat::Chapters, "chapters"},
    {SourceFormat::Audacity, "audacity"},
    {SourceFormat::PodcastChapters, "podcast-chapters"},
    {SourceFormat::Mp4chaps, "mp4chaps"},
    {SourceFormat::Cue, "cue"},
    {SourceFormat::Otio, "otio"},
    {SourceFormat::Fcpxml, "fcpxml"},
    {SourceFormat::Edl, "edl"}};

}  // namespace

std::vector<std::string> SourceFormatNames() {
    return detail::NamesIn(kSourceFormats);
}

const char* SourceFormatName(SourceFormat f) {
    return detail::NameIn(kSourceFormats, f);
}

bool SourceFormatFromName(const std::string& name, SourceFormat* f) {
    return detail::ValueIn(kSourceFormats, name, f);
}

// Either throws on the first bad entry or, when skipping, notes its line and returns. Callers
// therefore have to drop the entry themselves after the call, which is why each call in the
// readers is followed by continue.
void BadEntries::Report(int line, const std::string& why) {
    if (!skip_) {
        throw InputError(shown_ + ":" + std::to_string(line) + ": " + why +
                         " (--skip-bad skips such entries)");
    }
    lines_.push_back(line);
}

std::string BadEntries::Summary() const {
    if (lines_.empty()) {
        return std::string();
    }
    // Entries that share a line (a JSON source on one line) name it once.
    std::vector<int> lines = lines_;
    // unique only removes neighbours that are equal, so the lines have to be sorted first.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string s =
        std::to_string(lines_.size()) +
        (lines_.size() == 1 ? " malformed entry skipped" : " malformed entries skipped") +
        (lines.size() == 1 ? " (line " : " (lines ");
    // At most five lines are listed; with more, the list ends in ", ...".
    constexpr std::size_t kShown = 5;
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) {
        s += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    }
    return s + (lines.size() > kShown ? ", ...)" : ")");
}

namespace detail {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Reads a decimal number exactly, without floating point: all digits go into one integer, and
// scale counts how many of them stand after the point. "1.50" becomes 150 with scale 2, then 15
// with scale 1, so the Moment is 15/10 and decimals is 1. The whole text must be the number, so
// callers trim it first where spaces may occur. On failure out and decimals are left alone.
bool ParseSeconds(const std::string& text, Moment* out, int* decimals) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    i += negative || (i < text.size() && text[i] == '+') ? 1 : 0;
    std::int64_t value = 0;
    int digits = 0;
    int scale = 0;
    bool any = false;
    // Adds one digit to value. Zeros before the first other digit do not count towards the limit
    // of 18 digits, and 18 digits stay below the largest 64-bit integer, so the multiplication
    // cannot overflow.
    const auto take = [&](char c) {
        if (value == 0 && c == '0') {
            any = true;  // leading zeros count for nothing
            return true;
        }
        if (++digits > 18) {
            return false;
        }
        value = value * 10 + (c - '0');
        any = true;
        return true;
    };
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (!take(text[i])) {
            return false;
        }
    }
    // At least one digit has to stand before the point: ".5" is refused, and so is "5." by the
    // check after the fraction.
    if (!any) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t from = i;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (!take(text[i])) {
                return false;
            }
            ++scale;
        }
        if (i == from) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool down = i < text.size() && text[i] == '-';
        i += down || (i < text.size() && text[i] == '+') ? 1 : 0;
        int exponent = 0;
        const std::size_t from = i;
        // Stops once the exponent reaches 1000, which keeps it from overflowing. Digits left over
        // then fail the check that the text is used up.
        for (; i < text.size() && IsDigit(text[i]) && exponent < 1000; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == from) {
            return false;
        }
        // A negative exponent adds decimals and a positive one takes them away: "2.5e-1" has scale
        // 1 + 1 = 2 and is 25/100, while "1e3" has scale -3.
        scale += down ? exponent : -exponent;
    }
    if (i != text.size()) {
        return false;
    }
    // A negative scale means whole tens still to multiply in: 1 with scale -3 becomes 1000. The
    // test comes before each multiplication, because signed overflow is undefined.
    for (; scale < 0; ++scale) {
        if (value > std::numeric_limits<std::int64_t>::max() / 10) {
            return false;
        }
        value *= 10;
    }
    // Drops trailing zeros of the fraction, so decimals tells the digits really needed. For zero
    // this runs until scale is 0, and "0.000" becomes 0/1.
    while (scale > 0 && value % 10 == 0) {
        value /= 10;
        --scale;
    }
    // Ten to the power of 18 still fits in 64 bits and the next power does not, so perSecond below
    // would overflow.
    if (scale > 18) {
        return false;
    }
    std::int64_t perSecond = 1;
    for (int k = 0; k < scale; ++k) {
        perSecond *= 10;
    }
    *out = Moment{negative ? -value : value, perSecond};
    *decimals = scale;
    return true;
}

// Splits at LF and drops one CR before it. Empty lines are kept, because callers take index + 1 as
// the line number and subtitle blocks end at them. A line break at the end of the text adds no
// further line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string::npos) {
            nl = text.size();
        }
        std::size_t to = nl;
        if (to > from && text[to - 1] == '\r') {
            --to;
        }
        lines.emplace_back(text, from, to - from);
        from = nl + 1;
    }
    return lines;
}

std::string Trimmed(const std::string& s) {
    const char* const kSpace = " \t\r\n";
    const std::size_t a = s.find_first_not_of(kSpace);
    // Text of nothing but space has to leave here, since a would be npos and substr would throw.
    if (a == std::string::npos) {
        return std::string();
    }
    return s.substr(a, s.find_last_not_of(kSpace) + 1 - a);
}

// Compares a <= b by cross multiplication: for 1/2 and 3/4 it is 1 * 4 <= 3 * 2. The products need
// 128 bits, and both perSecond must be positive. Equal times give true, also when written
// differently, such as 15/10 and 150/100; for a strict "a before b" callers use !NotAfter(b, a).
bool NotAfter(const Moment& a, const Moment& b) {
    return static_cast<__int128>(a.value) * b.perSecond <=
           static_cast<__int128>(b.value) * a.perSecond;
}

namespace {

// The first character of text outside XML's: a byte that is not UTF-8, a control character
// other than tab and line breaks, a surrogate, U+FFFE or U+FFFF. Empty when there is none.
std::string NotXml(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        std::uint32_t cp = c;
        std::size_t len = 1;
        if (c >= 0x80) {
            // The first byte tells the length of the sequence. 0x80 to 0xBF can only continue one,
            // which gives 0 here, and a sequence cut off by the end of the text is refused before
            // its bytes are read.
            len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            if (len == 0 || c > 0xF4 || i + len > n) {
                return "a byte that is not UTF-8";
            }
            // The mask keeps the payload bits of the first byte, and each further byte adds six.
            // For C3 A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
            cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) {
                if ((p[i + k] & 0xC0) != 0x80) {
                    return "a byte that is not UTF-8";
                }
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
            // The least code point each length may hold, indexed by that length. It refuses longer
            // spellings of a shorter character, such as C0 80 for U+0000.
            static const std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < kLeast[len] || cp > 0x10FFFF) {
                return "a byte that is not UTF-8";
            }
        }
        if ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp == 0xFFFE || cp == 0xFFFF) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
            return std::string(buf) + ", which XML cannot carry";
        }
        i += len;
    }
    return std::string();
}

}  // namespace

// Checks all text a marker carries, its parameters included, and names the offending field in why.
// Readers call it once the marker is complete and before they add it to the track; why is written
// only on failure.
bool XmlText(const SourceMarker& m, std::string* why) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"name", &m.name},         {"comment", &m.comment},
        {"type", &m.type},         {"cue point type", &m.cuePointType},
        {"speaker", &m.speaker},   {"probability", &m.probability},
        {"location", &m.location}, {"target", &m.target}};
    for (const auto& [field, text] : texts) {
        const std::string bad = NotXml(*text);
        if (!bad.empty()) {
            *why = std::string("the ") + field + " holds " + bad;
            return false;
        }
    }
    for (const auto& p : m.params) {
        const std::string bad = NotXml(p.first + p.second);
        if (!bad.empty()) {
            *why = "a cue point parameter holds " + bad;
            return false;
        }
    }
    return true;
}

// Adds over the least common denominator: 15/10 + 25/100 has g = 10 and perSecond = 100, so the
// value is 15 * 10 + 25 = 175. The result is not reduced. False, with out left alone, when the sum
// does not fit in 64 bits.
bool Sum(const Moment& a, const Moment& b, Moment* out) {
    const std::int64_t g = std::gcd(a.perSecond, b.perSecond);
    // Divides before it multiplies, and in 128 bits, so the range check below sees the true
    // denominator.
    const __int128 perSecond = static_cast<__int128>(a.perSecond / g) * b.perSecond;
    const __int128 value = static_cast<__int128>(a.value) * (perSecond / a.perSecond) +
                           static_cast<__int128>(b.value) * (perSecond / b.perSecond);
    constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
    if (perSecond > kMax || value > kMax || value < -kMax) {
        return false;
    }
    *out = Moment{static_cast<std::int64_t>(value), static_cast<std::int64_t>(perSecond)};
    return true;
}

// Reads [H:]MM:SS with a fraction, which has to be there, after either a comma or a point; the
// caller decides only whether the hours may be missing. "01:02:03,500" is 3723 seconds, so
// 3723500/1000, reduced to 37235/10 with one decimal.
bool ParseClock(const std::string& s, bool hoursNeeded, Moment* out, int* decimals) {
    const std::size_t point = s.find_first_of(",.");
    std::int64_t fraction = 0;
    if (point == std::string::npos || s.size() - point - 1 > 9 ||
        !ReadDigits(s, point + 1, s.size(), &fraction)) {
        return false;
    }
    std::vector<std::size_t> colons;
    for (std::size_t i = 0; i < point; ++i) {
        if (s[i] == ':') {
            colons.push_back(i);
        }
    }
    if (colons.size() != 2 && (hoursNeeded || colons.size() != 1)) {
        return false;
    }
    std::int64_t hours = 0;
    std::size_t from = 0;
    if (colons.size() == 2) {
        // Six digits of hours and nine of fraction bound the result: 999999 hours are about 3.6e9
        // seconds, and times 1e9 that still fits in 64 bits.
        if (colons[0] > 6 || !ReadDigits(s, 0, colons[0], &hours)) {
            return false;
        }
        from = colons[0] + 1;
    }
    const std::size_t c = colons.back();
    std::int64_t minutes = 0, seconds = 0;
    // Minutes and seconds take exactly two digits each, whereas the hours may have fewer, as in
    // "1:02:03.5".
    if (c - from != 2 || point - c - 1 != 2 || !ReadDigits(s, from, c, &minutes) ||
        !ReadDigits(s, c + 1, point, &seconds)) {
        return false;
    }
    if (minutes > 59 || seconds > 59) {
        return false;
    }
    std::int64_t perSecond = 1;
    for (std::size_t k = point + 1; k < s.size(); ++k) {
        perSecond *= 10;
    }
    Moment m{((hours * 60 + minutes) * 60 + seconds) * perSecond + fraction, perSecond};
    int places = static_cast<int>(s.size() - point - 1);
    // Shortens value and denominator together, so the time stays the same while decimals counts
    // only the digits needed.
    while (places > 0 && m.value % 10 == 0) {
        m.value /= 10;
        m.perSecond /= 10;
        --places;
    }
    *out = m;
    *decimals = places;
    return true;
}

// Closes each marker at the start of the next one in time; the last keeps the length it had.
// Pointers are sorted rather than the markers, so the track keeps its source order. They stay
// valid because the vector does not change meanwhile.
void EndAtNextStart(SourceTrack* track) {
    std::vector<SourceMarker*> order;
    for (SourceMarker& m : track->markers) {
        order.push_back(&m);
    }
    // Stable, so that markers with equal starts keep their source order, and the earlier one ends
    // where it starts. The comparison has to be strict, as sorting requires, hence the negated
    // NotAfter with its arguments swapped.
    std::stable_sort(order.begin(), order.end(), [](const SourceMarker* a, const SourceMarker* b) {
        return !NotAfter(b->start, a->start);
    });
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        order[k]->length = Length::Closed;
        order[k]->end = order[k + 1]->start;
    }
}

}  // namespace detail

namespace {

using detail::AllDigits;
using detail::Lines;
using detail::ParseClock;
using detail::ReadDigits;
using detail::Trimmed;

// "START --> END" and whatever follows (WebVTT's cue settings, SRT's coordinates), which is
// ignored. False, with why, when the line is no timing line.
bool ParseTiming(const std::string& line, bool vtt, SourceMarker* m, int* decimals,
                 std::string* why) {
    const std::size_t arrow = line.find("-->");
    const char* const shape =
        vtt ? "HH:MM:SS.mmm --> HH:MM:SS.mmm" : "HH:MM:SS,mmm --> HH:MM:SS,mmm";
    if (arrow == std::string::npos) {
        *why = std::string("no timing line '") + shape + "'";
        return false;
    }
    const std::string first = Trimmed(line.substr(0, arrow));
    std::string rest = Trimmed(line.substr(arrow + 3));
    // Only the text up to the first space is the end time, which is how trailing settings are left
    // out. An empty rest fails in ParseClock.
    const std::string second = rest.substr(0, rest.find_first_of(" \t"));
    int d1 = 0, d2 = 0;
    if (!ParseClock(first, !vtt, &m->start, &d1) || !ParseClock(second, !vtt, &m->end, &d2)) {
        *why = "bad timing line '" + line + "': give " + shape;
        return false;
    }
    // A cue that ends exactly where it starts passes this test.
    if (!detail::NotAfter(m->start, m->end)) {
        *why = "the cue ends before it starts: '" + line + "'";
        return false;
    }
    m->length = Length::Closed;
    *decimals = std::max({*decimals, d1, d2});
    return true;
}

// Blocks of lines separated by empty lines, each with the number of its first line.
struct Block {
    int line;
    std::vector<std::string> lines;
};
// Starts at an index instead of taking a shortened list, so that the line numbers stay those of
// the whole file. Lines holding only spaces separate blocks just as empty ones do.
std::vector<Block> Blocks(const std::vector<std::string>& lines, std::size_t from) {
    std::vector<Block> blocks;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (Trimmed(lines[i]).empty()) {
            continue;
        }
        Block b{static_cast<int>(i + 1), {}};
        for (; i < lines.size() && !Trimmed(lines[i]).empty(); ++i) {
            b.lines.push_back(lines[i]);
        }
        blocks.push_back(std::move(b));
    }
    return blocks;
}

// Gives an empty string when from is past the last line, which is what a cue with a timing line
// and no text needs.
std::string Joined(const std::vector<std::string>& lines, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i) {
        text += (i == from ? "" : "\n") + lines[i];
    }
    return text;
}

// Does not check cp; Entity refuses surrogates and values above 0x10FFFF before it calls this.
void AppendUtf8(std::string* out, std::uint32_t cp) {
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A character reference at text[at] ('&'): its text, and how many bytes it takes; 0 for an
// ampersand that starts none, which stays as it is.
std::size_t Entity(const std::string& text, std::size_t at, std::string* out) {
    const std::size_t semi = text.find(';', at);
    // The longest references needed, such as "&#x10FFFF;", put the semicolon 9 bytes after the
    // ampersand. The limit also keeps an ampersand in plain text from pairing with a distant
    // semicolon.
    if (semi == std::string::npos || semi - at > 10) {
        return 0;
    }
    const std::string name = text.substr(at + 1, semi - at - 1);
    static const struct {
        const char* name;
        std::uint32_t cp;
    } kNamed[] = {{"amp", '&'},   {"lt", '<'},    {"gt", '>'},     {"quot", '"'},
                  {"apos", '\''}, {"nbsp", 0xA0}, {"lrm", 0x200E}, {"rlm", 0x200F}};
    for (const auto& n : kNamed) {
        if (name == n.name) {
            AppendUtf8(out, n.cp);
            return semi - at + 1;
        }
    }
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits = name.substr(hex ? 2 : 1);
        if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                            : "0123456789") == std::string::npos) {
            // Cannot throw: only digits of the chosen base are left, and the length limit above
            // allows at most eight of them, which fit in an unsigned long.
            const unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
            if (cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
                AppendUtf8(out, static_cast<std::uint32_t>(cp));
                return semi - at + 1;
            }
        }
    }
    return 0;
}

// A cue's payload as plain text: tags dropped (their text kept), character references decoded,
// and the names of its voice spans ("<v Ada>", "<v.loud Ada>") as the speaker.
void CuePayload(const std::string& payload, SourceMarker* m) {
    std::vector<std::string> voices;
    std::string& out = m->name;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        if (c == '<') {
            const std::size_t close = payload.find('>', i);
            // A '<' that is never closed is text: the rest of the payload is copied as it stands,
            // its references not decoded.
            if (close == std::string::npos) {
                out.append(payload, i, std::string::npos);
                break;
            }
            const std::string tag = payload.substr(i + 1, close - i - 1);
            // The character after the v must end the tag's name, so other tags that merely begin
            // with v are no voices. In "v.loud Ada" the name starts after the first space.
            if (tag.size() > 1 && tag[0] == 'v' &&
                (tag[1] == ' ' || tag[1] == '.' || tag[1] == '\t')) {
                const std::size_t space = tag.find_first_of(" \t");
                const std::string voice =
                    space == std::string::npos ? std::string() : Trimmed(tag.substr(space));
                std::string decoded;
                for (std::size_t k = 0; k < voice.size(); ++k) {
                    const std::size_t used = voice[k] == '&' ? Entity(voice, k, &decoded) : 0;
                    if (used == 0) {
                        decoded += voice[k];
                    } else {
                        k += used - 1;
                    }
                }
                // Each voice is kept once, in order of first appearance, so a dialogue going back
                // and forth between two people gives two names.
                if (!decoded.empty() &&
                    std::find(voices.begin(), voices.end(), decoded) == voices.end()) {
                    voices.push_back(decoded);
                }
            }
            // Moves to the '>'; the loop's own step then goes past it. The skips after a reference
            // use used - 1 for the same reason.
            i = close;
            continue;
        }
        if (c == '&') {
            const std::size_t used = Entity(payload, i, &out);
            if (used > 0) {
                i += used - 1;
                continue;
            }
        }
        out += c;
    }
    for (const std::string& v : voices) {
        m->speaker += (m->speaker.empty() ? "" : ", ") + v;
    }
}

// SRT's formatting: <i>, <b>, <u>, <s> and <font ...> tags (and their ends) and the
// "{\an8}" overrides some writers add; their text stays. Other angle brackets are text.
std::string WithoutSubRipTags(const std::string& payload) {
    std::string out;
    out.reserve(payload.size());
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // An override without its closing brace is not skipped and stays as text.
        if (payload[i] == '{' && i + 1 < payload.size() && payload[i + 1] == '\\') {
            const std::size_t close = payload.find('}', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        if (payload[i] == '<') {
            const std::size_t close = payload.find('>', i);
            if (close != std::string::npos) {
                std::string tag = payload.substr(i + 1, close - i - 1);
                if (!tag.empty() && tag[0] == '/') {
                    tag.erase(0, 1);
                }
                std::string name = tag.substr(0, tag.find_first_of(" \t"));
                for (char& c : name) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                // Only the known names, in any case, are removed; all else falls through and is
                // copied. In "a < b > c" the name is empty because a space follows the bracket, so
                // the text survives.
                if (name == "i" || name == "b" || name == "u" || name == "s" || name == "font") {
                    i = close;
                    continue;
                }
            }
        }
        out += payload[i];
    }
    return out;
}

// "Host: It began..." names its speaker: the words before the colon (at most four, the first
// not a digit, so that "10:30 sharp" stays text) become the speaker and leave the line, and so
// in each line of a dialogue cue ("- Host: Hi" / "- Guest: Hello"). The cue keeps its text.
void TakeSpeakerPrefixes(SourceMarker* m) {
    std::vector<std::string> speakers;
    std::string text;
    std::size_t from = 0;
    // The <= lets an empty name, or an empty line after the last break, take its turn as well. The
    // last line sets from to size + 1, which ends the loop.
    while (from <= m->name.size()) {
        std::size_t nl = m->name.find('\n', from);
        if (nl == std::string::npos) {
            nl = m->name.size();
        }
        std::string line = m->name.substr(from, nl - from);
        from = nl + 1;
        // Looks past a dialogue dash, so "- Host: Hi" gives the speaker Host and the line "Hi". A
        // line that names no speaker keeps its dash.
        std::size_t at = 0;
        if (line.compare(0, 2, "- ") == 0) {
            at = 2;
        }
        const std::size_t colon = line.find(':', at);
        const std::string who =
            colon == std::string::npos ? std::string() : Trimmed(line.substr(at, colon - at));
        std::size_t words = who.empty() ? 0 : 1;
        for (char c : who) {
            words += c == ' ' ? 1 : 0;
        }
        const bool named =
            !who.empty() && who.size() <= 40 && words <= 4 &&
            !std::isdigit(static_cast<unsigned char>(who[0])) &&
            who.find_first_of("<>\"{}[]()") == std::string::npos &&
            (colon + 1 == line.size() || line[colon + 1] == ' ' || line[colon + 1] == '\t');
        if (named) {
            if (std::find(speakers.begin(), speakers.end(), who) == speakers.end()) {
                speakers.push_back(who);
            }
            line = Trimmed(line.substr(colon + 1));
        }
        // The line break is added only once there is text, so "Host:" alone on the first line
        // leaves no empty line before the words that follow.
        text += (text.empty() ? "" : "\n") + line;
    }
    // Without a speaker the name is left exactly as it was, not rebuilt from its lines.
    if (speakers.empty()) {
        return;
    }
    m->name = text;
    for (const std::string& who : speakers) {
        m->speaker += (m->speaker.empty() ? "" : ", ") + who;
    }
}

// The settings shared by the SRT and WebVTT readers, kept in one place so that both make the same
// kind of track.
SourceTrack SpeechTrack() {
    SourceTrack t;
    t.type = "Speech";
    t.markersTyped = false;
    t.speech = true;
    return t;
}

}  // namespace

SourceTrack ReadSubRip(const std::string& text, const SourceRequest& request, BadEntries* bad) {
    SourceTrack track = SpeechTrack();
    track.name = "Subtitles";
    for (const Block& b : Blocks(Lines(text), 0)) {
        // A cue number, then its timing; some writers leave the number out.
        const std::string first = Trimmed(b.lines[0]);
        std::size_t timing = 0;
        if (first.find("-->") == std::string::npos) {
            if (!AllDigits(first, 0, first.size())) {
                bad->Report(b.line, "expected a cue number or a timing line, not '" + first + "'");
                continue;
            }
            timing = 1;
        }
        SourceMarker m;
        m.line = b.line;
        std::string why;
        // Holds when the block is nothing but a cue number; without this check b.lines[timing]
        // would read past the end.
        if (timing >= b.lines.size()) {
            bad->Report(b.line, "cue " + first + " has no timing line");
            continue;
        }
        // ParseTiming raises the track's decimals directly, so a cue rejected later for its text
        // still counts there.
        if (!ParseTiming(b.lines[timing], false, &m, &track.decimals, &why)) {
            bad->Report(b.line + static_cast<int>(timing), why);
            continue;
        }
        // Tags go first, so that "<i>Host: Hi</i>" shows its speaker prefix at the start of the
        // line.
        m.name = WithoutSubRipTags(Joined(b.lines, timing + 1));
        if (request.speakerPrefix) {
            TakeSpeakerPrefixes(&m);
        }
        if (!detail::XmlText(m, &why)) {
            bad->Report(b.line, why);
            continue;
        }
        track.markers.push_back(std::move(m));
    }
    return track;
}

// Unlike bad cues, a missing signature throws even when bad entries are skipped. After the header
// each block is a cue, perhaps with an identifier line first, or one of the blocks passed over
// without a report.
SourceTrack ReadWebVtt(const std::string& text, const SourceRequest& request, BadEntries* bad) {
    const std::vector<std::string> lines = Lines(text);
    // The signature must be a whole word: "WEBVTT - Title" passes and "WEBVTTX" does not.
    if (lines.empty() || lines[0].compare(0, 6, "WEBVTT") != 0 ||
        (lines[0].size() > 6 && lines[0][6] != ' ' && lines[0][6] != '\t')) {
        // Without its signature nothing in the file can be trusted to be a cue.
        throw InputError(bad->Shown() + ":1: not a WebVTT file: it starts without 'WEBVTT'");
    }
    std::size_t from = 1;
    while (from < lines.size() && !Trimmed(lines[from]).empty()) {
        ++from;  // the header's own lines
    }
    SourceTrack track = SpeechTrack();
    track.name = "Subtitles";
    for (const Block& b : Blocks(lines, from)) {
        const std::string& first = b.lines[0];
        // Compares whole words, so an identifier like "NOTEBOOK" does not count as a NOTE block.
        const auto starts = [&](const char* word) {
            const std::size_t n = std::char_traits<char>::length(word);
            return first.compare(0, n, word) == 0 &&
                   (first.size() == n || first[n] == ' ' || first[n] == '\t');
        };
        if (starts("NOTE") || starts("STYLE") || starts("REGION")) {
            continue;
        }
        std::size_t timing = 0;
        if (first.find("-->") == std::string::npos) {
            timing = 1;  // a cue identifier first
            // An identifier may be any text, unlike SRT's number, so only an arrow on the second
            // line shows that the block is a cue.
            if (b.lines.size() < 2 || b.lines[1].find("-->") == std::string::npos) {
                bad->Report(b.line,
                            "expected a cue, with a timing line "
                            "'HH:MM:SS.mmm --> HH:MM:SS.mmm', not '" +
                                first + "'");
                continue;
            }
        }
        SourceMarker m;
        m.line = b.line;
        std::string why;
        if (!ParseTiming(b.lines[timing], true, &m, &track.decimals, &why)) {
            bad->Report(b.line + static_cast<int>(timing), why);
            continue;
        }
        CuePayload(Joined(b.lines, timing + 1), &m);
        // Voice spans take precedence: the prefixes are looked for only when the payload named no
        // speaker.
        if (request.speakerPrefix && m.speaker.empty()) {
            TakeSpeakerPrefixes(&m);
        }
        if (!detail::XmlText(m, &why)) {
            bad->Report(b.line, why);
            continue;
        }
        track.markers.push_back(std::move(m));
    }
    return track;
}

namespace {

// M:SS, MM:SS or H:MM:SS, with an optional fraction of a second, as an exact Moment.
bool ChapterClock(const std::string& clock, Moment* out, int* decimals) {
    std::vector<std::size_t> colons;
    for (std::size_t k = 0; k < clock.size(); ++k) {
        if (clock[k] == ':') {
            colons.push_back(k);
        }
    }
    const std::size_t point = clock.find('.');
    const std::size_t secondsEnd = point == std::string::npos ? clock.size() : point;
    // The field before the first colon is the hours of H:MM:SS, the minutes of M:SS.
    std::int64_t hours = 0, minutes = 0, seconds = 0;
    // The number of colons is tested first, because back() must not be called on an empty vector.
    // secondsEnd > colons.back() refuses a point before the last colon, where the unsigned
    // subtraction would wrap around.
    bool ok = (colons.size() == 1 || colons.size() == 2) && secondsEnd > colons.back() &&
              secondsEnd - colons.back() == 3 &&
              ReadDigits(clock, colons.back() + 1, secondsEnd, &seconds) && colons[0] <= 6 &&
              ReadDigits(clock, 0, colons[0], colons.size() == 2 ? &hours : &minutes);
    if (ok && colons.size() == 2) {
        ok = colons[1] - colons[0] == 3 && ReadDigits(clock, colons[0] + 1, colons[1], &minutes) &&
             minutes <= 59;
    }
    Moment fraction{0, 1};
    *decimals = 0;
    if (ok && point != std::string::npos) {
        // The "0" is put in front because ParseSeconds wants a digit before the point. Nine
        // decimals, with at most six digits in the leading field, keep the product below within 64
        // bits.
        ok = clock.size() - point - 1 <= 9 &&
             detail::ParseSeconds("0" + clock.substr(point), &fraction, decimals);
    }
    if (!ok || seconds > 59) {
        return false;
    }
    *out = Moment{((hours * 60 + minutes) * 60 + seconds) * fraction.perSecond + fraction.value,
                  fraction.perSecond};
    return true;
}

bool IsClockChar(char c) {
    return (c >= '0' && c <= '9') || c == ':' || c == '.';
}

// Takes one separator between a chapter's time and its title: "-", "–", "—", ":" or "|".
std::string WithoutSeparator(std::string text, bool atStart) {
    static const char* const kSeparators[] = {"-", "\u2013", "\u2014", ":", "|"};
    text = Trimmed(text);
    for (const char* sep : kSeparators) {
        // The length is in bytes, as the two long dashes take several bytes each in UTF-8.
        const std::size_t n = std::char_traits<char>::length(sep);
        if (text.size() >= n && text.compare(atStart ? 0 : text.size() - n, n, sep) == 0) {
            return Trimmed(atStart ? text.substr(n) : text.substr(0, text.size() - n));
        }
    }
    return text;
}

// A chapter line's time and title: "0:00 Intro", "0:00 - Intro", "0:00: Intro", "[0:00] Intro",
// or the title first, "Intro 0:00", "Intro - 0:00". False when neither end holds a time.
bool SplitChapterLine(const std::string& line, std::string* clock, std::string* title) {
    std::size_t lead = line.compare(0, 1, "[") == 0 || line.compare(0, 1, "(") == 0 ? 1 : 0;
    std::size_t k = lead;
    while (k < line.size() && IsClockChar(line[k])) {
        ++k;
    }
    std::string first = line.substr(lead, k - lead);
    std::size_t rest = k;
    // For "[0:00] Intro" the clock is taken from inside the brackets, and rest moves past the
    // closing one, so the title begins after it.
    if (lead == 1 && k < line.size() && (line[k] == ']' || line[k] == ')')) {
        ++rest;
    }
    while (!first.empty() && (first.back() == ':' || first.back() == '.')) {
        first.pop_back();  // "0:00: Intro"
    }
    // The colon tells a time from a number, so "10 Tips 1:30" is not split at the 10 but goes on
    // to the search at the end of the line.
    const bool timeFirst = first.find(':') != std::string::npos &&
                           (rest == line.size() || line[rest] == ' ' || line[rest] == '\t' ||
                            line[rest] == '-' || line[rest] == ':' || lead == 1);
    if (timeFirst) {
        *clock = first;
        *title = WithoutSeparator(line.substr(rest), true);
        return true;
    }
    // Works backwards from the end. For "Intro (0:00)" end leaves out the ')', k stops at the
    // first 0, and before is "Intro (", which loses its bracket below.
    std::size_t end = line.size();
    if (end > 0 && (line[end - 1] == ']' || line[end - 1] == ')')) {
        --end;
    }
    k = end;
    while (k > 0 && IsClockChar(line[k - 1])) {
        --k;
    }
    const std::string last = line.substr(k, end - k);
    // Without a colon the last characters are just a number, and with k at 0 nothing stands before
    // them to be a title. The character in front must set the time off, so "v1:30" is no time.
    if (last.find(':') == std::string::npos || k == 0 ||
        std::string(" \t-:[(").find(line[k - 1]) == std::string::npos) {
        return false;
    }
    std::string before = line.substr(0, k);
    if (!before.empty() && (before.back() == '[' || before.back() == '(')) {
        before.pop_back();
    }
    *clock = last;
    *title = WithoutSeparator(before, false);
    return true;
}

}  // namespace

// Applies the same tests as ReadChapters, a title that is not empty included, but reports nothing;
// it can thus be used to try a line.
bool LooksLikeChapterLine(const std::string& line) {
    std::string clock, title;
    Moment start;
    int decimals = 0;
    return SplitChapterLine(Trimmed(line), &clock, &title) &&
           ChapterClock(clock, &start, &decimals) && !title.empty();
}

// Reads one chapter from each line that is not blank. Only starts are known while reading, so the
// ends can be set only after the loop, when all the chapters are there.
SourceTrack ReadChapters(const std::string& text, BadEntries* bad) {
    SourceTrack track;
    track.name = "Chapters";
    track.type = "Chapter";
    track.markersTyped = false;
    const std::vector<std::string> lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trimmed(lines[i]);
        if (line.empty()) {
            continue;
        }
        const int at = static_cast<int>(i + 1);
        std::string clock, title;
        Moment start;
        int decimals = 0;
        if (!SplitChapterLine(line, &clock, &title) || !ChapterClock(clock, &start, &decimals)) {
            bad->Report(
                at, "expected 'H:MM:SS Title', 'M:SS - Title' or 'Title M:SS', not '" + line + "'");
            continue;
        }
        // Checked apart from the shape of the line, so that a lone "0:00" gets a message naming
        // what it lacks.
        if (title.empty()) {
            bad->Report(at, "the chapter at " + clock + " has no title");
            continue;
        }
        SourceMarker m;
        m.line = at;
        m.start = start;
        m.name = title;
        std::string why;
        if (!detail::XmlText(m, &why)) {
            bad->Report(at, why);
            continue;
        }
        track.decimals = std::max(track.decimals, decimals);
        track.markers.push_back(std::move(m));
    }
    // Each chapter lasts until the next one starts; the last one is a point.
    detail::EndAtNextStart(&track);
    return track;
}

// Reads a start, an end and an optional label from each line, separated by tabs: "1.5", "2.25" and
// "Intro" make a closed marker with two decimals.
SourceTrack ReadAudacityLabels(const std::string& text, BadEntries* bad) {
    SourceTrack track;
    track.name = "Labels";
    const std::vector<std::string> lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The test for a blank line comes first, so line[0] is read only when the line has a
        // character.
        if (Trimmed(line).empty() || line[0] == '\\') {
            continue;  // a spectral selection line belongs to the label above
        }
        const int at = static_cast<int>(i + 1);
        const std::size_t tab1 = line.find('\t');
        // With no first tab, tab2 becomes npos too; searching from tab1 + 1 would wrap around to
        // the start of the line.
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        SourceMarker m;
        m.line = at;
        int d1 = 0, d2 = 0;
        if (tab1 == std::string::npos ||
            !detail::ParseSeconds(line.substr(0, tab1), &m.start, &d1) ||
            !detail::ParseSeconds(
                line.substr(tab1 + 1,
                            tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1),
                &m.end, &d2)) {
            bad->Report(at, "expected 'START<tab>END<tab>LABEL' in seconds, not '" + line + "'");
            continue;
        }
        if (!detail::NotAfter(m.start, m.end)) {
            bad->Report(at, "the label ends before it starts: '" + line + "'");
            continue;
        }
        // The start is known not to be after the end, so an end not after the start means that the
        // two are equal. Comparing them as fractions makes 1.5 and 1.50 a point as well.
        m.length = detail::NotAfter(m.end, m.start) ? Length::Point : Length::Closed;
        // Everything after the second tab is the label, further tabs included; a line without that
        // tab gives an empty name.
        m.name = tab2 == std::string::npos ? std::string() : line.substr(tab2 + 1);
        std::string why;
        if (!detail::XmlText(m, &why)) {
            bad->Report(at, why);
            continue;
        }
        track.decimals = std::max({track.decimals, d1, d2});
        track.markers.push_back(std::move(m));
    }
    return track;
}

}  // namespace xmptemporal
