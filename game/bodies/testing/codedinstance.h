// A drawn model instance built in code: one model of one level whose meshes
// are the given parts (each a triangle with texture coordinates from 0 to
// 0.5, their effects made from their names' tokens as the reader makes
// them), with a state object of its own. Bodies take copies of it
// (cssBody::vSetModelInstance) and their nodes from it
// (cssBodyModel::FromObject).
#pragma once

#include <initializer_list>
#include <memory>

#include "game/models/object.h"
#include "game/models/pod.h"

struct CodedInstance {
    cssObjMesh set;
    std::unique_ptr<cssObject> object = std::make_unique<cssObject>(static_cast<const cssObject*>(nullptr));
    CodedInstance(const char* name, std::initializer_list<const char*> parts);
};
