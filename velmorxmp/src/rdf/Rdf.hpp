#pragma once
// Internal to the engine; not installed.
//
// RDF/XML reading and writing of metadata objects.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <velmorxmp/XMP_Const.hpp>

#include "tree/Node.hpp"

namespace vxmp::rdf {

// Element nesting accepted by the parser, counted over every element of the input
// (wrapper elements included). A tree 256 nodes deep serializes to at most 3 elements per
// node (property, rdf:Description, rdf:value), so every tree of that depth reads back.
constexpr std::size_t kMaxElementDepth = 1024;

// ---- Parsing ----------------------------------------------------------------------------
// Parses RDF/XML in any supported encoding into `out`, which must be empty. Raises
// XMP_Error (bad XML, bad RDF, limit exceeded, bad options); `out` is then in an
// unspecified state and is to be dropped. Namespaces are registered only on success.
void Parse(std::string_view bytes, XMP_OptionBits options, MetaObject* out);
// Raises kXMPErr_BadOptions for bits that are not parse options.
void CheckParseOptions(XMP_OptionBits options);

// ---- Serializing ------------------------------------------------------------------------
struct SerializeFormat {
    XMP_OptionBits options = 0;
    XMP_StringLen padding = 0;  // 0: the default padding
    std::string newline = "\n";
    std::string indent = "   ";
    XMP_Index baseIndent = 0;
};

constexpr XMP_StringLen kDefaultPadding = 2048;

// The packet text of an object. Raises kXMPErr_BadOptions on contradicting options,
// kXMPErr_BadParam when an exact packet length is too small, and kXMPErr_BadValue for a
// text that XML cannot carry (control characters, malformed UTF-8).
std::string Serialize(const MetaObject& obj, const SerializeFormat& format);
// The same text handed to `sink` in pieces of about 1 MiB, so that a writer need not hold
// the whole of a large packet. Raises as Serialize; the pieces handed on before an error are
// to be discarded.
using ByteSink = std::function<void(std::string_view piece)>;
void Serialize(const MetaObject& obj, const SerializeFormat& format, const ByteSink& sink);

}  // namespace vxmp::rdf
