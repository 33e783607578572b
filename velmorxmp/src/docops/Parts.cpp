/*
 * Brings part names into one canonical text form and answers coverage and overlap questions on
 * that text alone. SplitChangedText and PartSet::Add normalize what they take in, while the
 * comparisons and the PartSet queries expect normalized input, because they match characters and
 * rely on the leading slash. PartSet::Add keeps the list minimal, so the queries can simply scan
 * it.
 */
#include "docops/Parts.hpp"

namespace vxmp::detail {

namespace {

bool IsTimeComponent(std::string_view c) {
    // substr stops at the end of the text, so a component shorter than five characters just
    // compares unequal.
    return c.substr(0, 5) == "time:";
}

// The next component of a normalized part at pos (just after a "/"); pos moves past it.
std::string_view NextComponent(std::string_view part, size_t* pos) {
    // In "/a/b", starting at 1, the calls give "a" with pos 3, then "b" with pos 5. A pos past the
    // size is what ends the loop in PartsOverlap.
    size_t start = *pos;
    size_t end = part.find('/', start);
    if (end == std::string_view::npos) {
        end = part.size();
    }
    *pos = end + 1;
    return part.substr(start, end - start);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string NormalizePart(std::string_view part) {
    std::string out;
    out.reserve(part.size() + 1);
    size_t pos = 0;
    while (pos < part.size()) {
        size_t end = part.find('/', pos);
        if (end == std::string_view::npos) {
            end = part.size();
        }
        if (end > pos) {
            out += '/';
            out.append(part.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    if (out.empty()) {
        out = "/";
    }
    return out;
}

bool PartCovers(std::string_view outer, std::string_view inner) {
    if (outer == "/") {
        return true;
    }
    if (inner.size() < outer.size() || inner.substr(0, outer.size()) != outer) {
        return false;
    }
    // The prefix must end at a component boundary, or "/content" would cover "/contents".
    return inner.size() == outer.size() || inner[outer.size()] == '/';
}

bool PartsOverlap(std::string_view a, std::string_view b) {
    if (a == "/" || b == "/") {
        return true;
    }
    size_t pa = 1;
    size_t pb = 1;
    while (pa <= a.size() && pb <= b.size()) {
        std::string_view ca = NextComponent(a, &pa);
        std::string_view cb = NextComponent(b, &pb);
        // Tested before the names are compared, since a time component differs from a sibling name
        // and still overlaps it, as "/content/time:0d250f25" does "/content/audio".
        if (IsTimeComponent(ca) || IsTimeComponent(cb)) {
            return true;  // a time range narrows the part before it to some of its time
        }
        if (ca != cb) {
            return false;
        }
    }
    return true;  // one ran out first: it covers the other
}

std::vector<std::string> SplitChangedText(std::string_view changed) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= changed.size()) {
        size_t end = changed.find(';', pos);
        if (end == std::string_view::npos) {
            end = changed.size();
        }
        std::string_view piece = changed.substr(pos, end - pos);
        while (!piece.empty() && IsBlank(piece.front())) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && IsBlank(piece.back())) {
            piece.remove_suffix(1);
        }
        if (!piece.empty()) {
            parts.push_back(NormalizePart(piece));
        }
        pos = end + 1;
    }
    return parts;
}

// With "/content/audio" and "/metadata" in the set, adding "/content" leaves "/metadata" and
// "/content"; adding "/content/audio" again then changes nothing.
void PartSet::Add(std::string_view part) {
    std::string p = NormalizePart(part);
    for (const std::string& have : parts_) {
        if (PartCovers(have, p)) {
            return;
        }
    }
    std::vector<std::string> kept;
    kept.reserve(parts_.size() + 1);
    for (std::string& have : parts_) {
        if (!PartCovers(p, have)) {
            kept.push_back(std::move(have));
        }
    }
    kept.push_back(std::move(p));
    parts_ = std::move(kept);
}

bool PartSet::Overlaps(std::string_view part) const {
    for (const std::string& have : parts_) {
        if (PartsOverlap(have, part)) {
            return true;
        }
    }
    return false;
}

bool PartSet::OverlapsAny(const std::vector<std::string>& parts) const {
    for (const std::string& p : parts) {
        if (Overlaps(p)) {
            return true;
        }
    }
    return false;
}

bool PartSet::ReachesOutsideMetadata() const {
    for (const std::string& have : parts_) {
        // "/" is not covered by "/metadata", so a change to the whole document counts as reaching
        // outside.
        if (!PartCovers("/metadata", have)) {
            return true;
        }
    }
    return false;
}

std::string PartSet::Joined() const {
    std::string out;
    for (const std::string& p : parts_) {
        if (!out.empty()) {
            out += ';';
        }
        out += p;
    }
    return out;
}

}  // namespace vxmp::detail
