/*
 * Holds the texts of one ingredient and gives access to them by field number. The constructor
 * turns null texts into empty ones, so the stored strings always have a value. Reads and writes
 * both go through FieldPtr, which maps a field number to its member and answers null for a number
 * out of range. Writes also record the field in a bit mask, which tells edited fields from those
 * that still hold their constructed text.
 */
#include <teshtemporalxmp/XMP_internalIngredient.hpp>

namespace teshtemporalxmp {

namespace {

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

XMP_internalIngredient::XMP_internalIngredient(
    const char* ingredientKey, const char* instanceID, const char* documentID,
    const char* versionID, const char* renditionClass, const char* renditionParams,
    const char* manager, const char* managerVariant, const char* manageTo, const char* manageUI,
    const char* fromPart, const char* toPart, const char* partMapping, const char* linkForm,
    const char* linkCategory, const char* filePath, const char* alternatePaths,
    const char* lastModifyDate, const char* placedXResolution, const char* placedYResolution,
    const char* placedResolutionUnit, const char* maskMarkers)
    : m_IngredientKey(OrEmpty(ingredientKey)),
      m_instanceID(OrEmpty(instanceID)),
      m_documentID(OrEmpty(documentID)),
      m_versionID(OrEmpty(versionID)),
      m_renditionClass(OrEmpty(renditionClass)),
      m_renditionParams(OrEmpty(renditionParams)),
      m_manager(OrEmpty(manager)),
      m_managerVariant(OrEmpty(managerVariant)),
      m_manageTo(OrEmpty(manageTo)),
      m_manageUI(OrEmpty(manageUI)),
      m_fromPart(OrEmpty(fromPart)),
      m_toPart(OrEmpty(toPart)),
      m_partMapping(OrEmpty(partMapping)),
      m_linkForm(OrEmpty(linkForm)),
      m_linkCategory(OrEmpty(linkCategory)),
      m_URI_filePath(OrEmpty(filePath)),
      m_URI_alternatePaths(OrEmpty(alternatePaths)),
      m_URI_lastModifyDate(OrEmpty(lastModifyDate)),
      m_placedXResolution(OrEmpty(placedXResolution)),
      m_placedYResolution(OrEmpty(placedYResolution)),
      m_placedResolutionUnit(OrEmpty(placedResolutionUnit)),
      m_maskMarkers(OrEmpty(maskMarkers)) {}

// Shares the table of the other overload. The cast is harmless to the object because FieldPtr only
// takes addresses, and the result is const again for the caller.
const std::string* XMP_internalIngredient::FieldPtr(int field) const {
    return const_cast<XMP_internalIngredient*>(this)->FieldPtr(field);
}

// The table's order must follow the enum, whose first value is 1: field 2 reads index 1,
// m_instanceID. A new field needs its entry at the matching place.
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
    // Rejects numbers outside the table before it is indexed; 0 would give index -1.
    if (field < kIngredientField_IngredientKey || field > kIngredientField_MaskMarkers) {
        return nullptr;
    }
    return fields[field - 1];
}

void XMP_internalIngredient::GetIngredientField(std::string* out,
                                                _ingredientFieldEnum field) const {
    if (const std::string* text = FieldPtr(field)) {
        *out = *text;
    } else {
        out->clear();
    }
}

// Sets bit number field, so field 3 adds 8 to the mask and bit 0 stays unused. A null text empties
// the field and still counts as an edit, as does a text equal to the old one. An unknown field
// changes nothing.
void XMP_internalIngredient::SetIngredientField(_ingredientFieldEnum field, const char* text) {
    if (std::string* target = FieldPtr(field)) {
        *target = OrEmpty(text);
        m_editedFields |= std::uint32_t{1} << field;
    }
}

}  // namespace teshtemporalxmp
