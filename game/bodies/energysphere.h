// The energy sphere (kind 38): the shot of an area weapon. A disc that faces
// the viewer, centred on the body that fired it, grows every tick by its
// growth factor and damages every unit it touches until its radius passes
// its maximum; then it ends. It is not pooled.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class cssEnergySphere : public cssBody {
public:
    int32_t iClassSerial = 0;
    BodyRef<cssBodyTransform> prParent;
    D3DVECTOR rOffset{0, 0, 0};  // from the parent (the place itself without one)
    float fDamage = 0.0f;        // per tick to every touching unit
    float fGrowth = 0.0f;        // the radius is multiplied by it every tick
    float fRadius = 0.0f;
    float fMaxRadius = 0.0f;
    BodyNode* pFlash = nullptr;  // the "BLAS" frame animation
    BodyNode* pFade = nullptr;   // the "BLAS" translucency: fades the sphere out

    // Fired: centred on the parent (its owner's sphere), radius from the
    // parent's, growing to that plus the extra radius. The second value is
    // not used.
    cssEnergySphere(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent,
                    float damage, float unused, float extraRadius, float growth, const D3DVECTOR& offset);
    // The loader's form: the record is read afterwards.
    cssEnergySphere(const cssBodyModel* model, cssUnitType* unitType, int owner);
    ~cssEnergySphere() override;

    void vOnDestroy() override;
    void vUpdate(float dt, D3DMATRIX* frame) override;

    // The sphere record (version 2: the body record, then rOffset, fDamage,
    // fGrowth, fRadius, fMaxRadius; a version-1 record holds the body record
    // alone, and such a sphere ends on its first tick) and its references
    // record (version 2: the body references, then prParent).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssEnergySphere>& Record();

    // The class counter (never set back) and the class list, newest first.
    static int32_t iSphereCounter;
    static std::vector<cssEnergySphere*>& SphereList();

private:
    void vSetUp();
    // The disc turned to face the viewer's eye, scaled by the radius.
    void vFaceViewer();
};
