// The collector against the track list load of the same flat packet; through a tree of 100
// ingredients three levels deep at two marker counts; through a diamond graph, with and
// without visit keys.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;
using Collector = teshtemporalxmp::XMPTemporalMetadataCollector;

namespace {

// All times here are counted in these ticks, so a length such as ten seconds is written 10 *
// kSecond and stays 64-bit.
constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;

struct Engine {
    Engine() { TXMPMeta::Initialize(); }
    ~Engine() { TXMPMeta::Terminate(); }
};
// Built before main and destroyed after it. The document kept inside Flat() is created later,
// during the run, so it is destroyed first and the engine is still up when that happens.
const Engine kEngine;

// markers spread evenly over 0..10 s at 30000/1001, cue point parameters on every tenth.
XMPTrack MakeTrack(const std::string& name, int markers) {
    XMPTrack track(name.c_str(), "Cue", 30000, 1001);
    // Start times rise with i, so every new marker belongs behind the ones already there and the
    // end is the right hint.
    auto hint = track.MarkerListIteratorEnd();
    for (int i = 0; i < markers; ++i) {
        std::vector<teshtemporalxmp::XMPCuePointParam> params;
        if (i % 10 == 0) {
            params.emplace_back("chapter", std::to_string(i / 10).c_str());
        }
        const std::string marker = "Marker " + std::to_string(i);
        // The step is divided first and then multiplied, so all gaps are equal. With 1000 markers
        // the step is 10 ms, the same as the duration; with 10000 it is 1 ms and neighbours
        // overlap. A count of 0 never reaches the division.
        track.AddMarker(
            hint, XMPTemporalMetadataInfo(marker.c_str(), "a comment", i * (10 * kSecond / markers),
                                          30000, 1001, kSecond / 100, 30000, 1001, "Chapter", "",
                                          "", "Event", params, "", ""));
    }
    return track;
}

// A new document (with its engine-made InstanceID) holding tracks of markers.
TXMPMeta MakeDocument(int tracks, int markersPerTrack) {
    // Declared before doc, which is given its address, so that it outlives doc.
    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "video/mp4");
    for (int t = 0; t < tracks; ++t) {
        const std::string name = "Track " + std::to_string(t);
        doc.AddTrack(name.c_str(), MakeTrack(name, markersPerTrack));
    }
    // Writes the added tracks into meta. It has to follow the last AddTrack, since only meta is
    // returned.
    doc.PrepareForSave("video/mp4");
    return meta;
}

// This ID is the link between documents: List stores it in the parent, and the pantry copy carries
// the same value.
std::string InstanceID(const TXMPMeta& meta) {
    std::string id;
    meta.GetProperty(kXMP_NS_xmpMM, "InstanceID", &id, nullptr);
    return id;
}

// parent lists ingredient (its 0..10 s at 0..10 s); the copy goes into root's flat pantry.
void List(TXMPMeta* parent, const std::string& ingredientID) {
    // The array flag lets the first call create the list, and later calls just append. The new
    // item is an empty struct whose fields are set below.
    parent->AppendArrayItem(kXMP_NS_xmpMM, "Ingredients", kXMP_PropValueIsArray, nullptr,
                            kXMP_PropValueIsStruct);
    std::string item;
    // Index -1 means the last item, so the path names the struct just appended without counting
    // the array.
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Ingredients", -1, &item);
    parent->SetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stRef, "instanceID",
                           ingredientID.c_str());
    // Equal parts with linear mapping neither shift nor stretch: a marker at 3 s in the ingredient
    // is at 3 s in the parent, at any depth.
    parent->SetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stRef, "fromPart", "time:0d10");
    parent->SetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stRef, "toPart", "time:0d10");
    parent->SetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stRef, "partMapping", "linear");
    parent->SetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stRef, "maskMarkers", "None");
}

// The copy brings along the document's own Ingredients list but not the documents named there.
// Callers must add each of those to root themselves.
void AddToPantry(TXMPMeta* root, const TXMPMeta& doc) {
    root->AppendArrayItem(kXMP_NS_xmpMM, "Pantry", kXMP_PropValueIsArray, nullptr,
                          kXMP_PropValueIsStruct);
    std::string last;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", -1, &last);
    // The two "*" arguments select the whole source document, and the target must already be a
    // struct, which the append above provides.
    TXMPMeta::DuplicateSubtree(doc, root, "*", "*", kXMP_NS_xmpMM, last.c_str());
}

// Times only the collection, not dropping its records.
void Collect(benchmark::State& state, const TXMPMeta& meta, unsigned char options) {
    std::size_t records = 0;
    for (auto _ : state) {
        // Held by pointer so that its destruction can be moved into the paused stretch below.
        auto collector = std::make_unique<Collector>(options, meta, 0, kOpen);
        records = collector->GetXMPTemporalMetadataInfoCollection().size();
        state.PauseTiming();
        collector.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
}

// ---- A flat document: 10 tracks, 100,000 markers --------------------------------------

const TXMPMeta& Flat() {
    // Built on the first call and then shared, so repeated runs of the two flat benchmarks do not
    // pay for it again.
    static const TXMPMeta meta = MakeDocument(10, 10000);
    return meta;
}

void BM_FlatTrackListLoad(benchmark::State& state) {
    // OpenXMP takes a pointer to a non-const object, which Flat() does not give.
    TXMPMeta meta = Flat();
    for (auto _ : state) {
        auto doc = std::make_unique<XMPDocOpsTemporal>();
        doc->OpenXMP(&meta, "video/mp4");
        benchmark::DoNotOptimize(doc->TrackListIteratorBegin());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    // 10 tracks of 10000 markers; this must follow the numbers in Flat().
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_FlatCollect(benchmark::State& state) {
    Collect(state, Flat(), Collector::kCollect_Default);
    state.SetItemsProcessed(state.iterations() * 100000);
}

// ---- 100 ingredients three levels deep: 4, each listing 4, each listing 5 -------------

TXMPMeta Tree(int markersPerIngredient) {
    // The root has no tracks, so every marker comes from an ingredient.
    TXMPMeta root = MakeDocument(0, 0);
    std::vector<TXMPMeta> level1, level2, level3;
    // Built from the leaves up, because a parent can list a child only once the child has its
    // InstanceID. 4 * 4 * 5 gives 80 leaves.
    for (int i = 0; i < 80; ++i) {
        level3.push_back(MakeDocument(1, markersPerIngredient));
    }
    for (int i = 0; i < 16; ++i) {
        level2.push_back(MakeDocument(1, markersPerIngredient));
        for (int k = 0; k < 5; ++k) {
            // Each parent takes its own block of five: i = 2, k = 3 picks leaf 13, and the last
            // pair, 15 and 4, picks leaf 79.
            List(&level2.back(), InstanceID(level3[5 * i + k]));
        }
    }
    for (int i = 0; i < 4; ++i) {
        level1.push_back(MakeDocument(1, markersPerIngredient));
        for (int k = 0; k < 4; ++k) {
            List(&level1.back(), InstanceID(level2[4 * i + k]));
        }
        List(&root, InstanceID(level1.back()));
    }
    // Copies are taken only now, when all lists are filled in; an earlier copy would lack its
    // Ingredients. The pantry ends with 4 + 16 + 80 = 100 items.
    for (const auto* level : {&level1, &level2, &level3}) {
        for (const TXMPMeta& doc : *level) {
            AddToPantry(&root, doc);
        }
    }
    return root;
}

void BM_TreeCollect(benchmark::State& state) {
    const int markers = static_cast<int>(state.range(0));
    const TXMPMeta meta = Tree(markers);
    Collect(state, meta, Collector::kCollect_Default);
    state.SetItemsProcessed(state.iterations() * 100 * markers);
}

// ---- A diamond: each level lists the next twice with the same parts -------------------

TXMPMeta Diamond(int levels) {
    TXMPMeta root = MakeDocument(1, 1);
    std::vector<TXMPMeta> docs;
    for (int i = 0; i < levels; ++i) {
        docs.push_back(MakeDocument(1, 1));
    }
    // The last document lists nothing, which ends the graph.
    for (int i = 0; i + 1 < levels; ++i) {
        List(&docs[i], InstanceID(docs[i + 1]));
        List(&docs[i], InstanceID(docs[i + 1]));
    }
    List(&root, InstanceID(docs[0]));
    List(&root, InstanceID(docs[0]));
    // One pantry copy per document, however many paths lead to it. With 10 levels there are 2 + 4
    // + ... + 1024 = 2046 paths below the root but just 10 copies.
    for (const TXMPMeta& doc : docs) {
        AddToPantry(&root, doc);
    }
    return root;
}

void BM_DiamondWithVisitKeys(benchmark::State& state) {
    const TXMPMeta meta = Diamond(static_cast<int>(state.range(0)));
    Collect(state, meta, Collector::kCollect_Default | Collector::kCollect_DAGOpt);
}

void BM_DiamondWithoutVisitKeys(benchmark::State& state) {
    const TXMPMeta meta = Diamond(static_cast<int>(state.range(0)));
    Collect(state, meta, Collector::kCollect_Default);
}

}  // namespace

BENCHMARK(BM_FlatTrackListLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatCollect)->Unit(benchmark::kMillisecond);
// 1000 markers in each of 100 ingredients make 100,000, the same total as the flat document.
BENCHMARK(BM_TreeCollect)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiamondWithVisitKeys)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
// Paths double with each level, so 20 levels would mean over two million of them without visit
// keys.
BENCHMARK(BM_DiamondWithoutVisitKeys)->Arg(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
