#include "tree/Registry.hpp"

#include <velmorxmp/XMP_Const.hpp>
#include <velmorxmp/XMP_Error.hpp>

namespace vxmp {

namespace {

struct StandardNamespace {
    const char* prefix;
    const char* uri;
};

const StandardNamespace kStandard[] = {
    {"rdf", kXMP_NS_rdf},     {"xml", kXMP_NS_xml},       {"x", kXMP_NS_x},
    {"dc", kXMP_NS_dc},       {"xmp", kXMP_NS_xmp},       {"xmpRights", kXMP_NS_xmpRights},
    {"xmpMM", kXMP_NS_xmpMM}, {"stRef", kXMP_NS_stRef},   {"stEvt", kXMP_NS_stEvt},
    {"stVer", kXMP_NS_stVer}, {"stMfs", kXMP_NS_stMfs},   {"stDim", kXMP_NS_stDim},
    {"xmpDM", kXMP_NS_xmpDM}, {"xmpidq", kXMP_NS_xmpidq}, {"tiff", kXMP_NS_tiff},
    {"exif", kXMP_NS_exif},
};

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

Registry& Registry::Get() {
    static Registry* instance = new Registry();  // never destroyed: interned pointers outlive all
    return *instance;
}

Registry::Registry() {
    std::string ignored;
    for (const StandardNamespace& ns : kStandard) {
        RegisterLocked(ns.uri, ns.prefix, &ignored);
    }
    rdf_ = &*interned_.find(kXMP_NS_rdf);
    xml_ = &*interned_.find(kXMP_NS_xml);
}

bool Registry::Initialize() {
    std::unique_lock lock(mutex_);
    ++initCount_;
    return true;
}

void Registry::Terminate() {
    std::unique_lock lock(mutex_);
    if (initCount_ > 0) {
        --initCount_;
    }
}

bool Registry::IsInitialized() const {
    std::shared_lock lock(mutex_);
    return initCount_ > 0;
}

void Registry::RequireInitialized() const {
    if (!IsInitialized()) {
        throw XMP_Error(kXMPErr_NotInitialized,
                        "the engine is not initialized; call TXMPMeta::Initialize first");
    }
}

const std::string* Registry::Intern(std::string_view uri) {
    {
        std::shared_lock lock(mutex_);
        auto it = interned_.find(std::string(uri));
        if (it != interned_.end()) {
            return &*it;
        }
    }
    std::unique_lock lock(mutex_);
    return &*interned_.emplace(uri).first;
}

bool Registry::Register(std::string_view uri, std::string_view suggestedPrefix,
                        std::string* prefixOut) {
    std::unique_lock lock(mutex_);
    return RegisterLocked(uri, suggestedPrefix, prefixOut);
}

bool Registry::RegisterLocked(std::string_view uri, std::string_view suggestedPrefix,
                              std::string* prefixOut) {
    const std::string* key = &*interned_.emplace(uri).first;
    auto known = prefixOfURI_.find(*key);
    if (known != prefixOfURI_.end()) {
        *prefixOut = known->second;
        return known->second == suggestedPrefix;
    }
    std::string prefix(suggestedPrefix);
    bool asked = true;
    if (prefix.empty() || uriOfPrefix_.count(prefix) != 0) {
        asked = false;
        do {
            prefix = "ns" + std::to_string(nextFresh_++);
        } while (uriOfPrefix_.count(prefix) != 0);
    }
    prefixOfURI_.emplace(std::string_view(*key), prefix);
    uriOfPrefix_.emplace(prefix, key);
    *prefixOut = prefix;
    return asked;
}

const std::string* Registry::FindURI(std::string_view prefix) const {
    std::shared_lock lock(mutex_);
    auto it = uriOfPrefix_.find(std::string(prefix));
    return it == uriOfPrefix_.end() ? nullptr : it->second;
}

bool Registry::FindPrefix(const std::string* uri, std::string* prefixOut) const {
    return FindPrefix(std::string_view(*uri), prefixOut);
}

bool Registry::FindPrefix(std::string_view uri, std::string* prefixOut) const {
    std::shared_lock lock(mutex_);
    auto it = prefixOfURI_.find(uri);
    if (it == prefixOfURI_.end()) {
        return false;
    }
    *prefixOut = it->second;
    return true;
}

const std::string* Registry::FindRegistered(std::string_view uri) const {
    std::shared_lock lock(mutex_);
    auto it = prefixOfURI_.find(uri);
    if (it == prefixOfURI_.end()) {
        return nullptr;
    }
    return uriOfPrefix_.at(it->second);
}

bool Registry::IsNCName(std::string_view s) {
    if (s.empty() || !IsNameStart(static_cast<unsigned char>(s[0]))) {
        return false;
    }
    for (char c : s.substr(1)) {
        if (!IsNameChar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace vxmp
