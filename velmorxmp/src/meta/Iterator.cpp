// TXMPIterator: a pre-order snapshot of the nodes taken at construction, so that changes to
// the object during the walk neither invalidate nor disturb it.

#include <velmorxmp/TXMPIterator.hpp>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Guard.hpp"
#include "meta/Access.hpp"
#include "meta/MetaInternal.hpp"
#include "paths/Path.hpp"
#include "tree/Registry.hpp"

namespace vxmp {

// A text of the snapshot: a range of IterState::text.
struct IterText {
    std::size_t at = 0;
    std::size_t size = 0;
};

struct IterEntry {
    const std::string* schema = nullptr;  // in IterState::schemas
    IterText path;
    IterText value;
    XMP_OptionBits options = 0;
    bool visible = true;
    size_t subtreeEnd = 0;   // index just past the node's descendants
    size_t siblingsEnd = 0;  // index just past the parent's descendants
};

struct IterState {
    std::shared_ptr<MetaObject> keep;  // the object stays alive while iterated
    // The schema URIs of the walk, copied: the object may change and drop its namespaces.
    std::deque<std::string> schemas;
    std::vector<IterEntry> entries;
    // Every path and value of the entries, one after the other: a walk over a million nodes
    // copies its texts into one buffer rather than into two strings a node.
    std::string text;
    size_t next = 0;
    size_t last = SIZE_MAX;  // entry last returned

    void Give(const IterText& t, std::string* out) const { out->assign(text, t.at, t.size); }
};

namespace {

// The prefix is looked up while the snapshot is built, so reported paths keep the prefix
// registered at that time.
std::string Qualified(const Node& n) {
    std::string prefix;
    Registry::Get().FindPrefix(n.ns, &prefix);
    return prefix + ":" + n.Name();
}

class Snapshot {
  public:
    Snapshot(IterState* state, XMP_OptionBits options) : s_(state), options_(options) {}

    // Adds start and its subtree, start at startDepth (only depth 1 is reported with
    // kXMP_IterJustChildren). The start's siblingsEnd is left for the caller.
    void Add(const Node& start, const std::string* schema, const std::string& path,
             const std::string& leafName, int startDepth) {
        struct Frame {
            const Node* node;
            size_t entry;
            size_t next;  // over qualifiers, then children
            int depth;
        };
        std::string& text = s_->text;
        const IterText startPath = Append(path);
        const IterText startLeaf =
            (options_ & kXMP_IterJustLeafName) != 0 ? Append(leafName) : startPath;
        const size_t base = Push(start, schema, startLeaf, startDepth);
        paths_.push_back(startPath);
        std::vector<size_t> parentOf{base};  // parentOf[i - base]
        std::vector<Frame> stack{{&start, base, 0, startDepth}};
        const bool omitQuals = (options_ & kXMP_IterOmitQualifiers) != 0;
        const bool leafNames = (options_ & kXMP_IterJustLeafName) != 0;
        // Only depth 1 is reported with kXMP_IterJustChildren: nothing below it is taken.
        const bool justChildren = (options_ & kXMP_IterJustChildren) != 0;
        while (!stack.empty()) {
            Frame& f = stack.back();
            const Node& n = *f.node;
            const bool prune = justChildren && f.depth >= 1;
            const size_t quals = omitQuals || prune ? 0 : n.Qualifiers().size();
            const size_t children = prune ? 0 : n.Children().size();
            if (f.next >= quals + children) {
                s_->entries[f.entry].subtreeEnd = s_->entries.size();
                stack.pop_back();
                continue;
            }
            const size_t k = f.next++;
            const Node& child = k < quals ? *n.Qualifiers()[k] : *n.Children()[k - quals];
            // The child's full path: its parent's, then its own step, which is the leaf name.
            const IterText parentPath = paths_[f.entry - base];
            IterText full{text.size(), 0};
            text.append(text, parentPath.at, parentPath.size);
            const bool item = k >= quals && n.IsArray();
            if (parentPath.size != 0 && !item) {
                text.push_back('/');
            }
            const size_t stepAt = text.size();
            if (k < quals) {
                text.push_back('?');
                AppendQualified(child);
            } else if (item) {
                text.push_back('[');
                text.append(std::to_string(k - quals + 1));
                text.push_back(']');
            } else {
                AppendQualified(child);
            }
            full.size = text.size() - full.at;
            const IterText step{stepAt, text.size() - stepAt};
            const size_t parent = f.entry;
            const int depth = f.depth + 1;
            const size_t e = Push(child, schema, leafNames ? step : full, depth);
            paths_.push_back(full);
            parentOf.push_back(parent);
            stack.push_back({&child, e, 0, depth});
        }
        for (size_t i = base + 1; i < s_->entries.size(); ++i) {
            s_->entries[i].siblingsEnd = s_->entries[parentOf[i - base]].subtreeEnd;
        }
        paths_.clear();
    }

  private:
    IterText Append(std::string_view t) {
        const IterText r{s_->text.size(), t.size()};
        s_->text.append(t.data(), t.size());
        return r;
    }

    // prefix:name, the prefix asked of the registry once a namespace (the nodes of a walk
    // mostly share a few).
    void AppendQualified(const Node& n) {
        if (n.ns != lastNS_) {
            auto it = prefixes_.find(n.ns);
            if (it == prefixes_.end()) {
                std::string prefix;
                Registry::Get().FindPrefix(n.ns, &prefix);
                it = prefixes_.emplace(n.ns, std::move(prefix)).first;
            }
            lastNS_ = n.ns;
            lastPrefix_ = &it->second;
        }
        std::string& text = s_->text;
        text.append(*lastPrefix_);
        text.push_back(':');
        text.append(n.Name().data(), n.Name().size());
    }

    size_t Push(const Node& n, const std::string* schema, IterText reported, int depth) {
        IterEntry e;
        e.schema = schema;
        e.path = reported;
        e.value = Append(n.Value());
        e.options = n.options;
        const bool leaf = n.Children().empty() && !(n.options & kXMP_SchemaNode);
        e.visible = !((options_ & kXMP_IterJustChildren) && depth != 1) &&
                    !((options_ & kXMP_IterJustLeafNodes) && !leaf);
        s_->entries.push_back(e);
        return s_->entries.size() - 1;
    }

    IterState* s_;
    XMP_OptionBits options_;
    std::vector<IterText> paths_;  // full path of each entry of the current Add
    std::unordered_map<const std::string*, std::string> prefixes_;
    const std::string* lastNS_ = nullptr;
    const std::string* lastPrefix_ = nullptr;
};

void CheckOptions(XMP_OptionBits options) {
    const XMP_OptionBits allowed = kXMP_IterJustChildren | kXMP_IterJustLeafNodes |
                                   kXMP_IterJustLeafName | kXMP_IterOmitQualifiers;
    // The message names just the unknown bits, not the accepted ones passed along with them.
    if (options & ~allowed) {
        throw XMP_Error(kXMPErr_BadOptions,
                        "TXMPIterator: unknown option bits " + std::to_string(options & ~allowed));
    }
}

// Covers three starts: the whole object, one schema, or one node. A schema or node that is absent
// yields no entries, so Next returns false at once, while an unregistered schemaNS raises an
// error.
std::shared_ptr<IterState> Build(const TXMPMeta& meta, const char* schemaNS, const char* propName,
                                 XMP_OptionBits options) {
    Registry& reg = Registry::Get();
    reg.RequireInitialized();
    CheckOptions(options);
    auto state = std::make_shared<IterState>();
    state->keep = Access::Shared(meta);
    const MetaObject& obj = Bound(state->keep, "TXMPIterator");
    Snapshot snap(state.get(), options);
    if (schemaNS == nullptr || *schemaNS == '\0') {
        // The whole object: the root is the start and is not reported; schemas are depth 1.
        std::vector<size_t> schemas;
        for (const Node* schema : obj.Root().Children()) {
            schemas.push_back(state->entries.size());
            // A deque keeps its elements in place when it grows at the end, so the schema pointers
            // in earlier entries remain valid.
            state->schemas.push_back(*schema->ns);
            snap.Add(*schema, &state->schemas.back(), std::string(), std::string(), 1);
        }
        for (size_t e : schemas) {
            // Schemas are siblings of each other, so skipping siblings from one of them ends the
            // walk. The total is known only after the last Add.
            state->entries[e].siblingsEnd = state->entries.size();
        }
        return state;
    }
    const std::string* uri = reg.FindRegistered(schemaNS);
    if (uri == nullptr) {
        throw XMP_Error(kXMPErr_BadSchema, std::string("TXMPIterator: schemaNS '") + schemaNS +
                                               "' is not a registered namespace");
    }
    state->schemas.push_back(*uri);
    const std::string* schemaCopy = &state->schemas.back();
    if (propName == nullptr || *propName == '\0') {
        // The search uses the registry's own pointer, while the entries point to the copy in the
        // state.
        if (const Node* schema = obj.FindSchema(uri)) {
            // Depth 0 makes the properties depth 1, so kXMP_IterJustChildren hides the schema
            // itself and reports them.
            snap.Add(*schema, schemaCopy, std::string(), std::string(), 0);
            state->entries.front().siblingsEnd = state->entries.size();
        }
        return state;
    }
    const Node* start = FindNode(obj, schemaNS, propName);
    if (start) {
        // The leaf name of the start node is its own last step; it is reported only when
        // more than the start's children are.
        std::string leaf;
        if (options & kXMP_IterJustChildren) {
            // not reported
        } else if (start->options & kXMP_PropIsQualifier) {
            leaf = "?" + Qualified(*start);
        } else if (start->parent && start->parent->IsArray()) {
            const Node& array = *start->parent;
            // The position is worked out from the tree, so a start given as "ex:List[last()]" in a
            // list of 3 has the leaf name "[3]".
            leaf = "[" + std::to_string(array.ChildPosition(start) + 1) + "]";
        } else {
            leaf = Qualified(*start);
        }
        // Full paths below the start are written from the path the caller gave.
        snap.Add(*start, schemaCopy, propName, leaf, 0);
        state->entries.front().siblingsEnd = state->entries.size();
    }
    return state;
}

}  // namespace

}  // namespace vxmp

using vxmp::Guarded;

TXMPIterator::TXMPIterator(const TXMPMeta& xmpObj, const char* schemaNS, const char* propName,
                           XMP_OptionBits options)
    : state_(Guarded("TXMPIterator", [&] {
          vxmp::NeedText(schemaNS, "TXMPIterator", "schemaNS");
          vxmp::NeedText(propName, "TXMPIterator", "propName");
          return vxmp::Build(xmpObj, schemaNS, propName, options);
      })) {}

TXMPIterator::TXMPIterator(const TXMPMeta& xmpObj, const char* schemaNS, XMP_OptionBits options)
    : state_(Guarded("TXMPIterator", [&] {
          vxmp::NeedText(schemaNS, "TXMPIterator", "schemaNS");
          return vxmp::Build(xmpObj, schemaNS, nullptr, options);
      })) {}

TXMPIterator::TXMPIterator(const TXMPMeta& xmpObj, XMP_OptionBits options)
    : state_(Guarded("TXMPIterator",
                     [&] { return vxmp::Build(xmpObj, nullptr, nullptr, options); })) {}

// The copy takes over the handle to the state, not the entries, so both iterators share one
// position.
TXMPIterator::TXMPIterator(const TXMPIterator& other) noexcept = default;
TXMPIterator& TXMPIterator::operator=(const TXMPIterator& other) noexcept = default;
TXMPIterator::~TXMPIterator() = default;

bool TXMPIterator::Next(std::string* schemaNS, std::string* propPath, std::string* propValue,
                        XMP_OptionBits* options) {
    return Guarded("TXMPIterator::Next", [&] {
        vxmp::IterState& s = *state_;
        while (s.next < s.entries.size() && !s.entries[s.next].visible) {
            ++s.next;
        }
        if (s.next >= s.entries.size()) {
            return false;
        }
        const vxmp::IterEntry& e = s.entries[s.next];
        if (schemaNS) {
            *schemaNS = *e.schema;
        }
        if (propPath) {
            s.Give(e.path, propPath);
        }
        if (propValue) {
            s.Give(e.value, propValue);
        }
        if (options) {
            *options = e.options;
        }
        s.last = s.next++;
        return true;
    });
}

void TXMPIterator::Skip(XMP_OptionBits options) {
    Guarded("TXMPIterator::Skip", [&] {
        // The two options are exclusive; zero or both together are refused.
        if (options != kXMP_IterSkipSubtree && options != kXMP_IterSkipSiblings) {
            throw XMP_Error(kXMPErr_BadOptions,
                            "TXMPIterator::Skip: options must be kXMP_IterSkipSubtree or "
                            "kXMP_IterSkipSiblings, got " +
                                std::to_string(options));
        }
        vxmp::IterState& s = *state_;
        if (s.last == SIZE_MAX) {
            return;  // nothing returned yet
        }
        const vxmp::IterEntry& e = s.entries[s.last];
        // For a leaf the subtree end is the index right after it, where `next` already stands, so
        // skipping its subtree changes nothing.
        s.next = options == kXMP_IterSkipSubtree ? e.subtreeEnd : e.siblingsEnd;
    });
}
