// The world's body list as the behaviour sees it: each body's list level,
// the attach that puts a body right after its reference, and the saved
// references of world objects.
#include "game/world/worldservices.h"

#include <algorithm>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/servers.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcreate.h"

int WorldBodyList::iLevel(const cssTransformAI* body) const {
    const auto* b = dynamic_cast<const cssBodyTransform*>(body);
    return b ? b->iListLevel : -1;
}

// With the world's list the list moves the body; without one (the test
// worlds) the level is only noted and the attach reorders the list of all
// body transforms instead.
void WorldBodyList::vMove(cssTransformAI* body, int level) {
    auto* b = dynamic_cast<cssBodyTransform*>(body);
    if (!b) return;
    if (g_pBodyList)
        g_pBodyList->iMove(b, level);
    else
        b->iListLevel = level;
}

void WorldBodyList::vAttach(cssTransformAI* body, cssWorldTransform* reference) {
    auto* b = dynamic_cast<cssBodyTransform*>(body);
    auto* r = dynamic_cast<cssBodyTransform*>(reference);
    if (!b || !r || b == r) return;
    if (g_pBodyList) {
        g_pBodyList->iAttach(b, r);
        return;
    }
    std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    auto self = std::find(all.begin(), all.end(), b);
    if (self == all.end() || std::find(all.begin(), all.end(), r) == all.end()) return;
    all.erase(self);
    all.insert(std::find(all.begin(), all.end(), r) + 1, b);
    Bodies_vNoteListChanged();
    b->iListLevel = r->iListLevel + 1;
}

cssObjectRef WorldBodyList::Reference(const cssWorldTransform* object) const {
    return BodyReference(dynamic_cast<const cssBodyTransform*>(object));
}

cssWorldTransform* WorldBodyList::pFindByReference(const cssObjectRef& ref) const {
    return pFindBodyByReference(ref);
}

WorldBodyList& World_rBodyList() {
    static WorldBodyList list;
    return list;
}

int WorldBodyList::iDifficulty() const { return World_rWorld().pScenarioHeader->iDifficulty; }
