// The scenarios of orbits and joins: fighters join formations by both join
// procedures (one formation with a ranked list, one snapping), a formation
// destroyed while bodies fly in; ships orbit a planet after a move-to and
// in the two snapped orbit types.
#include "tools/qel-lab/lab/orbitscenarios.h"

#include <algorithm>
#include <cmath>

#include "game/behaviour/belong.h"
#include "game/behaviour/joinformation.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// Ships, formations and a planet saved and loaded as a whole world.
class OrbitWorld : public LabShipWorld {
public:
    // The catalogue lists this model by its address for both scenarios, though only the orbit
    // scenario builds a body with it.
    cssBodyModel planetModel;

    explicit OrbitWorld(int32_t seed) : LabShipWorld(seed) {
        // This constructor runs before those of the two scenarios, so the resets of the shared
        // counters and formation definitions come before any body they add. A world made later in
        // the same process then numbers its formations as the first one did.
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        vResetCustomFormations();
        vCreateFormationDefinitions();
        fighter.engine.fRotSpeed = 4.0f;
        fighter.engine.fRotThrust = 1.0f;
        world.bFeedSound = false;
        planetModel.name = "planet";
        planetModel.fRadius = 300.0f;
    }
    // bSave and bLoad must pass the same lists, so both take them from here. The const_cast is
    // needed because this method is const while the list holds pointers to non-const types.
    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&model, &planetModel};
        c.unitTypes = {const_cast<cssUnitType*>(&fighter.type)};
        return c;
    }
    // The world goes first and the watched bodies follow as indices into it, since pointers mean
    // nothing after a reload. bLoad reads the values back in exactly this order.
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbKept: " << static_cast<int32_t>(kept.size());
        for (const cssHandle<cssBodyTransform>& b : kept) s << " " << Lab_iBodyIndex(b.pGet());
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        world.vClear();
        // The entries belong to the ships of the world just cleared, so they go with it.
        ships.clear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t n = 0;
        s >> n;
        // The constructor has already sized kept, 19 entries for the joins and 4 for the orbits,
        // and loading only rebinds them in place. Another count means the save does not fit this
        // scenario.
        if (s.bFailed() || n != static_cast<int32_t>(kept.size())) return false;
        for (cssHandle<cssBodyTransform>& b : kept) {
            int32_t i = -1;
            s >> i;
            // A negative index restores an empty slot, such as that of formation S before it is
            // made.
            b.vSet(i < 0 ? nullptr : dynamic_cast<cssBodyTransform*>(Lab_pBodyAt(i)));
        }
        Lab_vQueueUnheldDestroyed();
        return !s.bFailed();
    }

protected:
    // The bodies the scenario watches, in a fixed order (weak: null once deleted).
    std::vector<cssHandle<cssBodyTransform>> kept;
    // A null body still takes a slot, so the positions that later lookups compute stay right. The
    // slot can be filled afterwards with vSet, as formation S is.
    void vKeep(cssBodyTransform* b) {
        kept.emplace_back();
        kept.back().vSet(b);
    }
    // An index past the end and a body since deleted both give null, so callers need one test for
    // either.
    cssBodyTransform* pKept(size_t i) const { return i < kept.size() ? kept[i].pGet() : nullptr; }
};

// Gives null if either argument is null, if the body has no belong command in f, or if that
// command is no orbit command.
cssCommandOrbit* pBelong(const cssFormation* f, cssBodyTransform* b) {
    return f && b ? dynamic_cast<cssCommandOrbit*>(f->pGetBelongCommand(b)) : nullptr;
}

// --- formation-join ---------------------------------------------------------------------------------

// Formation R joins five fighters by the new procedure, its ranked list
// deciding the order they bind in; O joins four by the old procedure; S joins
// three with formation snapping on (from tick kSnapFrom); D is destroyed
// while its three are on their way.
class JoinScenario : public LabScenarioGround, public OrbitWorld {
public:
    // Compared with the world's update counter. Check judges S from tick 1700, which leaves its
    // joiners 800 ticks to reach their slots.
    static constexpr int kSnapFrom = 900;
    static constexpr int kDestroyAt = 40;
    // These values index the centres and the counts and fix the order in kept, so a new formation
    // needs an entry in each of those tables.
    enum { R, O, S, D, kFormations };
    // The setting is global to the process. It is copied in the initialiser list, before the
    // constructor body sets it to 0, and the destructor puts it back.
    int iSnappedBefore;
    std::vector<int32_t> rankedIds;  // R's ranked list when first seen (body ids)
    std::vector<int32_t> boundIds;   // R's members in the order they bound
    int32_t bSawCountsUp = 0;

    JoinScenario() : LabScenarioGround(31), OrbitWorld(31), iSnappedBefore(g_Settings.Bodies.formation_snapped) {
        g_Settings.Bodies.formation_snapped = 0;
        const D3DVECTOR centres[kFormations] = {{0, 0, 0}, {4000, 0, 0}, {0, 4000, 0}, {4000, 4000, 0}};
        const int counts[kFormations] = {5, 4, 3, 3};
        // Each pass keeps the formation and then its joiners, which puts R at 0, O at 6, S at 11
        // and D at 15. iFormationAt and Joiners rely on this layout.
        for (int k = 0; k < kFormations; ++k) {
            // S is made when its joiners set out (an empty formation dissolves).
            auto* f = k == S ? nullptr
                             : new cssFormation(0, FORMATION_ARROW, centres[k], centres[k] + D3DVECTOR(0, 0, 1), {}, 0);
            vKeep(f);
            std::vector<cssBodyTransform*> joiners;
            for (int i = 0; i < counts[k]; ++i) {
                // The joiners start staggered behind the centre: the first at (-180, 0, -900) from
                // it, the second at (-90, 70, -940), the fifth at (180, 0, -1060).
                const D3DVECTOR at = centres[k] + D3DVECTOR(static_cast<float>(i) * 90.0f - 180.0f,
                                                            static_cast<float>(i % 2) * 70.0f, -900.0f - 40.0f * i);
                joiners.push_back(pAdd(fighter, 0, at, at + D3DVECTOR(0, 0, 1)));
            }
            if (k == R) f->vSetMembers(joiners);  // ranked into slots as they gather
            // S's joiners are only placed here and get their order at kSnapFrom. The 1 picks the
            // old procedure and goes to O alone.
            if (k != S) vSend(f, joiners, k == O ? 1 : 0);
            for (cssBodyTransform* b : joiners) vKeep(b);
        }
    }
    ~JoinScenario() override { g_Settings.Bodies.formation_snapped = iSnappedBefore; }

    // Null for S before it is made and for a formation already deleted, so callers test the
    // result.
    cssFormation* F(int k) const { return dynamic_cast<cssFormation*>(pKept(static_cast<size_t>(iFormationAt(k)))); }
    // Adds one formation and its joiners for each k passed over: for S that is (1 + 5) + (1 + 4) =
    // 11. The counts must match those in the constructor and in Joiners.
    static int iFormationAt(int k) {
        const int counts[kFormations] = {5, 4, 3, 3};
        int at = 0;
        for (int i = 0; i < k; ++i) at += 1 + counts[i];
        return at;
    }
    // Keeps one entry per joiner in the order of creation, with null for a body that is gone.
    std::vector<cssBodyTransform*> Joiners(int k) const {
        const int counts[kFormations] = {5, 4, 3, 3};
        std::vector<cssBodyTransform*> out;
        for (int i = 0; i < counts[k]; ++i) out.push_back(pKept(static_cast<size_t>(iFormationAt(k) + 1 + i)));
        return out;
    }
    static void vSend(cssFormation* f, const std::vector<cssBodyTransform*>& bodies, int useOld) {
        for (cssBodyTransform* b : bodies)
            b->prGiveMission(MISSION_JOINFORMATION, f, f, cssTargetArg::Int(useOld));
    }

    void vTick() override {
        const int t = world.iUpdateCounter;
        // Set anew every tick from the world's counter instead of being saved. A world reloaded
        // past tick 900 with its counter restored has snapping on again from its first tick.
        g_Settings.Bodies.formation_snapped = t >= kSnapFrom ? 1 : 0;
            // The formation is made, put in its waiting slot and given its joiners before the
            // world ticks, so it does not meet that tick without join orders and dissolve. The
            // centre repeats the constructor's entry for S.
            if (t == kSnapFrom) {
            const D3DVECTOR centre(0, 4000, 0);
            auto* f = new cssFormation(0, FORMATION_ARROW, centre, centre + D3DVECTOR(0, 0, 1), {}, 0);
            kept[static_cast<size_t>(iFormationAt(S))].vSet(f);
            vSend(f, Joiners(S), 0);
        }
        if (t == kDestroyAt)
            if (cssFormation* d = F(D)) d->bDestroy(true);
        world.vTick();
    }

    void vObserve(int) override {
        cssFormation* r = F(R);
        if (!r) return;
        // Taken once, and only when all five are ranked, so that a list still filling up is not
        // mistaken for the final order.
        if (rankedIds.empty() && !r->ranked.empty() && r->ranked.size() == 5) {
            for (const cssBodyTransform* b : r->ranked) rankedIds.push_back(b ? b->iBodyTransformId : -1);
        }
        // The length of boundIds marks how many members are already noted: with two noted and
        // three bound, only member 2 is read. This gives the binding order as long as new members
        // are added at the end.
        for (int i = static_cast<int>(boundIds.size()); i < r->iMemberCount(); ++i)
            boundIds.push_back(r->pGetMember(i)->iBodyTransformId);
        // Stays set once seen. Check later wants the counts back at 0, which would also hold if no
        // order had ever been counted.
        for (int k : {R, O})
            if (F(k) && F(k)->iJoiningCount > 0) bSawCountsUp = 1;
    }

    // What was observed is saved along with the world, because a run resumed late cannot see the
    // ranking and binding of the early ticks again.
    bool bSave(cssStream& s) const override {
        if (!OrbitWorld::bSave(s)) return false;
        auto list = [&s](const std::vector<int32_t>& v) {
            s << " n: " << static_cast<int32_t>(v.size());
            for (int32_t i : v) s << " " << i;
            s << "\n";
        };
        list(rankedIds);
        list(boundIds);
        s << " bSawCountsUp: " << bSawCountsUp << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!OrbitWorld::bLoad(s)) return false;
        auto list = [&s](std::vector<int32_t>& v) {
            int32_t n = 0;
            s >> n;
            // At most five ids are expected in a list. The limit keeps a damaged count from sizing
            // the vector.
            if (s.bFailed() || n < 0 || n > 64) return false;
            v.assign(static_cast<size_t>(n), 0);
            for (int32_t& i : v) s >> i;
            return !s.bFailed();
        };
        // The && chain reads in the order bSave wrote and stops at the first failure.
        return list(rankedIds) && list(boundIds) && !(s >> bSawCountsUp).bFailed();
    }

    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        // A formation already deleted counts as destroyed too. The two ticks beyond kDestroyAt
        // give the destruction time to show.
        if (ticks > kDestroyAt + 2 && F(D) && !F(D)->bDestroyed) return "formation D outlived its destruction";
        if (ticks > kDestroyAt + 2)
            for (cssBodyTransform* b : Joiners(D))
                if (b && b->pGetCurrentCommand() && b->pGetCurrentCommand()->iType == COMMAND_JOINFORMATION)
                    return "a body still flies to the destroyed formation";
        // Up to here only D is judged, as the other formations may still be gathering.
        if (ticks < 1700) return {};
        if (!bSawCountsUp) return "no join order ever counted on its formation";
        for (int k : {R, O, S}) {
            const cssFormation* f = F(k);
            if (!f || f->bDestroyed) return LabFormat("formation %.0f dissolved", k);
            if (f->iJoiningCount != 0) return LabFormat("formation %.0f still counts %.0f join orders", k, f->iJoiningCount);
            const std::vector<cssBodyTransform*> joiners = Joiners(k);
            if (f->iMemberCount() != static_cast<int>(joiners.size()))
                return LabFormat("formation %.0f holds %.0f members", k, f->iMemberCount());
            for (cssBodyTransform* b : joiners) {
                cssCommandOrbit* belong = pBelong(f, b);
                if (!belong) {
                    std::string why = LabFormat("a member of formation %.0f has no belong command (members %.0f, joining %.0f)", k, f->iMemberCount(), f->iJoiningCount);
                    // For each joiner, its current command and its distance from the formation's
                    // centre; "-" means no command and -1 no body.
                    for (cssBodyTransform* j : joiners) why += " " + std::string(j && j->pGetCurrentCommand() ? j->pGetCurrentCommand()->pGetName() : "-") + "@" + std::to_string(j ? Magnitude(j->TranslationVector - f->TranslationVector) : -1.0f);
                    why += " | members:";
                    for (cssBodyTransform* m : f->pGetMembers()) why += " " + std::to_string(m->iBodyTransformId);
                    why += " joiners:";
                    for (cssBodyTransform* j : joiners) why += " " + std::to_string(j->iBodyTransformId) + "/" + std::to_string(j->iMissionCount()) + (j->pGetMission(0) ? j->pGetMission(0)->pGetName() : "");
                    return why;
                }
                const float gap = Magnitude(belong->rGoal() - b->TranslationVector);
                // A snapped member must sit on its slot almost exactly, while one that flies there
                // under its own engine may be up to 6 units off.
                if (gap > (k == S ? 0.01f : 6.0f))
                    return LabFormat("a member of formation %.0f stands %.2f off its slot", k, gap);
                if (k == S && belong->iType != COMMAND_ORBIT_POSsnap_FACEsnap)
                    return "a snapped join did not end in a snapped belong command";
                // Having the belong command is not enough: it must be the one the body is carrying
                // out.
                if (b->pGetCurrentCommand() != belong) return "a member does not keep its slot";
            }
        }
        // Tested before the comparison, so that a missing ranking is reported as such and not as a
        // wrong binding order.
        if (rankedIds.size() != 5) return "formation R never ranked its five joiners";
        if (boundIds != rankedIds) return "the ranked joiners did not bind in rank order";
        return {};
    }
};

// --- orbit ----------------------------------------------------------------------------------------

// A fighter moves to a turned planet and then orbits it (the orbit refitted
// once, where it arrived); two fighters ride the two snapped orbit types.
class OrbitScenario : public LabScenarioGround, public OrbitWorld {
public:
    int iRefitTick = -1;       // the tick the move-to's orbit took over
    int iRefits = 0;           // times the orbit's frame was seen refitted
    float fArrivalRadius = 0.0f;
    // Covers the whole run and must stay exactly 0. A rider without an orbit command sets it to
    // 1e9, which fails the same test in Check.
    float fWorstSnap = 0.0f;   // the largest distance of a snapped rider from its orbit point
    D3DVECTOR rLastAngles{0.0f, 0.0f, 0.0f};
    // Starts at 1 and is cleared for good by the first tick on which a rider shows no turn.
    int32_t bTurning = 1;      // every snapped rider turned about the planet each tick

    OrbitScenario() : LabScenarioGround(37), OrbitWorld(37) {
        // The planet faces along +x while the fighters face along +z, so its frame is turned
        // against theirs. It borrows the fighter's type but has its own model of radius 300.
        cssShip* planet = world.pAddShip(&planetModel, &fighter.type, 1, D3DVECTOR(0, 0, 3000), D3DVECTOR(1, 0, 3000));
        // A ship standing in for a planet: the bodies about it do not collide with it.
        planet->IsCollidable = 0;
        ships.push_back(planet);
        vKeep(planet);
        cssShip* mover = pAdd(fighter, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        vKeep(mover);
        // No orbit is ordered here: the one vObserve waits for has to come out of the move-to
        // itself.
        mover->prGiveMission(MISSION_MOVETO, planet, planet);
        // The riders start at 900 and 700 from the planet's centre, on different axes, and turn
        // about y in opposite senses.
        for (int type : {MISSION_ORBIT_POSsnap_FACEno, MISSION_ORBIT_POSsnap_FACEsnap}) {
            const D3DVECTOR at = type == MISSION_ORBIT_POSsnap_FACEno ? D3DVECTOR(900, 0, 3000) : D3DVECTOR(0, 700, 3000);
            cssShip* rider = pAdd(fighter, 0, at, at + D3DVECTOR(0, 0, 1));
            vKeep(rider);
            cssOrbit tmpl(0, 0, -1.0f);
            tmpl.vSetAngularSpeed(0.0f, type == MISSION_ORBIT_POSsnap_FACEno ? 0.004f : -0.003f, 0.0f);
            rider->prGiveMission(type, planet, planet, cssTargetArg::Orbit(&tmpl));
        }
    }

    // The indices follow the vKeep calls in the constructor: planet 0, mover 1, riders 2 and 3.
    cssBodyTransform* Planet() const { return pKept(0); }
    cssBodyTransform* Mover() const { return pKept(1); }

    void vObserve(int ticks) override {
        // The cast gives null while the mover still flies its move-to, so the first success marks
        // the arrival.
        if (auto* o = dynamic_cast<cssCommandOrbit*>(Mover()->pGetCurrentCommand())) {
            if (iRefitTick < 0) {
                iRefitTick = ticks;
                // Where the mover stood when the orbit took over.
                fArrivalRadius = Magnitude(Mover()->TranslationVector - Planet()->TranslationVector);
                rLastAngles = o->RotationVector;
                // The first refit has already happened when the orbit is first seen, so it is
                // recognised by its result: a frame not relative to the reference and 0.0005
                // radians a tick, about 0.00008 of a turn. The comparison is exact, and anything
                // else starts the count at 0.
                iRefits = o->bIsRefRelative == 0 && o->fTurnInc == 0.0005f / 6.2831855f ? 1 : 0;
            } else if (o->fTurnDone == 0.0f) {
                ++iRefits;  // counted turns start again only when refitted
            }
        }
        for (size_t i = 2; i < 4; ++i) {
            cssBodyTransform* b = pKept(i);
            auto* o = b ? dynamic_cast<cssCommandOrbit*>(b->pGetCurrentCommand()) : nullptr;
            if (!o) {
                fWorstSnap = 1e9f;
                continue;
            }
            fWorstSnap = std::max(fWorstSnap, Magnitude(o->rGoal() - b->TranslationVector));
            if (o->fTurnDone <= 0.0f) bTurning = 0;
        }
    }

    bool bSave(cssStream& s) const override {
        if (!OrbitWorld::bSave(s)) return false;
        s << " iRefitTick: " << static_cast<int32_t>(iRefitTick) << " iRefits: " << static_cast<int32_t>(iRefits)
          << " fArrivalRadius: " << fArrivalRadius << " fWorstSnap: " << fWorstSnap << " bTurning: " << bTurning
          << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!OrbitWorld::bLoad(s)) return false;
        // The two counters are plain int members, so they pass through int32_t here just as bSave
        // casts them.
        int32_t refit = 0, refits = 0;
        s >> refit >> refits >> fArrivalRadius >> fWorstSnap >> bTurning;
        iRefitTick = refit;
        iRefits = refits;
        return !s.bFailed();
    }

    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (fWorstSnap != 0.0f) return LabFormat("a snapped rider stood %g off its orbit point", fWorstSnap);
        if (ticks > 5 && !bTurning) return "a snapped rider did not turn about the planet";
        if (ticks < 1200) return {};
        if (iRefitTick < 0) return "the move-to never reached its orbit";
        // 0 means the refit never showed, 2 or more that the orbit was started over after the
        // arrival.
        if (iRefits != 1) return LabFormat("the move-to's orbit was refitted %.0f times", iRefits);
        auto* o = dynamic_cast<cssCommandOrbit*>(Mover()->pGetCurrentCommand());
        if (!o) return "the mover left its orbit";
        // The orbit starts where the mover stood when it arrived.
        if (std::fabs(o->fGetDistance() - fArrivalRadius) > 1.0f)
            return LabFormat("the move-to's orbit has radius %.1f, but the mover arrived %.1f from the planet",
                             o->fGetDistance(), fArrivalRadius);
        // The orbit's own radius must match the arrival within 1, but the mover flies after its
        // orbit point and gets 60 either way: after arriving at 500 it may be between 440 and 560.
        const float d = Magnitude(Mover()->TranslationVector - Planet()->TranslationVector);
        if (d < fArrivalRadius - 60.0f || d > fArrivalRadius + 60.0f)
            return LabFormat("the mover orbits at %.1f, not the %.1f it arrived at", d, fArrivalRadius);
        return {};
    }
};

}  // namespace

// The scenario classes are local to this source, so these two functions are the way to make them;
// the caller owns the result.
std::unique_ptr<LabScenario> LabMakeFormationJoin() { return std::make_unique<JoinScenario>(); }
std::unique_ptr<LabScenario> LabMakeOrbit() { return std::make_unique<OrbitScenario>(); }
