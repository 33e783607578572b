#pragma once
// Value types, option bits, error ids and namespace URIs of the engine.

#include <cstdint>

using XMP_Int8 = std::int8_t;
using XMP_Int32 = std::int32_t;
using XMP_Int64 = std::int64_t;
using XMP_Uns8 = std::uint8_t;
using XMP_Uns32 = std::uint32_t;
using XMP_Uns64 = std::uint64_t;
using XMP_Index = std::int32_t;       // 1-based item positions; -1 is the last item
using XMP_StringLen = std::uint32_t;  // byte lengths of texts
using XMP_OptionBits = std::uint32_t;
using XMP_Status = std::int32_t;  // 0 is success

// Receives dump text in pieces (not NUL-terminated); a non-zero status stops the dump.
using XMP_TextOutputProc = XMP_Status (*)(void* refCon, const char* buffer, XMP_StringLen size);

// ---------------------------------------------------------------------------------------------
// Property form bits, as reported by getters and iterators and accepted by setters.
constexpr XMP_OptionBits kXMP_NoOptions = 0;
constexpr XMP_OptionBits kXMP_PropValueIsURI = 0x2;
constexpr XMP_OptionBits kXMP_PropHasQualifiers = 0x10;
constexpr XMP_OptionBits kXMP_PropIsQualifier = 0x20;
constexpr XMP_OptionBits kXMP_PropHasLang = 0x40;
constexpr XMP_OptionBits kXMP_PropHasType = 0x80;
constexpr XMP_OptionBits kXMP_PropValueIsStruct = 0x100;
constexpr XMP_OptionBits kXMP_PropValueIsArray = 0x200;  // unordered (Bag)
constexpr XMP_OptionBits kXMP_PropArrayIsOrdered = 0x400;
constexpr XMP_OptionBits kXMP_PropArrayIsAlternate = 0x800;
constexpr XMP_OptionBits kXMP_PropArrayIsAltText = 0x1000;
constexpr XMP_OptionBits kXMP_SchemaNode = 0x80000000u;

// Array forms are the bits together.
constexpr XMP_OptionBits kXMP_ArrayBag = kXMP_PropValueIsArray;                        // 0x200
constexpr XMP_OptionBits kXMP_ArraySeq = kXMP_ArrayBag | kXMP_PropArrayIsOrdered;      // 0x600
constexpr XMP_OptionBits kXMP_ArrayAlt = kXMP_ArraySeq | kXMP_PropArrayIsAlternate;    // 0xE00
constexpr XMP_OptionBits kXMP_ArrayAltText = kXMP_ArrayAlt | kXMP_PropArrayIsAltText;  // 0x1E00
constexpr XMP_OptionBits kXMP_PropArrayFormMask = 0x1E00;
constexpr XMP_OptionBits kXMP_PropCompositeMask = kXMP_PropValueIsStruct | kXMP_PropArrayFormMask;

// Item placement for SetArrayItem.
constexpr XMP_OptionBits kXMP_InsertBeforeItem = 0x4000;
constexpr XMP_OptionBits kXMP_InsertAfterItem = 0x8000;

// ---------------------------------------------------------------------------------------------
// Iteration.
constexpr XMP_OptionBits kXMP_IterJustChildren = 0x100;  // immediate children of the start only
constexpr XMP_OptionBits kXMP_IterJustLeafNodes = 0x200;
constexpr XMP_OptionBits kXMP_IterJustLeafName = 0x400;  // each node by its own name step
constexpr XMP_OptionBits kXMP_IterOmitQualifiers = 0x1000;
// Skip.
constexpr XMP_OptionBits kXMP_IterSkipSubtree = 0x1;
constexpr XMP_OptionBits kXMP_IterSkipSiblings = 0x2;

// ---------------------------------------------------------------------------------------------
// DuplicateSubtree.
constexpr XMP_OptionBits kXMP_DeleteExisting = 0x20000000;

// ApplyTemplate actions.
constexpr XMP_OptionBits kXMPTemplate_ClearUnnamedProperties = 0x2;
constexpr XMP_OptionBits kXMPTemplate_ReplaceExistingProperties = 0x10;
constexpr XMP_OptionBits kXMPTemplate_IncludeInternalProperties = 0x20;
constexpr XMP_OptionBits kXMPTemplate_AddNewProperties = 0x40;
constexpr XMP_OptionBits kXMPTemplate_ReplaceWithDeleteEmpty = 0x80;

// ---------------------------------------------------------------------------------------------
// Parsing.
constexpr XMP_OptionBits kXMP_RequireXMPMeta = 0x1;  // refuse input without x:xmpmeta
// ParseFromFile: when a file of a known format holds no XMP where its format keeps it, or its
// structure cannot be walked, scan its bytes for a packet instead of raising.
constexpr XMP_OptionBits kXMP_FileScanFallback = 0x10000;

// Serializing.
constexpr XMP_OptionBits kXMP_OmitPacketWrapper = 0x10;
constexpr XMP_OptionBits kXMP_ReadOnlyPacket = 0x20;  // trailer end="r"
constexpr XMP_OptionBits kXMP_UseCompactFormat = 0x40;
constexpr XMP_OptionBits kXMP_ExactPacketLength = 0x200;  // padding is the whole packet size
constexpr XMP_OptionBits kXMP_OmitAllFormatting = 0x800;  // no newlines, no indentation
// SerializeToMediaFile: say how the packet would be written, and write nothing.
constexpr XMP_OptionBits kXMP_DryRun = 0x100000;

// How SerializeToMediaFile wrote the packet into a media file (or would, with kXMP_DryRun).
enum XMP_MediaWrite : XMP_Int32 {
    kXMP_WroteInPlace = 1,    // into its own slot or a free neighbour; the file's size stays
    kXMP_WroteAtEnd = 2,      // the file grew at its end; no media byte moved
    kXMP_WroteRewritten = 3,  // a new file, media moved, renamed over the old one
};

// ---------------------------------------------------------------------------------------------
// Error ids. 4 is fixed by the library that runs on this engine; the others are the engine's.
enum XMP_ErrorID : XMP_Int32 {
    kXMPErr_Unknown = 0,
    kXMPErr_Internal = 1,         // "internal failure"
    kXMPErr_NoMemory = 2,         // "no memory"
    kXMPErr_CallbackFailed = 3,   // "callback failed"
    kXMPErr_BadParam = 4,         // "bad parameter"
    kXMPErr_BadPath = 5,          // "bad path"
    kXMPErr_BadSchema = 6,        // "bad schema": unknown prefix or namespace
    kXMPErr_BadIndex = 7,         // "bad index"
    kXMPErr_BadOptions = 8,       // "bad options"
    kXMPErr_BadXML = 9,           // "bad XML"
    kXMPErr_BadRDF = 10,          // "bad RDF"
    kXMPErr_BadValue = 11,        // "bad value"
    kXMPErr_NotBound = 12,        // "not bound"
    kXMPErr_LimitExceeded = 13,   // "limit exceeded"
    kXMPErr_BadXMP = 14,          // "bad XMP": a node of the wrong form for the call
    kXMPErr_NotInitialized = 15,  // "not initialized"
    kXMPErr_FileIO = 16,          // "file I/O"
    kXMPErr_BadFileFormat = 17,   // "bad file format": a media file's structure is damaged
    kXMPErr_FileChanged = 18,     // "file changed": written by another since it was read
};

// ---------------------------------------------------------------------------------------------
// Standard namespace URIs, named after their standard prefixes. Each is also a macro,
// VXMP_NS_<prefix>, for packets written as string literals ("xmlns:xmpDM='" VXMP_NS_xmpDM
// "'").
#define VXMP_NS_rdf "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
#define VXMP_NS_xml "http://www.w3.org/XML/1998/namespace"
#define VXMP_NS_x "adobe:ns:meta/"
#define VXMP_NS_dc "http://purl.org/dc/elements/1.1/"
#define VXMP_NS_xmp "http://ns.adobe.com/xap/1.0/"
#define VXMP_NS_xmpRights "http://ns.adobe.com/xap/1.0/rights/"
#define VXMP_NS_xmpMM "http://ns.adobe.com/xap/1.0/mm/"
#define VXMP_NS_stRef "http://ns.adobe.com/xap/1.0/sType/ResourceRef#"
#define VXMP_NS_stEvt "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"
#define VXMP_NS_stVer "http://ns.adobe.com/xap/1.0/sType/Version#"
#define VXMP_NS_stMfs "http://ns.adobe.com/xap/1.0/sType/ManifestItem#"
#define VXMP_NS_stDim "http://ns.adobe.com/xap/1.0/sType/Dimensions#"
#define VXMP_NS_xmpDM "http://ns.adobe.com/xmp/1.0/DynamicMedia/"
#define VXMP_NS_xmpidq "http://ns.adobe.com/xmp/Identifier/qual/1.0/"
#define VXMP_NS_xmpNote "http://ns.adobe.com/xmp/note/"
#define VXMP_NS_tiff "http://ns.adobe.com/tiff/1.0/"
#define VXMP_NS_exif "http://ns.adobe.com/exif/1.0/"
inline constexpr const char* kXMP_NS_rdf = VXMP_NS_rdf;
inline constexpr const char* kXMP_NS_xml = VXMP_NS_xml;
inline constexpr const char* kXMP_NS_x = VXMP_NS_x;
inline constexpr const char* kXMP_NS_dc = VXMP_NS_dc;
inline constexpr const char* kXMP_NS_xmp = VXMP_NS_xmp;
inline constexpr const char* kXMP_NS_xmpRights = VXMP_NS_xmpRights;
inline constexpr const char* kXMP_NS_xmpMM = VXMP_NS_xmpMM;
inline constexpr const char* kXMP_NS_stRef = VXMP_NS_stRef;
inline constexpr const char* kXMP_NS_stEvt = VXMP_NS_stEvt;
inline constexpr const char* kXMP_NS_stVer = VXMP_NS_stVer;
inline constexpr const char* kXMP_NS_stMfs = VXMP_NS_stMfs;
inline constexpr const char* kXMP_NS_stDim = VXMP_NS_stDim;
inline constexpr const char* kXMP_NS_xmpDM = VXMP_NS_xmpDM;
inline constexpr const char* kXMP_NS_xmpidq = VXMP_NS_xmpidq;
inline constexpr const char* kXMP_NS_xmpNote = VXMP_NS_xmpNote;
inline constexpr const char* kXMP_NS_tiff = VXMP_NS_tiff;
inline constexpr const char* kXMP_NS_exif = VXMP_NS_exif;
