#include "game/behaviour/planner.h"

#include "game/behaviour/attack.h"
#include "game/behaviour/colocate.h"
#include "game/bodies/weapons.h"

namespace {
cssCommandStandin* MakeCommand(int32_t commandType, cssWorldTransform* target) {
    auto* c = new cssCommandStandin(commandType);
    c->prTarget.vSet(target);
    if (target) c->rPoint = target->TranslationVector;
    return c;
}

cssOrder* MakeOrder(int32_t orderType, int32_t commandType, cssWorldTransform* target) {
    auto* o = new cssOrder(orderType);
    o->iAddCommand(MakeCommand(commandType, target));
    return o;
}

// Straight steering towards a point: command the speed, then move. True on arrival.
bool bSteerStraight(cssTransformAI* object, const D3DVECTOR& point, float radius, float dt) {
    const int arrived = object->iSteerTo(point, radius, D3DVECTOR(0, 0, 0), 0.0f, nullptr);
    if (arrived) object->cssTranslation::vBrake();
    object->cssWorldTransform::vUpdMotion(dt, nullptr);
    return arrived != 0;
}
}  // namespace

bool BehaviourPlanner::bPlan(cssMission& m, cssWorldTransform* t1, cssWorldTransform* t2, cssWorldTransform* t3,
                             cssTransformAI* object) {
    switch (m.iType) {
        case MISSION_NONE: return true;  // an empty mission: it ends at once
        case MISSION_FREE: m.iAddOrder(prSharedFreeOrder()); return true;
        case MISSION_REACH:
            if (!t1) return false;
            m.iAddOrder(MakeOrder(ORDER_REACH, COMMAND_REACH, t1));
            return true;
        case MISSION_REACHNAVPOINT:
            if (!t1) return false;
            m.iAddOrder(MakeOrder(ORDER_REACH_NAVPOINT, COMMAND_REACH_NAVPOINT, t1));
            return true;
        case MISSION_RAM:
            if (!t1) return false;
            m.iAddOrder(MakeOrder(ORDER_RAM, COMMAND_RAM, t1));
            return true;
        case MISSION_COLOCATE: {
            if (!t1) return false;
            // Held in the first target's frame, facing by the second; counted references.
            auto* o = new cssOrder(ORDER_COLOCATE);
            o->iAddCommand(new cssCommandColocate(COMMAND_COLOCATE, t1, t2, 1, object));
            m.iAddOrder(o);
            return true;
        }
        case MISSION_DEPLOYED: m.iAddOrder(MakeOrder(ORDER_DEPLOYED, COMMAND_DEPLOYED, nullptr)); return true;
        case MISSION_ATTACK: {
            auto* body = dynamic_cast<cssBodyTransform*>(object);
            auto* move = dynamic_cast<cssBodyTransform*>(t1);
            if (!body || !move) return false;
            // Without a face target the attacker faces what it attacks.
            auto* face = dynamic_cast<cssBodyTransform*>(t2);
            auto* o = new cssOrder(ORDER_ATTACK);
            if (move->iTransformType == TRANSFORMTYPE_ASTEROID) o->iAddCommand(MakeCommand(COMMAND_REACH, move));
            o->iAddCommand(cssCommandAttack::MakeCommand(move, face ? face : move, body));
            m.iAddOrder(o);
            return true;
        }
        case MISSION_WEAPONATTACK: {
            // (target, target, the weapon-carrying body): the body's own
            // first mount (its mounts hang from the hull).
            auto* body = dynamic_cast<cssBodyTransform*>(t3 ? t3 : object);
            auto* target = dynamic_cast<cssBodyTransform*>(t2 ? t2 : t1);
            if (!body || !body->pWeapon || body->pWeapon->iMountCount == 0) return false;
            auto* o = new cssOrder(ORDER_WEAPONATTACK);
            o->iAddCommand(cssCommandWeaponAttack::MakeCommand(target, body, 0));
            m.iAddOrder(o);
            return true;
        }
        case MISSION_DEFEND: m.iAddOrder(MakeOrder(ORDER_DEFEND, COMMAND_DEFEND, nullptr)); return true;
        case MISSION_JOINFORMATION:
            // Formations are built later: joining one cannot be planned yet.
            return false;
        default:
            (void)object;
            m.bUnplanned = 1;
            return true;
    }
}

bool BehaviourPlanner::bIsUnplanned(int32_t missionType) const {
    switch (missionType) {
        case MISSION_NONE: case MISSION_FREE: case MISSION_REACH: case MISSION_REACHNAVPOINT: case MISSION_RAM:
        case MISSION_COLOCATE: case MISSION_DEPLOYED: case MISSION_ATTACK: case MISSION_WEAPONATTACK:
        case MISSION_DEFEND: case MISSION_JOINFORMATION:
            return false;
        default: return true;
    }
}

bool BehaviourPlanner::bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object) {
    switch (c.iType) {
        case COMMAND_REACH:
        case COMMAND_REACH_NAVPOINT: {
            cssWorldTransform* t = c.prTarget.pLive();
            if (t) c.rPoint = t->TranslationVector;
            const float radius = (t ? t->fRadiusMax : 0.0f) + object->fRadiusMax;
            return bSteerStraight(object, c.rPoint, radius, dt);
        }
        case COMMAND_RAM: {
            cssWorldTransform* t = c.prTarget.pLive();
            if (!t) {
                object->cssWorldTransform::vUpdMotion(dt, nullptr);
                return true;
            }
            // Full speed into the target: no arrival radius.
            bSteerStraight(object, t->TranslationVector, 0.0f, dt);
            return false;
        }
        case COMMAND_DEFEND:
            // Runs beside the unit's other missions: it moves nothing itself.
            return false;
        case COMMAND_DEPLOYED:
            object->cssTranslation::vBrake();
            object->cssWorldTransform::vUpdMotion(dt, nullptr);
            return false;
        default: return MissionPlanner::bRunCommand(c, dt, object);
    }
}

BehaviourPlanner& Behaviour_Planner() {
    // The planner's commands load through the factory from the first use on.
    static const bool registered = (Behaviour_vRegisterCommandClasses(), true);
    (void)registered;
    static BehaviourPlanner planner;
    return planner;
}

void Behaviour_vInstall() { qel::Installed<MissionPlanner>::install(&Behaviour_Planner()); }
