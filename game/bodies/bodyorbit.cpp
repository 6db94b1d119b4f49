/*
 * Fills a local orbit template with distance, start angles and angular speeds, then hands it to
 * the body's transform AI, whose mission is returned.
 */
#include "game/bodies/bodyorbit.h"

#include "game/scene/motion/orbit.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"

cssMission* Body_prGiveOrbit(cssTransformAI& body, cssWorldTransform* centre, const D3DVECTOR& startAngles,
                             float distance, const D3DVECTOR& angularSpeed) {
    cssOrbit tmpl(1, 0, -1.0f);
    tmpl.bCreatePos = 1;
    tmpl.bCreateRefPos = 1;
    tmpl.vSetDistance(distance);
    tmpl.vSetAngles(startAngles.x, startAngles.y, startAngles.z);
    tmpl.vSetAngularSpeed(angularSpeed.x, angularSpeed.y, angularSpeed.z);
    // The template lives on this stack frame, so its pointer is good just for this call.
    return body.prGiveMission(MISSION_ORBIT_POSsnap_FACEno, centre, centre, cssTargetArg::Orbit(&tmpl), 1, 1);
}
