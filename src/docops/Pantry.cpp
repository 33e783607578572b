// The pantry: one entry per InstanceID over a shared metadata object, read from xmpMM:Pantry
// right after the ingredient list and rebuilt from the list on save; and the static lookup
// and extraction of pantry items.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <string>

#include <velmorxmp/TXMPIterator.hpp>

#include "docops/DocOpsDetail.hpp"

namespace teshtemporalxmp {

namespace {

const char* const kLastPantryItem = "Pantry[last()]";

void AppendPantryItem(TXMPMeta* meta) {
    meta->AppendArrayItem(kXMP_NS_xmpMM, "Pantry", kXMP_PropValueIsArray, nullptr,
                          kXMP_PropValueIsStruct);
}

[[noreturn]] void NotAField(const char* pantryPath, const std::string& name) {
    throw XMP_Error(kXMPErr_BadSchema,
                    std::string("XMPDocOpsTemporal::ExtractXMPMetaFromPantry: pantry item '") +
                        pantryPath + "' holds '" + name +
                        "', which is not a field of a known namespace");
}

}  // namespace

void XMPDocOpsTemporal::AddPantryEntriesFromXMP(const TXMPMeta& xmp,
                                                std::vector<XMP_internalPantryEntry>* unkeyed) {
    std::string item, id;
    const XMP_Index count = xmp.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
    for (XMP_Index i = 1; i <= count; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", i, &item);
        if (xmp.GetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_xmpMM, "InstanceID", &id,
                               nullptr)) {
            // The first entry for an InstanceID is the one kept.
            m_pantryList.try_emplace(id, id.c_str(), xmp, i);
            m_hasPantryDataChanged = true;
        } else if (unkeyed != nullptr) {
            unkeyed->emplace_back("", xmp, i);
        }
    }
    if (xmp.GetProperty(kXMP_NS_xmpMM, "InstanceID", &id, nullptr)) {
        m_pantryList.try_emplace(id, id.c_str(), xmp, 0);
        m_hasPantryDataChanged = true;
    }
}

void XMPDocOpsTemporal::LoadPantryList() {
    if (m_cachedPantryData) {
        return;
    }
    // As for the ingredients: a read that fails leaves the pantry unread and its changed flag
    // as it was, so that a save can never replace xmpMM:Pantry with part of it.
    m_cachedPantryData = true;
    const bool wasChanged = m_hasPantryDataChanged;
    try {
        ReadPantryList();
    } catch (...) {
        m_pantryList.clear();
        m_unkeyedPantryItems.clear();
        m_cachedPantryData = false;
        m_hasPantryDataChanged = wasChanged;
        throw;
    }
}

XMPDocOpsTemporal::PantryList::const_iterator XMPDocOpsTemporal::PantryListIteratorBegin() {
    RequireBound("PantryListIteratorBegin");
    LoadIngredientList();
    LoadPantryList();
    return m_pantryList.cbegin();
}

XMPDocOpsTemporal::PantryList::const_iterator XMPDocOpsTemporal::PantryListIteratorEnd() {
    RequireBound("PantryListIteratorEnd");
    LoadIngredientList();
    LoadPantryList();
    return m_pantryList.cend();
}

void XMPDocOpsTemporal::ReadPantryList() {
    const TXMPMeta& meta = *m_xmpMetaPtr;
    const XMP_Index count = meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
    std::string item;
    TXMPMeta unkeyedCopies;  // the document's own items without an InstanceID, as stored
    XMP_Index unkeyedCount = 0;
    for (XMP_Index i = 1; i <= count; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", i, &item);
        TXMPMeta extracted;
        ExtractXMPMetaFromPantry(&extracted, meta, item.c_str());
        if (!extracted.DoesPropertyExist(kXMP_NS_xmpMM, "InstanceID")) {
            // No entry can hold it: keep the item whole, but for its own pantry, whose items
            // are flattened into the list like those of every other item.
            AppendPantryItem(&unkeyedCopies);
            TXMPMeta::DuplicateSubtree(meta, &unkeyedCopies, kXMP_NS_xmpMM, item.c_str(),
                                       kXMP_NS_xmpMM, kLastPantryItem, kXMP_DeleteExisting);
            unkeyedCopies.DeleteStructField(kXMP_NS_xmpMM, kLastPantryItem, kXMP_NS_xmpMM,
                                            "Pantry");
            m_unkeyedPantryItems.emplace_back("", unkeyedCopies, ++unkeyedCount);
        }
        AddPantryEntriesFromXMP(extracted, &m_unkeyedPantryItems);
    }
}

void XMPDocOpsTemporal::StorePantryList() {
    TXMPMeta& meta = *m_xmpMetaPtr;
    meta.DeleteProperty(kXMP_NS_xmpMM, "Pantry");
    if (m_pantryList.empty() && m_unkeyedPantryItems.empty()) {
        return;
    }
    std::string source;
    for (const auto& keyed : m_pantryList) {
        const XMP_internalPantryEntry& entry = keyed.second;
        const TXMPMeta from = entry.GetSourceXMPMeta();
        if (entry.GetSourcePantryIndex() >= 1) {
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", entry.GetSourcePantryIndex(),
                                           &source);
            AppendPantryItem(&meta);
            TXMPMeta::DuplicateSubtree(from, &meta, kXMP_NS_xmpMM, source.c_str(), kXMP_NS_xmpMM,
                                       kLastPantryItem, 0);
        } else if (from.DoesPropertyExist(kXMP_NS_xmpMM, "Pantry")) {
            // The copy of a whole document goes without its own pantry, whose items have
            // entries of their own.
            TXMPMeta clone = from.Clone();
            clone.DeleteProperty(kXMP_NS_xmpMM, "Pantry");
            AppendPantryItem(&meta);
            TXMPMeta::DuplicateSubtree(clone, &meta, "*", "*", kXMP_NS_xmpMM, kLastPantryItem, 0);
        } else {
            // Nothing to take out: copied straight from the shared object.
            AppendPantryItem(&meta);
            TXMPMeta::DuplicateSubtree(from, &meta, "*", "*", kXMP_NS_xmpMM, kLastPantryItem, 0);
        }
    }
    for (const XMP_internalPantryEntry& entry : m_unkeyedPantryItems) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", entry.GetSourcePantryIndex(),
                                       &source);
        AppendPantryItem(&meta);
        TXMPMeta::DuplicateSubtree(entry.GetSourceXMPMeta(), &meta, kXMP_NS_xmpMM, source.c_str(),
                                   kXMP_NS_xmpMM, kLastPantryItem, kXMP_DeleteExisting);
    }
}

void XMPDocOpsTemporal::PantryListChanged() {
    RequireBound("PantryListChanged");
    LoadIngredientList();
    LoadPantryList();
    m_hasPantryDataChanged = true;
}

void XMPDocOpsTemporal::ExtractXMPMetaFromPantry(TXMPMeta* out, const TXMPMeta& source,
                                                 const char* pantryPath) {
    detail::RequireNonNull(out, "ExtractXMPMetaFromPantry", "output metadata object");
    detail::RequireNonNull(pantryPath, "ExtractXMPMetaFromPantry", "pantry path");
    if (*pantryPath == '\0') {
        *out = source;
        return;
    }
    XMP_OptionBits form = 0;
    if (source.GetProperty(kXMP_NS_xmpMM, pantryPath, nullptr, &form) &&
        form == kXMP_PropValueIsStruct) {
        // A struct without qualifiers: its fields are every child, each in its own
        // namespace, so they are copied in one step.
        TXMPMeta::DuplicateSubtree(source, out, kXMP_NS_xmpMM, pantryPath, "*", "*", 0);
        return;
    }
    // Anything else is taken child by child, refusing what cannot be a property.
    TXMPIterator children(source, kXMP_NS_xmpMM, pantryPath,
                          kXMP_IterJustChildren | kXMP_IterJustLeafName);
    std::string name, sourcePath, prefix, uri;
    while (children.Next(nullptr, &name, nullptr, nullptr)) {
        const std::size_t colon = name.find(':');
        if (colon == std::string::npos) {
            NotAField(pantryPath, name);
        }
        prefix.assign(name, 0, colon);
        if (!TXMPMeta::GetNamespaceURI(prefix.c_str(), &uri)) {
            NotAField(pantryPath, name);
        }
        sourcePath.assign(pantryPath).append("/").append(name);
        TXMPMeta::DuplicateSubtree(source, out, kXMP_NS_xmpMM, sourcePath.c_str(), uri.c_str(),
                                   name.c_str() + colon + 1, 0);
    }
}

bool XMPDocOpsTemporal::LookupXMPPantryPathGivenInstanceId(const TXMPMeta& xmp,
                                                           const char* instanceID,
                                                           std::string* pantryPath) {
    detail::RequireNonNull(instanceID, "LookupXMPPantryPathGivenInstanceId", "instance ID");
    detail::RequireNonNull(pantryPath, "LookupXMPPantryPathGivenInstanceId", "pantry path");
    std::string id;
    xmp.GetProperty(kXMP_NS_xmpMM, "InstanceID", &id, nullptr);
    if (id == instanceID) {
        pantryPath->clear();
        return true;
    }
    std::string item;
    const XMP_Index count = xmp.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
    for (XMP_Index i = 1; i <= count; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", i, &item);
        id.clear();
        xmp.GetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_xmpMM, "InstanceID", &id, nullptr);
        if (id == instanceID) {
            *pantryPath = item;
            return true;
        }
    }
    return false;
}

void XMPDocOpsTemporal::ApplyTemplateToPantry(const TXMPMeta& templateXMP, XMP_OptionBits actions) {
    RequireBound("ApplyTemplateToPantry");
    TXMPMeta& meta = *m_xmpMetaPtr;
    const XMP_Index count = meta.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
    std::string item;
    for (XMP_Index i = 1; i <= count; ++i) {
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", i, &item);
        TXMPMeta document;
        TXMPMeta::DuplicateSubtree(meta, &document, kXMP_NS_xmpMM, item.c_str(), "*", "*", 0);
        TXMPMeta::ApplyTemplate(&document, templateXMP, actions);
        TXMPMeta::DuplicateSubtree(document, &meta, "*", "*", kXMP_NS_xmpMM, item.c_str(),
                                   kXMP_DeleteExisting);
    }
}

}  // namespace teshtemporalxmp
