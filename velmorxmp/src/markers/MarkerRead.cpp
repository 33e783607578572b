// Marker read: every struct item of an xmpDM Marker array becomes one record, in one call.
// The records' texts point into the nodes' own strings (NUL-terminated), so nothing is
// copied; they stay valid until the object changes.

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <velmorxmp/XMP_Markers.hpp>

#include "common/Guard.hpp"
#include "markers/MarkerRecord.hpp"
#include "meta/Access.hpp"
#include "paths/Path.hpp"
#include "tree/Registry.hpp"

namespace {

using vxmp::Node;

// One past the last valid index (0 to kXMP_MarkerTextCount - 1), so it can't be mistaken for a
// real field.
constexpr XMP_Uns32 kNoField = kXMP_MarkerTextCount;

// The index found is also the text's slot in the record: StoreText multiplies it by the 16-byte
// size of a text, so "comment", index 2, lands at offset 32. The order of kMarkerFieldNames
// therefore has to match MarkerRecordLayout.
XMP_Uns32 FieldIndex(std::string_view name) {
    for (XMP_Uns32 f = 0; f < kXMP_MarkerTextCount; ++f) {
        if (vxmp::detail::kMarkerFieldNames[f] == name) {
            return f;
        }
    }
    return kNoField;
}

// A reference to a node's value; empty values give no text.
bool TextOf(const Node& node, XMP_MarkerText* text) {
    const vxmp::Text value = node.Value();
    // On false, *text is left untouched, so callers keep whatever the destination held before.
    if (value.empty()) {
        return false;
    }
    *text = {value.c_str(), static_cast<XMP_Uns32>(value.size()), 0};
    return true;
}

// How far ahead the walks over a marker array ask for nodes: far enough to cover a memory
// round trip, near enough that the lines are still cached when their turn comes.
constexpr size_t kAhead = 16;

// The count sizes the block asked of a callback, so the loops that fill it must skip items by this
// same IsStruct test or they would run past its end.
XMP_Uns32 CountStructs(const Node& array) {
    XMP_Uns32 n = 0;
    const vxmp::NodeList items = array.Children();
    for (size_t i = 0; i < items.size(); ++i) {
        // With 20 items, only i = 0 to 3 prefetch, reaching items 16 to 19; the bound keeps the
        // index inside the list.
        if (i + kAhead < items.size()) {
            __builtin_prefetch(items[i + kAhead]);
        }
        n += items[i]->IsStruct() ? 1 : 0;
    }
    return n;
}

// The field nodes of a marker item, asked for before the item's turn: a large array's
// nodes are spread over more memory than the caches hold.
void PrefetchFields(const Node& item) {
    for (const Node* field : item.Children()) {
        const char* p = reinterpret_cast<const char*>(field);
        __builtin_prefetch(p);
        // The second request covers the next 64 bytes, for a node that spans more than one cache
        // line. A prefetch is only a hint and doesn't fault, even past the node's end.
        __builtin_prefetch(p + 64);
    }
}

void FillParams(const Node& params, void* record, const std::string* dm,
                XMP_AppendMarkerParamsProc appendParams) {
    XMP_Uns32 n = CountStructs(params);
    // Without struct items the callback isn't called at all.
    if (n == 0) {
        return;
    }
    XMP_MarkerParam* entry = nullptr;
    // An exception from the callback stops here and leaves entry null, so throwing and returning
    // null both end as kXMPErr_CallbackFailed.
    try {
        entry = appendParams(record, n);
    } catch (...) {
    }
    if (!entry) {
        throw XMP_Error(kXMPErr_CallbackFailed, "XMP_ReadMarkers: the parameter callback gave no " +
                                                    std::to_string(n) + " entries");
    }
    for (const Node* item : params.Children()) {
        if (!item->IsStruct()) {
            continue;
        }
        for (const Node* field : item->Children()) {
            // Namespaces are compared by address, not by text, which works because dm is the
            // registry's interned string.
            if (field->ns != dm || !field->IsSimple()) {
                continue;
            }
            if (field->Name() == "key") {
                TextOf(*field, &entry->key);
            } else if (field->Name() == "value") {
                TextOf(*field, &entry->value);
            }
        }
        // Steps on even when the item had no usable key or value; that entry then keeps what the
        // callback put in it.
        ++entry;
    }
}

// Texts go to slots by field name, so the order of the fields doesn't matter; if a name occurs
// twice, the later non-empty value wins. The last text ends at byte 160, so the caller's own bytes
// behind it are never written here.
void FillRecord(const Node& marker, unsigned char* record, const std::string* dm,
                XMP_AppendMarkerParamsProc appendParams) {
    for (const Node* field : marker.Children()) {
        if (field->ns != dm) {
            continue;
        }
        if (field->IsArray()) {
            if (field->Name() == "cuePointParams") {
                // The callback gets the address of this marker's record, which tells it whose
                // parameters are being added.
                FillParams(*field, record, dm, appendParams);
            }
            continue;
        }
        if (!field->IsSimple()) {
            continue;
        }
        XMP_Uns32 f = FieldIndex(field->Name());
        XMP_MarkerText text;
        if (f != kNoField && TextOf(*field, &text)) {
            vxmp::detail::StoreText(record, f, text);
        }
    }
}

}  // namespace

void XMP_ReadMarkers(const TXMPMeta& meta, const char* schemaNS, const char* arrayPath,
                     void* recordList, XMP_Uns32 recordSize,
                     XMP_AppendMarkerRecordsProc appendRecords,
                     XMP_AppendMarkerParamsProc appendParams) {
    return vxmp::Guarded("XMP_ReadMarkers", [&] {
        if (!recordList) {
            throw XMP_Error(kXMPErr_BadParam, "Null output DMO_MarkerInfo pointer");
        }
        // The size is also the stride between records, so a caller built with another layout is
        // refused before anything is written.
        if (recordSize != kXMP_MarkerRecordSize) {
            throw XMP_Error(kXMPErr_BadParam, "XMP_ReadMarkers: record size " +
                                                  std::to_string(recordSize) + ", expected 192");
        }
        if (!schemaNS || !arrayPath) {
            throw XMP_Error(kXMPErr_BadParam, "XMP_ReadMarkers: null namespace or array path");
        }
        if (!appendRecords || !appendParams) {
            throw XMP_Error(kXMPErr_BadParam, "XMP_ReadMarkers: null record or parameter callback");
        }
        vxmp::Registry& registry = vxmp::Registry::Get();
        registry.RequireInitialized();
        const vxmp::MetaObject& obj = vxmp::Access::Object(meta);
        const std::string* dm = registry.Intern(kXMP_NS_xmpDM);
        try {
            const Node* array = vxmp::FindNode(obj, schemaNS, arrayPath);
            // A missing array is not an error: the call returns without invoking a callback, as it
            // does for an array with no structs.
            if (!array) {
                return;
            }
            if (!array->IsArray()) {
                throw XMP_Error(kXMPErr_BadXMP, "XMP_ReadMarkers: '" + std::string(arrayPath) +
                                                    "' is not an array");
            }
            XMP_Uns32 n = CountStructs(*array);
            if (n == 0) {
                return;
            }
            void* first = nullptr;
            try {
                first = appendRecords(recordList, n);
            } catch (...) {
            }
            if (!first) {
                throw XMP_Error(kXMPErr_CallbackFailed,
                                "XMP_ReadMarkers: the record callback gave no " +
                                    std::to_string(n) + " records");
            }
            // The callback must return n records lying back to back, since only the first address
            // is known.
            unsigned char* record = static_cast<unsigned char*>(first);
            const vxmp::NodeList items = array->Children();
            for (size_t i = 0; i < items.size(); ++i) {
                if (i + kAhead < items.size()) {
                    PrefetchFields(*items[i + kAhead]);
                }
                if (items[i]->IsStruct()) {
                    FillRecord(*items[i], record, dm, appendParams);
                    // Advances for structs only: for struct, simple, struct, n is 2 and the
                    // records are at offsets 0 and 192.
                    record += recordSize;
                }
            }
        } catch (const std::bad_alloc&) {
            // A bad_alloc thrown inside a callback doesn't get here; it has already become
            // kXMPErr_CallbackFailed. Records filled before a failure are not undone.
            throw XMP_Error(kXMPErr_NoMemory, "XMP_ReadMarkers: out of memory");
        }
    });
}
