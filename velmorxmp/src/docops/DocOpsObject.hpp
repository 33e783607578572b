#pragma once
// Internal to the engine; not installed.
//
// The shared state behind a TXMPDocOps handle.

#include <optional>

#include <velmorxmp/TXMPMeta.hpp>

#include "docops/Parts.hpp"

namespace vxmp {

struct DocOpsObject {
    std::optional<TXMPMeta> meta;  // a handle on the bound metadata object; empty: unbound
    bool isNew = false;            // made by NewXMP or BranchXMP, never prepared for saving
    detail::PartSet pending;       // parts noted since the last save (or while unbound)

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
