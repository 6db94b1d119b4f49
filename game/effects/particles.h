// The single-particle bodies: short-lived world bodies that show one model
// and may feed a particle system. Particle debris is the tumbling wreckage of
// a destroyed body, or generated debris; an asteroid cluster carries pieces
// of it as its members.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/asteroidcluster.h"
#include "game/bodies/body.h"

// The base of the single particles (kind 30).
class cssParticle : public cssBody {
public:
    int32_t iKind = 0;         // row of the particle kind table
    int32_t iTTL = 0;          // ticks left to live; 0 or less: no end
    int32_t iEmitChance = 0;   // per tick, in 1/32768; above 32767 every tick
    int32_t iSpareKindValue = 0;
    int32_t bFullMotion = 1;   // free flight by the full body update
    D3DVECTOR rPosOffset{0, 0, 0};

    // Kind row, position, velocity, size value, model, unit type, the body
    // it rides on (or null), owner index.
    cssParticle(int kind, const D3DVECTOR& position, const D3DVECTOR& velocity, float size, const cssBodyModel* model,
                cssUnitType* unitType, cssBody* parent, int owner);
    ~cssParticle() override;

    // Version 1: the body record, the kind row, lifetime, emission chance,
    // spare value, full-motion flag and the offset from the parent.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    static const qel::RecordDescription<cssParticle>& Record();

    // Every single particle of the world, the newest first.
    static std::vector<cssParticle*>& ParticleList();
};

// Particle debris (kind 19).
class cssParticleDebris : public cssParticle {
public:
    D3DVECTOR rEmitVelocity{0, 0, 0};
    D3DVECTOR rSpin{0, 0, 0};
    int32_t iPuffsLeft = 120;
    int32_t iCountdown = 0;
    int32_t iInPersistentList = 0;
    int32_t aiSpare[2] = {-1, -1};  // the artifact it holds: technology size, type (-1 none)
    float fMaterial = 0.0f;
    float fHitPoints = 100.0f;
    int32_t iSourceWord = -1;

    cssParticleDebris(int kind, const D3DVECTOR& position, const D3DVECTOR& velocity, float size,
                      const cssBodyModel* model, cssUnitType* unitType, cssBody* parent, int owner);
    ~cssParticleDebris() override;

    // Free debris moves by itself; a piece a cluster carries is moved by it.
    void vUpd(float dt, D3DMATRIX* frame) override;

    // Version 1: the particle record, then the emission velocity, the spin,
    // the puffs left, countdown, persistent-list flag, the two spare words,
    // the material, the hit points and the word of the body it came from.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    // The free debris and the pieces held by asteroid clusters.
    static std::vector<cssParticleDebris*>& FreeDebrisList();
    static std::vector<cssParticleDebris*>& ClusterMemberList();
};

// The effects' maker of asteroid cluster members (the program installs it
// with the effects; tools and tests may install it for a while).
ClusterMembers& Effects_rClusterMembers();
