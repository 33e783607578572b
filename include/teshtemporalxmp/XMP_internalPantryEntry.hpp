#pragma once
// XMP_internalPantryEntry: one document's XMP in a document's pantry list, by InstanceID.
// Not an exported class: the document object holds these by value.

#include <string>

#include <velmorxmp/TXMPMeta.hpp>

namespace teshtemporalxmp {

class XMP_internalPantryEntry {
  public:
    // The metadata object is shared, not cloned. sourcePantryIndex 0: the XMP is the whole of
    // sourceXMPMeta; i from 1: it is item i of sourceXMPMeta's xmpMM:Pantry.
    XMP_internalPantryEntry(const char* pantryEntryKey, const TXMPMeta& sourceXMPMeta,
                            std::int32_t sourcePantryIndex)
        : m_PantryEntryKey(pantryEntryKey),
          m_SourceXMPMeta(sourceXMPMeta),
          m_SourcePantryIndex(sourcePantryIndex) {}

    const std::string& GetPantryEntryKey() const { return m_PantryEntryKey; }
    TXMPMeta GetSourceXMPMeta() const { return m_SourceXMPMeta; }  // shares the object
    std::int32_t GetSourcePantryIndex() const { return m_SourcePantryIndex; }

    // Prints the key, where the entry's metadata handle lives, and the pantry index to
    // standard output.
    void debug_Dump() const;

  private:
    std::string m_PantryEntryKey;
    TXMPMeta m_SourceXMPMeta;
    std::int32_t m_SourcePantryIndex;
};

}  // namespace teshtemporalxmp
