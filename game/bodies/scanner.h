// The scanner (kind 40): the visible scan around a body being scanned. A
// cylinder with two end caps that grow out along their axis, and rings that
// sweep up and down the cylinder and spin; sized to the scanned body's model
// and riding on it. The scan command spawns it through the scanner server
// and ends it after its scan time; it ends by itself when the scanned body
// dies. Scanners are pooled.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/effectbodies.h"

// The alias states of the scanner's parts: growing or sweeping (18), at rest (17).
constexpr int32_t kScannerPartMoving = 18;
constexpr int32_t kScannerPartAtRest = 17;

// A part of the scanner's model and the body on its mesh: its scale, the
// scaling drive along Z, its place along Z and its spin about Z. What the
// parts do is only seen: the world never reads it.
struct ScannerPart {
    BodyNode* pNode = nullptr;
    int32_t iState = kScannerPartAtRest;
    D3DVECTOR rScale{1.0f, 1.0f, 1.0f};
    float fScaleSpeedZ = 1.0f;  // the Z scale is multiplied by it every step
    float fScaleAccelZ = 0.0f;
    float fScalingSpeedMax = 1.0f;
    float fScalingAccelMax = 0.0f;
    float fScaInc = 1.0f;
    int32_t bIsAccelerated = 0;
    float fZ = 0.0f, fZOld = 0.0f, fZSpeed = 0.0f;
    float fSpin = 0.0f, fSpinSpeed = 0.0f, fSpinAccel = 0.0f;
    float fRotationSpeedMax = 0.05f;
    float fRotationAccelMax = 0.0f;
    float fRotInc = 1.0f;
    int32_t iFinished = 0;  // times the part was told it has finished growing
};

class cssScanner : public cssEffectBody {
public:
    BodyRef<cssBodyTransform> prScanning;  // the body that scans (prParent: the body scanned)
    float fTurnFactor = 1.0f;
    float fGrowFactor = 100.0f;
    std::vector<ScannerPart> rings;  // "SCAN" nodes
    ScannerPart cylinder;            // the first "CYLN" node
    ScannerPart caps[2];             // "CTIP" nodes 0 and 1
    int32_t iScaTrfmDir = 1;
    float fScaTrfmRad = 0.0f;

    cssScanner(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* scanned,
               cssBodyTransform* scanning);
    // The loader's form: the record is read afterwards.
    cssScanner(const cssBodyModel* model, cssUnitType* unitType, int owner);
    ~cssScanner() override;
    void vRespawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* scanned,
                  cssBodyTransform* scanning);
    void vOnDestroy() override;
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;
    cssBodyServer* pServer() const override;

    // The scanner record (version 1: the body record, fTurnFactor,
    // fGrowFactor, iScaTrfmDir, fScaTrfmRad) and its references record
    // (version 1: the body references, prParent, prScanning).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssScanner>& Record();

    // The parts' animation without the body's alias step (the tests).
    void vAnimateParts(float dt);

    static int32_t iScannerCounter;

private:
    void vPlace(int owner, cssBodyTransform* scanned, cssBodyTransform* scanning);
    // The "CYLN", "CTIP" and "SCAN" nodes found again, in the given state.
    void vFindParts(int32_t state);
    void vSizeTo(cssBodyTransform* scanned);
    void vRideScanned(cssBodyTransform* scanned);
};
