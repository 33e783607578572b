#pragma once
// Symbol visibility of teshtemporalxmp: everything is hidden unless marked TTX_API. TTX_LOCAL
// keeps a member of an exported class inside the library.

#if defined(_WIN32)
#define TTX_LOCAL
#if defined(TTX_BUILDING)
#define TTX_API __declspec(dllexport)
#else
#define TTX_API __declspec(dllimport)
#endif
#else
#define TTX_API __attribute__((visibility("default")))
#define TTX_LOCAL __attribute__((visibility("hidden")))
#endif
