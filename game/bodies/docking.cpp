// Docking at carriers, the carrier's side: who may dock, which interior and
// plot a docking body gets, the per-tick hand-over of bodies waiting in front
// of a door into the interior with the missions their purpose asks for, the
// way out of a parked body, and the snap of a body into a plot.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/bodies/bodytuning.h"
#include "game/bodies/doorcommands.h"
#include "game/bodies/doors.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/movejournal.h"

namespace {

constexpr float kNoDockScore = 10000.0f;
constexpr int kMaxCountedBerths = 63;
constexpr int kMaxDockingMembers = 512;

cssBodyDoor* pDockingDoor(cssBodyTransform* carrier) {
    auto* b = dynamic_cast<cssBody*>(carrier);
    return b ? b->pDoor : nullptr;
}

bool bIsDockKind(const cssBodyTransform* t, int state) {
    const auto* f = dynamic_cast<const cssFormation*>(t);
    return f && f->iFormationUsage == 1 && (state < 0 || f->iFormationUsageType == state);
}

// The formation the body's current command joins (an active join command's target).
cssFormation* pJoinedFormation(const cssBodyTransform* b) {
    cssCommand* c = b->prFindActiveCommand(COMMAND_JOINFORMATION);
    return c ? dynamic_cast<cssFormation*>(pCommandTarget(*c)) : nullptr;
}

// The target of the first command of a formation's current mission.
cssWorldTransform* pFormationCommandTarget(const cssFormation* f) {
    cssCommand* c = f ? f->pGetCurrentCommand() : nullptr;
    return c ? pCommandTarget(*c) : nullptr;
}

// The formation of a body's current belong mission (its orbit command's target).
cssFormation* pBelongFormation(cssBodyTransform* b) {
    cssMission* m = b->prFindCurrentMission(MISSION_BELONG);
    if (!m) return nullptr;
    cssCommand* c = m->prGetCommand(0);
    return c ? dynamic_cast<cssFormation*>(pCommandTarget(*c)) : nullptr;
}

D3DVECTOR rDockTurn(const D3DVECTOR& v, const D3DMATRIX& r) {
    D3DVECTOR out;
    vRotateVector(r, out, v);
    return out;
}

}  // namespace

bool cssBodyDoor::bCanDock(cssBodyTransform* body, cssBodyTransform* carrier, bool checkBays) {
    if (!body || !carrier || carrier->bDestroyed) return false;
    cssBodyDoor* door = pDockingDoor(carrier);
    if (!door || !door->pDockManager) return false;
    if (body->iTransformType == TRANSFORMTYPE_FORMATION) {
        auto* f = dynamic_cast<cssFormation*>(body);
        if (!f) return false;
        std::vector<cssBodyTransform*> all(kMaxDockingMembers + 1, nullptr);
        const int n = std::min(f->iGetAllMembers(all.data(), kMaxDockingMembers + 1, 0), kMaxDockingMembers);
        std::vector<cssBodyTransform*> seen;
        for (int i = 0; i < n; ++i) {
            cssBodyTransform* m = all[static_cast<size_t>(i)];
            if (!m || std::find(seen.begin(), seen.end(), m) != seen.end()) continue;
            seen.push_back(m);
            if (!bCanDock(m, carrier, true)) return false;
        }
        return true;
    }
    if (body->iTransformType <= TRANSFORMTYPE_BODY) return false;
    const int type = carrier->iGetUnitType();
    if (type == SHIPYARD || type == SHIPYARD2 || type == SHIPYARD3 || type == TROOP_TRANSPORT_POD ||
        type == TROOP_TRANSPORT2_POD)
        return false;
    return !checkBays || !door->pDockManager->bHasParking() || door->pDockManager->bParksBody(body);
}

float cssBodyDoor::fGetInteriorDistance2(cssBodyTransform* carrier, int interior, cssBodyTransform* body) {
    cssBodyDoor* door = pDockingDoor(carrier);
    if (!door || !body) return -1.0f;
    D3DVECTOR entry;
    if (door->iDoorCount > 0) {
        if (interior < 0 || interior >= door->iDoorCount) return -1.0f;
        entry = door->ppDoors[static_cast<size_t>(interior)]->rTip;
    } else {
        if (interior < 0 || interior >= door->iParkingLotCount) return -1.0f;
        const BodyNode* berth = door->ppParkingLots[static_cast<size_t>(interior)];
        if (berth->markers.empty()) return -1.0f;
        entry = berth->markers.back();
    }
    const D3DVECTOR scaled(entry.x * carrier->ScaleVector.x, entry.y * carrier->ScaleVector.y,
                           entry.z * carrier->ScaleVector.z);
    const D3DVECTOR world = rDockTurn(scaled, carrier->RotationMatrix) + carrier->TranslationVector;
    return SquareMagnitude(world - body->TranslationVector);
}

bool cssBodyDoor::bGetWhereToDock(cssBodyTransform* carrier, cssBodyTransform* body, int* interior, int* plot) {
    if (!interior || !plot || !bCanDock(body, carrier, true)) return false;
    cssBodyDoor* door = pDockingDoor(carrier);
    // A requested interior: its first plot that is long enough.
    if (*interior >= 0 && *interior < door->iParkingLotCount) {
        for (int j = 0; j < door->iPlotCount(*interior); ++j) {
            cssFixedFormation* f = door->pGetPlotFormation(*interior, j);
            if (f && f->fGetRadiusMaxWith(body) <= door->fGetPlotLength(*interior, j)) {
                *plot = j;
                return true;
            }
        }
        return false;
    }
    // The free choice: one counter per berth, raised for every body of the
    // carrier's team that is on its way to one of its doors.
    if (door->iParkingLotCount > kMaxCountedBerths)
        FatalError("game/body", __LINE__, ERR_MESSAGE, 0, "cssBodyDoor::bGetWhereToDock: Too many interiors");
    std::vector<float> counter(static_cast<size_t>(std::max(door->iParkingLotCount, 0)), 0.0f);
    for (cssBodyTransform* other : cssBodyTransform::AllBodyTransforms()) {
        if (!other || other->bDestroyed || other->iTeamId != carrier->iTeamId) continue;
        cssFormation* joined = pJoinedFormation(other);
        if (!bIsDockKind(joined, 2) || pFormationCommandTarget(joined) != carrier) continue;
        for (int k = 0; k < door->iDockFormationCount() && k < static_cast<int>(counter.size()); ++k)
            if (door->pGetDockFormation(k) == joined) counter[static_cast<size_t>(k)] += 1.0f;
    }
    const float D = std::max(1.0f, SquareMagnitude(carrier->TranslationVector - body->TranslationVector));
    const bool split = body->iTransformType > TRANSFORMTYPE_SCRIPT &&
                       (carrier->iTransformType == TRANSFORMTYPE_SATELLITE ||
                        (carrier->iTransformType == TRANSFORMTYPE_SHIP &&
                         (carrier->iGetUnitType() == BATTLE_CRUISER || carrier->iGetUnitType() == BATTLE_CRUISER2)));
    const int half = (door->iDoorCount - door->iInnerDoorCount) / 2;
    const int unitClass = body->iGetUnitClass();
    const bool lowHalf = unitClass == SHIP_FIGHTER || unitClass == SHIP_CORVETTE || unitClass == SHIP_SATELLITE ||
                         unitClass == SHIP_CHARACTER;
    float best = kNoDockScore;
    int bestInterior = -1, bestPlot = -1;
    const int outer = std::min(door->iOuterCount(), static_cast<int>(counter.size()));
    for (int j = 0; j < outer; ++j) {
        const float dj = std::max(1.0f, fGetInteriorDistance2(carrier, j, body));
        const float h = dj / D;
        const cssFormation* dock = door->pGetDockFormation(j);
        const float base = static_cast<float>(dock ? dock->iMemberCount() : 0) + counter[static_cast<size_t>(j)];
        const float occupied = door->pGetDocked(j) ? 1.0f : 0.0f;
        float sum = 0.0f;
        for (int i = 0; i < door->iPlotCount(j); ++i) {
            cssFixedFormation* f = door->pGetPlotFormation(j, i);
            const float members = static_cast<float>(f ? f->iMemberCount() : 0);
            const float score = base + (members - 1.0f) + occupied + 1.0f + h;
            sum += std::trunc(score);
            if (score > best || !f || f->fGetRadiusMaxWith(body) > door->fGetPlotLength(j, i)) continue;
            if (split && (lowHalf ? j >= half : j < half)) continue;
            best = score;
            bestInterior = j;
            bestPlot = i;
        }
        counter[static_cast<size_t>(j)] = sum;
    }
    if (bestInterior >= 0) {
        *interior = bestInterior;
        *plot = bestPlot;
        return true;
    }
    // Nothing fits now: the last interior that still scores, and its least
    // crowded plot that fits.
    *interior = -1;
    *plot = -1;
    for (int j = outer - 1; j >= 0; --j)
        if (counter[static_cast<size_t>(j)] < kNoDockScore) {
            *interior = j;
            break;
        }
    if (*interior >= 0) {
        const float occupied = door->pGetDocked(*interior) ? 1.0f : 0.0f;
        float least = 0.0f;
        for (int i = 0; i < door->iPlotCount(*interior); ++i) {
            cssFixedFormation* f = door->pGetPlotFormation(*interior, i);
            if (!f || f->fGetRadiusMaxWith(body) > door->fGetPlotLength(*interior, i)) continue;
            const float v = static_cast<float>(f->iMemberCount()) - 1.0f + occupied + 1.0f;
            if (*plot < 0 || v <= least) {
                least = v;
                *plot = i;
            }
        }
    }
    return false;
}

void cssBodyDoor::vRestoreDockedSlots(const cssBodyTransform* carrier) {
    if (ppDocked.empty()) return;
    DoorCommands& commands = qel::Installed<DoorCommands>::get();
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms()) {
        auto* body = dynamic_cast<cssBody*>(t);
        if (!body || body->bDestroyed || body == carrier) continue;
        // The first request in queue order names the slot the body holds
        // now; a later one (a garage it heads for next) a slot it has yet
        // to take.
        int slot = -1;
        for (const cssMission& m : body->Missions()) {
            for (const cssOrder& o : m.orders) {
                for (const cssCommand& c : o.commands)
                    if ((slot = commands.iSlotToVacate(c, carrier)) >= 0) break;
                if (slot >= 0) break;
            }
            if (slot >= 0) break;
        }
        if (slot >= 0) bSetDocked(body, slot);
    }
}

void cssBodyDoor::vUpdate(float, cssBodyTransform* carrier) {
    // (The build queue advances here too; the build-queue code adds its step.)
    // The doors' frame animations play one frame a tick: a body waiting at a
    // door goes in once its door has opened. The play flags follow the
    // animations (a loaded carrier gets its doors' animations back with its
    // model).
    for (size_t d = 0; d < ppDoors.size(); ++d) {
        BodyNode* node = ppDoors[d];
        if (!node) continue;
        if (d < aiDoorPlay.size()) aiDoorPlay[d] = node->fx.iUVState == ALIASMODE_UV_EXEC && node->fx.iDirection > 0 ? 1 : 0;
        vStepNodeFrame(*node);
    }
    if (bSlotsToRestore && carrier) {
        bSlotsToRestore = false;
        vRestoreDockedSlots(carrier);
    }
    if (g_BodySettings.bFastDock || ppDockFormations.empty() || ppDocked.empty() || !carrier) return;
    const int doors = iDoorCount > 0 ? iDoorCount : iParkingLotCount;
    const int outer = iOuterCount();
    for (int d = 0; d < doors && d < iDockFormationCount(); ++d) {
        if (d < static_cast<int>(ppDocked.size())) {
            cssBody* docked = ppDocked[static_cast<size_t>(d)];
            if (!docked || docked->bDestroyed) ppDocked[static_cast<size_t>(d)] = nullptr;
        }
        cssFormation* dock = pGetDockFormation(d);
        if (!dock) continue;
        if (dock->iMemberCount() == 0 && !pGetDocked(d)) vSetDoorState(d, 1);
        if (pGetDocked(d) || dock->iMemberCount() == 0) continue;
        cssBodyTransform* taken = nullptr;
        int interior = -1, plot = -1;
        // A snapshot: the members stay while they are asked.
        const std::vector<cssBodyTransform*> waiting = LiveMembers(dock);
        for (cssBodyTransform* m : waiting) {
            if (!m || m->bDestroyed) continue;
            interior = d;
            plot = -1;
            if (bGetWhereToDock(carrier, m, &interior, &plot)) {
                taken = m;
                break;
            }
            if (iInnerDoorCount > 0 && d < outer && !pGetDocked(d + outer) && m->prFindMission(MISSION_DOCK_GARAGE)) {
                interior = d + outer;
                plot = -1;
                if (bGetWhereToDock(carrier, m, &interior, &plot)) {
                    taken = m;
                    break;
                }
            }
        }
        if (taken) {
            if (cssMission* join = taken->prFindMission(MISSION_JOINFORMATION)) taken->vRemoveMission(join, true);
            dock->bRemoveMember(taken);
            const int32_t p = iPackPlot(interior, plot);
            vGiveInteriorMissions(carrier, taken, interior, plot, p);
            if (iParkingLotCount > 0 && interior >= 0 && interior < static_cast<int>(ppDocked.size()) &&
                !pGetDocked(interior))
                bSetDocked(dynamic_cast<cssBody*>(taken), interior);
            vSetDoorState(d, 0);
        }
        if (!pGetDocked(d)) vSetDoorState(d, 1);
    }
    vOpenAllDoors(carrier);
}

void cssBodyDoor::vGiveInteriorMissions(cssBodyTransform* carrier, cssBodyTransform* m, int interior, int plot,
                                        int32_t p) {
    // The purpose of the docking: the first of these that the body holds at
    // its current priority (an escort of a harvester harvests too).
    static constexpr int32_t kPurposes[] = {MISSION_DOCK_GARAGE, MISSION_RETIRE, MISSION_HARVEST,
                                            MISSION_DOCK_INCORPORATE, MISSION_DOCK_RESEARCH};
    int32_t purposeType = -1;
    cssMission* purpose = nullptr;
    for (int32_t t : kPurposes)
        if ((purpose = m->prFindCurrentMission(t))) {
            purposeType = t;
            break;
        }
    if (!purpose) {
        if (cssMission* belong = m->prFindCurrentMission(MISSION_BELONG)) {
            cssCommand* c = belong->prGetCommand(0);
            auto* f = c ? dynamic_cast<cssFormation*>(pCommandTarget(*c)) : nullptr;
            cssBodyTransform* leader = f && f->iFormationUsage == 6 ? f->pGetMember(0) : nullptr;
            if (leader && leader->prFindMission(MISSION_ESCORT_HARVEST)) {
                purpose = belong;
                purposeType = MISSION_HARVEST;
            }
        }
    }
    if (!purpose && (purpose = m->prFindCurrentMission(MISSION_REFIT))) purposeType = MISSION_REFIT;
    const bool inner = iInnerDoorCount > 0;
    DoorCommands& commands = qel::Installed<DoorCommands>::get();
    // The garage mission, made for the carrier with the garage behind the
    // interior (interior + outer count) and the plot as its value: planned,
    // it takes the body on from the interior into the garage's docking
    // formation. The entry into the interior (with its vacancy request)
    // goes in front of that; a work order after everything when given. An
    // interior with no garage behind it (the body was taken straight into
    // a garage, or the carrier has none) gives the mission its entry alone.
    auto garage = [&](int32_t at, int32_t work) {
        const int outer = iOuterCount();
        const bool behind = inner && interior >= 0 && interior < outer;
        auto* g = behind ? new cssMission(MISSION_DOCKINTERIOR_GARAGE, carrier, carrier,
                                          cssTargetArg::Int(iPackPlot(interior + outer, plot)), m)
                         : new cssMission(MISSION_DOCKINTERIOR_GARAGE);
        if (g->iType != MISSION_DOCKINTERIOR_GARAGE) {
            // The garage could not be planned (its docking formation is
            // gone): the entry alone, as into an interior without garage.
            vDestroyEntry(g);
            g = new cssMission(MISSION_DOCKINTERIOR_GARAGE);
        }
        cssOrder* enter = commands.pMakeOrder(ORDER_ENTER_INTERIOR, carrier, p, m);
        commands.vAddVacancyRequest(*enter, carrier, interior, 2, m);
        if (g->orders.empty())
            g->iAddOrder(enter);
        else
            g->vInsertOrderNear(enter, g->iGetCurrentPriority(), false);
        if (work >= 0) g->iAddOrder(commands.pMakeOrder(work, carrier, p, m));
        // The orders are the door's own: the mission runs them even where
        // no planner knows the garage.
        g->bUnplanned = 0;
        m->vInsertMissionNear(g, at, false);
    };
    // The park into the interior: behind the current priority, or in front
    // of a mission whose next orders need the body parked.
    auto dockInterior = [&](cssMission* before) {
        auto* park = new cssMission(MISSION_DOCK_INTERIOR, carrier, carrier, cssTargetArg::Int(p), m);
        // A body the garage mission brings in with work behind its join
        // (research, incorporation, dismantling) parks first: the work
        // leaves the garage mission, where it would follow the join at
        // once and hold the park back, and follows the dock on the plot.
        cssMission* bringing = m->prFindCurrentMission(MISSION_DOCKINTERIOR_GARAGE);
        if (bringing && park->iType == MISSION_DOCK_INTERIOR) {
            const int32_t now = bringing->iGetCurrentPriority();
            auto& from = bringing->orders.raw();
            for (size_t i = 0; i < from.size();) {
                if (from[i] && from[i]->iPriority > now) {
                    cssOrder* work = from[i];
                    from.erase(from.begin() + static_cast<std::ptrdiff_t>(i));
                    park->iAddOrder(work);
                } else {
                    ++i;
                }
            }
        }
        if (before)
            m->vInsertMissionNear(park, before->iPriority, false);
        else
            m->vInsertMissionNear(park, m->iGetCurrentPriority(), true);
    };
    switch (purposeType) {
        case MISSION_DOCK_RESEARCH:
        case MISSION_DOCK_INCORPORATE:
        case MISSION_RETIRE: {
            const int32_t work = purposeType == MISSION_DOCK_RESEARCH      ? ORDER_DISMANTLE_RESEARCH
                                 : purposeType == MISSION_DOCK_INCORPORATE ? ORDER_INCORPORATE
                                                                           : ORDER_DISMANTLE;
            if (inner) {
                const int32_t at = purpose->iPriority;
                m->vRemoveMission(purpose, true);
                garage(at, work);
            } else {
                // The work order goes into the purpose mission just before
                // its current order, and the park in front of that mission:
                // the work begins once the body is parked.
                const int32_t before = purpose->iGetCurrentPriority();
                dockInterior(purpose);
                purpose->vInsertOrderNear(commands.pMakeOrder(work, carrier, p, m), before < 0 ? 0 : before, false);
            }
            break;
        }
        case MISSION_DOCK_GARAGE: {
            const int32_t at = purpose->iPriority;
            m->vRemoveMission(purpose, true);
            garage(at, -1);
            break;
        }
        case MISSION_HARVEST:
        case MISSION_REFIT: {
            const int32_t first = purpose->orders.empty() ? 0 : purpose->orders[0].iPriority;
            purpose->vInsertOrderNear(commands.pMakeOrder(ORDER_ENTER_INTERIOR, carrier, p, m), first, false);
            break;
        }
        default:
            dockInterior(nullptr);
            break;
    }
}

bool cssBodyDoor::bIsParkedInInterior(cssBodyTransform* carrier, cssBodyTransform* body) {
    cssBodyDoor* door = pDockingDoor(carrier);
    if (!door || !body || door->iInteriorCount() == 0 || door->ppDocked.empty()) return false;
    cssCommand* wait = body->prFindActiveCommand(COMMAND_WAITON_EXIT);
    cssFormation* plot = wait ? pBelongFormation(body) : nullptr;
    const int i = plot ? door->iGetInteriorOf(plot) : -1;
    if (i < 0) return false;
    const int outer = door->iOuterCount();
    cssBody* self = dynamic_cast<cssBody*>(body);
    cssBody* here = door->pGetDocked(i);
    if (here && here != self) return false;
    if (plot->iFormationUsageType == 4) {
        cssBody* before = door->pGetDocked(i - outer);
        if (before && !before->prFindMission(MISSION_UNDOCK) && !before->prFindMission(MISSION_UNDOCKINTERIOR_GARAGE))
            return false;
    } else if (door->iInnerDoorCount > 0) {
        cssBody* behind = door->pGetDocked(i + outer);
        if (behind && behind->prFindMission(MISSION_UNDOCK_GARAGE)) return false;
    }
    cssMission* waiting = wait->prFindMission(body);
    door->vGiveExitMissions(carrier, body, waiting ? waiting->iPriority : body->iGetCurrentPriority(),
                            plot->iFormationUsageType, i);
    return true;
}

void cssBodyDoor::vGiveExitMissions(cssBodyTransform* carrier, cssBodyTransform* body, int32_t priority, int state,
                                    int interior) {
    // The carrier's own formation: its parent, else the formation of its belong mission.
    auto* own = dynamic_cast<cssFormation*>(carrier->pGetParent());
    cssMission* belong = nullptr;
    if (!own) own = dynamic_cast<cssFormation*>(carrier->prGetParent(0, -1, &belong));
    if (own && own->bDestroyed) own = nullptr;
    cssMission* exit = nullptr;
    if (iInnerDoorCount > 0) {
        if (state == 3) {
            exit = new cssMission(MISSION_UNDOCK, carrier, carrier, {}, body);
        } else {
            // Out of the garage into the outer interior in front of it
            // when a plot is free there, else out through the door.
            int outerInterior = interior - iOuterCount(), plot = -1;
            if (bGetWhereToDock(carrier, body, &outerInterior, &plot))
                exit = new cssMission(MISSION_UNDOCKINTERIOR_GARAGE, carrier, carrier,
                                      cssTargetArg::Int(iPackPlot(outerInterior, plot)), body);
            else
                exit = new cssMission(MISSION_UNDOCK_GARAGE, carrier, carrier, {}, body);
        }
        body->vInsertMissionNear(exit, priority, false);
        if (own)
            body->vInsertMissionNear(new cssMission(MISSION_JOINFORMATION, own, own, {}, body), exit->iPriority, true);
        return;
    }
    exit = new cssMission(MISSION_UNDOCK, carrier, carrier, {}, body);
    body->vInsertMissionNear(exit, priority, false);
    int missions = 0;
    bool defends = false;
    for (const cssMission& m : body->Missions()) {
        ++missions;
        defends = defends || m.iType == MISSION_DEFEND;
    }
    if (own && missions <= (defends ? 4 : 3))
        body->vInsertMissionNear(new cssMission(MISSION_JOINFORMATION, own, own, {}, body), exit->iPriority, true);
}

bool cssBodyDoor::bDockSnap(cssBodyTransform* carrier, cssBodyTransform* body) {
    cssBodyDoor* door = pDockingDoor(carrier);
    if (!door || !body || door->ppDocked.empty()) return false;
    bool plots = false;
    for (int i = 0; i < door->iInteriorCount() && !plots; ++i) plots = door->iPlotCount(i) > 0;
    if (!plots) return false;
    const int doors = door->iDoorCount > 0 ? door->iDoorCount : door->iParkingLotCount;
    const int outer = door->iOuterCount();
    int interior = -1, plot = -1;
    bool found = false;
    for (int d = 0; d < doors && !found; ++d) {
        cssBody* docked = door->pGetDocked(d);
        if (docked && !docked->bDestroyed) continue;
        interior = d;
        plot = -1;
        found = bGetWhereToDock(carrier, body, &interior, &plot);
        if (!found && door->iInnerDoorCount > 0 && d < outer && !door->pGetDocked(d + outer)) {
            interior = d + outer;
            plot = -1;
            found = bGetWhereToDock(carrier, body, &interior, &plot);
        }
    }
    if (!found) return false;
    body->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 0);
    if (door->pGetDocked(interior) == body) door->pTakeDocked(interior);
    cssFixedFormation* f = door->pGetPlotFormation(interior, plot);
    if (!f || !f->bAddMember(body, -1)) {
        FatalError("game/body", __LINE__, ERR_MESSAGE, 0, "cssBodyDoor::bDockSnap: Can't add to parking");
        return true;
    }
    D3DVECTOR offset(0, 0, 0);
    cssCommand* orbit = body->prFindActiveCommand(COMMAND_ORBIT);
    if (!orbit) orbit = body->prFindActiveCommand(COMMAND_ORBIT_POSsnap_FACEno);
    if (!orbit) orbit = body->prFindActiveCommand(COMMAND_ORBIT_POSsnap_FACEsnap);
    if (cssSlotKeeper* keeper = orbit ? f->pGetSlotKeeper(body) : nullptr)
        offset = rDockTurn(keeper->Slot().rOffset(), f->RotationMatrix);
    else
        FatalError("game/body", __LINE__, ERR_MESSAGE, 0, "cssBodyDoor::bDockSnap: Can't find ORBIT command");
    body->rTranslationSpeed = body->rTranslationAccel = D3DVECTOR(0, 0, 0);
    body->rRotationSpeed = body->rRotationAccel = D3DVECTOR(0, 0, 0);
    body->ScaleVector = D3DVECTOR(1, 1, 1);
    vSetPosition(*body, f->TranslationVector + offset);
    body->rPositionOld = body->TranslationVector;
    body->vUpdTranslationMatrix();
    D3DVECTOR forward = rMatrixRow(f->RotationMatrix, 2);
    if (std::fabs(forward.x) < 1e-8f && std::fabs(forward.y) < 1e-8f && std::fabs(forward.z) < 1e-8f)
        forward = D3DVECTOR(0, 0, 1);
    vSetLookDirection(body->RotationMatrix, forward, rMatrixRow(f->RotationMatrix, 1), false);
    body->vGetEulerAngles(&body->RotationVector, EULER_YXZ_R);
    body->rAnglesOld = body->RotationVector;
    body->vUpdWorldMatrix();
    return true;
}
