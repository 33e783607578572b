/*
 * Plays the host side of the engine: a packet's object is bound to a document, the markers of both
 * tracks are read into host records, and those records are walked, edited or written back. While
 * reading, the engine grows the host's vectors through the two append callbacks; while writing, it
 * fetches parameters through GetParams. The records own their parameter lists but only borrow
 * their texts, so the object read from must outlive any use of the texts.
 */
#include "Workload.hpp"

#include <cstring>
#include <map>
#include <utility>

namespace open_bench {

namespace {

// Returns the first of n new records: with 3 held and n = 2, that is index 3. The resize may move
// the vector, so addresses handed out by earlier calls must not be kept. The zero fill makes
// params null, which AppendParams, GetParams and Track::Clear test.
void* AppendRecords(void* list, XMP_Uns32 n) {
    auto* records = static_cast<std::vector<Record>*>(list);
    const std::size_t old = records->size();
    records->resize(old + n);
    std::memset(static_cast<void*>(records->data() + old), 0, n * sizeof(Record));
    return records->data() + old;
}

XMP_MarkerParam* AppendParams(void* record, XMP_Uns32 n) {
    Record* r = static_cast<Record*>(record);
    if (!r->params) {
        // Made on the first request only, so a marker without parameters costs no list. The record
        // owns it until Track::Clear deletes it.
        r->params = new std::vector<XMP_MarkerParam>();
    }
    const std::size_t old = r->params->size();
    r->params->resize(old + n);
    return r->params->data() + old;
}

const XMP_MarkerParam* GetParams(const void* record, XMP_Uns32* count) {
    const Record* r = static_cast<const Record*>(record);
    *count = r->params ? static_cast<XMP_Uns32>(r->params->size()) : 0;
    return r->params ? r->params->data() : nullptr;
}

}  // namespace

void Track::Clear() {
    // Record has no destructor, so clearing the vector first would lose the parameter lists.
    for (Record& r : records) {
        delete r.params;
    }
    records.clear();
}

const std::string& Packet(std::size_t markers, rdf_bench::MarkerForm form) {
    // Map nodes do not move on insertion, so references returned earlier stay valid as more
    // packets are cached.
    static std::map<std::pair<std::size_t, int>, std::string> cache;
    const auto key = std::make_pair(markers, static_cast<int>(form));
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, rdf_bench::GenerateMarkerPacket(markers, form)).first;
    }
    return it->second;
}

std::string MarkersPath(int track) {
    return "Tracks[" + std::to_string(track) + "]/xmpDM:markers";
}

std::vector<Track> OpenAndRead(TXMPMeta* meta, TXMPDocOps* doc) {
    std::vector<Track> tracks(kTracks);
    ReadInto(*meta, doc, &tracks);
    return tracks;
}

void ReadInto(TXMPMeta& meta, TXMPDocOps* doc, std::vector<Track>* tracks) {
    doc->OpenXMP(&meta, "application/rdf+xml");
    for (int t = 0; t < kTracks; ++t) {
        // Path indexes count from 1 and the vector from 0. Reading appends, so tracks that still
        // hold records must be cleared first or the markers pile up.
        XMP_ReadMarkers(meta, kXMP_NS_xmpDM, MarkersPath(t + 1).c_str(), &(*tracks)[t].records,
                        kXMP_MarkerRecordSize, &AppendRecords, &AppendParams);
    }
}

std::size_t Walk(const std::vector<Track>& tracks) {
    std::size_t bytes = 0;
    for (const Track& t : tracks) {
        for (const Record& r : t.records) {
            for (const XMP_MarkerText& text : r.text) {
                bytes += text.len;
                if (text.len != 0) {
                    // Reading the last byte touches the text's memory, not just its length; the
                    // test above keeps len - 1 from wrapping at zero.
                    bytes += static_cast<unsigned char>(text.ptr[text.len - 1]);
                }
            }
            if (r.params) {
                for (const XMP_MarkerParam& p : *r.params) {
                    bytes += p.key.len + p.value.len;
                }
            }
        }
    }
    return bytes;
}

void Store(TXMPMeta* meta, const std::vector<Track>& tracks) {
    for (int t = 0; t < kTracks; ++t) {
        const std::vector<Record>& records = tracks[t].records;
        XMP_WriteMarkers(meta, kXMP_NS_xmpDM, MarkersPath(t + 1).c_str(),
                         static_cast<XMP_Uns32>(records.size()), records.data(),
                         kXMP_MarkerRecordSize, &GetParams);
    }
}

void EditOne(TXMPMeta* meta, std::vector<Track>* tracks) {
    static const char kName[] = "Renamed marker";
    std::vector<Record>& records = (*tracks)[0].records;
    // The record keeps the pointer, hence the static array. The length leaves out the terminator:
    // 15 - 1 = 14. The first track must hold at least one marker.
    records[0].text[kXMP_MarkerName] = {kName, sizeof kName - 1, 0};
    XMP_WriteMarkers(meta, kXMP_NS_xmpDM, MarkersPath(1).c_str(),
                     static_cast<XMP_Uns32>(records.size()), records.data(), kXMP_MarkerRecordSize,
                     &GetParams);
}

// Walks depth first without recursion, so deep nesting costs no stack. A document holding only an
// element with one non-empty attribute gives 1 + 2 = 3.
std::size_t WalkDom(const pugi::xml_document& doc) {
    std::size_t seen = 0;
    pugi::xml_node n = doc.first_child();
    while (n) {
        seen += 1 + static_cast<std::size_t>(*n.value() != 0);
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            seen += 1 + static_cast<std::size_t>(*a.value() != 0);
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling; running out of parents leaves n null
        // and ends the walk.
        while (n && !n.next_sibling()) {
            n = n.parent();
        }
        if (n) {
            n = n.next_sibling();
        }
    }
    return seen;
}

}  // namespace open_bench
