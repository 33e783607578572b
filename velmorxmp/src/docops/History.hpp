#pragma once
// Internal to the engine; not installed.
//
// The xmpMM:History of a packet: a Seq of stEvt structs, read and appended through the
// public TXMPMeta calls.

#include <string>
#include <vector>

#include <velmorxmp/TXMPMeta.hpp>

namespace vxmp::detail {

// One event as written: action, instanceID, when, softwareAgent, changed, parameters;
// empty texts write no field.
struct NewEvent {
    std::string action;
    std::string instanceID;
    std::string when;
    std::string softwareAgent;
    std::string changed;
    std::string parameters;
};

// One event as read back: only what the change queries need.
struct PastEvent {
    std::string action;
    std::string instanceID;  // empty when absent
    bool hasChanged = false;
    std::string changed;
};

// Appends one struct item to xmpMM:History, creating the Seq when absent.
void AppendHistoryEvent(TXMPMeta& meta, const NewEvent& event);

// The events in order, oldest first; none when History is absent. An item that is not a
// struct reads as an event without fields (so it counts as changing everything).
std::vector<PastEvent> ReadHistory(const TXMPMeta& meta);

// xmp date text of now, local time with its zone offset.
std::string NowText();

}  // namespace vxmp::detail
