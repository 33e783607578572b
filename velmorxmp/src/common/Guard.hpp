#pragma once
// Internal to the engine; not installed.
//
// The one error channel of the engine: every public call runs its body through Guarded, so
// that only XMP_Error leaves it (out of memory becomes kXMPErr_NoMemory, any other standard
// exception kXMPErr_Internal) and a fault of the call names the call, and checks its required
// texts with NeedText.

#include <new>
#include <string>
#include <utility>

#include <velmorxmp/XMP_Error.hpp>

namespace vxmp {

// A fault of the call itself (its arguments, its options, the state of its handle or of the
// engine) found below the member, where the call's name is not at hand: Guarded puts the name
// in front, so that the host reads "SerializeToFile: unknown serialize options 8" whichever
// part found it. Outside Guarded it is a plain XMP_Error without the name.
class CallFault : public XMP_Error {
  public:
    using XMP_Error::XMP_Error;
};

template <class Body>
decltype(auto) Guarded(const char* call, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const CallFault& e) {
        throw XMP_Error(e.GetID(), std::string(call) + ": " + e.GetErrMsg());
    } catch (const XMP_Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw XMP_Error(kXMPErr_NoMemory, std::string(call) + ": out of memory");
    } catch (const std::exception& e) {
        throw XMP_Error(kXMPErr_Internal, std::string(call) + ": internal failure: " + e.what());
    } catch (...) {
        throw XMP_Error(kXMPErr_Internal, std::string(call) + ": internal failure");
    }
}

// Raises kXMPErr_BadParam "call: null arg" when text is null.
inline void NeedText(const char* text, const char* call, const char* arg) {
    if (text == nullptr) {
        throw XMP_Error(kXMPErr_BadParam, std::string(call) + ": null " + arg);
    }
}

// Raises kXMPErr_BadParam "call: empty arg" when text is null or empty.
inline void NeedName(const char* text, const char* call, const char* arg) {
    NeedText(text, call, arg);
    if (*text == '\0') {
        throw XMP_Error(kXMPErr_BadParam, std::string(call) + ": empty " + arg);
    }
}

}  // namespace vxmp
