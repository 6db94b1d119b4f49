// The saved records of the body core: the body-transform record (version
// 14) with the rows of the components the body has, its references record,
// the body record (version 2) and the ship record (version 2), and the check
// a load makes of the parent chains once their references are resolved.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unordered_map>
#include <utility>

#include "game/bodies/effectbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"

namespace {

// The version numbers written at the head of each record. A reader gets the saved number as v and
// leaves out what that version lacked, so a changed layout needs a higher number here and a
// version test (or an added argument) on the changed row.
constexpr int kBodyTransformVersion = 14;
constexpr int kReferencesVersion = 4;
constexpr int kBodyVersion = 2;
constexpr int kBodyReferencesVersion = 1;
constexpr int kShipReferencesVersion = 1;
constexpr int kShipVersion = 2;
// Rows written per save and the upper limit accepted when reading. It is also the length of the
// arrays in DoctrinesRead, so a count that passes the check can't index past them.
constexpr int32_t kDoctrineNumber = 10;
constexpr int32_t kUnusedMark = 391;
constexpr int32_t kModelInstanceVersion = 1;

// A count read from a save must lie in 0..max; otherwise the load fails with
// a message and nothing is read past it.
bool bCheckedCount(cssStream& s, int32_t count, int32_t max, const char* what) {
    // A stream that has already failed may have left the count unset, so it is refused before its
    // value is looked at.
    if (s.bFailed()) return false;
    // Both ends are allowed: with max 10, a count of 10 passes and 11 fails. Callers also use this
    // for flags, with max 1 for a yes/no value and max 0 for one that must be zero.
    if (count < 0 || count > max) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: bad %s count %d", what, count);
        s.vFail("the %s count %d is out of range (0 to %d)", what, count, max);
        return false;
    }
    return true;
}

// The door component of a body (carriers only).
cssBodyDoor* pDoorOf(const cssBodyTransform* t) {
    // A body transform that is not a cssBody casts to null and so counts as having no door. The
    // door rows below are written and read on this answer alone, because the record holds no mark
    // that says whether a door was there.
    const auto* b = dynamic_cast<const cssBody*>(t);
    return b ? b->pDoor : nullptr;
}

// Upper limit for the build queue and for the old pair list. It is tested before the queue vector
// is resized, so a damaged count fails the load instead of asking for a huge allocation.
constexpr int32_t kMaxSavedQueue = 4096;

}  // namespace

// --- Body transform --------------------------------------------------------------------------

namespace {
using BT = cssBodyTransform;

// Reads one labelled value (the label is checked in the text form).
template <class V>
bool bRead(cssStream& s, const char* label, V& value) {
    // A wrong label stops here with the value unread. On false the caller must give up, since the
    // stream is no longer at a known row.
    if (!qel::bReadRecordLabel(s, label)) return false;
    s >> value;
    return !s.bFailed();
}

// These two predicates choose the optional rows when saving and when loading. The record does not
// say which components it was written with, so the body being loaded must already have the same
// computer and weapon as the saved one, or the rows fall out of step.
bool bHasComputer(const BT& b) { return b.pComputer != nullptr; }
bool bHasWeapon(const BT& b) { return b.pWeapon != nullptr; }

// A value of the body's computer, saved in the body-transform record.
template <auto P>
using ComputerValue = std::remove_cvref_t<decltype(std::declval<cssBodyComputer&>().*P)>;
// Reaches through pComputer without a null test, so fields made from it belong inside a
// when(&bHasComputer, ...) group, as they are in the record below.
template <auto P>
ComputerValue<P> computerGet(const BT& b) {
    return (*b.pComputer).*P;
}
template <auto P>
void computerSet(BT& b, const ComputerValue<P>& v) {
    (*b.pComputer).*P = v;
}
// Makes one row from a member pointer of the computer. The added argument is the record version
// that brought the row in, so older saves are read without it; the default of 1 means the row was
// there from the start.
template <auto P>
qel::RecordField<BT> computerField(const char* label, unsigned flags = qel::kRecordEndsLine, int added = 1,
                                   int dropped = 0) {
    return qel::computed<&computerGet<P>, &computerSet<P>>(label, flags, added, dropped);
}

int32_t iGetId(const BT& b) { return b.iBodyTransformId; }
// Keeps the id counter above the ids that were loaded. Loading id 41 while the counter stands at
// 30 moves it to 42; loading id 12 leaves it alone. Without this, a body made after the load could
// get an id that a loaded body already has.
void vSetId(BT& b, const int32_t& id) {
    b.iBodyTransformId = id;
    if (id >= BT::iBodyTransformIdCounter) BT::iBodyTransformIdCounter = id + 1;
}
int32_t iGetLevel(const BT& b) { return b.iListLevel; }
void vSetLevel(BT& b, const int32_t& level) { b.iListLevel = level; }
// Like the computer accessors, this pair needs the component to exist: the row sits in a
// when(&bHasWeapon, ...) group.
int32_t iGetUseMissiles(const BT& b) { return b.pWeapon->bUseMissiles; }
void vSetUseMissiles(BT& b, const int32_t& v) { b.pWeapon->bUseMissiles = v; }
// Written as a constant and given no setter in the record, so the value read back does not reach
// the body. The row has to stay because it takes up a place in the layout.
int32_t iGetUnusedMark(const BT&) { return kUnusedMark; }
int32_t iGetNothing(const BT&) { return 0; }
// The fog bits are saved as a signed number and cast back on load. The round trip keeps all 32
// bits: 0x80000000 is written as -2147483648 and returns as 0x80000000.
int32_t iGetFogowar(const BT& b) { return static_cast<int32_t>(b.iFogowar); }
void vSetFogowar(BT& b, const int32_t& v) { b.iFogowar = static_cast<uint32_t>(v); }

// Row 12 to 14: the doctrine (mapped from version-1 records, applied only
// over a doctrine of 0..9) and the per-doctrine rows.
struct DoctrinesRead {
    int32_t iDoctrine = 0;
    int32_t iRows = 0;
    float afRetreatAtDamage[kDoctrineNumber] = {};
    int32_t aiRefit[kDoctrineNumber] = {};
    int32_t aiRepairRange[kDoctrineNumber] = {};
};
// The row count goes out before the rows, so a reader takes as many rows as the save holds rather
// than as many as this build would write.
void vDumpDoctrines(const BT& b, cssStream& s) {
    const cssBodyComputer& c = *b.pComputer;
    s << " iDoctrine: " << c.iDoctrine << "\n";
    s << " DOCTRINENUMBER: " << kDoctrineNumber << "\n";
    for (int i = 0; i < kDoctrineNumber; ++i)
        s << " afRetreatAtDamage: " << c.afRetreatAtDamage[i] << " aiRefit: " << c.aiRefit[i]
          << " aiRepairRange: " << c.aiRepairRange[i] << "\n";
}
// Fills the holder and leaves the body alone. A record that breaks off halfway through the rows
// returns false, and the body's own doctrine tables are unchanged.
bool bReadDoctrines(const BT&, cssStream& s, int v, DoctrinesRead& out) {
    int32_t doctrine = 0;
    if (!bRead(s, " iDoctrine: ", doctrine) || !bRead(s, " DOCTRINENUMBER: ", out.iRows)) return false;
    if (!bCheckedCount(s, out.iRows, kDoctrineNumber, "DOCTRINENUMBER")) return false;
    for (int i = 0; i < out.iRows; ++i)
        if (!bRead(s, " afRetreatAtDamage: ", out.afRetreatAtDamage[i]) || !bRead(s, " aiRefit: ", out.aiRefit[i]) ||
            !bRead(s, " aiRepairRange: ", out.aiRepairRange[i]))
            return false;
    // Version 1 numbered the doctrines differently: 0 to 6 move down by one, 7 becomes 9, and
    // other values stay. So a saved 0 turns into -1, 3 into 2, 7 into 9, and 8 remains 8.
    if (v == 1) doctrine = (doctrine >= 0 && doctrine <= 6) ? doctrine - 1 : (doctrine == 7 ? 9 : doctrine);
    out.iDoctrine = doctrine;
    return true;
}
void vTakeDoctrines(BT& b, DoctrinesRead& read) {
    cssBodyComputer& c = *b.pComputer;
    // Copies just the rows the save had. With 7 saved rows, entries 7 to 9 of the body's tables
    // keep their present values.
    for (int i = 0; i < read.iRows; ++i) {
        c.afRetreatAtDamage[i] = read.afRetreatAtDamage[i];
        c.aiRefit[i] = read.aiRefit[i];
        c.aiRepairRange[i] = read.aiRepairRange[i];
    }
    // The test looks at the body's present doctrine, not at the saved one. A body that stands at
    // -1 stays at -1 whatever the save says, while one at 3 takes the saved number even if that is
    // -1.
    if (c.iDoctrine >= 0 && c.iDoctrine <= 9) c.iDoctrine = read.iDoctrine;
}

// Row 15: records of version 9 and below carry a flag before the vector
// (0: no position saved, the body keeps its own).
struct OrgPositionRead {
    // Tells the take step whether a position was read, since a zero vector is itself a valid
    // position and can't stand for "none".
    bool bHas = false;
    D3DVECTOR rPosition{0, 0, 0};
};
void vDumpOrgPosition(const BT& b, cssStream& s) {
    s << " prOrgDocPosition: " << b.pComputer->prOrgDocPosition << "\n";
}
// Returns true with bHas still false for an old record whose flag is 0: that is a good read of a
// missing position, not a failure.
bool bReadOrgPosition(const BT&, cssStream& s, int v, OrgPositionRead& out) {
    if (v <= 9) {
        int32_t has = 0;
        s >> has;
        if (s.bFailed()) return false;
        if (!has) return true;
    }
    // From here on the vector must be present, so bHas doubles as the result: a vector that can't
    // be read fails the load.
    out.bHas = bRead(s, " prOrgDocPosition: ", out.rPosition);
    return out.bHas;
}
void vTakeOrgPosition(BT& b, OrgPositionRead& read) {
    if (read.bHas) b.pComputer->prOrgDocPosition = read.rPosition;
}

// Row 33: the per-player rows (more rows than the game has players are read
// and dropped; a count no writer makes is refused).
struct PlayerRow {
    int32_t iCaptured = 0, iAttacked = 0, iScanned = 0;
};
// The two computer columns are left out for a body without a computer, while aiScanned lives on
// the body itself and is written for both kinds. The reader makes the same choice from the body it
// loads into.
void vDumpPlayers(const BT& b, cssStream& s) {
    const cssBodyComputer* c = b.pComputer.get();
    s << " PLAYER_NUM_MAX: " << static_cast<int32_t>(kPlayerNumMax) << "\n";
    for (int p = 0; p < kPlayerNumMax; ++p) {
        if (c) s << " abBeCaptured: " << c->abBeCaptured[p] << " aiIsAttacked: " << c->aiIsAttacked[p];
        s << " aiScanned: " << b.aiScanned[p] << "\n";
    }
}
bool bReadPlayers(const BT& b, cssStream& s, int v, std::vector<PlayerRow>& out) {
    const bool computer = b.pComputer != nullptr;
    int32_t players = 0;
    // The limit of 64 is wider than kPlayerNumMax so that a save with more player rows can still
    // be read to its end, which keeps the stream in step for the rows after it.
    if (!bRead(s, " PLAYER_NUM_MAX: ", players) || !bCheckedCount(s, players, 64, "PLAYER_NUM_MAX")) return false;
    for (int p = 0; p < players; ++p) {
        PlayerRow row;
        if (computer) {
            if (!bRead(s, " abBeCaptured: ", row.iCaptured)) return false;
            // Records before version 11 have no aiIsAttacked column. The row's default of 0 stands
            // in for it, and the take step then writes that 0 to the computer.
            if (v >= 11 && !bRead(s, " aiIsAttacked: ", row.iAttacked)) return false;
        }
        if (!bRead(s, " aiScanned: ", row.iScanned)) return false;
        // Surplus rows are read but not kept, so the vector holds kPlayerNumMax rows at most and
        // vTakePlayers can use its size as the bound for the body's arrays.
        if (p < kPlayerNumMax) out.push_back(row);
    }
    return true;
}
// With fewer saved rows than players, the entries past the last saved row keep what the body had.
void vTakePlayers(BT& b, std::vector<PlayerRow>& read) {
    cssBodyComputer* c = b.pComputer.get();
    for (size_t p = 0; p < read.size(); ++p) {
        if (c) {
            c->abBeCaptured[p] = read[p].iCaptured;
            c->aiIsAttacked[p] = read[p].iAttacked;
        }
        b.aiScanned[p] = read[p].iScanned;
    }
}

// Row 34: the power-up bonus row.
void vDumpBonus(const BT& b, cssStream& s) {
    s << " BONUS_MAX: " << static_cast<int32_t>(cssBodyComputer::kBonusMax) << "\n";
    for (float x : b.pComputer->afPowerUpBonus) s << " afPowerUpBonus: " << x;
    s << "\n";
}
// Accepts fewer bonuses than kBonusMax, but not more. The vector gets the saved length, and
// vTakeBonus writes that many, so later bonuses keep their present value.
bool bReadBonus(const BT&, cssStream& s, int, std::vector<float>& out) {
    int32_t bonus = 0;
    if (!bRead(s, " BONUS_MAX: ", bonus) || !bCheckedCount(s, bonus, cssBodyComputer::kBonusMax, "BONUS_MAX"))
        return false;
    out.assign(static_cast<size_t>(bonus), 0.0f);
    for (float& x : out)
        if (!bRead(s, " afPowerUpBonus: ", x)) return false;
    return true;
}
void vTakeBonus(BT& b, std::vector<float>& read) {
    for (size_t i = 0; i < read.size(); ++i) b.pComputer->afPowerUpBonus[i] = read[i];
}

// Row 35: the transform-AI block, which ends with the world record's end line.
void vDumpAI(const BT& b, cssStream& s) { const_cast<BT&>(b).vSaveAI(s); }
bool bReadAI(const BT& b, cssStream& s, int, qel::RecordRead& out) {
    // The label of the world record's end line is consumed here as well. Left unread, it would
    // stand where the parkings reader expects its first value.
    return b.bReadAI(s, out) && qel::bReadRecordLabel(s, "========   End WorldTransform");
}
void vTakeAI(BT& b, qel::RecordRead& read) { b.vTakeAI(read); }

// Rows 36 to 40: the parkings, a door's parkings and interiors, the attack
// parking and the detachables, each part written and read by its owner.
struct ParkingsRead {
    cssParkingsRead parkings;
    cssBodyDoor::ParkingsRead door;
    cssParkingsRead attack;
    cssDetachableRead pods;
};
// The four parts follow each other with no marks written here between them, so this order,
// bReadParkings and the tests for a door must agree. A part moved in one function has to move in
// the other.
void vDumpParkings(const BT& b, cssStream& s) {
    const cssBodyDoor* door = pDoorOf(&b);
    Parkings_vDump(b, s);
    if (door) door->vDumpParkings(s);
    AttackParking_vDump(b, s);
    Detachable_vDump(b, s);
}
bool bReadParkings(const BT& b, cssStream& s, int, ParkingsRead& out) {
    if (!Parkings_bRead(b, s, out.parkings)) return false;
    // Where there is no door, this step reads nothing, just as the writer put nothing out.
    if (const cssBodyDoor* door = pDoorOf(&b); door && !door->bReadParkings(s, out.door)) return false;
    return AttackParking_bRead(b, s, out.attack) && Detachable_bRead(b, s, out.pods);
}
void vTakeParkings(BT& b, ParkingsRead& read) {
    Parkings_vTake(b, read.parkings);
    if (cssBodyDoor* door = pDoorOf(&b)) door->vTakeParkings(read.door, &b);
    AttackParking_vTake(b, read.attack);
    Detachable_vTake(b, read.pods);
}

// Row 41: the loaded marks of the torpedo tubes (the reader's own count).
void vDumpTubes(const BT& b, cssStream& s) {
    const cssBodyWeapon& w = *b.pWeapon;
    // The torpedo tubes sit directly before the last iMineMounts entries of the mount list. With 8
    // mounts, 2 of them for mines and 3 for torpedoes, first is 3: mounts 3, 4 and 5 are written
    // and the last two are left out.
    const int first = w.iMountCount - w.iMineMounts - w.iTorpedoMounts;
    for (int k = 0; k < w.iTorpedoMounts; ++k)
        s << " visible: " << static_cast<int32_t>(w.ppMounts[static_cast<size_t>(first + k)]->uDrawFlags & 1u);
    s << "\n";
}
bool bReadTubes(const BT& b, cssStream& s, int, std::vector<int32_t>& out) {
    // The number of tubes is not in the save, so it comes from the body's weapon. The mounts must
    // therefore be set up before the record is read, with as many tubes as at save time.
    out.assign(static_cast<size_t>(b.pWeapon->iTorpedoMounts), 0);
    for (int32_t& loaded : out)
        if (!bRead(s, " visible: ", loaded)) return false;
    return true;
}
void vTakeTubes(BT& b, std::vector<int32_t>& read) { b.vApplyTubes(read); }

// Row 42: the build queue of a door (appended to the door's queue).
void vDumpQueue(const BT& b, cssStream& s) {
    const cssBodyDoor* door = pDoorOf(&b);
    if (!door) return;
    s << " Queue: " << static_cast<int32_t>(door->queue.size()) << "\n";
    for (const BuildOrder& o : door->queue) o.vDump(s);
}
bool bReadQueue(const BT& b, cssStream& s, int v, std::vector<BuildOrder>& out) {
    if (!pDoorOf(&b)) return true;
    int32_t entries = 0;
    if (!bRead(s, " Queue: ", entries) || !bCheckedCount(s, entries, kMaxSavedQueue, "Queue")) return false;
    // The entries are loaded into this separate vector. If one of them fails, the load stops and
    // the door's queue has not been touched.
    out.resize(static_cast<size_t>(entries));
    for (BuildOrder& o : out)
        if (!o.bLoad(s)) return false;
    // The pairs must still be read although nothing uses them, or the AIVar row would start in the
    // middle of them.
    if (v < 3) {
        // Older records follow the queue with (text, int) pairs, dropped.
        int32_t pairs = 0;
        s >> pairs;
        if (!bCheckedCount(s, pairs, kMaxSavedQueue, "Queue pairs")) return false;
        for (int i = 0; i < pairs; ++i) {
            char text[256];
            int32_t value = 0;
            s >> text >> value;
        }
        if (s.bFailed()) return false;
    }
    return true;
}
void vTakeQueue(BT& b, std::vector<BuildOrder>& read) {
    // Appends and does not clear: orders already in the queue stay in front of the loaded ones, so
    // loading twice into one door would hold the saved orders twice.
    if (cssBodyDoor* door = pDoorOf(&b)) door->queue.insert(door->queue.end(), read.begin(), read.end());
}

// Row 43: the computer's AI order record (a record without one keeps the
// body's own).
void vDumpAIOrder(const BT& b, cssStream& s) {
    const stcAIOrder* order = b.pComputer->pAIOrder.get();
    s << " AIVar: " << int32_t{order ? 1 : 0} << "\n";
    if (order) order->vDump(s);
}
bool bReadAIOrder(const BT&, cssStream& s, int, std::unique_ptr<stcAIOrder>& out) {
    int32_t aiVar = 0;
    // The flag must be 0 or 1. With 0 the holder stays null, which is how the take step knows that
    // there is nothing to hand over.
    if (!bRead(s, " AIVar: ", aiVar) || !bCheckedCount(s, aiVar, 1, "AIVar")) return false;
    if (!aiVar) return true;
    out = std::make_unique<stcAIOrder>();
    return out->bLoad(s);
}
void vTakeAIOrder(BT& b, std::unique_ptr<stcAIOrder>& read) {
    // Ownership of the loaded order passes to the computer, and the order it had before is
    // destroyed. Raw pointers to the old order are not valid after this.
    if (read) b.pComputer->pAIOrder = std::move(read);
}

// Rows 44 to 47: the damage decals (none kept yet: a saved state value is
// dropped) and the hole script (not built yet: refused).
struct NothingKept {};
constexpr const char* kDecals[] = {" prMeshHole: ", " prMeshBurnMark: ", " prMeshScar: "};
void vDumpDecals(const BT&, cssStream& s) {
    for (const char* decal : kDecals) s << decal << int32_t{0} << "\n";
    s << " prHoleScript: " << int32_t{0} << "\n";
}
// A decal flag that is not 0 is followed by a value under the same label, which has to be read to
// stay in step. The hole script is checked with a maximum of 0, so a save that has one fails to
// load instead of being read wrongly from there on.
bool bReadDecals(const BT&, cssStream& s, int, NothingKept&) {
    for (const char* decal : kDecals) {
        int32_t has = 0, value = 0;
        if (!bRead(s, decal, has)) return false;
        if (has && !bRead(s, decal, value)) return false;
    }
    int32_t holeScript = 0;
    return bRead(s, " prHoleScript: ", holeScript) && bCheckedCount(s, holeScript, 0, "prHoleScript");
}
void vTakeNothing(BT&, NothingKept&) {}

// The description is built once, at first use, and shared by saving and loading. Its row order is
// the order in the save. The held rows collect into a holder first and change the body in the take
// step.
const qel::RecordDescription<BT>& BodyTransformRecord() {
    static const qel::RecordDescription<BT> d = [] {
        using qel::computed;
        using qel::field;
        constexpr unsigned E = qel::kRecordEndsLine;
        std::vector<qel::RecordField<BT>> f = {
            // A player index, or -1 for none.
            qel::ranged(field<&BT::iOwner, BT>(" iOwner: ", E), -1, 7),
            field<&BT::iTeamId, BT>(" iTeamId: ", E),
            field<&BT::iRaceId, BT>(" iRaceId: ", E),
            computed<&iGetId, &vSetId>(" iBodyTransformId: ", E),
            computed<&iGetLevel, &vSetLevel>(" Transform::Level: ", E),
            field<&BT::dwBodyFlags, BT>(" dwBodyFlags: ", E | qel::kRecordUnsigned),
            field<&BT::bIsInvincible, BT>(" bIsInvincible: ", E),
            field<&BT::iPersistantDebris, BT>(" iPersistantDebris: ", E),
        };
        // Appends a group of rows at the present end of the list, so the calls below must stay in
        // the order of the save.
        auto add = [&f](std::vector<qel::RecordField<BT>> more) { f.insert(f.end(), more.begin(), more.end()); };
        add(qel::when<BT>(
            &bHasComputer,
            {computerField<&cssBodyComputer::fCaptureAmount>(" fCaptureAmount: "),
             computerField<&cssBodyComputer::iCapture>(" iCapture: "),
             qel::held<BT, DoctrinesRead>(&vDumpDoctrines, &bReadDoctrines, &vTakeDoctrines),
             qel::held<BT, OrgPositionRead>(&vDumpOrgPosition, &bReadOrgPosition, &vTakeOrgPosition),
             computerField<&cssBodyComputer::fAIRange>(" fAIRange: ")}));
        f.push_back(field<&BT::bIsPoweredup, BT>(" bIsPoweredup: ", E));
        add(qel::when<BT>(&bHasWeapon, {computed<&iGetUseMissiles, &vSetUseMissiles>(" bUseMissiles: ", E)}));
        add(qel::when<BT>(&bHasComputer,
                          {computerField<&cssBodyComputer::bIsDisabled>(" bIsDisabled: "),
                           computerField<&cssBodyComputer::bIsDisableable>(" bIsDisableable: ", E, 14),
                           computerField<&cssBodyComputer::fDisabledAmount>(" fDisabledAmount: ")}));
        f.push_back(field<&BT::fCloakDuration, BT>(" fCloakDuration: ", E));
        // The last argument is the version that added the row: a version-4 record has no bCloaked,
        // and the reader goes on to the next row. The same holds for the numbers on bIsJammed (6),
        // bCanBeAttacked (7) and the later computer rows.
        f.push_back(field<&BT::bCloaked, BT>(" bCloaked: ", E, 5));
        f.push_back(computed<&iGetUnusedMark, nullptr>("", E));
        // The first row of this group belongs to early record versions (added in 1, dropped at 4)
        // and has no setter, so an old save's value is passed over.
        add(qel::when<BT>(&bHasComputer,
                          {computed<&iGetNothing, nullptr>("", 0, 1, 4),
                           computerField<&cssBodyComputer::fUpgradeProgress>(" fUpgradeProgress: "),
                           computerField<&cssBodyComputer::fUpgradeCostSpent>(" fUpgradeCostSpent: ", E, 9),
                           computerField<&cssBodyComputer::bDoctrineRequest>(" bDoctrineRequest: "),
                           computerField<&cssBodyComputer::iDoctrineWait>(" iDoctrineWait: ", E, 12),
                           computerField<&cssBodyComputer::iSUdiff>(" iSUdiff: ", E, 13),
                           computerField<&cssBodyComputer::bRefit>(" bRefit: ", 0),
                           computerField<&cssBodyComputer::bRepair>(" bRepair: "),
                           computerField<&cssBodyComputer::bAutoUndock>(" bAutoUndock: ", E, 8)}));
        f.push_back(computed<&iGetFogowar, &vSetFogowar>(" iFogowar: ", E));
        f.push_back(qel::held<BT, std::vector<PlayerRow>>(&vDumpPlayers, &bReadPlayers, &vTakePlayers));
        add(qel::when<BT>(&bHasComputer, {qel::held<BT, std::vector<float>>(&vDumpBonus, &bReadBonus, &vTakeBonus)}));
        // This row calls the body's own AI functions, and the parkings follow it directly, so the
        // end line read with the AI block is what separates the two.
        f.push_back(qel::held<BT, qel::RecordRead>(&vDumpAI, &bReadAI, &vTakeAI));
        f.push_back(qel::held<BT, ParkingsRead>(&vDumpParkings, &bReadParkings, &vTakeParkings));
        add(qel::when<BT>(&bHasWeapon, {qel::held<BT, std::vector<int32_t>>(&vDumpTubes, &bReadTubes, &vTakeTubes)}));
        f.push_back(qel::held<BT, std::vector<BuildOrder>>(&vDumpQueue, &bReadQueue, &vTakeQueue));
        add(qel::when<BT>(&bHasComputer, {qel::held<BT, std::unique_ptr<stcAIOrder>>(&vDumpAIOrder, &bReadAIOrder,
                                                                                         &vTakeAIOrder)}));
        f.push_back(qel::held<BT, NothingKept>(&vDumpDecals, &bReadDecals, &vTakeNothing));
        f.push_back(field<&BT::bAfterBurnerActive, BT>(" bAfterBurnerActive: ", E));
        f.push_back(field<&BT::iAfterBurner, BT>(" iAfterBurner: ", E));
        f.push_back(field<&BT::iAfterBurnerRecharge, BT>(" iAfterBurnerRecharge: ", E));
        f.push_back(field<&BT::fAfterBurnerFactor, BT>(" fAfterBurnerFactor: ", E));
        f.push_back(field<&BT::bIsJammed, BT>(" bIsJammed: ", E, 6));
        f.push_back(field<&BT::bCanBeAttacked, BT>(" bCanBeAttacked: ", E, 7));
        f.push_back(qel::text<BT>("\n"));
        return qel::RecordDescription<BT>(kBodyTransformVersion, std::move(f));
    }();
    return d;
}
}  // namespace

void cssBodyTransform::vDump(cssStream& s) {
    BodyTransformRecord().vDump(*this, s);
    s.vSaveEnd();
}

// Loads in two steps: the whole record goes into the RecordRead, then the body takes it. A damaged
// record marks the stream as failed, and none of the take functions has run.
void cssBodyTransform::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (!bReadRecord(s, read)) {
        s.vSetFailed();
        return;
    }
    vTakeRecord(read);
    s.vLoadEnd();
}

// The description's read function wants a body it could change, hence the cast. The body is needed
// here to tell which components, and so which rows, to expect.
bool cssBodyTransform::bReadRecord(cssStream& s, qel::RecordRead& out) const {
    return BodyTransformRecord().bRead(const_cast<cssBodyTransform&>(*this), s, out);
}

// Runs after a complete read, and the steps below it use the loaded values of bIsPoweredup and
// iOwner, so the description's take must come first.
void cssBodyTransform::vTakeRecord(const qel::RecordRead& read) {
    BodyTransformRecord().vTake(*this, read);
    // The level is put straight at its end point, 1 for a body that was powered up and 0
    // otherwise, with a rate of 0. A power-up that was half done at save time is therefore not
    // continued.
    fPowerLevel = bIsPoweredup ? 1.0f : 0.0f;
    fPowerRate = 0.0f;
    // The technology bonuses are not saved: the owner gives them again.
    if (Players_Table().bHasPlayer(iOwner)) Players_Research().vApplyTechBonuses(this);
}

// References are kept in a record apart from the body's values because they name other bodies,
// which have to exist before a reference can be resolved. The order is no-collision body, AI
// order, dock bays, parent, and bReadReferencesRecord follows it.
void cssBodyTransform::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kReferencesVersion) << "\n";
    s << " prNoColDamage: " << BodyReference(prNoColDamage.get());
    const stcAIOrder* order = pComputer ? pComputer->pAIOrder.get() : nullptr;
    s << " AIVar: " << int32_t{order ? 1 : 0};
    if (order) {
        s << "\n";
        order->vSaveReferences(s);
    }
    // The bays are written just for a door with a dock manager, without a flag. The reader asks
    // the loaded body the same question.
    if (const cssBodyDoor* door = pDoorOf(this); door && door->pDockManager) door->pDockManager->vSaveBays(s);
    s << " parent: " << BodyReference(parent.get()) << "\n";
    s.vSaveEnd();
}

void cssBodyTransform::vLoadReferences(cssStream& s) {
    ReferencesRead read;
    if (!bReadReferencesRecord(s, read)) {
        s.vSetFailed();
        return;
    }
    vTakeReferencesRecord(read);
    s.vLoadEnd();
}

// Reads into locals and fills out at the very end, so a false result leaves out as it was. The
// saved version decides three cases: below 2 a carrier has one more reference in front, below 3
// there is no parent, and from 3 on the parent closes the record.
bool cssBodyTransform::bReadReferencesRecord(cssStream& s, ReferencesRead& out) {
    int32_t v = 0, aiVar = 0;
    cssObjectRef noCol, par;
    s >> v;
    bCheckSaveVersion(v, kReferencesVersion);
    // Records below version 2 of a carrier lead with a reference, dropped.
    if (v < 2 && pDoorOf(this)) {
        cssObjectRef dropped;
        s >> dropped;
    }
    s >> noCol >> aiVar;
    if (!bCheckedCount(s, aiVar, 1, "AIVar")) return false;
    // Everything is read before anything is taken. A body whose record held
    // no order drops the order's target.
    cssObjectRef target;
    if (aiVar && !stcAIOrder::bReadReferences(s, target)) return false;
    // Borrowed from the body's door and kept in the result for the take step. The dock manager
    // must stay alive until then.
    cssDockManager* bays = nullptr;
    if (cssBodyDoor* door = pDoorOf(this)) bays = door->pDockManager.get();
    qel::RecordRead baysRead;
    if (bays && !bays->bReadBays(s, baysRead)) return false;
    if (v >= 3) s >> par;
    if (s.bFailed()) return false;
    out.noColDamage = noCol;
    out.parent = par;
    // Keeps "no parent in this version" apart from "parent is none". A version-2 record leaves the
    // body's present parent alone, while a version-3 record with an empty reference clears it.
    out.bHasParent = v >= 3;
    out.bHasOrderTarget = aiVar != 0;
    out.orderTarget = target;
    out.pBays = bays;
    out.bays = std::move(baysRead);
    return true;
}

// The references are looked up by id here, so the bodies they name must have been loaded by now.
// The parent is set last, so the saved link is what stands after the bays have been taken.
void cssBodyTransform::vTakeReferencesRecord(const ReferencesRead& read) {
    if (read.bHasOrderTarget && pComputer && pComputer->pAIOrder) pComputer->pAIOrder->vTakeReferences(read.orderTarget);
    if (read.pBays) read.pBays->vTakeBays(read.bays);
    prNoColDamage.vSet(pFindBodyByReference(read.noColDamage));
    if (read.bHasParent) parent.vSet(pFindBodyByReference(read.parent));
}

namespace {
// How a report names a body of a parent chain: a formation by its serial,
// another body by its id.
const char* pcChainKind(const cssBodyTransform* b) {
    return BodyReference(b).iType == 1 ? "formation" : "body";
}
int iChainId(const cssBodyTransform* b) { return BodyReference(b).iId; }
}  // namespace

// Follows the parent links from each loaded body and cuts one link in each loop it meets,
// returning the number of cuts. Call it when the parent references are resolved, since it walks
// the live parent pointers.
int cssBodyTransform::iCutParentLoops(const std::vector<cssBodyTransform*>& loaded) {
    // A reference to a body that is not there reads as no link; a parent
    // chain that closes on itself is as bad, and loses the least when one
    // link of the loop reads as none: one its parent's member list does not
    // back, else the link of the loop's body read last (the one that closed it).
    std::unordered_map<const cssBodyTransform*, size_t> readAt;
    // Keeps the place of each body in the load order, which serves as the second part of the rank
    // below.
    for (size_t i = 0; i < loaded.size(); ++i) readAt.emplace(loaded[i], i);
    // OnPath marks bodies of the walk under way, Done those of finished walks. The difference
    // matters: reaching a Done body means joining a chain that has been dealt with, while reaching
    // an OnPath body means this walk has come back to itself.
    enum class Walk { OnPath, Done };
    std::unordered_map<const cssBodyTransform*, Walk> seen;
    int cut = 0;
    for (cssBodyTransform* start : loaded) {
        std::vector<cssBodyTransform*> path;
        cssBodyTransform* b = start;
        // Ends at a body without a parent or at one already seen. A body enters a path once at
        // most, so the walks end even when the links form a loop.
        for (; b && !seen.count(b); b = b->parent.get()) {
            seen.emplace(b, Walk::OnPath);
            path.push_back(b);
        }
        // A start outside the loop is not at risk. For T to A to B and back to A, the path is T,
        // A, B and b is A, so the candidates for the cut are A and B, and T keeps its link.
        if (b && seen.at(b) == Walk::OnPath) {
            // The loop runs from b to the end of the path; a body outside the
            // load (one already in the world) counts as read first.
            cssBodyTransform* closing = nullptr;
            // Lower than the lowest real rank, which is (false, -1), so the first body of the loop
            // is taken and closing can't stay null.
            std::pair<bool, long> closingRank{false, -2};
            for (auto it = std::find(path.begin(), path.end(), b); it != path.end(); ++it) {
                const auto* up = dynamic_cast<const cssFormation*>((*it)->parent.get());
                // A link counts as unbacked when the parent is no formation, or when it is a
                // formation that does not list this body as a member.
                const bool unbacked = !up || up->iGetMemberIndex(*it) < 0;
                const auto found = readAt.find(*it);
                // Pairs compare the flag first and the read position second. With A read as number
                // 3 and B as number 5, both backed, (false, 5) wins and B loses its link; if A is
                // unbacked, (true, 3) beats (false, 5) and A is cut instead.
                const std::pair<bool, long> rank{unbacked,
                                                 found == readAt.end() ? -1 : static_cast<long>(found->second)};
                if (rank > closingRank) closing = *it, closingRank = rank;
            }
            // Can't be null: closing lies on the loop, so it has a parent. It is fetched before
            // the cut because the message still needs to name it.
            const cssBodyTransform* up = closing->parent.get();
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                           "Saved game: the parent chain of %s %d closes on itself; its link to %s %d is cut",
                           pcChainKind(closing), iChainId(closing), pcChainKind(up), iChainId(up));
            closing->parent.vSet(nullptr);
            ++cut;
        }
        // Settles the whole path, including the bodies that led into the loop. If they stayed
        // OnPath, a later walk that reached one of them would take it for a loop of its own.
        for (cssBodyTransform* p : path) seen[p] = Walk::Done;
    }
    return cut;
}

// --- Body -------------------------------------------------------------------------------------------

namespace {
using B = cssBody;

int32_t iGetBodyId(const B& b) { return b.BodyId; }
void vSetBodyId(B& b, const int32_t& id) { b.vSetBodyId(id); }
std::string sGetNme(const B&) { return "Nme"; }
std::string sGetName(const B& b) { return b.name; }
// The name is held twice, as a string and in the fixed array acName. Both are set here so that
// they agree; a name too long for the array is cut short there and still ends in a zero.
void vSetName(B& b, const std::string& text) {
    b.name = text;
    std::snprintf(b.acName, sizeof b.acName, "%s", b.name.c_str());
}
// A saved body is never powered down; a loaded one that was switches its
// boosters' glow off.
int32_t iGetPoweredDown(const B&) { return 0; }
// The booster call needs the engine, so a body without one ignores the flag. The flag itself is
// not stored.
void vSetPoweredDown(B& b, const int32_t& down) {
    if (down && b.pEngine) b.pEngine->iSetAllBoosterGlow(0.0f);
}

// "prSpermy": the trail of a ghost, when the body has one.
struct TrailRead {
    bool bHas = false;
    std::unique_ptr<cssParticleTrail> trail;
};
void vDumpTrail(const B& b, cssStream& s) {
    s << "prSpermy: " << " " << int32_t{b.prSpermy ? 1 : 0} << "\n";
    if (b.prSpermy) b.prSpermy->vDumpTrail(s);
}
// The trail is built and loaded on its own, already bound to the body by vInit, while the body
// keeps its present one. If loading fails, the holder destroys the new trail.
bool bReadTrail(const B& b, cssStream& s, int, TrailRead& out) {
    int32_t spermy = 0;
    if (!qel::bReadRecordLabel(s, "prSpermy: ")) return false;
    s >> spermy;
    if (!bCheckedCount(s, spermy, 1, "prSpermy")) return false;
    out.bHas = spermy != 0;
    if (!out.bHas) return true;
    out.trail = std::make_unique<cssParticleTrail>();
    out.trail->vInit(const_cast<B*>(&b));
    return out.trail->bLoadTrail(s);
}
// The save decides either way: a record without a trail removes the one the body may have.
void vTakeTrail(B& b, TrailRead& read) {
    if (read.bHas)
        b.prSpermy = std::move(read.trail);
    else
        b.prSpermy.reset();
}

void vDumpCamera(const B& b, cssStream& s) { b.bodyCamera.vWrite(s); }
bool bReadCamera(const B& b, cssStream& s, int, CUIBodyCamera& out) {
    // Starts from a copy of the body's camera, so a failed read leaves the body's own camera
    // unchanged, and whatever bRead does not set keeps its present value.
    out = b.bodyCamera;
    return out.bRead(s);
}
void vTakeCamera(B& b, CUIBodyCamera& read) { b.bodyCamera = read; }

// The base class is named on purpose. A plain vDump here would call cssBody's own, which writes
// this record again and would recurse without end; the read and take functions beside it name the
// base for the same reason.
void vDumpBodyTransform(const B& b, cssStream& s) { const_cast<B&>(b).cssBodyTransform::vDump(s); }
bool bReadBodyTransform(const B& b, cssStream& s, int, qel::RecordRead& out) { return b.cssBodyTransform::bReadRecord(s, out); }
void vTakeBodyTransform(B& b, qel::RecordRead& read) { b.cssBodyTransform::vTakeRecord(read); }

void vDumpModel(const B& b, cssStream& s) { b.vDumpModelInstance(s); }
bool bReadModel(const B& b, cssStream& s, int, std::vector<BodyNodeEffect>& out) {
    return b.bReadModelInstance(s, out);
}
void vTakeModel(B& b, std::vector<BodyNodeEffect>& read) { b.vTakeModelInstance(read); }

// The carrier is read and resolved, but the carrier's bays record docks
// the body again: the reference is dropped.
struct DroppedRead {};
// A body that is docked nowhere writes type -1 and id -1; a docked one writes type 0 and the
// carrier's BodyId.
void vDumpDockedIn(const B& b, cssStream& s) {
    cssObjectRef docked;
    docked.iType = b.pDockedIn ? 0 : -1;
    docked.iId = b.pDockedIn ? b.pDockedIn->BodyId : -1;
    s << "dockedInBody: " << " " << docked << "\n";
}
bool bReadDockedIn(const B&, cssStream& s, int, DroppedRead&) {
    cssObjectRef docked;
    if (!qel::bReadRecordLabel(s, "dockedInBody: ")) return false;
    s >> docked;
    return !s.bFailed();
}
void vTakeDropped(B&, DroppedRead&) {}

// The label (version 2 on; a version-1 record clears it, as an empty one does).
void vDumpLabel(const B& b, cssStream& s) {
    s << "customName: ";
    s.vWriteQuoted(b.label.c_str());
    s << "\n";
}
bool bReadLabel(const B&, cssStream& s, int v, std::string& out) {
    // The holder's string is still empty at this point, and vTakeLabel passes it on, which is what
    // clears the label for a version-1 record.
    if (v < 2) return true;
    char custom[256] = "";
    if (!qel::bReadRecordLabel(s, "customName: ")) return false;
    s >> custom;
    if (s.bFailed()) return false;
    out = custom;
    return true;
}
void vTakeLabel(B& b, std::string& read) { b.pSetLabel(read.c_str()); }

// The body's record wraps the whole body-transform record as one of its rows, with the model's
// effects directly after it. As in the transform's description, the list is built once and its
// order is the layout for both directions.
const qel::RecordDescription<B>& BodyRecord() {
    static const qel::RecordDescription<B> d = [] {
        using qel::computed;
        using qel::field;
        using qel::held;
        constexpr unsigned E = qel::kRecordEndsLine;
        return qel::RecordDescription<B>(
            kBodyVersion,
            {computed<&iGetBodyId, &vSetBodyId>(" BodyId: "), computed<&sGetNme, nullptr>(" "),
             computed<&sGetName, &vSetName>("  acName: ", E),
             computed<&iGetPoweredDown, &vSetPoweredDown>(" Powerered Down: ", E),
             field<&B::iDisplayFlag>(" bIsVisible: ", E), field<&B::bAttraction>("bAttraction:  ", E),
             field<&B::fDistanceFactor>("fDistanceFactor:  ", E), field<&B::fMassFactor>("fMassFactor:  ", E),
             field<&B::fForceFactor>("fForceFactor:  ", E), held<B, TrailRead>(&vDumpTrail, &bReadTrail, &vTakeTrail),
             held<B, CUIBodyCamera>(&vDumpCamera, &bReadCamera, &vTakeCamera),
             held<B, qel::RecordRead>(&vDumpBodyTransform, &bReadBodyTransform, &vTakeBodyTransform),
             held<B, std::vector<BodyNodeEffect>>(&vDumpModel, &bReadModel, &vTakeModel),
             field<&B::bIsVisibleInScenario>("bIsVisibleInScenario:  ", E),
             held<B, DroppedRead>(&vDumpDockedIn, &bReadDockedIn, &vTakeDropped),
             held<B, std::string>(&vDumpLabel, &bReadLabel, &vTakeLabel)});
    }();
    return d;
}
}  // namespace

// The end mark written here closes the body's record; the transform inside has already written its
// own through its vDump.
void cssBody::vDump(cssStream& s) {
    BodyRecord().vDump(*this, s);
    s.vSaveEnd();
}

void cssBody::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (!bReadRecord(s, read)) {
        s.vSetFailed();
        return;
    }
    vTakeRecord(read);
    s.vLoadEnd();
}

bool cssBody::bReadRecord(cssStream& s, qel::RecordRead& out) { return BodyRecord().bRead(*this, s, out); }

// The event goes out after the values are in place, so iOwner is the loaded owner. A body that is
// not in the world posts nothing.
void cssBody::vTakeRecord(const qel::RecordRead& read) {
    BodyRecord().vTake(*this, read);
    if (iInWorld) Players_Events().vPostEvent(EVENT_UNIT_CREATED, iOwner, this);
}

// The model instance's record: its version, model 0's record and the end
// mark. The body keeps its model's effects in its own nodes: model 0's
// record is the state of each node with an effect, in node order (a door's
// animation, a light switched on).
namespace {
// Saving, reading and taking all filter the nodes with this one test, which is what matches the
// k-th saved effect with the k-th effect node. Holders are left out along with plain nodes.
bool bIsEffectNode(const BodyNode& n) { return n.iAliasType != MESHALIAS_NONE && n.iAliasType != MESHALIAS_HOLDER; }
}  // namespace

// The two equal lines are the version of the instance and that of model 0's record. No count of
// effects is written, so the model itself has to supply it on load.
void cssBody::vDumpModelInstance(cssStream& s) const {
    s << " " << kModelInstanceVersion << "\n";
    s << " " << kModelInstanceVersion << "\n";
    for (const BodyNode& n : model.nodes)
        if (bIsEffectNode(n)) vDumpNodeEffect(&n, s);
    s << "\"EOJ\"\n";
}

bool cssBody::bLoadModelInstance(cssStream& s) {
    std::vector<BodyNodeEffect> read;
    if (!bReadModelInstance(s, read)) return false;
    vTakeModelInstance(read);
    return true;
}

// Needs the body's model to be set already, since its effect nodes tell how many records to
// expect. The text mark at the end catches a model that differs: with 3 effect nodes against 4
// saved records, the mark is not where it should be and the load is refused.
bool cssBody::bReadModelInstance(cssStream& s, std::vector<BodyNodeEffect>& out) const {
    int32_t version = 0, modelVersion = 0;
    char mark[8] = "";
    s >> version;
    if (s.bFailed()) return false;
    bCheckSaveVersion(version, kModelInstanceVersion);
    s >> modelVersion;
    if (s.bFailed()) return false;
    out.clear();
    for (const BodyNode& n : model.nodes) {
        if (!bIsEffectNode(n)) continue;
        // Read into a node of its own that holds the node's effect state.
        BodyNode read;
        // Starts from the node's present effect state, so parts the loader does not set keep their
        // value, and the real node is unchanged if the record fails.
        read.fx = n.fx;
        if (!bLoadNodeEffect(&read, s)) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: a model effect's record does not load");
            return false;
        }
        out.push_back(read.fx);
    }
    s >> mark;
    if (s.bFailed() || std::strcmp(mark, "EOJ") != 0) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: a model instance record without its end mark");
        return false;
    }
    return true;
}

// For nodes of type none, transform, holder and glow, read[0] goes to the second node and read[1]
// to the fourth. The size test leaves the remaining nodes as they are when the vector is shorter.
void cssBody::vTakeModelInstance(const std::vector<BodyNodeEffect>& read) {
    size_t k = 0;
    for (BodyNode& n : model.nodes)
        if (bIsEffectNode(n) && k < read.size()) n.fx = read[k++];
}

// Puts a version line of its own around the transform's references record, and each of the two
// levels writes its own end mark.
void cssBody::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kBodyReferencesVersion) << "\n";
    cssBodyTransform::vSaveReferences(s);
    s.vSaveEnd();
}

void cssBody::vLoadReferences(cssStream& s) {
    ReferencesRead read;
    if (!bReadReferencesRecord(s, read)) {
        s.vSetFailed();
        return;
    }
    vTakeReferencesRecord(read);
    s.vLoadEnd();
}

bool cssBody::bReadReferencesRecord(cssStream& s, ReferencesRead& out) {
    // The version line is read first and a failure there skips the rest. The base class is named
    // so that this function does not call itself.
    return bReadVersion(s, kBodyReferencesVersion) && cssBodyTransform::bReadReferencesRecord(s, out);
}

void cssBody::vTakeReferencesRecord(const ReferencesRead& read) { cssBodyTransform::vTakeReferencesRecord(read); }

// --- Ship ----------------------------------------------------------------------------------------------

namespace {
// Describes the ship's own rows and holds the record of cssBody as its base part, so the body's
// values travel with the ship's in one read and one take.
const qel::RecordDescription<cssShip>& ShipRecord() {
    static const qel::RecordDescription<cssShip> record = [] {
        std::vector<qel::RecordField<cssShip>> f = {
            qel::field<&cssShip::iIsHeroShip>(" iIsHeroShip: "),
            qel::field<&cssShip::bPersistant>(" bPersistant: "),
            qel::field<&cssShip::bAICreated>(" bAICreated: ", qel::kRecordEndsLine),
        };
        auto add = [&f](auto fields) { f.insert(f.end(), fields.begin(), fields.end()); };
        // The three banking arrays are written index by index, not one after another: element 0 of
        // each on the first line, then element 1 of each, giving 32 lines of three values.
        add(qel::interleave<cssShip, 32>({qel::elements<&cssShip::fYBankingOldRot, 32>(" fYBankingOldRot: "),
                                          qel::elements<&cssShip::fYBankingOldAv, 32>(" fYBankingOldAv: "),
                                          qel::elements<&cssShip::fYBankingOldAvX, 32>(" fYBankingOldAvX: ",
                                                                                       qel::kRecordEndsLine)}));
        f.push_back(qel::field<&cssShip::iBankingDirRot>(" iBankingDirRot: "));
        f.push_back(qel::field<&cssShip::iBankingDirAv>(" iBankingDirAv: "));
        f.push_back(qel::field<&cssShip::iBankingDirAvX>(" iBankingDirAvX: "));
        f.push_back(qel::field<&cssShip::fXForce>(" fXForce: "));
        f.push_back(qel::field<&cssShip::fYForce>(" fYForce: "));
        f.push_back(qel::field<&cssShip::iMagma>(" iMagma: "));
        // Added in version 2; a version-1 ship record ends with iMagma, and auto_yup keeps the
        // value the ship already has.
        f.push_back(qel::field<&cssShip::auto_yup>(" auto_yup: ", qel::kRecordEndsLine, 2));
        return qel::RecordDescription<cssShip>(kShipVersion, heldBaseRecord<cssShip, cssBody>(false), std::move(f));
    }();
    return record;
}
}  // namespace

void cssShip::vDump(cssStream& s) { ShipRecord().vDump(*this, s); }

// What follows the record depends on loaded values: the owner and the hero flag come from the
// save. A failed record returns before the design, the player's unit list or the event are
// touched.
void cssShip::vLoad(cssStream& s) {
    if (!ShipRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // A loaded hero ship carries its owner's design again (its state stays).
    if (iIsHeroShip && pUnitType && pUnitType->pHero && pUnitDyn)
        if (cssHero* design = Players_Research().prFindDesign(iOwner, pUnitType->pHero->iHeroId))
            pUnitDyn->pHero = design;
    // The docks ("sdck", "esdck") are no units of their player.
    if (iOwner >= 0 && iOwner < Players_Table().iPlayerCount() && strcasecmp(model.name.c_str(), "sdck") != 0 &&
        strcasecmp(model.name.c_str(), "esdck") != 0)
        Players_Units().vAddBodyTransform(this);
    // Posted last, when the ship has its hero design and stands in its player's unit list, so a
    // handler finds both in place. Docks post it too, although they are not added to the list.
    Players_Events().vPostEvent(EVENT_POWERED_UP, iOwner, this);
}

// Adds one level outside the body's references: the ship's version and prSpecialRef come first,
// then the body's record with its own version and end mark.
void cssShip::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kShipReferencesVersion) << "\n";
    s << " prSpecialRef: " << BodyReference(prSpecialRef.get()) << "\n";
    cssBody::vSaveReferences(s);
    s.vSaveEnd();
}

void cssShip::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, kShipReferencesVersion)) return;
    cssObjectRef special;
    s >> special;
    if (s.bFailed()) return;
    // Read whole before anything is taken.
    ReferencesRead body;
    // Naming cssBody makes sure that the body's level is read here, as it was written by
    // cssBody::vSaveReferences.
    if (!cssBody::bReadReferencesRecord(s, body)) {
        s.vSetFailed();
        return;
    }
    cssBody::vTakeReferencesRecord(body);
    // Resolved after the body's references have been taken, by the same lookup, so the body it
    // names must be loaded as well.
    prSpecialRef.vSet(pFindBodyByReference(special));
    s.vLoadEnd();
}
