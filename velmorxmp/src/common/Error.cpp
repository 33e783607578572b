/*
 * Builds the engine's exception and maps error ids to short names. The message is stored in the
 * exception itself, so the caller's text may go away after the throw.
 */
#include <velmorxmp/XMP_Error.hpp>

#include <utility>

// A null message becomes an empty one, since std::string must not be built from a null pointer.
XMP_Error::XMP_Error(XMP_Int32 id, const char* message)
    : id_(id), message_(message ? message : "") {}

XMP_Error::XMP_Error(XMP_Int32 id, std::string message) : id_(id), message_(std::move(message)) {}

// Returns string literals, so the result is never null, needs no freeing and outlives the
// exception.
const char* XMP_Error::NameOfID(XMP_Int32 id) noexcept {
    switch (id) {
        case kXMPErr_Unknown:
            return "unknown";
        case kXMPErr_Internal:
            return "internal failure";
        case kXMPErr_NoMemory:
            return "no memory";
        case kXMPErr_CallbackFailed:
            return "callback failed";
        case kXMPErr_BadParam:
            return "bad parameter";
        case kXMPErr_BadPath:
            return "bad path";
        case kXMPErr_BadSchema:
            return "bad schema";
        case kXMPErr_BadIndex:
            return "bad index";
        case kXMPErr_BadOptions:
            return "bad options";
        case kXMPErr_BadXML:
            return "bad XML";
        case kXMPErr_BadRDF:
            return "bad RDF";
        case kXMPErr_BadValue:
            return "bad value";
        case kXMPErr_NotBound:
            return "not bound";
        case kXMPErr_LimitExceeded:
            return "limit exceeded";
        case kXMPErr_BadXMP:
            return "bad XMP";
        case kXMPErr_NotInitialized:
            return "not initialized";
        case kXMPErr_FileIO:
            return "file I/O";
        case kXMPErr_BadFileFormat:
            return "bad file format";
        case kXMPErr_FileChanged:
            return "file changed";
        // The parameter is a plain integer, so any value can arrive; an id added to XMP_ErrorID
        // without a case here would also read "unknown", just like id 0.
        default:
            return "unknown";
    }
}
