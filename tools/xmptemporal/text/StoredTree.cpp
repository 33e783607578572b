/*
 * Turns a pre-order walk of an engine subtree into one ordered JSON value. Each Add shapes its
 * node through Core, finds the parent on the stack of open nodes and hangs the node there through
 * Place. The stack holds raw pointers into root_, so the root has to come first, parents before
 * children, and a node's qualifiers before its children. The prefixes of field and qualifier names
 * are gathered on the way.
 */
#include "text/StoredTree.hpp"

#include <utility>

namespace xmptemporal {

namespace {

bool IsStepStart(char c) {
    return c == '/' || c == '[';
}

}  // namespace

std::string PrefixOf(const std::string& qualifiedName) {
    const std::size_t from = !qualifiedName.empty() && qualifiedName[0] == '?' ? 1 : 0;
    const std::size_t colon = qualifiedName.find(':', from);
    return colon == std::string::npos ? std::string() : qualifiedName.substr(from, colon - from);
}

StoredTreeBuilder::StoredTreeBuilder(std::string rootPath) : rootPath_(std::move(rootPath)) {}

bool StoredTreeBuilder::Holds(const std::string& path) const {
    // The character after the root path must begin a step, so the root a:b holds a:b[1] and
    // a:b/c:d but not a:bc.
    return path.size() >= rootPath_.size() && path.compare(0, rootPath_.size(), rootPath_) == 0 &&
           (path.size() == rootPath_.size() || IsStepStart(path[rootPath_.size()]));
}

Json StoredTreeBuilder::Core(const std::string& value, XMP_OptionBits options,
                             const char** arrayKey) {
    *arrayKey = nullptr;
    if (options & kXMP_PropValueIsStruct) {
        return Json::object();
    }
    // Alternate is tested before ordered, so an array with both bits becomes rdf:Alt.
    if (options & kXMP_PropValueIsArray) {
        *arrayKey = (options & kXMP_PropArrayIsAlternate) ? "rdf:Alt"
                    : (options & kXMP_PropArrayIsOrdered) ? "rdf:Seq"
                                                          : "rdf:Bag";
        Json array = Json::object();
        array[*arrayKey] = Json::array();
        return array;
    }
    if (options & kXMP_PropValueIsURI) {
        return Json{{"rdf:resource", value}};
    }
    return Json(value);
}

void StoredTreeBuilder::NotePrefix(const std::string& qualifiedName) {
    const std::string prefix = PrefixOf(qualifiedName);
    if (!prefix.empty()) {
        prefixes_.insert(prefix);
    }
}

Json* StoredTreeBuilder::Place(Open& parent, const std::string& step, Json node) {
    if (step[0] == '?') {
        // Qualifiers come before children, so the wrapper already holds only rdf:value.
        NotePrefix(step);
        Json& wrapper = *parent.node;
        wrapper[step] = std::move(node);
        return &wrapper[step];
    }
    // The inner node is looked up afresh because adding qualifiers to the wrapper may move its
    // members in memory.
    Json* container = parent.wrapped ? &(*parent.node)["rdf:value"] : parent.node;
    if (parent.arrayKey != nullptr) {
        Json& items = (*container)[parent.arrayKey];
        items.push_back(std::move(node));
        return &items.back();
    }
    NotePrefix(step);
    (*container)[step] = std::move(node);
    return &(*container)[step];
}

void StoredTreeBuilder::Add(const std::string& path, const std::string& value,
                            XMP_OptionBits options) {
    const char* arrayKey = nullptr;
    Json core = Core(value, options, &arrayKey);
    const bool wrapped = (options & kXMP_PropHasQualifiers) != 0;
    if (wrapped) {
        Json w = Json::object();
        w["rdf:value"] = std::move(core);
        core = std::move(w);
    }
    if (open_.empty()) {
        last_ = path;
        root_ = std::move(core);
        open_.push_back(Open{path.size(), &root_, wrapped, arrayKey});
        return;
    }
    // Pre-order: the parent is the nearest open node whose path starts this one.
    while (open_.size() > 1 &&
           !(path.size() > open_.back().pathLength && IsStepStart(path[open_.back().pathLength]) &&
             path.compare(0, open_.back().pathLength, last_, 0, open_.back().pathLength) == 0)) {
        // Every open path is a prefix of last_, so one stored string serves the comparison at each
        // level. With a:b as the root, a:b/e:f after a:b/c:d closes c:d and stops at a:b.
        open_.pop_back();
    }
    Open& parent = open_.back();
    std::string step = path.substr(parent.pathLength);
    if (step[0] == '/') {
        step.erase(0, 1);
    }
    Json* placed = Place(parent, step, std::move(core));
    // Qualifiers are not opened, so the next path is still matched against the node they belong
    // to.
    if (step[0] != '?') {
        open_.push_back(Open{path.size(), placed, wrapped, arrayKey});
        last_ = path;
    }
}

}  // namespace xmptemporal
