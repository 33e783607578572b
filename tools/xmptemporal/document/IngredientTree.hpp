// Internal header of the xmptemporal tool, not API: a document's ingredients as a tree of
// who holds whom, and the items of its pantry, as the library reads them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <teshtemporalxmp/XMP_internalIngredient.hpp>
#include <velmorxmp/TXMPMeta.hpp>

namespace xmptemporal {

// Below this many levels the tree is not followed further: no real composition nests that
// deep, and the rows would run off any screen.
constexpr std::size_t kMaxIngredientDepth = 1000;

struct IngredientNode {
    IngredientNode(std::string key, const teshtemporalxmp::XMP_internalIngredient& record)
        : key(std::move(key)), record(record) {}

    std::string key;  // its key in its holder's ingredient list
    teshtemporalxmp::XMP_internalIngredient record;
    std::string pantryPath;  // where the document's pantry keeps its copy ("Pantry[2]")
    // Why its own ingredients are not below it, when they are not.
    enum class Stop {
        None,
        Missing,      // no copy in the pantry
        Cycle,        // it holds, directly or not, a document above it
        ListedAbove,  // placed again: its ingredients are under its first row
        TooDeep,      // kMaxIngredientDepth levels down
    } stop = Stop::None;
    std::vector<IngredientNode> children;
};
const char* StopText(IngredientNode::Stop stop);

struct PantryItem {
    int index = 0;     // in xmpMM:Pantry, 1-based
    std::string path;  // "Pantry[2]"
    std::string instanceID;
    std::string documentID;
    std::string title;  // dc:title, x-default
    std::size_t tracks = 0;
    std::size_t markers = 0;
    std::size_t ingredients = 0;
    std::size_t pantryItems = 0;  // its own xmpMM:Pantry, which the collector never reads
    // Instance IDs of the documents whose ingredient lists name it: the document itself or
    // other items.
    std::vector<std::string> placedBy;
};

struct IngredientTree {
    std::string instanceID;
    std::string documentID;
    std::string title;
    std::vector<IngredientNode> ingredients;
    std::vector<PantryItem> pantry;
};

// Reads the document's ingredient list, then follows each ingredient's instance ID into the
// pantry and that copy's own ingredients, as the collector does: every copy is looked up in
// the document's own pantry. Library and engine errors pass out as they are.
void ReadIngredientTree(const TXMPMeta& meta, IngredientTree* tree);

}  // namespace xmptemporal
