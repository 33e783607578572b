#pragma once
// The self-test routines: each builds or reads documents, exercises the library on them, and
// prints what it did, the results (through the debug dumps) and its timings to standard
// output, ending with one summary line ("RunGeneralTest: 14 checks, 0 failed").
//
// Each returns 0 when every check held, else the number of failed checks. No exception
// leaves them: an XMP_Error, or any other failure, is printed and counted as a failed check.
// They initialize the engine for their own use (the engine's initialization nests), so a host
// may call them with or without having initialized it.

#include <teshtemporalxmp/Export.hpp>

namespace teshtemporalxmp {

// The general and the performance test, then a summary of both.
TTX_API int RunAllTests();

// Composes a document with tracks of markers and cue points and three nested ingredients
// (retimed, reversed, masked) in memory, saves, serializes and parses it into a fresh object,
// checks that what is read back equals what was written, and collects several windows.
TTX_API int RunGeneralTest();

// Times track store and load, serialization and parsing, and a collection over a document
// of 100,000 markers, and prints the cost per marker. Takes a few seconds at most in a
// release build.
TTX_API int RunPerformanceTest();

// Reads the packet of the file at path (a sidecar, or any file that holds one), opens it,
// dumps the packet, the document and its lists, collects its timeline from 0 on, and checks
// that its tracks and ingredients survive being written back and read again (on a copy: the
// file is never written).
TTX_API int RunImportTest(const char* path);

}  // namespace teshtemporalxmp
