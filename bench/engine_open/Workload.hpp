#pragma once
// Benchmark helper, not API: the host side of opening a packet and walking its markers, as a
// media tool does it through the engine's public calls.

#include <cstddef>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include <velmorxmp/VelmorXMP.hpp>

#include "PacketGenerator.hpp"

namespace open_bench {

// A marker record as a host keeps it: the ten texts, then its own parameter list.
struct Record {
    XMP_MarkerText text[kXMP_MarkerTextCount];
    std::vector<XMP_MarkerParam>* params;
    unsigned char spare[24];
};
static_assert(sizeof(Record) == kXMP_MarkerRecordSize, "a marker record");

// The records of one track; texts point into the object they were read from.
struct Track {
    std::vector<Record> records;
    Track() = default;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    Track(Track&& other) noexcept : records(std::move(other.records)) {}
    ~Track() { Clear(); }
    void Clear();  // no records, the room kept
};

// The generator's packets, made once per size and form.
const std::string& Packet(std::size_t markers, rdf_bench::MarkerForm form);

// The array path of track t (from 1) and the number of tracks of a generated packet.
std::string MarkersPath(int track);
constexpr int kTracks = 2;

// Binds a document to the object and reads every marker of every track.
std::vector<Track> OpenAndRead(TXMPMeta* meta, TXMPDocOps* doc);
// The same into tracks the host keeps (kTracks of them, empty).
void ReadInto(TXMPMeta& meta, TXMPDocOps* doc, std::vector<Track>* tracks);
// Touches every text of every record, as a host building its own records does.
std::size_t Walk(const std::vector<Track>& tracks);
// Writes the records of every track back to the object.
void Store(TXMPMeta* meta, const std::vector<Track>& tracks);
// Renames the first marker of the first track and writes that track back.
void EditOne(TXMPMeta* meta, std::vector<Track>* tracks);

// The pugixml baseline's walk: every node and attribute, and whether it has a value.
std::size_t WalkDom(const pugi::xml_document& doc);

}  // namespace open_bench
