// How a body tells the world's body list that it came into play or left it.
// A body transform made in the world is added when it is constructed and
// removed when it is deleted; a pooled effect body is removed when its
// server takes it out of play and added again when the server hands it back.
// The world installs its list while one exists; without one (the test
// worlds) nothing is kept.
#pragma once

#include "game/foundation/installed.h"

class cssBodyTransform;

class BodyListHook {
public:
    virtual ~BodyListHook() = default;
    virtual void vBodyAdded(cssBodyTransform* body) {}
    virtual void vBodyRemoved(cssBodyTransform* body) {}
};

inline BodyListHook& Bodies_ListHook() { return qel::Installed<BodyListHook>::get(); }
