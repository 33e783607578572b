// TXMPMeta::ApplyTemplate: top-level properties of a working object compared with a
// template's by namespace and name. The result is built on a copy and swapped in whole, so
// a failure leaves the working object as it was.

#include <velmorxmp/TXMPMeta.hpp>

#include <cstring>

#include "common/Guard.hpp"
#include "meta/MetaInternal.hpp"
#include "tree/Registry.hpp"

using vxmp::Bound;
using vxmp::Guarded;
using vxmp::Node;

namespace {

const char kCall[] = "ApplyTemplate";

struct Internal {
    const char* ns;
    const char* name;
};

// Bookkeeping the engine and the document operations maintain; templates leave them alone
// unless asked.
const Internal kInternal[] = {
    {kXMP_NS_xmpMM, "DocumentID"},
    {kXMP_NS_xmpMM, "InstanceID"},
    {kXMP_NS_xmpMM, "OriginalDocumentID"},
    {kXMP_NS_xmpMM, "History"},
    {kXMP_NS_xmpMM, "DerivedFrom"},
    {kXMP_NS_xmpMM, "Ingredients"},
    {kXMP_NS_xmpMM, "Pantry"},
    {kXMP_NS_xmpMM, "Manifest"},
    {kXMP_NS_xmp, "MetadataDate"},
    {kXMP_NS_xmp, "ModifyDate"},
    {kXMP_NS_xmp, "CreatorTool"},
    {kXMP_NS_dc, "format"},
};

// ns is dereferenced, so the URI is compared with the table by its text. Both parts must match: a
// "format" in another namespace is not internal.
bool IsInternal(const Node& prop) {
    for (const Internal& i : kInternal) {
        if (*prop.ns == i.ns && prop.Name() == i.name) {
            return true;
        }
    }
    return false;
}

// Empty means no text for a simple node and no children for a struct or array; an array holding
// one empty item is not empty.
bool IsEmpty(const Node& prop) {
    return prop.IsSimple() ? prop.Value().empty() : prop.Children().empty();
}

// Matches by namespace and name alone; form and value do not count. A missing schema gives null
// just as a missing property does.
Node* FindTop(const vxmp::MetaObject& obj, const Node& like) {
    const Node* schema = obj.FindSchema(like.ns);
    return schema ? schema->FindChild(like.ns, like.Name()) : nullptr;
}

}  // namespace

// Runs in three passes over a clone: clear what the template lacks, merge the template in, drop
// emptied schemas. The template is only read until the final swap, so it may even be the same
// object as the working one.
void TXMPMeta::ApplyTemplate(TXMPMeta* workingXMP, const TXMPMeta& templateXMP,
                             XMP_OptionBits actions) {
    Guarded(kCall, [&] {
        vxmp::Registry::Get().RequireInitialized();
        if (!workingXMP) {
            throw XMP_Error(kXMPErr_BadParam, "Null working SXMPMeta pointer");
        }
        const XMP_OptionBits known =
            kXMPTemplate_ClearUnnamedProperties | kXMPTemplate_ReplaceExistingProperties |
            kXMPTemplate_IncludeInternalProperties | kXMPTemplate_AddNewProperties |
            kXMPTemplate_ReplaceWithDeleteEmpty;
        if (actions & ~known) {
            throw XMP_Error(kXMPErr_BadOptions, std::string(kCall) + ": unknown action bits " +
                                                    std::to_string(actions & ~known));
        }
        vxmp::MetaObject& working = Bound(workingXMP->obj_, kCall);
        const vxmp::MetaObject& templ = Bound(templateXMP.obj_, kCall);
        const bool includeInternal = (actions & kXMPTemplate_IncludeInternalProperties) != 0;
        const bool deleteEmpty = (actions & kXMPTemplate_ReplaceWithDeleteEmpty) != 0;
        // Deleting on empty includes replacing: with just that bit set, nonempty template
        // properties still overwrite existing ones.
        const bool replace = deleteEmpty || (actions & kXMPTemplate_ReplaceExistingProperties);
        const bool add = (actions & kXMPTemplate_AddNewProperties) != 0;

        std::shared_ptr<vxmp::MetaObject> result = working.Clone();
        if (actions & kXMPTemplate_ClearUnnamedProperties) {
            for (Node* schema : result->Root().Children()) {
                // Counts down because a deletion shifts the later positions, while those still to
                // visit keep theirs. An xmpMM History that the template lacks survives unless
                // internal properties are included.
                for (size_t i = schema->Children().size(); i-- > 0;) {
                    const Node& p = *schema->Children()[i];
                    if ((includeInternal || !IsInternal(p)) && !FindTop(templ, p)) {
                        result->DeleteChild(schema, i);
                    }
                }
            }
        }
        for (const Node* tschema : templ.Root().Children()) {
            for (const Node* tprop : tschema->Children()) {
                if (!includeInternal && IsInternal(*tprop)) {
                    continue;
                }
                Node* have = FindTop(*result, *tprop);
                if (!have) {
                    // With deleteEmpty set, an empty template property stands for removal, so one
                    // that is not there is not added either.
                    if (add && !(deleteEmpty && IsEmpty(*tprop))) {
                        result->AddChild(result->FindOrAddSchema(tprop->ns), result->Copy(*tprop));
                    }
                } else if (deleteEmpty && IsEmpty(*tprop)) {
                    result->DeleteChild(have->parent, have->parent->ChildPosition(have));
                } else if (replace) {
                    Node* schema = have->parent;
                    result->ReplaceChild(schema, schema->ChildPosition(have), result->Copy(*tprop));
                }
            }
        }
        // The passes above can leave a schema node without properties. It is removed only now,
        // because the clearing pass loops over the root's children and taking one out there would
        // disturb that loop.
        Node* root = &result->Root();
        for (size_t i = root->Children().size(); i-- > 0;) {
            if (root->Children()[i]->Children().empty()) {
                result->DeleteChild(root, i);
            }
        }
        // The trees are exchanged inside the same object, so other handles to it see the result
        // too.
        working.SwapTree(*result);
    });
}
