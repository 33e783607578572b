/*
 * Builds the tree of ingredients and the table of pantry items for one document. Walker's
 * constructor indexes the pantry by instance ID, then Run reads the document, fills the tree by
 * recursion, and completes each pantry item with its counts and the documents that place it. Every
 * pantry copy is extracted and read once, on first need, and kept in a cache that the tree and the
 * table share. Sets of the instance IDs above and of the items already expanded keep the recursion
 * finite and the tree small.
 */
#include "document/IngredientTree.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/XMP_Const.hpp>

namespace xmptemporal {

namespace {

using teshtemporalxmp::XMP_internalIngredient;
using teshtemporalxmp::XMPDocOpsTemporal;

using List = std::vector<std::pair<std::string, XMP_internalIngredient>>;

std::string FieldOf(const XMP_internalIngredient& record,
                    XMP_internalIngredient::_ingredientFieldEnum field) {
    std::string text;
    record.GetIngredientField(&text, field);
    return text;
}

std::string Title(const TXMPMeta& meta) {
    std::string lang, title;
    meta.GetLocalizedText(kXMP_NS_dc, "title", "", "x-default", &lang, &title, nullptr);
    return title;
}

// What one document holds, as the library reads it.
struct Held {
    List ingredients;
    std::size_t tracks = 0;
    std::size_t markers = 0;
    std::size_t pantryItems = 0;
    std::string title;
    std::string documentID;
};

// Lists are read by a document object of their own on a handle sharing meta.
Held Read(TXMPMeta meta) {
    Held held;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "");
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t) {
        ++held.tracks;
        held.markers += t->GetMarkers().size();
    }
    for (auto i = doc.IngredientListIteratorBegin(); i != doc.IngredientListIteratorEnd(); ++i) {
        // Copied out, because the document object that owns the list ends with this function.
        held.ingredients.emplace_back(i->first, i->second);
    }
    held.pantryItems = static_cast<std::size_t>(meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry"));
    held.title = Title(meta);
    meta.GetProperty(kXMP_NS_xmpMM, "DocumentID", &held.documentID, nullptr);
    return held;
}

class Walker {
  public:
    // Keeps a reference to base and a pointer to tree, so both must outlive the Walker. Pantry
    // rows are made here with path and ID only; Run fills in the rest.
    Walker(const TXMPMeta& base, IngredientTree* tree) : base_(base), tree_(tree) {
        base.GetProperty(kXMP_NS_xmpMM, "InstanceID", &tree->instanceID, nullptr);
        // The first item of an instance ID is the one the collector reads.
        const XMP_Index count = base.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
        for (XMP_Index i = 1; i <= count; ++i) {
            std::string path, id;
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", i, &path);
            base.GetStructField(kXMP_NS_xmpMM, path.c_str(), kXMP_NS_xmpMM, "InstanceID", &id,
                                nullptr);
            // emplace leaves an existing entry alone. If Pantry[1] and Pantry[3] carry the same
            // ID, it leads to Pantry[1], while both still get a row in the table.
            pathOf_.emplace(id, path);
            PantryItem item;
            item.index = static_cast<int>(i);
            item.path = path;
            item.instanceID = id;
            tree->pantry.push_back(item);
        }
    }

    void Run() {
        const Held base = Read(base_);
        tree_->documentID = base.documentID;
        tree_->title = base.title;
        // Must be done before Fill, so that an ingredient naming the document itself is seen as a
        // cycle.
        above_.insert(tree_->instanceID);
        Fill(base.ingredients, 0, &tree_->ingredients);
        for (PantryItem& item : tree_->pantry) {
            // Goes over every item, including those no ingredient names, which Fill never reached;
            // the others come from the cache.
            const Held& held = Copy(item.path);
            item.documentID = held.documentID;
            item.title = held.title;
            item.tracks = held.tracks;
            item.markers = held.markers;
            item.ingredients = held.ingredients.size();
            item.pantryItems = held.pantryItems;
        }
        // Who names each item: the document, then the items in pantry order.
        std::map<std::string, std::vector<std::string>> placedBy;
        const auto note = [&](const std::string& holder, const List& list) {
            for (const auto& entry : list) {
                const auto found = pathOf_.find(
                    FieldOf(entry.second, XMP_internalIngredient::kIngredientField_InstanceID));
                if (found == pathOf_.end()) {
                    continue;
                }
                std::vector<std::string>& holders = placedBy[found->second];
                // A holder that places an item several times is named once. The search through the
                // vector keeps the order in which holders were met, which a set would lose.
                if (std::find(holders.begin(), holders.end(), holder) == holders.end()) {
                    holders.push_back(holder);
                }
            }
        };
        note(tree_->instanceID, base.ingredients);
        for (const PantryItem& item : tree_->pantry) {
            note(item.instanceID, Copy(item.path).ingredients);
        }
        for (PantryItem& item : tree_->pantry) {
            // An item nobody names gets an empty list, and so does a later item with a repeated
            // instance ID, since the index leads to the first.
            item.placedBy = placedBy[item.path];
        }
    }

  private:
    // The reference returned stays valid while more copies are added, because inserting into a
    // std::map does not move its elements. Fill depends on this: it walks one copy's list while
    // deeper levels add others.
    const Held& Copy(const std::string& path) {
        auto found = copies_.find(path);
        if (found == copies_.end()) {
            TXMPMeta copy;
            XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&copy, base_, path.c_str());
            found = copies_.emplace(path, Read(copy)).first;
        }
        return found->second;
    }

    void Fill(const List& list, std::size_t depth, std::vector<IngredientNode>* out) {
        for (const auto& [key, record] : list) {
            out->emplace_back(key, record);
            // Holds only until the next emplace_back on out, which may move the nodes. The
            // recursion below grows node.children and not out, so it is good for the whole pass.
            IngredientNode& node = out->back();
            const std::string id =
                FieldOf(record, XMP_internalIngredient::kIngredientField_InstanceID);
            const auto found = pathOf_.find(id);
            // Tested before the missing case: the document's own ID need not be in its pantry, and
            // would otherwise be shown as missing.
            if (above_.count(id) != 0) {
                node.stop = IngredientNode::Stop::Cycle;
                node.pantryPath = found == pathOf_.end() ? std::string() : found->second;
                continue;
            }
            if (found == pathOf_.end()) {
                node.stop = IngredientNode::Stop::Missing;
                continue;
            }
            node.pantryPath = found->second;
            const Held& held = Copy(node.pantryPath);
            // A copy without ingredients needs no stop reason, and leaving before expanded_ is
            // touched means a second placing of it is not marked as listed above.
            if (held.ingredients.empty()) {
                continue;
            }
            // The document's own list is depth 0, so with a limit of 1000 the deepest list filled
            // is at depth 999. Coming before the insertion below, this leaves an item stopped here
            // free to be expanded at a shallower place later.
            if (depth + 1 >= kMaxIngredientDepth) {
                node.stop = IngredientNode::Stop::TooDeep;
                continue;
            }
            // Each item's ingredients are written out once in the whole tree. Without this, items
            // that each place the next one twice would double the rows at every level.
            if (!expanded_.insert(node.pantryPath).second) {
                node.stop = IngredientNode::Stop::ListedAbove;
                continue;
            }
            // Present only while the levels below are filled, so above_ always describes the
            // current branch. The ID was not in the set, as checked above, so the erase removes
            // just this entry, and a sibling with the same ID is not taken for a cycle.
            above_.insert(id);
            Fill(held.ingredients, depth + 1, &node.children);
            above_.erase(id);
        }
    }

    const TXMPMeta& base_;
    IngredientTree* tree_;
    std::map<std::string, std::string> pathOf_;  // instance ID to its first pantry item
    std::map<std::string, Held> copies_;         // by pantry path
    std::set<std::string> expanded_;             // pantry paths whose ingredients are listed
    std::set<std::string> above_;                // instance IDs of the levels above
};

}  // namespace

const char* StopText(IngredientNode::Stop stop) {
    switch (stop) {
        case IngredientNode::Stop::None:
            return "";
        case IngredientNode::Stop::Missing:
            return "not in the pantry";
        case IngredientNode::Stop::Cycle:
            return "holds a document above it; not followed";
        case IngredientNode::Stop::ListedAbove:
            return "placed again; its ingredients are listed above";
        case IngredientNode::Stop::TooDeep:
            return "nested too deep; not followed";
    }
    // Reached only for a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new reason is left out.
    return "";
}

// Rows and nodes are appended to what tree holds, so it should come in empty.
void ReadIngredientTree(const TXMPMeta& meta, IngredientTree* tree) {
    Walker walker(meta, tree);
    walker.Run();
}

}  // namespace xmptemporal
