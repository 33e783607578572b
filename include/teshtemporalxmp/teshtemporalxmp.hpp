#pragma once
// teshtemporalxmp: time-based metadata of media documents in XMP packets.

#include <teshtemporalxmp/SelfTest.hpp>
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataInfo.hpp>
#include <teshtemporalxmp/XMPTrack.hpp>
