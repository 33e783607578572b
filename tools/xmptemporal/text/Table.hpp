// Internal header of the xmptemporal tool, not API: the cells and lines of csv, tsv and
// aligned tables, whatever the rows hold.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace xmptemporal::detail {

// Characters on a terminal: UTF-8 sequences count once.
std::size_t DisplayWidth(const std::string& s);
// RFC 4180: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s);
// Backslash escapes keep every value on its line and in its column.
std::string TsvField(const std::string& s);
// A tsv field cut to the table's cell width, with an ellipsis.
std::string TableCell(const std::string& s);
// One csv or tsv line.
void AppendRow(std::string* out, const std::vector<std::string>& cells, bool csv);

// Rows of table cells (already made with TableCell) under their headings, in columns two
// spaces apart, each line indented by two and without trailing spaces. A column that is not
// kept always is left out when no row has a value there.
void AppendAligned(std::string* out, const std::vector<std::string>& headings,
                   const std::vector<std::vector<std::string>>& rows,
                   const std::vector<bool>& keptAlways);

}  // namespace xmptemporal::detail
