// The scenarios of the weapon commands and the small combat commands.
//
// turrets: a destroyer whose first gun sits on a two-level turret (a base
// turning about Y through more than half a turn, a barrel holder turning
// about X) fights three fighters that attack it: its defend hands the
// turret a target, the turret's levels turn towards it with their own face
// commands, the gun re-chooses among the fighters at the turret's rhythm,
// fires only at a target inside the turret's arcs, and stands the mount
// down when none is left.
// defend: an armed ship's defend command hands its mounts targets on its
// first free tick and then once every period + 1 ticks.
// explode-formation: an explode order given to a formation of three
// destroys all three in one tick.
#include "tools/qel-lab/lab/turretscenarios.h"

#include <cmath>

#include "game/behaviour/attack.h"
#include "game/behaviour/defendcommands.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/weaponcommands.h"
#include "game/bodies/bodies.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/turret.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

using Ships = std::vector<cssHandle<cssShip>>;

cssShip* pLive(const cssHandle<cssShip>& h) {
    cssShip* s = h.pGet();
    return s && !s->bDestroyed ? s : nullptr;
}

void vKeep(Ships& list, cssShip* s) {
    list.emplace_back(cssHandle<cssShip>::Weak);
    list.back().vSet(s);
}

// Ships of the armed types saved and loaded as a whole world, found again
// by their saved places.
class ArmedWorld : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{1};
    ArmedTypes types;
    cssBodyModel turretModel;  // the destroyer with its turret
    WorldHarness world{2, 1, WorldHarness::ScenarioWorld{}};
    Ships ships;

    explicit ArmedWorld(int32_t seed) : world(2, seed, WorldHarness::ScenarioWorld{}) {
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        world.bFeedSound = false;
        turretModel = TurretDestroyerModel(types.destroyerModel);
    }
    ~ArmedWorld() override { world.vClear(); }

    cssShip* pShip(TestUnitType& type, cssBodyModel& model, int owner, const D3DVECTOR& at, const D3DVECTOR& facing) {
        cssShip* s = world.pAddShip(&model, &type.type, owner, at, facing);
        s->iFogowar = 0xFFFFFFFFu;  // every side sees every ship
        vKeep(ships, s);
        return s;
    }

    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, &turretModel, &fx.beam, &fx.shield, &fx.explosion,
                    &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
        return c;
    }
    // The scenario's own observations after the world.
    virtual void vSaveOwn(cssStream&) const {}
    virtual bool bLoadOwn(cssStream&) { return true; }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbShips: " << static_cast<int32_t>(ships.size()) << "\n";
        for (const auto& ship : ships) s << " ship: " << Lab_iBodyIndex(ship.pGet()) << "\n";
        vSaveOwn(s);
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        ships.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n < 0 || n > 64) return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t index = -1;
            s >> index;
            vKeep(ships, dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        }
        if (s.bFailed() || !bLoadOwn(s)) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

// --- turrets ------------------------------------------------------------------------------------

class TurretScenario : public ArmedWorld {
public:
    // What was seen: ticks in which the turret's gun fired, shots at a
    // target outside the arcs, re-choices of the target, ticks in which
    // every level faced the target, fighters lost, and the mount's state
    // once the weapon attack had ended.
    int32_t iShots = 0, iShotsOutsideArcs = 0, iChoices = 0, iFacedTicks = 0, iEndedEngaged = 0, iEnded = 0;
    int32_t iLastTarget = -1, iFightersLost = 0, iBaseTurned = 0, iStartedAttack = 0;
    // Fighters whose attack has ended (the fighter lost or its attack gone),
    // and the destroyer's count of attackers once every attack has ended.
    int32_t iAttacksEnded = 0, iAttackersLeft = -1;

    TurretScenario() : ArmedWorld(31) {
        cssShip* d = pShip(types.destroyer, turretModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        d->pComputer->iDoctrine = DOCTRINE_NONE;
        // A hull that outlasts the fighters' first passes: the turret is what is watched.
        d->frameStats[0].Hull = 30000.0f;
        // Three fighters ahead, to the side and behind, each attacking the
        // destroyer; the destroyer's defend hands its turret a target.
        const D3DVECTOR places[3] = {D3DVECTOR(200, 150, 1400), D3DVECTOR(-1400, 200, 100),
                                     D3DVECTOR(300, 250, -1400)};
        for (const D3DVECTOR& at : places) {
            cssShip* f = pShip(types.fighter, types.fighterModel, 1, at, D3DVECTOR(0, 0, 0));
            f->pComputer->iDoctrine = DOCTRINE_NONE;
            f->prGiveMission(MISSION_ATTACK, d, d);
        }
    }

    cssTurretLevel* pMountBody() const {
        cssShip* d = pLive(ships[0]);
        return d && d->pWeapon ? d->pWeapon->pGetMountBody(0) : nullptr;
    }
    cssCommandDefend* pDefend() const {
        cssShip* d = pLive(ships[0]);
        return d ? dynamic_cast<cssCommandDefend*>(d->prFindCommand(COMMAND_DEFEND)) : nullptr;
    }
    cssCommandWeaponAttack* pWeaponAttack() const {
        cssTurretLevel* m = pMountBody();
        return m ? dynamic_cast<cssCommandWeaponAttack*>(m->prFindCommand(COMMAND_WEAPONATTACK)) : nullptr;
    }

    void vObserve(int) override {
        cssShip* d = pLive(ships[0]);
        if (!d) return;
        int lost = 0;
        for (size_t i = 1; i < ships.size(); ++i) lost += pLive(ships[i]) ? 0 : 1;
        iFightersLost = lost;
        int ended = 0;
        for (size_t i = 1; i < ships.size(); ++i) {
            cssShip* f = pLive(ships[i]);
            ended += f && cssCommandAttack::pFindActive(f) ? 0 : 1;
        }
        iAttacksEnded = ended;
        if (ended == static_cast<int>(ships.size()) - 1) {
            iAttackersLeft = 0;
            for (int32_t n : d->pComputer->aiIsAttacked) iAttackersLeft += n;
        }
        // The base stands away from its rest.
        const auto& levels = d->pWeapon->turrets.levels;
        for (const auto& l : levels)
            if (l->iMount < 0 && l->bHasYRange() && l->RotationVector.y != 0.0f) iBaseTurned = 1;
        cssCommandWeaponAttack* w = pWeaponAttack();
        if (!w) {
            if (iStartedAttack) iEnded = 1;
            if (iEnded && d->pWeapon->aiMountMode[0] != 17 && !pMountBody()->prFindCommand(COMMAND_WEAPONRESET))
                iEndedEngaged = 1;
            return;
        }
        iStartedAttack = 1;
        iEnded = 0;
        const cssBodyTransform* t = w->prCurrentTarget.get();
        int32_t target = -1;
        for (size_t i = 0; i < ships.size(); ++i)
            if (t && ships[i].pGet() == t) target = static_cast<int32_t>(i);
        if (target != iLastTarget) {
            ++iChoices;
            iLastTarget = target;
        }
        bool faced = w->pLevelFace(1) != nullptr;
        for (int k = 1; faced && w->pLevelFace(k); ++k) faced = w->pLevelFace(k)->bFacingDone != 0;
        if (faced) ++iFacedTicks;
        if (w->bIsFiring) {
            ++iShots;
            if (!t || !w->bAim(t, nullptr)) ++iShotsOutsideArcs;
        }
    }

    void vSaveOwn(cssStream& s) const override {
        s << " iShots: " << iShots << " iShotsOutsideArcs: " << iShotsOutsideArcs << " iChoices: " << iChoices
          << " iFacedTicks: " << iFacedTicks << " iEndedEngaged: " << iEndedEngaged << " iEnded: " << iEnded
          << " iLastTarget: " << iLastTarget << " iFightersLost: " << iFightersLost << " iBaseTurned: " << iBaseTurned
          << " iStartedAttack: " << iStartedAttack << " iAttacksEnded: " << iAttacksEnded
          << " iAttackersLeft: " << iAttackersLeft << "\n";
        // The defend command saves no counter and restarts it at its period
        // when loaded, handing out targets on its first tick after the load;
        // the scenario carries the counter over so that a reloaded run meets
        // the continuous one tick by tick.
        const cssCommandDefend* defend = pDefend();
        s << " iRetarget: " << (defend ? defend->iRetarget : int32_t{-1}) << "\n";
    }
    bool bLoadOwn(cssStream& s) override {
        s >> iShots >> iShotsOutsideArcs >> iChoices >> iFacedTicks >> iEndedEngaged >> iEnded >> iLastTarget >>
            iFightersLost >> iBaseTurned >> iStartedAttack >> iAttacksEnded >> iAttackersLeft;
        int32_t retarget = -1;
        s >> retarget;
        if (s.bFailed()) return false;
        if (cssCommandDefend* defend = pDefend(); defend && retarget >= 0) defend->iRetarget = retarget;
        return true;
    }

    std::string Check(int ticks) const override {
        if (ticks >= 300 && !pLive(ships[0])) return "the destroyer was lost before its turret could fight";
        if (iShotsOutsideArcs > 0) return LabFormat("%.0f shots at a target outside the turret's arcs", iShotsOutsideArcs);
        if (iEndedEngaged) return "the mount stayed engaged after its weapon attack ended";
        const cssCommandWeaponAttack* w = pWeaponAttack();
        if (w && (!w->bIsAttached || w->bIsAttachedToGun)) return "the gun is not seen as riding its turret";
        if (w && (w->bBaseInY != 1 || std::fabs(w->fArcYHalf - 3.0f) > 1e-4f || std::fabs(w->fArcXHalf - 0.75f) > 1e-4f))
            return LabFormat("the turret's arcs are %.3f about X and %.3f about Y", w ? w->fArcXHalf : 0.0,
                             w ? w->fArcYHalf : 0.0);
        if (ticks >= 60 && !iStartedAttack) return "the destroyer's turret was never handed a target";
        if (ticks >= 300 && !iBaseTurned) return "the turret's base never turned";
        if (ticks >= 300 && iFacedTicks == 0) return "the turret's levels never faced their target";
        if (ticks >= 400 && iShots == 0) return "the turret never fired";
        if (ticks >= 1500 && iFightersLost == 0) return "no fighter was lost to the destroyer";
        if (ticks >= 1500 && iAttacksEnded < static_cast<int>(ships.size()) - 1)
            return LabFormat("%.0f of the fighters' attacks still run", static_cast<int>(ships.size()) - 1 - iAttacksEnded);
        if (iAttackersLeft > 0) return LabFormat("the destroyer still counts %.0f attackers after every attack ended", iAttackersLeft);
        return {};
    }
};

// --- defend -------------------------------------------------------------------------------------

class DefendScenario : public ArmedWorld {
public:
    static constexpr int kPeriod = 300;
    int iPeriodBefore;
    // Ticks on which the defend command handed out targets.
    std::vector<int32_t> retargets;
    int32_t iLoadedAt = -1;

    DefendScenario() : ArmedWorld(37), iPeriodBefore(g_Settings.Bodies.same_target_nbr_frames) {
        g_Settings.Bodies.same_target_nbr_frames = kPeriod;
        cssShip* d = pShip(types.destroyer, types.destroyerModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        d->pComputer->iDoctrine = DOCTRINE_NONE;
        cssShip* e = pShip(types.fighter, types.fighterModel, 1, D3DVECTOR(0, 0, 1800), D3DVECTOR(0, 0, 0));
        e->pComputer->iDoctrine = DOCTRINE_NONE;
        if (!d->prFindMission(MISSION_DEFEND)) d->prGiveMission(MISSION_DEFEND);
    }
    ~DefendScenario() override { g_Settings.Bodies.same_target_nbr_frames = iPeriodBefore; }

    int32_t iLastTick = 0;
    void vObserve(int ticks) override {
        iLastTick = ticks;
        cssShip* d = pLive(ships[0]);
        const auto* c = d ? dynamic_cast<const cssCommandDefend*>(d->prFindCommand(COMMAND_DEFEND)) : nullptr;
        if (c && c->iRetarget == 0) retargets.push_back(ticks);
    }
    void vSaveOwn(cssStream& s) const override {
        s << " nbRetargets: " << static_cast<int32_t>(retargets.size()) << "\n";
        for (int32_t t : retargets) s << " tick: " << t << "\n";
        // The tick of the save: the loaded run retargets on the next one.
        s << " iLoadedAt: " << iLastTick << "\n";
    }
    bool bLoadOwn(cssStream& s) override {
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n < 0 || n > 100000) return false;
        retargets.assign(static_cast<size_t>(n), 0);
        for (int32_t& t : retargets) s >> t;
        s >> iLoadedAt;
        return !s.bFailed();
    }

    std::string Check(int ticks) const override {
        // The rhythm from the first free tick: 1, 302, 603... A loaded defend
        // restarts its counter at the period, so it retargets on its first
        // tick after the load and keeps the rhythm from there.
        int32_t expected = 1;
        for (int32_t t : retargets) {
            if (t != expected) {
                if (iLoadedAt < 0 || t <= iLoadedAt) return LabFormat("a retarget on tick %.0f, not %.0f", t, expected);
                expected = t;  // the first tick after the load
            }
            expected += kPeriod + 1;
        }
        if (ticks >= 605 && retargets.size() < 3) return LabFormat("only %.0f retargets in %.0f ticks", retargets.size(), ticks);
        return {};
    }
};

// --- explode-formation --------------------------------------------------------------------------

class ExplodeFormationScenario : public ArmedWorld {
public:
    static constexpr int kExplodeAt = 50;
    cssHandle<cssFormation> formation;
    int32_t iDestroyedTick = -1, iSplitTicks = 0;

    ExplodeFormationScenario() : ArmedWorld(41) {
        vResetCustomFormations();
        vCreateFormationDefinitions();
        std::vector<cssBodyTransform*> crew;
        for (int i = 0; i < 3; ++i) {
            const D3DVECTOR at(-100.0f + 100.0f * static_cast<float>(i), 0, 0);
            crew.push_back(pShip(types.fighter, types.fighterModel, 0, at, at + D3DVECTOR(0, 0, 1)));
        }
        formation.vSet(new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), crew, 0));
    }

    void vTick() override {
        if (world.iUpdateCounter == kExplodeAt)
            if (cssFormation* f = formation.pGet(); f && !f->bDestroyed) f->prGiveMission(MISSION_EXPLODE);
        world.vTick();
    }
    void vObserve(int ticks) override {
        int gone = 0;
        for (const auto& h : ships) gone += pLive(h) ? 0 : 1;
        if (gone == 3 && iDestroyedTick < 0) iDestroyedTick = ticks;
        if (gone > 0 && gone < 3) ++iSplitTicks;
    }
    void vSaveOwn(cssStream& s) const override {
        s << " formation: " << Lab_iBodyIndex(formation.pGet()) << " iDestroyedTick: " << iDestroyedTick
          << " iSplitTicks: " << iSplitTicks << "\n";
    }
    bool bLoadOwn(cssStream& s) override {
        int32_t f = -1;
        s >> f >> iDestroyedTick >> iSplitTicks;
        formation.vSet(dynamic_cast<cssFormation*>(Lab_pBodyAt(f)));
        return !s.bFailed();
    }
    std::string Check(int ticks) const override {
        if (iSplitTicks > 0) return "the formation's members were destroyed on different ticks";
        if (ticks > kExplodeAt + 1 && iDestroyedTick < 0) return "the formation's members still live";
        if (iDestroyedTick >= 0 && iDestroyedTick != kExplodeAt + 1)
            return LabFormat("the members were destroyed on tick %.0f", iDestroyedTick);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeTurrets() { return std::make_unique<TurretScenario>(); }
std::unique_ptr<LabScenario> LabMakeDefend() { return std::make_unique<DefendScenario>(); }
std::unique_ptr<LabScenario> LabMakeExplodeFormation() { return std::make_unique<ExplodeFormationScenario>(); }
