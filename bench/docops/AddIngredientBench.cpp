// Adding an ingredient whose pantry holds N nested copies, against the engine work it cannot
// avoid: the Clone of the ingredient and one extract per copy it imports. Each copy is a
// small document with one track of 20 markers. Shapes: a chain (each copy places the next),
// a wide tree (10 branches of N/10 copies), and a chain whose window misses it (a clipped
// add that imports only one visible leaf).
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPDocOpsTemporal;

namespace {

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
enum Shape { kChain, kTree, kMissedChain };

std::string Text(const char* element, const std::string& value) {
    return std::string("<") + element + ">" + value + "</" + element + ">";
}

std::string Placement(const std::string& id, const char* toPart, const char* fromPart) {
    return "<rdf:li rdf:parseType='Resource'>" + Text("stRef:instanceID", id) +
           Text("stRef:toPart", toPart) + Text("stRef:fromPart", fromPart) + "</rdf:li>";
}

std::string Ingredients(const std::string& placements) {
    return placements.empty()
               ? ""
               : "<xmpMM:Ingredients><rdf:Bag>" + placements + "</rdf:Bag></xmpMM:Ingredients>";
}

std::string Copy(const std::string& id, const std::string& placements) {
    std::string item = "<rdf:li rdf:parseType='Resource'>" + Text("xmpMM:InstanceID", id) +
                       "<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType='Resource'>" +
                       Text("xmpDM:trackName", "Cues") + Text("xmpDM:frameRate", "f25") +
                       "<xmpDM:markers><rdf:Seq>";
    for (int m = 0; m < 20; ++m) {
        item += "<rdf:li rdf:parseType='Resource'>" +
                Text("xmpDM:startTime", std::to_string(m * 10)) + Text("xmpDM:duration", "5") +
                Text("xmpDM:name", "M" + std::to_string(m)) + "</rdf:li>";
    }
    return item + "</rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks>" +
           Ingredients(placements) + "</rdf:li>";
}

// The ingredient's packet, and the pantry paths of the copies an add of it imports.
struct Ingredient {
    TXMPMeta meta;
    std::vector<std::string> imported;
};

Ingredient Make(Shape shape, int copies) {
    std::string top, pantry;
    std::vector<int> importedItems;  // 1-based pantry items an add brings along
    const auto id = [](int i) { return "xmp.iid:copy-" + std::to_string(i); };
    if (shape == kTree) {
        const int width = copies / 10;
        for (int b = 0; b < 10; ++b) {
            std::string leaves;
            for (int l = 1; l < width; ++l) {
                leaves += Placement(id(b * width + l), "time:0d10", "time:0d10");
            }
            top += Placement(id(b * width), "time:0d10", "time:0d10");
            pantry += Copy(id(b * width), leaves);
            for (int l = 1; l < width; ++l) {
                pantry += Copy(id(b * width + l), "");
            }
        }
        for (int i = 1; i <= copies; ++i) {
            importedItems.push_back(i);
        }
    } else {
        // The chain starts 20 s into the ingredient when it is to be missed, past the used
        // 0-10 s; one visible leaf sits beside it.
        const char* head = shape == kMissedChain ? "time:20d10" : "time:0d10";
        top = Placement(id(0), head, "time:0d10");
        for (int i = 0; i < copies; ++i) {
            pantry +=
                Copy(id(i), i + 1 < copies ? Placement(id(i + 1), "time:0d10", "time:0d10") : "");
        }
        if (shape == kMissedChain) {
            top += Placement("xmp.iid:leaf", "time:0d10", "time:0d10");
            pantry += Copy("xmp.iid:leaf", "");
            importedItems.push_back(copies + 1);
        } else {
            for (int i = 1; i <= copies; ++i) {
                importedItems.push_back(i);
            }
        }
    }
    const std::string text = "<x:xmpmeta xmlns:x='" VXMP_NS_x
                             "'>"
                             "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                             "<rdf:Description rdf:about='' xmlns:xmpMM='" VXMP_NS_xmpMM
                             "'"
                             " xmlns:stRef='" VXMP_NS_stRef
                             "'"
                             " xmlns:xmpDM='" VXMP_NS_xmpDM "'>" +
                             Text("xmpMM:InstanceID", "xmp.iid:added") + Ingredients(top) +
                             "<xmpMM:Pantry><rdf:Bag>" + pantry +
                             "</rdf:Bag></xmpMM:Pantry></rdf:Description></rdf:RDF></x:xmpmeta>";
    Ingredient out{TXMPMeta(text.data(), static_cast<XMP_StringLen>(text.size())), {}};
    for (int i : importedItems) {
        out.imported.push_back("Pantry[" + std::to_string(i) + "]");
    }
    return out;
}

const Ingredient& Get(Shape shape, int copies) {
    static const bool engine = TXMPMeta::Initialize();
    (void)engine;
    static std::map<std::pair<int, int>, Ingredient> made;
    const auto key = std::make_pair(static_cast<int>(shape), copies);
    auto found = made.find(key);
    if (found == made.end()) {
        found = made.emplace(key, Make(shape, copies)).first;
    }
    return found->second;
}

// One add into a fresh document: the ingredient's 0-10 s at 0-10 s here.
void BM_AddIngredient(benchmark::State& state) {
    const Ingredient& ing =
        Get(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
    const bool clip = state.range(2) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto meta = std::make_unique<TXMPMeta>();
        auto doc = std::make_unique<XMPDocOpsTemporal>();
        doc->NewXMP(meta.get(), "video/mp4");
        state.ResumeTiming();
        doc->AddIngredientXMPTemporal(ing.meta, 0, 1, 1, 10 * kSecond, 1, 1, 0, 1, 1, 10 * kSecond,
                                      1, 1, nullptr, nullptr, nullptr, false, clip);
        state.PauseTiming();
        doc.reset();
        meta.reset();
        state.ResumeTiming();
    }
    state.counters["copies"] = static_cast<double>(ing.imported.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ing.imported.size()));
}

// The engine calls an add cannot do without: Clone, then one extract per imported copy,
// each kept as the pantry keeps it.
void BM_CloneAndExtracts(benchmark::State& state) {
    const Ingredient& ing =
        Get(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto kept = std::make_unique<std::vector<TXMPMeta>>();
        kept->reserve(ing.imported.size() + 1);
        kept->push_back(ing.meta.Clone());
        const TXMPMeta& clone = kept->front();
        for (const std::string& path : ing.imported) {
            kept->emplace_back();
            XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&kept->back(), clone, path.c_str());
        }
        state.PauseTiming();
        kept.reset();
        state.ResumeTiming();
    }
    state.counters["copies"] = static_cast<double>(ing.imported.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ing.imported.size()));
}

void AddArgs(benchmark::internal::Benchmark* b) {
    for (int copies : {100, 1000, 10000}) {
        for (int shape : {kChain, kTree}) {
            b->Args({shape, copies, 0});
            b->Args({shape, copies, 1});
        }
        b->Args({kMissedChain, copies, 1});
    }
}

void BaselineArgs(benchmark::internal::Benchmark* b) {
    for (int copies : {100, 1000, 10000}) {
        for (int shape : {kChain, kTree, kMissedChain}) {
            b->Args({shape, copies});
        }
    }
}

}  // namespace

BENCHMARK(BM_AddIngredient)
    ->Apply(AddArgs)
    ->ArgNames({"shape", "copies", "clip"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneAndExtracts)
    ->Apply(BaselineArgs)
    ->ArgNames({"shape", "copies"})
    ->Unit(benchmark::kMillisecond);
