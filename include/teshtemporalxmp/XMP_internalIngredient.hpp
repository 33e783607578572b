#pragma once
// XMP_internalIngredient: one item of a document's xmpMM:Ingredients, held as the texts of
// its stRef fields exactly as stored (nothing is parsed), under its ingredient key.

#include <cstdint>
#include <memory>
#include <string>

#include <teshtemporalxmp/Export.hpp>
#include <velmorxmp/TXMPMeta.hpp>

namespace teshtemporalxmp {

class XMPDocOpsTemporal;

// A plain value: copies are independent, except that a record read from a packet shares,
// with its copies, one unchangeable copy of the item it was read from (see below).
class XMP_internalIngredient {
  public:
    // Field numbers for GetIngredientField and SetIngredientField.
    enum _ingredientFieldEnum {
        kIngredientField_IngredientKey = 1,  // never stored; rebuilt from instanceID and toPart
        kIngredientField_InstanceID = 2,
        kIngredientField_DocumentID = 3,
        kIngredientField_VersionID = 4,
        kIngredientField_RenditionClass = 5,
        kIngredientField_RenditionParams = 6,
        kIngredientField_Manager = 7,
        kIngredientField_ManagerVariant = 8,
        kIngredientField_ManageTo = 9,
        kIngredientField_ManageUI = 10,
        kIngredientField_FromPart = 11,
        kIngredientField_ToPart = 12,
        kIngredientField_PartMapping = 13,
        kIngredientField_LinkForm = 14,
        kIngredientField_LinkCategory = 15,
        kIngredientField_FilePath = 16,
        kIngredientField_AlternatePaths = 17,
        kIngredientField_LastModifyDate = 18,
        kIngredientField_PlacedXResolution = 19,
        kIngredientField_PlacedYResolution = 20,
        kIngredientField_PlacedResolutionUnit = 21,
        kIngredientField_MaskMarkers = 22,
    };

    // One text per field, in field order (key first, maskMarkers last); each is copied. A
    // null text is taken as empty.
    XMP_internalIngredient(const char* ingredientKey, const char* instanceID,
                           const char* documentID, const char* versionID,
                           const char* renditionClass, const char* renditionParams,
                           const char* manager, const char* managerVariant, const char* manageTo,
                           const char* manageUI, const char* fromPart, const char* toPart,
                           const char* partMapping, const char* linkForm, const char* linkCategory,
                           const char* filePath, const char* alternatePaths,
                           const char* lastModifyDate, const char* placedXResolution,
                           const char* placedYResolution, const char* placedResolutionUnit,
                           const char* maskMarkers);

    // out = a copy of the field; empty text for a value outside 1..22. A field whose stored
    // value is not a simple text (an alternatePaths array) reads as empty text.
    TTX_API void GetIngredientField(std::string* out, _ingredientFieldEnum field) const;
    // Replaces the field with a copy of text (null is empty); a value outside 1..22 changes
    // nothing. On a record read from a packet only the fields set here are rewritten when
    // the list is stored (an empty text removes the field); every other field, and
    // whatever else the item held, is written back as it was read. Setting the key does not
    // move the record within the list. A host edits what it read this way (relinks a moved
    // file, renames a part), then calls XMPDocOpsTemporal::IngredientListChanged.
    TTX_API void SetIngredientField(_ingredientFieldEnum field, const char* text);

    // Prints every field to standard output, the from-part and the to-part also taken apart
    // into path, times and rates.
    void debug_Dump() const;

  private:
    friend class XMPDocOpsTemporal;

    const std::string* FieldPtr(int field) const;
    std::string* FieldPtr(int field);

    std::string m_IngredientKey;
    std::string m_instanceID;
    std::string m_documentID;
    std::string m_versionID;
    std::string m_renditionClass;
    std::string m_renditionParams;
    std::string m_manager;
    std::string m_managerVariant;
    std::string m_manageTo;
    std::string m_manageUI;
    std::string m_fromPart;
    std::string m_toPart;
    std::string m_partMapping;
    std::string m_linkForm;
    std::string m_linkCategory;
    std::string m_URI_filePath;
    std::string m_URI_alternatePaths;
    std::string m_URI_lastModifyDate;
    std::string m_placedXResolution;
    std::string m_placedYResolution;
    std::string m_placedResolutionUnit;
    std::string m_maskMarkers;

    // The item as it was read, when it held more than simple unqualified texts of the 21
    // stored fields (another tool's fields, stRef fields without a slot here, arrays, URIs,
    // qualifiers): item m_carriedIndex of xmpMM:Ingredients in an object that nobody
    // changes, shared by every record of one read and by their copies. Null otherwise, and
    // for records made by the library.
    std::shared_ptr<const TXMPMeta> m_carriedItems;
    XMP_Index m_carriedIndex = 0;
    std::uint32_t m_editedFields = 0;  // bit f: field f was set since the record was read
};

}  // namespace teshtemporalxmp
