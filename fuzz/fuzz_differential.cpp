// libFuzzer target: the engine's XML reader against expat, each feeding the engine's one RDF
// reading (expat through the oracle's adapter). Both must accept or refuse every input, and on
// every accepted one build the same tree: the same nodes in the same order with the same
// namespaces, names, option bits and values, and the same rdf:about. A difference is a fault
// of one of the two XML readers; a fault of the RDF reading itself shows on both sides alike.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

#include "oracle/ExpatRdf.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Node.hpp"

namespace {

// Every node on a line: depth, "?" for a qualifier, namespace URI, name, options, value.
std::string TreeText(const vxmp::MetaObject& obj) {
    std::string out = "about \"" + obj.aboutURI + "\"\n";
    struct Item {
        const vxmp::Node* node;
        std::size_t depth;
    };
    std::vector<Item> work;
    const vxmp::NodeList schemas = obj.Root().Children();
    for (auto s = schemas.rbegin(); s != schemas.rend(); ++s) {
        work.push_back({*s, 0});
    }
    char bits[16];
    while (!work.empty()) {
        const Item it = work.back();
        work.pop_back();
        const vxmp::Node& n = *it.node;
        out.append(std::to_string(it.depth)).push_back(' ');
        out.append(*n.ns).append(" ").append(n.Name());
        std::snprintf(bits, sizeof bits, " %#x \"", n.options);
        out.append(bits).append(n.Value()).append("\"\n");
        const vxmp::NodeList kids = n.Children();
        for (auto c = kids.rbegin(); c != kids.rend(); ++c) {
            work.push_back({*c, it.depth + 1});
        }
        const vxmp::NodeList quals = n.Qualifiers();
        for (auto q = quals.rbegin(); q != quals.rend(); ++q) {
            work.push_back({*q, it.depth + 1});
        }
    }
    return out;
}

// The tree, or the error of a refused input.
struct Outcome {
    bool accepted = false;
    XMP_Int32 id = 0;
    std::string text;  // the tree, or the message
};

template <typename ParseFn>
Outcome Read(std::string_view bytes, ParseFn parse) {
    Outcome o;
    vxmp::MetaObject obj;
    try {
        parse(bytes, &obj);
        o.accepted = true;
        o.text = TreeText(obj);
    } catch (const XMP_Error& e) {
        o.id = e.GetID();
        o.text = e.GetErrMsg();
    }
    return o;
}

[[noreturn]] void Disagree(const char* what, const Outcome& engine, const Outcome& oracle) {
    std::fprintf(stderr, "%s\n--- engine (%s, id %d):\n%s\n--- expat (%s, id %d):\n%s\n", what,
                 engine.accepted ? "accepted" : "refused", engine.id, engine.text.c_str(),
                 oracle.accepted ? "accepted" : "refused", oracle.id, oracle.text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialized = TXMPMeta::Initialize();
    (void)initialized;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome engine =
        Read(bytes, [](std::string_view b, vxmp::MetaObject* out) { vxmp::rdf::Parse(b, 0, out); });
    const Outcome oracle = Read(bytes, [](std::string_view b, vxmp::MetaObject* out) {
        rdf_oracle::ParseWithExpat(b, 0, out);
    });
    if (engine.accepted != oracle.accepted) {
        Disagree("the engine and expat disagree on accepting the input", engine, oracle);
    }
    if (engine.accepted && engine.text != oracle.text) {
        Disagree("the engine and expat read different trees", engine, oracle);
    }
    return 0;
}
