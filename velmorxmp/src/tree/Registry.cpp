/*
 * Interns namespace URIs as heap entries found by URI or by prefix, and decides when an entry may
 * be deleted. Host calls make an entry permanent; parsed input counts its users through Hold, gets
 * prefixes through Learn and gives the counts back through Release, after which an unused entry
 * waits on the idle list until it is reused or trimmed. Lookups try a shared lock first, which is
 * enough for permanent entries, and take the exclusive lock to change anything. The private
 * helpers do not lock, so their callers hold mutex_. NamespaceUse sits on top and keeps one count
 * per namespace for its object.
 */
#include "tree/Registry.hpp"

#include <type_traits>

#include <velmorxmp/XMP_Const.hpp>
#include <velmorxmp/XMP_Error.hpp>

#include "common/Guard.hpp"

namespace vxmp {

// A namespace. The interned pointer handed out is &uri, the first member, so that a node's
// namespace pointer leads back to its entry.
struct Registry::Entry {
    std::string uri;
    std::string prefix;          // empty: no prefix (interned only)
    bool permanent = false;      // standard, host-registered or host-interned: never forgotten
    bool learnedPrefix = false;  // the prefix came from parsed input; the host may take it
    std::uint32_t users = 0;     // objects holding a learned entry
    Entry* newer = nullptr;      // idle list links
    Entry* older = nullptr;
    // Tells list membership by itself, because the only entry on the idle list has both links
    // null.
    bool idle = false;
};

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

// Bytes from 0x80 up pass undecoded, so the bytes of a multibyte UTF-8 character are accepted
// without checking which character they form.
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
    static_assert(std::is_standard_layout_v<Entry>,
                  "an entry is reached from the address of its URI, its first member");
    std::string ignored;
    for (const StandardNamespace& ns : kStandard) {
        // No lock is taken: other threads cannot reach the object until the static initialization
        // in Get has finished.
        RegisterLocked(ns.uri, ns.prefix, &ignored, true);
    }
    rdf_ = &FindEntry(kXMP_NS_rdf)->uri;
    xml_ = &FindEntry(kXMP_NS_xml)->uri;
}

bool Registry::Initialize() {
    std::unique_lock lock(mutex_);
    ++initCount_;
    return true;
}

void Registry::Terminate() {
    std::unique_lock lock(mutex_);
    // A Terminate without a matching Initialize is ignored, so the count cannot go below zero.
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
        throw CallFault(kXMPErr_NotInitialized,
                        "the engine is not initialized; call TXMPMeta::Initialize first");
    }
}

Registry::Entry* Registry::FindEntry(std::string_view uri) const {
    auto it = byURI_.find(uri);
    return it == byURI_.end() ? nullptr : it->second;
}

Registry::Entry* Registry::MakeEntry(std::string_view uri, bool permanent) {
    auto* e = new Entry();
    e->uri.assign(uri);
    e->permanent = permanent;
    try {
        // The key views the entry's own string, so uri must not change while the entry is in the
        // map. The entry is on the heap and does not move, which keeps both the key and the
        // pointers handed out valid.
        byURI_.emplace(std::string_view(e->uri), e);
    } catch (...) {
        delete e;
        throw;
    }
    if (!permanent) {
        ++learned_;
    }
    return e;
}

// Takes the entry off the idle list first, since the trimming in Idle would otherwise delete it.
// The users count stays as it is: earlier holders still give theirs back, and Release then leaves
// the entry alone. learnedPrefix also stays, so the host can still replace a prefix that came from
// input.
void Registry::MakePermanent(Entry* e) {
    if (!e->permanent) {
        Unidle(e);
        e->permanent = true;
        --learned_;
    }
}

std::string Registry::FreshPrefix() {
    std::string prefix;
    // Skips names already in use: with "ns1" registered by the host and the counter at 1, the
    // result is "ns2".
    do {
        prefix = "ns" + std::to_string(nextFresh_++);
    } while (byPrefix_.count(prefix) != 0);
    return prefix;
}

// The prefix must be free or already belong to e, because the last line overwrites whatever entry
// the map has for it.
void Registry::SetPrefix(Entry* e, std::string prefix, bool learned) {
    if (!e->prefix.empty()) {
        byPrefix_.erase(e->prefix);
    }
    e->prefix = std::move(prefix);
    e->learnedPrefix = learned;
    byPrefix_[e->prefix] = e;
}

const std::string* Registry::Intern(std::string_view uri) {
    {
        std::shared_lock lock(mutex_);
        if (Entry* e = FindEntry(uri); e != nullptr && e->permanent) {
            return &e->uri;
        }
    }
    std::unique_lock lock(mutex_);
    // Looked up again, since another thread may have added or forgotten the entry between the two
    // locks.
    Entry* e = FindEntry(uri);
    if (e == nullptr) {
        e = MakeEntry(uri, true);
    }
    MakePermanent(e);
    return &e->uri;
}

bool Registry::Register(std::string_view uri, std::string_view suggestedPrefix,
                        std::string* prefixOut) {
    std::unique_lock lock(mutex_);
    return RegisterLocked(uri, suggestedPrefix, prefixOut, true);
}

bool Registry::RegisterLocked(std::string_view uri, std::string_view suggestedPrefix,
                              std::string* prefixOut, bool byHost) {
    Entry* e = FindEntry(uri);
    if (e == nullptr) {
        e = MakeEntry(uri, byHost);
    }
    if (byHost) {
        MakePermanent(e);
    }
    // A prefix set by the host or the standard set stays, and input replaces no prefix at all.
    // Registering the dc URI as "foo" gives back "dc" and returns false.
    if (!e->prefix.empty() && (!e->learnedPrefix || !byHost)) {
        *prefixOut = e->prefix;
        return e->prefix == suggestedPrefix;
    }
    // No prefix yet, or one the input gave: the suggestion wins unless the host or the
    // standard set holds it.
    auto holder = byPrefix_.find(std::string(suggestedPrefix));
    bool asked = !suggestedPrefix.empty();
    if (holder != byPrefix_.end() && holder->second != e) {
        Entry* other = holder->second;
        if (byHost && other->learnedPrefix) {
            // The old holder has to move before e takes the prefix, because SetPrefix erases the
            // holder's old key and would otherwise erase e's new mapping. If input gave A the
            // prefix "p" and the host registers B as "p", A moves to a fresh prefix such as "ns1"
            // and B gets "p".
            SetPrefix(other, FreshPrefix(), true);
        } else {
            asked = false;
        }
    }
    if (asked) {
        SetPrefix(e, std::string(suggestedPrefix), !byHost);
    } else if (e->prefix.empty()) {
        SetPrefix(e, FreshPrefix(), !byHost);
    } else {
        e->learnedPrefix = false;  // the host keeps the prefix it found
    }
    *prefixOut = e->prefix;
    return asked;
}

const std::string* Registry::FindURI(std::string_view prefix) {
    // Copied because the map is keyed by std::string, and done before locking to keep the
    // allocation outside the lock.
    const std::string key(prefix);
    {
        std::shared_lock lock(mutex_);
        auto it = byPrefix_.find(key);
        if (it == byPrefix_.end()) {
            return nullptr;
        }
        if (it->second->permanent) {
            return &it->second->uri;
        }
    }
    std::unique_lock lock(mutex_);
    auto it = byPrefix_.find(key);
    if (it == byPrefix_.end()) {
        return nullptr;
    }
    MakePermanent(it->second);
    return &it->second->uri;
}

bool Registry::FindPrefix(const std::string* uri, std::string* prefixOut) const {
    return FindPrefix(std::string_view(*uri), prefixOut);
}

bool Registry::FindPrefix(std::string_view uri, std::string* prefixOut) const {
    // The prefix is copied out under the lock, as a host registration may later give the namespace
    // another one.
    std::shared_lock lock(mutex_);
    Entry* e = FindEntry(uri);
    if (e == nullptr || e->prefix.empty()) {
        return false;
    }
    *prefixOut = e->prefix;
    return true;
}

const std::string* Registry::FindRegistered(std::string_view uri) {
    {
        std::shared_lock lock(mutex_);
        Entry* e = FindEntry(uri);
        if (e == nullptr || e->prefix.empty()) {
            return nullptr;
        }
        if (e->permanent) {
            return &e->uri;
        }
    }
    std::unique_lock lock(mutex_);
    Entry* e = FindEntry(uri);
    if (e == nullptr || e->prefix.empty()) {
        return nullptr;
    }
    MakePermanent(e);
    return &e->uri;
}

// ---- Learned namespaces ---------------------------------------------------------------------

void Registry::Idle(Entry* e) {
    e->idle = true;
    e->older = idleNewest_;
    e->newer = nullptr;
    (idleNewest_ != nullptr ? idleNewest_->newer : idleOldest_) = e;
    idleNewest_ = e;
    ++idle_;
    // Forget unlinks the entry and lowers idle_, so the loop ends. The entry just added is the
    // newest and is not the one dropped.
    while (idle_ > kIdleLearned) {
        Forget(idleOldest_);
    }
}

void Registry::Unidle(Entry* e) {
    if (!e->idle) {
        return;
    }
    (e->newer != nullptr ? e->newer->older : idleNewest_) = e->older;
    (e->older != nullptr ? e->older->newer : idleOldest_) = e->newer;
    e->idle = false;
    e->newer = e->older = nullptr;
    --idle_;
}

void Registry::Forget(Entry* e) {
    Unidle(e);
    if (!e->prefix.empty()) {
        byPrefix_.erase(e->prefix);
    }
    // Erased before the delete, because the map's key views the entry's URI.
    byURI_.erase(std::string_view(e->uri));
    --learned_;
    delete e;
}

const std::string* Registry::Hold(std::string_view uri, bool* counted) {
    {
        std::shared_lock lock(mutex_);
        if (Entry* e = FindEntry(uri); e != nullptr && e->permanent) {
            *counted = false;
            return &e->uri;
        }
    }
    std::unique_lock lock(mutex_);
    Entry* e = FindEntry(uri);
    if (e == nullptr) {
        // A new entry has no prefix until Learn or the host gives it one, and is neither held nor
        // idle until it is counted below.
        e = MakeEntry(uri, false);
    }
    *counted = !e->permanent;
    if (*counted) {
        Unidle(e);
        ++e->users;
    }
    return &e->uri;
}

bool Registry::Hold(const std::string* uri) {
    // Valid only for a pointer this registry handed out and whose entry it still keeps: the cast
    // relies on uri being the first member.
    Entry* e = reinterpret_cast<Entry*>(const_cast<std::string*>(uri));
    {
        std::shared_lock lock(mutex_);
        if (e->permanent) {
            return false;
        }
    }
    std::unique_lock lock(mutex_);
    if (e->permanent) {
        return false;
    }
    // An entry on the idle list has no users, so it leaves the list before it is counted.
    Unidle(e);
    ++e->users;
    return true;
}

void Registry::Release(const std::vector<const std::string*>& uris) {
    if (uris.empty()) {
        return;
    }
    std::unique_lock lock(mutex_);
    for (const std::string* uri : uris) {
        Entry* e = reinterpret_cast<Entry*>(const_cast<std::string*>(uri));
        // An entry made permanent while held still counts down here but does not become idle.
        if (e->users > 0 && --e->users == 0 && !e->permanent) {
            Idle(e);
        }
    }
}

void Registry::Learn(const std::vector<std::pair<const std::string*, std::string>>& seen) {
    std::unique_lock lock(mutex_);
    std::string ignored;
    for (const auto& [uri, prefix] : seen) {
        // A prefix that is not an NCName is passed as empty, which makes RegisterLocked pick a
        // fresh one if the URI has none.
        RegisterLocked(*uri, IsNCName(prefix) ? std::string_view(prefix) : std::string_view(),
                       &ignored, false);
    }
}

std::size_t Registry::LearnedCount() const {
    std::shared_lock lock(mutex_);
    return learned_;
}

bool Registry::IsNCName(std::string_view s) {
    // "ns1" passes, while "1ns", "a:b" and the empty string do not.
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

// ---- NamespaceUse ---------------------------------------------------------------------------

void NamespaceUse::UseSlow(const std::string* ns) {
    // Remembers the latest namespace so that runs of nodes in the same one stay on the inline path
    // of Use.
    last_ = ns;
    if (many_.empty()) {
        for (const std::string* s : seen_) {
            if (s == ns) {
                return;
            }
        }
    } else if (many_.count(ns) != 0) {
        return;
    }
    const bool counted = Registry::Get().Hold(ns);
    seen_.push_back(ns);
    if (counted) {
        try {
            held_.push_back(ns);
        } catch (...) {
            seen_.pop_back();
            Registry::Get().Release({ns});
            throw;
        }
    }
    // Up to 16 namespaces are searched linearly in seen_. The 17th noted here copies all of them
    // into many_, which then answers the lookups and must receive each later addition.
    if (!many_.empty() || seen_.size() > 16) {
        if (many_.empty()) {
            for (const std::string* s : seen_) {
                many_.emplace(s, true);
            }
        } else {
            many_.emplace(ns, true);
        }
    }
}

const std::string* NamespaceUse::Hold(std::string_view uri) {
    bool counted = false;
    const std::string* ns = Registry::Get().Hold(uri, &counted);
    if (counted) {
        // Held now: noted once, counted once.
        bool known = false;
        if (many_.empty()) {
            for (const std::string* s : seen_) {
                known = known || s == ns;
            }
        } else {
            known = many_.count(ns) != 0;
        }
        if (known) {
            // The object already has its one count from an earlier call, so the extra one goes
            // back at once.
            Registry::Get().Release({ns});
            return ns;
        }
        try {
            held_.push_back(ns);
        } catch (...) {
            Registry::Get().Release({ns});
            throw;
        }
        seen_.push_back(ns);
        if (!many_.empty()) {
            many_.emplace(ns, true);
        }
    }
    // A namespace counted above is already in seen_, so this only updates last_; a permanent one
    // is noted here if it is new.
    Use(ns);
    return ns;
}

void NamespaceUse::ReleaseAll() {
    Registry::Get().Release(held_);
    held_.clear();
    seen_.clear();
    many_.clear();
    // Reset so that the next Use of the same namespace reaches UseSlow and takes a new count.
    last_ = nullptr;
}

// The registry's counts stay right without a call to it, since each held_ list moves whole to the
// other object.
void NamespaceUse::Swap(NamespaceUse& other) noexcept {
    std::swap(last_, other.last_);
    seen_.swap(other.seen_);
    held_.swap(other.held_);
    many_.swap(other.many_);
}

}  // namespace vxmp
