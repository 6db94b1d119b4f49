// The scenarios of the weapon commands and the small combat commands.
//
// turrets: a destroyer whose first gun sits on a two-level turret (a base
// turning about Y through more than half a turn, a barrel holder turning
// about X) keeps that gun on three attacking fighters with a weapon attack:
// it re-chooses among them at the turret's rhythm, fires only at a target
// inside the turret's arcs, and stands the mount down when none is left.
// defend: an armed ship's defend command hands its mounts targets on its
// first free tick and then once every period + 1 ticks.
// explode-formation: an explode order given to a formation of three
// destroys all three in one tick.
#include "tools/qel-lab/lab/turretscenarios.h"

#include <cmath>

#include "game/behaviour/defendcommands.h"
#include "game/behaviour/weaponcommands.h"
#include "game/bodies/bodies.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/testing/armed.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/testing/savedworld.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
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
    ArmedTypes types;
    cssBodyModel turretModel;  // the destroyer with its turret
    WorldHarness world;
    Ships ships;

    explicit ArmedWorld(int32_t seed) : world(2, seed) {
        cssBody::iBodyIdCounter = 0;
        cssFormation::iFormationCounter = 0;
        world.bFeedSound = false;
        world.collisions.fProximityRange = 4000.0f;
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
    // target outside the arcs, re-choices of the target, and the mount's
    // state once the weapon attack had ended.
    int32_t iShots = 0, iShotsOutsideArcs = 0, iChoices = 0, iEndedEngaged = 0, iEnded = 0;
    int32_t iLastTarget = -1;

    TurretScenario() : ArmedWorld(31) {
        cssShip* d = pShip(types.destroyer, turretModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        d->pComputer->iDoctrine = DOCTRINE_NONE;
        // A hull that outlasts the three fighters' guns: the turret is what is watched.
        d->frameStats[0].Hull = 100000.0f;
        // Three fighters that hold still: ahead, to the side and behind, all
        // inside the base's turn and the barrel's lift.
        const D3DVECTOR places[3] = {D3DVECTOR(200, 150, 900), D3DVECTOR(-900, 200, 100), D3DVECTOR(300, 250, -900)};
        for (const D3DVECTOR& at : places) {
            cssShip* f = pShip(types.fighter, types.fighterModel, 1, at, D3DVECTOR(0, 0, 0));
            f->pComputer->iDoctrine = DOCTRINE_NONE;
        }
        d->prGiveMission(MISSION_WEAPONATTACK, pLive(ships[1]), pLive(ships[1]), d);
    }

    cssCommandWeaponAttack* pWeaponAttack() const {
        cssShip* d = pLive(ships[0]);
        return d ? dynamic_cast<cssCommandWeaponAttack*>(d->prFindCommand(COMMAND_WEAPONATTACK)) : nullptr;
    }

    void vObserve(int) override {
        cssShip* d = pLive(ships[0]);
        if (!d) return;
        cssCommandWeaponAttack* w = pWeaponAttack();
        if (!w) {
            if (!iEnded) iEnded = 1;
            if (d->pWeapon->aiMountMode[0] != 17) iEndedEngaged = 1;
            return;
        }
        const cssBodyTransform* t = w->prCurrentTarget.get();
        const int32_t target = Lab_iBodyIndex(t);
        if (target != iLastTarget) {
            ++iChoices;
            iLastTarget = target;
        }
        if (w->bIsFiring) {
            ++iShots;
            if (!t || !w->bAim(t, nullptr)) ++iShotsOutsideArcs;
        }
    }

    void vSaveOwn(cssStream& s) const override {
        s << " iShots: " << iShots << " iShotsOutsideArcs: " << iShotsOutsideArcs << " iChoices: " << iChoices
          << " iEndedEngaged: " << iEndedEngaged << " iEnded: " << iEnded << " iLastTarget: " << iLastTarget << "\n";
    }
    bool bLoadOwn(cssStream& s) override {
        s >> iShots >> iShotsOutsideArcs >> iChoices >> iEndedEngaged >> iEnded >> iLastTarget;
        return !s.bFailed();
    }

    std::string Check(int ticks) const override {
        if (!pLive(ships[0])) return "the destroyer was lost";
        if (iShotsOutsideArcs > 0) return LabFormat("%.0f shots at a target outside the turret's arcs", iShotsOutsideArcs);
        if (iEndedEngaged) return "the mount stayed engaged after its weapon attack ended";
        const cssCommandWeaponAttack* w = pWeaponAttack();
        if (ticks >= 1 && !iEnded && !w) return "the destroyer has no weapon attack";
        if (w && (!w->bIsAttached || w->bIsAttachedToGun)) return "the gun is not seen as riding its turret";
        if (w && (w->bBaseInY != 1 || std::fabs(w->fArcYHalf - 3.0f) > 1e-4f || std::fabs(w->fArcXHalf - 0.75f) > 1e-4f))
            return LabFormat("the turret's arcs are %.3f about X and %.3f about Y", w ? w->fArcXHalf : 0.0,
                             w ? w->fArcYHalf : 0.0);
        if (ticks >= 400 && iShots == 0) return "the turret never fired";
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
