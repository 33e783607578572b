// Reading and writing back the ingredient and pantry lists of a composed document against
// parsing the same packet. The document places N documents, and its pantry holds their N
// copies, each with one track of 20 markers and two ingredients of its own.
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPDocOpsTemporal;

namespace {

constexpr int kMarkers = 20;

// The value goes in as it is, without XML escaping, so callers must pass text free of "<" and "&".
std::string Text(const char* element, const std::string& value) {
    return std::string("<") + element + ">" + value + "</" + element + ">";
}

// The id must start with the eight characters "xmp.iid:", which substr(8) cuts off:
// "xmp.iid:item-7" gives the document ID "xmp.did:item-7" and the path "item-7.mov". A shorter id
// would make substr throw.
std::string IngredientItem(const std::string& id, int seconds) {
    const std::string s = std::to_string(seconds);
    return "<rdf:li rdf:parseType='Resource'>" + Text("stRef:instanceID", id) +
           Text("stRef:documentID", "xmp.did:" + id.substr(8)) +
           Text("stRef:fromPart", "time:0d" + s) + Text("stRef:toPart", "time:" + s + "d" + s) +
           Text("stRef:filePath", id.substr(8) + ".mov") + Text("stRef:maskMarkers", "None") +
           "</rdf:li>";
}

std::string PantryItem(int i) {
    // Must be spelled as in ComposedPacket, or the placements there would no longer match their
    // pantry copies.
    const std::string id = "xmp.iid:item-" + std::to_string(i);
    std::string item = "<rdf:li rdf:parseType='Resource'>" + Text("xmpMM:InstanceID", id) +
                       Text("xmpMM:DocumentID", "xmp.did:item-" + std::to_string(i)) +
                       "<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType='Resource'>" +
                       Text("xmpDM:trackName", "Cues") + Text("xmpDM:trackType", "Cue") +
                       Text("xmpDM:frameRate", "f25") + "<xmpDM:markers><rdf:Seq>";
    // Times are in frames at 25 per second, so a marker starts every 2 s and lasts 1 s. The last
    // one starts at frame 950, which is 38 s.
    for (int m = 0; m < kMarkers; ++m) {
        item += "<rdf:li rdf:parseType='Resource'>" +
                Text("xmpDM:startTime", std::to_string(m * 50)) + Text("xmpDM:duration", "25") +
                Text("xmpDM:name", "Marker " + std::to_string(m)) + "</rdf:li>";
    }
    // These two placements name documents that have no pantry item of their own, so nesting stops
    // here.
    item +=
        "</rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks><xmpMM:Ingredients><rdf:Bag>" +
        IngredientItem("xmp.iid:leaf-a-" + std::to_string(i), 4) +
        IngredientItem("xmp.iid:leaf-b-" + std::to_string(i), 8) +
        "</rdf:Bag></xmpMM:Ingredients></rdf:li>";
    return item;
}

std::string ComposedPacket(int items) {
    std::string ingredients, pantry;
    for (int i = 0; i < items; ++i) {
        // Lengths run from 10 to 59 s and then start over: item 49 gets 59, item 50 gets 10 again.
        ingredients += IngredientItem("xmp.iid:item-" + std::to_string(i), 10 + i % 50);
        pantry += PantryItem(i);
    }
    // The prefixes are declared once on the outer elements and hold for everything nested in them,
    // so the item helpers can use them without declaring anything.
    return "<x:xmpmeta xmlns:x='" VXMP_NS_x
           "'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmpMM='" VXMP_NS_xmpMM
           "'"
           " xmlns:stRef='" VXMP_NS_stRef
           "'"
           " xmlns:xmpDM='" VXMP_NS_xmpDM "'>" +
           Text("xmpMM:InstanceID", "xmp.iid:composed") + "<xmpMM:Ingredients><rdf:Bag>" +
           ingredients + "</rdf:Bag></xmpMM:Ingredients><xmpMM:Pantry><rdf:Bag>" + pantry +
           "</rdf:Bag></xmpMM:Pantry></rdf:Description></rdf:RDF></x:xmpmeta>";
}

const std::string& Packet(int items) {
    // Starts the engine once, on the first call. Callers need a packet's text before they can
    // parse it, so the engine is up before any TXMPMeta is made.
    static const bool engine = TXMPMeta::Initialize();
    (void)engine;
    static std::map<int, std::string> packets;
    // Each size is built once. A map does not move its entries when others are added, so
    // references returned earlier stay valid.
    auto found = packets.find(items);
    if (found == packets.end()) {
        found = packets.emplace(items, ComposedPacket(items)).first;
    }
    return found->second;
}

TXMPMeta Parsed(int items) {
    const std::string& text = Packet(items);
    return TXMPMeta(text.data(), static_cast<XMP_StringLen>(text.size()));
}

void BM_ParseComposedPacket(benchmark::State& state) {
    const std::string& text = Packet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // On the heap so that only the parse is timed and the destruction falls in the pause.
        auto meta =
            std::make_unique<TXMPMeta>(text.data(), static_cast<XMP_StringLen>(text.size()));
        benchmark::DoNotOptimize(meta.get());
        state.PauseTiming();
        meta.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first IngredientListIteratorBegin of an opened document: both lists read.
void BM_LoadIngredientsAndPantry(benchmark::State& state) {
    TXMPMeta meta = Parsed(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new object for each pass, since one that has read its lists would not show the cost of
        // a first read. The parsed packet is shared by all passes.
        auto doc = std::make_unique<XMPDocOpsTemporal>();
        doc->OpenXMP(&meta, "video/mp4");
        benchmark::DoNotOptimize(doc->IngredientListIteratorBegin());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    // One item stands for a placement together with its pantry copy.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// PrepareForSave with both lists read and marked changed: both arrays rebuilt.
void BM_StoreIngredientsAndPantry(benchmark::State& state) {
    TXMPMeta meta = Parsed(static_cast<int>(state.range(0)));
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&meta, "video/mp4");
    // Marked once, before timing starts. Nothing is edited between passes, so each save has the
    // same content to write.
    doc.IngredientListChanged();
    doc.PantryListChanged();
    for (auto _ : state) {
        doc.PrepareForSave("video/mp4");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// At 20 markers per copy, the sizes mean 20,000 and 200,000 markers in the packet. Keep them equal
// across the three benchmarks so that their rates can be compared.
BENCHMARK(BM_ParseComposedPacket)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIngredientsAndPantry)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreIngredientsAndPantry)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
