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

// Finds the node or creates what is missing: a missing top-level property or struct field
// is created (intermediate steps as structs, or as arrays when the next step is an item
// selector; the last step with leafOptions), "[count+1]" and "[last()]" of an empty array
// are not created. Raises kXMPErr_BadXMP when a step meets a node of the wrong form.
Node* FindOrCreateNode(MetaObject& obj, const char* schemaNS, const char* path,
                       XMP_OptionBits leafOptions);

// Removes the node and its subtree (and its schema node when that becomes empty).
// Returns false when absent.
bool DeleteNode(MetaObject& obj, const char* schemaNS, const char* path);

}  // namespace vxmp
