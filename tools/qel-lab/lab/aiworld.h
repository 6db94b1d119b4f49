// What the lab's worlds of computer players share: the combat table's
// worth of the armed types, and a world of computer players of those types
// that saves what the world's save leaves out of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/bodies/navpoint.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/players/personality.h"
#include "game/tables/combat.h"
#include "game/world/testing/aibattle.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/racedesigns.h"
#include "game/world/testing/savedworld.h"
#include "game/world/worldservices.h"
#include "tools/qel-lab/lab/aiscenarios.h"
#include "tools/qel-lab/lab/lab.h"
#include "tools/qel-lab/lab/labgamedata.h"

// The lab's three personalities: aggressive, defensive, expansionist.
void Lab_vAITempers(AIPersonality (&tempers)[3]);

// The three personalities the game ships (aggressive, defensive,
// expansionist), read by the game's own reader from the files the data
// generator writes, in a scratch folder made afresh and removed again.
// False, with the reason, when the files cannot be written or the reader
// had anything to change.
bool Lab_bShippedPersonalities(AIPersonality (&tempers)[3], std::string& problem);

// Frames the fiercest fight among the first `players` players: the ship
// with the most ships of other teams within a weapon's reach of its hull
// (the first such in player and list order), seen from behind and above
// the middle of it and them; when a body far larger than the others is
// among them (a station, a carrier), from beyond the smaller ones, looking
// past them at it. False, and the frame untouched, when no two ships of
// different teams are that near.
bool Lab_bFrameFight(const WorldHarness& world, int players, float pitch, LabShotFrame* frame);

// Frames the same fight together with the homes given: from within the
// fight, a short way behind its ships on the side away from the far home
// (the owner's whose homes' middle lies farthest from the fight), a little
// above them, looking through the fight at the far home. The fight's ships
// and every standing body of the far home lie whole within the picture; of
// a station in the fight and of the other owners' home body nearest it, at
// least the middle (the rest may run out of the picture). The eye steps
// back only as far as that needs. False, and the frame untouched, without
// a fight, without a standing home or when no eye fits them all.
bool Lab_bFrameFightAndHomes(const WorldHarness& world, int players,
                             const std::vector<const cssBodyTransform*>& homes, LabShotFrame* frame);

// The combat table's worth of the lab's two types against the threat type
// (the destroyer), and the races' first destroyer design, while it lives.
class LabAICombat {
public:
    explicit LabAICombat(ArmedTypes& types) : m_Types(types), m_Races({&types.destroyer.type}) {
        types.fighter.type.iIndex = 1;
        types.destroyer.type.iIndex = 2;
        vWorth(types.fighter.type, 10);
        vWorth(types.destroyer.type, 50);
    }
    ~LabAICombat() { std::copy(m_SavedCombat.begin(), m_SavedCombat.end(), g_aiCombatTable); }
    LabAICombat(const LabAICombat&) = delete;
    LabAICombat& operator=(const LabAICombat&) = delete;

private:
    ArmedTypes& m_Types;
    RaceDesignsScope m_Races;
    std::vector<int32_t> m_SavedCombat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};
    void vWorth(const cssUnitType& t, int value) {
        const cssUnitType& threat = m_Types.destroyer.type;
        g_aiCombatTable[uTypePairCell(t.iCategory, t.iIndex, threat.iCategory, threat.iIndex)] = value;
    }
};

// A world of computer players of the lab's armed types: the three
// personalities in turn (player i has personality i % 3), teams of
// `perTeam` neighbours, the destroyer as the threat all measure against,
// no building and no research; the world makes the navigation points the
// players ask for, and the points made are counted. The world is a scenario
// file's, the game's shared objects loaded first (a scenario's Check
// answers sGroundProblem() before anything else).
class LabAIWorld : public LabScenarioGround, public LabScenario {
public:
    ArmedTypes types;
    LabAICombat combat{types};
    AIPersonality tempers[3];
    WorldHarness world;
    WorldReactionServices reactions;
    qel::Installed<AIReactionServices>::Scope reactionsScope{&reactions};
    int32_t iNavPointsMade = 0;
    // The models and unit types a world adds to the armed ones, saved with it.
    std::vector<const cssBodyModel*> extraModels;
    std::vector<cssUnitType*> extraUnitTypes;

    LabAIWorld(int players, int32_t seed, int perTeam)
        : LabScenarioGround(seed), world(players, seed), m_iPerTeam(perTeam) {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        Lab_vAITempers(tempers);
        vSetUpPlayers();
    }
    ~LabAIWorld() override { AIBattle_vClearWorld(world); }
    LabAIWorld(const LabAIWorld&) = delete;
    LabAIWorld& operator=(const LabAIWorld&) = delete;

    // A loaded player keeps the personality it was made with: a reload gives
    // each its own again.
    void vSetUpPlayers() {
        for (int i = 0; i < world.players.iCount(); ++i)
            AIBattle_vSetUpComputerPlayer(world.players[i], i / m_iPerTeam, &tempers[i % 3], &types.destroyer.type,
                                          &tempers[0]);
    }
    // A ship of the owner that both sides know, with no doctrine of its
    // own: it waits, idle, for the role its player gives it.
    cssShip* pShip(int owner, bool capital, const D3DVECTOR& at, const D3DVECTOR& facing) {
        cssShip* s = world.pAddShip(capital ? &types.destroyerModel : &types.fighterModel,
                                    capital ? &types.destroyer.type : &types.fighter.type, owner, at, facing);
        s->iFogowar = 0xFFFFFFFFu;
        s->pComputer->iDoctrine = DOCTRINE_NONE;
        return s;
    }

    WorldHarness& World() override { return world; }
    void vTick() override {
        const size_t before = cssNavPoint::NavPoints().size();
        world.vTick();
        if (cssNavPoint::NavPoints().size() > before)
            iNavPointsMade += static_cast<int32_t>(cssNavPoint::NavPoints().size() - before);
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, NavPoint_pSharedModel(), &fx.beam, &fx.shield,
                    &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
        c.models.insert(c.models.end(), extraModels.begin(), extraModels.end());
        c.unitTypes.insert(c.unitTypes.end(), extraUnitTypes.begin(), extraUnitTypes.end());
        return c;
    }
    // The world, then what it leaves out of the computer players.
    bool bSaveAIWorld(cssStream& s) const {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        for (int p = 0; p < world.players.iCount(); ++p) Lab_vSaveComputerPlayer(s, world.players[p]);
        s << " iNavPointsMade: " << iNavPointsMade << "\n";
        return !s.bWriteFailed();
    }
    bool bLoadAIWorld(cssStream& s) {
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        for (int p = 0; p < world.players.iCount(); ++p)
            if (!Lab_bLoadComputerPlayer(s, world.players[p])) {
                s.vNoteFailure("computer player %d", p);
                return false;
            }
        s >> iNavPointsMade;
        vSetUpPlayers();
        return !s.bFailed();
    }

private:
    int m_iPerTeam;
};
