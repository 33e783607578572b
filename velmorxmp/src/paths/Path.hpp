#pragma once
// Internal to the engine; not installed.
//
// Resolution of path texts against an object's tree. Every function raises XMP_Error on a
// malformed path (kXMPErr_BadPath), an unknown prefix or a first-step prefix that does not
// match schemaNS (kXMPErr_BadSchema), naming the path in its message. Cost: the path's
// length times the fields of each struct on it; array items by index in constant time.

#include <velmorxmp/XMP_Const.hpp>

#include "tree/Node.hpp"

namespace vxmp {

// The node that schemaNS + path names; null when absent.
Node* FindNode(const MetaObject& obj, const char* schemaNS, const char* path);

// Finds the node or creates what is missing: a missing top-level property, struct field,
// qualifier or language item ("[?xml:lang=...]") is created (intermediate steps as structs,
// or as alt-text arrays before a language selector; the last step with leafOptions). Array
// items by index, "[last()]" and the other selectors are never created: a missing one
// raises kXMPErr_BadIndex. Raises kXMPErr_BadXMP when a step meets a node of the wrong form.
// Everything is checked before the first node is made, so a failure changes nothing.
Node* FindOrCreateNode(MetaObject& obj, const char* schemaNS, const char* path,
                       XMP_OptionBits leafOptions);
// The same, telling whether anything was created.
Node* FindOrCreateNode(MetaObject& obj, const char* schemaNS, const char* path,
                       XMP_OptionBits leafOptions, bool* created);

// Removes the node and its subtree (and its schema node when that becomes empty).
// Returns false when absent.
bool DeleteNode(MetaObject& obj, const char* schemaNS, const char* path);

// Removes a node of obj's tree (not the root), its subtree, and its schema node when that
// becomes empty; keeps the parent's qualifier bits right.
void DetachNode(MetaObject& obj, Node* node);

}  // namespace vxmp
