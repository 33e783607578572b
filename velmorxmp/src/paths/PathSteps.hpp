#pragma once
// Internal to the engine; not installed.
//
// A path text broken into steps. Parsing checks the whole text, its prefixes and its
// schema before anything is looked up, so that no caller acts on half a path.

#include <string>
#include <string_view>
#include <vector>

#include <velmorxmp/XMP_Const.hpp>

namespace vxmp {

enum class StepKind {
    kField,          // first step or "/prefix:name"
    kQualifier,      // "/?prefix:name"
    kIndex,          // "[N]", N >= 1
    kLast,           // "[last()]"
    kLangSelector,   // "[?xml:lang=\"x-default\"]"
    kQualSelector,   // "[?prefix:name=\"value\"]", any other qualifier
    kFieldSelector,  // "[prefix:field=\"value\"]"
};

struct PathStep {
    StepKind kind = StepKind::kField;
    const std::string* ns = nullptr;  // interned; fields, qualifiers and selectors
    std::string_view name;            // views the path text
    XMP_Index index = 0;              // kIndex
    std::string value;                // selectors, quotes removed
    size_t end = 0;                   // offset just past the step in the path text
};

struct ParsedPath {
    const std::string* schema = nullptr;  // interned schema URI
    std::vector<PathStep> steps;          // steps[0] is the top-level property
};

// Raises kXMPErr_BadParam on null texts, kXMPErr_BadSchema on an unregistered schema, an
// unknown prefix or a first-step prefix of another namespace, kXMPErr_BadPath otherwise.
void ParsePath(const char* schemaNS, const char* path, ParsedPath* out);

// Raises the error of a path that parses but cannot be followed (id and reason).
[[noreturn]] void PathError(XMP_Int32 id, const char* path, const std::string& reason);

// Options with the implied array bits added (alt-text is an Alt, an Alt is ordered, ...) and
// only the form and URI bits kept.
XMP_OptionBits NormalizeForm(XMP_OptionBits options);

// Case-insensitive ASCII comparison, as language tags compare.
bool SameLang(std::string_view a, std::string_view b);

}  // namespace vxmp
