#pragma once
// Internal to the engine; not installed.
//
// The shared state behind a TXMPDocOps handle.

#include <cstddef>
#include <optional>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "docops/Parts.hpp"

namespace vxmp {

struct DocOpsObject {
    std::optional<TXMPMeta> meta;  // a handle on the bound metadata object; empty: unbound
    bool isNew = false;            // made by NewXMP or BranchXMP, never prepared for saving
    detail::PartSet pending;       // parts noted since the last save (or while unbound)
    // The InstanceID an opened packet had and the length of its History then; empty when
    // not opened (a new or derived packet's instances are all in its History).
    std::string openedInstance;
    size_t openedHistory = 0;

    void NoteOpenedInstance() {
        openedInstance.clear();
        meta->GetProperty(kXMP_NS_xmpMM, "InstanceID", &openedInstance, nullptr);
        openedHistory = static_cast<size_t>(meta->CountArrayItems(kXMP_NS_xmpMM, "History"));
    }

    // The parts the next save would record: the noted ones, or "/" when a dirty document
    // has none noted.
    detail::PartSet Unsaved() const {
        if (pending.Empty() && isNew) {
            detail::PartSet all;
            all.Add("/");
            return all;
        }
        return pending;
    }
};

}  // namespace vxmp
