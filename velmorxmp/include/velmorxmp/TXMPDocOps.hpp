#pragma once
// TXMPDocOps: document bookkeeping on the standard xmpMM properties (DocumentID,
// OriginalDocumentID, InstanceID, DerivedFrom, History of stEvt events), so that other XMP
// tools see it. A handle: copies share one document-operations object, which is bound to
// one metadata object or to none.

#include <memory>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>
#include <velmorxmp/XMP_DateTime.hpp>

namespace vxmp {
struct DocOpsObject;
}

// Reasons reported by IsDirty.
constexpr XMP_OptionBits kXMP_DirtyNew = 0x1;      // new or derived and never prepared for saving
constexpr XMP_OptionBits kXMP_DirtyChanged = 0x2;  // changes noted since the last save

class VXMP_API TXMPDocOps {
  public:
    TXMPDocOps();  // a new unbound document
    TXMPDocOps(const TXMPDocOps& other) noexcept;
    TXMPDocOps(TXMPDocOps&& other) noexcept;
    TXMPDocOps& operator=(const TXMPDocOps& other) noexcept;
    TXMPDocOps& operator=(TXMPDocOps&& other) noexcept;
    ~TXMPDocOps();

    // Binds to meta and starts a new packet: DocumentID, OriginalDocumentID, InstanceID,
    // dc:format, xmp:CreateDate, xmp:MetadataDate and a "created" History event.
    void NewXMP(TXMPMeta* meta, const char* mimeType, XMP_OptionBits options = 0);
    // Binds (or rebinds) to an existing packet without changing it; not dirty.
    void OpenXMP(TXMPMeta* meta, const char* mimeType, const char* filePath = nullptr,
                 const XMP_DateTime* modTime = nullptr, XMP_OptionBits options = 0);
    // The derived document's metadata becomes a copy of this one's, into derivedMeta when
    // given (keeping that object's identity) or else into a new object it holds.
    void BranchXMP(TXMPDocOps* derived, TXMPMeta* derivedMeta, const char* mimeType,
                   XMP_OptionBits options = 0) const;
    // On a dirty document: a new InstanceID, a "saved" History event, dates, then clean.
    // On a clean document it changes nothing. Unbound: kXMPErr_NotBound.
    void PrepareForSave(const char* mimeType, const char* filePath = nullptr,
                        const XMP_DateTime* modTime = nullptr, XMP_OptionBits options = 0);

    // Part names such as "/", "/metadata", "/content", "/content/audio"; a missing leading
    // "/" is added, and a count of 0 notes "/" (something changed, nobody said where).
    // Remembered by an unbound document too, and kept when it is first bound.
    void NoteChange(const char* const* parts, XMP_Index count);
    bool IsDirty(XMP_OptionBits* reasons = nullptr) const;
    // 1 changed, 0 unchanged, -1 unknown (the History does not reach that instance). Counts
    // the History events after prevInstanceID (one without stEvt:changed changed everything)
    // and the changes not yet saved; a count of 0 asks about "/".
    signed char HasPartChanged(const char* prevInstanceID, const char* const* parts,
                               XMP_Index count) const;
    // The InstanceID at which any of the parts last changed; false when unknown.
    bool GetPartChangeID(const char* const* parts, XMP_Index count, std::string* id) const;
    // Creates the missing DocumentID, OriginalDocumentID and InstanceID; true if it made one.
    bool EnsureIDsExist(XMP_OptionBits options = 0);

    // A handle on the bound metadata object; false when unbound.
    bool GetMeta(TXMPMeta* meta) const;

    // Process-wide software agent written into History events (thread-safe).
    static void SetAppName(const char* appName);
    static void GetAppName(std::string* appName);
    // id = prefix + a new random version-4 UUID, lowercase with hyphens.
    static void CreateID(const char* prefix, std::string* id);

  private:
    std::shared_ptr<vxmp::DocOpsObject> obj_;
};
