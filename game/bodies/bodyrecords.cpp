// The saved records of the body core: the body-transform record (version
// 14) with the rows of the components the body has, its references record,
// the body record (version 2) and the ship record (version 2).
#include <cstring>

#include "game/bodies/ship.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"

namespace {

constexpr int kBodyTransformVersion = 14;
constexpr int kReferencesVersion = 4;
constexpr int kBodyVersion = 2;
constexpr int kShipVersion = 2;
constexpr int32_t kDoctrineNumber = 10;
constexpr int32_t kUnusedMark = 391;

// A count read from a save must lie in 0..max; otherwise the load fails with
// a message and nothing is read past it.
bool bCheckedCount(cssStream& s, int32_t count, int32_t max, const char* what) {
    if (s.bFailed()) return false;
    if (count < 0 || count > max) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: bad %s count %d", what, count);
        return false;
    }
    return true;
}

}  // namespace

// --- Body transform --------------------------------------------------------------------------

void cssBodyTransform::vDumpBodyTransform(cssStream& s) const {
    const cssBodyComputer* c = pComputer.get();
    s << static_cast<int32_t>(kBodyTransformVersion) << "\n";
    s << " iOwner: " << iOwner << "\n";
    s << " iTeamId: " << iTeamId << "\n";
    s << " iRaceId: " << iRaceId << "\n";
    s << " iBodyTransformId: " << iBodyTransformId << "\n";
    s << " Transform::Level: " << iListLevel << "\n";
    s << " dwBodyFlags: " << dwBodyFlags << "\n";
    s << " bIsInvincible: " << bIsInvincible << "\n";
    s << " iPersistantDebris: " << iPersistantDebris << "\n";
    if (c) {
        s << " fCaptureAmount: " << c->fCaptureAmount << "\n";
        s << " iCapture: " << c->iCapture << "\n";
        s << " iDoctrine: " << c->iDoctrine << "\n";
        s << " DOCTRINENUMBER: " << kDoctrineNumber << "\n";
        for (int i = 0; i < kDoctrineNumber; ++i)
            s << " afRetreatAtDamage: " << c->afRetreatAtDamage[i] << " aiRefit: " << c->aiRefit[i]
              << " aiRepairRange: " << c->aiRepairRange[i] << "\n";
        s << " prOrgDocPosition: " << c->prOrgDocPosition << "\n";
        s << " fAIRange: " << c->fAIRange << "\n";
    }
    s << " bIsPoweredup: " << bIsPoweredup << "\n";
    if (c) {
        s << " bIsDisabled: " << c->bIsDisabled << "\n";
        s << " bIsDisableable: " << c->bIsDisableable << "\n";
        s << " fDisabledAmount: " << c->fDisabledAmount << "\n";
    }
    s << " fCloakDuration: " << fCloakDuration << "\n";
    s << " bCloaked: " << bCloaked << "\n";
    s << kUnusedMark << "\n";
    if (c) {
        s << " fUpgradeProgress: " << c->fUpgradeProgress << "\n";
        s << " fUpgradeCostSpent: " << c->fUpgradeCostSpent << "\n";
        s << " bDoctrineRequest: " << c->bDoctrineRequest << "\n";
        s << " iDoctrineWait: " << c->iDoctrineWait << "\n";
        s << " iSUdiff: " << c->iSUdiff << "\n";
        s << " bRefit: " << c->bRefit << " bRepair: " << c->bRepair << "\n";
        s << " bAutoUndock: " << c->bAutoUndock << "\n";
    }
    s << " iFogowar: " << static_cast<int32_t>(iFogowar) << "\n";
    s << " PLAYER_NUM_MAX: " << static_cast<int32_t>(kPlayerNumMax) << "\n";
    for (int p = 0; p < kPlayerNumMax; ++p) {
        if (c) s << " abBeCaptured: " << c->abBeCaptured[p] << " aiIsAttacked: " << c->aiIsAttacked[p];
        s << " aiScanned: " << aiScanned[p] << "\n";
    }
    if (c) {
        s << " BONUS_MAX: " << static_cast<int32_t>(cssBodyComputer::kBonusMax) << "\n";
        for (float b : c->afPowerUpBonus) s << " afPowerUpBonus: " << b;
        s << "\n";
    }
    const_cast<cssBodyTransform*>(this)->vSaveAI(s);
    s << " Parkings: " << int32_t{0} << "\n";
    s << " AttackParking: " << int32_t{0} << "\n";
    s << " Detachable: " << int32_t{0} << "\n";
    if (c) s << " AIVar: " << int32_t{0} << "\n";
    s << " prMeshHole: " << int32_t{0} << "\n";
    s << " prMeshBurnMark: " << int32_t{0} << "\n";
    s << " prMeshScar: " << int32_t{0} << "\n";
    s << " prHoleScript: " << int32_t{0} << "\n";
    s << " bAfterBurnerActive: " << static_cast<int32_t>(bAfterBurnerActive) << "\n";
    s << " iAfterBurner: " << iAfterBurner << "\n";
    s << " iAfterBurnerRecharge: " << iAfterBurnerRecharge << "\n";
    s << " fAfterBurnerFactor: " << fAfterBurnerFactor << "\n";
    s << " bIsJammed: " << bIsJammed << "\n";
    s << " bCanBeAttacked: " << static_cast<int32_t>(bCanBeAttacked) << "\n";
    s << "\n";
    s.vSaveEnd();
}

bool cssBodyTransform::bLoadBodyTransform(cssStream& s) {
    int32_t v = 0;
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, kBodyTransformVersion);
    cssBodyComputer* c = pComputer.get();
    int32_t owner, team, race, id, level, invincible, debris;
    uint32_t flags;
    s >> owner >> team >> race >> id >> level >> flags >> invincible >> debris;
    cssBodyComputer scratch;
    cssBodyComputer& k = c ? *c : scratch;
    if (c) {
        int32_t doctrine = 0, rows = 0;
        s >> k.fCaptureAmount >> k.iCapture >> doctrine >> rows;
        if (!bCheckedCount(s, rows, kDoctrineNumber, "DOCTRINENUMBER")) return false;
        for (int i = 0; i < rows; ++i) s >> k.afRetreatAtDamage[i] >> k.aiRefit[i] >> k.aiRepairRange[i];
        if (v == 1) doctrine = (doctrine >= 0 && doctrine <= 6) ? doctrine - 1 : (doctrine == 7 ? 9 : doctrine);
        if (k.iDoctrine >= 0 && k.iDoctrine <= 9) k.iDoctrine = doctrine;
        if (v <= 9) {
            int32_t has = 0;
            s >> has;
            if (has) s >> k.prOrgDocPosition;
        } else {
            s >> k.prOrgDocPosition;
        }
        s >> k.fAIRange;
    }
    int32_t poweredUp = 1;
    s >> poweredUp;
    if (c) {
        s >> k.bIsDisabled;
        if (v >= 14) s >> k.bIsDisableable;
        s >> k.fDisabledAmount;
    }
    s >> fCloakDuration;
    if (v >= 5) s >> bCloaked;
    int32_t mark = 0;
    s >> mark;
    if (c) {
        if (v < 4) {
            int32_t dropped = 0;
            s >> dropped;
        }
        s >> k.fUpgradeProgress;
        if (v >= 9) s >> k.fUpgradeCostSpent;
        s >> k.bDoctrineRequest;
        if (v >= 12) s >> k.iDoctrineWait;
        if (v >= 13) s >> k.iSUdiff;
        s >> k.bRefit >> k.bRepair;
        if (v >= 8) s >> k.bAutoUndock;
    }
    int32_t fog = 0, players = 0;
    s >> fog >> players;
    // More rows than the game has players are read and dropped; a count no
    // writer makes is refused.
    if (!bCheckedCount(s, players, 64, "PLAYER_NUM_MAX")) return false;
    for (int p = 0; p < players; ++p) {
        int32_t captured = 0, attacked = 0, scanned = 0;
        if (c) {
            s >> captured;
            if (v >= 11) s >> attacked;
        }
        s >> scanned;
        if (p < kPlayerNumMax) {
            if (c) {
                k.abBeCaptured[p] = captured;
                k.aiIsAttacked[p] = attacked;
            }
            aiScanned[p] = scanned;
        }
    }
    if (c) {
        int32_t bonus = 0;
        s >> bonus;
        if (!bCheckedCount(s, bonus, cssBodyComputer::kBonusMax, "BONUS_MAX")) return false;
        for (int i = 0; i < bonus; ++i) s >> k.afPowerUpBonus[i];
    }
    if (s.bFailed()) return false;
    // The AI block is applied as it is read: keep the current one so that a
    // failure further on leaves the body as it was.
    cssStream kept;
    kept.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    vSaveAI(kept);
    auto fail = [&]() {
        cssStream restore;
        restore.bOpenBuffer(STREAM_COMPACT, kept.pcGetData(), static_cast<size_t>(kept.iGetLength()),
                            STREAM_SEPARATORS);
        bLoadAI(restore);
        return false;
    };
    if (!bLoadAI(s)) return fail();
    int32_t parkings = 0, attackParkings = 0, detachable = 0;
    s >> parkings;
    // Parking formations are built with the formation code: a saved parking
    // cannot be read into this body yet.
    if (!bCheckedCount(s, parkings, 0, "Parkings")) return fail();
    s >> attackParkings;
    if (!bCheckedCount(s, attackParkings, 0, "AttackParking")) return fail();
    s >> detachable;
    if (!bCheckedCount(s, detachable, 0, "Detachable")) return fail();
    if (c) {
        int32_t aiVar = 0;
        s >> aiVar;
        if (!bCheckedCount(s, aiVar, 0, "AIVar")) return fail();
    }
    for (int decal = 0; decal < 3; ++decal) {
        int32_t has = 0;
        s >> has;
        if (has) {
            int32_t value = 0;
            s >> value;  // the body has no decal meshes yet: dropped
        }
    }
    int32_t holeScript = 0;
    s >> holeScript;
    if (!bCheckedCount(s, holeScript, 0, "prHoleScript")) return fail();
    int32_t active = 0, burner = 0, recharge = 0, jammed = 0, attackable = 1;
    float factor = 0;
    s >> active >> burner >> recharge >> factor;
    if (v >= 6) s >> jammed;
    if (v >= 7) s >> attackable;
    if (s.bFailed()) return fail();
    // The whole record was read: apply it.
    iOwner = owner;
    iTeamId = team;
    iRaceId = race;
    iBodyTransformId = id;
    if (id >= iBodyTransformIdCounter) iBodyTransformIdCounter = id + 1;
    iListLevel = level;
    dwBodyFlags = flags;
    bIsInvincible = invincible;
    iPersistantDebris = debris;
    bIsPoweredup = poweredUp;
    iFogowar = static_cast<uint32_t>(fog);
    fPowerLevel = bIsPoweredup ? 1.0f : 0.0f;
    fPowerRate = 0.0f;
    bAfterBurnerActive = static_cast<uint8_t>(active);
    iAfterBurner = burner;
    iAfterBurnerRecharge = recharge;
    fAfterBurnerFactor = factor;
    if (v >= 6) bIsJammed = jammed;
    if (v >= 7) bCanBeAttacked = static_cast<uint8_t>(attackable);
    s.vLoadEnd();
    return true;
}

void cssBodyTransform::vSaveReferences(cssStream& s) const {
    auto ref = [](const cssBodyTransform* b) {
        cssObjectRef r;
        const auto* body = dynamic_cast<const cssBody*>(b);
        r.iType = body ? 0 : -1;
        r.iId = body ? body->BodyId : -1;
        return r;
    };
    s << static_cast<int32_t>(kReferencesVersion) << "\n";
    s << " prNoColDamage: " << ref(prNoColDamage.get());
    s << " AIVar: " << int32_t{0};
    s << " parent: " << ref(parent.get()) << "\n";
    s.vSaveEnd();
}

bool cssBodyTransform::bLoadReferences(cssStream& s) {
    int32_t v = 0, aiVar = 0;
    cssObjectRef noCol, par;
    s >> v;
    bCheckSaveVersion(v, kReferencesVersion);
    s >> noCol >> aiVar;
    if (!bCheckedCount(s, aiVar, 0, "AIVar")) return false;
    if (v >= 3) s >> par;
    if (s.bFailed()) return false;
    auto find = [](const cssObjectRef& r) -> cssBodyTransform* {
        if (r.iType != 0) return nullptr;
        for (cssBody* b : cssBody::AllBodies())
            if (b->BodyId == r.iId) return b;
        return nullptr;
    };
    prNoColDamage.vSet(find(noCol));
    if (v >= 3) parent.vSet(find(par));
    s.vLoadEnd();
    return true;
}

// --- Body -------------------------------------------------------------------------------------------

void cssBody::vDumpBody(cssStream& s) const {
    s << static_cast<int32_t>(kBodyVersion) << "\n";
    s << " BodyId: " << BodyId << " \"Nme\" " << " acName: " << "\"" << name.c_str() << "\"" << "\n";
    s << " Powerered Down: " << int32_t{0} << "\n";
    s << " bIsVisible: " << iDisplayFlag << "\n";
    s << "bAttraction: " << " " << bAttraction << "\n";
    s << "fDistanceFactor: " << " " << fDistanceFactor << "\n";
    s << "fMassFactor: " << " " << fMassFactor << "\n";
    s << "fForceFactor: " << " " << fForceFactor << "\n";
    s << "prSpermy: " << " " << int32_t{0} << "\n";
    vDumpBodyTransform(s);
    s << "bIsVisibleInScenario: " << " " << bIsVisibleInScenario << "\n";
    cssObjectRef docked;
    docked.iType = pDockedIn ? 0 : -1;
    docked.iId = pDockedIn ? pDockedIn->BodyId : -1;
    s << "dockedInBody: " << " " << docked << "\n";
    s << "customName: " << "\"" << label.c_str() << "\"" << "\n";
    s.vSaveEnd();
}

bool cssBody::bLoadBody(cssStream& s) {
    int32_t v = 0, id = 0, poweredDown = 0, visible = 1, attraction = 0, spermy = 0, inScenario = 1;
    char nme[8], text[256], custom[256] = "";
    float distance = 1, mass = 1, force = 1;
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, kBodyVersion);
    s >> id >> nme >> text >> poweredDown >> visible >> attraction >> distance >> mass >> force >> spermy;
    // Trails belong to the effects: a saved trail cannot be read yet.
    if (!bCheckedCount(s, spermy, 0, "prSpermy")) return false;
    if (!bLoadBodyTransform(s)) return false;
    cssObjectRef docked;
    s >> inScenario >> docked;
    if (v >= 2) s >> custom;
    if (s.bFailed()) return false;
    BodyId = id;
    if (id >= iBodyIdCounter) iBodyIdCounter = id + 1;
    name = text;
    std::snprintf(acName, sizeof acName, "%s", name.c_str());
    iDisplayFlag = visible;
    bAttraction = attraction;
    fDistanceFactor = distance;
    fMassFactor = mass;
    fForceFactor = force;
    if (poweredDown && pEngine) pEngine->iSetAllBoosterGlow(0.0f);
    bIsVisibleInScenario = inScenario;
    if (v >= 2)
        pSetLabel(custom);
    else
        label.clear();
    s.vLoadEnd();
    if (iInWorld) qel::Installed<BodyPlayers>::get().vPostEvent(EVENT_UNIT_CREATED, iOwner, this);
    return true;
}

// --- Ship ----------------------------------------------------------------------------------------------

namespace {
const qel::RecordDescription<cssShip>& ShipRecord() {
    static const qel::RecordDescription<cssShip> record = [] {
        std::vector<qel::RecordField<cssShip>> f = {
            qel::field<&cssShip::iIsHeroShip>(" iIsHeroShip: "),
            qel::field<&cssShip::bPersistant>(" bPersistant: "),
            qel::field<&cssShip::bAICreated>(" bAICreated: ", qel::kRecordEndsLine),
        };
        auto add = [&f](auto fields) { f.insert(f.end(), fields.begin(), fields.end()); };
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
        f.push_back(qel::field<&cssShip::auto_yup>(" auto_yup: ", qel::kRecordEndsLine, 2));
        return qel::RecordDescription<cssShip>(kShipVersion, std::move(f));
    }();
    return record;
}
}  // namespace

void cssShip::vDumpShip(cssStream& s) const {
    ShipRecord().vDump(*this, s);
    vDumpBody(s);
}

bool cssShip::bLoadShip(cssStream& s) {
    if (!ShipRecord().bLoad(*this, s)) return false;
    if (!bLoadBody(s)) return false;
    BodyPlayers& players = qel::Installed<BodyPlayers>::get();
    players.vPostEvent(EVENT_POWERED_UP, iOwner, this);
    return true;
}
