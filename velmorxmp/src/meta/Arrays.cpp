// TXMPMeta array members. Items are the array node's children, reached by index in constant
// time and appended at amortized constant cost.

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "common/XmlText.hpp"
#include "meta/MetaInternal.hpp"
#include "paths/Path.hpp"
#include "tree/Registry.hpp"

namespace vxmp {

namespace {

// Accepts 1 and up, or -1, so 0 and -2 are refused. The upper bound depends on the item count, so
// callers test that themselves once they have the array.
void CheckIndex(const char* call, const char* arrayName, XMP_Index index) {
    if (index < 1 && index != -1) {
        throw XMP_Error(kXMPErr_BadIndex, std::string(call) + ": index " + std::to_string(index) +
                                              " of '" + arrayName +
                                              "' must be at least 1, or -1 for the last item");
    }
}

[[noreturn]] void OutOfRange(const char* call, const char* arrayName, XMP_Index index,
                             size_t count) {
    throw XMP_Error(kXMPErr_BadIndex, std::string(call) + ": no item " + std::to_string(index) +
                                          " in '" + arrayName + "' (" + std::to_string(count) +
                                          " items)");
}

// The array node of a path, or null when absent; raises kXMPErr_BadXMP on another form.
Node* FindArray(const char* call, const MetaObject& obj, const char* schemaNS,
                const char* arrayName) {
    // A missing array and a node of the wrong form are kept apart: null lets the caller choose
    // between returning, raising and creating, while a struct or simple node raises.
    Node* node = FindNode(obj, schemaNS, arrayName);
    if (node && !node->IsArray()) {
        throw XMP_Error(kXMPErr_BadXMP,
                        std::string(call) + ": '" + arrayName + "' is not an array");
    }
    return node;
}

// A null value with a simple form becomes an empty string, and with a struct or array form it
// gives an item without a value. A value together with a struct or array form is refused, even if
// that value is "".
NodePtr MakeItem(MetaObject& obj, const char* call, const char* value, XMP_OptionBits form) {
    if (!value && (form & kXMP_PropCompositeMask) == 0) {
        value = "";
    }
    if (value && (form & kXMP_PropCompositeMask)) {
        throw XMP_Error(kXMPErr_BadOptions,
                        std::string(call) + ": an item value with a struct or array form");
    }
    // The item is not attached to an array yet. The returned pointer owns it until InsertChild or
    // AddChild takes it over, so an error in between frees it.
    NodePtr item = obj.NewNodeNamed(Registry::Get().RdfURI(), Text("li", 2), form);
    if (value) {
        obj.SetValue(item.get(), value);
    }
    return item;
}

}  // namespace

}  // namespace vxmp

using vxmp::Bound;
using vxmp::Guarded;
using vxmp::Node;

bool TXMPMeta::GetArrayItem(const char* schemaNS, const char* arrayName, XMP_Index itemIndex,
                            std::string* itemValue, XMP_OptionBits* options) const {
    return Guarded("GetArrayItem", [&] {
        vxmp::NeedProperty("GetArrayItem", schemaNS, arrayName, "arrayName");
        vxmp::CheckIndex("GetArrayItem", arrayName, itemIndex);
        const Node* array =
            vxmp::FindArray("GetArrayItem", Bound(obj_, "GetArrayItem"), schemaNS, arrayName);
        // The empty test must come first, since -1 would otherwise reach back() on an empty list.
        // -1 is ruled out before the cast because it would become a huge unsigned number. Index 3
        // of a two-item array returns false instead of raising.
        if (!array || array->Children().empty() ||
            (itemIndex != -1 && static_cast<size_t>(itemIndex) > array->Children().size())) {
            return false;
        }
        const Node& item =
            itemIndex == -1 ? *array->Children().back() : *array->Children()[itemIndex - 1];
        vxmp::Report(item, itemValue, options);
        return true;
    });
}

void TXMPMeta::SetArrayItem(const char* schemaNS, const char* arrayName, XMP_Index itemIndex,
                            const char* itemValue, XMP_OptionBits options) {
    Guarded("SetArrayItem", [&] {
        const char* call = "SetArrayItem";
        vxmp::NeedProperty(call, schemaNS, arrayName, "arrayName");
        vxmp::CheckIndex(call, arrayName, itemIndex);
        // The placement bits say where the item goes, not what it is, so they are split off here
        // and kept out of the form that CheckSetOptions sees.
        const XMP_OptionBits where = options & (kXMP_InsertBeforeItem | kXMP_InsertAfterItem);
        if (where == (kXMP_InsertBeforeItem | kXMP_InsertAfterItem)) {
            throw XMP_Error(kXMPErr_BadOptions, "SetArrayItem: insert before and after together");
        }
        XMP_OptionBits form = vxmp::CheckSetOptions(call, options & ~where);
        if (itemValue) {
            vxmp::CheckXmlText(call, "the item value", itemValue);
        }
        vxmp::MetaObject& obj = Bound(obj_, call);
        Node* array = vxmp::FindArray(call, obj, schemaNS, arrayName);
        // The array must already exist. Unlike AppendArrayItem, this call has no array form from
        // which to create one.
        if (!array) {
            throw XMP_Error(kXMPErr_BadXMP,
                            std::string("SetArrayItem: no array '") + arrayName + "'");
        }
        const size_t count = array->Children().size();
        // For -1, pos is the last item, so insert-before places the new item just ahead of it and
        // insert-after places it at the end.
        size_t pos = itemIndex == -1 ? count : static_cast<size_t>(itemIndex);  // 1-based
        // With no items, -1 names nothing to replace or to insert before. Insert-after is still
        // allowed: pos is 0 and the item becomes the first one.
        if (itemIndex == -1 && count == 0 && where != kXMP_InsertAfterItem) {
            vxmp::OutOfRange(call, arrayName, itemIndex, count);
        }
        // One past the end is accepted as an append, so in a three-item array index 4 adds a
        // fourth item and index 5 raises. Insert-before needs an existing item, so it refuses
        // index 4 too.
        if (pos > count + 1 || (pos == count + 1 && where == kXMP_InsertBeforeItem)) {
            vxmp::OutOfRange(call, arrayName, itemIndex, count);
        }
        // Without a placement bit, an index within the array replaces that item's value in place;
        // index count + 1 falls through to the insertion below.
        if (where == 0 && pos <= count) {
            Node* item = array->Children()[pos - 1];
            std::string path = vxmp::ItemPath(call, arrayName, static_cast<XMP_Index>(pos));
            // Replacing a simple item needs a value, whereas a newly inserted one may pass null,
            // which MakeItem turns into an empty string.
            if (!itemValue && (form & kXMP_PropCompositeMask) == 0) {
                throw XMP_Error(kXMPErr_BadParam,
                                "SetArrayItem: null itemValue for '" + path + "'");
            }
            vxmp::AssignValue(obj, call, path.c_str(), item, false, itemValue, form);
            return;
        }
        vxmp::NodePtr item = vxmp::MakeItem(obj, call, itemValue, form);
        // With three items, before 2 gives 1, after 2 gives 2, and a plain index 4 gives min(4, 3)
        // = 3, the end. The subtraction cannot wrap, because insert-before on an empty array has
        // already been refused.
        size_t at = where == kXMP_InsertBeforeItem ? pos - 1 : std::min(pos, count);  // 0-based
        obj.InsertChild(array, at, std::move(item));
    });
}

void TXMPMeta::AppendArrayItem(const char* schemaNS, const char* arrayName,
                               XMP_OptionBits arrayOptions, const char* itemValue,
                               XMP_OptionBits itemOptions) {
    Guarded("AppendArrayItem", [&] {
        const char* call = "AppendArrayItem";
        vxmp::NeedProperty(call, schemaNS, arrayName, "arrayName");
        // An arrayForm of 0 means the caller expects the array to exist; a nonzero form must be an
        // array form, and is used either to create the array or to check the existing one.
        XMP_OptionBits arrayForm = vxmp::CheckSetOptions(call, arrayOptions);
        if (arrayForm != 0 && !(arrayForm & kXMP_PropValueIsArray)) {
            throw XMP_Error(kXMPErr_BadOptions, std::string(call) + ": arrayOptions of '" +
                                                    arrayName + "' are not an array form");
        }
        XMP_OptionBits itemForm = vxmp::CheckSetOptions(call, itemOptions);
        if (itemValue) {
            vxmp::CheckXmlText(call, "the item value", itemValue);
        }
        vxmp::MetaObject& obj = Bound(obj_, call);
        // Built before the array is looked up or created, so a bad mix of value and form raises
        // without leaving a new empty array in the tree.
        vxmp::NodePtr item = vxmp::MakeItem(obj, call, itemValue, itemForm);
        Node* array = vxmp::FindArray(call, obj, schemaNS, arrayName);
        if (!array) {
            if (arrayForm == 0) {
                throw XMP_Error(kXMPErr_BadOptions, std::string(call) + ": no array '" + arrayName +
                                                        "' and no array form to create it");
            }
            array = vxmp::FindOrCreateNode(obj, schemaNS, arrayName, arrayForm);
        } else if (arrayForm != 0 && (array->options & kXMP_PropArrayFormMask) !=
                                         (arrayForm & kXMP_PropArrayFormMask)) {
            throw XMP_Error(kXMPErr_BadXMP, std::string(call) + ": '" + arrayName +
                                                "' exists with another array form");
        }
        obj.AddChild(array, std::move(item));
    });
}

void TXMPMeta::DeleteArrayItem(const char* schemaNS, const char* arrayName, XMP_Index itemIndex) {
    Guarded("DeleteArrayItem", [&] {
        const char* call = "DeleteArrayItem";
        vxmp::NeedProperty(call, schemaNS, arrayName, "arrayName");
        vxmp::CheckIndex(call, arrayName, itemIndex);
        vxmp::MetaObject& obj = Bound(obj_, call);
        Node* array = vxmp::FindArray(call, obj, schemaNS, arrayName);
        // Deleting from an absent array does nothing, but an index beyond the end of an existing
        // array raises below.
        if (!array) {
            return;
        }
        const size_t count = array->Children().size();
        // Also catches -1 on an empty array, where count - 1 would wrap around to a huge position.
        if (count == 0 || (itemIndex != -1 && static_cast<size_t>(itemIndex) > count)) {
            vxmp::OutOfRange(call, arrayName, itemIndex, count);
        }
        // Turns the 1-based index into a 0-based position: in a four-item array, -1 gives 3 and
        // index 1 gives 0.
        size_t at = itemIndex == -1 ? count - 1 : static_cast<size_t>(itemIndex) - 1;
        obj.DeleteChild(array, at);
    });
}

XMP_Index TXMPMeta::CountArrayItems(const char* schemaNS, const char* arrayName) const {
    return Guarded("CountArrayItems", [&] {
        vxmp::NeedProperty("CountArrayItems", schemaNS, arrayName, "arrayName");
        const Node* array =
            vxmp::FindArray("CountArrayItems", Bound(obj_, "CountArrayItems"), schemaNS, arrayName);
        // An absent array and an empty one both count 0, so the result cannot tell them apart; a
        // node that is not an array raises in FindArray.
        return array ? static_cast<XMP_Index>(array->Children().size()) : 0;
    });
}
