// The saved records of the body core: the body-transform record (version
// 14) with the rows of the components the body has, its references record,
// the body record (version 2) and the ship record (version 2).
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"

namespace {

constexpr int kBodyTransformVersion = 14;
constexpr int kReferencesVersion = 4;
constexpr int kBodyVersion = 2;
constexpr int kBodyReferencesVersion = 1;
constexpr int kShipReferencesVersion = 1;
constexpr int kShipVersion = 2;
constexpr int32_t kDoctrineNumber = 10;
constexpr int32_t kUnusedMark = 391;
constexpr int32_t kModelInstanceVersion = 1;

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

// The door component of a body (carriers only).
cssBodyDoor* pDoorOf(const cssBodyTransform* t) {
    const auto* b = dynamic_cast<const cssBody*>(t);
    return b ? b->pDoor : nullptr;
}

constexpr int32_t kMaxSavedInteriors = 64;
constexpr int32_t kMaxSavedQueue = 4096;

}  // namespace

// --- Body transform --------------------------------------------------------------------------

void cssBodyTransform::vDump(cssStream& s) {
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
    if (pWeapon) s << " bUseMissiles: " << pWeapon->bUseMissiles << "\n";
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
    vSaveAI(s);
    const cssBodyDoor* door = pDoorOf(this);
    s << " Parkings: " << int32_t{0} << "\n";
    if (door) {
        s << " DoorParkings: " << int32_t{0} << "\n";
        // The interiors hold no plot records yet: each is saved with none.
        s << " InteriorParks: " << static_cast<int32_t>(door->interiors.size()) << "\n";
        for (size_t i = 0; i < door->interiors.size(); ++i) s << " iInteriorPlots: " << int32_t{0} << "\n";
        if (!door->interiors.empty()) s << " MaxMaxRadius: " << 0.0f << "\n";
    }
    s << " AttackParking: " << int32_t{0} << "\n";
    s << " Detachable: " << int32_t{0} << "\n";
    if (pWeapon) {
        const int first = pWeapon->iMountCount - pWeapon->iMineMounts - pWeapon->iTorpedoMounts;
        for (int k = 0; k < pWeapon->iTorpedoMounts; ++k)
            s << " visible: " << static_cast<int32_t>(pWeapon->ppMounts[static_cast<size_t>(first + k)]->uDrawFlags & 1u);
        s << "\n";
    }
    if (door) {
        s << " Queue: " << static_cast<int32_t>(door->queue.size()) << "\n";
        for (const BuildOrder& o : door->queue) o.vDump(s);
    }
    if (c) {
        s << " AIVar: " << int32_t{c->pAIOrder ? 1 : 0} << "\n";
        if (c->pAIOrder) c->pAIOrder->vDump(s);
    }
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

namespace {
// Reads labelled values. In the text form every label must stand where the
// record puts it: a record that is out of step fails instead of reading
// values into the wrong fields. The compact form carries no labels.
class LabelledReader {
public:
    explicit LabelledReader(cssStream& s) : m_s(s) {}
    bool bLabel(const char* label) {
        if (m_s.bFailed()) return false;
        if (m_s.bIsCompact()) return true;
        while (*label == ' ') ++label;
        size_t n = std::strlen(label);
        while (n > 0 && label[n - 1] == ' ') --n;
        int pos = m_s.iPos;
        // Blanks, line ends and the closing brackets of a vector or a
        // reference stand between values.
        while (pos < m_s.iLength && std::strchr(" \t\r\n)]", m_s.pcBuffer[pos]) && m_s.pcBuffer[pos] != 0) ++pos;
        if (m_s.iLength - pos < static_cast<int>(n) || std::strncmp(m_s.pcBuffer + pos, label, n) != 0) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: \"%.*s\" expected at %d",
                           static_cast<int>(n), label, pos);
            m_bMisaligned = true;
            return false;
        }
        m_s.iPos = pos + static_cast<int>(n);
        return true;
    }
    template <class T>
    LabelledReader& operator()(const char* label, T& value) {
        if (bLabel(label)) m_s >> value;
        return *this;
    }
    bool bFailed() const { return m_bMisaligned || m_s.bFailed(); }

private:
    cssStream& m_s;
    bool m_bMisaligned = false;
};
}  // namespace

void cssBodyTransform::vLoad(cssStream& s) {
    if (!bReadBodyTransform(s)) s.vSetFailed();
}

bool cssBodyTransform::bReadBodyTransform(cssStream& s) {
    int32_t v = 0;
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, kBodyTransformVersion);
    LabelledReader r(s);
    cssBodyComputer* c = pComputer.get();
    int32_t owner = 0, team = 0, race = 0, id = 0, level = 0, invincible = 0, debris = 0;
    uint32_t flags = 0;
    r(" iOwner: ", owner)(" iTeamId: ", team)(" iRaceId: ", race)(" iBodyTransformId: ", id);
    r(" Transform::Level: ", level)(" dwBodyFlags: ", flags)(" bIsInvincible: ", invincible);
    r(" iPersistantDebris: ", debris);
    // The computer's rows go to a copy: the body changes only when the whole record was read.
    cssBodyComputer k = c ? *c : cssBodyComputer{};
    if (c) {
        int32_t doctrine = 0, rows = 0;
        r(" fCaptureAmount: ", k.fCaptureAmount)(" iCapture: ", k.iCapture)(" iDoctrine: ", doctrine);
        r(" DOCTRINENUMBER: ", rows);
        if (r.bFailed() || !bCheckedCount(s, rows, kDoctrineNumber, "DOCTRINENUMBER")) return false;
        for (int i = 0; i < rows; ++i)
            r(" afRetreatAtDamage: ", k.afRetreatAtDamage[i])(" aiRefit: ", k.aiRefit[i])(" aiRepairRange: ",
                                                                                      k.aiRepairRange[i]);
        if (v == 1) doctrine = (doctrine >= 0 && doctrine <= 6) ? doctrine - 1 : (doctrine == 7 ? 9 : doctrine);
        if (k.iDoctrine >= 0 && k.iDoctrine <= 9) k.iDoctrine = doctrine;
        if (v <= 9) {
            int32_t has = 0;
            s >> has;
            if (has) r(" prOrgDocPosition: ", k.prOrgDocPosition);
        } else {
            r(" prOrgDocPosition: ", k.prOrgDocPosition);
        }
        r(" fAIRange: ", k.fAIRange);
    }
    int32_t poweredUp = 1;
    r(" bIsPoweredup: ", poweredUp);
    int32_t useMissiles = pWeapon ? pWeapon->bUseMissiles : 1;
    if (pWeapon) r(" bUseMissiles: ", useMissiles);
    if (c) {
        r(" bIsDisabled: ", k.bIsDisabled);
        if (v >= 14) r(" bIsDisableable: ", k.bIsDisableable);
        r(" fDisabledAmount: ", k.fDisabledAmount);
    }
    float cloakDuration = fCloakDuration;
    int32_t cloaked = bCloaked;
    r(" fCloakDuration: ", cloakDuration);
    if (v >= 5) r(" bCloaked: ", cloaked);
    int32_t mark = 0;
    s >> mark;
    if (c) {
        if (v < 4) {
            int32_t dropped = 0;
            s >> dropped;
        }
        r(" fUpgradeProgress: ", k.fUpgradeProgress);
        if (v >= 9) r(" fUpgradeCostSpent: ", k.fUpgradeCostSpent);
        r(" bDoctrineRequest: ", k.bDoctrineRequest);
        if (v >= 12) r(" iDoctrineWait: ", k.iDoctrineWait);
        if (v >= 13) r(" iSUdiff: ", k.iSUdiff);
        r(" bRefit: ", k.bRefit)(" bRepair: ", k.bRepair);
        if (v >= 8) r(" bAutoUndock: ", k.bAutoUndock);
    }
    int32_t fog = 0, players = 0;
    r(" iFogowar: ", fog)(" PLAYER_NUM_MAX: ", players);
    // More rows than the game has players are read and dropped; a count no
    // writer makes is refused.
    if (r.bFailed() || !bCheckedCount(s, players, 64, "PLAYER_NUM_MAX")) return false;
    int32_t scanned[kPlayerNumMax] = {};
    for (int p = 0; p < players; ++p) {
        int32_t captured = 0, attacked = 0, seen = 0;
        if (c) {
            r(" abBeCaptured: ", captured);
            if (v >= 11) r(" aiIsAttacked: ", attacked);
        }
        r(" aiScanned: ", seen);
        if (p < kPlayerNumMax) {
            k.abBeCaptured[p] = captured;
            k.aiIsAttacked[p] = attacked;
            scanned[p] = seen;
        }
    }
    if (c) {
        int32_t bonus = 0;
        r(" BONUS_MAX: ", bonus);
        if (r.bFailed() || !bCheckedCount(s, bonus, cssBodyComputer::kBonusMax, "BONUS_MAX")) return false;
        for (int i = 0; i < bonus; ++i) r(" afPowerUpBonus: ", k.afPowerUpBonus[i]);
    }
    if (r.bFailed()) return false;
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
    // The AI block ends with the world transform's closing line.
    if (!bLoadAI(s) || !r.bLabel("========   End WorldTransform")) return fail();
    int32_t parkings = 0, attackParkings = 0, detachable = 0;
    r(" Parkings: ", parkings);
    // Parking formations are built with the formation code: a saved parking
    // cannot be read into this body yet.
    if (r.bFailed() || !bCheckedCount(s, parkings, 0, "Parkings")) return fail();
    cssBodyDoor* door = pDoorOf(this);
    std::vector<BuildOrder> queued;
    if (door) {
        int32_t doorParkings = 0, interiors = 0;
        r(" DoorParkings: ", doorParkings);
        if (r.bFailed() || !bCheckedCount(s, doorParkings, 0, "DoorParkings")) return fail();
        r(" InteriorParks: ", interiors);
        if (r.bFailed() || !bCheckedCount(s, interiors, kMaxSavedInteriors, "InteriorParks")) return fail();
        for (int i = 0; i < interiors; ++i) {
            int32_t plots = 0;
            r(" iInteriorPlots: ", plots);
            if (r.bFailed() || !bCheckedCount(s, plots, 0, "iInteriorPlots")) return fail();
        }
        if (interiors > 0) {
            float maxRadius = 0.0f;
            r(" MaxMaxRadius: ", maxRadius);
        }
    }
    r(" AttackParking: ", attackParkings);
    if (r.bFailed() || !bCheckedCount(s, attackParkings, 0, "AttackParking")) return fail();
    r(" Detachable: ", detachable);
    if (r.bFailed() || !bCheckedCount(s, detachable, 0, "Detachable")) return fail();
    std::vector<int32_t> tubes;
    for (int k = 0; pWeapon && k < pWeapon->iTorpedoMounts; ++k) {
        int32_t loaded = 0;
        r(" visible: ", loaded);
        tubes.push_back(loaded);
    }
    if (r.bFailed()) return fail();
    if (door) {
        int32_t entries = 0;
        r(" Queue: ", entries);
        if (r.bFailed() || !bCheckedCount(s, entries, kMaxSavedQueue, "Queue")) return fail();
        queued.resize(static_cast<size_t>(entries));
        for (BuildOrder& o : queued)
            if (!o.bLoad(s)) return fail();
        if (v < 3) {
            // Older records follow the queue with (text, int) pairs, dropped.
            int32_t pairs = 0;
            s >> pairs;
            if (!bCheckedCount(s, pairs, kMaxSavedQueue, "Queue pairs")) return fail();
            for (int i = 0; i < pairs; ++i) {
                char text[256];
                int32_t value = 0;
                s >> text >> value;
            }
            if (s.bFailed()) return fail();
        }
    }
    if (c) {
        int32_t aiVar = 0;
        r(" AIVar: ", aiVar);
        if (r.bFailed() || !bCheckedCount(s, aiVar, 1, "AIVar")) return fail();
        // A record without an order keeps the body's own.
        if (aiVar) {
            auto order = std::make_unique<stcAIOrder>();
            if (!order->bLoad(s)) return fail();
            k.pAIOrder = std::move(order);
        }
    }
    for (const char* decal : {" prMeshHole: ", " prMeshBurnMark: ", " prMeshScar: "}) {
        int32_t has = 0;
        r(decal, has);
        if (has) {
            int32_t value = 0;
            r(decal, value);  // the body has no decal meshes yet: dropped
        }
    }
    int32_t holeScript = 0;
    r(" prHoleScript: ", holeScript);
    if (r.bFailed() || !bCheckedCount(s, holeScript, 0, "prHoleScript")) return fail();
    int32_t active = 0, burner = 0, recharge = 0, jammed = 0, attackable = 1;
    float factor = 0;
    r(" bAfterBurnerActive: ", active)(" iAfterBurner: ", burner)(" iAfterBurnerRecharge: ", recharge);
    r(" fAfterBurnerFactor: ", factor);
    if (v >= 6) r(" bIsJammed: ", jammed);
    if (v >= 7) r(" bCanBeAttacked: ", attackable);
    if (r.bFailed()) return fail();
    // The whole record was read: apply it.
    if (c) *c = k;
    if (door) door->queue.insert(door->queue.end(), queued.begin(), queued.end());
    for (int p = 0; p < kPlayerNumMax; ++p)
        if (p < players) aiScanned[p] = scanned[p];
    fCloakDuration = cloakDuration;
    bCloaked = cloaked;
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
    if (pWeapon) {
        pWeapon->bUseMissiles = useMissiles;
        vApplyTubes(tubes);
    }
    iFogowar = static_cast<uint32_t>(fog);
    fPowerLevel = bIsPoweredup ? 1.0f : 0.0f;
    fPowerRate = 0.0f;
    bAfterBurnerActive = static_cast<uint8_t>(active);
    iAfterBurner = burner;
    iAfterBurnerRecharge = recharge;
    fAfterBurnerFactor = factor;
    if (v >= 6) bIsJammed = jammed;
    if (v >= 7) bCanBeAttacked = static_cast<uint8_t>(attackable);
    // The technology bonuses are not saved: the owner gives them again.
    BodyPlayers& owners = qel::Installed<BodyPlayers>::get();
    if (owners.bHasPlayer(iOwner)) owners.vApplyTechBonuses(this);
    s.vLoadEnd();
    return true;
}

void cssBodyTransform::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kReferencesVersion) << "\n";
    s << " prNoColDamage: " << BodyReference(prNoColDamage.get());
    const stcAIOrder* order = pComputer ? pComputer->pAIOrder.get() : nullptr;
    s << " AIVar: " << int32_t{order ? 1 : 0};
    if (order) {
        s << "\n";
        order->vSaveReferences(s);
    }
    s << " parent: " << BodyReference(parent.get()) << "\n";
    s.vSaveEnd();
}

void cssBodyTransform::vLoadReferences(cssStream& s) {
    if (!bReadReferences(s)) s.vSetFailed();
}

bool cssBodyTransform::bReadReferences(cssStream& s) {
    int32_t v = 0, aiVar = 0;
    cssObjectRef noCol, par;
    s >> v;
    bCheckSaveVersion(v, kReferencesVersion);
    s >> noCol >> aiVar;
    if (!bCheckedCount(s, aiVar, 1, "AIVar")) return false;
    if (aiVar) {
        // A body whose record held no order reads the references into a scratch one.
        stcAIOrder scratch;
        stcAIOrder* order = pComputer && pComputer->pAIOrder ? pComputer->pAIOrder.get() : &scratch;
        if (!order->bLoadReferences(s)) return false;
    }
    if (v >= 3) s >> par;
    if (s.bFailed()) return false;
    prNoColDamage.vSet(pFindBodyByReference(noCol));
    if (v >= 3) parent.vSet(pFindBodyByReference(par));
    s.vLoadEnd();
    return true;
}

// --- Body -------------------------------------------------------------------------------------------

void cssBody::vDump(cssStream& s) {
    s << static_cast<int32_t>(kBodyVersion) << "\n";
    s << " BodyId: " << BodyId << " \"Nme\" " << " acName: " << "\"" << name.c_str() << "\"" << "\n";
    s << " Powerered Down: " << int32_t{0} << "\n";
    s << " bIsVisible: " << iDisplayFlag << "\n";
    s << "bAttraction: " << " " << bAttraction << "\n";
    s << "fDistanceFactor: " << " " << fDistanceFactor << "\n";
    s << "fMassFactor: " << " " << fMassFactor << "\n";
    s << "fForceFactor: " << " " << fForceFactor << "\n";
    s << "prSpermy: " << " " << int32_t{prSpermy ? 1 : 0} << "\n";
    if (prSpermy) prSpermy->vDumpTrail(s);
    bodyCamera.vWrite(s);
    cssBodyTransform::vDump(s);
    vDumpModelInstance(s);
    s << "bIsVisibleInScenario: " << " " << bIsVisibleInScenario << "\n";
    cssObjectRef docked;
    docked.iType = pDockedIn ? 0 : -1;
    docked.iId = pDockedIn ? pDockedIn->BodyId : -1;
    s << "dockedInBody: " << " " << docked << "\n";
    // A double quote would end the quoted text early and shift every later
    // value: it is saved as a single quote.
    std::string saved = label;
    std::replace(saved.begin(), saved.end(), '"', '\'');
    s << "customName: " << "\"" << saved.c_str() << "\"" << "\n";
    s.vSaveEnd();
}

void cssBody::vLoad(cssStream& s) {
    if (!bReadBody(s)) s.vSetFailed();
}

bool cssBody::bReadBody(cssStream& s) {
    int32_t v = 0, id = 0, poweredDown = 0, visible = 1, attraction = 0, spermy = 0, inScenario = 1;
    char nme[8], text[256], custom[256] = "";
    float distance = 1, mass = 1, force = 1;
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, kBodyVersion);
    s >> id >> nme >> text >> poweredDown >> visible >> attraction >> distance >> mass >> force >> spermy;
    if (!bCheckedCount(s, spermy, 1, "prSpermy")) return false;
    std::unique_ptr<cssParticleTrail> trail;
    if (spermy) {
        trail = std::make_unique<cssParticleTrail>();
        trail->vInit(this);
        if (!trail->bLoadTrail(s)) return false;
    }
    CUIBodyCamera camera = bodyCamera;
    if (!camera.bRead(s)) return false;
    cssBodyTransform::vLoad(s);
    if (s.bFailed()) return false;
    if (!bLoadModelInstance(s)) return false;
    cssObjectRef docked;
    s >> inScenario >> docked;
    if (v >= 2) s >> custom;
    if (s.bFailed()) return false;
    vSetBodyId(id);
    prSpermy = std::move(trail);
    bodyCamera = camera;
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

// The model instance's record: its version, model 0's record and the end
// mark. The body keeps its model's effects in its own nodes, so model 0's
// record holds no effect records.
void cssBody::vDumpModelInstance(cssStream& s) const {
    s << " " << kModelInstanceVersion << "\n";
    s << " " << kModelInstanceVersion << "\n";
    s << "\"EOJ\"\n";
}

bool cssBody::bLoadModelInstance(cssStream& s) {
    int32_t version = 0, modelVersion = 0;
    char mark[8] = "";
    s >> version;
    if (s.bFailed()) return false;
    bCheckSaveVersion(version, kModelInstanceVersion);
    s >> modelVersion >> mark;
    if (s.bFailed() || std::strcmp(mark, "EOJ") != 0) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: a model instance record without its end mark");
        return false;
    }
    return true;
}

void cssBody::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kBodyReferencesVersion) << "\n";
    cssBodyTransform::vSaveReferences(s);
    s.vSaveEnd();
}

void cssBody::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, kBodyReferencesVersion)) return;
    cssBodyTransform::vLoadReferences(s);
    if (!s.bFailed()) s.vLoadEnd();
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
        return qel::RecordDescription<cssShip>(kShipVersion, qel::baseRecord<cssShip, cssBody>(false), std::move(f));
    }();
    return record;
}
}  // namespace

void cssShip::vDump(cssStream& s) { ShipRecord().vDump(*this, s); }

void cssShip::vLoad(cssStream& s) {
    if (!ShipRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    BodyPlayers& players = qel::Installed<BodyPlayers>::get();
    // The docks ("sdck", "esdck") are no units of their player.
    if (iOwner >= 0 && iOwner < players.iPlayerCount() && strcasecmp(model.name.c_str(), "sdck") != 0 &&
        strcasecmp(model.name.c_str(), "esdck") != 0)
        players.vAddBodyTransform(this);
    players.vPostEvent(EVENT_POWERED_UP, iOwner, this);
}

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
    cssBody::vLoadReferences(s);
    if (s.bFailed()) return;
    prSpecialRef.vSet(pFindBodyByReference(special));
    s.vLoadEnd();
}
