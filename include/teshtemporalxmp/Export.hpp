#pragma once
// Symbol visibility of teshtemporalxmp: everything is hidden unless marked TTX_API.

#if defined(_WIN32)
#if defined(TTX_BUILDING)
#define TTX_API __declspec(dllexport)
#else
#define TTX_API __declspec(dllimport)
#endif
#else
#define TTX_API __attribute__((visibility("default")))
#endif
