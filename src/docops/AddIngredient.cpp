// Adding an ingredient (its record, its clone in the pantry and the copies of its nested
// ingredients) and removing one again. Nothing is written to the packet here: the lists are
// marked changed and written at the next save.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <string>

#include <velmorxmp/TXMPIterator.hpp>

#include "docops/DocOpsDetail.hpp"

namespace teshtemporalxmp {

namespace {

// Optional arguments may be null, and a std::string must not be made from a null pointer. The
// result is the caller's own pointer, not a copy, so it lives only as long as that text.
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// "linear" and empty text turn into "linear-reversed" and back; any other mapping is kept.
void FlipPartMapping(std::string* mapping) {
    // Empty text counts as "linear" here, so two flips of an empty mapping end at "linear" and not
    // at empty text again.
    if (mapping->empty() || *mapping == "linear") {
        *mapping = "linear-reversed";
    } else if (*mapping == "linear-reversed") {
        *mapping = "linear";
    }
}

// A negative duration runs from its earlier end: start 100 s for -10 s becomes 90 s for
// 10 s. The sum saturates like every other time; INT64_MIN turns into INT64_MAX.
bool TurnRound(std::int64_t* start, std::int64_t* duration) {
    // A zero duration has no direction and stays as it is. The result tells the caller whether the
    // part ran backwards, which it must then make up for by flipping the mapping.
    if (*duration >= 0) {
        return false;
    }
    // Taken in 128 bits because the sum of two int64 values can overflow. Only the lower bound
    // needs a check: the duration is negative here, so the sum is below start and cannot pass
    // INT64_MAX.
    const __int128 earlier = static_cast<__int128>(*start) + *duration;
    *start = earlier < -INT64_MAX ? -INT64_MAX : static_cast<std::int64_t>(earlier);
    *duration = *duration == INT64_MIN ? INT64_MAX : -*duration;
    return true;
}

// A copy of every top-level property of source but its xmpMM:Pantry, and of its object
// name: what a Clone followed by the removal of the pantry gives, without copying the pantry.
TXMPMeta CloneWithoutPantry(const TXMPMeta& source) {
    TXMPMeta clone;
    std::string name;
    source.GetObjectName(&name);
    clone.SetObjectName(name.c_str());
    std::string pantry;
    // The iterator below gives leaf names together with their namespace prefix, so the name to
    // skip is built with the registered prefix instead of a fixed one.
    TXMPMeta::GetNamespacePrefix(kXMP_NS_xmpMM, &pantry);
    pantry += "Pantry";
    TXMPIterator schemas(source, kXMP_IterJustChildren);
    std::string ns;
    // The outer iterator gives one namespace per step, the inner one the top-level properties in
    // it. What lies deeper is not iterated: DuplicateSubtree takes it along with its property.
    while (schemas.Next(&ns)) {
        TXMPIterator properties(source, ns.c_str(), kXMP_IterJustChildren | kXMP_IterJustLeafName);
        const bool mediaManagement = ns == kXMP_NS_xmpMM;
        while (properties.Next(nullptr, &name)) {
            if (mediaManagement && name == pantry) {
                continue;
            }
            // xmpMM:Ingredients is copied like the rest, so the clone still names its nested
            // ingredients although their copies stay behind in the source's pantry.
            TXMPMeta::DuplicateSubtree(source, &clone, ns.c_str(), name.c_str(), ns.c_str(),
                                       name.c_str(), 0);
        }
    }
    return clone;
}

}  // namespace

// Adds a placement whose parts are ready-made strings. Only the two parts must be non-null; a null
// or empty link or file text falls back on the ingredient's own property. The IDs are passed empty
// and so come from the ingredient as well. Markers are not masked and the ingredient's whole
// pantry comes along.
void XMPDocOpsTemporal::AddIngredientXMP(const TXMPMeta& ingredientXMP, const char* toPart,
                                         const char* fromPart, const char* linkForm,
                                         const char* linkCategory, const char* filePath,
                                         const char* alternatePaths, const char* fileModTime,
                                         const char* placedXResolution,
                                         const char* placedYResolution,
                                         const char* placedResolutionUnit) {
    RequireBound("AddIngredientXMP");
    detail::RequireNonNull(toPart, "AddIngredientXMP", "toPart");
    detail::RequireNonNull(fromPart, "AddIngredientXMP", "fromPart");
    AddIngredientXMPCommon(ingredientXMP, toPart, fromPart, "", "", "", "", "", "", "", "", "", "",
                           linkForm, linkCategory, filePath, alternatePaths, fileModTime,
                           placedXResolution, placedYResolution, placedResolutionUnit, false,
                           false);
}

// Brings both parts to non-negative durations, notes any change of direction in the mapping, turns
// the times into part strings and leaves the rest to AddIngredientXMPCommon.
void XMPDocOpsTemporal::AddIngredientXMPTemporal(
    const TXMPMeta& ingredientXMP, std::int64_t toPartStartTime,
    std::int64_t toPartStartTimeNumerator, std::int64_t toPartStartTimeDenominator,
    std::int64_t toPartDuration, std::int64_t toPartDurationNumerator,
    std::int64_t toPartDurationDenominator, std::int64_t fromPartStartTime,
    std::int64_t fromPartStartTimeNumerator, std::int64_t fromPartStartTimeDenominator,
    std::int64_t fromPartDuration, std::int64_t fromPartDurationNumerator,
    std::int64_t fromPartDurationDenominator, const char* filePath, const char* fileModTime,
    const char* partMapping, bool maskMarkers, bool clipPantry) {
    RequireBound("AddIngredientXMPTemporal");
    LoadIngredientList();
    LoadPantryList();
    // Only null means "linear". Empty text that is not flipped below stays empty, and the common
    // part then looks for the ingredient's own partMapping.
    std::string mapping = partMapping != nullptr ? partMapping : "linear";

    std::string instanceID, documentID, versionID;
    ingredientXMP.GetProperty(kXMP_NS_xmpMM, "InstanceID", &instanceID, nullptr);
    ingredientXMP.GetProperty(kXMP_NS_xmpMM, "DocumentID", &documentID, nullptr);
    ingredientXMP.GetProperty(kXMP_NS_xmpMM, "VersionID", &versionID, nullptr);

    // The open duration TIME_UNSPECIFIED is not negative and is never turned round.
    if (TurnRound(&fromPartStartTime, &fromPartDuration)) {
        FlipPartMapping(&mapping);
    }
    // Two reversals cancel out: from 100 s for -10 s onto 50 s for -10 s becomes from 90 s for 10
    // s onto 40 s for 10 s, and "linear" has turned into "linear-reversed" and back.
    if (TurnRound(&toPartStartTime, &toPartDuration)) {
        FlipPartMapping(&mapping);
    }

    std::string fromPart, toPart;
    CreatePartString(&fromPart, fromPartStartTime, fromPartStartTimeNumerator,
                     fromPartStartTimeDenominator, fromPartDuration, fromPartDurationNumerator,
                     fromPartDurationDenominator, XMPDocOpsTemporal::TIME_UNSPECIFIED, "");
    CreatePartString(&toPart, toPartStartTime, toPartStartTimeNumerator, toPartStartTimeDenominator,
                     toPartDuration, toPartDurationNumerator, toPartDurationDenominator,
                     XMPDocOpsTemporal::TIME_UNSPECIFIED, "");
    // The texts passed as "" are not necessarily empty in the record: the common part fills them
    // from the ingredient's properties where it has them.
    AddIngredientXMPCommon(ingredientXMP, toPart.c_str(), fromPart.c_str(), instanceID.c_str(),
                           documentID.c_str(), versionID.c_str(), "", "", "", "", "", "",
                           mapping.c_str(), "", "", OrEmpty(filePath), "", OrEmpty(fileModTime), "",
                           "", "", maskMarkers, clipPantry);
}

// The same without the choice of clipping: the ingredient's whole pantry comes along.
void XMPDocOpsTemporal::AddIngredientXMPTemporal(
    const TXMPMeta& ingredientXMP, std::int64_t toPartStartTime,
    std::int64_t toPartStartTimeNumerator, std::int64_t toPartStartTimeDenominator,
    std::int64_t toPartDuration, std::int64_t toPartDurationNumerator,
    std::int64_t toPartDurationDenominator, std::int64_t fromPartStartTime,
    std::int64_t fromPartStartTimeNumerator, std::int64_t fromPartStartTimeDenominator,
    std::int64_t fromPartDuration, std::int64_t fromPartDurationNumerator,
    std::int64_t fromPartDurationDenominator, const char* filePath, const char* fileModTime,
    const char* partMapping, bool maskMarkers) {
    AddIngredientXMPTemporal(
        ingredientXMP, toPartStartTime, toPartStartTimeNumerator, toPartStartTimeDenominator,
        toPartDuration, toPartDurationNumerator, toPartDurationDenominator, fromPartStartTime,
        fromPartStartTimeNumerator, fromPartStartTimeDenominator, fromPartDuration,
        fromPartDurationNumerator, fromPartDurationDenominator, filePath, fileModTime, partMapping,
        maskMarkers, false);
}

// Plain times, each passed with the ratio 1/1; markers are not masked and the pantry is not
// clipped.
void XMPDocOpsTemporal::AddIngredientXMPTemporal(
    const TXMPMeta& ingredientXMP, std::int64_t toPartStartTime, std::int64_t toPartDuration,
    std::int64_t fromPartStartTime, std::int64_t fromPartDuration, const char* filePath,
    const char* fileModTime, const char* partMapping) {
    AddIngredientXMPTemporal(ingredientXMP, toPartStartTime, 1, 1, toPartDuration, 1, 1,
                             fromPartStartTime, 1, 1, fromPartDuration, 1, 1, filePath, fileModTime,
                             partMapping, false, false);
}

void XMPDocOpsTemporal::AddIngredientXMPCommon(
    const TXMPMeta& ingredientXMP, const char* toPart, const char* fromPart, const char* instanceID,
    const char* documentID, const char* versionID, const char* renditionClass,
    const char* renditionParams, const char* manager, const char* managerVariant,
    const char* manageTo, const char* manageUI, const char* partMapping, const char* linkForm,
    const char* linkCategory, const char* filePath, const char* alternatePaths,
    const char* fileModTime, const char* placedXResolution, const char* placedYResolution,
    const char* placedResolutionUnit, bool maskMarkers, bool clipPantry) {
    // Both lists must be loaded before they are searched and added to. AddIngredientXMP relies on
    // this call, while the temporal form has loaded them already.
    LoadIngredientList();
    LoadPantryList();

    // Every read and write of the ingredient is made on its clone, which goes to the pantry
    // without a pantry of its own. The copies that pantry holds are read where they are, in
    // the ingredient, and copied only when they come along.
    TXMPMeta clone = CloneWithoutPantry(ingredientXMP);

    // The ID given wins, then the one in the ingredient; a new one is made only when both are
    // empty.
    std::string id = OrEmpty(instanceID);
    if (id.empty()) {
        clone.GetProperty(kXMP_NS_xmpMM, "InstanceID", &id, nullptr);
    }
    if (id.empty()) {
        CreateID(&id, "xmp.iid:");
    }
    // Written back because the ID may come from the argument or be new. The record and the pantry
    // copy must carry the same one: RemoveIngredient finds the copy by the record's ID.
    clone.SetProperty(kXMP_NS_xmpMM, "InstanceID", id.c_str(), 0);

    // Texts not given are read from the clone's own xmpMM properties of these names.
    struct Text {
        // Null and empty both mean not given.
        const char* given;
        const char* property;
        std::string value;
    } texts[] = {
        {documentID, "DocumentID", {}},
        {versionID, "VersionID", {}},
        {renditionClass, "RenditionClass", {}},
        {renditionParams, "RenditionParams", {}},
        {manager, "Manager", {}},
        {managerVariant, "ManagerVariant", {}},
        {manageTo, "ManageTo", {}},
        {manageUI, "ManageUI", {}},
        {partMapping, "partMapping", {}},
        {linkForm, "linkForm", {}},
        {linkCategory, "linkCategory", {}},
        {filePath, "filePath", {}},
        {alternatePaths, "alternatePaths", {}},
        {fileModTime, "fileModTime", {}},
        {placedXResolution, "placedXResolution", {}},
        {placedYResolution, "placedYResolution", {}},
        {placedResolutionUnit, "placedResolutionUnit", {}},
    };
    // By reference, since the values must stay in the table: the record below is built from
    // pointers into them.
    for (Text& t : texts) {
        t.value = OrEmpty(t.given);
        if (t.value.empty()) {
            clone.GetProperty(kXMP_NS_xmpMM, t.property, &t.value, nullptr);
        }
    }

    // The times are read back from the part strings, so both public ways in give the key and the
    // clipping their numbers by the same route.
    std::int64_t toStart = 0, toDuration = 0, fromStart = 0, fromDuration = 0;
    detail::ParsePartTimes(toPart, &toStart, &toDuration);
    detail::ParsePartTimes(fromPart, &fromStart, &fromDuration);

    // The key is made of the ID and the to-part alone. Two placements of one document that differ
    // only in their from-part get the same key.
    std::string key;
    detail::MakeIngredientKey(&key, id, toStart, toDuration);
    // The indices are positions in the table above, from texts[0], the DocumentID, to texts[16],
    // the placedResolutionUnit. An entry added or moved there shifts them, so both places must
    // change together.
    const XMP_internalIngredient record(
        key.c_str(), id.c_str(), texts[0].value.c_str(), texts[1].value.c_str(),
        texts[2].value.c_str(), texts[3].value.c_str(), texts[4].value.c_str(),
        texts[5].value.c_str(), texts[6].value.c_str(), texts[7].value.c_str(), fromPart, toPart,
        texts[8].value.c_str(), texts[9].value.c_str(), texts[10].value.c_str(),
        texts[11].value.c_str(), texts[12].value.c_str(), texts[13].value.c_str(),
        texts[14].value.c_str(), texts[15].value.c_str(), texts[16].value.c_str(),
        maskMarkers ? "All" : "None");
    InsertIngredient(record);
    m_hasIngredientDataChanged = true;

    if (clipPantry) {
        // Takes the ingredient itself and not the clone, which has no pantry to search. The ID is
        // the settled one, so a nested item that refers back to the ingredient is recognised.
        ImportClippedPantry(ingredientXMP, id, toStart, toDuration, fromStart, fromDuration);
    } else {
        // Every copy the ingredient's pantry holds whose InstanceID has no entry yet.
        std::string item, itemID;
        const XMP_Index count = ingredientXMP.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
        for (XMP_Index i = 1; i <= count; ++i) {
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", i, &item);
            // Cleared for each item, so that one without an InstanceID is not looked up under the
            // ID of the item before it.
            itemID.clear();
            ingredientXMP.GetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_xmpMM, "InstanceID",
                                         &itemID, nullptr);
            // Asked afresh for each item, because entries added for earlier items count too. A
            // copy already in the list is kept, and the costly extraction is skipped.
            if (m_pantryList.find(itemID) == m_pantryList.end()) {
                TXMPMeta extracted;
                ExtractXMPMetaFromPantry(&extracted, ingredientXMP, item.c_str());
                AddPantryEntriesFromXMP(extracted);
            }
        }
    }
    AddPantryEntriesFromXMP(clone);  // the clone itself, unless its InstanceID has an entry
    NoteChange("/metadata");
}

// The position must refer to an entry of the list; it is dereferenced without a test for the end.
void XMPDocOpsTemporal::RemoveIngredient(IngredientList::iterator position) {
    RequireBound("RemoveIngredient");
    LoadIngredientList();
    LoadPantryList();
    // A clipped import passes over nested items whose key is in this set. After a removal a copy
    // may be gone from the pantry, so the keys are forgotten and a later import looks at those
    // items again.
    m_visitedClipKeys.clear();
    // A reference into the entry itself, so each use of it must come before the entry is erased.
    const std::string& id = position->second.m_instanceID;
    int records = 0;
    // The list is not keyed by ID alone, so the placements are counted by a full pass. With two
    // placements of a document, the first removal counts 2 and leaves the copy; the second counts
    // 1 and erases it.
    for (const auto& entry : m_ingredientList) {
        records += entry.second.m_instanceID == id ? 1 : 0;
    }
    // The pantry copy goes with the last placement of its document.
    if (records == 1) {
        m_pantryList.erase(id);
        m_hasPantryDataChanged = true;
    }
    m_ingredientList.erase(position);
    m_hasIngredientDataChanged = true;
}

// The index counts from 1 in the order of the list, and one out of range is ignored. Removing an
// entry moves those after it down by one, so a caller removing several should go from the highest
// index to the lowest.
void XMPDocOpsTemporal::RemoveIngredient(std::int32_t index) {
    RequireBound("RemoveIngredient");
    LoadIngredientList();
    LoadPantryList();
    m_visitedClipKeys.clear();
    // The test for less than 1 comes first, so a negative index never reaches the cast, which
    // would make it a huge number.
    if (index < 1 || static_cast<std::size_t>(index) > m_ingredientList.size()) {
        return;
    }
    auto position = m_ingredientList.begin();
    std::advance(position, index - 1);
    RemoveIngredient(position);
}

}  // namespace teshtemporalxmp
