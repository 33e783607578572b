// The native half of the Python package: a document, its tracks, ingredients and pantry, the
// collector and the time texts. The package's own Python code gives the public names; this
// module builds its objects (Track, Marker) directly, since a sidecar may hold 100,000 markers.
//
// The interpreter lock is released while a packet is read, parsed, loaded, collected or
// written; a document's own lock then keeps two threads out of one document at once.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/XMP_Error.hpp>

namespace py = pybind11;
using teshtemporalxmp::XMP_internalIngredient;
using teshtemporalxmp::XMPCuePointParam;
using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataCollector;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using teshtemporalxmp::XMPTrack;
using Info = XMPTemporalMetadataInfo;

namespace {

constexpr std::int64_t kTicks = XMPDocOpsTemporal::kTicksPerSecond;
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;

PyObject* g_xmpError = nullptr;  // teshtemporalxmp.XMPError, made at import

// The classes of the package's Track and Marker (plain objects with slots), handed over by
// the package once at import. Never released: a static py::object would be released after
// the interpreter has gone.
py::handle g_trackClass;
py::handle g_markerClass;

// Interned slot names, so that filling 100,000 markers hashes nothing.
struct Names {
    py::str name, comment, type, start, duration, location, target, speaker, probability,
        cuePointType, cuePointParams, guid, src, at, rate, markers;
};
Names* g_names = nullptr;

void SetSlot(PyObject* obj, const py::str& name, PyObject* value) {
    // Generic assignment: the slot descriptors, never a Python-level __setattr__.
    const int rc = PyObject_GenericSetAttr(obj, name.ptr(), value);
    Py_DECREF(value);
    if (rc != 0) {
        throw py::error_already_set();
    }
}

PyObject* Text(const std::string& s) {
    PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
    if (o == nullptr) {
        throw py::error_already_set();
    }
    return o;
}

PyObject* Int(std::int64_t v) {
    PyObject* o = PyLong_FromLongLong(v);
    if (o == nullptr) {
        throw py::error_already_set();
    }
    return o;
}

PyObject* NewInstance(py::handle cls) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    PyObject* o = type->tp_alloc(type, 0);
    if (o == nullptr) {
        throw py::error_already_set();
    }
    return o;
}

const std::string& Field(const Info& r, Info::_infoFieldEnum f) {
    return *r.GetMarkerFieldPtr(f);
}

// What a load saw: copies of the tracks (their records keep the read items they came from,
// which is how a save writes an untouched marker back as it was read), each track's markers in
// start order, and whether the packet stored a rate for the track.
struct Snapshot {
    std::vector<XMPTrack> tracks;
    std::vector<std::vector<const Info*>> markers;
    std::vector<bool> storedRate;
    std::vector<std::vector<std::optional<std::string>>> guids;  // empty for a track without
};

// The xmpDM:guid of each stored marker of track item `index`, in the library's order of the
// track's markers: by start as the library keys it, equal starts in stored order. Empty when
// the stored items and the library's markers do not pair up one to one.
std::vector<std::optional<std::string>> GuidsOf(const TXMPMeta& meta, int index,
                                                const XMPTrack& track) {
    std::vector<std::optional<std::string>> out;
    std::string item;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", index, &item);
    const std::string markers = item + "/xmpDM:markers";
    if (!meta.DoesPropertyExist(kXMP_NS_xmpDM, markers.c_str())) {
        return out;
    }
    struct Stored {
        std::int64_t key;
        std::optional<std::string> guid;
    };
    // First the guids alone: most tracks have none, and then nothing else is read.
    const XMP_Index count = meta.CountArrayItems(kXMP_NS_xmpDM, markers.c_str());
    std::vector<Stored> stored;
    std::vector<std::string> paths;
    stored.reserve(static_cast<std::size_t>(count));
    paths.reserve(static_cast<std::size_t>(count));
    bool anyGuid = false;
    std::string guid;
    for (XMP_Index i = 1; i <= count; ++i) {
        std::string itemPath = markers + "[" + std::to_string(i) + "]";
        XMP_OptionBits o = 0;
        try {
            if (meta.GetStructField(kXMP_NS_xmpDM, itemPath.c_str(), kXMP_NS_xmpDM, "guid", &guid,
                                    &o) &&
                (o & (kXMP_PropValueIsStruct | kXMP_PropValueIsArray)) == 0) {
                stored.push_back(Stored{0, guid});
                anyGuid = true;
            } else {
                stored.push_back(Stored{0, std::nullopt});
            }
        } catch (const XMP_Error&) {
            continue;  // an item that is no struct, which the library does not read either
        }
        paths.push_back(std::move(itemPath));
    }
    if (!anyGuid) {
        return out;
    }
    std::string start, duration;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        XMP_OptionBits o = 0;
        if (!meta.GetStructField(kXMP_NS_xmpDM, paths[i].c_str(), kXMP_NS_xmpDM, "startTime",
                                 &start, &o)) {
            start.clear();
        }
        if (!meta.GetStructField(kXMP_NS_xmpDM, paths[i].c_str(), kXMP_NS_xmpDM, "duration",
                                 &duration, &o) ||
            duration.empty()) {
            duration = "0";
        }
        std::int64_t sn = track.GetFrameRateNumerator(), sd = track.GetFrameRateDenominator();
        const std::int64_t st =
            XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(start.c_str(), &sn, &sd, kTicks);
        std::int64_t dn = track.GetFrameRateNumerator(), dd = track.GetFrameRateDenominator();
        const std::int64_t du =
            XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(duration.c_str(), &dn, &dd, kTicks);
        const Info probe("", "", st, sn, sd, du, dn, dd, "", "", "", "", {}, "", "");
        stored[i].key = probe.GetStartTime();
    }
    if (!anyGuid || stored.size() != track.GetMarkers().size()) {
        return out;
    }
    std::stable_sort(stored.begin(), stored.end(),
                     [](const Stored& a, const Stored& b) { return a.key < b.key; });
    auto m = track.GetMarkers().begin();
    for (const Stored& s : stored) {
        if (s.key != (m++)->first) {
            return {};
        }
    }
    out.reserve(stored.size());
    for (Stored& s : stored) {
        out.push_back(std::move(s.guid));
    }
    return out;
}

// Sets the fields of a Marker object from a record.
void FillMarker(PyObject* m, const Info& r);

// The Marker objects of track ti of a snapshot (src is the snapshot's Python object).
py::list MarkersOf(const Snapshot& snap, std::size_t ti, const py::object& src) {
    if (ti >= snap.markers.size()) {
        throw py::index_error("no such track in the snapshot");
    }
    const Names& n = *g_names;
    const auto& list = snap.markers[ti];
    const auto& trackGuids = snap.guids[ti];
    PyObject* raw = PyList_New(static_cast<Py_ssize_t>(list.size()));
    if (raw == nullptr) {
        throw py::error_already_set();
    }
    py::list markers = py::reinterpret_steal<py::list>(raw);
    for (std::size_t k = 0; k < list.size(); ++k) {
        PyObject* m = NewInstance(g_markerClass);
        PyList_SET_ITEM(raw, static_cast<Py_ssize_t>(k), m);
        FillMarker(m, *list[k]);
        PyObject* guid = Py_None;
        if (!trackGuids.empty() && trackGuids[k]) {
            guid = Text(*trackGuids[k]);
        } else {
            Py_INCREF(guid);
        }
        SetSlot(m, n.guid, guid);
        Py_INCREF(src.ptr());
        SetSlot(m, n.src, src.ptr());
        SetSlot(m, n.at, Int(static_cast<std::int64_t>((ti << 32) | k)));
    }
    return markers;
}

// ---- Documents ------------------------------------------------------------------------------

class Doc {
  public:
    Doc() : doc_(std::make_unique<XMPDocOpsTemporal>()) {}

    static std::shared_ptr<Doc> New(const std::string& mime, const std::string& stampPath) {
        auto d = std::make_shared<Doc>();
        d->Stamp(stampPath);
        d->doc_->NewXMP(&d->meta_, mime.c_str());
        d->changed_ = true;
        return d;
    }
    // stampPath: the sidecar a save writes back, stamped before the read so that the save
    // refuses a change made to it since (empty: none).
    static std::shared_ptr<Doc> FromFile(const std::string& path, const std::string& stampPath) {
        auto d = std::make_shared<Doc>();
        py::gil_scoped_release unlocked;
        d->Stamp(stampPath);
        d->meta_.ParseFromFile(path.c_str());
        d->doc_->OpenXMP(&d->meta_, "");
        return d;
    }
    static std::shared_ptr<Doc> FromBuffer(const std::string& bytes) {
        auto d = std::make_shared<Doc>();
        py::gil_scoped_release unlocked;
        if (bytes.size() > 0xFFFFFFFFu) {
            throw XMP_Error(kXMPErr_LimitExceeded, "the packet is larger than 4 GiB");
        }
        d->meta_.ParseFromBuffer(bytes.data(), static_cast<XMP_StringLen>(bytes.size()));
        d->doc_->OpenXMP(&d->meta_, "");
        return d;
    }
    static std::shared_ptr<Doc> FromMeta(const TXMPMeta& meta) {
        auto d = std::make_shared<Doc>();
        d->meta_ = meta.Clone();
        d->doc_->OpenXMP(&d->meta_, "");
        return d;
    }

    // The tracks as the package's Track objects, their markers as Marker objects.
    // The library's tracks, their guids and whether each stored a rate; under the document's
    // lock, without the interpreter's.
    std::shared_ptr<Snapshot> Load() {
        auto snap = std::make_shared<Snapshot>();
        int index = 0;
        std::string item, rateText;
        // The library's list gives its tracks to the snapshot while no store has marked the
        // list changed (until then a save never writes it): a store assigns every track of
        // the list from the package's objects. Once given, a second look copies them from
        // the snapshot that has them; once stored, from the list, which every save writes.
        const bool given = held_ != nullptr;
        for (auto t = doc_->TrackListIteratorBegin(); t != doc_->TrackListIteratorEnd(); ++t) {
            ++index;
            if (given) {
                snap->tracks.push_back(held_->tracks[static_cast<std::size_t>(index - 1)]);
            } else if (storedEver_) {
                snap->tracks.push_back(*t);
            } else {
                snap->tracks.push_back(std::move(*t));
            }
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", index, &item);
            XMP_OptionBits options = 0;
            snap->storedRate.push_back(
                meta_.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "frameRate",
                                     &rateText, &options) &&
                !rateText.empty() &&
                (options & (kXMP_PropValueIsStruct | kXMP_PropValueIsArray)) == 0);
            snap->guids.push_back(GuidsOf(meta_, index, snap->tracks.back()));
        }
        if (!storedEver_) {
            held_ = snap;
        }
        for (const XMPTrack& t : snap->tracks) {
            std::vector<const Info*> list;
            list.reserve(t.GetMarkers().size());
            for (const auto& entry : t.GetMarkers()) {
                list.push_back(&entry.second);
            }
            snap->markers.push_back(std::move(list));
        }
        return snap;
    }

    // The index's rows of every marker, as JSON lines or CSV text; (text, rows).
    std::pair<std::string, std::size_t> IndexRows(const std::string& file, bool json);

    py::tuple Tracks() {
        if (!g_trackClass || !g_markerClass) {
            throw py::type_error("import teshtemporalxmp, not its native half alone");
        }
        std::shared_ptr<Snapshot> snap;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(mutex_);
            snap = Load();
        }
        py::object src = py::cast(snap);
        py::module_ fractions = py::module_::import("fractions");
        py::object fraction = fractions.attr("Fraction");
        const Names& n = *g_names;
        py::list out;
        std::string text;
        for (std::size_t ti = 0; ti < snap->tracks.size(); ++ti) {
            const XMPTrack& t = snap->tracks[ti];
            py::object track = py::reinterpret_steal<py::object>(NewInstance(g_trackClass));
            t.GetTrackName(&text);
            SetSlot(track.ptr(), n.name, Text(text));
            t.GetTrackType(&text);
            SetSlot(track.ptr(), n.type, Text(text));
            PyObject* rate = Py_None;
            Py_INCREF(rate);
            if (snap->storedRate[ti] && t.GetFrameRateNumerator() != 0 &&
                t.GetFrameRateDenominator() != 0) {
                Py_DECREF(rate);
                rate = fraction(t.GetFrameRateNumerator(), t.GetFrameRateDenominator())
                           .release()
                           .ptr();
            }
            SetSlot(track.ptr(), n.rate, rate);
            Py_INCREF(src.ptr());
            SetSlot(track.ptr(), n.src, src.ptr());
            SetSlot(track.ptr(), n.at, Int(static_cast<std::int64_t>(ti)));
            // The markers are made when the track's markers are first looked at.
            Py_INCREF(Py_None);
            SetSlot(track.ptr(), n.markers, Py_None);
            out.append(track);
        }
        return py::make_tuple(src, out);
    }

    static void FillMarkerOf(PyObject* m, const Info& r) {
        const Names& n = *g_names;
        SetSlot(m, n.name, Text(Field(r, Info::kInfoField_Name)));
        SetSlot(m, n.comment, Text(Field(r, Info::kInfoField_Comment)));
        SetSlot(m, n.type, Text(Field(r, Info::kInfoField_MarkerType)));
        SetSlot(m, n.start, Int(r.GetStartTime()));
        PyObject* duration = Py_None;
        if (r.GetDuration() == kOpen) {
            Py_INCREF(duration);
        } else {
            duration = Int(r.GetDuration());
        }
        SetSlot(m, n.duration, duration);
        SetSlot(m, n.location, Text(Field(r, Info::kInfoField_Location)));
        SetSlot(m, n.target, Text(Field(r, Info::kInfoField_Target)));
        SetSlot(m, n.speaker, Text(Field(r, Info::kInfoField_Speaker)));
        SetSlot(m, n.probability, Text(Field(r, Info::kInfoField_Probability)));
        SetSlot(m, n.cuePointType, Text(Field(r, Info::kInfoField_CuePointType)));
        const auto& params = r.GetCuePointParamList();
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(params.size()));
        if (list == nullptr) {
            throw py::error_already_set();
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            PyObject* pair = PyTuple_New(2);
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), pair);
            PyTuple_SET_ITEM(pair, 0, Text(*params[i].GetKeyPtr()));
            PyTuple_SET_ITEM(pair, 1, Text(*params[i].GetValuePtr()));
        }
        SetSlot(m, n.cuePointParams, list);
    }

    py::list Ingredients() {
        std::vector<std::pair<std::string, XMP_internalIngredient>> list;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(mutex_);
            for (auto i = doc_->IngredientListIteratorBegin();
                 i != doc_->IngredientListIteratorEnd(); ++i) {
                list.emplace_back(i->first, i->second);
            }
        }
        static const char* const kNames[] = {nullptr,
                                             "key",
                                             "instance_id",
                                             "document_id",
                                             "version_id",
                                             "rendition_class",
                                             "rendition_params",
                                             "manager",
                                             "manager_variant",
                                             "manage_to",
                                             "manage_ui",
                                             "from_part",
                                             "to_part",
                                             "part_mapping",
                                             "link_form",
                                             "link_category",
                                             "file_path",
                                             "alternate_paths",
                                             "last_modify_date",
                                             "placed_x_resolution",
                                             "placed_y_resolution",
                                             "placed_resolution_unit",
                                             "mask_markers"};
        py::list out;
        std::string text;
        for (const auto& [key, record] : list) {
            py::dict fields;
            for (int f = 1; f <= 22; ++f) {
                record.GetIngredientField(
                    &text, static_cast<XMP_internalIngredient::_ingredientFieldEnum>(f));
                fields[kNames[f]] = py::reinterpret_steal<py::object>(Text(f == 1 ? key : text));
            }
            out.append(fields);
        }
        return out;
    }

    // (instance ID, the document it holds) for each entry of the pantry list.
    py::list Pantry() {
        std::vector<std::pair<std::string, TXMPMeta>> copies;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(mutex_);
            for (auto p = doc_->PantryListIteratorBegin(); p != doc_->PantryListIteratorEnd();
                 ++p) {
                const auto& entry = p->second;
                TXMPMeta copy;
                if (entry.GetSourcePantryIndex() == 0) {
                    copy = entry.GetSourceXMPMeta().Clone();
                    copy.DeleteProperty(kXMP_NS_xmpMM, "Pantry");
                } else {
                    std::string path;
                    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry",
                                                   entry.GetSourcePantryIndex(), &path);
                    XMPDocOpsTemporal::ExtractXMPMetaFromPantry(&copy, entry.GetSourceXMPMeta(),
                                                                path.c_str());
                    copy = copy.Clone();
                }
                copies.emplace_back(p->first, std::move(copy));
            }
        }
        py::list out;
        for (auto& [id, meta] : copies) {
            out.append(py::make_tuple(id, FromMeta(meta)));
        }
        return out;
    }

    // Properties of the packet as simple texts: dc:title (x-default), xmpMM ids.
    py::dict Identity() {
        std::lock_guard<std::mutex> hold(mutex_);
        py::dict out;
        std::string text, lang;
        out["instance_id"] =
            meta_.GetProperty(kXMP_NS_xmpMM, "InstanceID", &text, nullptr) ? text : "";
        out["document_id"] =
            meta_.GetProperty(kXMP_NS_xmpMM, "DocumentID", &text, nullptr) ? text : "";
        out["title"] =
            meta_.GetLocalizedText(kXMP_NS_dc, "title", "", "x-default", &lang, &text, nullptr)
                ? text
                : "";
        return out;
    }

    void Place(Doc& other, std::int64_t toStart, std::int64_t toDuration, std::int64_t fromStart,
               std::int64_t fromDuration, bool reversed, bool mask, bool clipped,
               const std::string& filePath, const std::string& modified) {
        py::gil_scoped_release unlocked;
        // The ingredient as it stands, its own unsaved edits included; never the caller's
        // object itself, which the library only reads.
        TXMPMeta ingredient;
        if (&other == this) {
            std::lock_guard<std::mutex> hold(mutex_);
            ingredient = Prepared(false).Clone();
        } else {
            std::lock_guard<std::mutex> hold(other.mutex_);
            ingredient = other.Prepared(false).Clone();
        }
        std::lock_guard<std::mutex> hold(mutex_);
        // Backwards is a negative duration from the later end: the library turns it round to
        // the same stretch, its mapping reversed.
        std::int64_t start = toStart, duration = toDuration;
        if (reversed) {
            if (toDuration == kOpen) {
                throw XMP_Error(kXMPErr_BadParam, "a reversed placement needs a duration");
            }
            if (__builtin_add_overflow(toStart, toDuration, &start) || start == kOpen) {
                throw XMP_Error(kXMPErr_BadParam, "the placement ends past the range of ticks");
            }
            duration = -toDuration;
        }
        doc_->AddIngredientXMPTemporal(
            ingredient, start, 0, 0, duration, 0, 0, fromStart, 0, 0, fromDuration, 0, 0,
            filePath.empty() ? nullptr : filePath.c_str(),
            modified.empty() ? nullptr : modified.c_str(), nullptr, mask, clipped);
        changed_ = true;
    }

    int IngredientCount() {
        std::lock_guard<std::mutex> hold(mutex_);
        return static_cast<int>(
            std::distance(doc_->IngredientListIteratorBegin(), doc_->IngredientListIteratorEnd()));
    }

    void Unplace(int index) {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(mutex_);
        doc_->RemoveIngredient(static_cast<std::int32_t>(index));
        changed_ = true;
    }

    // The collector's records as tuples; the package makes its Record objects of them.
    py::list Collect(std::int64_t start, std::int64_t duration, unsigned options) {
        std::unique_ptr<XMPTemporalMetadataCollector> collector;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> hold(mutex_);
            collector = std::make_unique<XMPTemporalMetadataCollector>(
                static_cast<unsigned char>(options), Prepared(false), start, duration);
        }
        py::list out;
        for (const auto& [key, r] : collector->GetXMPTemporalMetadataInfoCollection()) {
            (void)key;
            py::list params;
            for (const auto& p : r.GetCuePointParamList()) {
                params.append(py::make_tuple(*p.GetKeyPtr(), *p.GetValuePtr()));
            }
            const bool marker = r.GetInfoForm() == Info::kInfoForm_MarkerReportback;
            py::object duration =
                r.GetDuration() == kOpen ? py::none() : py::object(py::int_(r.GetDuration()));
            py::object clippedDuration = r.GetReportedClippedDuration() == kOpen
                                             ? py::none()
                                             : py::object(py::int_(r.GetReportedClippedDuration()));
            py::dict d;
            d["form"] = marker ? "marker" : "level";
            d["level"] = Field(r, Info::kInfoField_ReportedContainingInstanceID);
            d["component_instance_id"] = Field(r, Info::kInfoField_ComponentMetadataInstanceId);
            d["track"] = Field(r, Info::kInfoField_ReportedTrackName);
            d["track_type"] = Field(r, Info::kInfoField_ReportedTrackType);
            d["name"] = Field(r, Info::kInfoField_Name);
            d["comment"] = Field(r, Info::kInfoField_Comment);
            d["type"] = Field(r, Info::kInfoField_MarkerType);
            d["location"] = Field(r, Info::kInfoField_Location);
            d["target"] = Field(r, Info::kInfoField_Target);
            d["speaker"] = Field(r, Info::kInfoField_Speaker);
            d["probability"] = Field(r, Info::kInfoField_Probability);
            d["cue_point_type"] = Field(r, Info::kInfoField_CuePointType);
            d["cue_point_params"] = params;
            d["mapping"] = Field(r, Info::kInfoField_ReportedPartMapping);
            d["start"] = marker ? py::object(py::int_(r.GetStartTime())) : py::none();
            d["duration"] = marker ? duration : py::none();
            d["clipped_start"] = r.GetReportedClippedStartTime();
            d["clipped_duration"] = clippedDuration;
            out.append(d);
        }
        return out;
    }

    // The packet as the next save writes it.
    std::string Packet(bool noteChange) {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(mutex_);
        std::string text;
        Prepared(noteChange).SerializeToBuffer(&text);
        return text;
    }

    void Save(const std::string& path, bool noteChange) {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(mutex_);
        const TXMPMeta& meta = Prepared(noteChange);
        if (stamp_ == nullptr || path != stampPath_) {
            meta.SerializeToFile(path.c_str());
            return;
        }
        meta.SerializeToFile(path.c_str(), 0, 0, *stamp_);
        // The file is this document's own now: the next save checks against it.
        TXMPMeta::GetFileStamp(path.c_str(), stamp_.get());
    }

    bool Changed() const { return changed_; }

    void Stamp(const std::string& path) {
        if (!path.empty()) {
            stamp_ = std::make_unique<XMP_FileStamp>();
            stampPath_ = path;
            TXMPMeta::GetFileStamp(path.c_str(), stamp_.get());
        }
    }

  private:
    // Writes the changed lists into the packet and lets the engine do its bookkeeping: a new
    // InstanceID and a History event when a change was noted.
    const TXMPMeta& Prepared(bool noteChange) {
        if (noteChange || changed_) {
            doc_->NoteChange("/metadata");
        }
        doc_->PrepareForSave("");
        changed_ = false;
        return meta_;
    }

    TXMPMeta meta_;
    std::unique_ptr<XMPDocOpsTemporal> doc_;
    std::mutex mutex_;
    bool changed_ = false;
    std::unique_ptr<XMP_FileStamp> stamp_;  // the sidecar as it was read, when there is one
    std::string stampPath_;
    // The snapshot holding the library's tracks, until a store gives the list tracks again.
    std::shared_ptr<Snapshot> held_;
    bool storedEver_ = false;  // the library's list is marked changed: each save writes it

  public:
    TXMPMeta& Meta() { return meta_; }
    XMPDocOpsTemporal& Ops() { return *doc_; }
    std::mutex& Mutex() { return mutex_; }
    void MarkChanged() { changed_ = true; }
    void TracksStored() {
        held_.reset();
        storedEver_ = true;
    }
};

void FillMarker(PyObject* m, const Info& r) {
    Doc::FillMarkerOf(m, r);
}

// ---- Index rows -------------------------------------------------------------------------------

void JsonString(std::string* out, const std::string& s) {
    out->push_back('"');
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(c);
        } else if (u < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            switch (c) {
                case '\n':
                    *out += "\\n";
                    break;
                case '\r':
                    *out += "\\r";
                    break;
                case '\t':
                    *out += "\\t";
                    break;
                case '\b':
                    *out += "\\b";
                    break;
                case '\f':
                    *out += "\\f";
                    break;
                default:
                    *out += "\\u00";
                    out->push_back(kHex[u >> 4]);
                    out->push_back(kHex[u & 15]);
            }
        } else {
            out->push_back(c);
        }
    }
    out->push_back('"');
}

std::string Wide(__int128 v) {
    if (v == 0) {
        return "0";
    }
    const bool negative = v < 0;
    unsigned __int128 m =
        negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    std::string digits;
    while (m != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    }
    if (negative) {
        digits.push_back('-');
    }
    return std::string(digits.rbegin(), digits.rend());
}

// Seconds as the shortest text that reads back as the same double.
std::string Seconds(__int128 ticks) {
    const double v = static_cast<double>(ticks) / static_cast<double>(kTicks);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string text(buf, r.ptr);
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// A CSV cell as Python's csv module writes it: quoted when it holds a comma, a quote or a line
// break, quotes doubled.
void CsvCell(std::string* out, const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) {
        *out += s;
        return;
    }
    out->push_back('"');
    for (const char c : s) {
        if (c == '"') {
            out->push_back('"');
        }
        out->push_back(c);
    }
    out->push_back('"');
}

std::pair<std::string, std::size_t> Doc::IndexRows(const std::string& file, bool json) {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> hold(mutex_);
    const std::shared_ptr<Snapshot> snap = Load();
    std::string out, params, name, type;
    std::size_t rows = 0;
    std::vector<std::string> cells;
    for (std::size_t ti = 0; ti < snap->tracks.size(); ++ti) {
        const XMPTrack& t = snap->tracks[ti];
        t.GetTrackName(&name);
        t.GetTrackType(&type);
        const auto& guids = snap->guids[ti];
        const auto& list = snap->markers[ti];
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Info& m = *list[k];
            ++rows;
            params = "[";
            for (const auto& p : m.GetCuePointParamList()) {
                if (params.size() > 1) {
                    params += ", ";
                }
                params += "[";
                JsonString(&params, *p.GetKeyPtr());
                params += ", ";
                JsonString(&params, *p.GetValuePtr());
                params += "]";
            }
            params += "]";
            const bool open = m.GetDuration() == kOpen;
            const __int128 end = __int128(m.GetStartTime()) + m.GetDuration();
            const std::string* guid = !guids.empty() && guids[k] ? &*guids[k] : nullptr;
            // Texts, then numbers as text; an empty number is null (JSON) or empty (CSV).
            const std::string* texts[] = {&file,
                                          &name,
                                          &type,
                                          &Field(m, Info::kInfoField_Name),
                                          &Field(m, Info::kInfoField_Comment),
                                          &Field(m, Info::kInfoField_MarkerType),
                                          &Field(m, Info::kInfoField_Speaker),
                                          &Field(m, Info::kInfoField_Probability),
                                          &Field(m, Info::kInfoField_CuePointType),
                                          &Field(m, Info::kInfoField_Location),
                                          &Field(m, Info::kInfoField_Target)};
            const std::string index = std::to_string(k);
            const std::string start = Seconds(m.GetStartTime());
            const std::string endSeconds = open ? std::string() : Seconds(end);
            const std::string startTicks = std::to_string(m.GetStartTime());
            const std::string durationTicks =
                open ? std::string() : std::to_string(m.GetDuration());
            const std::string endTicks = open ? std::string() : Wide(end);
            if (json) {
                static const char* const kKeys[] = {"file",
                                                    "track",
                                                    "track_type",
                                                    "marker",
                                                    "name",
                                                    "comment",
                                                    "type",
                                                    "start",
                                                    "end",
                                                    "start_ticks",
                                                    "duration_ticks",
                                                    "end_ticks",
                                                    "speaker",
                                                    "probability",
                                                    "cue_point_type",
                                                    "cue_point_params",
                                                    "location",
                                                    "target",
                                                    "guid"};
                const auto key = [&](int i) {
                    out += i == 0 ? "{\"" : ", \"";
                    out += kKeys[i];
                    out += "\": ";
                };
                const auto number = [&](const std::string& v) { out += v.empty() ? "null" : v; };
                key(0);
                JsonString(&out, *texts[0]);
                key(1);
                JsonString(&out, *texts[1]);
                key(2);
                JsonString(&out, *texts[2]);
                key(3);
                out += index;
                key(4);
                JsonString(&out, *texts[3]);
                key(5);
                JsonString(&out, *texts[4]);
                key(6);
                JsonString(&out, *texts[5]);
                key(7);
                out += start;
                key(8);
                number(endSeconds);
                key(9);
                out += startTicks;
                key(10);
                number(durationTicks);
                key(11);
                number(endTicks);
                key(12);
                JsonString(&out, *texts[6]);
                key(13);
                JsonString(&out, *texts[7]);
                key(14);
                JsonString(&out, *texts[8]);
                key(15);
                out += params;
                key(16);
                JsonString(&out, *texts[9]);
                key(17);
                JsonString(&out, *texts[10]);
                key(18);
                if (guid != nullptr) {
                    JsonString(&out, *guid);
                } else {
                    out += "null";
                }
                out += "}\n";
            } else {
                const std::string* row[] = {
                    texts[0], texts[1], texts[2],    &index,      texts[3],       texts[4],
                    texts[5], &start,   &endSeconds, &startTicks, &durationTicks, &endTicks,
                    texts[6], texts[7], texts[8],    &params,     texts[9],       texts[10]};
                for (const std::string* cell : row) {
                    CsvCell(&out, *cell);
                    out.push_back(',');
                }
                if (guid != nullptr) {
                    CsvCell(&out, *guid);
                }
                out.push_back('\n');
            }
        }
    }
    return {std::move(out), rows};
}

// ---- Writing tracks back ------------------------------------------------------------------

std::string StrOf(PyObject* obj, const char* what) {
    if (!PyUnicode_Check(obj)) {
        throw py::type_error(std::string(what) + " must be a str, not " + Py_TYPE(obj)->tp_name);
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (data == nullptr) {
        throw py::error_already_set();
    }
    return std::string(data, static_cast<std::size_t>(size));
}

std::int64_t TicksOf(PyObject* obj, const char* what) {
    if (!PyLong_Check(obj) || PyBool_Check(obj)) {
        throw py::type_error(std::string(what) + " must be an int of ticks, not " +
                             Py_TYPE(obj)->tp_name);
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (overflow != 0 || v == kOpen || v == INT64_MIN) {
        throw py::value_error(std::string(what) + " is outside the range of ticks");
    }
    if (v == -1 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return v;
}

py::object Slot(const py::handle& obj, const py::str& name) {
    PyObject* v = PyObject_GenericGetAttr(obj.ptr(), name.ptr());
    if (v == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(v);
}

// The rate a new marker's time is written in: the track's own when the time falls on one of
// its frames (0/0 says "the track's"), else ticks, so that the text is exact.
void RateFor(std::int64_t ticks, const XMPTrack& track, std::int64_t* num, std::int64_t* den) {
    *num = 0;
    *den = 0;
    if (ticks == 0 || ticks == kOpen) {
        return;
    }
    const __int128 n = track.GetFrameRateNumerator(), d = track.GetFrameRateDenominator();
    if (n > 0 && d > 0 && (__int128(ticks) * n) % (__int128(kTicks) * d) == 0) {
        return;
    }
    *num = kTicks;
    *den = 1;
}

bool SameMarker(const Info& r, const std::string* texts, std::int64_t start, std::int64_t duration,
                const std::vector<XMPCuePointParam>& params) {
    static const Info::_infoFieldEnum kFields[] = {
        Info::kInfoField_Name,        Info::kInfoField_Comment,     Info::kInfoField_MarkerType,
        Info::kInfoField_Location,    Info::kInfoField_Target,      Info::kInfoField_Speaker,
        Info::kInfoField_Probability, Info::kInfoField_CuePointType};
    for (int i = 0; i < 8; ++i) {
        if (Field(r, kFields[i]) != texts[i]) {
            return false;
        }
    }
    if (r.GetStartTime() != start || r.GetDuration() != duration) {
        return false;
    }
    const auto& stored = r.GetCuePointParamList();
    if (stored.size() != params.size()) {
        return false;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (*stored[i].GetKeyPtr() != *params[i].GetKeyPtr() ||
            *stored[i].GetValuePtr() != *params[i].GetValuePtr()) {
            return false;
        }
    }
    return true;
}

// A marker of the package as a record: the load's own copy when nothing of it changed.
// *same says whether it is the read marker `at` of the snapshot `snap` of this document.
Info MarkerRecord(const py::handle& m, const XMPTrack& track, const Snapshot* own,
                  std::int64_t expectAt, bool* same) {
    const Names& n = *g_names;
    const py::str* textNames[] = {&n.name,   &n.comment, &n.type,        &n.location,
                                  &n.target, &n.speaker, &n.probability, &n.cuePointType};
    static const char* const kWhat[] = {
        "Marker.name",   "Marker.comment", "Marker.type",        "Marker.location",
        "Marker.target", "Marker.speaker", "Marker.probability", "Marker.cue_point_type"};
    std::string texts[8];
    for (int i = 0; i < 8; ++i) {
        texts[i] = StrOf(Slot(m, *textNames[i]).ptr(), kWhat[i]);
    }
    const std::int64_t start = TicksOf(Slot(m, n.start).ptr(), "Marker.start");
    py::object d = Slot(m, n.duration);
    const std::int64_t duration = d.is_none() ? kOpen : TicksOf(d.ptr(), "Marker.duration");
    if (duration < 0) {
        throw py::value_error("Marker.duration must not be negative (None is open)");
    }
    std::vector<XMPCuePointParam> params;
    py::object list = Slot(m, n.cuePointParams);
    for (py::handle item : py::iter(list)) {
        py::tuple pair;
        if (!py::isinstance<py::tuple>(item) || (pair = item.cast<py::tuple>()).size() != 2) {
            throw py::type_error("Marker.cue_point_params must hold (key, value) pairs of str");
        }
        params.emplace_back(StrOf(pair[0].ptr(), "a cue point key").c_str(),
                            StrOf(pair[1].ptr(), "a cue point value").c_str());
    }
    // A marker read from a document: its snapshot and place there.
    py::object src = Slot(m, n.src);
    const Snapshot* snap = src.is_none() ? nullptr : src.cast<const Snapshot*>();
    if (snap != nullptr) {
        const std::int64_t at = Slot(m, n.at).cast<std::int64_t>();
        const std::size_t ti = static_cast<std::size_t>(at >> 32);
        const std::size_t k = static_cast<std::size_t>(at & 0xFFFFFFFF);
        if (ti < snap->markers.size() && k < snap->markers[ti].size()) {
            const Info& read = *snap->markers[ti][k];
            if (SameMarker(read, texts, start, duration, params)) {
                *same = snap == own && at == expectAt;
                return read;
            }
        }
    }
    *same = false;
    std::int64_t sn, sd, dn, dd;
    RateFor(start, track, &sn, &sd);
    RateFor(duration, track, &dn, &dd);
    return Info(texts[0].c_str(), texts[1].c_str(), start, sn, sd, duration, dn, dd,
                texts[2].c_str(), texts[3].c_str(), texts[4].c_str(), texts[7].c_str(), params,
                texts[5].c_str(), texts[6].c_str());
}

// Writes the package's Track objects back into the document. Untouched tracks and markers are
// the load's own copies, so that what they carry (a guid, other tools' fields) is kept; returns
// whether anything differs from what was read (own: the snapshot of this document's load).
bool StoreTracksImpl(Doc& doc, const py::list& tracks, const Snapshot* own) {
    if (!g_trackClass || !g_markerClass) {
        throw py::type_error("import teshtemporalxmp, not its native half alone");
    }
    const Names& n = *g_names;
    std::vector<XMPTrack> built;
    bool same = own != nullptr && own->tracks.size() == tracks.size();
    for (std::size_t p = 0; p < tracks.size(); ++p) {
        py::handle t = tracks[p];
        if (!py::isinstance(t, g_trackClass)) {
            throw py::type_error("Document.tracks must hold Track objects, not " +
                                 std::string(Py_TYPE(t.ptr())->tp_name));
        }
        const std::string name = StrOf(Slot(t, n.name).ptr(), "Track.name");
        const std::string type = StrOf(Slot(t, n.type).ptr(), "Track.type");
        py::object rate = Slot(t, n.rate);
        std::int64_t num = 1, den = 1;
        if (!rate.is_none()) {
            num = rate.attr("numerator").cast<std::int64_t>();
            den = rate.attr("denominator").cast<std::int64_t>();
            if (num <= 0 || den <= 0) {
                throw py::value_error("Track.rate must be a positive Fraction, or None");
            }
        }
        py::object src = Slot(t, n.src);
        const Snapshot* snap = src.is_none() ? nullptr : src.cast<const Snapshot*>();
        const std::size_t ti = snap == nullptr ? 0 : Slot(t, n.at).cast<std::size_t>();
        const XMPTrack* read =
            snap != nullptr && ti < snap->tracks.size() ? &snap->tracks[ti] : nullptr;
        bool trackSame = read != nullptr && snap == own && ti == p;
        XMPTrack track = read != nullptr && read->GetFrameRateNumerator() == num &&
                                 read->GetFrameRateDenominator() == den
                             ? *read
                             : XMPTrack(name.c_str(), type.c_str(), num, den);
        if (read != nullptr) {
            std::string readName, readType;
            read->GetTrackName(&readName);
            read->GetTrackType(&readType);
            const bool rateKept = rate.is_none() ? !snap->storedRate[ti]
                                                 : read->GetFrameRateNumerator() == num &&
                                                       read->GetFrameRateDenominator() == den &&
                                                       snap->storedRate[ti];
            trackSame = trackSame && readName == name && readType == type && rateKept;
        }
        track.SetTrackName(name.c_str());
        track.SetTrackType(type.c_str());
        track.ClearMarkers();
        py::object markers = Slot(t, n.markers);
        std::size_t k = 0;
        if (markers.is_none()) {
            // Markers nobody looked at: the read ones, as they are.
            if (read != nullptr) {
                for (const Info* m : snap->markers[ti]) {
                    track.AddMarker(track.MarkerListIteratorEnd(), *m);
                    ++k;
                }
            }
            trackSame = trackSame && read != nullptr;
        }
        for (py::handle m : py::iter(markers.is_none() ? py::list() : markers)) {
            if (!py::isinstance(m, g_markerClass)) {
                throw py::type_error("Track.markers must hold Marker objects, not " +
                                     std::string(Py_TYPE(m.ptr())->tp_name));
            }
            bool markerSame = false;
            track.AddMarker(track.MarkerListIteratorEnd(),
                            MarkerRecord(m, track, own, static_cast<std::int64_t>((ti << 32) | k),
                                         &markerSame));
            trackSame = trackSame && markerSame;
            ++k;
        }
        trackSame = trackSame && k == snap->markers[ti].size();
        same = same && trackSame;
        built.push_back(std::move(track));
    }
    if (same) {
        return false;
    }
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> hold(doc.Mutex());
    XMPDocOpsTemporal& ops = doc.Ops();
    std::size_t p = 0;
    for (auto t = ops.TrackListIteratorBegin(); t != ops.TrackListIteratorEnd() && p < built.size();
         ++t, ++p) {
        *t = std::move(built[p]);
    }
    while (std::distance(ops.TrackListIteratorBegin(), ops.TrackListIteratorEnd()) >
           static_cast<std::ptrdiff_t>(built.size())) {
        ops.RemoveTrack(ops.TrackListIteratorEnd() - 1);
    }
    for (; p < built.size(); ++p) {
        std::string name;
        built[p].GetTrackName(&name);
        ops.AddTrack(name.c_str(), built[p]);
    }
    ops.TrackListChanged();
    doc.TracksStored();
    doc.MarkChanged();
    return true;
}

// ---- Time texts -----------------------------------------------------------------------------

std::int64_t ParseTime(const std::string& text, std::int64_t num, std::int64_t den) {
    return XMPDocOpsTemporal::ConvertExternalTimeStringToTicks(text.c_str(), num, den, kTicks);
}

std::string FormatTime(std::int64_t ticks, std::int64_t num, std::int64_t den) {
    std::string out;
    XMPDocOpsTemporal::ConvertTicksToExternalTimeString(&out, ticks, num, den, kTicks, true);
    return out;
}

std::pair<std::int64_t, std::int64_t> ParseRate(const std::string& text) {
    std::int64_t num = 1, den = 1;
    XMPDocOpsTemporal::ParseExternalFrameRateString(text.c_str(), &num, &den);
    return {num, den};
}

std::tuple<std::int64_t, std::int64_t, std::string> ParsePart(const std::string& text) {
    std::int64_t start = 0, duration = kOpen, sn = 1, sd = 1, dn = 1, dd = 1;
    std::string path;
    XMPDocOpsTemporal::ParsePart(text.c_str(), &start, &sn, &sd, &duration, &dn, &dd, kOpen, &path);
    return {start, duration, path};
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The native half of teshtemporalxmp; use the package's own names.";
    TXMPMeta::Initialize();  // never terminated: objects may live until the interpreter ends

    g_xmpError = PyErr_NewExceptionWithDoc(
        "teshtemporalxmp.XMPError",
        "A failure of the library or its engine: .id is the engine's error number (see "
        "XMPError.NAMES), the message says what and where.",
        PyExc_Exception, nullptr);
    m.add_object("XMPError", py::handle(g_xmpError));
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) {
                std::rethrow_exception(p);
            }
        } catch (const XMP_Error& e) {
            py::object err = py::reinterpret_borrow<py::object>(g_xmpError)(e.GetErrMsg());
            err.attr("id") = e.GetID();
            PyErr_SetObject(g_xmpError, err.ptr());
        }
    });
    m.def("error_name", [](int id) { return std::string(XMP_Error::NameOfID(id)); });

    g_names = new Names{py::str("name"),
                        py::str("comment"),
                        py::str("type"),
                        py::str("start"),
                        py::str("duration"),
                        py::str("location"),
                        py::str("target"),
                        py::str("speaker"),
                        py::str("probability"),
                        py::str("cue_point_type"),
                        py::str("cue_point_params"),
                        py::str("guid"),
                        py::str("_src"),
                        py::str("_at"),
                        py::str("rate"),
                        py::str("_markers")};
    m.def("set_classes", [](py::object track, py::object marker) {
        if (!PyType_Check(track.ptr()) || !PyType_Check(marker.ptr())) {
            throw py::type_error("set_classes takes the Track and Marker classes");
        }
        g_trackClass = track.release();
        g_markerClass = marker.release();
    });

    py::class_<Snapshot, std::shared_ptr<Snapshot>>(m, "_Snapshot")
        .def("markers", [](const std::shared_ptr<Snapshot>& s,
                           std::size_t ti) { return MarkersOf(*s, ti, py::cast(s)); })
        .def("count", [](const Snapshot& s, std::size_t ti) {
            return ti < s.markers.size() ? s.markers[ti].size() : 0;
        });
    py::class_<Doc, std::shared_ptr<Doc>>(m, "Doc")
        .def_static("new", &Doc::New)
        .def_static("from_file", &Doc::FromFile)
        .def_static("from_buffer", &Doc::FromBuffer)
        .def("tracks", &Doc::Tracks)
        .def("index_rows",
             [](Doc& d, const std::string& file, bool json) {
                 auto [text, rows] = d.IndexRows(file, json);
                 return py::make_tuple(py::bytes(text), rows);
             })
        .def("store_tracks",
             [](Doc& d, const py::list& tracks, py::object snapshot) {
                 const Snapshot* own = snapshot.is_none() ? nullptr : snapshot.cast<Snapshot*>();
                 return StoreTracksImpl(d, tracks, own);
             })
        .def("ingredients", &Doc::Ingredients)
        .def("ingredient_count", &Doc::IngredientCount)
        .def("pantry", &Doc::Pantry)
        .def("identity", &Doc::Identity)
        .def("place", &Doc::Place)
        .def("unplace", &Doc::Unplace)
        .def("collect", &Doc::Collect)
        .def("packet", &Doc::Packet)
        .def("save", &Doc::Save)
        .def("changed", &Doc::Changed);

    m.attr("TICKS_PER_SECOND") = kTicks;
    m.def("parse_time", &ParseTime);
    m.def("format_time", &FormatTime);
    m.def("parse_rate", &ParseRate);
    m.def("parse_part", &ParsePart);
}
