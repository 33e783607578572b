#pragma once
// Test helper; not API.
//
// A caller-side marker record list the way a host keeps one: records of 192 bytes in a
// vector, each holding a pointer to its own growable parameter list in its last 32 bytes,
// and texts kept alive in owned strings while a write runs.

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <velmorxmp/XMP_Markers.hpp>

namespace markertest {

using ParamList = std::vector<XMP_MarkerParam>;

struct Record {
    XMP_MarkerText text[kXMP_MarkerTextCount];
    ParamList* params;
    unsigned char spare[24];
};
static_assert(sizeof(Record) == kXMP_MarkerRecordSize, "test record is a marker record");
static_assert(offsetof(Record, params) == kXMP_MarkerOwnerOffset, "parameters at 160");

// A marker as texts: a null optional text is "no text at all".
struct Marker {
    std::vector<std::unique_ptr<std::string>> text{kXMP_MarkerTextCount};
    std::vector<std::pair<std::string, std::string>> params;

    Marker& Set(XMP_MarkerTextField f, std::string v) {
        text[f] = std::make_unique<std::string>(std::move(v));
        return *this;
    }
    Marker& Param(std::string k, std::string v) {
        params.emplace_back(std::move(k), std::move(v));
        return *this;
    }
};

inline XMP_MarkerText Ref(const std::string& s) {
    return {s.data(), static_cast<XMP_Uns32>(s.size()), 0};
}

// Records pointing into markers (which must outlive them).
class WriteList {
  public:
    explicit WriteList(const std::vector<Marker>& markers) {
        records_.resize(markers.size());
        std::memset(static_cast<void*>(records_.data()), 0, records_.size() * sizeof(Record));
        for (size_t i = 0; i < markers.size(); ++i) {
            for (XMP_Uns32 f = 0; f < kXMP_MarkerTextCount; ++f) {
                if (markers[i].text[f]) {
                    records_[i].text[f] = Ref(*markers[i].text[f]);
                }
            }
            if (!markers[i].params.empty()) {
                lists_.emplace_back();
                for (const auto& [k, v] : markers[i].params) {
                    lists_.back().push_back({Ref(k), Ref(v)});
                }
                records_[i].params = &lists_.back();
            }
        }
    }
    const void* First() const { return records_.data(); }
    Record& At(size_t i) { return records_[i]; }
    XMP_Uns32 Count() const { return static_cast<XMP_Uns32>(records_.size()); }

    static const XMP_MarkerParam* GetParams(const void* record, XMP_Uns32* count) {
        const Record* r = static_cast<const Record*>(record);
        *count = r->params ? static_cast<XMP_Uns32>(r->params->size()) : 0;
        return r->params ? r->params->data() : nullptr;
    }

  private:
    std::vector<Record> records_;
    std::deque<ParamList> lists_;
};

// The reading side: the engine grows records and parameter lists through the callbacks.
class ReadList {
  public:
    ReadList() = default;
    ReadList(const ReadList&) = delete;
    ReadList& operator=(const ReadList&) = delete;
    ~ReadList() {
        for (Record& r : records) {
            delete r.params;
        }
    }

    std::vector<Record> records;
    int recordCalls = 0;

    static void* AppendRecords(void* list, XMP_Uns32 n) {
        ReadList* self = static_cast<ReadList*>(list);
        ++self->recordCalls;
        size_t old = self->records.size();
        self->records.resize(old + n);
        std::memset(static_cast<void*>(self->records.data() + old), 0, n * sizeof(Record));
        return self->records.data() + old;
    }
    static XMP_MarkerParam* AppendParams(void* record, XMP_Uns32 n) {
        Record* r = static_cast<Record*>(record);
        if (!r->params) {
            r->params = new ParamList();
        }
        size_t old = r->params->size();
        r->params->resize(old + n, XMP_MarkerParam{{nullptr, 0, 0}, {nullptr, 0, 0}});
        return r->params->data() + old;
    }
};

// A text of a read record: null when absent, else its bytes.
inline std::unique_ptr<std::string> Text(const XMP_MarkerText& t) {
    if (!t.ptr || t.len == 0) {
        return nullptr;
    }
    return std::make_unique<std::string>(t.ptr, t.len);
}

}  // namespace markertest
