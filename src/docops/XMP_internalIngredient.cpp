#include <teshtemporalxmp/XMP_internalIngredient.hpp>

namespace teshtemporalxmp {

XMP_internalIngredient::XMP_internalIngredient(
    const char* ingredientKey, const char* instanceID, const char* documentID,
    const char* versionID, const char* renditionClass, const char* renditionParams,
    const char* manager, const char* managerVariant, const char* manageTo, const char* manageUI,
    const char* fromPart, const char* toPart, const char* partMapping, const char* linkForm,
    const char* linkCategory, const char* filePath, const char* alternatePaths,
    const char* lastModifyDate, const char* placedXResolution, const char* placedYResolution,
    const char* placedResolutionUnit, const char* maskMarkers)
    : m_IngredientKey(ingredientKey),
      m_instanceID(instanceID),
      m_documentID(documentID),
      m_versionID(versionID),
      m_renditionClass(renditionClass),
      m_renditionParams(renditionParams),
      m_manager(manager),
      m_managerVariant(managerVariant),
      m_manageTo(manageTo),
      m_manageUI(manageUI),
      m_fromPart(fromPart),
      m_toPart(toPart),
      m_partMapping(partMapping),
      m_linkForm(linkForm),
      m_linkCategory(linkCategory),
      m_URI_filePath(filePath),
      m_URI_alternatePaths(alternatePaths),
      m_URI_lastModifyDate(lastModifyDate),
      m_placedXResolution(placedXResolution),
      m_placedYResolution(placedYResolution),
      m_placedResolutionUnit(placedResolutionUnit),
      m_maskMarkers(maskMarkers) {}

std::string* XMP_internalIngredient::FieldPtr(int field) {
    std::string* const fields[] = {
        &m_IngredientKey,     &m_instanceID,         &m_documentID,
        &m_versionID,         &m_renditionClass,     &m_renditionParams,
        &m_manager,           &m_managerVariant,     &m_manageTo,
        &m_manageUI,          &m_fromPart,           &m_toPart,
        &m_partMapping,       &m_linkForm,           &m_linkCategory,
        &m_URI_filePath,      &m_URI_alternatePaths, &m_URI_lastModifyDate,
        &m_placedXResolution, &m_placedYResolution,  &m_placedResolutionUnit,
        &m_maskMarkers,
    };
    if (field < kIngredientField_IngredientKey || field > kIngredientField_MaskMarkers) {
        return nullptr;
    }
    return fields[field - 1];
}

void XMP_internalIngredient::GetIngredientField(std::string* out,
                                                _ingredientFieldEnum field) const {
    const std::string* text = const_cast<XMP_internalIngredient*>(this)->FieldPtr(field);
    if (text != nullptr) {
        *out = *text;
    } else {
        out->clear();
    }
}

void XMP_internalIngredient::SetIngredientField(_ingredientFieldEnum field, const char* text) {
    if (std::string* target = FieldPtr(field)) {
        *target = text;
    }
}

}  // namespace teshtemporalxmp
