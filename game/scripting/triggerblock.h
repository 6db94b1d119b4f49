// The objects of a trigger block: every registered condition and action
// under its type name, then the scenario's triggers and the movie script's
// triggers. The world writes the block's head (version, switches, timers)
// around these.
#pragma once

class cssStream;

// The most conditions or actions one block may hold.
inline constexpr int kTriggerBlockMaxObjects = 1 << 20;
// The most triggers one list of a block may hold.
inline constexpr int kTriggerBlockMaxTriggers = 1 << 18;

// Writes "CONDITIONS:", the registered conditions, "ACTIONS:", the
// registered actions, "TRIGGERS:" with TriggerList and "SCRIPTTRIGGERS:"
// with ScriptTriggerList.
void vSaveTriggerObjects(cssStream& s);

// Reads what vSaveTriggerObjects writes: builds every object by its type
// name, registers it under its saved id, relinks the chains and appends the
// triggers to TriggerList and ScriptTriggerList; objects that stand in no
// chain are then unregistered and deleted (each with a warning). False with
// the stream failed (naming the cause) when the block is refused: an unknown
// type name, a class whose record cannot be read yet, a count out of range,
// a short or broken record, a cycle or a shared object in a chain, two
// objects with one id. A refused block leaves the registries and lists as
// they were.
bool bLoadTriggerObjects(cssStream& s);
