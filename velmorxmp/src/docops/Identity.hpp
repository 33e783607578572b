#pragma once
// Internal to the engine; not installed.
//
// The process-wide software agent and the ID generator behind TXMPDocOps.

#include <string>

namespace vxmp::detail {

// The app name in force (a copy; thread-safe).
std::string AppName();

// prefix + a new random version-4 UUID, lowercase with hyphens
// ("xmp.iid:" + "3f2a9c1e-07b4-4d6a-9e21-5c8b0f4d7a13").
std::string NewID(const char* prefix);

}  // namespace vxmp::detail
