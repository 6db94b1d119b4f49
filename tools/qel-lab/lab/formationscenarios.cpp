// The scenarios of formations: every shape laid out with 7 and 20 members
// as the ring rule says, and a formation flying as one shape to a nav point
// while it loses a member.
#include "tools/qel-lab/lab/formationscenarios.h"

#include <algorithm>
#include <cmath>

#include "game/behaviour/belong.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// Ships and formations saved and loaded as a whole world.
class FormationWorld : public LabShipWorld {
public:
    explicit FormationWorld(int32_t seed) : LabShipWorld(seed) {
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        cssNavPoint::iNavPointCounter = 0;
        vResetCustomFormations();
        vCreateFormationDefinitions();
        fighter.engine.fRotSpeed = 4.0f;
        fighter.engine.fRotThrust = 1.0f;
        world.bFeedSound = false;
        navModel.name = "nav";
        navModel.fRadius = 5.0f;
    }
    cssBodyModel navModel;
    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&model, &navModel};
        c.unitTypes = {const_cast<cssUnitType*>(&fighter.type)};
        return c;
    }
    bool bSave(cssStream& s) const override { return Lab_bSaveWorld(s, world, Catalogue()); }
    bool bLoad(cssStream& s) override {
        world.vClear();
        ships.clear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        return bFindAgain(s);
    }
    // The scenario's own bodies again, by their saved places.
    virtual bool bFindAgain(cssStream& s) = 0;
};

// Where the ring rule puts member i of n-slot rows (from the table and the
// radii alone): its offset in the formation's frame.
std::vector<D3DVECTOR> RingRule(int shape, const std::vector<float>& radii, float factor) {
    const FormationTableRow& row = FormationTable()[static_cast<size_t>(shape)];
    const int n = static_cast<int>(row.slots.size()), p = row.iSpecials, L = n - p;
    float R = 0.0f;
    for (int i = 0; i < n && i < static_cast<int>(radii.size()); ++i) R = std::max(R, radii[static_cast<size_t>(i)]);
    std::vector<D3DVECTOR> out;
    std::vector<float> dist;
    for (int i = 0; i < static_cast<int>(radii.size()); ++i) {
        const int slot = i < n ? i : p + (i - p) % L;
        D3DVECTOR v = *row.slots[static_cast<size_t>(slot)];
        const bool zero = v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
        float d;
        if (i < n) {
            d = zero ? 0.0f : (R + radii[static_cast<size_t>(i)]) * factor;
        } else {
            d = dist[static_cast<size_t>(i - L)] +
                factor * (radii[static_cast<size_t>(i)] + radii[static_cast<size_t>(i - L)]);
        }
        if (zero) v = D3DVECTOR(0.0f, 0.0f, 1.0f);
        fNormalize(v);
        dist.push_back(d);
        out.push_back(v * d);
    }
    return out;
}

// --- formation-shapes: every shape with 7 and 20 members -------------------------------------------

class ShapesScenario : public LabScenarioGround, public FormationWorld {
public:
    std::vector<cssFormation*> formations;  // shape s with 7 members at 2s, with 20 at 2s + 1
    std::string sLayout;                    // the first layout that broke the ring rule
    static constexpr float kGap = 60000.0f;  // between the formations' places

    ShapesScenario() : LabScenarioGround(17), FormationWorld(17) {
        // The custom rows carry shapes of their own (a row of zero vectors
        // puts the first ring at the centre).
        D3DVECTOR one[kCustomFormationSlots] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        bSetCustomFormation(FORMATION_CUSTOM1, one, 5, 1);
        vCreateFormationDefinitions();
        // Each formation stands alone at a place of a square grid whose places
        // are farther apart (x-z) than the collision range: its members'
        // lists hold only their own formation.
        const int groups = 2 * FORMATION_COUNT;
        int columns = 1;
        while (columns * columns < groups) ++columns;
        const int rows = (groups + columns - 1) / columns;
        for (int shape = 0; shape < FORMATION_COUNT; ++shape) {
            for (int k = 0; k < 2; ++k) {
                const int n = k == 0 ? 7 : 20;
                const int group = 2 * shape + k;
                const D3DVECTOR centre(
                    kGap * (static_cast<float>(group % columns) - 0.5f * static_cast<float>(columns - 1)), 0.0f,
                    kGap * (static_cast<float>(group / columns) - 0.5f * static_cast<float>(rows - 1)));
                std::vector<cssBodyTransform*> members;
                for (int i = 0; i < n; ++i) {
                    const D3DVECTOR at = centre + D3DVECTOR(static_cast<float>(i % 5) * 40.0f - 80.0f,
                                                            static_cast<float>(i / 5) * 40.0f - 60.0f, -200.0f);
                    members.push_back(pAdd(fighter, 0, at, at + D3DVECTOR(0, 0, 1)));
                }
                formations.push_back(new cssFormation(0, shape, centre, centre + D3DVECTOR(0, 0, 1), members, 0));
            }
        }
        sLayout = LayoutFault();
    }
    ~ShapesScenario() override { vResetCustomFormations(); }

    // Each member's slot against the ring rule worked out from the table.
    std::string LayoutFault() const {
        for (const cssFormation* f : formations) {
            std::vector<float> radii;
            for (cssBodyTransform* m : f->pGetMembers()) radii.push_back(m->fRadiusMax);
            if (f->iFormation == FORMATION_NONE) continue;  // keeps the places the members had
            const std::vector<D3DVECTOR> expected = RingRule(f->iFormation, radii, f->fRadiusFactor);
            for (int i = 0; i < f->iMemberCount(); ++i) {
                const cssSlotKeeper* k = f->pGetSlotKeeper(f->pGetMember(i));
                if (!k) return LabFormat("shape %.0f: member %.0f holds no belong command", f->iFormation, i);
                const float off = Magnitude(k->Slot().rOffset() - expected[static_cast<size_t>(i)]);
                if (off > 1e-2f)
                    return LabFormat("shape %.0f, %.0f members: member %.0f is off its ring-rule slot by %g",
                                     f->iFormation, f->iMemberCount(), off) +
                           " (member " + std::to_string(i) + ")";
            }
        }
        return {};
    }

    bool bSave(cssStream& s) const override {
        if (!FormationWorld::bSave(s)) return false;
        s << " nbFormations: " << static_cast<int32_t>(formations.size()) << "\n";
        for (const cssFormation* f : formations) s << " " << Lab_iBodyIndex(f);
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bFindAgain(cssStream& s) override {
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n != static_cast<int32_t>(formations.size())) return false;
        for (cssFormation*& f : formations) {
            int32_t i = -1;
            s >> i;
            f = dynamic_cast<cssFormation*>(Lab_pBodyAt(i));
            if (!f) return false;
        }
        Lab_vQueueUnheldDestroyed();
        return !s.bFailed();
    }

    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (!sLayout.empty()) return sLayout;
        if (std::string now = LayoutFault(); !now.empty()) return now;
        // Once settled, every member stands on its slot.
        if (ticks < 600) return {};
        for (const cssFormation* f : formations) {
            if (f->bDestroyed) return LabFormat("the formation of shape %.0f dissolved", f->iFormation);
            for (int i = 0; i < f->iMemberCount(); ++i) {
                auto* k = dynamic_cast<cssCommandOrbit*>(f->pGetBelongCommand(f->pGetMember(i)));
                if (!k) return "a member lost its orbit command";
                const float d = Magnitude(k->rGoal() - f->pGetMember(i)->TranslationVector);
                if (d > 1.0f)
                    return LabFormat("shape %.0f: a member stands %.2f from its slot after %.0f ticks", f->iFormation,
                                     d, ticks);
            }
        }
        return {};
    }
};

// --- formation-fly: a formation of ten flies to a nav point and loses member 2 ----------------------

class FlyScenario : private LabScenarioGround, public FormationWorld {
public:
    static constexpr int kRemoveAt = 200;
    static constexpr float kLookTolerance = 1e-3f;
    cssFormation* formation = nullptr;  // held by formationRef: never dissolves while members fly
    BodyRef<cssBodyTransform> formationRef;
    BodyRef<cssBodyTransform> navRef;  // counted: the point stays readable once it went
    std::vector<cssShip*> crew;
    // The game's interface shows the waypoints it marks; so does the lab.
    struct ShownWaypoints : WaypointDisplay {
        bool bShowsWaypoints() override { return true; }
    } shown;
    qel::Installed<WaypointDisplay>::Scope shownScope{&shown};
    std::vector<int32_t> orderAfterRemoval;  // crew indices of the members after the removal
    float fWorstGap = 0.0f;                   // a member's largest distance from its slot once settled
    float fWorstLook = 0.0f;                  // the largest 1 - cos of a member's angle off the formation's heading
    int iArrived = -1;
    float fStopDistance = 0.0f;  // where the move command stops: both radii times 2.8

    FlyScenario() : LabScenarioGround(23), FormationWorld(23) {
        for (int i = 0; i < 10; ++i) {
            const D3DVECTOR at(static_cast<float>(i % 5) * 60.0f - 120.0f, static_cast<float>(i / 5) * 60.0f, 0.0f);
            crew.push_back(pAdd(fighter, 0, at, at + D3DVECTOR(0, 0, 1)));
        }
        formation = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 30, 0), D3DVECTOR(0, 30, 1),
                                     std::vector<cssBodyTransform*>(crew.begin(), crew.end()), 0);
        auto* nav = new cssNavPoint(0, &navModel, nullptr, 0, D3DVECTOR(300, 100, 5000), D3DVECTOR(300, 100, 5001));
        nav->bNavPointVisible = 1;
        formationRef.vSet(formation);
        navRef.vSet(nav);
        formation->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    }

    void vTick() override {
        if (world.iUpdateCounter == kRemoveAt) {
            formation->bRemoveMember(crew[2]);
            orderAfterRemoval.clear();
            for (cssBodyTransform* m : formation->pGetMembers()) {
                auto it = std::find(crew.begin(), crew.end(), m);
                orderAfterRemoval.push_back(it == crew.end() ? -1 : static_cast<int32_t>(it - crew.begin()));
            }
        }
        world.vTick();
    }
    void vObserve(int ticks) override {
        if (iArrived < 0 && formation->iMissionCount() > 0 && formation->pGetMission(0)->iType == MISSION_FREE) {
            iArrived = ticks;
            const cssBodyTransform* nav = navRef.get();
            fStopDistance = ((nav ? nav->fRadiusMax : 0.0f) + formation->fRadiusMax) * 2.8f + 1.0f;
        }
        // Settled ticks: past the gathering and away from the removal's shuffle.
        const bool settled = ticks >= 150 && !(ticks >= kRemoveAt && ticks < kRemoveAt + 150);
        if (!settled) return;
        for (int i = 0; i < formation->iMemberCount(); ++i) {
            auto* k = dynamic_cast<cssCommandOrbit*>(formation->pGetBelongCommand(formation->pGetMember(i)));
            if (!k) {
                fWorstGap = 1e9f;
                continue;
            }
            fWorstGap = std::max(fWorstGap, Magnitude(k->rGoal() - formation->pGetMember(i)->TranslationVector));
            // Members look the formation's way.
            const float look = fDotProduct(rMatrixRow(formation->pGetMember(i)->RotationMatrix, 2),
                                           rMatrixRow(formation->RotationMatrix, 2));
            fWorstLook = std::max(fWorstLook, 1.0f - look);
        }
    }

    bool bSave(cssStream& s) const override {
        if (!FormationWorld::bSave(s)) return false;
        s << " formation: " << Lab_iBodyIndex(formation) << " nav: " << Lab_iBodyIndex(navRef.get()) << "\n";
        s << " crew:";
        for (const cssShip* c : crew) s << " " << Lab_iBodyIndex(c);
        s << "\n nbOrder: " << static_cast<int32_t>(orderAfterRemoval.size());
        for (int32_t i : orderAfterRemoval) s << " " << i;
        s << "\n fWorstGap: " << fWorstGap << " fWorstLook: " << fWorstLook << " iArrived: " << static_cast<int32_t>(iArrived)
          << " fStopDistance: " << fStopDistance << "\n";
        return !s.bWriteFailed();
    }
    bool bFindAgain(cssStream& s) override {
        int32_t f = -1, n = -1, count = 0;
        s >> f >> n;
        formation = dynamic_cast<cssFormation*>(Lab_pBodyAt(f));
        formationRef.vSet(formation);
        navRef.vSet(Lab_pBodyAt(n));
        for (cssShip*& c : crew) {
            int32_t i = -1;
            s >> i;
            c = dynamic_cast<cssShip*>(Lab_pBodyAt(i));
            if (!c) return false;
        }
        s >> count;
        if (s.bFailed() || !formation || count < 0 || count > 10) return false;
        orderAfterRemoval.assign(static_cast<size_t>(count), -1);
        for (int32_t& i : orderAfterRemoval) s >> i;
        int32_t arrived = -1;
        s >> fWorstGap >> fWorstLook >> arrived >> fStopDistance;
        iArrived = arrived;
        ships.assign(crew.begin(), crew.end());
        Lab_vQueueUnheldDestroyed();
        return !s.bFailed();
    }

    std::string Check(int ticks) const override {
        if (ticks > kRemoveAt) {
            const std::vector<int32_t> expected = {0, 1, 5, 3, 4, 8, 6, 7, 9};
            if (orderAfterRemoval != expected) return "removing member 2 did not give m0 m1 m5 m3 m4 m8 m6 m7 m9";
            if (crew[2]->pGetParent() || formation->pGetMemberMission(crew[2])) return "member 2 still belongs";
        }
        // No member leaves its slot by more than one and a half times its own
        // radius (6): a steered member trails its slot a little while the
        // formation speeds up or turns.
        if (fWorstGap > 9.0f) return LabFormat("a member strayed %.2f from its slot in flight", fWorstGap);
        // ... and looks the formation's way (within about two degrees).
        if (fWorstLook > kLookTolerance)
            return LabFormat("a member looked %.4f (1 - cos) off the formation's heading", fWorstLook);
        if (ticks >= 1500) {
            if (iArrived < 0) return LabFormat("the formation has not arrived after %.0f ticks", ticks);
            const float d = Magnitude(formation->TranslationVector - D3DVECTOR(300, 100, 5000));
            if (d > fStopDistance + 1.0f)
                return LabFormat("the formation stopped %.1f from the nav point (stop %.1f)", d, fStopDistance);
            const auto* nav = dynamic_cast<const cssNavPoint*>(navRef.get());
            if (nav && !nav->bDestroyed) return "the nav point stayed when the formation no longer used it";
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeFormationShapes() { return std::make_unique<ShapesScenario>(); }
std::unique_ptr<LabScenario> LabMakeFormationFly() { return std::make_unique<FlyScenario>(); }
