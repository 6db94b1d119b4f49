// The order recipes that move a unit through a carrier's doors and
// interiors or against another body's hull: leaving and entering an
// interior, leaving and taking a parking place, returning a commando craft
// to its silo, stealing, hiding, extracting an artifact, building at a
// builder and parking. The recipes read the carrier's geometry through the
// door component, and the ways along a target's hull from its path table
// (a builder's build places from its build paths); the points are in the
// carrier's (target's) frame.
#pragma once

#include <vector>

#include "game/scene/motion/worldtransform.h"

class cssBodyDoor;
struct BodyNode;

// The geometry of door d of a carrier as the recipes use it:
// - the door node (the animated door): its first point (the pivot, on the
//   interior side) and its second point (the tip, outside), and its size;
// - the entry node: the stand point inside the interior (the interior's
//   centre) and the point it faces (the first point of the way out, else the
//   door's first point);
// - the interior path: the berth's points, from the stand point towards the
//   door.
struct DoorRecipePoints {
    BodyNode* pDoorNode = nullptr;  // null: the door has no node
    D3DVECTOR rDoorA{0, 0, 0}, rDoorB{0, 0, 0};
    float fDoorSize = 0.0f;
    D3DVECTOR rStand{0, 0, 0}, rStandFace{0, 0, 1};
    std::vector<D3DVECTOR> interiorPath;
};
DoorRecipePoints DoorRecipe_Points(const cssBodyDoor* door, int d);
// The point a parked unit on plot (d, p) faces; the origin when there is none.
D3DVECTOR DoorRecipe_PlacePoint(const cssBodyDoor* door, int d, int p);

// The hover point above a target for a body: straight up by the target's
// first mesh height (scaled) and the body's radius.
D3DVECTOR DoorRecipe_HoverPoint(const cssWorldTransform* target, const cssWorldTransform* body);

// A body carries an artifact when both values of its unit record that hold
// one are set: its second special value (the technology's type) and its
// third (the technology's size), as extracting one writes them.
bool DoorRecipe_bCarriesArtifact(const cssWorldTransform* body);
