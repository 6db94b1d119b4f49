// group-attack: seven fighters of one player fly as one group; the group is
// sent against three enemy fighters. Its owner cuts it into attack groups of
// three (the combat value 1 times the doctrine's group attack value 3): the
// group keeps its first three members and the rest join new groups of
// three and one. The three groups get the whole target list, each starting
// on its own target (groups of three units, one target apart), and every
// group attacks as one, with the whole list from its own first target on.
// The enemy fighters sit still and do not fight back; the groups close in
// at their alert speed, each member turned on its group's target, and every
// target is destroyed before tick 300: a group whose target falls turns on
// the next one of its list.
#include "tools/qel-lab/lab/groupattackscenario.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/tables/combat.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr int kGroupAttackCrew = 7;
constexpr int kGroupAttackTargets = 3;

class GroupAttackScenario : public LabScenario {
public:
    // The world's shared objects first: the world is a scenario file's,
    // under the sky of the loaded world definition.
    LabGameObjects objects{23};
    ArmedTypes types;
    WorldHarness world;
    std::vector<cssHandle<cssBodyTransform>> crew, targets;
    std::vector<int32_t> savedCombat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};
    // What was seen once the group was split: the groups' sizes in the
    // order the owner made them, and the target each group's list starts on.
    int32_t iSplitAt = -1;
    std::vector<int32_t> sizes, firsts;
    int32_t bListsRotated = 1;
    int32_t iAttackingGroups = 0, iTargetsLost = 0;

    GroupAttackScenario() : world(2, 23, WorldHarness::ScenarioWorld{}) {
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        world.bFeedSound = false;
        vCreateFormationDefinitions();
        vSetGroupValues();
        std::vector<cssBodyTransform*> group;
        for (int i = 0; i < kGroupAttackCrew; ++i) {
            const D3DVECTOR at(60.0f * static_cast<float>(i) - 180.0f, 0.0f, 0.0f);
            cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, 0, at, at + D3DVECTOR(0, 0, 1));
            vPrepare(s);
            vKeep(crew, s);
            group.push_back(s);
        }
        std::vector<cssWorldTransform*> list;
        for (int i = 0; i < kGroupAttackTargets; ++i) {
            const D3DVECTOR at(600.0f * static_cast<float>(i - 1), 0.0f, 900.0f);
            cssShip* t = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, at, D3DVECTOR(0, 0, 0));
            vPrepare(t);
            vKeep(targets, t);
            list.push_back(t);
        }
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), group, 0);
        f->prGiveMission(MISSION_ATTACK, list[0], list[0], cssTargetArg::Objects(list.data(), list.size()), 1, 1);
    }
    ~GroupAttackScenario() override {
        world.vClear();
        std::copy(savedCombat.begin(), savedCombat.end(), g_aiCombatTable);
    }

    // Every player's doctrine table asks for groups of three times the
    // combat value, and a fighter against a fighter is worth 1.
    void vSetGroupValues() {
        for (int p = 0; p < world.players.iCount(); ++p)
            for (float& v : world.players[p].afGroupAttackValue) v = 3.0f;
        const cssUnitType& t = types.fighter.type;
        g_aiCombatTable[uTypePairCell(t.iCategory, t.iIndex, t.iCategory, t.iIndex)] = 1;
    }
    // Seen by both sides; no doctrine of its own (the group decides).
    static void vPrepare(cssShip* s) {
        s->iFogowar = 0xFFFFFFFFu;
        s->pComputer->iDoctrine = DOCTRINE_NONE;
    }
    static void vKeep(std::vector<cssHandle<cssBodyTransform>>& list, cssBodyTransform* b) {
        list.emplace_back(cssHandle<cssBodyTransform>::Weak);
        list.back().vSet(b);
    }
    int iTargetIndex(const cssBodyTransform* b) const {
        for (size_t i = 0; i < targets.size(); ++i)
            if (b && targets[i].pGet() == b) return static_cast<int>(i);
        return -1;
    }

    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    // The groups of player 0 that hold an attack, in the order they were made.
    std::vector<cssFormation*> AttackGroups() const {
        std::vector<cssFormation*> out;
        for (cssFormation* f : cssFormation::AllFormations())
            if (f && !f->bDestroyed && f->iOwner == 0 && f->prFindMission(MISSION_ATTACK)) out.push_back(f);
        std::stable_sort(out.begin(), out.end(),
                         [](const cssFormation* a, const cssFormation* b) { return a->iFormationId < b->iFormationId; });
        return out;
    }

    // The groups attacking and the targets lost as the world stands.
    std::vector<cssFormation*> CountNow() {
        std::vector<cssFormation*> groups = AttackGroups();
        iAttackingGroups = static_cast<int32_t>(groups.size());
        int lost = 0;
        for (const auto& t : targets) lost += t.pGet() && !t.pGet()->bDestroyed ? 0 : 1;
        iTargetsLost = lost;
        return groups;
    }

    void vObserve(int ticks) override {
        const std::vector<cssFormation*> groups = CountNow();
        if (iSplitAt >= 0 || groups.size() < 2) return;
        // The split is seen once the members cut off have joined their groups.
        int members = 0;
        for (const cssFormation* f : groups) members += f->iMemberCount();
        if (members < kGroupAttackCrew) return;
        iSplitAt = ticks;
        for (const cssFormation* f : groups) {
            sizes.push_back(f->iMemberCount());
            const cssCommandAttack* a = cssCommandAttack::pFindActive(f);
            const int first = iTargetIndex(a ? a->prGetTarget(0) : nullptr);
            firsts.push_back(first);
            // The whole list, from the group's own first target on.
            if (!a || a->iTargetsNbr != kGroupAttackTargets) bListsRotated = 0;
            for (int k = 0; a && k < a->iTargetsNbr; ++k)
                if (iTargetIndex(a->prGetTarget(k)) != (first + k) % kGroupAttackTargets) bListsRotated = 0;
        }
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        for (const auto* list : {&crew, &targets}) {
            s << " nbBodies: " << static_cast<int32_t>(list->size()) << "\n";
            for (const auto& b : *list) s << " body: " << Lab_iBodyIndex(b.pGet()) << "\n";
        }
        s << " iSplitAt: " << iSplitAt << " bListsRotated: " << bListsRotated << " nbGroups: " << static_cast<int32_t>(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) s << " " << sizes[i] << " " << firsts[i];
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        crew.clear();
        targets.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        for (auto* list : {&crew, &targets}) {
            int32_t n = 0;
            s >> n;
            if (s.bFailed() || n < 0 || n > 64) return false;
            for (int32_t i = 0; i < n; ++i) {
                int32_t index = -1;
                s >> index;
                vKeep(*list, Lab_pBodyAt(index));
            }
        }
        int32_t groups = 0;
        s >> iSplitAt >> bListsRotated >> groups;
        if (s.bFailed() || groups < 0 || groups > 16) return false;
        sizes.assign(static_cast<size_t>(groups), 0);
        firsts.assign(static_cast<size_t>(groups), 0);
        for (int32_t i = 0; i < groups; ++i) s >> sizes[static_cast<size_t>(i)] >> firsts[static_cast<size_t>(i)];
        if (s.bFailed()) return false;
        vSetGroupValues();
        Lab_vQueueUnheldDestroyed();
        // A world loaded at the last tick is checked before any tick runs.
        CountNow();
        return true;
    }

    std::string Check(int ticks) const override {
        if (ticks >= 60 && iSplitAt < 0) return "the group was never cut into attack groups";
        if (iSplitAt < 0) return {};
        if (sizes != std::vector<int32_t>{3, 3, 1})
            return LabFormat("the attack groups hold %.0f, %.0f and %.0f fighters", sizes.size() > 0 ? sizes[0] : -1,
                             sizes.size() > 1 ? sizes[1] : -1, sizes.size() > 2 ? sizes[2] : -1);
        if (firsts != std::vector<int32_t>{0, 1, 2})
            return LabFormat("the attack groups start on targets %.0f, %.0f and %.0f", firsts[0], firsts[1], firsts[2]);
        if (!bListsRotated) return "an attack group's list is not the whole list from its own first target on";
        if (ticks >= 300 && iTargetsLost < kGroupAttackTargets)
            return LabFormat("%.0f of the %.0f targets were destroyed", iTargetsLost, kGroupAttackTargets);
        if (iAttackingGroups != 3 && iTargetsLost == 0)
            return LabFormat("%.0f groups attack, not three", iAttackingGroups);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeGroupAttack() { return std::make_unique<GroupAttackScenario>(); }
