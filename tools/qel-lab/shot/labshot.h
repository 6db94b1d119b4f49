// The lab's picture of a scenario: the world as it stands drawn through the
// world's own frame drawing (visibility step, render list, effect passes)
// under the world's own star fields (a world without one over a star sky of
// the picture's own), each body with the sample data's model of its kind read
// through the game's model road and fitted to its size (labmodels.h); a
// character (no sample model) as a drawn figure, a portal and an energy
// sphere (their sample cards are the effects' to animate) as a drawn gate
// and disc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/d3dtypes.h"

class LabScenario;
class cssBody;
class cssCamera;

// What a body is drawn as, from what it is: the kind of sample model it
// takes, or none for a body that is not drawn as one (the scene's dressing,
// effect bodies, formations, mine fields).
enum class LabHull { None, Fighter, HeavyFighter, Destroyer, Carrier, Station, Missile, Sphere, Figure, Planet, Sun, Gate, Rock };
LabHull LabShot_eHullFor(const cssBody& body);
// Gives a star field, dust layer or mist without meshes its drawn dressing
// (in its own frame, added to what is behind it); false for any other body
// and for one that has meshes.
bool LabShot_bGiveScenery(cssBody* body);
// Whether the picture draws a star sky of its own behind the bodies shown:
// only when none of them is a star field, whose sky the world draws itself.
bool LabShot_bDrawsOwnSky(const std::vector<cssBody*>& shown);
// The description (the model writer's text form) of the drawn hull of a kind
// the sample set has no drawn model of: the figure of a character, the gate
// of a portal, the disc of an energy sphere; empty for every other kind.
const std::string& LabShot_sHullDescription(LabHull hull, int race);

// A pre-lit mesh of a model description: every part with geometry but the
// mount markers, centred on its box and scaled so that its bounding sphere
// has the given radius, lit by one light in its textures' colours tinted
// towards `tint` (0xRRGGBB; glowing parts at full brightness). Empty with a
// message in `error` when the description does not read.
struct LabHullMesh {
    struct Vertex {
        float x, y, z;
        uint32_t color;  // 0xAARRGGBB
    };
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};
LabHullMesh LabShot_HullMesh(const std::string& description, float radius, uint32_t tint, std::string& error);
// Where the camera stands to show the action when the scenario names no
// frame of its own: off the densest group of ships (four, or all when
// fewer), from above, aside and behind, far enough back that the group
// fills most of a picture whose half height is `tanHalfHeight`
// at a distance of one; a group spread far beyond its ships' size is seen
// from behind its outermost ship instead, looking at the group's middle.
// A much larger body whose sphere reaches the group (a carrier, a station,
// a planet) shows whole with it: the eye looks at the middle of the sphere
// holding the group and those bodies, from the group's side, above and
// aside, at that sphere's radius over the sine of half the picture's height
// angle (a little more), so the sphere fits the picture and the eye stays
// outside every body in it.
// `centres` and `radii` are the ships' positions and sizes; false without
// any.
struct LabShotView {
    D3DVECTOR eye{0, 0, 0};
    D3DVECTOR target{0, 0, 0};
};
bool LabShot_bFrameDensest(const std::vector<D3DVECTOR>& centres, const std::vector<float>& radii, float tanHalfHeight,
                           LabShotView* view);

// The camera's angles (pitch, yaw, roll; each in [0, 2 pi)) that make it
// look along `dir` from `eye` with a level horizon: the yaw turned about the
// world's up before or after the pitch, each in both turning senses, checked
// against the camera's own forward axis; the one that looks nearest along
// `dir` stays, with the roll that lays the camera's right axis level and
// its up upwards. The camera is left at `eye` with those angles.
D3DVECTOR LabShot_rAnglesLookingAlong(cssCamera& camera, const D3DVECTOR& eye, D3DVECTOR dir);

// Draws the world as it stands into a PNG from the scenario's own camera or
// else the densest group's. 0 when written, 1 when not, 77 without a device.
int LabShot_iShoot(const std::string& file, const LabScenario& scenario);
