// Marker write: a whole array of records becomes one xmpDM Marker Seq in one call. The new
// items are built apart from the tree and put in place only when every record has been
// read, so a refused record leaves the object as it was.

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <velmorxmp/XMP_Markers.hpp>

#include "common/Guard.hpp"
#include "common/XmlText.hpp"
#include "markers/MarkerRecord.hpp"
#include "meta/Access.hpp"
#include "paths/Path.hpp"
#include "tree/Registry.hpp"

namespace {

using vxmp::Node;
using vxmp::NodePtr;
using vxmp::detail::kMarkerFieldNames;

// Records are numbered from 0 in messages, following the loop counter in XMP_WriteMarkers.
std::string Where(XMP_Uns32 record) {
    return "marker record " + std::to_string(record);
}

// A null pointer and a zero length both mean "no text". Code that builds a string_view from ptr
// and len tests this first, so a null pointer with a stray length is not read.
bool HasText(const XMP_MarkerText& t) {
    return t.ptr != nullptr && t.len != 0;
}

// Only texts XML can carry (no NUL, which readers of these texts also stop at).
void CheckText(const XMP_MarkerText& t, XMP_Uns32 record, std::string_view field) {
    // AddTextField does no checking of its own, so every text must pass through here before it
    // becomes a node. For a parameter entry the message names the record, not the entry, as in
    // "marker record 3: xmpDM:key".
    if (HasText(t)) {
        const std::string_view text(t.ptr, t.len);
        if (!vxmp::IsXmlText(text)) {
            vxmp::RefuseXmlText("XMP_WriteMarkers", Where(record) + ": xmpDM:" + std::string(field),
                                text);
        }
    }
}

// A simple field with the text; nothing when the text is empty.
void AddTextField(vxmp::MetaObject& obj, Node* parent, const std::string* dm, std::string_view name,
                  const XMP_MarkerText& t) {
    if (!HasText(t)) {
        return;
    }
    NodePtr field = obj.NewNodeNamed(dm, vxmp::Text(name.data(), name.size()));
    obj.SetValue(field.get(), std::string_view(t.ptr, t.len));
    obj.AddChild(parent, std::move(field));
}

const XMP_MarkerParam* CallGetParams(XMP_GetMarkerParamsProc getParams, const void* record,
                                     XMP_Uns32 index, XMP_Uns32* count) {
    *count = 0;
    const XMP_MarkerParam* first = nullptr;
    try {
        first = getParams(record, count);
    } catch (...) {
        throw vxmp::CallFault(kXMPErr_CallbackFailed,
                              Where(index) + ": the cue point parameter callback threw");
    }
    if (*count != 0 && first == nullptr) {
        throw vxmp::CallFault(kXMPErr_CallbackFailed,
                              Where(index) + ": the cue point parameter " +
                                  "callback gave no entries for a count of " +
                                  std::to_string(*count));
    }
    return first;
}

// xmpDM:cuePointParams: a Seq of key/value structs, one per entry, in entry order.
NodePtr BuildParams(vxmp::MetaObject& obj, const std::string* rdf, const std::string* dm,
                    const XMP_MarkerParam* first, XMP_Uns32 count, XMP_Uns32 record) {
    NodePtr params = obj.NewNodeNamed(dm, vxmp::Text("cuePointParams", 14), kXMP_ArraySeq);
    obj.ReserveChildren(params.get(), count);
    for (XMP_Uns32 j = 0; j < count; ++j) {
        XMP_MarkerParam entry;
        // Copied to a local because the caller's entries, like its records, may not be aligned for
        // direct access.
        std::memcpy(&entry, first + j, sizeof entry);
        CheckText(entry.key, record, "key");
        CheckText(entry.value, record, "value");
        // An entry with neither key nor value still yields an empty struct, so the item count and
        // positions match the caller's entries.
        NodePtr item = obj.NewNodeNamed(rdf, vxmp::Text("li", 2), kXMP_PropValueIsStruct);
        AddTextField(obj, item.get(), dm, "key", entry.key);
        AddTextField(obj, item.get(), dm, "value", entry.value);
        obj.AddChild(params.get(), std::move(item));
    }
    return params;
}

// One Marker struct, fields in the order of the Marker type: the eight texts up to
// cuePointType, then cuePointParams, then speaker and probability.
NodePtr BuildMarker(vxmp::MetaObject& obj, const std::string* rdf, const std::string* dm,
                    const unsigned char* record, XMP_Uns32 index,
                    XMP_GetMarkerParamsProc getParams) {
    XMP_MarkerText texts[kXMP_MarkerTextCount];
    for (XMP_Uns32 f = 0; f < kXMP_MarkerTextCount; ++f) {
        texts[f] = vxmp::detail::LoadText(record, f);
        CheckText(texts[f], index, kMarkerFieldNames[f]);
    }
    NodePtr item = obj.NewNodeNamed(rdf, vxmp::Text("li", 2), kXMP_PropValueIsStruct);
    std::size_t fields = 0;
    for (const XMP_MarkerText& t : texts) {
        fields += HasText(t) ? 1 : 0;
    }
    XMP_Uns32 count = 0;
    const XMP_MarkerParam* first =
        getParams ? CallGetParams(getParams, record, index, &count) : nullptr;
    // The item's block holds its fields exactly, as a parsed marker's does, so that the blocks
    // of the markers a write replaces serve the new ones.
    obj.ReserveChildren(item.get(), fields + (count != 0 ? 1 : 0));
    for (XMP_Uns32 f = kXMP_MarkerStartTime; f <= kXMP_MarkerCuePointType; ++f) {
        AddTextField(obj, item.get(), dm, kMarkerFieldNames[f], texts[f]);
    }
    if (count != 0) {
        obj.AddChild(item.get(), BuildParams(obj, rdf, dm, first, count, index));
    }
    AddTextField(obj, item.get(), dm, kMarkerFieldNames[kXMP_MarkerSpeaker],
                 texts[kXMP_MarkerSpeaker]);
    AddTextField(obj, item.get(), dm, kMarkerFieldNames[kXMP_MarkerProbability],
                 texts[kXMP_MarkerProbability]);
    return item;
}

// The node becomes an ordered array holding exactly the new items; its own qualifiers stay.
void ReplaceArray(vxmp::MetaObject& obj, Node* array, std::vector<NodePtr>* items) {
    // The bits that survive the replacement. Everything else is dropped, including the old array
    // form, so an existing Bag becomes a Seq.
    constexpr XMP_OptionBits kKept =
        kXMP_PropIsQualifier | kXMP_PropHasQualifiers | kXMP_PropHasLang | kXMP_PropHasType;
    // The path may lead to an existing node of another form, so its text and its children are both
    // cleared before it is marked as an array.
    obj.SetValue(array, std::string_view());
    obj.ClearChildren(array);
    array->options = (array->options & kKept) | kXMP_ArraySeq;
    obj.ReserveChildren(array, items->size());
    for (NodePtr& item : *items) {
        // Ownership of each item passes to the tree here, which leaves the vector holding emptied
        // pointers.
        obj.AddChild(array, std::move(item));
    }
}

}  // namespace

void XMP_WriteMarkers(TXMPMeta* meta, const char* schemaNS, const char* arrayPath, XMP_Uns32 count,
                      const void* firstRecord, XMP_Uns32 recordSize,
                      XMP_GetMarkerParamsProc getParams) {
    return vxmp::Guarded("XMP_WriteMarkers", [&] {
        if (!meta) {
            throw XMP_Error(kXMPErr_BadParam, "XMP_WriteMarkers: null TXMPMeta pointer");
        }
        if (!schemaNS || !arrayPath) {
            throw XMP_Error(kXMPErr_BadParam, "XMP_WriteMarkers: null namespace or array path");
        }
        if (recordSize != kXMP_MarkerRecordSize) {
            throw XMP_Error(kXMPErr_BadParam, "XMP_WriteMarkers: record size " +
                                                  std::to_string(recordSize) + ", expected 192");
        }
        if (count == 0) {
            throw XMP_Error(kXMPErr_BadParam, "XMP_WriteMarkers: no records (count 0)");
        }
        if (!firstRecord) {
            throw XMP_Error(kXMPErr_BadParam, "XMP_WriteMarkers: null first record");
        }
        if (count > static_cast<XMP_Uns32>(INT32_MAX)) {
            throw XMP_Error(kXMPErr_LimitExceeded, "XMP_WriteMarkers: " + std::to_string(count) +
                                                       " records are more than an array can index");
        }
        vxmp::Registry& registry = vxmp::Registry::Get();
        registry.RequireInitialized();
        vxmp::MetaObject& obj = vxmp::Access::Object(*meta);
        const std::string* rdf = registry.RdfURI();
        const std::string* dm = registry.Intern(kXMP_NS_xmpDM);
        try {
            std::vector<NodePtr> items;
            items.reserve(count);
            const unsigned char* record = static_cast<const unsigned char*>(firstRecord);
            for (XMP_Uns32 k = 0; k < count; ++k, record += recordSize) {
                items.push_back(BuildMarker(obj, rdf, dm, record, k, getParams));
            }
            Node* array = vxmp::FindOrCreateNode(obj, schemaNS, arrayPath, kXMP_ArraySeq);
            ReplaceArray(obj, array, &items);
        } catch (const std::bad_alloc&) {
            throw XMP_Error(kXMPErr_NoMemory, "XMP_WriteMarkers: out of memory for " +
                                                  std::to_string(count) + " markers");
        }
    });
}
