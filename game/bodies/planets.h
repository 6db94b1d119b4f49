// The sun (kind 16), the motionless light at the heart of a scenario, and
// the planets and moons (kind 17): large bodies that stand still or circle a
// centre body, keep what the planet drawing needs (textures, materials,
// clouds, the atmosphere's glow) and swallow the ships and satellites that
// come too close. The sun does no harm itself: the world's sun damage is
// done by the system triggers in the sun zones; the sun only carries the
// value in its record.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

// The world's sun damage: what the system triggers deal per tick in
// "SunZoneLv1" (twice it, shields ignored, in "SunZoneLv2"). A new world
// starts at 0; a sun's record carries it (the last one read wins).
extern float fSunDamage;

class cssSun : public cssBody {
public:
    int32_t iClassSerial = 0;
    int32_t bIsCenterOfWorld = 1;
    // The sun model's first light node; null when it has none.
    BodyNode* pSunLight = nullptr;

    // The sun at the position, facing from there along the facing offset.
    cssSun(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position, const D3DVECTOR& facing);
    // The loader's form: the record is read afterwards.
    cssSun(const cssBodyModel* model, cssUnitType* unitType, int owner);
    ~cssSun() override;

    // The sun never moves: only its world matrix is rebuilt.
    void vUpd(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;

    // Version 1: "SunDamage: " (the world's value), "bIsCenterOfWorld: ",
    // then the body record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    static int32_t iSunCounter;
    static std::vector<cssSun*>& SunList();

private:
    void vSetUp();
};

class cssPlanet : public cssBody {
public:
    static constexpr int kSpecialNameSize = 256;

    int32_t iClassSerial = 0;
    int32_t iMoonId = -1;  // -1 a planet; 0, 1, 2 the moons 1 to 3
    int32_t bIsStandardModel = 0;
    // The "ATMO" node: the atmosphere that fades in as the camera comes near.
    BodyNode* pAtmosphereNode = nullptr;
    int32_t iSurfaceTextureIndex[2] = {0, 1};
    int32_t iGlowTextureIndex[2] = {-1, -1};
    int32_t iCloudsTextureIndex[2] = {9, 10};
    int32_t iCloudMaterial = 1;
    int32_t iAtmosphereMaterial = 1;
    float fCloudsAngle = 0.0f;
    float fCloudsAngleDelta = 0.0017453292f;  // a tenth of a degree per update
    float fCloudSpeedFactor = 1.0f;
    float fCloudDistFactor = 1.015f;
    int32_t bCloudVisible = 1;
    char acSpecialName[kSpecialNameSize] = {};
    // Crash burn: a ship or satellite within fCrashBurnBegin planet radii
    // (plus its own) is pulled in at fCrashBurnSpeed and powered down; within
    // fCrashBurnEnd radii (plus its own) it is destroyed.
    float fCrashBurnSpeed = 0.0f;
    float fCrashBurnBegin = 0.0f;
    float fCrashBurnEnd = 0.0f;
    // What the atmosphere was last given (drawing only).
    float fAtmosphereIntensity = 0.0f;

    // The planet or moon circling the centre body: its distance, the three
    // angles of its orbit and its angular speed, spinning at `spin`.
    cssPlanet(const cssBodyModel* model, cssUnitType* unitType, int raceKey, cssBodyTransform* centre,
              const D3DVECTOR& orbitAngles, float orbitDistance, const D3DVECTOR& angularSpeed, const D3DVECTOR& spin);
    // The standing planet at the position, facing the point, spinning at `spin`.
    cssPlanet(const cssBodyModel* model, cssUnitType* unitType, int raceKey, const D3DVECTOR& position,
              const D3DVECTOR& facing, const D3DVECTOR& spin);
    ~cssPlanet() override;

    // The display switch of its class serial: "flag_home_planet1" for the
    // first planet, "flag_home_planet2" for every other.
    int iDisplaySwitch() const;
    // The per-update step: the body's, the crash burn, the clouds' turn.
    void vUpd(float dt, D3DMATRIX* frame) override;
    // The atmosphere fades in with the viewer's height over the surface.
    void vUpdAliases(float dt) override;
    // The crash burn of one update (the body's proximity list).
    void vCrashBurn();

    // Version 1: " iMoonId: ", " acSpecialName: " and the texture, cloud and
    // crash values, then the body record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    static int32_t iPlanetCounter;
    static std::vector<cssPlanet*>& PlanetList();

private:
    void vSetUp(int raceKey, const D3DVECTOR& spin);
    // A crashing body with a shield and no flash on it yet gets one at `at`
    // (its surface facing the planet), the planet its source.
    void vShieldOnCrash(cssBodyTransform* body, const D3DVECTOR& at);
};

// The live planet (not a moon) whose race key is `raceKey`; the first of
// the planet list, or null.
cssPlanet* prFindPlanet(int raceKey);

// The atmosphere's intensity for a viewer at `distance` from the centre of a
// planet of radius R: 0 from 16 R above the surface outwards, rising to 1 at
// the surface, at most `maximum`.
float fAtmosphereIntensity(float distance, float radius, float maximum);
