#pragma once
// TXMPMeta: a handle on a reference-counted XMP metadata object.
//
// Copying a handle shares the object; destroying a handle drops one reference; moving is
// cheap and leaves the source handle empty (every call on an empty handle raises
// kXMPErr_NotBound). Clone makes an independent deep copy.
//
// Paths: a first step "name" or "prefix:name" (the prefix, when present, must be the
// registered prefix of schemaNS), then any of "/prefix:name" (struct field), "[N]" (array
// item, N >= 1), "[last()]", "/?prefix:name" (qualifier), "[?xml:lang=\"x-default\"]"
// (language selector), "[prefix:field=\"value\"]" (struct-item selector).
//
// Getters return false and leave their outputs untouched when the node is absent; options
// out-pointers may be null. Malformed paths, unknown prefixes and null texts raise XMP_Error.
// Prefixes are reported with their trailing colon ("xmpDM:").

#include <memory>
#include <string>

#include <velmorxmp/XMP_Const.hpp>
#include <velmorxmp/XMP_Error.hpp>
#include <velmorxmp/XMP_Export.hpp>
#include <velmorxmp/XMP_FileStamp.hpp>

namespace vxmp {
struct MetaObject;
struct Access;
}  // namespace vxmp

class VXMP_API TXMPMeta {
  public:
    // Engine lifecycle; calls nest (counted). Initialize registers the standard namespaces.
    static bool Initialize();
    static void Terminate();

    // Namespace registry (process-wide, thread-safe). RegisterNamespace returns whether the
    // suggested prefix was free; registeredPrefix receives the prefix in force (with colon).
    static bool RegisterNamespace(const char* namespaceURI, const char* suggestedPrefix,
                                  std::string* registeredPrefix);
    static bool GetNamespacePrefix(const char* namespaceURI, std::string* namespacePrefix);
    // prefix with or without its trailing colon.
    static bool GetNamespaceURI(const char* namespacePrefix, std::string* namespaceURI);

    TXMPMeta();                                        // a new empty object
    TXMPMeta(const char* buffer, XMP_StringLen size);  // parsed from RDF/XML
    TXMPMeta(const TXMPMeta& other) noexcept;
    TXMPMeta(TXMPMeta&& other) noexcept;
    TXMPMeta& operator=(const TXMPMeta& other) noexcept;
    TXMPMeta& operator=(TXMPMeta&& other) noexcept;
    ~TXMPMeta();

    // ---- Properties ---------------------------------------------------------------------
    bool GetProperty(const char* schemaNS, const char* propName, std::string* propValue,
                     XMP_OptionBits* options) const;
    // A null value with a struct or array form in options creates an empty composite.
    void SetProperty(const char* schemaNS, const char* propName, const char* propValue,
                     XMP_OptionBits options = 0);
    void DeleteProperty(const char* schemaNS, const char* propName);
    bool DoesPropertyExist(const char* schemaNS, const char* propName) const;

    bool GetStructField(const char* schemaNS, const char* structName, const char* fieldNS,
                        const char* fieldName, std::string* fieldValue,
                        XMP_OptionBits* options) const;
    void SetStructField(const char* schemaNS, const char* structName, const char* fieldNS,
                        const char* fieldName, const char* fieldValue, XMP_OptionBits options = 0);
    void DeleteStructField(const char* schemaNS, const char* structName, const char* fieldNS,
                           const char* fieldName);
    bool DoesStructFieldExist(const char* schemaNS, const char* structName, const char* fieldNS,
                              const char* fieldName) const;

    bool GetArrayItem(const char* schemaNS, const char* arrayName, XMP_Index itemIndex,
                      std::string* itemValue, XMP_OptionBits* options) const;
    // itemIndex 1..count replaces (or inserts with kXMP_InsertBefore/AfterItem), count+1 or
    // -1 with kXMP_InsertAfterItem appends.
    void SetArrayItem(const char* schemaNS, const char* arrayName, XMP_Index itemIndex,
                      const char* itemValue, XMP_OptionBits options = 0);
    // Creates the array with arrayOptions when absent; itemValue may be null (empty item, or
    // an empty composite when itemOptions say struct or array). Amortized constant time.
    void AppendArrayItem(const char* schemaNS, const char* arrayName, XMP_OptionBits arrayOptions,
                         const char* itemValue, XMP_OptionBits itemOptions = 0);
    void DeleteArrayItem(const char* schemaNS, const char* arrayName, XMP_Index itemIndex);
    XMP_Index CountArrayItems(const char* schemaNS, const char* arrayName) const;  // 0 if absent

    bool GetQualifier(const char* schemaNS, const char* propName, const char* qualNS,
                      const char* qualName, std::string* qualValue, XMP_OptionBits* options) const;
    void SetQualifier(const char* schemaNS, const char* propName, const char* qualNS,
                      const char* qualName, const char* qualValue, XMP_OptionBits options = 0);
    void DeleteQualifier(const char* schemaNS, const char* propName, const char* qualNS,
                         const char* qualName);
    bool DoesQualifierExist(const char* schemaNS, const char* propName, const char* qualNS,
                            const char* qualName) const;

    // Language alternatives: the specific language, else the generic one, else x-default,
    // else the first item.
    bool GetLocalizedText(const char* schemaNS, const char* altTextName, const char* genericLang,
                          const char* specificLang, std::string* actualLang, std::string* itemValue,
                          XMP_OptionBits* options) const;
    void SetLocalizedText(const char* schemaNS, const char* altTextName, const char* genericLang,
                          const char* specificLang, const char* itemValue,
                          XMP_OptionBits options = 0);

    // ---- Whole object -------------------------------------------------------------------
    TXMPMeta Clone(XMP_OptionBits options = 0) const;  // independent deep copy
    void Erase();                                      // removes every property
    void GetObjectName(std::string* name) const;       // rdf:about
    void SetObjectName(const char* name);

    // A readable indented text of the whole object, one line per node with value and options.
    void DumpObject(XMP_TextOutputProc outProc, void* refCon) const;

    // ---- RDF/XML ------------------------------------------------------------------------
    // Replaces the object's content; on any failure the object is left exactly as it was.
    void ParseFromBuffer(const char* buffer, XMP_StringLen bufferSize, XMP_OptionBits options = 0);
    // padding: bytes of trailing white space inside the wrapper (0 gives the default 2048);
    // with kXMP_ExactPacketLength it is the whole packet's size. newline and indent default
    // to "\n" and three spaces when null or empty.
    void SerializeToBuffer(std::string* rdfString, XMP_OptionBits options = 0,
                           XMP_StringLen padding = 0, const char* newline = nullptr,
                           const char* indent = nullptr, XMP_Index baseIndent = 0) const;

    // ---- Files --------------------------------------------------------------------------
    // Reads the XMP a file holds. The format comes from the file's leading bytes, never its
    // name. XMP text (a sidecar) is parsed whole. A file of a known media format (ISO base
    // media and QuickTime, RIFF, RF64 and BW64, AIFF, MP3 with an ID3v2 tag, JPEG with its
    // extended XMP, PNG) gives the packet where its format keeps it and no other: when none
    // is there, kXMPErr_BadXMP says so (kXMP_FileScanFallback asks for the scan instead). Any
    // other file is scanned for packet wrappers in UTF-8, UTF-16 or UTF-32, then for x:xmpmeta
    // elements; the last one that parses is taken. Only the packet is read into memory: a
    // file may have any size, its packet at most 1 GiB (kXMPErr_LimitExceeded). A folder,
    // FIFO or device is refused before it is opened; an empty file holds no packet. Every
    // error names the path: kXMPErr_FileIO, kXMPErr_BadFileFormat for a damaged container,
    // or the parser's error and where the packet was. On any error the object is unchanged.
    void ParseFromFile(const char* filePath, XMP_OptionBits parseOptions = 0);
    // Writes the packet to a sidecar, replacing the file atomically: the new file is written
    // and synced in the folder of the file a symbolic link leads to (the link stays), then
    // renamed over it, so a save killed at any point leaves the old file whole. The old
    // file's mode, and its owner and group where the process may set them, are kept; other
    // hard links to it keep the old content (the replace breaks them). A target that is not a
    // regular file, or a read-only file, is refused with kXMPErr_FileIO naming the path.
    // The text goes to the new file as it is made, without a copy of the whole packet in
    // memory; a serializer error leaves the old file as it was.
    void SerializeToFile(const char* filePath, XMP_OptionBits options = 0,
                         XMP_StringLen padding = 0) const;
    // Replaces the XMP of a media file (the formats ParseFromFile reads, and MPEG audio
    // without a tag), where its format keeps it and where ParseFromFile looks first. The
    // packet is made whole before the file is touched, with `padding` bytes (0: 2048) so that
    // the next change fits. It goes, in this order: in place (its own slot or a free
    // neighbour: only those bytes change), at the end (the file grows, no media byte moves),
    // or into a new file renamed over the old one as SerializeToFile does (every offset and
    // size the format holds fixed). Returns which; kXMP_DryRun returns it and writes nothing.
    // Every byte the packet does not own stays. A file of no known format, a sidecar, or a
    // damaged container is refused with kXMPErr_BadFileFormat naming the path, untouched; a
    // read-only file, a folder or device with kXMPErr_FileIO. Options are serialize options
    // (the wrapper is required, the length is the writer's: kXMP_OmitPacketWrapper and
    // kXMP_ExactPacketLength are kXMPErr_BadOptions).
    XMP_MediaWrite SerializeToMediaFile(const char* filePath, XMP_OptionBits options = 0,
                                        XMP_StringLen padding = 0) const;
    // The same, only while the file is still the one stamped (GetFileStamp before it was
    // read): kXMPErr_FileChanged otherwise, and nothing written.
    XMP_MediaWrite SerializeToMediaFile(const char* filePath, XMP_OptionBits options,
                                        XMP_StringLen padding, const XMP_FileStamp& expected) const;

    // Reading for an update: take the stamp of the file a save of filePath replaces (links
    // followed) BEFORE reading it, then write back with that stamp. The save is made only if
    // the file is still the one stamped (same inode, size and modification and change times;
    // or still absent when it was absent): otherwise kXMPErr_FileChanged names the file and
    // nothing is written, so a host never overwrites a change it did not see. The check and
    // the rename take turns with every other save of this engine into the same folder, in
    // any process. A change made between the stamp and the read only makes the write refuse.
    static void GetFileStamp(const char* filePath, XMP_FileStamp* stamp);
    void SerializeToFile(const char* filePath, XMP_OptionBits options, XMP_StringLen padding,
                         const XMP_FileStamp& expected) const;

    // ---- Paths --------------------------------------------------------------------------
    // "arrayName[index]", or "arrayName[last()]" for index -1.
    static void ComposeArrayItemPath(const char* schemaNS, const char* arrayName,
                                     XMP_Index itemIndex, std::string* fullPath);
    // "structName/prefix:fieldName"
    static void ComposeStructFieldPath(const char* schemaNS, const char* structName,
                                       const char* fieldNS, const char* fieldName,
                                       std::string* fullPath);
    // "propName/?prefix:qualName"
    static void ComposeQualifierPath(const char* schemaNS, const char* propName, const char* qualNS,
                                     const char* qualName, std::string* fullPath);
    // "arrayName[?xml:lang=\"lang\"]"
    static void ComposeLangSelector(const char* schemaNS, const char* arrayName,
                                    const char* langName, std::string* fullPath);
    // "arrayName[prefix:fieldName=\"fieldValue\"]"
    static void ComposeFieldSelector(const char* schemaNS, const char* arrayName,
                                     const char* fieldNS, const char* fieldName,
                                     const char* fieldValue, std::string* fullPath);

    // ---- Copying between objects ---------------------------------------------------------
    // A deep copy of the source subtree to the destination path, creating it. sourceNS and
    // sourceRoot "*": every top-level property of the source becomes a field of the
    // destination struct. destNS and destRoot "*": every field of the source struct becomes a
    // top-level property of the destination. Null destNS/destRoot mean the source's.
    // kXMP_DeleteExisting deletes what the destination held first.
    static void DuplicateSubtree(const TXMPMeta& source, TXMPMeta* dest, const char* sourceNS,
                                 const char* sourceRoot, const char* destNS = nullptr,
                                 const char* destRoot = nullptr, XMP_OptionBits options = 0);
    static void ApplyTemplate(TXMPMeta* workingXMP, const TXMPMeta& templateXMP,
                              XMP_OptionBits actions);

    // True when both handles share one object.
    bool SharesObjectWith(const TXMPMeta& other) const noexcept { return obj_ == other.obj_; }

  private:
    friend struct vxmp::Access;
    explicit TXMPMeta(std::shared_ptr<vxmp::MetaObject> obj) noexcept;
    std::shared_ptr<vxmp::MetaObject> obj_;
};
