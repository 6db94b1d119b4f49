#include "game/bodies/effectbodies.h"

#include <algorithm>

#include "game/bodies/servers.h"

namespace {
BodyPlayers& Players() { return qel::Installed<BodyPlayers>::get(); }
// Lives in update ticks: a flash and an impact show for a moment; an
// explosion ends at its first update.
constexpr int kShieldLife = 8;
constexpr int kImpactLife = 8;
constexpr int kExplosionLife = 1;
}  // namespace

int64_t cssShield::iConstructed = 0;
int64_t cssExplosion::iConstructed = 0;

cssEffectBody::cssEffectBody(int kind, const cssBodyModel* model, cssUnitType* unitType, int owner,
                             std::vector<cssBodyTransform*>& list)
    : cssBody(model, unitType, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)), m_pList(&list) {
    iOwner = owner;
    iTransformType = kind;
    IsCollidable = 0;  // effects take no part in collisions
    list.insert(list.begin(), this);
}

cssEffectBody::~cssEffectBody() {
    auto it = std::find(m_pList->begin(), m_pList->end(), static_cast<cssBodyTransform*>(this));
    if (it != m_pList->end()) m_pList->erase(it);
}

void cssEffectBody::vPlace(int owner, cssBodyTransform* parent, float x, float y, float z,
                           cssBodyTransform* attacker, int life) {
    iOwner = owner;
    prParent.vSet(parent);
    prAgressor.vSet(attacker);
    rPosOffset = D3DVECTOR(x, y, z);
    iLifeTicks = life;
    TranslationVector = (parent ? parent->TranslationVector : D3DVECTOR(0, 0, 0)) + rPosOffset;
    rPositionOld = TranslationVector;
    vUpdTranslationMatrix();
    vUpdWorldMatrix();
}

void cssEffectBody::vOnDestroy() {
    cssBodyTransform::vOnDestroy();
    prParent.vSet(nullptr);
    prAgressor.vSet(nullptr);
}

bool cssEffectBody::bDestroy(bool force) { return bDestroyPooled(this, pServer(), force); }

void cssEffectBody::vUpdate(float, D3DMATRIX*) {
    if (bDestroyed) return;
    // Rides the parent while it lives.
    if (cssBodyTransform* p = prParent.pLive()) {
        TranslationVector = p->TranslationVector + rPosOffset;
        vUpdTranslationMatrix();
        vUpdWorldMatrix();
    }
    if (--iLifeTicks <= 0) bDestroy(false);
}

cssShield::cssShield(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                     float y, float z, cssBodyTransform* attacker, cssBodyTransform* source)
    : cssEffectBody(TRANSFORMTYPE_SHIELD, model, unitType, owner, ShieldList()) {
    ++iConstructed;
    vRespawn(model, unitType, owner, parent, x, y, z, attacker, source);
}

void cssShield::vRespawn(const cssBodyModel*, cssUnitType*, int owner, cssBodyTransform* parent, float x, float y,
                         float z, cssBodyTransform* attacker, cssBodyTransform* source) {
    vPlace(owner, parent, x, y, z, attacker, kShieldLife);
    prSource.vSet(source);
    fIntensity = 0.0f;
    Players().vPostEvent(EVENT_SHIELD_HIT, parent ? parent->iOwner : owner, parent);
}

void cssShield::vOnDestroy() {
    cssEffectBody::vOnDestroy();
    prSource.vSet(nullptr);
}

cssBodyServer* cssShield::pServer() const { return ShieldServer; }

cssImpact::cssImpact(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                     float y, float z, cssBodyTransform* attacker, cssBodyTransform* source)
    : cssEffectBody(TRANSFORMTYPE_IMPACT, model, unitType, owner, ImpactList()) {
    vRespawn(model, unitType, owner, parent, x, y, z, attacker, source);
}

void cssImpact::vRespawn(const cssBodyModel*, cssUnitType*, int owner, cssBodyTransform* parent, float x, float y,
                         float z, cssBodyTransform* attacker, cssBodyTransform*) {
    vPlace(owner, parent, x, y, z, attacker, kImpactLife);
}

cssBodyServer* cssImpact::pServer() const { return ImpactServer; }

cssExplosion::cssExplosion(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent,
                           float x, float y, float z, float damage)
    : cssEffectBody(TRANSFORMTYPE_EXPLOSION, model, unitType, owner, ExplosionList()) {
    ++iConstructed;
    vRespawn(model, unitType, owner, parent, x, y, z, damage);
}

void cssExplosion::vRespawn(const cssBodyModel*, cssUnitType*, int owner, cssBodyTransform* parent, float x, float y,
                            float z, float damage) {
    vPlace(owner, parent, x, y, z, nullptr, kExplosionLife);
    Damage = damage;
}

cssBodyServer* cssExplosion::pServer() const { return ExplosionServer; }
