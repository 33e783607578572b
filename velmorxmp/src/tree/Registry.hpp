#pragma once
// Internal to the engine; not installed.
//
// The process-wide namespace registry: URI <-> prefix, guarded for use from any thread.
// URIs are interned: the pointer for a URI is stable for the life of the process, so nodes
// compare namespaces by pointer. Prefixes are kept without their colon here.

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vxmp {

class Registry {
  public:
    static Registry& Get();

    // Nested Initialize/Terminate; the standard namespaces are registered on first use.
    bool Initialize();
    void Terminate();
    bool IsInitialized() const;
    // Raises kXMPErr_NotInitialized unless Initialize is in force.
    void RequireInitialized() const;

    // The stable pointer of a URI (interned on first sight; registers nothing).
    const std::string* Intern(std::string_view uri);
    // Registers uri under suggestedPrefix (no colon) or, when that prefix belongs to another
    // URI, under a fresh one ("ns1", "ns2", ...). Returns whether suggestedPrefix was taken
    // as asked; prefixOut receives the prefix in force. A URI already registered keeps its
    // prefix.
    bool Register(std::string_view uri, std::string_view suggestedPrefix, std::string* prefixOut);
    // Interned URI of a prefix (no colon); null when unknown.
    const std::string* FindURI(std::string_view prefix) const;
    // Prefix of a URI (no colon); false when the URI is not registered.
    bool FindPrefix(const std::string* uri, std::string* prefixOut) const;
    bool FindPrefix(std::string_view uri, std::string* prefixOut) const;
    // The interned pointer of a registered URI; null when the URI is not registered. Takes
    // one shared lock and allocates nothing.
    const std::string* FindRegistered(std::string_view uri) const;

    // Interned pointers of namespaces the engine itself uses.
    const std::string* RdfURI() const { return rdf_; }
    const std::string* XmlURI() const { return xml_; }

    // An XML NCName (the form of prefixes and local names).
    static bool IsNCName(std::string_view s);

  private:
    Registry();
    bool RegisterLocked(std::string_view uri, std::string_view suggestedPrefix,
                        std::string* prefixOut);

    mutable std::shared_mutex mutex_;
    int initCount_ = 0;
    std::unordered_set<std::string> interned_;
    std::unordered_map<std::string_view, std::string> prefixOfURI_;  // key views interned_
    std::unordered_map<std::string, const std::string*> uriOfPrefix_;
    unsigned nextFresh_ = 1;
    const std::string* rdf_ = nullptr;
    const std::string* xml_ = nullptr;
};

}  // namespace vxmp
