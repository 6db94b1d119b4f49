// The trigger block of saved games and scenarios: its head (the block
// version, the campaign switches, the switches and timers), then its
// objects: every registered condition and action under its type name, then
// the scenario's triggers and the movie script's triggers.
#pragma once

class cssStream;

// The version the writer writes.
inline constexpr int kTriggerBlockVersion = 4;
// The first block version with the campaign switches, and with the pause flags.
inline constexpr int kTriggerBlockCampaignSince = 4;
inline constexpr int kTriggerBlockPauseSince = 3;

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

// The whole block: the head from the timer and switch arrays, then the
// objects.
void vSaveTriggerBlock(cssStream& s);

// Reads the whole block before anything is taken: a block version other
// than 4 raises the out-of-sync warning; the campaign switches are read only
// from version 4 on and the pause flags from version 3 on (an older block
// leaves them as they were). False (the stream failed, naming the cause; the
// arrays, registries and lists as they were) when the head or the objects
// are refused.
bool bLoadTriggerBlock(cssStream& s);
