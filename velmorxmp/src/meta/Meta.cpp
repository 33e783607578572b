// TXMPMeta: lifecycle, namespace registry, handles and simple properties.

#include <velmorxmp/TXMPMeta.hpp>

#include <cstdio>

#include "common/Guard.hpp"
#include "common/XmlText.hpp"
#include "meta/MetaInternal.hpp"
#include "paths/Path.hpp"
#include "paths/PathSteps.hpp"
#include "tree/Registry.hpp"

namespace vxmp {

// The returned reference is good only while some handle holds the object, so the members use it
// within one call and do not keep it.
MetaObject& Bound(const std::shared_ptr<MetaObject>& obj, const char* call) {
    if (!obj) {
        throw XMP_Error(kXMPErr_NotBound,
                        std::string(call) + ": empty TXMPMeta handle (moved from)");
    }
    return *obj;
}

// Initialization is tested first, so a call made too early reports that and not a bad argument.
// propArg is the caller's own argument name, such as structName in GetStructField.
void NeedProperty(const char* call, const char* schemaNS, const char* propName,
                  const char* propArg) {
    Registry::Get().RequireInitialized();
    NeedText(schemaNS, call, "schemaNS");
    NeedText(propName, call, propArg);
}

// Works in three steps: refuse bits outside the mask, normalize, then refuse combinations that
// contradict each other. The setters hand the result, not the raw options, to FindOrCreateNode and
// AssignValue, so both work from the same form.
XMP_OptionBits CheckSetOptions(const char* call, XMP_OptionBits options,
                               XMP_OptionBits allowedExtra) {
    const XMP_OptionBits allowed = kXMP_PropValueIsURI | kXMP_PropCompositeMask | allowedExtra;
    // Any bit left after masking is refused. Bits that describe a node's place, such as
    // kXMP_SchemaNode, pass only if allowedExtra admits them.
    if (options & ~allowed) {
        throw XMP_Error(
            kXMPErr_BadOptions,
            std::string(call) + ": unknown option bits 0x" + [](XMP_OptionBits v) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%X", v);
                return std::string(buf);
            }(options & ~allowed));
    }
    XMP_OptionBits form = NormalizeForm(options);
    if ((form & kXMP_PropValueIsStruct) && (form & kXMP_PropValueIsArray)) {
        throw XMP_Error(kXMPErr_BadOptions, std::string(call) + ": struct and array together");
    }
    if ((form & kXMP_PropValueIsURI) && (form & kXMP_PropCompositeMask)) {
        throw XMP_Error(kXMPErr_BadOptions,
                        std::string(call) + ": a URI value cannot be a struct or an array");
    }
    return form;
}

// Finishes what FindOrCreateNode began: a node just created already has the form asked for, and an
// existing one is tested for a match. In the setters a value and a composite form exclude each
// other, so the errors raised here concern only nodes that existed before the call.
void AssignValue(MetaObject& obj, const char* call, const char* path, Node* node, bool created,
                 const char* value, XMP_OptionBits form) {
    const XMP_OptionBits composite = form & kXMP_PropCompositeMask;
    const XMP_OptionBits have = node->options & kXMP_PropCompositeMask;
    if (value) {
        if (have != 0) {
            throw XMP_Error(kXMPErr_BadXMP, std::string(call) + ": '" + path + "' is " +
                                                (node->IsArray() ? "an array" : "a struct") +
                                                " and takes no simple value");
        }
        obj.SetValue(node, value);
        // The URI bit is replaced, not added: setting a plain value over a URI clears it. The
        // other option bits stay as they are.
        node->options = (node->options & ~kXMP_PropValueIsURI) | (form & kXMP_PropValueIsURI);
        return;
    }
    // Asking for the form a node already has changes nothing, so a null value with the array form
    // over an array of three items keeps all three.
    if (created || have == composite) {
        return;
    }
    if (have == 0 && node->Value().empty() && node->Children().empty()) {
        node->options |= composite;  // an empty simple node becomes the composite asked for
        return;
    }
    // Reached, for example, when a node is a plain array and an ordered one is asked for: both are
    // arrays, but the composite bits differ and the node is not converted.
    throw XMP_Error(kXMPErr_BadXMP,
                    std::string(call) + ": '" + path + "' exists with another form");
}

// The getters call this only after a node was found, so on a miss the caller's outputs keep what
// they held.
void Report(const Node& node, std::string* value, XMP_OptionBits* options) {
    if (value) {
        value->assign(node.Value().data(), node.Value().size());
    }
    if (options) {
        *options = node.options;
    }
}

}  // namespace vxmp

using vxmp::Bound;
using vxmp::Guarded;
using vxmp::NeedText;
using vxmp::Registry;

bool TXMPMeta::Initialize() {
    return Guarded("Initialize", [] { return Registry::Get().Initialize(); });
}

void TXMPMeta::Terminate() {
    Guarded("Terminate", [] { Registry::Get().Terminate(); });
}

namespace {

// Lets callers pass either "dc" or "dc:". One colon at most is removed, so "dc::" becomes "dc:",
// which RegisterNamespace then refuses as no XML name.
std::string WithoutColon(const char* prefix) {
    std::string p(prefix);
    if (!p.empty() && p.back() == ':') {
        p.pop_back();
    }
    return p;
}

}  // namespace

// The registry works with bare prefixes while callers are given them with a colon, so one is
// stripped on the way in and added on the way out. Both arguments are checked before Register is
// reached.
bool TXMPMeta::RegisterNamespace(const char* namespaceURI, const char* suggestedPrefix,
                                 std::string* registeredPrefix) {
    return Guarded("RegisterNamespace", [&] {
        Registry& reg = Registry::Get();
        reg.RequireInitialized();
        vxmp::NeedName(namespaceURI, "RegisterNamespace", "namespaceURI");
        vxmp::NeedName(suggestedPrefix, "RegisterNamespace", "suggestedPrefix");
        vxmp::CheckXmlText("RegisterNamespace", "the namespace URI", namespaceURI);
        std::string prefix = WithoutColon(suggestedPrefix);
        if (!Registry::IsNCName(prefix)) {
            throw XMP_Error(kXMPErr_BadParam, std::string("RegisterNamespace: prefix '") +
                                                  suggestedPrefix + "' is not an XML name");
        }
        std::string inForce;
        bool asked = reg.Register(namespaceURI, prefix, &inForce);
        if (registeredPrefix) {
            *registeredPrefix = inForce + ":";
        }
        return asked;
    });
}

// An unregistered URI gives a plain false, not an error. A null output is accepted, which makes
// the call a test for registration.
bool TXMPMeta::GetNamespacePrefix(const char* namespaceURI, std::string* namespacePrefix) {
    return Guarded("GetNamespacePrefix", [&] {
        Registry& reg = Registry::Get();
        reg.RequireInitialized();
        NeedText(namespaceURI, "GetNamespacePrefix", "namespaceURI");
        std::string prefix;
        if (!reg.FindPrefix(std::string_view(namespaceURI), &prefix)) {
            return false;
        }
        if (namespacePrefix) {
            *namespacePrefix = prefix + ":";
        }
        return true;
    });
}

bool TXMPMeta::GetNamespaceURI(const char* namespacePrefix, std::string* namespaceURI) {
    return Guarded("GetNamespaceURI", [&] {
        Registry& reg = Registry::Get();
        reg.RequireInitialized();
        NeedText(namespacePrefix, "GetNamespaceURI", "namespacePrefix");
        const std::string* uri = reg.FindURI(WithoutColon(namespacePrefix));
        if (!uri) {
            return false;
        }
        if (namespaceURI) {
            *namespaceURI = *uri;
        }
        return true;
    });
}

TXMPMeta::TXMPMeta()
    : obj_(Guarded("TXMPMeta", [] { return std::make_shared<vxmp::MetaObject>(); })) {}
TXMPMeta::TXMPMeta(std::shared_ptr<vxmp::MetaObject> obj) noexcept : obj_(std::move(obj)) {}
// Copies share one object: a property set through one copy is seen through the others. Clone is
// the way to an independent object.
TXMPMeta::TXMPMeta(const TXMPMeta& other) noexcept = default;
// Moving empties the source handle, after which Bound raises kXMPErr_NotBound for it until another
// handle is assigned to it.
TXMPMeta::TXMPMeta(TXMPMeta&& other) noexcept = default;
TXMPMeta& TXMPMeta::operator=(const TXMPMeta& other) noexcept = default;
TXMPMeta& TXMPMeta::operator=(TXMPMeta&& other) noexcept = default;
TXMPMeta::~TXMPMeta() = default;

// The arguments are checked before Bound, so a null name on an empty handle is reported as the
// argument error. A property with an empty value still returns true; only an absent node gives
// false.
bool TXMPMeta::GetProperty(const char* schemaNS, const char* propName, std::string* propValue,
                           XMP_OptionBits* options) const {
    return Guarded("GetProperty", [&] {
        vxmp::NeedProperty("GetProperty", schemaNS, propName);
        const vxmp::Node* node = vxmp::FindNode(Bound(obj_, "GetProperty"), schemaNS, propName);
        if (!node) {
            return false;
        }
        vxmp::Report(*node, propValue, options);
        return true;
    });
}

// The checks that need no tree come first, then the node is found or created, then it is filled.
// The order matters: a refused value must not leave behind an empty node that FindOrCreateNode has
// just made.
void TXMPMeta::SetProperty(const char* schemaNS, const char* propName, const char* propValue,
                           XMP_OptionBits options) {
    Guarded("SetProperty", [&] {
        vxmp::NeedProperty("SetProperty", schemaNS, propName);
        XMP_OptionBits form = vxmp::CheckSetOptions("SetProperty", options);
        // Together with the next test this makes value and composite form exclusive: a null value
        // needs a struct or array form, and a non-null one, even empty, must come without.
        if (!propValue && (form & kXMP_PropCompositeMask) == 0) {
            throw XMP_Error(kXMPErr_BadParam,
                            "SetProperty: null propValue for '" + std::string(propName) + "'");
        }
        if (propValue && (form & kXMP_PropCompositeMask)) {
            throw XMP_Error(kXMPErr_BadOptions, "SetProperty: a value for '" +
                                                    std::string(propName) +
                                                    "' with a struct or array form");
        }
        if (propValue) {
            if (!vxmp::IsXmlText(propValue)) {
                vxmp::RefuseXmlText("SetProperty", "the value of '" + std::string(propName) + "'",
                                    propValue);
            }
        }
        vxmp::MetaObject& obj = Bound(obj_, "SetProperty");
        bool created = false;
        vxmp::Node* node = vxmp::FindOrCreateNode(obj, schemaNS, propName, form, &created);
        vxmp::AssignValue(obj, "SetProperty", propName, node, created, propValue, form);
    });
}

// The result of DeleteNode is dropped, so deleting a property that does not exist is no error.
void TXMPMeta::DeleteProperty(const char* schemaNS, const char* propName) {
    Guarded("DeleteProperty", [&] {
        vxmp::NeedProperty("DeleteProperty", schemaNS, propName);
        vxmp::DeleteNode(Bound(obj_, "DeleteProperty"), schemaNS, propName);
    });
}

bool TXMPMeta::DoesPropertyExist(const char* schemaNS, const char* propName) const {
    return Guarded("DoesPropertyExist", [&] {
        vxmp::NeedProperty("DoesPropertyExist", schemaNS, propName);
        return vxmp::FindNode(Bound(obj_, "DoesPropertyExist"), schemaNS, propName) != nullptr;
    });
}

bool TXMPMeta::GetStructField(const char* schemaNS, const char* structName, const char* fieldNS,
                              const char* fieldName, std::string* fieldValue,
                              XMP_OptionBits* options) const {
    return Guarded("GetStructField", [&] {
        vxmp::NeedProperty("GetStructField", schemaNS, structName, "structName");
        std::string path = vxmp::FieldPath("GetStructField", structName, fieldNS, fieldName);
        const vxmp::Node* node =
            vxmp::FindNode(Bound(obj_, "GetStructField"), schemaNS, path.c_str());
        if (!node) {
            return false;
        }
        vxmp::Report(*node, fieldValue, options);
        return true;
    });
}

// Follows SetProperty step by step on the joined path. If the struct itself is missing,
// FindOrCreateNode makes it too, since a node whose next step is a field is created with the
// struct form.
void TXMPMeta::SetStructField(const char* schemaNS, const char* structName, const char* fieldNS,
                              const char* fieldName, const char* fieldValue,
                              XMP_OptionBits options) {
    Guarded("SetStructField", [&] {
        vxmp::NeedProperty("SetStructField", schemaNS, structName, "structName");
        std::string path = vxmp::FieldPath("SetStructField", structName, fieldNS, fieldName);
        XMP_OptionBits form = vxmp::CheckSetOptions("SetStructField", options);
        if (!fieldValue && (form & kXMP_PropCompositeMask) == 0) {
            throw XMP_Error(kXMPErr_BadParam, "SetStructField: null fieldValue for '" + path + "'");
        }
        if (fieldValue && (form & kXMP_PropCompositeMask)) {
            throw XMP_Error(kXMPErr_BadOptions, "SetStructField: a value for '" + path +
                                                    "' with a struct or array form");
        }
        if (fieldValue) {
            if (!vxmp::IsXmlText(fieldValue)) {
                vxmp::RefuseXmlText("SetStructField", "the value of '" + path + "'", fieldValue);
            }
        }
        bool created = false;
        vxmp::MetaObject& obj = Bound(obj_, "SetStructField");
        vxmp::Node* node = vxmp::FindOrCreateNode(obj, schemaNS, path.c_str(), form, &created);
        vxmp::AssignValue(obj, "SetStructField", path.c_str(), node, created, fieldValue, form);
    });
}

// Removing the last field leaves the struct in place, empty: DetachNode goes on upwards only for
// schema nodes.
void TXMPMeta::DeleteStructField(const char* schemaNS, const char* structName, const char* fieldNS,
                                 const char* fieldName) {
    Guarded("DeleteStructField", [&] {
        vxmp::NeedProperty("DeleteStructField", schemaNS, structName, "structName");
        std::string path = vxmp::FieldPath("DeleteStructField", structName, fieldNS, fieldName);
        vxmp::DeleteNode(Bound(obj_, "DeleteStructField"), schemaNS, path.c_str());
    });
}

bool TXMPMeta::DoesStructFieldExist(const char* schemaNS, const char* structName,
                                    const char* fieldNS, const char* fieldName) const {
    return Guarded("DoesStructFieldExist", [&] {
        vxmp::NeedProperty("DoesStructFieldExist", schemaNS, structName, "structName");
        std::string path = vxmp::FieldPath("DoesStructFieldExist", structName, fieldNS, fieldName);
        return vxmp::FindNode(Bound(obj_, "DoesStructFieldExist"), schemaNS, path.c_str()) !=
               nullptr;
    });
}
