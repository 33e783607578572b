#pragma once
// The VelmorXMP engine: metadata objects, iterators, document operations, marker records.

#include <velmorxmp/TXMPDocOps.hpp>
#include <velmorxmp/TXMPIterator.hpp>
#include <velmorxmp/TXMPMeta.hpp>
#include <velmorxmp/XMP_Const.hpp>
#include <velmorxmp/XMP_DateTime.hpp>
#include <velmorxmp/XMP_Error.hpp>
#include <velmorxmp/XMP_Export.hpp>
#include <velmorxmp/XMP_FileStamp.hpp>
#include <velmorxmp/XMP_Markers.hpp>
