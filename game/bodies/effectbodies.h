// The pooled effect bodies that sit on another body: shield flashes (kind
// 27) on the dome of a shielded body, impacts (kind 39) where a shot strikes
// a body without a raised shield, and explosions (kind 37) of destroyed
// bodies, whose probe form grows as a damaging shock ring.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class cssBodyServer;

// The frame animation of a node: started forwards (state 27, finished flag
// cleared) from the first frame of its window.
void vStartNodeFrames(BodyNode* node, int direction = 1);
// One step of the node's frame animation when it runs (state 27): the frame
// moves by its direction and the animation finishes at the window's end.
void vStepNodeFrame(BodyNode& node);
// One step of every running frame animation of the model (state 27): the
// frame moves by its direction and the animation finishes at the window's
// end.
void vStepNodeFrames(cssBodyModel& model);

// The record a node's effects write for themselves (animation and
// translucency state), one line.
void vDumpNodeEffect(const BodyNode* node, cssStream& s);
bool bLoadNodeEffect(BodyNode* node, cssStream& s);

// What the three share: their class list, the parent and the offset on it.
class cssEffectBody : public cssBody {
public:
    int32_t iClassSerial = 0;
    BodyRef<cssBodyTransform> prParent;
    BodyRef<cssBodyTransform> prAgressor;
    D3DVECTOR rPosOffset{0, 0, 0};

    void vOnDestroy() override;
    bool bDestroy(bool force) override;
    virtual cssBodyServer* pServer() const = 0;
    // The references record: version, the body references, prParent and
    // (flashes and impacts) prAgressor.
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    virtual int iReferencesVersion() const { return 1; }
    void vHashState(BodyHash& h) const override;
    virtual bool bSavesAttacker() const { return true; }

protected:
    cssEffectBody(int kind, const cssBodyModel* model, cssUnitType* unitType, int owner,
                  std::vector<cssBodyTransform*>& list, const char* word);
    ~cssEffectBody() override;
    // Owner, team and race of the parent's owner (-1 each without one).
    void vTakeOwnerOf(cssBodyTransform* parent);
    // Position and rPositionOld at the parent plus the offset.
    void vRideParent();

private:
    std::vector<cssBodyTransform*>* m_pList;
    const char* m_pcWord;
};

class cssShield : public cssEffectBody {
public:
    // The event source of the flash (the shot it shows); not saved.
    BodyRef<cssBodyTransform> prSource;
    // The dome's translucency as the defence sets it (mode 10 and this value).
    float fIntensity = 0.0f;
    BodyNode* pDome = nullptr;

    cssShield(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
              float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    // The loader's form: the record is read afterwards.
    cssShield(const cssBodyModel* model, cssUnitType* unitType, int owner);
    void vRespawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                  float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    void vOnDestroy() override;
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;
    cssBodyServer* pServer() const override;

    // The shield record (version 1: the body record, rPosOffset, the dome's
    // record) and its references record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    static int32_t iShieldCounter;
    static int64_t iConstructed;

private:
    void vPlace(cssBodyTransform* parent, cssBodyTransform* attacker, cssBodyTransform* source, float x, float y,
                float z, bool respawn);
};

class cssImpact : public cssEffectBody {
public:
    float fTurnFactor = 0.0f;
    float fGrowFactor = 1.0f;
    BodyNode* pFlash = nullptr;
    BodyNode* pBillboard = nullptr;

    cssImpact(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
              float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    cssImpact(const cssBodyModel* model, cssUnitType* unitType, int owner);
    void vRespawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                  float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;
    cssBodyServer* pServer() const override;

    // The impact record (version 1: the body record, then its fields).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssImpact>& Record();
    // A beam's hit on a body: unless a live impact already shows this beam,
    // the impact server makes one at the offset on the body, for its owner.
    static cssImpact* pShowBeamHit(cssBodyTransform* body, cssBodyTransform* beam, const D3DVECTOR& offset);

    static int32_t iImpactCounter;

private:
    void vPlace(cssBodyTransform* parent, cssBodyTransform* attacker, cssBodyTransform* source, float x, float y,
                float z);
};

class cssExplosion : public cssEffectBody {
public:
    float Damage = 0.0f;
    float fTurnFactor = 0.0f;
    float fGrowFactor = 1.0f;
    // Bodies the explosion holds until it ends or is reused.
    std::vector<BodyRef<cssBodyTransform>> references;
    BodyNode* pLight = nullptr;
    BodyNode* pRing = nullptr;
    BodyNode* pBillboard = nullptr;  // set when loading

    cssExplosion(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                 float y, float z, float damage);
    cssExplosion(const cssBodyModel* model, cssUnitType* unitType, int owner);
    void vRespawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                  float y, float z, float damage);
    void vOnDestroy() override;
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;
    cssBodyServer* pServer() const override;
    bool bIsProbe() const;

    // The explosion record (version 1: the body record, then its fields);
    // its references hold no attacker.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    bool bSavesAttacker() const override { return false; }
    // The blast of a mine knows it came from one, and from which field
    // (the same field's mines take no harm from it); a load finds it out
    // again from the parent.
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssExplosion>& Record();

    static int32_t iExplosionCounter;
    static int64_t iConstructed;

private:
    void vPlace(cssBodyTransform* parent, float x, float y, float z, float damage);
    void vMarkMineBlast();
};
