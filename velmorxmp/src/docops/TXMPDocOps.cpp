// Document bookkeeping on the xmpMM properties: IDs, DerivedFrom and History events.

#include <velmorxmp/TXMPDocOps.hpp>

#include <string>
#include <vector>

#include "common/Guard.hpp"
#include "docops/DocOpsObject.hpp"
#include "docops/History.hpp"
#include "docops/Identity.hpp"
#include "meta/Access.hpp"

namespace {

using vxmp::DocOpsObject;
using vxmp::detail::PartSet;

// NewID appends a 36-character UUID to these, so a document or instance ID made here is 44
// characters long.
constexpr const char* kDocPrefix = "xmp.did:";
constexpr const char* kInstancePrefix = "xmp.iid:";

// The object obj_ shares between handles, or a CallFault when a move has left the handle without
// one; the calls below go through here instead of dereferencing obj_ themselves.
DocOpsObject& ObjectOf(const std::shared_ptr<DocOpsObject>& obj) {
    if (!obj) {
        throw vxmp::CallFault(kXMPErr_NotBound, "empty TXMPDocOps handle (moved from)");
    }
    return *obj;
}

// A top-level property's text; empty when absent.
std::string Property(const TXMPMeta& meta, const char* ns, const char* name) {
    // GetProperty's result is ignored on purpose: value starts out empty, so an absent property
    // and one with empty text look alike to the callers.
    std::string value;
    meta.GetProperty(ns, name, &value, nullptr);
    return value;
}

bool HasText(const TXMPMeta& meta, const char* ns, const char* name) {
    return !Property(meta, ns, name).empty();
}

// The parts a query names: at least one; no parts at all asks about the whole document.
std::vector<std::string> QueryParts(const char* call, const char* const* parts, XMP_Index count) {
    // Tested before the cast to size_t below, which would turn a negative count into a huge
    // reserve.
    if (count < 0) {
        throw XMP_Error(kXMPErr_BadParam,
                        std::string(call) + ": negative part count " + std::to_string(count));
    }
    if (count > 0 && !parts) {
        throw XMP_Error(kXMPErr_BadParam, std::string(call) + ": null part list");
    }
    std::vector<std::string> out;
    out.reserve(count > 0 ? static_cast<size_t>(count) : 1);
    for (XMP_Index i = 0; i < count; ++i) {
        if (!parts[i]) {
            throw XMP_Error(kXMPErr_BadParam,
                            std::string(call) + ": null part at position " + std::to_string(i));
        }
        // The part comparisons expect normalized names: "content/" is stored as "/content", and an
        // empty string becomes "/", the whole document.
        out.push_back(vxmp::detail::NormalizePart(parts[i]));
    }
    if (out.empty()) {
        out.push_back("/");
    }
    return out;
}

// Creates whichever of DocumentID, OriginalDocumentID (the DocumentID) and InstanceID is
// missing or empty; true when it wrote one.
bool CreateMissingIDs(TXMPMeta& meta) {
    bool made = false;
    // Kept in a local because OriginalDocumentID below takes the same value, whether it was read
    // here or has just been made.
    std::string docID = Property(meta, kXMP_NS_xmpMM, "DocumentID");
    if (docID.empty()) {
        docID = vxmp::detail::NewID(kDocPrefix);
        meta.SetProperty(kXMP_NS_xmpMM, "DocumentID", docID.c_str());
        made = true;
    }
    if (!HasText(meta, kXMP_NS_xmpMM, "OriginalDocumentID")) {
        meta.SetProperty(kXMP_NS_xmpMM, "OriginalDocumentID", docID.c_str());
        made = true;
    }
    if (!HasText(meta, kXMP_NS_xmpMM, "InstanceID")) {
        meta.SetProperty(kXMP_NS_xmpMM, "InstanceID", vxmp::detail::NewID(kInstancePrefix).c_str());
        made = true;
    }
    return made;
}

// A null or empty mimeType means the caller does not say: dc:format then stays as it is.
void SetFormat(TXMPMeta& meta, const char* mimeType) {
    if (mimeType && *mimeType) {
        meta.SetProperty(kXMP_NS_dc, "format", mimeType);
    }
}

// xmp:CreatorTool names the first tool that made the resource: written once, never replaced.
void SetCreatorToolOnce(TXMPMeta& meta, const std::string& appName) {
    // Existence is what counts here, not text, so a CreatorTool that is present but empty also
    // stays. Without an app name nothing is written, which leaves the property open for a later
    // save that has one.
    if (!appName.empty() && !meta.DoesPropertyExist(kXMP_NS_xmp, "CreatorTool")) {
        meta.SetProperty(kXMP_NS_xmp, "CreatorTool", appName.c_str());
    }
}

// The whole content of source (properties and rdf:about) into dest's own object, so that
// every handle on dest sees the copy.
void CopyContentInto(const TXMPMeta& source, TXMPMeta* dest) {
    // The clone is complete before dest is touched, so a failure while copying leaves dest with
    // its old content.
    std::shared_ptr<vxmp::MetaObject> copy = vxmp::Access::Object(source).Clone();
    vxmp::MetaObject& to = vxmp::Access::Object(*dest);
    to.aboutURI = std::move(copy->aboutURI);
    to.SwapTree(*copy);  // the old content goes with the copy
}

}  // namespace

// ---- Handle -----------------------------------------------------------------------------

TXMPDocOps::TXMPDocOps() : obj_(std::make_shared<vxmp::DocOpsObject>()) {}
// Copies share one DocOpsObject, so a part noted or a save made through one handle shows in the
// others. A move leaves its source empty, which ObjectOf reports.
TXMPDocOps::TXMPDocOps(const TXMPDocOps& other) noexcept = default;
TXMPDocOps::TXMPDocOps(TXMPDocOps&& other) noexcept = default;
TXMPDocOps& TXMPDocOps::operator=(const TXMPDocOps& other) noexcept = default;
TXMPDocOps& TXMPDocOps::operator=(TXMPDocOps&& other) noexcept = default;
TXMPDocOps::~TXMPDocOps() = default;

bool TXMPDocOps::GetMeta(TXMPMeta* meta) const {
    return vxmp::Guarded("GetMeta", [&] {
        if (!meta) {
            throw XMP_Error(kXMPErr_BadParam, "GetMeta: null output TXMPMeta pointer");
        }
        const DocOpsObject& d = ObjectOf(obj_);
        // An unbound document is no error: the result is false and *meta keeps what it had.
        if (!d.meta) {
            return false;
        }
        *meta = *d.meta;
        return true;
    });
}

// ---- Binding ----------------------------------------------------------------------------

void TXMPDocOps::NewXMP(TXMPMeta* meta, const char* mimeType, XMP_OptionBits /*options*/) {
    return vxmp::Guarded("NewXMP", [&] {
        if (!meta) {
            throw XMP_Error(kXMPErr_BadParam, "NewXMP: null TXMPMeta pointer");
        }
        DocOpsObject& d = ObjectOf(obj_);
        // IDs, time and app name are made before meta is written, so a failure here leaves it
        // unchanged. The same instanceID and now go into the properties and the event, which keeps
        // the two in agreement.
        std::string docID = vxmp::detail::NewID(kDocPrefix);
        std::string instanceID = vxmp::detail::NewID(kInstancePrefix);
        std::string now = vxmp::detail::NowText();
        std::string appName = vxmp::detail::AppName();

        // A new document has no lineage: History and DerivedFrom of whatever the object held
        // go; the caller's other properties stay.
        meta->DeleteProperty(kXMP_NS_xmpMM, "History");
        meta->DeleteProperty(kXMP_NS_xmpMM, "DerivedFrom");
        meta->SetProperty(kXMP_NS_xmpMM, "DocumentID", docID.c_str());
        meta->SetProperty(kXMP_NS_xmpMM, "OriginalDocumentID", docID.c_str());
        meta->SetProperty(kXMP_NS_xmpMM, "InstanceID", instanceID.c_str());
        SetFormat(*meta, mimeType);
        meta->SetProperty(kXMP_NS_xmp, "CreateDate", now.c_str());
        meta->SetProperty(kXMP_NS_xmp, "MetadataDate", now.c_str());
        SetCreatorToolOnce(*meta, appName);
        // The event has no changed text, so the queries take it as changing everything. If the
        // later saves name only "/metadata", GetPartChangeID for "/content" walks back to this
        // event and returns its instanceID.
        vxmp::detail::AppendHistoryEvent(*meta, {"created", instanceID, now, appName, "", ""});

        // Parts noted while nothing was bound are kept and count for the document bound now.
        if (d.meta) {
            d.pending.Clear();  // they belonged to the packet bound before
        }
        d.meta = *meta;
        // Makes the document dirty at once: with no part noted, Unsaved() answers "/" and the
        // first save is still recorded.
        d.isNew = true;
        d.openedInstance.clear();
    });
}

void TXMPDocOps::OpenXMP(TXMPMeta* meta, const char* /*mimeType*/, const char* /*filePath*/,
                         const XMP_DateTime* /*modTime*/, XMP_OptionBits /*options*/) {
    return vxmp::Guarded("OpenXMP", [&] {
        if (!meta) {
            throw XMP_Error(kXMPErr_BadParam, "OpenXMP: null TXMPMeta pointer");
        }
        DocOpsObject& d = ObjectOf(obj_);
        vxmp::Access::Object(*meta);  // refuses an empty handle before anything changes
        if (d.meta) {
            d.pending.Clear();
        }
        d.meta = *meta;
        d.isNew = false;
        // Reads through d.meta, so it has to follow the binding above. The InstanceID and History
        // length it stores are the starting point HasPartChanged uses for changes since opening.
        d.NoteOpenedInstance();
    });
}

void TXMPDocOps::BranchXMP(TXMPDocOps* derived, TXMPMeta* derivedMeta, const char* mimeType,
                           XMP_OptionBits /*options*/) const {
    return vxmp::Guarded("BranchXMP", [&] {
        if (!derived) {
            throw XMP_Error(kXMPErr_BadParam, "BranchXMP: null derived TXMPDocOps pointer");
        }
        const DocOpsObject& src = ObjectOf(obj_);
        DocOpsObject& dst = ObjectOf(derived->obj_);
        if (!src.meta) {
            throw XMP_Error(kXMPErr_NotBound, "BranchXMP: the source document is not bound");
        }
        // Compares the shared objects, not the handles, so a copy of the source handle is refused
        // too.
        if (&dst == &src) {
            throw XMP_Error(kXMPErr_BadParam,
                            "BranchXMP: the derived document is the source itself");
        }
        // Writing the new IDs into an object shared with the source would overwrite the source's
        // own identity.
        if (derivedMeta && derivedMeta->SharesObjectWith(*src.meta)) {
            throw XMP_Error(kXMPErr_BadParam,
                            "BranchXMP: the derived metadata object is the source's own");
        }
        const TXMPMeta& from = *src.meta;
        // The source's IDs and format are read up front: DerivedFrom and the conversion text need
        // them after the copy has been given its own.
        std::string srcInstance = Property(from, kXMP_NS_xmpMM, "InstanceID");
        std::string srcDocument = Property(from, kXMP_NS_xmpMM, "DocumentID");
        std::string srcOriginal = Property(from, kXMP_NS_xmpMM, "OriginalDocumentID");
        std::string srcFormat = Property(from, kXMP_NS_dc, "format");
        std::string docID = vxmp::detail::NewID(kDocPrefix);
        std::string instanceID = vxmp::detail::NewID(kInstancePrefix);
        std::string now = vxmp::detail::NowText();
        std::string appName = vxmp::detail::AppName();

        // With derivedMeta, to is a second handle on the caller's object, so the caller sees
        // everything written below. Without it, to is an independent clone that GetMeta on derived
        // hands out.
        TXMPMeta to = derivedMeta ? *derivedMeta : from.Clone();
        if (derivedMeta) {
            CopyContentInto(from, &to);
        }
        to.SetProperty(kXMP_NS_xmpMM, "DocumentID", docID.c_str());
        to.SetProperty(kXMP_NS_xmpMM, "InstanceID", instanceID.c_str());
        // The original survives every derivation; a source without one was its own original.
        std::string original = !srcOriginal.empty()   ? srcOriginal
                               : !srcDocument.empty() ? srcDocument
                                                      : docID;
        to.SetProperty(kXMP_NS_xmpMM, "OriginalDocumentID", original.c_str());
        // The copy brought along the source's own DerivedFrom. It is removed first, or a field the
        // loop below skips would still name the source's parent.
        to.DeleteProperty(kXMP_NS_xmpMM, "DerivedFrom");
        to.SetProperty(kXMP_NS_xmpMM, "DerivedFrom", nullptr, kXMP_PropValueIsStruct);
        // The values are references to the strings above. Both branches of the last conditional
        // are such strings, so no temporary is bound.
        const struct {
            const char* field;
            const std::string& value;
        } refs[] = {{"instanceID", srcInstance},
                    {"documentID", srcDocument},
                    {"originalDocumentID", srcOriginal.empty() ? srcDocument : srcOriginal}};
        for (const auto& r : refs) {
            if (!r.value.empty()) {
                to.SetStructField(kXMP_NS_xmpMM, "DerivedFrom", kXMP_NS_stRef, r.field,
                                  r.value.c_str());
            }
        }
        SetFormat(to, mimeType);
        std::string parameters;
        // Only a real change of type is described: "image/tiff" to "image/jpeg" gives "converted
        // from image/tiff to image/jpeg". If either type is unknown or both are equal, the text
        // stays empty and no field is written.
        if (mimeType && *mimeType && !srcFormat.empty() && srcFormat != mimeType) {
            parameters = "converted from " + srcFormat + " to " + mimeType;
        }
        // Appended after the source's copied events, so the derived document's History still
        // reaches back to instances of the source.
        vxmp::detail::AppendHistoryEvent(to, {"derived", instanceID, now, appName, "", parameters});

        // The derived document is rebound only after all of the above has succeeded; a failure
        // leaves its binding and noted parts alone. Its earlier notes go even if it was unbound,
        // and the source's unsaved parts stay with the source.
        dst.meta = std::move(to);
        dst.isNew = true;
        dst.pending.Clear();
        dst.openedInstance.clear();
    });
}

// ---- Changes and saving -----------------------------------------------------------------

void TXMPDocOps::NoteChange(const char* const* parts, XMP_Index count) {
    return vxmp::Guarded("NoteChange", [&] {
        DocOpsObject& d = ObjectOf(obj_);
        // QueryParts checks the whole list before the first Add, so one null part leaves the
        // pending set unchanged. No binding is needed.
        for (const std::string& p : QueryParts("NoteChange", parts, count)) {
            d.pending.Add(p);
        }
    });
}

bool TXMPDocOps::IsDirty(XMP_OptionBits* reasons) const {
    const DocOpsObject& d = ObjectOf(obj_);
    XMP_OptionBits why = 0;
    // An unbound document is not dirty, even with parts noted. A new one with noted parts reports
    // both reasons.
    if (d.meta) {
        why = (d.isNew ? kXMP_DirtyNew : 0) | (d.pending.Empty() ? 0 : kXMP_DirtyChanged);
    }
    if (reasons) {
        *reasons = why;
    }
    return why != 0;
}

void TXMPDocOps::PrepareForSave(const char* mimeType, const char* /*filePath*/,
                                const XMP_DateTime* modTime, XMP_OptionBits /*options*/) {
    return vxmp::Guarded("PrepareForSave", [&] {
        DocOpsObject& d = ObjectOf(obj_);
        if (!d.meta) {
            throw XMP_Error(kXMPErr_NotBound, "PrepareForSave: the document is not bound");
        }
        // A save without changes writes nothing: the InstanceID, the dates and the History stay as
        // they are.
        if (!IsDirty(nullptr)) {
            return;
        }
        TXMPMeta& meta = *d.meta;
        PartSet unsaved = d.Unsaved();
        std::string when;
        if (modTime) {
            modTime->ToISO8601(&when);
        } else {
            when = vxmp::detail::NowText();
        }
        std::string instanceID = vxmp::detail::NewID(kInstancePrefix);
        std::string appName = vxmp::detail::AppName();

        // Needed for the two document IDs. An InstanceID made here is replaced on the next line,
        // as each recorded save is a new instance.
        CreateMissingIDs(meta);
        meta.SetProperty(kXMP_NS_xmpMM, "InstanceID", instanceID.c_str());
        SetFormat(meta, mimeType);
        meta.SetProperty(kXMP_NS_xmp, "MetadataDate", when.c_str());
        // With only "/metadata" noted, ModifyDate keeps its old value and just MetadataDate moves;
        // "/content/audio" moves both.
        if (unsaved.ReachesOutsideMetadata()) {
            meta.SetProperty(kXMP_NS_xmp, "ModifyDate", when.c_str());
        }
        SetCreatorToolOnce(meta, appName);
        vxmp::detail::AppendHistoryEvent(
            meta, {"saved", instanceID, when, appName, unsaved.Joined(), ""});
        // Cleared last, so that a failure before this point leaves the changes pending for the
        // next attempt.
        d.pending.Clear();
        d.isNew = false;
    });
}

// Returns 1 for changed, 0 for unchanged and -1 when it cannot tell. It finds where prevInstanceID
// stands in the History, then tests the later events and the unsaved parts against the parts asked
// about.
signed char TXMPDocOps::HasPartChanged(const char* prevInstanceID, const char* const* parts,
                                       XMP_Index count) const {
    return vxmp::Guarded("HasPartChanged", [&] {
        const DocOpsObject& d = ObjectOf(obj_);
        std::vector<std::string> asked = QueryParts("HasPartChanged", parts, count);
        if (!d.meta || !prevInstanceID || !*prevInstanceID) {
            return -1;
        }
        const std::string prev = prevInstanceID;
        const bool unsavedOverlap = d.Unsaved().OverlapsAny(asked);
        // Nothing has been saved since the current instance, so only unsaved parts can differ and
        // the History need not be read.
        if (Property(*d.meta, kXMP_NS_xmpMM, "InstanceID") == prev) {
            return unsavedOverlap ? 1 : 0;
        }
        std::vector<vxmp::detail::PastEvent> history = vxmp::detail::ReadHistory(*d.meta);
        // Ends one past the newest event of prev, or at 0 if there is none. With instances A, B, C
        // and prev B, it goes from 3 to 2, so only C's event is examined.
        size_t after = history.size();
        while (after > 0 && history[after - 1].instanceID != prev) {
            --after;
        }
        if (after == 0) {
            // The instance a packet was opened at is in no event of its own: what came
            // after it is what was appended since.
            if (prev != d.openedInstance || history.size() < d.openedHistory) {
                return -1;  // the History does not reach that instance
            }
            // A packet opened with 4 events and saved twice since has 6; the loop below looks at
            // indexes 4 and 5. A History shorter than at opening was refused above, since what was
            // appended can no longer be told.
            after = d.openedHistory;
        }
        for (size_t i = after; i < history.size(); ++i) {
            const vxmp::detail::PastEvent& e = history[i];
            if (!e.hasChanged) {
                return 1;  // an event that does not say what changed may have changed anything
            }
            PartSet changed;
            for (const std::string& p : vxmp::detail::SplitChangedText(e.changed)) {
                changed.Add(p);
            }
            if (changed.OverlapsAny(asked)) {
                return 1;
            }
        }
        return unsavedOverlap ? 1 : 0;
    });
}

bool TXMPDocOps::GetPartChangeID(const char* const* parts, XMP_Index count, std::string* id) const {
    return vxmp::Guarded("GetPartChangeID", [&] {
        if (!id) {
            throw XMP_Error(kXMPErr_BadParam, "GetPartChangeID: null output string");
        }
        const DocOpsObject& d = ObjectOf(obj_);
        std::vector<std::string> asked = QueryParts("GetPartChangeID", parts, count);
        // A new document without noted parts has "/" unsaved, so it has no ID to give for whatever
        // part is asked.
        if (!d.meta || d.Unsaved().OverlapsAny(asked)) {
            return false;  // a pending change gets its ID only at the next save
        }
        std::vector<vxmp::detail::PastEvent> history = vxmp::detail::ReadHistory(*d.meta);
        // Newest first, so the first overlap is the latest change. The test reads i before
        // decreasing it, so the unsigned index stops after 0 without wrapping.
        for (size_t i = history.size(); i-- > 0;) {
            const vxmp::detail::PastEvent& e = history[i];
            bool overlaps = !e.hasChanged;
            if (!overlaps) {
                PartSet changed;
                for (const std::string& p : vxmp::detail::SplitChangedText(e.changed)) {
                    changed.Add(p);
                }
                overlaps = changed.OverlapsAny(asked);
            }
            if (overlaps) {
                // Going on to an older event would return the ID of an earlier change, so the
                // answer is false and *id stays untouched.
                if (e.instanceID.empty()) {
                    return false;
                }
                *id = e.instanceID;
                return true;
            }
        }
        return false;
    });
}

bool TXMPDocOps::EnsureIDsExist(XMP_OptionBits /*options*/) {
    return vxmp::Guarded("EnsureIDsExist", [&] {
        DocOpsObject& d = ObjectOf(obj_);
        if (!d.meta) {
            return false;
        }
        // Adds no History event and leaves pending and isNew alone, so creating IDs does not make
        // the document dirty.
        bool made = CreateMissingIDs(*d.meta);
        // If only a document ID was missing, openedInstance still holds the instance the packet
        // was opened at, and that starting point is kept.
        if (made && d.openedInstance.empty()) {
            d.NoteOpenedInstance();  // opened without an InstanceID: this one stands for it
        }
        return made;
    });
}
