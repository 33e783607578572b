// XMPCuePointParam: one key/value pair of a marker's cue point parameters.
#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>

namespace teshtemporalxmp {

// Both texts must be non-null, since std::string cannot be built from a null pointer.
XMPCuePointParam::XMPCuePointParam(const char* key, const char* value)
    : m_key(key), m_value(value) {}

// Takes lengths, so the texts need no terminating NUL and may contain one.
XMPCuePointParam::XMPCuePointParam(detail::ReadKey, const char* key, std::size_t keyLength,
                                   const char* value, std::size_t valueLength)
    : m_key(key, keyLength), m_value(value, valueLength) {}

XMPCuePointParam::~XMPCuePointParam() = default;

void XMPCuePointParam::GetKey(std::string* out) const {
    *out = m_key;
}

void XMPCuePointParam::GetValue(std::string* out) const {
    *out = m_value;
}

}  // namespace teshtemporalxmp
