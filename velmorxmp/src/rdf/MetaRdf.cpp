// The RDF/XML members of TXMPMeta; the file members are in src/files.

#include <string>
#include <utility>

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "meta/Access.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Registry.hpp"

namespace {

using vxmp::MetaObject;

// Other handles share `obj`, so its content is exchanged rather than the handle rebound.
void ReplaceContent(MetaObject& obj, MetaObject& fresh) {
    // The old content leaves in fresh, a local of ParseFromBuffer, and is freed with it when that
    // call ends.
    std::swap(obj.aboutURI, fresh.aboutURI);
    obj.SwapTree(fresh);
}

}  // namespace

// Delegating first completes the construction, so if the parse throws, the destructor still runs.
TXMPMeta::TXMPMeta(const char* buffer, XMP_StringLen size) : TXMPMeta() {
    ParseFromBuffer(buffer, size, 0);
}

void TXMPMeta::ParseFromBuffer(const char* buffer, XMP_StringLen bufferSize,
                               XMP_OptionBits options) {
    vxmp::Guarded("ParseFromBuffer", [&] {
        vxmp::Registry::Get().RequireInitialized();
        MetaObject& obj = vxmp::Access::Object(*this);
        // Null with size 0 passes as empty input: ReadInput returns without reading, fresh stays
        // empty, and the swap below clears the object.
        if (buffer == nullptr && bufferSize != 0) {
            throw XMP_Error(kXMPErr_BadParam, "ParseFromBuffer: null buffer");
        }
        // The parse fills a separate object, and the swap comes after it has succeeded. An input
        // refused halfway therefore leaves the handle's content as it was.
        MetaObject fresh;
        vxmp::rdf::Parse(std::string_view(buffer == nullptr ? "" : buffer, bufferSize), options,
                         &fresh);
        ReplaceContent(obj, fresh);
    });
}

void TXMPMeta::SerializeToBuffer(std::string* rdfString, XMP_OptionBits options,
                                 XMP_StringLen padding, const char* newline, const char* indent,
                                 XMP_Index baseIndent) const {
    vxmp::Guarded("SerializeToBuffer", [&] {
        vxmp::Registry::Get().RequireInitialized();
        const MetaObject& obj = vxmp::Access::Object(*this);
        if (rdfString == nullptr) {
            throw XMP_Error(kXMPErr_BadParam, "SerializeToBuffer: null rdfString");
        }
        vxmp::rdf::SerializeFormat format;
        format.options = options;
        format.padding = padding;
        // A null or empty newline keeps the default that SerializeFormat starts with, and the same
        // goes for indent below. An empty string therefore cannot be used to ask for no line
        // breaks.
        if (newline != nullptr && *newline != '\0') {
            format.newline = newline;
        }
        if (indent != nullptr && *indent != '\0') {
            format.indent = indent;
        }
        format.baseIndent = baseIndent;
        *rdfString = vxmp::rdf::Serialize(obj, format);
    });
}
