#pragma once
// Internal to the engine; not installed.
//
// Part names of the change bookkeeping: a hierarchy of components under a leading "/"
// ("/", "/metadata", "/content", "/content/audio"). A part covers its descendants, so
// "/" covers everything and "/content" covers "/content/audio"; siblings are disjoint.

#include <string>
#include <string_view>
#include <vector>

namespace vxmp::detail {

// Adds the leading "/" when missing and drops empty components: "content/" and
// "//content" both become "/content"; "" becomes "/".
std::string NormalizePart(std::string_view part);

// Whether outer covers inner (equal parts cover each other). Both normalized.
bool PartCovers(std::string_view outer, std::string_view inner);

// Whether one part covers the other. A time component ("/content/audio/time:0d250f25",
// or "/time:0d250f25" alone for every part) limits the part before it to a time range;
// ranges are taken to intersect without being compared: a change reported too broadly is
// harmless, one reported too narrowly is not. Both normalized.
bool PartsOverlap(std::string_view a, std::string_view b);

// Splits a stEvt:changed text on ";", trims blanks around each piece, drops empty pieces
// and normalizes the rest.
std::vector<std::string> SplitChangedText(std::string_view changed);

// A set of normalized parts in which no part covers another, in order of first noting.
class PartSet {
  public:
    // Nothing happens when a part of the set covers it; parts it covers leave the set.
    void Add(std::string_view part);
    void Clear() { parts_.clear(); }
    bool Empty() const { return parts_.empty(); }
    const std::vector<std::string>& Parts() const { return parts_; }

    bool Overlaps(std::string_view part) const;
    bool OverlapsAny(const std::vector<std::string>& parts) const;
    // Whether some part lies outside "/metadata" (so the content changed).
    bool ReachesOutsideMetadata() const;
    // The parts joined with ";" (the stEvt:changed form).
    std::string Joined() const;

  private:
    std::vector<std::string> parts_;
};

}  // namespace vxmp::detail
