#pragma once
// Internal to the engine; not installed.
//
// The text encodings of packets: which one a buffer is in, and its text as UTF-8. Shared by
// the RDF reading and by the format walkers, which look at a file's first characters.

#include <optional>
#include <string>
#include <string_view>

namespace vxmp {

enum class Encoding { UTF8, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

// The encoding of a whole buffer, from its byte order mark or, without one, from the zero
// bytes around its first '<'. UTF-8 when neither says otherwise.
Encoding DetectEncoding(std::string_view bytes);
// Transcodes UTF-16/32 text to UTF-8 (a leading byte order mark is dropped). Raises
// kXMPErr_BadXML on a truncated unit, an unpaired surrogate or a code point above U+10FFFF.
std::string ToUTF8(std::string_view bytes, Encoding enc);
// The encoding named by a byte order mark at the start of `bytes` (UTF-8's too), if any.
std::optional<Encoding> MarkedEncoding(std::string_view bytes);
// Whether an XML declaration's encoding name agrees with a byte order mark of `mark`: the
// mark's own name, or for UTF-16 and UTF-32 the name without a byte order.
bool DeclarationFitsMark(std::string_view declared, Encoding mark);
// Appends a code point (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUTF8(std::string* out, char32_t cp);

}  // namespace vxmp
