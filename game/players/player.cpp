// The player record: construction and teardown, relations and teams,
// ownership stamping, heroes and the per-tick update (groups, pings and the
// log are groups.cpp).

#include "game/players/player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/foundation/list.h"
#include "game/foundation/random.h"
#include "game/players/playertable.h"
#include "game/shell/config/game_options.h"
#include "game/tables/combat.h"
#include "game/tables/records.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"

namespace {

constexpr int kThreatType = 75;

// The players of the world, table order (every loop sees 0..iNumPlayers-1).
std::vector<cssPlayer*> WorldPlayers() {
    // Null slots are skipped, so a position in the result is not a player id. The vector copies
    // the table's pointers as they stand at the call.
    std::vector<cssPlayer*> out;
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i)
        if (aprPlayers[i]) out.push_back(aprPlayers[i]);
    return out;
}

// Guards the abIsNeutral indexing in iSetRelation: player ids come from a running counter that the
// constructor does not bound.
bool bValidPlayerIndex(int i) { return i >= 0 && i < kMaxPlayers; }

}  // namespace

// --- PlayerBodyList -----------------------------------------------------------------------

void PlayerBodyList::vPush(cssBodyTransform* body) {
    // New bodies go to the front, and nothing checks for a duplicate: pushing a body twice leaves
    // two entries, so callers must keep bases and ships from being added again.
    BodyHandle h;
    h.vSet(body);
    entries.insert(entries.begin(), h);
    ++uChangeCount;
    ++s_uAllChanges;
}

bool PlayerBodyList::bRemove(cssBodyTransform* body) {
    // Takes out the first match and returns at once, since the erase invalidates the iterator. The
    // counters move only when an entry really went, so a failed removal does not look like a
    // change.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->pGet() == body) {
            entries.erase(it);
            ++uChangeCount;
            ++s_uAllChanges;
            return true;
        }
    }
    return false;
}

bool PlayerBodyList::bContains(const cssBodyTransform* body) const {
    return std::any_of(entries.begin(), entries.end(), [&](const BodyHandle& h) { return h.pGet() == body; });
}

// The copy lets a caller add to or remove from the list while it walks the result, as iSetRelation
// does with the base lists.
std::vector<cssBodyTransform*> PlayerBodyList::Snapshot() const {
    std::vector<cssBodyTransform*> out;
    vSnapshotInto(out);
    return out;
}

// Fills out in list order and drops handles that give no body, so the result can be shorter than
// the list. With a capacity of 100 and 101 entries it reserves max(101, 150) = 150. The final
// resize only shrinks the size; the capacity stays for the next walk.
void PlayerBodyList::vSnapshotInto(std::vector<cssBodyTransform*>& out) const {
    out.clear();
    // Grown by halves, so that a list that gains a body now and then does
    // not make every walk's buffer move.
    if (out.capacity() < entries.size()) out.reserve(std::max(entries.size(), out.capacity() * 3 / 2));
    // Written in place and cut to what was found: the buffer holds room for
    // every entry already.
    out.resize(entries.size());
    size_t n = 0;
    for (const BodyHandle& h : entries)
        if (cssBodyTransform* b = h.pGet()) out[n++] = b;
    out.resize(n);
}

std::vector<cssBodyTransform*>& cssPlayer::rAIWalk(std::vector<cssBodyTransform*> stcAIState::TickValues::*buffer,
                                                   const PlayerBodyList& list, std::vector<cssBodyTransform*>& local) {
    // With an AI state the walk reuses that state's buffer and local stays untouched; without one,
    // local is filled and must outlive the returned reference. A second walk into the same buffer
    // overwrites the first, so nested walks need different buffers.
    std::vector<cssBodyTransform*>& out = prAIState ? prAIState->tick.*buffer : local;
    list.vSnapshotInto(out);
    return out;
}

// --- stcAIState ------------------------------------------------------------------------------

namespace {
template <class T>
void vRoomFor(std::vector<T>& buffer, size_t count) {
    // Reserves double the need, so growth is rare: a capacity of 60 asked for 100 becomes at least
    // 200, and the next reserve comes when the count passes that.
    if (buffer.capacity() < count) buffer.reserve(2 * count);
}
}  // namespace

void stcAIState::TickValues::vMakeRoom(size_t bodies) {
    // Reserving keeps the contents but may move them, so no reference or iterator into these
    // buffers may be held across this call.
    for (std::vector<cssBodyTransform*>* b :
         {&ships, &formations, &satellites, &bases, &walk, &waiting, &guards, &candidates, &sightShips, &sightUnits,
          &sightGroups, &buildBases, &buildWalk, &buildPortals, &upgradeBases, &patrolBases})
        vRoomFor(*b, bodies);
    vRoomFor(containers, bodies);
    vRoomFor(sightGroupStates, bodies);
    vRoomFor(sightShipStates, bodies);
}

void stcAIState::vGetAIPoint(D3DVECTOR& out, int i) const {
    // An index outside 0..7 gives the origin instead of reading past the table.
    out = i >= 0 && i < 8 ? rMainForceLocation[i] : D3DVECTOR{0.0f, 0.0f, 0.0f};
}

void stcAIState::vGetGatherPoint(D3DVECTOR& out, cssBodyTransform* body) const {
    // A null body, a body without a computer and a computer without an order end up alike: no
    // order, and the default point 3 at the bottom.
    const stcAIOrder* order = body && body->pComputer ? body->pComputer->pAIOrder.get() : nullptr;
    if (order) {
        const int built = order->iTypeBuilt;
        if (built == -1) {
            out = D3DVECTOR{0.0f, 0.0f, 0.0f};
            return;
        }
        // Values 4 to 7 name their own slot, so iTypeBuilt 6 gives point 6. Values of 8 and up
        // match no case and fall through to point 3.
        if (built > 3 && built < 8) {
            out = rMainForceLocation[built];
            return;
        }
        // A capital ship with iTypeBuilt 2 gathers at point 5, while a formation with the same
        // value goes to point 3. The formation test stands first, so a formation is not asked for
        // its unit class.
        if (built <= 3 && body->iTransformType != TRANSFORMTYPE_FORMATION && body->iGetUnitClass() == SHIP_CAPITAL) {
            out = rMainForceLocation[5];
            return;
        }
    }
    out = rMainForceLocation[3];
}

// --- Construction -----------------------------------------------------------------------------

void cssPlayer::vSeedDoctrines(AIPersonality* personality) {
    // Copies the personality's per-doctrine values into the player's own tables, so later changes
    // to this player leave the personality alone. aiSubDoctrine is not part of the seed and starts
    // at 2 in each slot. vSetDefaultDoctrines runs last, once the tables are filled.
    PlayerDoctrineSeed seed;
    Players_Services().bGetDoctrineSeed(personality, seed);
    for (int i = 0; i < kPlayerDoctrineSlots; ++i) {
        afRetreatAtDamage[i] = seed.afRetreatAtDamage[i];
        aiRepairRange[i] = seed.aiRepairRange[i];
        aiRefit[i] = seed.aiRefit[i];
        aiDefaultFormation[i] = seed.aiDefaultFormation[i];
        afGroupAttackValue[i] = seed.afGroupAttackValue[i];
        aiSubDoctrine[i] = 2;
    }
    vSetDefaultDoctrines();
}

cssPlayer::cssPlayer(int raceIndex, stcRace* race) {
    iPlayerId = iNextPlayerNumber++;
    std::snprintf(acPlayerName, sizeof acPlayerName, "Player %d", iPlayerId + 1);
    // Ids 0 to 3 each start on a team of their own; higher ids go to team 0. Id 5 is thus named
    // "Player 6" and starts on team 0.
    iTeamId = iPlayerId > 3 ? 0 : iPlayerId;

    prRace = race;
    iRaceId = raceIndex;
    bIsAI = 0;
    iLogo = raceIndex == 0 ? 1 : 0;

    const GameOptionsRecord& options = *g_pGameOptions;
    iSupportUnits = options.iSupportUnits;
    iCapitalSupport = options.iCapitalSupport;
    iFighterSupport = options.iFighterSupport;
    iAuxSupport = options.iAuxSupport;
    iProbeSupport = options.iProbeSupport;
    // A fifth of the support units start in research, with the fraction cut off: 12 units give 2.
    iResearchUnits = static_cast<int>(static_cast<float>(iSupportUnits) * 0.2f);

    PlayerServices& services = Players_Services();
    prPersonality = services.pGetPersonality(0);
    vSeedDoctrines(prPersonality);

    prBodyTransforms.reserve(256);
    for (CUIBodySet*& group : prGroups) group = services.pNewBodySet();
    for (stcDesignCache& cache : aprDesignCache) cache.apDesigns.reserve(kDesignCacheSize);
    bDesignCacheDirty = 1;

    // The reference unit type of the combat value table: type 75 when the
    // race has it, else the lowest id from 75 up, else the first framed,
    // unhidden type. A race without one has none (combat lookups give 0).
    int candidateId = 0;
    for (cssNode* n = pGetUnitTypeList(raceIndex); n; n = n->pNext) {
        auto* type = static_cast<cssUnitType*>(n->pData);
        if (!type || !type->pFrame || type->iBeBuilt == 0) continue;
        const int id = type->pFrame->iSpecType;
        if (id == kThreatType) {
            prThreatUnitType = type;
            break;
        }
        if (!prThreatUnitType || (id >= kThreatType && id < candidateId)) {
            prThreatUnitType = type;
            candidateId = id;
        }
    }
}

cssPlayer::~cssPlayer() {
    PlayerServices& services = Players_Services();
    prCurrentBody.vReset();
    prShips.vClear();
    prSatellites.vClear();
    prFormations.vClear();
    prBases.vClear();
    prHeroShips.vClear();
    prBuilt.clear();
    prCaptured.clear();
    prBodyTransforms.clear();
    prAISightings.clear();
    prSightings.clear();
    prObjectives.clear();
    prHeros.clear();
    // The running item is a node of this player's own research tree, so the pointer is cleared
    // before the tree is freed.
    prCurrentResearch = nullptr;
    vFreeResearchList(prResearchTree);
    vReleaseGroups();
    vClearPings();
    vClearLog();
    if (prCameraShot) services.vFreeCameraShot(prCameraShot);
    prCameraShot = nullptr;
    prThreatUnitType = nullptr;
    if (prAIState) prAIState->prMainForceLeader.vReset();
    prAIState.reset();
}

// --- Bodies of the record ------------------------------------------------------------------

void cssPlayer::vSetDefaultBody(cssBodyTransform* body) {
    // With a null body the first living planet of the player's race is taken, in the order the
    // services list them. If there is none, the handle stays empty.
    prDefaultBody.vReset();
    if (body) {
        prDefaultBody.vSet(body);
        return;
    }
    std::vector<cssBodyTransform*> planets;
    Players_Services().vGetWorldPlanets(planets);
    for (cssBodyTransform* planet : planets) {
        if (bLivingBody(planet) && planet->iRaceId == iRaceId) {
            prDefaultBody.vSet(planet);
            return;
        }
    }
}

void cssPlayer::vAddToBodyTransforms(cssBodyTransform* body) {
    if (!body) return;
    // Unlike PlayerBodyList::vPush this refuses duplicates and appends at the end, at the cost of
    // a walk through the list on each call.
    for (const BodyHandle& h : prBodyTransforms)
        if (h.pGet() == body) return;
    BodyHandle h;
    h.vSet(body);
    prBodyTransforms.push_back(h);
}

bool cssPlayer::bRemoveFromBodyTransforms(cssBodyTransform* body) {
    for (auto it = prBodyTransforms.begin(); it != prBodyTransforms.end(); ++it) {
        if (it->pGet() == body) {
            prBodyTransforms.erase(it);
            return true;
        }
    }
    return false;
}

void cssPlayer::vCompactBodyTransforms() {
    // Drops the entries whose handle no longer gives a body; the rest keep their order.
    std::erase_if(prBodyTransforms, [](const BodyHandle& h) { return h.pGet() == nullptr; });
}

// --- Relations -------------------------------------------------------------------------------

void cssPlayer::vSetTeamOfBodies(int team, bool satellitesToo, bool keepKeyBodies) {
    // Covers ships, formations and, if asked, satellites, but not bases. With keepKeyBodies,
    // satellites of type kKeyBodyUnitType keep their old team: joining a team passes true, leaving
    // one passes false.
    for (cssBodyTransform* b : prShips.Snapshot()) b->iTeamId = team;
    for (cssBodyTransform* b : prFormations.Snapshot()) b->iTeamId = team;
    if (!satellitesToo) return;
    for (cssBodyTransform* b : prSatellites.Snapshot())
        if (!keepKeyBodies || b->iGetUnitType() != kKeyBodyUnitType) b->iTeamId = team;
}

int cssPlayer::iSetRelation(cssPlayer* other, int relation) {
    // Relations 0 and 1 bring this player into the other's team and are stored as the neutral flag
    // on both sides; 2 takes it out of a shared team. The return value is the relation passed in,
    // so it does not tell whether a team changed.
    if (!other || relation < 0) return relation;
    PlayerServices& services = Players_Services();
    const bool shared = g_pGameOptions->flag_shared_ressources != 0;
    const std::vector<cssPlayer*> players = WorldPlayers();
    const bool sameTeam = iTeamId == other->iTeamId;

    if (relation == 0 || relation == 1) {
        if (bValidPlayerIndex(other->iPlayerId)) abIsNeutral[other->iPlayerId] = relation;
        if (bValidPlayerIndex(iPlayerId)) other->abIsNeutral[iPlayerId] = relation;
        if (!sameTeam) {
            // The new team is kept in a local while iTeamId still holds the old one. Until the
            // assignment further down, a test against newTeam therefore finds the joined team's
            // members and not this player.
            const int newTeam = other->iTeamId;
            // Detection: what this player sees, the whole new team sees.
            std::vector<cssBodyTransform*> bodies;
            // This shares in one direction: bodies this player has detected become detected for
            // the new team, and nothing is copied back here.
            services.vGetWorldBodies(bodies);
            for (cssBodyTransform* body : bodies) {
                if (!body || !services.bDetectedBy(body, iPlayerId)) continue;
                for (cssPlayer* p : players)
                    if (p->iTeamId == newTeam) services.vSetDetectedBy(body, p->iPlayerId);
            }
            // The player's own project is cancelled before the donor's state overwrites the tree
            // and prCurrentResearch.
            if (prCurrentResearch) services.bCancelResearch(*this, bResearchOwner);

            // Research: the state of a teammate of the same race.
            cssPlayer* donor = other->iRaceId == iRaceId ? other : nullptr;
            for (size_t i = 0; !donor && i < players.size(); ++i)
                if (players[i]->iTeamId == newTeam && players[i]->iRaceId == iRaceId) donor = players[i];
            if (donor && donor != this) {
                // Nodes are paired by position, not by id, which relies on both trees listing
                // their items in the same order; hence the donor must be of the same race. The
                // flags are overwritten, not merged, so an item the donor has not researched
                // becomes unresearched here too.
                cssNode* mine = prResearchTree;
                for (cssNode* theirs = donor->prResearchTree; mine && theirs; mine = mine->pNext, theirs = theirs->pNext) {
                    auto* own = static_cast<cssResearchNode*>(mine->pData);
                    auto* given = static_cast<cssResearchNode*>(theirs->pData);
                    if (!own || !given) continue;
                    own->bResearchable = given->bResearchable;
                    own->bResearched = given->bResearched;
                    if (own->bResearched) services.vCompleteResearch(*this, own);
                }
                bDesignCacheDirty = 1;
                if (donor->prCurrentResearch) {
                    // The running item by its id in this player's own tree:
                    // no pointer into another player's tree is kept.
                    prCurrentResearch = pFindResearchNodeById(donor->prCurrentResearch->ID_RESEARCH, prResearchTree);
                    fResearchTime = donor->fResearchTime;
                    // Marks the running item as taken over from the donor; a later join hands this
                    // flag to bCancelResearch.
                    bResearchOwner = 0;
                }
            }

            // Bases: each player's list holds its own and its teammates' bases.
            for (cssBodyTransform* base : prBases.Snapshot())
                if (base->iOwner != iPlayerId) prBases.bRemove(base);
            // The other half of the split: this player's bases leave the lists of its former
            // teammates.
            for (cssPlayer* p : players) {
                if (p == this) continue;
                for (cssBodyTransform* base : p->prBases.Snapshot())
                    if (base->iOwner == iPlayerId) p->prBases.bRemove(base);
            }
            iTeamId = newTeam;
            // With shared resources the joining player takes over the other's figure, and its own
            // is dropped.
            if (shared) fResources = other->fResources;
            // Taken after the foreign bases are gone and before the new team's are pushed, so it
            // holds just this player's own. If A owning a1 joins B with b1 and C with c1, A ends
            // with a1, b1 and c1, while B and C each gain a1.
            const std::vector<cssBodyTransform*> ownBases = prBases.Snapshot();
            for (cssPlayer* p : players) {
                if (p == this || p->iTeamId != newTeam) continue;
                // A teammate's list also holds its mates' bases. Without the owner test the same
                // base would be pushed once per teammate, as vPush accepts duplicates.
                for (cssBodyTransform* base : p->prBases.Snapshot())
                    if (base->iOwner == p->iPlayerId) prBases.vPush(base);
                for (cssBodyTransform* base : ownBases) p->prBases.vPush(base);
            }
            vSetTeamOfBodies(newTeam, true, true);
        }
    } else if (relation == 2) {
        if (bValidPlayerIndex(other->iPlayerId)) abIsNeutral[other->iPlayerId] = 0;
        if (bValidPlayerIndex(iPlayerId)) other->abIsNeutral[iPlayerId] = 0;
        if (sameTeam) {
            // The new team is one above the highest number in use: with teams 0, 0 and 1 the
            // leaving player gets 2.
            int highest = -1;
            for (cssPlayer* p : players) highest = std::max(highest, static_cast<int>(p->iTeamId));
            const int newTeam = highest + 1;
            if (newTeam > 3) return relation;  // no free team: only the flags change
            // Own bases stay in this list and leave the others'; former teammates' bases leave
            // this one. The snapshot keeps the walk valid during the removals.
            for (cssBodyTransform* base : prBases.Snapshot()) {
                if (base->iOwner == iPlayerId) {
                    for (cssPlayer* p : players)
                        if (p != this) p->prBases.bRemove(base);
                    // vSetTeamOfBodies does not reach bases, so their team is set here.
                    base->iTeamId = newTeam;
                } else {
                    prBases.bRemove(base);
                }
            }
            iTeamId = newTeam;
            // The shared resources stay with the old team, and the leaving player starts from
            // nothing.
            if (shared) fResources = 0.0f;
            vSetTeamOfBodies(newTeam, true, false);
        }
    }
    services.vResetDefendFrames();
    return relation;
}

int cssPlayer::iThreatValue(const cssUnitType* type) const {
    // The value is the type's combat value against the race's reference type; without a type or a
    // reference it is 0.
    if (!type || !prThreatUnitType) return 0;
    return iGetCombatValue(type->iCategory, type->iIndex, prThreatUnitType->iCategory, prThreatUnitType->iIndex);
}

void cssPlayer::vStampOwnership() {
    for (cssBodyTransform* b : prShips.Snapshot()) {
        b->iOwner = iPlayerId;
        b->iTeamId = iTeamId;
        b->iRaceId = iRaceId;
    }
}

// --- Heroes ----------------------------------------------------------------------------------

void cssPlayer::vInitHeroes(bool bDrawLevel) {
    // iHeroLevel serves as the running maximum during the walk below, so the old level is put
    // aside for callers that want no new draw.
    const int keptLevel = iHeroLevel;
    // This destroys the old hero copies, so pointers obtained from prFindHero or prFindHeroByName
    // end here.
    prHeros.clear();
    iHeroLevel = 0;
    if (iRaceId >= 0 && iRaceId < kHeroRaces) {
        // Table order; each copy is pushed at the head as the list does.
        for (cssNode* n = g_GameTables.apHeroes[iRaceId]; n; n = n->pNext) {
            const auto* hero = static_cast<const cssHero*>(n->pData);
            if (!hero) continue;
            iHeroLevel = std::max(iHeroLevel, hero->iGroup);
            // The player owns a copy, so marking a hero available in vOfferHero does not change
            // the shared table.
            prHeros.insert(prHeros.begin(), std::make_unique<cssHero>(*hero));
        }
    }
    if (!bDrawLevel) {
        iHeroLevel = keptLevel;
        return;
    }
    // The walk left the highest hero group in iHeroLevel, and the draw picks from 0 up to it: a
    // highest group of 2 gives level 0, 1 or 2.
    iHeroLevel = iGetRandomInt(0, iHeroLevel, "vInitHeroes", __LINE__);
}

cssHero* cssPlayer::prFindHero(int heroId) const {
    // The player keeps ownership; the pointer is valid until the hero list is rebuilt or cleared.
    for (const auto& hero : prHeros)
        if (hero->iHeroId == heroId) return hero.get();
    return nullptr;
}

cssHero* cssPlayer::prFindHeroByName(const char* name) const {
    if (!name) return nullptr;
    for (const auto& hero : prHeros)
        if (std::strcmp(hero->acName, name) == 0) return hero.get();
    return nullptr;
}

void cssPlayer::vOfferHero() {
    struct Candidate {
        cssHero* hero;
        int unitClass;
    };
    std::vector<Candidate> candidates;
    PlayerServices& services = Players_Services();
    // Gathers heroes of the player's level that still have iIsAvailable at -1 and whose design the
    // player can build. A hero carried by two fitting unit types is listed twice and is twice as
    // likely to be drawn.
    auto collect = [&](bool otherClassOnly) {
        candidates.clear();
        for (cssNode* n = pGetUnitTypeList(iRaceId); n && candidates.size() < kMaxHeroCandidates; n = n->pNext) {
            auto* type = static_cast<cssUnitType*>(n->pData);
            if (!type || !type->pHero || !type->pFrame) continue;
            const int unitClass = type->pFrame->iType;
            if (otherClassOnly && unitClass == iLastHeroClass) continue;
            cssHero* hero = prFindHero(type->pHero->iHeroId);
            if (!hero || hero->iGroup != iHeroLevel || hero->iIsAvailable != -1) continue;
            if (!services.bCanBuildDesign(*this, type)) continue;
            candidates.push_back({hero, unitClass});
        }
    };
    // The first pass leaves out the class offered last, for variety. If that yields nothing, the
    // second pass admits it again; if both are empty, no random number is drawn and the last class
    // stands.
    collect(true);
    if (candidates.empty()) collect(false);
    if (candidates.empty()) return;
    const int pick = iGetRandomInt(0, static_cast<int>(candidates.size()) - 1, "vOfferHero", __LINE__);
    // Leaving -1 takes the hero out of later offers here.
    candidates[static_cast<size_t>(pick)].hero->iIsAvailable = 1;
    iLastHeroClass = candidates[static_cast<size_t>(pick)].unitClass;
}

// --- Per tick --------------------------------------------------------------------------------

namespace {
// The transform-AI slot of the tick (the developer keys, a formation's own
// update) run for a body the view names.
void vRunViewBodySlot(cssBodyTransform* body) {
    if (body && !body->bDestroyed) body->vUpdAI();
}
}  // namespace

void cssPlayer::vUpdateViewBodies() {
    // Outside scenario editing this needs bLiveViewBodies, and an AI player also needs
    // bOverrideAi. Edit mode passes both gates.
    const bool editMode = g_PlayerSettings.bScenarioEditMode != 0;
    if (!g_BodyTuning.bLiveViewBodies && !editMode) return;
    if (bIsAI && !editMode && !g_BodySettings.bOverrideAi) return;
    // A current formation is run alone, in place of the selection. Any other current body is run
    // only if the selection contains it.
    cssBodyTransform* current = prGetCurrentBody();
    if (current && current->iTransformType == TRANSFORMTYPE_FORMATION) {
        vRunViewBodySlot(current);
    } else {
        std::vector<cssBodyTransform*> selection;
        Players_Services().vGetSelection(selection);
        for (cssBodyTransform* body : selection) vRunViewBodySlot(body);
    }
    // The camera runs its own slot: the bodies' camera gate is about it.
    if (cssBodyTransform* camera = prGetCamera(); camera && !camera->bDestroyed)
        static_cast<cssTransformAI*>(camera)->vUpd(1.0f);
}

void cssPlayer::vUpdate() {
    // 1. A support-unit deficit is taken from the spies first, then from
    //    research (only those counts change here: one walk of the bodies).
    if (SupportSumsHold hold(*this); iGetFreeSupportUnits() < 0) {
        // The spies are set to 0 and the free count is read again: if it is then 2, those 2 go
        // back to the spies. If it is still negative, research is emptied and refilled the same
        // way, and when that is not enough either, both stay at 0.
        iSpyUnits = 0;
        const int free = iGetFreeSupportUnits();
        if (free > 0) iSpyUnits = free;
        if (free < 0) {
            iResearchUnits = 0;
            const int rest = iGetFreeSupportUnits();
            if (rest > 0) iResearchUnits = rest;
        }
    }
    // The stop comes after the support correction, so the counts are put right even while player
    // updates are halted.
    if (g_BodyTuning.bStopPlayerUpdates) return;

    PlayerServices& services = Players_Services();
    services.vSpyTick(*this);

    const int tick = services.iUpdateTick();
    const bool editMode = g_PlayerSettings.bScenarioEditMode != 0;
    const int period = g_pGameOptions->iHeroOfferPeriod;
    // A period of 0 turns offers off and must be tested before the modulo, which would divide by
    // zero. Tick 0 is left out: a period of 500 offers at ticks 500, 1000 and so on.
    if (!editMode && period != 0 && tick != 0 && tick % period == 0) vOfferHero();

    if (!editMode && tick >= iNextSuBack) {
        // The speed-up shortens the wait in proportion: with 0.25 and limits of 100 and 200, the
        // next step comes 75 to 150 ticks later. The wait is drawn anew even when no dead units
        // remain, and one step takes off at most one.
        const float f = 1.0f - fSuSpeedUp;
        const int low = static_cast<int>(f * static_cast<float>(iMinSuBack));
        const int high = static_cast<int>(f * static_cast<float>(iMaxSuBack));
        iNextSuBack = tick + iGetRandomInt(low, high, "vUpdate", __LINE__);
        if (iDeadUnits > 0) --iDeadUnits;
    }

    services.vAdvanceResearch(*this);
    vRefreshGroups();
    vPingPhaseStep();
    services.vTickEvents(*this);
    // Sightings are checked last, after this tick's research step and group refresh.
    if (!g_BodyTuning.bSkipSightings) services.vCheckSightings(*this);
}
