#pragma once
// Internal to the engine; not installed.
//
// The process-wide namespace registry: URI <-> prefix, guarded for use from any thread.
// URIs are interned: nodes compare namespaces by the pointer of the interned URI, which stays
// valid while the registry keeps the namespace. Prefixes are kept without their colon here.
//
// Two kinds of namespace:
// - the standard ones and those the host registers or interns are kept for the life of the
//   process, and a prefix the host registers is always the host's;
// - namespaces learned from parsed input are held by the objects that use them and forgotten
//   once no object has used them for a while (the most recent kIdleLearned idle ones are
//   kept), so that parsing untrusted files for days does not grow the process. One the host
//   reaches by name (a prefix or URI of a path) is the host's from then on. A prefix learned
//   from input never shadows the host's: when the host registers it, the learned namespace
//   moves to a fresh "nsN" prefix.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vxmp {

class Registry {
  public:
    // Learned namespaces no object uses that are still kept, most recent first.
    static constexpr std::size_t kIdleLearned = 4096;

    static Registry& Get();

    // Nested Initialize/Terminate; the standard namespaces are registered on first use.
    bool Initialize();
    void Terminate();
    bool IsInitialized() const;
    // Raises kXMPErr_NotInitialized unless Initialize is in force.
    void RequireInitialized() const;

    // The stable pointer of a URI, kept for the life of the process (registers no prefix).
    const std::string* Intern(std::string_view uri);
    // The host's registration: uri under suggestedPrefix (no colon) unless another URI that
    // the host or the standard set registered holds it, else under a fresh one ("ns1", ...).
    // A prefix only learned from input is taken from its namespace. Returns whether
    // suggestedPrefix was taken as asked; prefixOut receives the prefix in force. A URI the
    // host or the standard set registered keeps its prefix.
    bool Register(std::string_view uri, std::string_view suggestedPrefix, std::string* prefixOut);
    // Interned URI of a prefix (no colon); null when unknown. The pointer is the host's from
    // now on: a namespace learned from input that the host reaches by name is kept.
    const std::string* FindURI(std::string_view prefix);
    // Prefix of a URI (no colon); false when the URI is not registered.
    bool FindPrefix(const std::string* uri, std::string* prefixOut) const;
    bool FindPrefix(std::string_view uri, std::string* prefixOut) const;
    // The interned pointer of a registered URI; null when the URI is not registered. Kept
    // from now on, as FindURI. Takes one shared lock when the namespace is already kept.
    const std::string* FindRegistered(std::string_view uri);

    // ---- Namespaces met in parsed input -------------------------------------------------
    // The interned pointer of a URI met in input, created when new; *counted tells whether
    // the caller now holds it (a learned namespace) and must Release it.
    const std::string* Hold(std::string_view uri, bool* counted);
    // One more holder of an interned pointer (a node copied into another object); returns
    // whether it was counted.
    bool Hold(const std::string* uri);
    // Gives back what Hold counted.
    void Release(const std::vector<const std::string*>& uris);
    // After a successful parse: each URI without a prefix gets the input's prefix when that
    // is an NCName no other URI holds, else a fresh one.
    void Learn(const std::vector<std::pair<const std::string*, std::string>>& seen);
    // Learned namespaces kept now (held or idle), for the tests.
    std::size_t LearnedCount() const;

    // Interned pointers of namespaces the engine itself uses.
    const std::string* RdfURI() const { return rdf_; }
    const std::string* XmlURI() const { return xml_; }

    // An XML NCName (the form of prefixes and local names).
    static bool IsNCName(std::string_view s);

  private:
    struct Entry;
    Registry();
    Entry* FindEntry(std::string_view uri) const;
    Entry* MakeEntry(std::string_view uri, bool permanent);
    bool RegisterLocked(std::string_view uri, std::string_view suggestedPrefix,
                        std::string* prefixOut, bool byHost);
    std::string FreshPrefix();
    void SetPrefix(Entry* e, std::string prefix, bool learned);
    void MakePermanent(Entry* e);
    void Idle(Entry* e);
    void Unidle(Entry* e);
    void Forget(Entry* e);

    mutable std::shared_mutex mutex_;
    int initCount_ = 0;
    std::unordered_map<std::string_view, Entry*> byURI_;  // keys view the entries' URIs
    std::unordered_map<std::string, Entry*> byPrefix_;
    Entry* idleNewest_ = nullptr;  // learned entries no object holds, newest first
    Entry* idleOldest_ = nullptr;
    std::size_t idle_ = 0;
    std::size_t learned_ = 0;
    unsigned nextFresh_ = 1;
    const std::string* rdf_ = nullptr;
    const std::string* xml_ = nullptr;
};

// The namespaces one object's nodes use, with the learned ones it holds in the registry.
class NamespaceUse {
  public:
    NamespaceUse() = default;
    NamespaceUse(const NamespaceUse&) = delete;
    NamespaceUse& operator=(const NamespaceUse&) = delete;
    ~NamespaceUse() { ReleaseAll(); }

    // Notes that a node of the object is in ns (registry pointer, or null for none).
    void Use(const std::string* ns) {
        if (ns != last_ && ns != nullptr) {
            UseSlow(ns);
        }
    }
    // Interns a URI met in input for this object.
    const std::string* Hold(std::string_view uri);
    void ReleaseAll();
    void Swap(NamespaceUse& other) noexcept;

  private:
    void UseSlow(const std::string* ns);
    const std::string* last_ = nullptr;
    std::vector<const std::string*> seen_;               // every namespace noted, counted or not
    std::vector<const std::string*> held_;               // those counted by the registry
    std::unordered_map<const std::string*, bool> many_;  // seen_ again, once it is long
};

}  // namespace vxmp
