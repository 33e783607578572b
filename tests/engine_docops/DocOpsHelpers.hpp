#pragma once
// Test helper; not API.
//
// Short reads of the bookkeeping properties for the document-operation tests.

#include <string>

#include <velmorxmp/VelmorXMP.hpp>

namespace docopstest {

constexpr const char* kAbsent = "<absent>";

inline std::string Prop(const TXMPMeta& meta, const char* ns, const char* name) {
    std::string v;
    return meta.GetProperty(ns, name, &v, nullptr) ? v : kAbsent;
}

inline std::string MM(const TXMPMeta& meta, const char* name) {
    return Prop(meta, kXMP_NS_xmpMM, name);
}

// A field of History item i (1-based; -1 the last).
inline std::string Event(const TXMPMeta& meta, XMP_Index i, const char* field) {
    std::string item;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "History", i, &item);
    std::string v;
    return meta.GetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_stEvt, field, &v, nullptr)
               ? v
               : kAbsent;
}

inline XMP_Index HistoryLength(const TXMPMeta& meta) {
    return meta.CountArrayItems(kXMP_NS_xmpMM, "History");
}

// The whole object as its dump text, to show that a call changed nothing.
inline std::string Dump(const TXMPMeta& meta) {
    std::string out;
    meta.DumpObject(
        [](void* ref, const char* buf, XMP_StringLen n) -> XMP_Status {
            static_cast<std::string*>(ref)->append(buf, n);
            return 0;
        },
        &out);
    return out;
}

inline void Note(TXMPDocOps& doc, const char* part) {
    doc.NoteChange(&part, 1);
}

inline signed char Changed(const TXMPDocOps& doc, const std::string& prev, const char* part) {
    return doc.HasPartChanged(prev.c_str(), &part, 1);
}

}  // namespace docopstest
