#pragma once
// Internal to the engine; not installed.
//
// Helpers shared by the TXMPMeta members of this folder.

#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "tree/Node.hpp"

namespace vxmp {

// The object of a handle; raises kXMPErr_NotBound (naming the call) on an empty handle.
MetaObject& Bound(const std::shared_ptr<MetaObject>& obj, const char* call);

// Checks that the engine is initialized and schemaNS and propName are given.
void NeedProperty(const char* call, const char* schemaNS, const char* propName,
                  const char* propArg = "propName");

// Checks the option bits a setter takes: form bits, the URI bit and allowedExtra; no struct
// and array together, no URI on a composite. Returns the normalized form and URI bits.
XMP_OptionBits CheckSetOptions(const char* call, XMP_OptionBits options,
                               XMP_OptionBits allowedExtra = 0);

// Gives node a value or an empty composite. Raises kXMPErr_BadXMP when the node exists with
// another form (an empty simple node may become a composite); value null asks for the
// composite of form.
void AssignValue(MetaObject& obj, const char* call, const char* path, Node* node, bool created,
                 const char* value, XMP_OptionBits form);

// Reports a node's value and options; each output optional.
void Report(const Node& node, std::string* value, XMP_OptionBits* options);

// "structName/prefix:fieldName", "propName/?prefix:qualName", "arrayName[N]" with checks of
// the argument texts; they raise naming call.
std::string FieldPath(const char* call, const char* structName, const char* fieldNS,
                      const char* fieldName, const char* step = "/");
std::string ItemPath(const char* call, const char* arrayName, XMP_Index index);

// The prefix of a registered namespace (no colon); raises kXMPErr_BadSchema naming arg.
std::string PrefixOf(const char* call, const char* uri, const char* arg);

}  // namespace vxmp
