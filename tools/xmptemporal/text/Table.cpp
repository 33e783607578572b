/*
 * Formats text cells as csv, tsv or an aligned table for a terminal. AppendRow picks the escaping
 * for its cells, while TableCell builds on the tsv escaping and then shortens the result.
 * AppendAligned takes cells that TableCell has already made, measures them to choose columns and
 * widths, then writes headings and rows.
 */
#include "text/Table.hpp"

#include <algorithm>

namespace xmptemporal::detail {

namespace {

// Table cells longer than this are cut, with an ellipsis: the table is for reading.
constexpr std::size_t kTableCellWidth = 48;

}  // namespace

std::size_t DisplayWidth(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the two bytes of
        // an accented e give 1.
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) {
        return s;
    }
    std::string out = "\"";
    for (char ch : s) {
        out += ch == '"' ? "\"\"" : std::string(1, ch);
    }
    return out + "\"";
}

std::string TsvField(const std::string& s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
            // The backslash is escaped too, so that a tab and a literal backslash followed by t
            // stay distinct.
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::string TableCell(const std::string& s) {
    std::string out = TsvField(s);
    if (DisplayWidth(out) <= kTableCellWidth) {
        return out;
    }
    std::size_t chars = 0;
    std::size_t i = 0;
    for (; i < out.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(out[i]) & 0xC0) != 0x80;
        // Stopping at the first byte of character 48 keeps 47 whole characters, and the ellipsis
        // fills column 48.
        if (starts && ++chars == kTableCellWidth) {
            break;
        }
    }
    return out.substr(0, i) + "\xE2\x80\xA6";  // an ellipsis in the last column kept
}

void AppendRow(std::string* out, const std::vector<std::string>& cells, bool csv) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        *out += i == 0 ? "" : csv ? "," : "\t";
        *out += csv ? CsvField(cells[i]) : TsvField(cells[i]);
    }
    *out += "\n";
}

void AppendAligned(std::string* out, const std::vector<std::string>& headings,
                   const std::vector<std::vector<std::string>>& rows,
                   const std::vector<bool>& keptAlways) {
    // Rows and keptAlways are indexed without a check and need an entry for each heading.
    const std::size_t columns = headings.size();
    std::vector<std::size_t> width(columns, 0);
    std::vector<bool> shown(columns, false);
    for (std::size_t c = 0; c < columns; ++c) {
        shown[c] = keptAlways[c];
        width[c] = DisplayWidth(headings[c]);
        for (const auto& r : rows) {
            shown[c] = shown[c] || !r[c].empty();
            width[c] = std::max(width[c], DisplayWidth(r[c]));
        }
    }
    std::size_t last = columns;
    while (last > 0 && !shown[last - 1]) {
        --last;
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        *out += "  ";
        for (std::size_t c = 0; c < last; ++c) {
            if (!shown[c]) {
                continue;
            }
            *out += cells[c];
            // The width is the maximum over these same cells, so the subtraction cannot wrap. In a
            // column 3 wide, a one-character cell gets 3 - 1 + 2 = 4 spaces.
            if (c + 1 < last) {
                out->append(width[c] - DisplayWidth(cells[c]) + 2, ' ');
            }
        }
        // An empty cell in the last shown column leaves the padding before it behind.
        while (out->back() == ' ') {
            out->pop_back();
        }
        *out += "\n";
    };
    line(headings);
    for (const auto& r : rows) {
        line(r);
    }
}

}  // namespace xmptemporal::detail
