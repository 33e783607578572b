#pragma once
// Internal to the engine; not installed.
//
// MD5, for the GUID that names a JPEG file's extended XMP: the digest of the extended
// packet's bytes.

#include <string>
#include <string_view>

namespace vxmp {

// The digest as 32 upper-case hex digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace vxmp
