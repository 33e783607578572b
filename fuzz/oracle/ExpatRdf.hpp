#pragma once
// Test oracle, not part of the engine: RDF/XML read by the engine's RDF reading with expat as
// its XML reader. Same contract as vxmp::rdf::Parse.

#include <string_view>

#include <velmorxmp/XMP_Const.hpp>

#include "tree/Node.hpp"

namespace rdf_oracle {

void ParseWithExpat(std::string_view bytes, XMP_OptionBits options, vxmp::MetaObject* out);

}  // namespace rdf_oracle
