// Internal header of the xmptemporal tool, not API: JSON text assembled piece by piece, so
// that long lists are dumped an item at a time and never sit in memory as one tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/StoredTree.hpp"

namespace xmptemporal::detail {

// Texts that are not UTF-8 never stop the output: they are written with replacement
// characters.
std::string Dump(const Json& j, int indent);

// The seconds of a time in ticks; null for the open end.
Json Seconds(std::int64_t ticks);

// A value dumped at indent 2 as it reads `depth` levels down: every line after the first gets
// the deeper indentation (a dump holds no newline but its own, since strings escape theirs).
void AppendIndented(std::string* out, const std::string& dump, std::size_t depth);

// Dumps appended to one string, each as Dump gives it, without a string of its own for each
// dump and a second copy to indent it.
class JsonAppender {
  public:
    explicit JsonAppender(std::string* out);
    // j as AppendIndented(out, Dump(j, 2), depth) gives it.
    void Indented(const Json& j, std::size_t depth);
    // j as Dump(j, -1) gives it.
    void Compact(const Json& j);

  private:
    std::string* out_;
    nlohmann::detail::serializer<Json> s_;
};

// A value dumped at `depth` whose last member is an empty array, and what follows that array:
// the items go between the two.
struct Around {
    std::string before;  // through the array's "["
    std::string after;   // its "]" and what follows
};
Around Split(const std::string& dump, std::size_t depth);

}  // namespace xmptemporal::detail
