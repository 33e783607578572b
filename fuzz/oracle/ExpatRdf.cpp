// Test oracle, not part of the engine: expat in the place of the engine's XML reader. Its
// callbacks become the events of the reader's handler interface and feed the engine's own RDF
// reading, so that what the two readings tell apart is what the two XML readers saw.

#include "ExpatRdf.hpp"

#include <expat.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Encoding.hpp"
#include "rdf/Parser.hpp"

namespace rdf_oracle {

namespace {

using vxmp::rdf::XmlAttribute;
using vxmp::rdf::XmlName;

// Expat joins namespace URI, local name and prefix with this byte, which no URI or name
// can hold.
constexpr XML_Char kSep = '\x01';

XmlName Split(const XML_Char* name) {
    std::string_view all(name);
    const std::size_t a = all.find(kSep);
    if (a == std::string_view::npos) {
        return {std::string_view(), all, std::string_view()};
    }
    XmlName q;
    q.uri = all.substr(0, a);
    const std::size_t b = all.find(kSep, a + 1);
    if (b == std::string_view::npos) {
        q.local = all.substr(a + 1);
    } else {
        q.local = all.substr(a + 1, b - a - 1);
        q.prefix = all.substr(b + 1);
    }
    return q;
}

// Expat's views last only for the callback, so it holds nothing: the RDF reading copies every
// text, where with the engine's reader it keeps views of the input.
class ExpatReader final : public vxmp::rdf::XmlSource {
  public:
    ExpatReader() = default;
    ~ExpatReader() {
        if (xml_ != nullptr) {
            XML_ParserFree(xml_);
        }
    }

    void Read(std::string_view utf8, bool transcoded, std::optional<vxmp::Encoding> mark,
              vxmp::rdf::XmlHandler& handler) {
        handler_ = &handler;
        mark_ = mark;
        xml_ = XML_ParserCreateNS(transcoded ? "UTF-8" : nullptr, kSep);
        if (xml_ == nullptr) {
            throw std::bad_alloc();
        }
        XML_SetReturnNSTriplet(xml_, XML_TRUE);
        XML_SetUserData(xml_, this);
        XML_SetElementHandler(xml_, &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(xml_, &OnText);
        XML_SetProcessingInstructionHandler(xml_, &OnPI);
        XML_SetStartDoctypeDeclHandler(xml_, &OnDoctype);
        XML_SetEntityDeclHandler(xml_, &OnEntity);
        XML_SetXmlDeclHandler(xml_, &OnDeclaration);
        XML_SetParamEntityParsing(xml_, XML_PARAM_ENTITY_PARSING_NEVER);
        const XML_Status status =
            XML_Parse(xml_, utf8.data(), static_cast<int>(utf8.size()), XML_TRUE);
        if (failed_) {
            throw XMP_Error(errorID_, errorMessage_);
        }
        if (status != XML_STATUS_OK) {
            BadXML(XML_ErrorString(XML_GetErrorCode(xml_)));
        }
    }

    std::string Where() const override {
        return " at line " + std::to_string(XML_GetCurrentLineNumber(xml_)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(xml_) + 1) + ": ";
    }

  private:
    [[noreturn]] void BadXML(const char* what) const {
        throw XMP_Error(kXMPErr_BadXML, "bad XML" + Where() + what);
    }

    // Expat calls C functions; nothing may unwind through it, so every callback catches and
    // stops the parser, and Read raises the recorded error afterwards.
    template <typename F>
    static void Guard(void* self, F&& body) {
        auto* r = static_cast<ExpatReader*>(self);
        if (r->failed_) {
            return;
        }
        try {
            body(r);
        } catch (const XMP_Error& e) {
            r->Record(e.GetID(), e.GetErrMsg());
        } catch (const std::bad_alloc&) {
            r->Record(kXMPErr_NoMemory, "no memory while parsing");
        } catch (const std::exception& e) {
            r->Record(kXMPErr_Internal, e.what());
        }
    }
    void Record(XMP_Int32 id, std::string message) {
        failed_ = true;
        errorID_ = id;
        errorMessage_ = std::move(message);
        XML_StopParser(xml_, XML_FALSE);
    }

    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** atts) {
        Guard(self, [&](ExpatReader* r) {
            r->attributes_.clear();
            for (const XML_Char** a = atts; *a != nullptr; a += 2) {
                r->attributes_.push_back({Split(a[0]), a[1]});
            }
            r->handler_->StartElement(Split(name), r->attributes_.data(), r->attributes_.size());
        });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char*) {
        Guard(self, [&](ExpatReader* r) { r->handler_->EndElement(); });
    }
    static void XMLCALL OnText(void* self, const XML_Char* s, int len) {
        Guard(self, [&](ExpatReader* r) {
            r->handler_->Text(std::string_view(s, static_cast<std::size_t>(len)));
        });
    }
    static void XMLCALL OnPI(void* self, const XML_Char* target, const XML_Char* data) {
        Guard(self, [&](ExpatReader* r) { r->handler_->Instruction(target, data); });
    }
    // The engine's reader refuses a DTD as bad XML; expat is told to say the same.
    static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
        Guard(self, [&](ExpatReader* r) { r->BadXML("a DOCTYPE is not allowed in XMP"); });
    }
    // Expat takes any declaration behind a UTF-8 mark, and none is read in transcoded text.
    static void XMLCALL OnDeclaration(void* self, const XML_Char*, const XML_Char* encoding, int) {
        Guard(self, [&](ExpatReader* r) {
            if (encoding != nullptr && r->mark_ &&
                !vxmp::DeclarationFitsMark(encoding, *r->mark_)) {
                r->BadXML("encoding specified in XML declaration is incorrect");
            }
        });
    }
    static void XMLCALL OnEntity(void* self, const XML_Char*, int, const XML_Char*, int,
                                 const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
        Guard(self,
              [&](ExpatReader* r) { r->BadXML("entity declarations are not allowed in XMP"); });
    }

    XML_Parser xml_ = nullptr;
    vxmp::rdf::XmlHandler* handler_ = nullptr;
    std::optional<vxmp::Encoding> mark_;  // of the bytes before transcoding
    std::vector<XmlAttribute> attributes_;
    bool failed_ = false;
    XMP_Int32 errorID_ = 0;
    std::string errorMessage_;
};

}  // namespace

void ParseWithExpat(std::string_view bytes, XMP_OptionBits options, vxmp::MetaObject* out) {
    vxmp::rdf::ReadInput(
        bytes, options,
        [&](std::string_view utf8, bool transcoded, std::optional<vxmp::Encoding> mark) {
            ExpatReader reader;
            vxmp::rdf::Parser parser(out, options, reader);
            reader.Read(utf8, transcoded, mark, parser);
            parser.Finish();
        });
}

}  // namespace rdf_oracle
