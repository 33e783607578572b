// Marker write and read of whole arrays: the cost per marker must not grow with the count.
// Every tenth marker carries two cue point parameters.

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <velmorxmp/VelmorXMP.hpp>

namespace {

// Both the source and the target of the marker calls use this layout: XMP_WriteMarkers and
// XMP_ReadMarkers see it only as a raw pointer and kXMP_MarkerRecordSize, so spare fills it up to
// that size and the assertion stops the build if it drifts. Who owns params depends on the holder:
// Source lends a pointer into its own vectors, while AppendParams allocates one that FreeParams
// must delete.
struct Record {
    XMP_MarkerText text[kXMP_MarkerTextCount];
    std::vector<XMP_MarkerParam>* params;
    unsigned char spare[24];
};
static_assert(sizeof(Record) == kXMP_MarkerRecordSize, "a marker record");

// Borrows the characters of s, which must outlive the result and be neither changed nor moved. A
// short string may keep its text inside the object itself.
XMP_MarkerText Ref(const std::string& s) {
    return {s.data(), static_cast<XMP_Uns32>(s.size()), 0};
}

// Texts of n markers and the records that point into them.
struct Source {
    // Every vector gets its full size before a pointer is taken into it, since later growth would
    // move the strings and parameter lists that the records point at.
    explicit Source(size_t n) : start(n), name(n), records(n), params(n) {
        // Static, so the shared texts outlive every Source whose records refer to them.
        static const std::string kDuration = "250";
        static const std::string kComment = "a comment of ordinary length for a marker";
        static const std::string kType = "Cue";
        static const std::string kKeys[2] = {"speed", "mode"};
        static const std::string kValues[2] = {"fast", "loop"};
        // Texts not set below stay null with length 0, and a null params is what GetParams reports
        // as no parameters.
        std::memset(static_cast<void*>(records.data()), 0, n * sizeof(Record));
        for (size_t i = 0; i < n; ++i) {
            start[i] = std::to_string(i * 25);
            name[i] = "Marker " + std::to_string(i);
            Record& r = records[i];
            r.text[kXMP_MarkerStartTime] = Ref(start[i]);
            r.text[kXMP_MarkerDuration] = Ref(kDuration);
            r.text[kXMP_MarkerComment] = Ref(kComment);
            r.text[kXMP_MarkerName] = Ref(name[i]);
            r.text[kXMP_MarkerType] = Ref(kType);
            // Records 0, 10, 20 and so on: 10,000 markers carry 2,000 parameters in 1,000 lists.
            if (i % 10 == 0) {
                params[i] = {{Ref(kKeys[0]), Ref(kValues[0])}, {Ref(kKeys[1]), Ref(kValues[1])}};
                r.params = &params[i];
            }
        }
    }
    std::vector<std::string> start, name;
    std::vector<Record> records;
    std::vector<std::vector<XMP_MarkerParam>> params;
};

const XMP_MarkerParam* GetParams(const void* record, XMP_Uns32* count) {
    const Record* r = static_cast<const Record*>(record);
    *count = r->params ? static_cast<XMP_Uns32>(r->params->size()) : 0;
    return r->params ? r->params->data() : nullptr;
}

struct ReadList {
    std::vector<Record> records;
    std::vector<std::vector<XMP_MarkerParam>> params;  // one slot per record, grown with it
};

// Grows the list by n and returns the first new record: with 100 held and n = 50, record 100 of
// 150. Growth may move the block, so pointers from earlier calls no longer hold.
void* AppendRecords(void* list, XMP_Uns32 n) {
    ReadList* l = static_cast<ReadList*>(list);
    size_t old = l->records.size();
    l->records.resize(old + n);
    // AppendParams tells a record without a list by its null params.
    std::memset(static_cast<void*>(l->records.data() + old), 0, n * sizeof(Record));
    return l->records.data() + old;
}

// The first call for a record allocates its list and later calls extend it, returning the first
// new slot.
XMP_MarkerParam* AppendParams(void* record, XMP_Uns32 n) {
    Record* r = static_cast<Record*>(record);
    if (!r->params) {
        r->params = new std::vector<XMP_MarkerParam>();
    }
    size_t old = r->params->size();
    r->params->resize(old + n);
    return r->params->data() + old;
}

// Leaves the pointers dangling, so the list must be replaced or dropped right after, as
// ReadMarkers does.
void FreeParams(ReadList* l) {
    for (Record& r : l->records) {
        delete r.params;
    }
}

// Both sizes are measured with cold caches: 10,000 markers fit in the last-level cache
// and 100,000 do not, so a warm run would compare cache residency rather than cost per
// marker. A host reads a packet it parsed or edited a while ago.
void EvictCaches() {
    static std::vector<unsigned char> sweep(size_t{96} << 20);
    // One write in each 64 bytes, the usual cache line, touches all 96 MiB with 1,572,864 writes.
    for (size_t i = 0; i < sweep.size(); i += 64) {
        sweep[i] = static_cast<unsigned char>(sweep[i] + 1);
    }
    benchmark::ClobberMemory();
}

void WriteMarkers(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Source src(n);
    std::optional<TXMPMeta> meta;
    for (auto _ : state) {
        // The clock is stopped while the previous object is destroyed and an empty one made, so
        // each timed write starts from no markers.
        state.PauseTiming();
        meta.emplace();
        EvictCaches();
        state.ResumeTiming();
        XMP_WriteMarkers(&*meta, kXMP_NS_xmpDM, "markers", static_cast<XMP_Uns32>(n),
                         src.records.data(), kXMP_MarkerRecordSize, &GetParams);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    // The rate inverted gives seconds per marker: 100,000 markers in 0.05 s are 2,000,000 a
    // second, shown as 500 ns.
    state.counters["per_marker"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ReadMarkers(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Source src(n);
    TXMPMeta meta;
    XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", static_cast<XMP_Uns32>(n), src.records.data(),
                     kXMP_MarkerRecordSize, &GetParams);
    std::optional<ReadList> list;
    for (auto _ : state) {
        state.PauseTiming();
        // Frees the lists of the previous iteration off the clock; those of the last one are freed
        // after the loop.
        if (list) {
            FreeParams(&*list);
        }
        list.emplace();
        EvictCaches();
        state.ResumeTiming();
        XMP_ReadMarkers(meta, kXMP_NS_xmpDM, "markers", &*list, kXMP_MarkerRecordSize,
                        &AppendRecords, &AppendParams);
        benchmark::DoNotOptimize(list->records.data());
    }
    if (list) {
        FreeParams(&*list);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.counters["per_marker"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(WriteMarkers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(ReadMarkers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.3);

}  // namespace

// The benchmarks' TXMPMeta objects are local to them, so none is left when Terminate runs.
int main(int argc, char** argv) {
    TXMPMeta::Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TXMPMeta::Terminate();
    return 0;
}
