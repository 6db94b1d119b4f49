// A player's ten unit groups, its map pings, its log of received messages,
// its default doctrines and their handing to its bodies, with the saved
// records.

#include "game/players/groups.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"

namespace {

// The step is exactly representable in binary, so 32 steps from 0 land on exactly 1.0 with no
// rounding drift.
constexpr float kPingPhaseStep = 1.0f / 32.0f;

// The player of the table with this index; null for any other index.
cssPlayer* pTablePlayer(int index) {
    // The index is held against the number of players and the size of the table, so a player count
    // above the table's size cannot read past its end. A slot within both bounds may still hold
    // null, so callers test the result in either case.
    return index >= 0 && index < iNumPlayers && index < kMaxPlayers ? aprPlayers[index] : nullptr;
}

// The reference a record saves for a body; none for no body.
cssObjectRef SavedReference(const cssBodyTransform* body) {
    // A null body still yields a reference, so the number of rows written always equals the count
    // written ahead of them.
    return body ? BodyReference(body) : cssObjectRef{-1, -1};
}

// --- The body set a group saves ------------------------------------------------------------

void vDumpBodySetRows(const stcSavedBodySet& set, cssStream& s) {
    s << "  numBodies : " << static_cast<int32_t>(set.aRefs.size()) << " ";
    for (const cssObjectRef& ref : set.aRefs) s << "  body : " << ref << " ";
}

// The count is bounded before the list is sized, so a damaged record cannot ask for a huge
// allocation. On failure the set may be partly filled; bReadGroups then returns without keeping
// it.
bool bLoadBodySetRows(stcSavedBodySet& set, cssStream& s, int) {
    int32_t count = 0;
    if (!bReadSavedCount(s, "  numBodies : ", "bodies in a group", kBodySetCapacity, count)) return false;
    set.aRefs.assign(static_cast<size_t>(count), cssObjectRef{});
    for (cssObjectRef& ref : set.aRefs) {
        if (!qel::bReadRecordLabel(s, "  body : ")) return false;
        s >> ref;
        if (s.bFailed()) return false;
    }
    return true;
}

// --- Groups --------------------------------------------------------------------------------

struct GroupsRead {
    std::vector<stcSavedBodySet> aGroups;  // the first ten of the saved ones
};

// A player's missing set is written as an empty one rather than skipped, because a group is known
// only by its position in the record: the fourth set saved is read back into slot 3.
void vDumpGroups(const cssPlayer& player, cssStream& s) {
    PlayerServices& services = Players_Services();
    s << "PLAYER_NUM_GROUPS: " << static_cast<int32_t>(kPlayerGroups);
    std::vector<cssBodyTransform*> members;
    for (CUIBodySet* group : player.prGroups) {
        stcSavedBodySet saved;
        // The member list is shared by all turns of the loop. Without the clear, a missing group
        // would be saved with the bodies of the group before it.
        if (group) services.vGetBodySetMembers(group, members);
        else members.clear();
        for (cssBodyTransform* body : members) saved.aRefs.push_back(SavedReference(body));
        SavedBodySetRecord().vDump(saved, s);
    }
}

// Nothing of the player is touched here; the sets are gathered in `out` and handed over by
// vTakeGroups. Sets past the tenth are still read in full, since the stream must stand at the
// current body's reference afterwards: with a count of 12, twelve are read and ten kept.
bool bReadGroups(const cssPlayer&, cssStream& s, int, GroupsRead& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, "PLAYER_NUM_GROUPS: ", "groups", kMaxSavedGroups, count)) return false;
    for (int i = 0; i < count; ++i) {
        stcSavedBodySet set;
        if (!SavedBodySetRecord().bLoad(set, s)) {
            s.vNoteFailure("group %d", i);
            return false;
        }
        if (i < kPlayerGroups) out.aGroups.push_back(std::move(set));  // the rest is dropped
    }
    return true;
}

// Groups are read into the sets they have (made when missing), as the set's
// own reader adds to what it holds; the ones the record does not hold stay
// as they are.
void vTakeGroups(cssPlayer& player, GroupsRead& read) {
    PlayerServices& services = Players_Services();
    for (int i = 0; i < kPlayerGroups; ++i) {
        // A reference to the slot itself, so that a newly made set is stored in the player.
        CUIBodySet*& group = player.prGroups[i];
        if (!group) group = services.pNewBodySet();
        // This test comes after the set is made, so a record with four groups still leaves the
        // other six slots with a set, provided the services could make one.
        if (!group || i >= static_cast<int>(read.aGroups.size())) continue;
        for (const cssObjectRef& ref : read.aGroups[static_cast<size_t>(i)].aRefs) {
            // References are turned into bodies only now, and those that fail the living test are
            // left out, so a group can come back smaller than it was saved.
            cssBodyTransform* body = pFindBodyByReference(ref);
            if (bLivingBody(body)) services.vAddToBodySet(group, body);
        }
    }
}

cssObjectRef CurrentBodyReference(const cssPlayer& player) { return SavedReference(player.prGetCurrentBody()); }

// A reference that names a body (destroyed ones too) makes it the current
// body; one that names none leaves the current body as it was.
void vTakeCurrentBody(cssPlayer& player, const cssObjectRef& ref) {
    if (cssBodyTransform* body = pFindBodyByReference(ref)) player.vSetCurrentBody(body);
}

// --- Pings ---------------------------------------------------------------------------------

cssObjectRef PingBodyReference(const stcPing& ping) { return SavedReference(ping.prBody.pGet()); }
void vTakePingBody(stcPing& ping, const cssObjectRef& ref) { ping.prBody.vSet(pFindBodyByReference(ref)); }

// The raw values of each ping are kept instead of finished pings; vTakePings builds the real
// objects from them once the whole list has been read.
struct PingsRead {
    std::vector<qel::RecordRead> aPings;
};

void vDumpPings(const cssPlayer& player, cssStream& s) {
    s << "iNumPings: " << static_cast<int32_t>(player.iNumPings);
    for (int i = 0; i < player.iNumPings; ++i)
        if (player.aprPings[i]) player.aprPings[i]->vSave(s);
}

bool bReadPings(const cssPlayer&, cssStream& s, int, PingsRead& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, "iNumPings: ", "pings", kPlayerMaxPings, count)) return false;
    out.aPings.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        stcPing scratch;
        qel::RecordRead& read = out.aPings[static_cast<size_t>(i)];
        if (!PingRecord().bRead(scratch, s, read)) {
            s.vNoteFailure("ping %d", i);
            return false;
        }
        // The owner is the first field of PingRecord and is fetched by position and type. Moving
        // another field ahead of it there would break this line.
        const int32_t player = read.values.empty() ? -1 : std::get<int32_t>(read.values.front());
        // This is stricter than the range in PingRecord, which lets through -1 and table slots
        // without a player. One such ping fails the whole list.
        if (!pTablePlayer(player)) {
            s.vFail("ping %d names player %d, not one of the %d players", i, player, iNumPlayers);
            return false;
        }
    }
    return true;
}

// Each ping joins the list of the player it names while that list has room;
// the rest are dropped whole (a weak handle leaves nothing behind).
void vTakePings(cssPlayer&, PingsRead& read) {
    // The owner comes from each ping, not from the player being loaded, so one player's record can
    // add to another's list. Pings already listed stay, and the new ones go behind them.
    for (const qel::RecordRead& one : read.aPings) {
        auto ping = std::make_unique<stcPing>();
        PingRecord().vTake(*ping, one);
        cssPlayer* owner = pTablePlayer(ping->iPlayerId);
        if (!owner || owner->iNumPings >= kPlayerMaxPings) continue;
        // Ownership passes from the smart pointer to the list here; from then on vDeletePing frees
        // the ping. The `continue` above leaves it with the smart pointer, which frees it.
        owner->aprPings[owner->iNumPings++] = ping.release();
    }
}

// --- Log -----------------------------------------------------------------------------------

struct LogRead {
    std::vector<stcLogEntry> aEntries;  // the first 128 of the saved ones
};

void vDumpLog(const cssPlayer& player, cssStream& s) {
    s << " iNumLogEntries: " << static_cast<int32_t>(player.iNumLogEntries);
    for (int i = 0; i < player.iNumLogEntries; ++i) LogEntryRecord().vDumpFields(player.aLog[i], s, 1);
}

// As with the groups, surplus entries are read and then dropped, which keeps the stream in step.
// The cap also matters to vTakeLog, which stores what it gets without checking for room.
bool bReadLog(const cssPlayer&, cssStream& s, int, LogRead& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, " iNumLogEntries: ", "log entries", kMaxSavedLogEntries, count)) return false;
    for (int i = 0; i < count; ++i) {
        stcLogEntry entry;
        if (!LogEntryRecord().bLoadFields(entry, s, 1)) {
            s.vNoteFailure("log entry %d", i);
            return false;
        }
        if (i < kPlayerMaxLog) out.aEntries.push_back(std::move(entry));  // the rest is dropped
    }
    return true;
}

// The log is replaced by the one read; an entry numbered beyond 100 in its
// mission loses its time. While scenario-edit mode and the editor's discard
// switch are both on, the log read is thrown away and the log stays empty.
void vTakeLog(cssPlayer& player, LogRead& read) {
    // Clearing sets the count to 0, so the loop below fills the array from its start. It has to
    // come before the early return, which would otherwise keep the old log.
    player.vClearLog();
    if (g_PlayerSettings.bScenarioEditMode != 0 && Players_Services().bDiscardLoadedLog()) return;
    for (stcLogEntry& entry : read.aEntries) {
        // The upper 16 bits hold the sequence number and the lower 16 the mission. A value of
        // 0x00650002 is entry 101 of mission 2 and becomes 0, while 0x00640002, entry 100, is
        // kept.
        if ((entry.iLogEntryTime >> 16) > kLogMaxSequence) entry.iLogEntryTime = 0;
        player.aLog[player.iNumLogEntries++] = std::move(entry);
    }
}

// The field is taken by value, changed and returned, so the bound can be set inside the
// initializer list of LogEntryRecord. The same two capacities bound the texts that bAddLogEntry
// stores.
qel::RecordField<stcLogEntry> LogText(qel::RecordField<stcLogEntry> f, size_t capacity) {
    f.textCapacity = capacity;
    return f;
}

// A copy of a text cut to fit its bound (terminator included).
std::string sBounded(const char* text, size_t capacity) {
    const char* from = text ? text : "";
    // One place is kept for the terminator: a capacity of 8 keeps at most 7 characters. The
    // capacity must be at least 1, as 0 would wrap round to a huge length.
    return std::string(from, strnlen(from, capacity - 1));
}

}  // namespace

// Reads a labelled count and accepts 0 up to and including `most`. `count` may already be
// overwritten when this returns false, so it is to be used only after true.
bool bReadSavedCount(cssStream& s, const char* label, const char* what, int most, int32_t& count) {
    if (!qel::bReadRecordLabel(s, label)) return false;
    s >> count;
    // A failed read is told apart before the range test, so that the range message is given only
    // for a number that was really read.
    if (s.bFailed()) {
        s.vNoteFailure("the count of %s", what);
        return false;
    }
    if (count < 0 || count > most) {
        s.vFail("%d %s, at most %d", count, what, most);
        return false;
    }
    return true;
}

// --- Records -------------------------------------------------------------------------------------

const qel::RecordDescription<stcSavedBodySet>& SavedBodySetRecord() {
    // Built on the first call and shared by all later ones. The lambda is there because the lead
    // text is set after construction. The object is never deleted, so the reference returned stays
    // valid until the program ends.
    static const auto* description = [] {
        auto* d = new qel::RecordDescription<stcSavedBodySet>(
            1, {qel::block<stcSavedBodySet>(&vDumpBodySetRows, &bLoadBodySetRows)});
        d->lead(" ");
        return d;
    }();
    return *description;
}

const qel::RecordDescription<stcPing>& PingRecord() {
    // The version line stands after the count: a blank keeps them apart.
    static const auto* description = [] {
        // The order of the fields is the order in the saved text, and bReadPings relies on the
        // player index being first.
        auto* d = new qel::RecordDescription<stcPing>(
        1, {qel::ranged(qel::field<&stcPing::iPlayerId>(" iPlayerId: "), -1, kMaxPlayers - 1),
            qel::value<stcPing, cssObjectRef>(" prBody: ", &PingBodyReference, &vTakePingBody),
            qel::field<&stcPing::iColor>(" iColor: ", qel::kRecordUnsigned),
            qel::field<&stcPing::fAnimProgress>(" fAnimProgress: ", qel::kRecordEndsLine)});
        d->lead(" ");
        return d;
    }();
    return *description;
}

const qel::RecordDescription<stcLogEntry>& LogEntryRecord() {
    static const qel::RecordDescription<stcLogEntry> description(
        1, {qel::field<&stcLogEntry::iLogEntryType>(" iLogEntryType: "),
            qel::field<&stcLogEntry::iLogEntryTime>(" iLogEntryTime: ", qel::kRecordUnsigned),
            LogText(qel::field<&stcLogEntry::acName>(" iLogEntryName: ", qel::kRecordEndsLine), kLogNameCapacity),
            LogText(qel::field<&stcLogEntry::acDesc>(" iLogEntryDesc: ", qel::kRecordEndsLine), kLogDescCapacity)});
    return description;
}

// The current body has an empty label, so it is recognised only by standing directly after the
// groups. The two parts must keep this order.
const qel::RecordDescription<cssPlayer>& PlayerGroupsRecord() {
    static const qel::RecordDescription<cssPlayer> description(
        1, {qel::held<cssPlayer, GroupsRead>(&vDumpGroups, &bReadGroups, &vTakeGroups),
            qel::value<cssPlayer, cssObjectRef>("", &CurrentBodyReference, &vTakeCurrentBody)});
    return description;
}

const qel::RecordDescription<cssPlayer>& PlayerPingsRecord() {
    static const qel::RecordDescription<cssPlayer> description(
        1, {qel::held<cssPlayer, PingsRead>(&vDumpPings, &bReadPings, &vTakePings)});
    return description;
}

const qel::RecordDescription<cssPlayer>& PlayerLogRecord() {
    static const qel::RecordDescription<cssPlayer> description(
        1, {qel::held<cssPlayer, LogRead>(&vDumpLog, &bReadLog, &vTakeLog)});
    return description;
}

// --- Groups ----------------------------------------------------------------------------------

void cssPlayer::vSaveGroups(cssStream& s) const { PlayerGroupsRecord().vDump(*this, s); }

// No result is returned: a failure is recorded in the stream, with the player's index added to the
// message, and the caller finds it there.
void cssPlayer::vLoadGroups(cssStream& s) {
    if (!PlayerGroupsRecord().bLoad(*this, s)) s.vNoteFailure("the groups of player %d", iPlayerId);
}

void cssPlayer::vRefreshGroups() {
    PlayerServices& services = Players_Services();
    for (int i = 0; i < kPlayerGroups; ++i) {
        CUIBodySet* group = prGroups[i];
        // Groups already empty are passed over, so the event marks the moment a group runs empty.
        // If both bodies of a group are gone, this pass compacts it to 0 and posts once; the next
        // pass finds a count of 0 and stays silent.
        if (!group || services.iBodySetCount(group) <= 0) continue;
        if (services.iCompactBodySet(group) == 0) services.vPostEvent(kEventGroupEmpty, iPlayerId, i);
    }
}

// --- Pings -----------------------------------------------------------------------------------

void stcPing::vRemove() {
    // Takes the ping out of its owner's list if it is still there, clears the mark and lets go of
    // the body. The ping itself is not freed. When vDeletePing calls this the ping is already
    // unlisted, so the search finds nothing.
    if (cssPlayer* owner = pTablePlayer(iPlayerId)) {
        for (int i = 0; i < owner->iNumPings; ++i) {
            if (owner->aprPings[i] != this) continue;
            std::copy(owner->aprPings + i + 1, owner->aprPings + owner->iNumPings, owner->aprPings + i);
            owner->aprPings[--owner->iNumPings] = nullptr;
            break;
        }
    }
    // The body is fetched before the handle is reset, since the mark can only be cleared through
    // it.
    cssBodyTransform* body = prBody.pGet();
    if (body && body->iTransformType == TRANSFORMTYPE_NAVPOINT) Players_Services().vClearPingMark(body);
    prBody.vReset();
}

void stcPing::vAnimate() {
    fAnimProgress += kPingPhaseStep;
    // The test is strict, so 1.0 itself is shown: from 0 the 32nd step gives 1.0 and the 33rd goes
    // back to 0. The phase stays within 0 to 1.
    if (fAnimProgress > 1.0f) fAnimProgress = 0.0f;
}

void stcPing::vSave(cssStream& s) const { PingRecord().vDump(*this, s); }

bool stcPing::bLoad(cssStream& s) { return PingRecord().bLoad(*this, s); }

// The ping goes to the list of `player`, which need not be the object this is called on. The list
// owns the returned pointer, so callers must not delete it.
stcPing* cssPlayer::prAddPing(int player, cssBodyTransform* point, const D3DVECTOR& at, uint32_t color) {
    cssPlayer* owner = pTablePlayer(player);
    // A full list makes nothing: no nav point, no record.
    if (!owner || owner->iNumPings >= kPlayerMaxPings) return nullptr;
    // `at` matters only when no point is given; a given point is used where it stands.
    if (!point) point = Players_Services().prCreatePingPoint(player, at);
    if (!point) return nullptr;
    auto* ping = new stcPing;
    ping->iPlayerId = player;
    ping->iColor = color;
    ping->fAnimProgress = 0.0f;
    ping->prBody.vSet(point);
    owner->aprPings[owner->iNumPings++] = ping;
    return ping;
}

// Closes the gap so that the list stays dense and in order. With four pings, unlisting index 1
// moves 2 and 3 down to 1 and 2, nulls slot 3 and leaves a count of 3. The index must be within
// the list, which is not checked here.
void cssPlayer::vUnlistPing(int index) {
    std::copy(aprPings + index + 1, aprPings + iNumPings, aprPings + index);
    aprPings[--iNumPings] = nullptr;
}

void cssPlayer::vDeletePing(int index) {
    if (index < 0 || index >= iNumPings) return;
    stcPing* ping = aprPings[index];
    // Unlisting has to come before vRemove. The other way round, vRemove would take the ping out
    // by itself and this call would then drop the neighbour that had moved into its place.
    vUnlistPing(index);
    if (!ping) return;
    ping->vRemove();  // no longer listed: clears the mark and lets go of the body
    delete ping;
}

void cssPlayer::vReleaseGroups() {
    PlayerServices& services = Players_Services();
    for (CUIBodySet*& group : prGroups) {
        if (group) services.vDeleteBodySet(group);
        // The slot is nulled so that a second release does nothing and vTakeGroups knows to make a
        // new set.
        group = nullptr;
    }
}

void cssPlayer::vClearPings() {
    // Going from the end, each deletion moves no other ping.
    for (int i = iNumPings - 1; i >= 0; --i) vDeletePing(i);
}

void cssPlayer::vRemovePingsOf(cssBodyTransform* body) {
    // Walking downwards is needed because a deletion shifts the later pings down by one; those
    // have been looked at already, so none is skipped.
    for (int i = iNumPings - 1; i >= 0; --i)
        if (aprPings[i] && aprPings[i]->prBody.pGet() == body) vDeletePing(i);
}

void cssPlayer::vPingPhaseStep() {
    // This pass also removes empty slots, which is why the next loop can use each pointer without
    // testing it.
    for (int i = iNumPings - 1; i >= 0; --i)
        if (!aprPings[i] || !bLivingBody(aprPings[i]->prBody.pGet())) vDeletePing(i);
    for (int i = 0; i < iNumPings; ++i) aprPings[i]->vAnimate();
}

void cssPlayer::vSavePings(cssStream& s) const { PlayerPingsRecord().vDump(*this, s); }

void cssPlayer::vLoadPings(cssStream& s) {
    if (!PlayerPingsRecord().bLoad(*this, s)) s.vNoteFailure("the pings of player %d", iPlayerId);
}

// --- Log -------------------------------------------------------------------------------------

bool cssPlayer::bAddLogEntry(int type, const char* name, const char* desc) {
    // The texts are cut before they are compared. Otherwise an overlong message received twice
    // would never equal its stored, shortened copy and would be logged again.
    const std::string sName = sBounded(name, kLogNameCapacity);
    const std::string sDesc = sBounded(desc, kLogDescCapacity);
    // An equal type, name and description is refused whatever mission the earlier entry belongs
    // to.
    for (int i = 0; i < iNumLogEntries; ++i)
        if (aLog[i].iLogEntryType == type && aLog[i].acName == sName && aLog[i].acDesc == sDesc) return false;
    if (iNumLogEntries >= kPlayerMaxLog) return false;

    // The mission's index in the low half; outside a campaign it is -1,
    // which no entry's low half matches, so the sequence number stays 1.
    const int mission = Players_Services().iCampaignMissionIndex();
    // Numbering starts at 1 and counts the entries the log already holds for this mission. With
    // two entries of mission 3 present, the new one gets sequence 3 and is stored as 0x00030003.
    uint32_t sequence = 1;
    for (int i = 0; i < iNumLogEntries; ++i)
        if (static_cast<int>(aLog[i].iLogEntryTime & 0xffffu) == mission) ++sequence;
    stcLogEntry& entry = aLog[iNumLogEntries++];
    entry.iLogEntryType = type;
    // The mission is raised to at least 0 before packing, because the bits of -1 would fill the
    // low half with ones. The first entry outside a campaign is stored as 0x00010000.
    entry.iLogEntryTime = (sequence << 16) | (static_cast<uint32_t>(std::max(mission, 0)) & 0xffffu);
    entry.acName = sName;
    entry.acDesc = sDesc;
    // Posted once the entry is complete and counted, so a listener that reads the log finds it.
    Players_Services().vPostEvent(kEventLogEntryReceived, iPlayerId, iPlayerId);
    return true;
}

void cssPlayer::vClearLog() {
    // The used entries are reset, not just uncounted, so their texts do not linger. The loop needs
    // the old count, so that is zeroed last.
    for (int i = 0; i < iNumLogEntries; ++i) aLog[i] = stcLogEntry{};
    iNumLogEntries = 0;
}

void cssPlayer::vSaveLog(cssStream& s) const { PlayerLogRecord().vDump(*this, s); }

void cssPlayer::vLoadLog(cssStream& s) {
    if (!PlayerLogRecord().bLoad(*this, s)) s.vNoteFailure("the log of player %d", iPlayerId);
}

// --- Default doctrines -----------------------------------------------------------------------

void cssPlayer::vSetDefaultDoctrines() {
    // One row of the table below: the doctrine slot it fills and the value for each of the five
    // arrays.
    struct Slot {
        int iSlot;
        float fRetreatAtDamage;
        int iRepairRange, iRefit, iFormation, iSubDoctrine;
    };
    static constexpr Slot kSlots[] = {
        {0, 0.0f, 0, 0, FORMATION_TILTED_X, 0},    {2, 0.8f, 1, 1, FORMATION_WEDGE, 2},
        {5, 0.001f, 4, 4, FORMATION_ARROW, 5},     {6, 0.7f, 2, 1, FORMATION_PRONG, 2},
        {7, 0.7f, 2, 1, FORMATION_TILTED_STAR, 2}, {8, 0.7f, 2, 1, FORMATION_X_CENTERED, 2},
    };
    // Only slots 0, 2, 5, 6, 7 and 8 are written; 1, 3, 4 and 9 keep what they hold. Slots 6, 7
    // and 8 name 2 as their sub-doctrine, while 0, 2 and 5 name themselves.
    for (const Slot& slot : kSlots) {
        afRetreatAtDamage[slot.iSlot] = slot.fRetreatAtDamage;
        aiRepairRange[slot.iSlot] = slot.iRepairRange;
        aiRefit[slot.iSlot] = slot.iRefit;
        aiDefaultFormation[slot.iSlot] = slot.iFormation;
        aiSubDoctrine[slot.iSlot] = slot.iSubDoctrine;
    }
    // All three kinds start on slot 2, which the table above has just filled.
    iFighterDoctrine = 2;
    iCapitalDoctrine = 2;
    iSupportDoctrine = 2;
}

void cssPlayer::vApplyDoctrineTable() {
    // The world's bodies as they stand now: re-forming a formation does not
    // change which bodies are walked.
    std::vector<cssBodyTransform*> bodies;
    Players_Services().vGetWorldBodies(bodies);
    for (cssBodyTransform* body : bodies) {
        if (!body || body->bDestroyed || body->iOwner != iPlayerId || !body->pComputer) continue;
        cssBodyComputer& computer = *body->pComputer;
        // The tables are taken first, so that a formation set to its own doctrine again on the
        // next line works from the new values. Other bodies only take the tables.
        computer.bTakeDoctrineTables(iPlayerId);
        if (body->iTransformType == TRANSFORMTYPE_FORMATION) computer.vSetDoctrine(body, computer.iGetDoctrine(), 0);
    }
}
