#pragma once
// Symbol visibility of the engine: everything is hidden unless marked VXMP_API.

#if defined(_WIN32)
#if defined(VXMP_BUILDING)
#define VXMP_API __declspec(dllexport)
#else
#define VXMP_API __declspec(dllimport)
#endif
#else
#define VXMP_API __attribute__((visibility("default")))
#endif
