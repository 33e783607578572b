// Language alternatives: alt-text arrays whose items carry an xml:lang qualifier. Languages
// compare without regard to case and are stored in lower case; "x-default" is kept first.

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "common/XmlText.hpp"
#include "meta/MetaInternal.hpp"
#include "paths/Path.hpp"
#include "paths/PathSteps.hpp"
#include "tree/Registry.hpp"

using vxmp::Bound;
using vxmp::Guarded;
using vxmp::Node;

namespace {

const char kDefaultLang[] = "x-default";

const Node* LangQualifier(const Node& item) {
    // Only the first qualifier is examined, so the functions here rely on xml:lang standing at the
    // front of the list. Namespaces are compared by address, not by text.
    const Node* q = item.Qualifiers().empty() ? nullptr : item.Qualifiers().front();
    return q && q->ns == vxmp::Registry::Get().XmlURI() && q->Name() == "lang" ? q : nullptr;
}

// The view points into the node's value and must not be used after that value changes. An item
// without a language gives an empty view.
std::string_view LangOf(const Node& item) {
    const Node* q = LangQualifier(item);
    return q ? std::string_view(q->Value()) : std::string_view();
}

std::string Lower(const char* lang) {
    std::string out(lang);
    for (char& c : out) {
        // Changes ASCII letters alone and does not depend on the locale: "en-US" becomes "en-us".
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

Node* FindLang(const Node& array, std::string_view lang) {
    for (Node* item : array.Children()) {
        if (vxmp::SameLang(LangOf(*item), lang)) {
            return item;
        }
    }
    return nullptr;
}

// The generic language matches itself and its regional forms ("en" matches "en-GB").
Node* FindGeneric(const Node& array, std::string_view generic) {
    // The first match in array order wins, so "en-GB" placed before "en" is returned for "en". The
    // hyphen test keeps "en" from matching a longer code such as "eng".
    for (Node* item : array.Children()) {
        std::string_view lang = LangOf(*item);
        if (vxmp::SameLang(lang, generic) ||
            (lang.size() > generic.size() && lang[generic.size()] == '-' &&
             vxmp::SameLang(lang.substr(0, generic.size()), generic))) {
            return item;
        }
    }
    return nullptr;
}

// The item is complete with value and language but belongs to no tree yet. The caller places it,
// and an exception before that leaves the array as it was.
vxmp::NodePtr MakeLangItem(vxmp::MetaObject& obj, const std::string& lang, const char* value,
                           XMP_OptionBits form) {
    const vxmp::Registry& reg = vxmp::Registry::Get();
    vxmp::NodePtr item = obj.NewNodeNamed(reg.RdfURI(), vxmp::Text("li", 2), form);
    obj.SetValue(item.get(), value);
    vxmp::NodePtr q = obj.NewNodeNamed(reg.XmlURI(), vxmp::Text("lang", 4));
    obj.SetValue(q.get(), lang);
    obj.AddQualifier(item.get(), std::move(q));
    return item;
}

// The array of a language alternative, or null when absent; raises kXMPErr_BadXMP when
// the node is not an array of language-tagged items.
Node* FindAltText(const char* call, const vxmp::MetaObject& obj, const char* schemaNS,
                  const char* name) {
    Node* node = vxmp::FindNode(obj, schemaNS, name);
    if (!node) {
        return nullptr;
    }
    bool ok = node->IsArray();
    // An array already flagged as alt-text is accepted without a look at its items. Any other
    // array needs a language on every item, which an empty array meets as well.
    if (ok && !(node->options & kXMP_PropArrayIsAltText)) {
        for (const Node* item : node->Children()) {
            ok = ok && LangQualifier(*item) != nullptr;
        }
    }
    if (!ok) {
        throw XMP_Error(kXMPErr_BadXMP,
                        std::string(call) + ": '" + name + "' is not a language alternative");
    }
    return node;
}

}  // namespace

bool TXMPMeta::GetLocalizedText(const char* schemaNS, const char* altTextName,
                                const char* genericLang, const char* specificLang,
                                std::string* actualLang, std::string* itemValue,
                                XMP_OptionBits* options) const {
    return Guarded("GetLocalizedText", [&] {
        const char* call = "GetLocalizedText";
        vxmp::NeedProperty(call, schemaNS, altTextName, "altTextName");
        vxmp::NeedName(specificLang, call, "specificLang");
        const Node* array = FindAltText(call, Bound(obj_, call), schemaNS, altTextName);
        // An absent array and an empty one both give false, with the output arguments untouched.
        // Past this point some item is found.
        if (!array || array->Children().empty()) {
            return false;
        }
        // The search goes from the exact language to the generic one, then x-default, then the
        // first item. With x-default, en-GB and fr present, "en-US" with generic "en" finds en-GB,
        // and "de" without a generic finds x-default.
        const Node* item = FindLang(*array, specificLang);
        if (!item && genericLang && *genericLang) {
            item = FindGeneric(*array, genericLang);
        }
        if (!item) {
            item = FindLang(*array, kDefaultLang);
        }
        if (!item) {
            item = array->Children().front();
        }
        // Tells the caller which language was really found. It becomes empty when the first item
        // was taken and carries no language.
        if (actualLang) {
            *actualLang = std::string(LangOf(*item));
        }
        vxmp::Report(*item, itemValue, options);
        return true;
    });
}

void TXMPMeta::SetLocalizedText(const char* schemaNS, const char* altTextName,
                                const char* /*genericLang*/, const char* specificLang,
                                const char* itemValue, XMP_OptionBits options) {
    Guarded("SetLocalizedText", [&] {
        const char* call = "SetLocalizedText";
        vxmp::NeedProperty(call, schemaNS, altTextName, "altTextName");
        vxmp::NeedName(specificLang, call, "specificLang");
        vxmp::NeedText(itemValue, call, "itemValue");
        // The text checks and the option check come before the object is looked at, so refused
        // input leaves it unchanged.
        vxmp::CheckXmlText(call, "the item value", itemValue);
        vxmp::CheckXmlText(call, "the language", specificLang);
        XMP_OptionBits form = vxmp::CheckSetOptions(call, options);
        if (form & kXMP_PropCompositeMask) {
            throw XMP_Error(kXMPErr_BadOptions,
                            "SetLocalizedText: items of a language alternative are simple");
        }
        vxmp::MetaObject& obj = Bound(obj_, call);
        const std::string lang = Lower(specificLang);
        const bool isDefault = lang == kDefaultLang;
        Node* array = FindAltText(call, obj, schemaNS, altTextName);
        // When the language is x-default, `specific` and `fallback` are the same item, which is
        // why the tests below look at isDefault.
        Node* specific = array ? FindLang(*array, lang) : nullptr;
        Node* fallback = array ? FindLang(*array, kDefaultLang) : nullptr;
        // Build what is new before touching the tree.
        vxmp::NodePtr newSpecific =
            specific ? vxmp::NodePtr() : MakeLangItem(obj, lang, itemValue, form);
        // A missing x-default is made with the same text, even when the specific item already
        // exists. Setting x-default itself needs no second item.
        vxmp::NodePtr newDefault = (!isDefault && !fallback)
                                       ? MakeLangItem(obj, kDefaultLang, itemValue, form)
                                       : vxmp::NodePtr();
        // x-default follows the specific item while it holds the same text.
        const bool followDefault = !isDefault && specific && fallback && fallback != specific &&
                                   fallback->Value() == specific->Value();
        // Keeps the text readable for both SetValue calls even if itemValue points into a value
        // that the first one replaces.
        std::string value(itemValue);
        if (!array) {
            array = vxmp::FindOrCreateNode(obj, schemaNS, altTextName, kXMP_ArrayAltText);
        }
        // An array accepted because its items carry languages gets the alt-text form here, so
        // later calls recognise it by its flag.
        array->options |= kXMP_ArrayAltText;
        if (specific) {
            obj.SetValue(specific, value);
            // The old URI flag belonged to the old value and is replaced by what the caller passed
            // in the options.
            specific->options = (specific->options & ~kXMP_PropValueIsURI) | form;
            if (followDefault) {
                obj.SetValue(fallback, value);
            }
        } else if (isDefault) {
            // Position 0 keeps x-default ahead of languages that were there before it.
            obj.InsertChild(array, 0, std::move(newSpecific));
        } else {
            obj.AddChild(array, std::move(newSpecific));
        }
        if (newDefault) {
            // Inserted after the specific item was added, but at the front: setting "en" on an
            // absent array leaves x-default, en in that order.
            obj.InsertChild(array, 0, std::move(newDefault));
        }
    });
}
