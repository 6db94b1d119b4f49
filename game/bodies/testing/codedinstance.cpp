/*
 * Fills one mesh set with a triangle for each part and wraps it in an object with a single model
 * and its own states. The model is given the address of the set inside the same struct, so the set
 * has to outlive the object; the order of the two members sees to that.
 */
#include "game/bodies/testing/codedinstance.h"

#include <cstdio>

#include "game/models/submask.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"

CodedInstance::CodedInstance(const char* name, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        auto* sub = new PodSubmesh;
        std::snprintf(sub->acName, sizeof sub->acName, "%s", part);
        std::snprintf(sub->acTypeName, sizeof sub->acTypeName, "%s", part);
        sub->uMask = iGetSubMask(part);
        sub->pOwner = &set;
        for (int i = 0; i < 3; ++i) {
            PodVertex v;
            v.x = float(i);
            v.y = float(i % 2);
            v.tu = 0.25f * float(i);
            v.tv = 0.5f - 0.25f * float(i);
            sub->vertices.push_back(v);
        }
        sub->indices = {0, 1, 2};
        set.submeshes.push_back(sub);
        // The totals of the set are kept in step by hand with each triangle added.
        set.iTotalVertices += 3;
        set.iTotalIndices += 3;
    }
    std::snprintf(object->acName, sizeof object->acName, "%s", name);
    TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, kStateValueUnknown);
    TransformStateEntry* transforms[] = {&world, nullptr};
    object->pStates = new cssStatesObject(nullptr, nullptr, nullptr, nullptr, transforms);
    object->models.clear();
    object->models.push_back(std::make_unique<cssModel>(&set, D3DVECTOR{1, 1, 1}, object->pStates, false));
    object->iModelCount = 1;
    // An empty entry closes the list and is not counted in iModelCount.
    object->models.emplace_back();
}
