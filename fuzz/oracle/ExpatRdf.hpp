#pragma once
// Test oracle, not part of the engine: RDF/XML read through expat, the way the engine read
// it before it had its own XML reader. Same contract as vxmp::rdf::Parse.

#include <string_view>

#include <velmorxmp/XMP_Const.hpp>

#include "tree/Node.hpp"

namespace rdf_oracle {

void ParseWithExpat(std::string_view bytes, XMP_OptionBits options, vxmp::MetaObject* out);

}  // namespace rdf_oracle
