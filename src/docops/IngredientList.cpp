// The ingredient list: read from xmpMM:Ingredients on first use (with the pantry right after
// it), rebuilt from the list on save. An item that held more than the record's simple texts
// travels with its record and is written back as it was read.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <cstring>
#include <string>

#include <velmorxmp/TXMPIterator.hpp>

#include "docops/DocOpsDetail.hpp"

namespace teshtemporalxmp {

namespace {

constexpr int kFirstStored = XMP_internalIngredient::kIngredientField_InstanceID;
constexpr int kLastField = XMP_internalIngredient::kIngredientField_MaskMarkers;

// stRef field names by field number; the key (1) is never stored.
constexpr const char* kFieldNames[kLastField + 1] = {
    nullptr,
    nullptr,
    "instanceID",
    "documentID",
    "versionID",
    "renditionClass",
    "renditionParams",
    "manager",
    "managerVariant",
    "manageTo",
    "manageUI",
    "fromPart",
    "toPart",
    "partMapping",
    "linkForm",
    "linkCategory",
    "filePath",
    "alternatePaths",
    "lastModifyDate",
    "placedXResolution",
    "placedYResolution",
    "placedResolutionUnit",
    "maskMarkers",
};

// The field number of an item child reported by its name step ("stRef:toPart"), or 0 when
// the child is not one of the stored fields.
int StoredFieldOf(const std::string& step, const std::string& stRefPrefix) {
    if (step.compare(0, stRefPrefix.size(), stRefPrefix) != 0) {
        return 0;
    }
    const char* local = step.c_str() + stRefPrefix.size();
    for (int f = kFirstStored; f <= kLastField; ++f) {
        if (std::strcmp(local, kFieldNames[f]) == 0) {
            return f;
        }
    }
    return 0;
}

}  // namespace

namespace detail {

void RequireNonNull(const void* arg, const char* member, const char* what) {
    if (arg == nullptr) {
        throw XMP_Error(kXMPErr_BadParam,
                        std::string("XMPDocOpsTemporal::") + member + ": null " + what);
    }
}

void ParsePartTimes(const char* part, std::int64_t* start, std::int64_t* duration) {
    std::int64_t startNum = 1, startDen = 1, durNum = 1, durDen = 1;
    std::string path;
    XMPDocOpsTemporal::ParsePart(part, start, &startNum, &startDen, duration, &durNum, &durDen,
                                 XMPDocOpsTemporal::TIME_UNSPECIFIED, &path);
}

void MakeIngredientKey(std::string* key, const std::string& instanceID, std::int64_t toStart,
                       std::int64_t toDuration) {
    XMPDocOpsTemporal::CreatePartString(key, toStart, 0, 0, toDuration, 0, 0,
                                        XMPDocOpsTemporal::TIME_UNSPECIFIED, instanceID.c_str());
}

void MakeIngredientKey(std::string* key, const std::string& instanceID, const char* toPart) {
    std::int64_t start = 0, duration = 0;
    ParsePartTimes(toPart, &start, &duration);
    MakeIngredientKey(key, instanceID, start, duration);
}

}  // namespace detail

void XMPDocOpsTemporal::LoadIngredientList() {
    if (m_cachedIngredientData) {
        return;
    }
    // Set before reading so that a list being read is never read again; a read that fails
    // returns the list to unread, so that a partial list can never be written back.
    m_cachedIngredientData = true;
    const bool wasChanged = m_hasIngredientDataChanged;
    try {
        ReadIngredientList();
    } catch (...) {
        m_ingredientList.clear();
        m_cachedIngredientData = false;
        m_hasIngredientDataChanged = wasChanged;
        throw;
    }
}

void XMPDocOpsTemporal::ReadIngredientList() {
    const TXMPMeta& meta = *m_xmpMetaPtr;
    if (meta.CountArrayItems(kXMP_NS_xmpMM, "Ingredients") < 1) {
        return;
    }
    std::string stRefPrefix;
    TXMPMeta::GetNamespacePrefix(kXMP_NS_stRef, &stRefPrefix);

    // Copies of the items that hold more than the record keeps; made on the first such item.
    std::shared_ptr<TXMPMeta> carried;
    XMP_Index carriedCount = 0;

    using R = XMP_internalIngredient;
    std::string texts[kLastField + 1];
    std::string item, key;
    XMP_Index index = 0;
    bool plain = true;
    const auto addRecord = [&] {
        detail::MakeIngredientKey(&key, texts[R::kIngredientField_InstanceID],
                                  texts[R::kIngredientField_ToPart].c_str());
        R record(key.c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                 texts[5].c_str(), texts[6].c_str(), texts[7].c_str(), texts[8].c_str(),
                 texts[9].c_str(), texts[10].c_str(), texts[11].c_str(), texts[12].c_str(),
                 texts[13].c_str(), texts[14].c_str(), texts[15].c_str(), texts[16].c_str(),
                 texts[17].c_str(), texts[18].c_str(), texts[19].c_str(), texts[20].c_str(),
                 texts[21].c_str(), texts[22].c_str());
        if (!plain) {
            if (!carried) {
                carried = std::make_shared<TXMPMeta>();
            }
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Ingredients", index, &item);
            carried->AppendArrayItem(kXMP_NS_xmpMM, "Ingredients", kXMP_PropValueIsArray, nullptr,
                                     kXMP_PropValueIsStruct);
            TXMPMeta::DuplicateSubtree(meta, carried.get(), kXMP_NS_xmpMM, item.c_str(),
                                       kXMP_NS_xmpMM, "Ingredients[last()]", kXMP_DeleteExisting);
            record.m_carriedItems = carried;
            record.m_carriedIndex = ++carriedCount;
        }
        m_ingredientList.emplace(key, std::move(record));
    };

    // One walk over the array, items in order, each followed by its own qualifiers and
    // fields (whose subtrees are skipped). It gives every field's text as a field lookup
    // would (a composite reads as empty text) and shows whether an item holds anything else:
    // a field that is not one of the 21, or one that is not a plain text.
    TXMPIterator walk(meta, kXMP_NS_xmpMM, "Ingredients", kXMP_IterJustLeafName);
    std::string step, value;
    XMP_OptionBits form = 0;
    walk.Next();  // the array itself
    while (walk.Next(nullptr, &step, &value, &form)) {
        if (step[0] == '[') {  // the next item
            if (index > 0) {
                addRecord();
            }
            ++index;
            for (std::string& text : texts) {
                text.clear();
            }
            plain = form == kXMP_PropValueIsStruct;
            if (!(form & kXMP_PropValueIsStruct)) {
                walk.Skip(kXMP_IterSkipSubtree);  // an array's items are not fields
            }
            continue;
        }
        const int f = StoredFieldOf(step, stRefPrefix);
        if (f == 0 || form != 0) {
            plain = false;
        }
        if (f != 0) {
            texts[f].swap(value);
        }
        walk.Skip(kXMP_IterSkipSubtree);
    }
    if (index > 0) {
        addRecord();
    }
}

void XMPDocOpsTemporal::StoreIngredientList() {
    TXMPMeta& meta = *m_xmpMetaPtr;
    meta.DeleteProperty(kXMP_NS_xmpMM, "Ingredients");

    const char* const item = "Ingredients[last()]";
    std::string source;
    for (const auto& entry : m_ingredientList) {
        const XMP_internalIngredient& record = entry.second;
        meta.AppendArrayItem(kXMP_NS_xmpMM, "Ingredients", kXMP_PropValueIsArray, nullptr,
                             kXMP_PropValueIsStruct);
        std::uint32_t rewrite = ~std::uint32_t{0};
        if (record.m_carriedItems) {
            // The item as read, then the fields edited since.
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Ingredients", record.m_carriedIndex,
                                           &source);
            TXMPMeta::DuplicateSubtree(*record.m_carriedItems, &meta, kXMP_NS_xmpMM, source.c_str(),
                                       kXMP_NS_xmpMM, item, kXMP_DeleteExisting);
            rewrite = record.m_editedFields;
            for (int f = kFirstStored; f <= kLastField; ++f) {
                if (rewrite & (std::uint32_t{1} << f)) {
                    meta.DeleteStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, kFieldNames[f]);
                }
            }
        }
        for (int f = kFirstStored; f <= kLastField; ++f) {
            const std::string& text = *record.FieldPtr(f);
            if ((rewrite & (std::uint32_t{1} << f)) && !text.empty()) {
                meta.SetStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, kFieldNames[f],
                                    text.c_str(), 0);
            }
        }
    }
}

void XMPDocOpsTemporal::InsertIngredient(const XMP_internalIngredient& record) {
    // A multimap inserts after the records that already have the key.
    m_ingredientList.emplace(record.m_IngredientKey, record);
}

XMPDocOpsTemporal::IngredientList::iterator XMPDocOpsTemporal::IngredientListIteratorBegin() {
    RequireBound("IngredientListIteratorBegin");
    LoadIngredientList();
    LoadPantryList();
    return m_ingredientList.begin();
}

XMPDocOpsTemporal::IngredientList::iterator XMPDocOpsTemporal::IngredientListIteratorEnd() {
    RequireBound("IngredientListIteratorEnd");
    LoadIngredientList();
    LoadPantryList();
    return m_ingredientList.end();
}

void XMPDocOpsTemporal::IngredientListChanged() {
    RequireBound("IngredientListChanged");
    LoadIngredientList();
    LoadPantryList();
    m_hasIngredientDataChanged = true;
}

void XMPDocOpsTemporal::ClearIngredients() {
    RequireBound("ClearIngredients");
    LoadIngredientList();
    LoadPantryList();
    m_ingredientList.clear();
    m_pantryList.clear();
    m_unkeyedPantryItems.clear();
    m_visitedClipKeys.clear();
    m_hasIngredientDataChanged = true;
    m_hasPantryDataChanged = true;
}

}  // namespace teshtemporalxmp
