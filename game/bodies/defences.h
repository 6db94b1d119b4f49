// The defence component of a body: the shields and armour of its unit type.
// Only the first defence decides absorption, refill and display.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bodies/bodysystems.h"

class cssBodyTransform;

class cssBodyDefence : public virtual cssBodyComponent {
public:
    std::vector<cssDefenseStats*> ppDefenceStats;  // not owned
    std::vector<float> pfShieldCharge;             // 1.0 when built
    std::vector<std::unique_ptr<cssDefenseDynamicStats>> ppDefenceDynStats;
    int32_t bHasDefences = 0;
    int32_t iDefenceNodeCount = 0;
    std::vector<BodyNode*> ppDefenceNodes;  // every "SHLD", then every "ARMO"
    std::vector<int32_t> piShieldNodeState;

    cssBodyDefence() = default;
    cssBodyDefence(cssBodyModel* model, cssUnitType* unitType) { vCreateBodypprDefence(model, unitType); }
    ~cssBodyDefence() override { vFreeDefences(); }

    void vCreateBodypprDefence(cssBodyModel* model, cssUnitType* unitType);
    void vFreeDefences();
    // The damage that passes the first defence.
    virtual float fAbsorbDamage(float damage, cssBodyTransform* body);
    virtual void vOnHitPoint(cssBodyTransform*, float, cssBodyTransform*, float, float, float) {}
    // The hit display: kind 0/1 hull hits, 2 shield flash, 3 jiggle.
    virtual void vShowHit(int kind, cssBodyTransform* body, float value, cssBodyTransform* hitter, float strength);
    void vUpdate(float dt, cssBodyTransform* body, cssBodyGenerator* generator);
    float fGetShieldValue() const;

    const cssDefenseStats* pFirstStats() const { return ppDefenceStats.empty() ? nullptr : ppDefenceStats[0]; }
    cssDefenseDynamicStats* pFirstDyn() const {
        return ppDefenceDynStats.empty() ? nullptr : ppDefenceDynStats[0].get();
    }
};

// A formation whose first defence shows a shield value: it takes the hits of
// its members.
bool bHasLiveFormationShield(const cssBodyTransform* formation);
