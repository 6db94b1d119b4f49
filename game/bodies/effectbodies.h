// The pooled effect bodies the weapons and the damage road spawn: shield
// flashes (kind 27), impacts (kind 39) and explosions (kind 37). Here they
// ride their parent for a short while and end; their drawing and animation
// belong to the effects.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"

class cssBodyServer;

// What the three share: the parent, the one that caused them, the offset on
// the parent and a life in update ticks.
class cssEffectBody : public cssBody {
public:
    BodyRef<cssBodyTransform> prParent;
    BodyRef<cssBodyTransform> prAgressor;
    D3DVECTOR rPosOffset{0, 0, 0};
    int32_t iLifeTicks = 1;

    void vOnDestroy() override;
    bool bDestroy(bool force) override;
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float) override {}
    virtual cssBodyServer* pServer() const = 0;

protected:
    cssEffectBody(int kind, const cssBodyModel* model, cssUnitType* unitType, int owner, std::vector<cssBodyTransform*>& list);
    ~cssEffectBody() override;
    void vPlace(int owner, cssBodyTransform* parent, float x, float y, float z, cssBodyTransform* attacker, int life);

private:
    std::vector<cssBodyTransform*>* m_pList;
};

class cssShield : public cssEffectBody {
public:
    BodyRef<cssBodyTransform> prSource;  // the shot it shows
    float fIntensity = 0.0f;
    cssShield(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
              float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    void vRespawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                  float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    void vOnDestroy() override;
    cssBodyServer* pServer() const override;
    static int64_t iConstructed;
};

class cssImpact : public cssEffectBody {
public:
    cssImpact(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
              float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    void vRespawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                  float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    cssBodyServer* pServer() const override;
};

class cssExplosion : public cssEffectBody {
public:
    float Damage = 0.0f;
    cssExplosion(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                 float y, float z, float damage);
    void vRespawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                  float y, float z, float damage);
    cssBodyServer* pServer() const override;
    static int64_t iConstructed;
};
