#pragma once
// Internal to the engine; not installed.
//
// How the engine's own parts reach the object behind a TXMPMeta handle.

#include <memory>

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "tree/Node.hpp"

namespace vxmp {

struct Access {
    // The object of a handle; raises kXMPErr_NotBound on an empty (moved-from) handle.
    static MetaObject& Object(const TXMPMeta& meta) {
        if (!meta.obj_) {
            throw CallFault(kXMPErr_NotBound, "empty TXMPMeta handle (moved from)");
        }
        return *meta.obj_;
    }
    static const std::shared_ptr<MetaObject>& Shared(const TXMPMeta& meta) { return meta.obj_; }
    static TXMPMeta Wrap(std::shared_ptr<MetaObject> obj) { return TXMPMeta(std::move(obj)); }
    // Replaces the object a handle shares, leaving other handles on the old object alone.
    static void Rebind(TXMPMeta* meta, std::shared_ptr<MetaObject> obj) {
        meta->obj_ = std::move(obj);
    }
};

}  // namespace vxmp
