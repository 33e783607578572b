// The document object: binding, forwarding to the engine's document operations, and the
// write-back of changed lists before every save.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <string>

#include "docops/TrackSnapshot.hpp"

namespace teshtemporalxmp {

namespace {

// Starts with a space because SetAppName appends it straight to the host's name.
constexpr const char* kAppNameSuffix = " (XMPDocOpsTemporal:2008.11.05)";

// Throws before the calling member has changed any state. The message is put together from the
// names given: member "NewXMP" and what "metadata object" give "XMPDocOpsTemporal::NewXMP: null
// metadata object".
void RequireArgument(const void* arg, const char* member, const char* what) {
    if (arg == nullptr) {
        throw XMP_Error(kXMPErr_BadParam,
                        std::string("XMPDocOpsTemporal::") + member + ": null " + what);
    }
}

}  // namespace

// The engine object is made here and kept for the object's life, so members use m_xmpDocOpsPtr
// without a null check. The metadata binding, m_xmpMetaPtr, comes later, from NewXMP, OpenXMP or
// BranchXMP.
XMPDocOpsTemporal::XMPDocOpsTemporal() : m_xmpDocOpsPtr(std::make_unique<TXMPDocOps>()) {}

XMPDocOpsTemporal::~XMPDocOpsTemporal() = default;

// For members that need m_xmpMetaPtr: an unbound object then gives a kXMPErr_BadParam error
// instead of a null dereference.
void XMPDocOpsTemporal::RequireBound(const char* member) const {
    if (!m_xmpMetaPtr) {
        throw XMP_Error(kXMPErr_BadParam, std::string("XMPDocOpsTemporal::") + member +
                                              ": no metadata object; call NewXMP or OpenXMP first");
    }
}

// Binds anew each time, also when an object is already bound. The argument check comes first
// because the next line dereferences meta.
void XMPDocOpsTemporal::NewXMP(TXMPMeta* meta, const char* mimeType, XMP_OptionBits options) {
    RequireArgument(meta, "NewXMP", "metadata object");
    m_xmpMetaPtr = std::make_unique<TXMPMeta>(*meta);
    m_xmpDocOpsPtr->NewXMP(meta, mimeType, options);
}

void XMPDocOpsTemporal::OpenXMP(TXMPMeta* meta, const char* mimeType, XMP_OptionBits options) {
    RequireArgument(meta, "OpenXMP", "metadata object");
    if (!m_xmpMetaPtr) {
        m_xmpMetaPtr = std::make_unique<TXMPMeta>(*meta);
    }
    m_xmpDocOpsPtr->OpenXMP(meta, mimeType, nullptr, nullptr, options);
}

void XMPDocOpsTemporal::OpenXMP(TXMPMeta* meta, const char* mimeType, const char* filePath,
                                XMP_OptionBits options) {
    RequireArgument(meta, "OpenXMP", "metadata object");
    if (!m_xmpMetaPtr) {
        m_xmpMetaPtr = std::make_unique<TXMPMeta>(*meta);
    }
    m_xmpDocOpsPtr->OpenXMP(meta, mimeType, filePath, nullptr, options);
}

void XMPDocOpsTemporal::OpenXMP(TXMPMeta* meta, const char* mimeType, const char* filePath,
                                XMP_DateTime& modTime, XMP_OptionBits options) {
    RequireArgument(meta, "OpenXMP", "metadata object");
    if (!m_xmpMetaPtr) {
        m_xmpMetaPtr = std::make_unique<TXMPMeta>(*meta);
    }
    m_xmpDocOpsPtr->OpenXMP(meta, mimeType, filePath, &modTime, options);
}

// Each list is written only when its flag is set, so a save without list edits calls none of the
// store functions. No flag is cleared in this function itself.
void XMPDocOpsTemporal::WriteBackChangedLists() {
    // Always tracks, then ingredients, then pantry; a failure stops the later ones and the
    // engine's save, and leaves every flag as it was.
    if (m_hasTrackDataChanged) {
        StoreTrackList();
    }
    if (m_hasIngredientDataChanged) {
        StoreIngredientList();
    }
    if (m_hasPantryDataChanged) {
        StorePantryList();
    }
}

// The lists go into the packet before the engine prepares it, so that the engine works on a packet
// that already holds the edits. When a store throws, the engine call is not reached. The other two
// overloads keep the same order and differ only in the file path and time they pass on.
void XMPDocOpsTemporal::PrepareForSave(const char* mimeType, XMP_OptionBits options) {
    WriteBackChangedLists();
    m_xmpDocOpsPtr->PrepareForSave(mimeType, nullptr, nullptr, options);
}

void XMPDocOpsTemporal::PrepareForSave(const char* mimeType, const char* filePath,
                                       XMP_OptionBits options) {
    WriteBackChangedLists();
    m_xmpDocOpsPtr->PrepareForSave(mimeType, filePath, nullptr, options);
}

void XMPDocOpsTemporal::PrepareForSave(const char* mimeType, const char* filePath,
                                       XMP_DateTime& modTime, XMP_OptionBits options) {
    WriteBackChangedLists();
    m_xmpDocOpsPtr->PrepareForSave(mimeType, filePath, &modTime, options);
}

void XMPDocOpsTemporal::BranchXMP(XMPDocOpsTemporal* derived, TXMPMeta* derivedMeta,
                                  const char* mimeType, XMP_OptionBits options) {
    RequireArgument(derived, "BranchXMP", "derived document");
    // The same test as IsDirty. Edits still held in the lists would otherwise be absent from the
    // packet that is branched, so they are written back and the engine prepares this document
    // first.
    if (m_xmpDocOpsPtr->IsDirty(nullptr) || m_hasTrackDataChanged || m_hasIngredientDataChanged ||
        m_hasPantryDataChanged) {
        WriteBackChangedLists();
        m_xmpDocOpsPtr->PrepareForSave("", nullptr, nullptr, 0);
    }
    m_xmpDocOpsPtr->BranchXMP(derived->m_xmpDocOpsPtr.get(), derivedMeta, mimeType, options);
    // Done only after the engine's BranchXMP has returned: if that throws, derived keeps its
    // binding and its snapshot.
    derived->m_xmpMetaPtr.reset();
    // The derived object now holds a copy of this packet, not what derived's list was read
    // from: nothing of that list is in it as it was read.
    derived->m_trackSnapshot.reset();
    // Without derivedMeta, derived stays unbound, and its members that call RequireBound throw
    // until it is bound again.
    if (derivedMeta != nullptr) {
        derived->m_xmpMetaPtr = std::make_unique<TXMPMeta>(*derivedMeta);
    }
}

void XMPDocOpsTemporal::StripXMPExceptInstanceID() {
    RequireBound("StripXMPExceptInstanceID");
    // Comes before anything is erased: a store or a preparation that throws leaves the packet's
    // other properties and the lists in place.
    WriteBackChangedLists();
    m_xmpDocOpsPtr->PrepareForSave("", nullptr, nullptr, 0);

    std::string instanceID;
    // Read after the preparation, so it is the ID the packet holds at that point, and before
    // Erase, which removes it.
    const bool found = m_xmpMetaPtr->GetProperty(kXMP_NS_xmpMM, "InstanceID", &instanceID, nullptr);
    m_xmpMetaPtr->Erase();

    // The packet these lists were read from is gone. A flag left set would make the next save
    // write the old list back into the stripped packet, and a cache left marked as loaded would
    // describe content that no longer exists.
    m_hasTrackDataChanged = m_hasIngredientDataChanged = m_hasPantryDataChanged = false;
    m_cachedTrackData = m_cachedIngredientData = m_cachedPantryData = false;
    m_trackList.clear();
    m_trackSnapshot.reset();
    m_ingredientList.clear();
    m_pantryList.clear();
    m_unkeyedPantryItems.clear();
    m_visitedClipKeys.clear();

    // A packet that had no InstanceID gets none, rather than an empty one.
    if (found) {
        m_xmpMetaPtr->SetProperty(kXMP_NS_xmpMM, "InstanceID", instanceID.c_str(), 0);
    }
}

// The engine takes an array of parts; the address of the parameter serves as an array of one. The
// other single-part members do the same.
void XMPDocOpsTemporal::NoteChange(const char* part) {
    m_xmpDocOpsPtr->NoteChange(&part, 1);
}

// An empty vector reaches the engine as count 0, with a data pointer that may be null.
void XMPDocOpsTemporal::NoteChange(const std::vector<const char*>& parts) {
    m_xmpDocOpsPtr->NoteChange(parts.data(), static_cast<XMP_Index>(parts.size()));
}

signed char XMPDocOpsTemporal::HasPartChanged(const char* previousInstanceID,
                                              const char* part) const {
    return m_xmpDocOpsPtr->HasPartChanged(previousInstanceID, &part, 1);
}

signed char XMPDocOpsTemporal::HasPartChanged(const char* previousInstanceID,
                                              const std::vector<const char*>& parts) const {
    return m_xmpDocOpsPtr->HasPartChanged(previousInstanceID, parts.data(),
                                          static_cast<XMP_Index>(parts.size()));
}

// A null id gives false without asking the engine, so false does not always come from the engine.
bool XMPDocOpsTemporal::GetPartChangeID(const char* part, std::string* id) const {
    if (id == nullptr) {
        return false;
    }
    return m_xmpDocOpsPtr->GetPartChangeID(&part, 1, id);
}

bool XMPDocOpsTemporal::GetPartChangeID(const std::vector<const char*>& parts,
                                        std::string* id) const {
    if (id == nullptr) {
        return false;
    }
    return m_xmpDocOpsPtr->GetPartChangeID(parts.data(), static_cast<XMP_Index>(parts.size()), id);
}

bool XMPDocOpsTemporal::EnsureIDsExist(XMP_OptionBits options) {
    return m_xmpDocOpsPtr->EnsureIDsExist(options);
}

// List edits stay in this object until a write-back, so the engine's own answer does not cover
// them and the three flags are added.
bool XMPDocOpsTemporal::IsDirty() const {
    return m_xmpDocOpsPtr->IsDirty(nullptr) || m_hasTrackDataChanged ||
           m_hasIngredientDataChanged || m_hasPantryDataChanged;
}

// The null check is needed before the text is built: constructing a std::string from a null
// pointer is undefined.
void XMPDocOpsTemporal::SetAppName(const char* appName) {
    RequireArgument(appName, "SetAppName", "application name");
    const std::string agent = std::string(appName) + kAppNameSuffix;
    TXMPDocOps::SetAppName(agent.c_str());
}

void XMPDocOpsTemporal::CreateID(std::string* id, const char* prefix) {
    if (id != nullptr) {
        TXMPDocOps::CreateID(prefix, id);
    }
}

// Loading comes before the flag is set: if it throws, the flag is not raised and no later save
// stores a list because of this call.
void XMPDocOpsTemporal::TrackListChanged() {
    RequireBound("TrackListChanged");
    LoadTrackList();
    m_hasTrackDataChanged = true;
}

}  // namespace teshtemporalxmp
