// Writing one track's markers array: kept as it is with edited markers patched in place, a
// few markers inserted and removed, or rebuilt from the read markers and the list's records.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docops/TrackWriter.hpp"
#include "records/RecordAccess.hpp"

namespace teshtemporalxmp::detail::writer {

void TrackStore::EditMarkers(const std::string& item, const XMPTrack& track, std::size_t origin,
                             std::vector<Entry>& entries) {
    const ReadTrackItem& read = m_snapshot->tracks[origin];
    const std::string array = MarkersOf(item);
    const std::uint32_t count = read.markerCount;

    // The read markers still in the list, and whether they keep their order of the array.
    std::vector<bool> kept(count, false);
    bool ordered = true;
    bool distinct = true;
    std::int64_t last = -1;
    for (const Entry& e : entries) {
        if (e.kind == Kind::Same) {
            ordered = ordered && static_cast<std::int64_t>(e.source) > last;
            last = e.source;
            distinct = distinct && !kept[e.source];
            kept[e.source] = true;
        }
    }

    // Where the order holds, a new marker between the same neighbours as removed ones may be
    // one of them edited (assigned through the track's iterators, or removed and added back).
    // Candidates: the removed markers of each stretch between kept ones that gained markers.
    std::vector<std::uint32_t> wanted;  // read markers whose fields are needed, ascending
    struct Stretch {
        std::size_t firstEntry, endEntry;      // entries of the stretch
        std::uint32_t firstMarker, endMarker;  // read markers of the stretch
    };
    std::vector<Stretch> stretches;
    if (ordered) {
        std::size_t firstEntry = 0;
        std::uint32_t firstMarker = 0;
        auto close = [&](std::size_t endEntry, std::uint32_t endMarker) {
            bool gained = false;
            for (std::size_t j = firstEntry; j < endEntry; ++j) {
                gained = gained || entries[j].kind == Kind::New;
            }
            bool lost = false;
            for (std::uint32_t k = firstMarker; k < endMarker; ++k) {
                lost = lost || !kept[k];
            }
            if (gained && lost) {
                stretches.push_back(Stretch{firstEntry, endEntry, firstMarker, endMarker});
            }
        };
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (entries[j].kind == Kind::Same) {
                close(j, entries[j].source);
                firstEntry = j + 1;
                firstMarker = entries[j].source + 1;
            }
        }
        close(entries.size(), count);
    }
    for (const Stretch& s : stretches) {
        for (std::uint32_t k = s.firstMarker; k < s.endMarker; ++k) {
            if (!kept[k]) {
                wanted.push_back(k);
            }
        }
    }
    for (const Entry& e : entries) {
        if (e.kind == Kind::Same && e.patch) {
            wanted.push_back(e.source);
        }
    }
    if (!std::is_sorted(wanted.begin(), wanted.end())) {
        std::sort(wanted.begin(), wanted.end());
    }
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    // What those markers hold, read before anything of the array changes.
    const TXMPMeta& source = m_inPlace ? *m_meta : *m_scratch;
    const std::string sourceArray =
        m_inPlace ? array : MarkersOf(TrackPath(static_cast<XMP_Index>(origin) + 1));
    std::vector<XMP_Index> items;
    items.reserve(wanted.size());
    for (std::uint32_t k : wanted) {
        items.push_back(read.ItemOf(k));
    }
    Originals originals;
    originals.Read(source, sourceArray, items, read.itemCount, read.rateNumerator,
                   read.rateDenominator);
    // originalOf[k]: the index into originals of read marker k.
    std::vector<std::uint32_t> originalOf(count, UINT32_MAX);
    for (std::size_t j = 0; j < wanted.size(); ++j) {
        originalOf[wanted[j]] = static_cast<std::uint32_t>(j);
    }

    // In order: each new marker takes the likeliest of the next few removed ones (one that
    // differs in a field at most at once), so that the pairs keep the array's order and the
    // search stays short however many markers were replaced.
    constexpr int kLookAhead = 8;
    for (const Stretch& s : stretches) {
        std::uint32_t next = s.firstMarker;
        for (std::size_t j = s.firstEntry; j < s.endEntry; ++j) {
            Entry& e = entries[j];
            if (e.kind != Kind::New) {
                continue;
            }
            int best = -1;
            std::uint32_t bestMarker = 0;
            int looked = 0;
            for (std::uint32_t k = next; k < s.endMarker && looked < kLookAhead; ++k) {
                if (kept[k]) {
                    continue;
                }
                ++looked;
                const int likeness = Likeness(*e.marker, originals[originalOf[k]]);
                if (likeness > best) {
                    best = likeness;
                    bestMarker = k;
                }
                if (likeness >= kLikenessAll - 1) {
                    break;
                }
            }
            if (best >= 0) {
                e.kind = Kind::Paired;
                e.source = bestMarker;
                e.patch = true;
                kept[bestMarker] = true;
                next = bestMarker + 1;
            }
        }
    }

    PairMovedMarkers(source, sourceArray, read, entries, &kept, &originals, &originalOf);
    // What the edited markers change, worked out while the array is as it was read.
    std::vector<MarkerChanges> changes;
    for (Entry& e : entries) {
        if (e.patch && (e.kind == Kind::Same || e.kind == Kind::Paired)) {
            e.change = static_cast<std::uint32_t>(changes.size());
            changes.push_back(Diff(*e.marker, track, originals[originalOf[e.source]]));
        }
    }
    // Whether the kept markers (read ones, and edited ones in the place of read ones) are in
    // the order of the array; a track whose only change is edits may keep an order it was
    // read in, one with moved markers gets the start order.
    bool keptInOrder = true;
    bool anyPaired = false;
    last = -1;
    for (const Entry& e : entries) {
        if (e.kind == Kind::Same || e.kind == Kind::Paired) {
            keptInOrder = keptInOrder && static_cast<std::int64_t>(e.source) > last;
            last = e.source;
            anyPaired = anyPaired || e.kind == Kind::Paired;
        }
    }

    std::size_t inserts = 0;
    std::size_t present = 0;
    for (const Entry& e : entries) {
        if (e.kind == Kind::New || e.kind == Kind::Foreign) {
            ++inserts;
        }
    }
    for (bool k : kept) {
        present += k ? 1 : 0;
    }
    const std::size_t removals = count - present;

    if (inserts == 0 && removals == 0 && distinct && (keptInOrder || !anyPaired) &&
        (count == 0 || IsSeq(*m_meta, array))) {
        // Every read marker once and nothing else: the array stays as it is, in its order.
        if (!keptInOrder) {
            // Markers are numbered by their place in the array, which is not the list's order.
            for (const Entry& e : entries) {
                RecordAccess::SetOrigin(e.marker, NewTag(m_position, e.source));
            }
        }
        std::string path;
        for (const Entry& e : entries) {
            if (e.patch) {
                Apply(m_meta, ItemPath(array, read.ItemOf(e.source), &path), *e.marker,
                      changes[e.change], &Scratch());
            }
        }
        return;
    }
    if (entries.empty()) {
        if (static_cast<std::uint32_t>(read.itemCount) == count) {
            m_meta->DeleteStructField(kDM, item.c_str(), kDM, "markers");
        } else {
            // Items that are no markers stay.
            for (std::uint32_t k = count; k > 0; --k) {
                m_meta->DeleteArrayItem(kDM, array.c_str(), read.ItemOf(k - 1));
            }
        }
        return;
    }
    // A few insertions and removals in a long ordered array cost less than rebuilding it;
    // each moves the array's item pointers, a rebuild copies every marker.
    const std::uint64_t ops = inserts + removals;
    const std::uint64_t itemCount = static_cast<std::uint64_t>(read.itemCount);
    if (read.hasMarkers && keptInOrder && distinct &&
        ops * (1250 + itemCount) <= 5000 * itemCount && IsSeq(*m_meta, array)) {
        PatchInPlace(array, track, read, entries, kept, changes);
        return;
    }
    RebuildMarkers(array, track, origin, entries, changes);
}

void TrackStore::PairMovedMarkers(const TXMPMeta& source, const std::string& sourceArray,
                                  const ReadTrackItem& read, std::vector<Entry>& entries,
                                  std::vector<bool>* kept, Originals* originals,
                                  std::vector<std::uint32_t>* originalOf) {
    // A marker moved past its neighbours (removed and added back at another start, or after
    // the markers of its own start) is the removed one that alone has its name when no other
    // new marker has that name either; failing that, the one removed marker it differs from
    // in one field at most, when no other new marker is that close to it.
    std::vector<std::size_t> fresh;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (entries[j].kind == Kind::New) {
            fresh.push_back(j);
        }
    }
    if (fresh.empty()) {
        return;
    }
    std::vector<std::uint32_t> removed;
    std::vector<XMP_Index> unread;
    for (std::uint32_t k = 0; k < read.markerCount; ++k) {
        if (!(*kept)[k]) {
            removed.push_back(k);
            if ((*originalOf)[k] == UINT32_MAX) {
                (*originalOf)[k] = static_cast<std::uint32_t>(originals->Size() + unread.size());
                unread.push_back(read.ItemOf(k));
            }
        }
    }
    if (removed.empty()) {
        return;
    }
    originals->Read(source, sourceArray, unread, read.itemCount, read.rateNumerator,
                    read.rateDenominator);
    const auto pair = [&](std::size_t j, std::uint32_t k) {
        Entry& e = entries[j];
        e.kind = Kind::Paired;
        e.source = k;
        e.patch = true;
        (*kept)[k] = true;
    };

    std::map<std::string_view, std::pair<std::size_t, std::size_t>> newByName;  // count, entry
    for (std::size_t j : fresh) {
        const std::string& name = *entries[j].marker->GetMarkerFieldPtr(Info::kInfoField_Name);
        if (!name.empty()) {
            auto& slot = newByName[name];
            slot = {slot.first + 1, j};
        }
    }
    std::map<std::string_view, std::pair<std::size_t, std::uint32_t>> removedByName;
    for (std::uint32_t k : removed) {
        const std::string_view name = (*originals)[(*originalOf)[k]].Text(kXMP_MarkerName);
        if (!name.empty()) {
            auto& slot = removedByName[name];
            slot = {slot.first + 1, k};
        }
    }
    for (const auto& [name, found] : newByName) {
        const auto it = removedByName.find(name);
        if (found.first == 1 && it != removedByName.end() && it->second.first == 1) {
            pair(found.second, it->second.second);
        }
    }

    // Near matches, where there are few enough pairs to compare.
    std::vector<std::size_t> left;
    std::vector<std::uint32_t> gone;
    for (std::size_t j : fresh) {
        if (entries[j].kind == Kind::New) {
            left.push_back(j);
        }
    }
    for (std::uint32_t k : removed) {
        if (!(*kept)[k]) {
            gone.push_back(k);
        }
    }
    if (left.empty() || gone.empty() || left.size() * gone.size() > 4096) {
        return;
    }
    std::vector<std::size_t> closeTo(gone.size(), 0);  // how many new markers are near each
    std::vector<std::int64_t> only(left.size(), -1);   // the one removed marker near each, or -1
    for (std::size_t a = 0; a < left.size(); ++a) {
        std::size_t near = 0;
        for (std::size_t b = 0; b < gone.size(); ++b) {
            const OriginalMarker& original = (*originals)[(*originalOf)[gone[b]]];
            if (Likeness(*entries[left[a]].marker, original) >= kLikenessAll - 1) {
                ++near;
                ++closeTo[b];
                only[a] = static_cast<std::int64_t>(b);
            }
        }
        if (near != 1) {
            only[a] = -1;
        }
    }
    for (std::size_t a = 0; a < left.size(); ++a) {
        if (only[a] >= 0 && closeTo[static_cast<std::size_t>(only[a])] == 1) {
            pair(left[a], gone[static_cast<std::size_t>(only[a])]);
        }
    }
}

void TrackStore::PatchInPlace(const std::string& array, const XMPTrack& track,
                              const ReadTrackItem& read, const std::vector<Entry>& entries,
                              const std::vector<bool>& kept,
                              const std::vector<MarkerChanges>& changes) {
    // New markers are built in one write aside, then copied to their places.
    RecordBatch batch(entries.size());
    std::vector<XMP_Index> builtAt(entries.size(), 0);
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (entries[j].kind == Kind::New) {
            batch.Add(*entries[j].marker, track);
            builtAt[j] = static_cast<XMP_Index>(batch.Size());
        }
    }
    if (batch.Size() != 0) {
        batch.Write(&Scratch(), "n");
    }

    // What happens at which item of the read array. An inserted marker goes just before the
    // item of the next kept marker (after whatever else of the array precedes it), or after
    // the last item.
    enum What { kInsert, kPatch, kRemove };
    struct Action {
        XMP_Index at;
        What what;
        std::size_t entry;
    };
    std::vector<Action> actions;
    std::vector<std::size_t> pending;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Entry& e = entries[j];
        if (e.kind == Kind::Same || e.kind == Kind::Paired) {
            const XMP_Index at = read.ItemOf(e.source);
            for (std::size_t p : pending) {
                actions.push_back(Action{at, kInsert, p});
            }
            pending.clear();
            if (e.patch) {
                actions.push_back(Action{at, kPatch, j});
            }
        } else {
            pending.push_back(j);
        }
    }
    for (std::size_t p : pending) {
        actions.push_back(Action{read.itemCount + 1, kInsert, p});
    }
    for (std::uint32_t k = 0; k < read.markerCount; ++k) {
        if (!kept[k]) {
            actions.push_back(Action{read.ItemOf(k), kRemove, 0});
        }
    }
    // From the last item back, so that every index still names the item it named when read;
    // at one item, its own change first, then the insertions before it, in list order.
    std::stable_sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) {
        if (a.at != b.at) {
            return a.at > b.at;
        }
        return a.what > b.what;
    });

    auto fill = [&](const std::string& to, std::size_t j) {
        const Entry& e = entries[j];
        if (e.kind == Kind::New) {
            TXMPMeta::DuplicateSubtree(*m_scratch, m_meta, kDM, ItemPath("n", builtAt[j]).c_str(),
                                       kDM, to.c_str(), kXMP_DeleteExisting);
        } else {
            CopyForeign(to, e, track);
        }
    };
    XMP_Index insertedAt = 0;  // the item the last insertions went before, and how many
    XMP_Index inserted = 0;
    for (const Action& a : actions) {
        const std::string here = ItemPath(array, a.at);
        switch (a.what) {
            case kPatch: {
                const Entry& e = entries[a.entry];
                Apply(m_meta, here, *e.marker, changes[e.change], &Scratch());
                break;
            }
            case kRemove:
                m_meta->DeleteArrayItem(kDM, array.c_str(), a.at);
                break;
            case kInsert:
                if (a.at > read.itemCount) {
                    m_meta->AppendArrayItem(kDM, array.c_str(), kXMP_ArraySeq, nullptr,
                                            kXMP_PropValueIsStruct);
                    fill(array + "[last()]", a.entry);
                } else {
                    inserted = insertedAt == a.at ? inserted + 1 : 0;
                    insertedAt = a.at;
                    const XMP_Index to = a.at + inserted;
                    m_meta->SetArrayItem(kDM, array.c_str(), to, nullptr,
                                         kXMP_PropValueIsStruct | kXMP_InsertBeforeItem);
                    fill(ItemPath(array, to), a.entry);
                }
                break;
        }
    }
}

void TrackStore::RebuildMarkers(const std::string& array, const XMPTrack& track, std::size_t origin,
                                const std::vector<Entry>& entries,
                                const std::vector<MarkerChanges>& changes) {
    const ReadTrackItem& read = m_snapshot->tracks[origin];
    // The read array is the source of what is kept; in place it is first set aside.
    std::string sourceArray;
    if (m_inPlace) {
        if (read.hasMarkers) {
            TXMPMeta::DuplicateSubtree(*m_meta, &Scratch(), kDM, array.c_str(), kDM, "a",
                                       kXMP_DeleteExisting);
        }
        sourceArray = "a";
    } else {
        sourceArray = MarkersOf(TrackPath(static_cast<XMP_Index>(origin) + 1));
    }

    RecordBatch batch(entries.size());
    for (const Entry& e : entries) {
        if (e.kind == Kind::New) {
            batch.Add(*e.marker, track);
        } else {
            batch.AddPlaceholder();
        }
    }
    batch.Write(m_meta, array);
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Entry& e = entries[j];
        const std::string to = ItemPath(array, static_cast<XMP_Index>(j) + 1);
        if (e.kind == Kind::Same || e.kind == Kind::Paired) {
            TXMPMeta::DuplicateSubtree(*m_scratch, m_meta, kDM,
                                       ItemPath(sourceArray, read.ItemOf(e.source)).c_str(), kDM,
                                       to.c_str(), kXMP_DeleteExisting);
            if (e.patch) {
                Apply(m_meta, to, *e.marker, changes[e.change], &Scratch());
            }
        } else if (e.kind == Kind::Foreign) {
            CopyForeign(to, e, track);
        }
    }
    // Items of the read array that are no markers stay, after the markers.
    if (read.hasMarkers && static_cast<std::uint32_t>(read.itemCount) != read.markerCount) {
        std::vector<bool> isMarker(static_cast<std::size_t>(read.itemCount) + 1, false);
        for (std::uint32_t k = 0; k < read.markerCount; ++k) {
            isMarker[static_cast<std::size_t>(read.ItemOf(k))] = true;
        }
        const std::string last = array + "[last()]";
        for (XMP_Index i = 1; i <= read.itemCount; ++i) {
            if (!isMarker[static_cast<std::size_t>(i)]) {
                m_meta->AppendArrayItem(kDM, array.c_str(), kXMP_ArraySeq, "", 0);
                TXMPMeta::DuplicateSubtree(*m_scratch, m_meta, kDM,
                                           ItemPath(sourceArray, i).c_str(), kDM, last.c_str(),
                                           kXMP_DeleteExisting);
            }
        }
    }
}

}  // namespace teshtemporalxmp::detail::writer
