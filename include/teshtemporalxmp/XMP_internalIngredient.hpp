#pragma once
// XMP_internalIngredient: one item of a document's xmpMM:Ingredients, held as the texts of
// its stRef fields exactly as stored (nothing is parsed), under its ingredient key.

#include <string>

#include <teshtemporalxmp/Export.hpp>

namespace teshtemporalxmp {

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

    // One text per field, in field order (key first, maskMarkers last); each is copied.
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

    // out = a copy of the field; empty text for a value outside 1..22.
    TTX_API void GetIngredientField(std::string* out, _ingredientFieldEnum field) const;
    // Replaces the field with a copy of text; a value outside 1..22 changes nothing.
    void SetIngredientField(_ingredientFieldEnum field, const char* text);

    // Prints every field to standard output, the from-part and the to-part also taken apart
    // into path, times and rates.
    void debug_Dump() const;

  private:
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
};

}  // namespace teshtemporalxmp
