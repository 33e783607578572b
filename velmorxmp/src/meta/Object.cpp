// TXMPMeta whole-object members: clone, erase, object name, and the readable dump.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "common/XmlText.hpp"
#include "meta/MetaInternal.hpp"
#include "tree/Registry.hpp"

using vxmp::Bound;
using vxmp::Guarded;
using vxmp::Node;

// Unlike copying a handle, this gives the new handle an object of its own. Nonzero options are
// refused and not ignored.
TXMPMeta TXMPMeta::Clone(XMP_OptionBits options) const {
    return Guarded("Clone", [&] {
        vxmp::Registry::Get().RequireInitialized();
        if (options != 0) {
            throw XMP_Error(kXMPErr_BadOptions,
                            "Clone: no options are defined (got " + std::to_string(options) + ")");
        }
        return TXMPMeta(Bound(obj_, "Clone").Clone());
    });
}

// Works on the object behind the handle, so copies of this handle see it emptied too and stay
// bound.
void TXMPMeta::Erase() {
    Guarded("Erase", [&] {
        vxmp::Registry::Get().RequireInitialized();
        vxmp::MetaObject& obj = Bound(obj_, "Erase");
        vxmp::MetaObject empty;
        obj.SwapTree(empty);  // the old tree's storage goes with `empty`, whole
        obj.aboutURI.clear();
    });
}

// The output is required here, unlike in GetProperty, where a null output is simply skipped.
void TXMPMeta::GetObjectName(std::string* name) const {
    Guarded("GetObjectName", [&] {
        vxmp::Registry::Get().RequireInitialized();
        if (!name) {
            throw XMP_Error(kXMPErr_BadParam, "GetObjectName: null name");
        }
        *name = Bound(obj_, "GetObjectName").aboutURI;
    });
}

void TXMPMeta::SetObjectName(const char* name) {
    Guarded("SetObjectName", [&] {
        vxmp::Registry::Get().RequireInitialized();
        vxmp::NeedText(name, "SetObjectName", "name");
        vxmp::CheckXmlText("SetObjectName", "the object name", name);
        Bound(obj_, "SetObjectName").aboutURI = name;
    });
}

namespace {

// A namespace without a registered prefix prints as "?:name", so the dump goes on instead of
// failing.
std::string Prefixed(const Node& node) {
    std::string prefix;
    if (!vxmp::Registry::Get().FindPrefix(node.ns, &prefix)) {
        prefix = "?";
    }
    return prefix + ":" + node.Name();
}

// The option bits in hex and in words.
std::string DescribeOptions(XMP_OptionBits o) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", o);
    std::string out = hex;
    struct Word {
        XMP_OptionBits bit;
        const char* word;
    };
    // Words come out in table order: a struct with qualifiers reads "has qualifiers, struct" after
    // the hex. Bits without a word still show in the hex value.
    static const Word kWords[] = {
        {kXMP_SchemaNode, "schema"},         {kXMP_PropValueIsURI, "URI"},
        {kXMP_PropIsQualifier, "qualifier"}, {kXMP_PropHasQualifiers, "has qualifiers"},
        {kXMP_PropHasLang, "has lang"},      {kXMP_PropHasType, "has type"},
        {kXMP_PropValueIsStruct, "struct"},
    };
    const char* sep = " : ";
    for (const Word& w : kWords) {
        if (o & w.bit) {
            out += sep;
            out += w.word;
            sep = ", ";
        }
    }
    // The array bits can be set together, so the most specific is tested first; testing ordered
    // first could print an alt-text array as Seq.
    if (o & kXMP_PropValueIsArray) {
        out += sep;
        out += (o & kXMP_PropArrayIsAltText)     ? "alt-text"
               : (o & kXMP_PropArrayIsAlternate) ? "Alt"
               : (o & kXMP_PropArrayIsOrdered)   ? "Seq"
                                                 : "Bag";
    }
    return out;
}

// At three spaces a level the indent stops at 192 characters, so a node at depth 100 lines up with
// one at depth 64.
constexpr int kMaxIndent = 64;

// Turns nodes into lines of text and hands each line to the callback as soon as it is built. A
// nonzero status raises and ends the dump; lines already handed over stay with the receiver.
class Dumper {
  public:
    Dumper(XMP_TextOutputProc proc, void* refCon) : proc_(proc), refCon_(refCon) {}

    void Line(const std::string& text) {
        std::string line = text + "\n";
        // The text lives only for this call: the callback must copy what it wants to keep and go
        // by the length, which counts the newline.
        XMP_Status status = proc_(refCon_, line.data(), static_cast<XMP_StringLen>(line.size()));
        if (status != 0) {
            throw XMP_Error(kXMPErr_CallbackFailed,
                            "DumpObject: the output callback returned " + std::to_string(status));
        }
    }

    // Pre-order without recursion: a node, its qualifiers, then its children.
    void Tree(const Node& schema) {
        struct Entry {
            const Node* node;
            int depth;
            size_t index;  // item position, 0 when not an array item
        };
        std::vector<Entry> stack;
        // Depth 2 gives six spaces, one level below the schema line that DumpObject prints with
        // three.
        PushChildren(&stack, schema, 2);
        while (!stack.empty()) {
            Entry e = stack.back();
            stack.pop_back();
            const Node& n = *e.node;
            // Indentation stops growing past kMaxIndent levels, so that the dump of a very
            // deep tree stays linear in its size.
            std::string line(static_cast<size_t>(std::min(e.depth, kMaxIndent)) * 3, ' ');
            if (n.options & kXMP_PropIsQualifier) {
                line += "? " + Prefixed(n);
            } else if (e.index != 0) {
                line += "[" + std::to_string(e.index) + "]";
            } else {
                line += Prefixed(n);
            }
            if (n.IsSimple()) {
                line += " = \"" + n.Value() + "\"";
            }
            if (n.options != 0) {
                line += "  (" + DescribeOptions(n.options) + ")";
            }
            Line(line);
            PushChildren(&stack, n, e.depth + 1);
        }
    }

  private:
    // A stack returns the last entry first, so both lists are pushed backwards, and children
    // before qualifiers. With children A, B and qualifier q the pushes are B, A, q, and the lines
    // come out as q, A, B. Array items carry their position counted from 1; 0 marks the rest.
    template <class Stack>
    static void PushChildren(Stack* stack, const Node& n, int depth) {
        const bool items = n.IsArray();
        const vxmp::NodeList kids = n.Children();
        for (size_t i = kids.size(); i-- > 0;) {
            stack->push_back({kids[i], depth, items ? i + 1 : 0});
        }
        const vxmp::NodeList quals = n.Qualifiers();
        for (size_t i = quals.size(); i-- > 0;) {
            stack->push_back({quals[i], depth, 0});
        }
    }

    XMP_TextOutputProc proc_;
    void* refCon_;
};

}  // namespace

// The object is read while the callback runs, so the callback must not change it: Tree keeps
// pointers to the nodes still to be printed.
void TXMPMeta::DumpObject(XMP_TextOutputProc outProc, void* refCon) const {
    Guarded("DumpObject", [&] {
        vxmp::Registry& reg = vxmp::Registry::Get();
        reg.RequireInitialized();
        if (!outProc) {
            throw XMP_Error(kXMPErr_BadParam, "DumpObject: null outProc");
        }
        const vxmp::MetaObject& obj = Bound(obj_, "DumpObject");
        Dumper out(outProc, refCon);
        out.Line("Dumping XMP object \"" + obj.aboutURI + "\"");
        for (const vxmp::Node* schema : obj.Root().Children()) {
            std::string prefix;
            reg.FindPrefix(schema->ns, &prefix);
            out.Line("   " + *schema->ns + "  " + prefix + ":  (" +
                     DescribeOptions(schema->options) + ")");
            out.Tree(*schema);
        }
    });
}
