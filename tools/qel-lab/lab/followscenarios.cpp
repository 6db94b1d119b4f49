// The scenarios of following, shadowing and guarding: two fighters walk a
// path carried by a moving, turning carrier (one placed marker by marker,
// one steered through the markers), fighters hold a band inside a ship's
// sensor range, and fighters and a formation told to guard a destroyer
// gather in one guard formation around it.
#include "tools/qel-lab/lab/followscenarios.h"

#include <algorithm>

#include "game/behaviour/follow.h"
#include "game/behaviour/shadow.h"
#include "game/behaviour/steermath.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "platform/math/detm.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

// Armed ships (with sensors) saved and loaded as a whole world; the
// scenario's own bodies are found again by their saved places.
class ArmedWorld : public LabScenario {
public:
    // The world's shared objects first: the world is a scenario file's,
    // under the sky of the loaded world definition.
    LabGameObjects objects;
    ArmedTypes armed;
    WorldHarness world;

    explicit ArmedWorld(int32_t seed) : objects(seed), world(2, seed, WorldHarness::ScenarioWorld{}) {
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        vCreateFormationDefinitions();
        world.bFeedSound = false;
    }
    ~ArmedWorld() override { world.vClear(); }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }
    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&armed.fighterModel, &armed.destroyerModel};
        c.unitTypes = {const_cast<cssUnitType*>(&armed.fighter.type), const_cast<cssUnitType*>(&armed.destroyer.type)};
        return c;
    }
    cssShip* pFighter(const D3DVECTOR& at, const D3DVECTOR& facing, int owner = 0) {
        return world.pAddShip(&armed.fighterModel, &armed.fighter.type, owner, at, facing);
    }
    cssShip* pDestroyer(const D3DVECTOR& at, const D3DVECTOR& facing, int owner = 0) {
        return world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, owner, at, facing);
    }

    // The scenario's bodies (in a fixed order) and what it observed.
    virtual std::vector<cssBodyTransform**> Bodies() = 0;
    virtual void vSaveObserved(cssStream& s) const {}
    virtual void vLoadObserved(cssStream& s) {}

    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        for (cssBodyTransform** b : const_cast<ArmedWorld*>(this)->Bodies()) s << " " << Lab_iBodyIndex(*b);
        s << "\n";
        vSaveObserved(s);
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        for (cssBodyTransform** b : Bodies()) {
            int32_t i = -1;
            s >> i;
            *b = Lab_pBodyAt(i);
            if (!*b) return false;
        }
        vLoadObserved(s);
        Lab_vQueueUnheldDestroyed();
        return !s.bFailed();
    }
};

// --- follow-carrier: a path carried by a moving, turning carrier -----------------------------------

class FollowCarrierScenario : public ArmedWorld {
public:
    static constexpr int kMarkers = 5;
    const D3DVECTOR path[kMarkers] = {{0, 0, 150}, {0, 80, 400}, {200, 80, 650}, {200, 0, 950}, {0, 0, 1200}};
    cssBodyTransform* carrier = nullptr;
    cssBodyTransform* fast = nullptr;
    cssBodyTransform* steered = nullptr;
    int iFastDone = -1, iSteeredDone = -1;
    float fFastMiss = -1.0f, fSteeredMiss = -1.0f;  // distance from the last marker when the walk ended
    float fSteeredLeg = 0.0f;                       // the last leg's length

    FollowCarrierScenario() : ArmedWorld(31) {
        carrier = pDestroyer(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        // The carrier is steered by the scenario (a held mission leaves its motion alone).
        if (cssMission* m = carrier->prGiveMission(MISSION_PATROL)) m->iMissionFlow |= FLOW_HELD;
        fast = pFighter(D3DVECTOR(-300, 0, -200), D3DVECTOR(-300, 0, 0));
        steered = pFighter(D3DVECTOR(400, 30, -300), D3DVECTOR(400, 30, 0));
        stcFollow walk(1, 1, kMarkers, path);
        fast->prGiveMission(MISSION_FOLLOW, carrier, carrier, cssTargetArg::Path(&walk));
        steered->prGiveMission(MISSION_FOLLOW, carrier, carrier, cssTargetArg::Path(&walk));
        // The fast walker as the factory builds it with fast following on:
        // placed on the densified markers one per tick.
        if (auto* c = dynamic_cast<cssCommandFollow*>(fast->prFindCommand(COMMAND_FOLLOW))) {
            c->vCopyFrom(&walk, 1, carrier);
            c->iCurrentMarker = c->iStartMarker();
        }
        fSteeredLeg = Magnitude(path[kMarkers - 1] - path[kMarkers - 2]);
    }
    std::vector<cssBodyTransform**> Bodies() override { return {&carrier, &fast, &steered}; }

    D3DVECTOR rLastMarker() const {
        return carrier->TranslationVector + rTurned(path[kMarkers - 1], carrier->RotationMatrix);
    }

    void vTick() override {
        // A slow weave: speed and turning change with the tick.
        const float t = static_cast<float>(world.iUpdateCounter);
        carrier->rTranslationSpeed =
            D3DVECTOR(1.2f * detm::cosf(t * 0.01f), 0.2f, 0.8f + 0.4f * detm::sinf(t * 0.02f));
        carrier->rRotationSpeed = D3DVECTOR(0.002f * detm::sinf(t * 0.013f), 0.004f, 0.001f);
        carrier->rRotationAccel = D3DVECTOR(0.0001f, 0.0001f, 0.0001f);
        world.vTick();
    }
    void vObserve(int ticks) override {
        if (iFastDone < 0 && !fast->prFindCommand(COMMAND_FOLLOW)) {
            iFastDone = ticks;
            fFastMiss = Magnitude(fast->TranslationVector - rLastMarker());
        }
        if (iSteeredDone < 0 && !steered->prFindCommand(COMMAND_FOLLOW)) {
            iSteeredDone = ticks;
            fSteeredMiss = Magnitude(steered->TranslationVector - rLastMarker());
        }
    }
    void vSaveObserved(cssStream& s) const override {
        s << " iFastDone: " << iFastDone << " iSteeredDone: " << iSteeredDone << " fFastMiss: " << fFastMiss
          << " fSteeredMiss: " << fSteeredMiss << "\n";
    }
    void vLoadObserved(cssStream& s) override { s >> iFastDone >> iSteeredDone >> fFastMiss >> fSteeredMiss; }

    std::string Check(int ticks) const override {
        if (ticks < 1500) return {};
        if (iFastDone < 0) return "the fast walk did not end";
        if (iSteeredDone < 0) return LabFormat("the steered walk has not ended after %.0f ticks", ticks);
        // The fast walker stood on the last marker on its last tick (the
        // carrier may have moved on by one step since).
        if (fFastMiss > 40.0f) return LabFormat("the fast walk ended %.2f from the last marker", fFastMiss);
        if (fSteeredMiss > 0.25f * fSteeredLeg + 20.0f)
            return LabFormat("the steered walk ended %.1f from the last marker (leg %.0f)", fSteeredMiss, fSteeredLeg);
        return {};
    }
};

// --- shadow: fighters hold a band inside the sensor range ------------------------------------------

class ShadowScenario : public ArmedWorld {
public:
    cssBodyTransform* target = nullptr;
    cssBodyTransform* farAway = nullptr;  // starts far outside the band
    cssBodyTransform* tooClose = nullptr; // starts inside it
    int iOutside = 0;                     // ticks in the last stretch that a shadower left its band
    float fRange = 0.0f;

    ShadowScenario() : ArmedWorld(37) {
        target = pDestroyer(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        farAway = pFighter(D3DVECTOR(3000, 200, 2500), D3DVECTOR(0, 0, 0));
        tooClose = pFighter(D3DVECTOR(-150, 0, 200), D3DVECTOR(0, 0, 0));
        farAway->prGiveMission(MISSION_SHADOW, target, target);
        tooClose->prGiveMission(MISSION_SHADOW, target, target);
        if (auto* c = dynamic_cast<cssCommandShadow*>(farAway->prFindCommand(COMMAND_SHADOW)))
            fRange = c->fRange(static_cast<cssTransformAI*>(farAway), target);
    }
    std::vector<cssBodyTransform**> Bodies() override { return {&target, &farAway, &tooClose}; }

    void vObserve(int ticks) override {
        if (ticks < 900) return;
        for (const cssBodyTransform* s : {farAway, tooClose}) {
            const float d = Magnitude(s->TranslationVector - target->TranslationVector);
            if (d < 0.9f * fRange - 1.0f || d >= fRange + 1.0f) ++iOutside;
        }
    }
    void vSaveObserved(cssStream& s) const override { s << " iOutside: " << iOutside << " fRange: " << fRange << "\n"; }
    void vLoadObserved(cssStream& s) override { s >> iOutside >> fRange; }

    std::string Check(int ticks) const override {
        if (fRange <= 0.0f) return "the shadowers have no range";
        for (const cssBodyTransform* s : {farAway, tooClose})
            if (!s->prFindCommand(COMMAND_SHADOW)) return "a shadower lost its command";
        if (iOutside > 0) return LabFormat("a shadower left its band for %.0f ticks", iOutside);
        return {};
    }
};

// --- guard: guards gather in one guard formation ---------------------------------------------------

class GuardScenario : public ArmedWorld {
public:
    cssBodyTransform* ward = nullptr;
    cssBodyTransform* guards[3] = {};
    cssBodyTransform* pair[2] = {};
    cssBodyTransform* group = nullptr;
    int iGuardFormations = 0;  // the most guard formations about the ward seen at once

    GuardScenario() : ArmedWorld(41) {
        ward = pDestroyer(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        for (int i = 0; i < 3; ++i)
            guards[i] = pFighter(D3DVECTOR(-600.0f + 300.0f * static_cast<float>(i), 100, -900), D3DVECTOR(0, 0, 0));
        pair[0] = pFighter(D3DVECTOR(900, 0, 400), D3DVECTOR(900, 0, 500));
        pair[1] = pFighter(D3DVECTOR(960, 0, 400), D3DVECTOR(960, 0, 500));
        group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(930, 0, 400), D3DVECTOR(930, 0, 500),
                                 std::vector<cssBodyTransform*>{pair[0], pair[1]}, 0);
        for (cssBodyTransform* g : guards) g->prGiveMission(MISSION_GUARD, ward, ward);
        group->prGiveMission(MISSION_GUARD, ward, ward);
    }
    std::vector<cssBodyTransform**> Bodies() override {
        return {&ward, &guards[0], &guards[1], &guards[2], &pair[0], &pair[1]};
    }

    std::vector<const cssFormation*> GuardFormations() const {
        std::vector<const cssFormation*> out;
        for (const cssFormation* f : cssFormation::AllFormations()) {
            if (f->bDestroyed || f->iFormationUsage != 5) continue;
            const cssMission* head = f->pGetMission(0);
            const cssCommand* c = head ? head->prGetCommand(0) : nullptr;
            if (c && pCommandTarget(*c) == ward) out.push_back(f);
        }
        return out;
    }
    void vObserve(int) override {
        iGuardFormations = std::max(iGuardFormations, static_cast<int>(GuardFormations().size()));
    }
    void vSaveObserved(cssStream& s) const override { s << " iGuardFormations: " << iGuardFormations << "\n"; }
    void vLoadObserved(cssStream& s) override { s >> iGuardFormations; }

    std::string Check(int ticks) const override {
        if (iGuardFormations > 1) return LabFormat("%.0f guard formations stood about the ward", iGuardFormations);
        const std::vector<const cssFormation*> found = GuardFormations();
        if (found.size() != 1) return LabFormat("%.0f guard formations about the ward", found.size());
        const cssFormation* f = found.front();
        for (const cssBodyTransform* p : pair)
            if (p->pGetParent() && p->pGetParent()->iGetFormationUsage() != 5) return "the told formation kept a member";
        if (ticks < 1200) return {};
        // Every guard is in the one formation, and the formation keeps by the ward.
        for (const cssBodyTransform* g : {guards[0], guards[1], guards[2], pair[0], pair[1]})
            if (f->iGetMemberIndex(g) < 0) return "a guard did not join the guard formation";
        const float d = Magnitude(f->TranslationVector - ward->TranslationVector);
        if (d > 1500.0f) return LabFormat("the guard formation stands %.0f from the ward", d);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeFollowCarrier() { return std::make_unique<FollowCarrierScenario>(); }
std::unique_ptr<LabScenario> LabMakeShadow() { return std::make_unique<ShadowScenario>(); }
std::unique_ptr<LabScenario> LabMakeGuard() { return std::make_unique<GuardScenario>(); }
