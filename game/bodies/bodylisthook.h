// How a body tells the world's body list that it came into play or left it.
// A body transform made in the world is added when it is constructed and
// removed when it is deleted; a pooled effect body is removed when its
// server takes it out of play and added again when the server hands it back.
// The world installs its list while one exists; without one (the test
// worlds) nothing is kept.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"

class cssBodyTransform;

class BodyListHook {
public:
    virtual ~BodyListHook() = default;
    virtual void vBodyAdded(cssBodyTransform* body) {}
    virtual void vBodyRemoved(cssBodyTransform* body) {}
};

inline BodyListHook& Bodies_ListHook() { return qel::Installed<BodyListHook>::get(); }

// Counts the changes of the world's body list: every body put into it or
// taken out of it moves the count on. A reader that kept what it found in
// the list knows by it whether the list is still the one it saw.
inline uint64_t& Bodies_rListChanges() {
    static uint64_t changes = 1;
    return changes;
}
inline uint64_t Bodies_uListChanges() { return Bodies_rListChanges(); }
inline void Bodies_vNoteListChanged() { ++Bodies_rListChanges(); }
