// TXMPMeta qualifier members: qualifiers are simple nodes kept beside a node's children.

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "common/XmlText.hpp"
#include "meta/MetaInternal.hpp"
#include "paths/Path.hpp"

using vxmp::Bound;
using vxmp::Guarded;

namespace {

// Joins property and qualifier into one path: with the step "/?" FieldPath gives
// propName/?prefix:qualName, so qualifiers go through the same FindNode, FindOrCreateNode and
// DeleteNode as properties. The property arguments are checked first, before propName is used to
// build the path.
std::string QualPath(const char* call, const char* schemaNS, const char* propName,
                     const char* qualNS, const char* qualName) {
    vxmp::NeedProperty(call, schemaNS, propName);
    return vxmp::FieldPath(call, propName, qualNS, qualName, "/?");
}

}  // namespace

// A missing property and a missing qualifier both return false; the two cases are not told apart.
bool TXMPMeta::GetQualifier(const char* schemaNS, const char* propName, const char* qualNS,
                            const char* qualName, std::string* qualValue,
                            XMP_OptionBits* options) const {
    return Guarded("GetQualifier", [&] {
        std::string path = QualPath("GetQualifier", schemaNS, propName, qualNS, qualName);
        const vxmp::Node* node =
            vxmp::FindNode(Bound(obj_, "GetQualifier"), schemaNS, path.c_str());
        if (!node) {
            return false;
        }
        vxmp::Report(*node, qualValue, options);
        return true;
    });
}

// Differs from SetProperty in two rules: a null value is refused whatever the options, since a
// qualifier has no composite form here, and the property must exist already.
void TXMPMeta::SetQualifier(const char* schemaNS, const char* propName, const char* qualNS,
                            const char* qualName, const char* qualValue, XMP_OptionBits options) {
    Guarded("SetQualifier", [&] {
        const char* call = "SetQualifier";
        std::string path = QualPath(call, schemaNS, propName, qualNS, qualName);
        vxmp::NeedText(qualValue, call, "qualValue");
        if (!vxmp::IsXmlText(qualValue)) {
            vxmp::RefuseXmlText(call, "the value of '" + path + "'", qualValue);
        }
        XMP_OptionBits form = vxmp::CheckSetOptions(call, options);
        if (form & kXMP_PropCompositeMask) {
            throw XMP_Error(kXMPErr_BadOptions,
                            "SetQualifier: qualifier '" + path + "' must be a simple value");
        }
        vxmp::MetaObject& obj = Bound(obj_, call);
        // Without this test FindOrCreateNode could make the missing property as well, as an empty
        // simple node carrying the qualifier, because field and qualifier steps can both be
        // created.
        if (!vxmp::FindNode(obj, schemaNS, propName)) {
            throw XMP_Error(kXMPErr_BadXMP,
                            std::string("SetQualifier: no property '") + propName + "' to qualify");
        }
        bool created = false;
        vxmp::Node* node = vxmp::FindOrCreateNode(obj, schemaNS, path.c_str(), form, &created);
        vxmp::AssignValue(obj, call, path.c_str(), node, created, qualValue, form);
    });
}

// DetachNode also recomputes the qualifier bits of the property. The property itself stays, even
// if it is empty and this was its last qualifier.
void TXMPMeta::DeleteQualifier(const char* schemaNS, const char* propName, const char* qualNS,
                               const char* qualName) {
    Guarded("DeleteQualifier", [&] {
        std::string path = QualPath("DeleteQualifier", schemaNS, propName, qualNS, qualName);
        vxmp::DeleteNode(Bound(obj_, "DeleteQualifier"), schemaNS, path.c_str());
    });
}

bool TXMPMeta::DoesQualifierExist(const char* schemaNS, const char* propName, const char* qualNS,
                                  const char* qualName) const {
    return Guarded("DoesQualifierExist", [&] {
        std::string path = QualPath("DoesQualifierExist", schemaNS, propName, qualNS, qualName);
        return vxmp::FindNode(Bound(obj_, "DoesQualifierExist"), schemaNS, path.c_str()) != nullptr;
    });
}
