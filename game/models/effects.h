// Mesh effects: small animators bound to one mesh of a model (glow,
// translucency, texture frames, lights, transform animation, billboards).
// Every kind reads its settings from one keyword line of the model's ".sfx"
// file and writes the same line back; bodies, the world and the renderer drive
// them through bUpdAlias with an update record whose mode filter lets one pass
// run a single family of modes over all effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/models/mesh.h"
#include "platform/gfx/ddraw.h"

class cssArray;
class cssDeviceLight;
class cssDeviceMaterial;
class cssMaterial;
class cssModel;
class cssQuaternion;
class cssStream;
class cssUVHandler;
class cssWorldTransform;

enum : int32_t {
    MESHALIAS_NONE = 0,
    MESHALIAS_HOLDER = 1,
    MESHALIAS_GLOW = 2,
    MESHALIAS_TRANSLUSCENT = 3,
    MESHALIAS_TRANSFORM = 4,
    MESHALIAS_UV = 5,
    MESHALIAS_LIGHT = 6,
    MESHALIAS_BILLBOARD = 7,
};

// One mode numbering for every kind.
enum : int32_t {
    ALIASMODE_GLOW_NONE = 1, ALIASMODE_GLOW_AUTO = 3, ALIASMODE_GLOW_EVENT, ALIASMODE_GLOW_PINGPONG,
    ALIASMODE_GLOW_BLINK, ALIASMODE_GLOW_DIMUP, ALIASMODE_GLOW_DIMDOWN,
    ALIASMODE_TRANS_NONE = 9, ALIASMODE_TRANS_SETINTENSITY, ALIASMODE_TRANS_AUTO, ALIASMODE_TRANS_EVENT,
    ALIASMODE_TRANS_PINGPONG, ALIASMODE_TRANS_BLINK, ALIASMODE_TRANS_DIMUP, ALIASMODE_TRANS_DIMDOWN,
    ALIASMODE_TRANSFORM_NONE = 17, ALIASMODE_TRANSFORM_UPD, ALIASMODE_TRANSFORM_AUTO, ALIASMODE_TRANSFORM_EVENT,
    ALIASMODE_TRANSFORM_ANIM, ALIASMODE_TRANSFORM_COPY,
    ALIASMODE_UV_AUTO = 23, ALIASMODE_UV_LOOP, ALIASMODE_UV_FOREVER, ALIASMODE_UV_EVENT, ALIASMODE_UV_EXEC,
    ALIASMODE_LIGHT_AUTO = 28, ALIASMODE_LIGHT_EVENT, ALIASMODE_LIGHT_ATTACH, ALIASMODE_LIGHT_DETACH,
    ALIASMODE_BB_AUTO = 32, ALIASMODE_BB_EVENT, ALIASMODE_BB_SCREENAUTO, ALIASMODE_BB_SCREENEVENT,
    ALIASMODE_BB_XAUTO, ALIASMODE_BB_XEVENT, ALIASMODE_BB_YAUTO, ALIASMODE_BB_YEVENT, ALIASMODE_BB_ZAUTO,
    ALIASMODE_BB_ZEVENT, ALIASMODE_BB_VAUTO, ALIASMODE_BB_VEVENT,
};

// The mode families that single passes run (paused world, rendering, preview).
extern const int32_t kPausedAliasModes[12];
extern const int32_t kRenderAliasModes[6];
extern const int32_t kPreviewAliasModes[6];

// What a character body gives its animated parts: the pose of one part,
// looked up by the part key the body derived from the mesh name. Effects hold
// it weakly: the body may be destroyed first.
class cssAliasPoseSource {
public:
    virtual ~cssAliasPoseSource() = default;
    // The rotation and position of the part with the key.
    virtual void vGetPartPose(int32_t key, cssQuaternion& rotation, D3DVECTOR& position) = 0;
};

// The update record. Bodies are seen through the owner interface of the mesh.
struct stcAliasUpdate {
    int32_t bForce = 0;
    int32_t iMode = -1;
    cssMeshOwner* prBody = nullptr;
    cssWorldTransform* prSun = nullptr;
    cssMeshOwner* prViewBody = nullptr;
    cssWorldTransform* prCamera = nullptr;
    cssWorldTransform* pTransform = nullptr;
    IDirect3DViewport3* pViewport = nullptr;
    int32_t bPaused = 0;  // the game's pause flag
};

class cssMeshAlias {
public:
    int32_t iMode = 0;
    int32_t bDone = 0;
    int32_t bIsUpdatable = 1;
    int32_t iRequestMax = 0;
    uint32_t uiRequest = 0;
    uint32_t uiRequestMax = 0;
    int32_t iPart = 0;
    int32_t iMesh = 0;
    cssMesh* pMesh = nullptr;

    cssMeshAlias(cssMesh* mesh, int part, int meshIndex);
    virtual ~cssMeshAlias();
    cssMeshAlias(const cssMeshAlias&) = delete;
    cssMeshAlias& operator=(const cssMeshAlias&) = delete;

    virtual int iGetType() const = 0;
    // Buffers hold at least kLineSize characters.
    static constexpr size_t kLineSize = 512;
    virtual char* pGetTemplateLine(char* buffer) = 0;
    virtual char* pGetCurrentLine(char* buffer) = 0;
    virtual int bParseLine(const char* line) = 0;
    virtual int bCopy(const cssMeshAlias* other) = 0;
    virtual int bUpdAlias(float timeStep, stcAliasUpdate* record) = 0;
    virtual void vSetMode(int mode) { iMode = mode; }
    // The world position of the mesh's pivot on the owner body.
    void rGetWorldPosition(D3DVECTOR& out, cssMeshOwner* owner) const;
    // The world position of the pivot by the owner's own transform (or by the
    // own transform of a mesh under a parent).
    void rGetPivotPosition(D3DVECTOR& out, cssMeshOwner* owner) const;
    // The dummy end minus the pivot, turned by the own transform's world matrix.
    void rGetAxis(D3DVECTOR& out) const;
    // The world direction of the middle of the rotation arc of this (transform)
    // effect's mesh through its ancestors' arcs and the owner body: what weapon
    // mounts aim along.
    void vGetWorldDirection(D3DVECTOR& out, const cssModel& model) const;

    virtual void vSave(cssStream& s);
    virtual void vLoad(cssStream& s);
    virtual void vSaveReferences(cssStream& s);
    virtual void vLoadReferences(cssStream& s);

    cssTransformAI* pGetMeshBody() const { return pMesh ? pMesh->pOwnTransform : nullptr; }
    // The mesh's device material (null when the mesh has no material).
    cssDeviceMaterial* pGetMeshFirstLink() const { return pMesh ? pMesh->pGetFirstLink() : nullptr; }

    static void vInitCursor(stcAliasUpdate& record, cssMeshOwner* body);
    // A new effect of the type code for the mesh (null for 0, 1 or unknown).
    static cssMeshAlias* pCreate(int type, cssMesh* mesh, int part, int meshIndex);

protected:
    // The mode filter: false when the update is skipped; `mode` is the mode to run.
    bool bFilter(const stcAliasUpdate* record, int* mode) const;
    void vReportUnknownMode(const char* kind) const;
    void vSaveBase(cssStream& s);
    void vLoadBase(cssStream& s);
    // The kind's fields after the base block.
    virtual void vSaveFields(cssStream&) {}
    virtual void vLoadFields(cssStream&) {}
    void vSaveVersions(cssStream& s);
    void vLoadVersions(cssStream& s);
};

class cssMeshAliasHolder final : public cssMeshAlias {
public:
    std::vector<cssMeshAlias*> children;  // owned, creation order

    cssMeshAliasHolder(cssMesh* mesh, int part, int meshIndex) : cssMeshAlias(mesh, part, meshIndex) {}
    ~cssMeshAliasHolder() override;
    void vAdd(cssMeshAlias* child);
    int iGetType() const override { return MESHALIAS_HOLDER; }
    char* pGetTemplateLine(char* buffer) override;
    char* pGetCurrentLine(char* buffer) override;
    int bParseLine(const char* line) override;
    int bCopy(const cssMeshAlias* other) override;
    int bUpdAlias(float timeStep, stcAliasUpdate* record) override;
    void vSave(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) override;
    void vLoadReferences(cssStream& s) override;

    // Blocks from the holder pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);
};

// Brightness stepping shared by glow and translucency.
struct stcIntensity {
    float fIntensity = 0.0f;
    float fIntensityMin = 0.0f;
    float fIntensityMax = 1.0f;
    float fIntensityInc = 0.01f;
    D3DVECTOR rEmissiveColor{1.0f, 1.0f, 1.0f};
    float fWait = 0.0f;
    float fWaitMin = 20.0f;
    float fWaitMax = 20.0f;
    float fWaitInc = 1.0f;

    float fClamp(float x) const { return x > fIntensityMax ? fIntensityMax : (x < fIntensityMin ? fIntensityMin : x); }
    void vPingPong();
    void vBlink();
};

class cssMeshAliasGlow final : public cssMeshAlias {
public:
    stcIntensity I;
    uint32_t uTextureFactor = 0;  // the last factor written

    cssMeshAliasGlow(cssMesh* mesh, int part, int meshIndex);
    int iGetType() const override { return MESHALIAS_GLOW; }
    char* pGetTemplateLine(char* buffer) override;
    char* pGetCurrentLine(char* buffer) override;
    int bParseLine(const char* line) override;
    int bCopy(const cssMeshAlias* other) override;
    int bUpdAlias(float timeStep, stcAliasUpdate* record) override;
    void vSetMode(int mode) override { iMode = mode; I.fWait = 0.0f; }
    void vSetIntensity(float value);

protected:
    void vSaveFields(cssStream& s) override;
    void vLoadFields(cssStream& s) override;

private:
    void vSetFactor(uint32_t factor);
};

class cssMeshAliasTranslucent final : public cssMeshAlias {
public:
    int32_t iSrcBlend = 2;
    int32_t iDestBlend = 2;
    stcIntensity I;

    cssMeshAliasTranslucent(cssMesh* mesh, int part, int meshIndex);
    ~cssMeshAliasTranslucent() override;
    int iGetType() const override { return MESHALIAS_TRANSLUSCENT; }
    char* pGetTemplateLine(char* buffer) override;
    char* pGetCurrentLine(char* buffer) override;
    int bParseLine(const char* line) override;
    int bCopy(const cssMeshAlias* other) override;
    int bUpdAlias(float timeStep, stcAliasUpdate* record) override;
    void vSetMode(int mode) override { iMode = mode; I.fWait = 0.0f; }
    void vSetIntensity(float value);
    // The colour the effect shows (red, green, blue): its material takes it
    // at once, marked changed, and every later step of the effect scales it.
    void vSetColour(const D3DVECTOR& colour);
    // The material the effect colours: the mesh's, or its own for an effect
    // without a mesh material (templates, tests).
    cssMaterial* pGetMaterial() const;

    // Blocks from the translucency pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);

protected:
    void vSaveFields(cssStream& s) override;
    void vLoadFields(cssStream& s) override;

private:
    std::unique_ptr<cssMaterial> pOwnMaterial;
    void vSetEmissive(float scale);
    void vApply();
};

class cssMeshAliasUV final : public cssMeshAlias {
public:
    cssUVHandler* pHandler = nullptr;  // the vertex buffer's (created and deleted through it)

    cssMeshAliasUV(cssMesh* mesh, int part, int meshIndex);
    ~cssMeshAliasUV() override;
    // Blocks from the texture-frame pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);
    int iGetType() const override { return MESHALIAS_UV; }
    char* pGetTemplateLine(char* buffer) override;
    char* pGetCurrentLine(char* buffer) override;
    int bParseLine(const char* line) override;
    int bCopy(const cssMeshAlias* other) override;
    int bUpdAlias(float timeStep, stcAliasUpdate* record) override;

protected:
    void vSaveFields(cssStream& s) override;
    void vLoadFields(cssStream& s) override;

private:
    std::unique_ptr<cssUVHandler> pOwnHandler;  // for an effect without a mesh
};

class cssMeshAliasLight final : public cssMeshAlias {
public:
    int32_t iType = 2;
    std::unique_ptr<cssDeviceLight> pLight;  // owned; null when none could be made
    int32_t iLocation = 0;
    D3DVECTOR rOffset{0, 0, 0};
    int32_t bStatus = 1;

    cssMeshAliasLight(cssMesh* mesh, int part, int meshIndex);
    ~cssMeshAliasLight() override;
    int iGetType() const override { return MESHALIAS_LIGHT; }
    char* pGetTemplateLine(char* buffer) override;
    char* pGetCurrentLine(char* buffer) override;
    int bParseLine(const char* line) override;
    int bCopy(const cssMeshAlias* other) override;
    int bUpdAlias(float timeStep, stcAliasUpdate* record) override;

protected:
    void vSaveFields(cssStream& s) override;
    void vLoadFields(cssStream& s) override;

private:
    // A new device light of the kind from the description (position, colour,
    // direction, cone, range, attenuation), applied; replaces the current one.
    void vReplaceLight(const D3DLIGHT2& from, int type);
};

class cssMeshAliasTransform final : public cssMeshAlias {
public:
    uint32_t uiTransformFlags = 7;
    D3DVECTOR rPositionMin{0, 0, 0}, rPositionMax{0, 0, 0}, rPositionInit{0, 0, 0}, rPositionZero{0, 0, 0};
    D3DVECTOR rAngleMin{0, 0, 0}, rAngleMax{0, 0, 0}, rAngleInit{0, 0, 0}, rAngleMid{0, 0, 0};
    D3DVECTOR rSizeMin{1, 1, 1}, rSizeMax{1, 1, 1}, rSizeInit{1, 1, 1};
    int32_t iPartKey = 0;
    std::weak_ptr<cssAliasPoseSource> pPoseSource;  // the character body's animation
    D3DVECTOR rPositionKeep{0, 0, 0};

    cssMeshAliasTransform(cssMesh* mesh, int part, int meshIndex);
    // Gives the part's own transform the free mission.
    ~cssMeshAliasTransform() override;
    // What a character body does for each of its animated parts: the pose
    // source and the part key, then mode ANIM.
    void vSetPose(std::weak_ptr<cssAliasPoseSource> source, int32_t key);
    int iGetType() const override { return MESHALIAS_TRANSFORM; }
    char* pGetTemplateLine(char* buffer) override;
    char* pGetCurrentLine(char* buffer) override;
    int bParseLine(const char* line) override;
    int bCopy(const cssMeshAlias* other) override;
    int bUpdAlias(float timeStep, stcAliasUpdate* record) override;

    // The arc clamp and the range wrap of the motion.
    static float fArcClamp(float a, float min, float max);

protected:
    void vSaveFields(cssStream& s) override;
    void vLoadFields(cssStream& s) override;

private:
    D3DVECTOR rRestPosition() const;
    float fRadius() const;
    // Advances the request walk; the component bit or 0 when done.
    uint32_t uNextRequest();
    void vLineFor(uint32_t bit, char* buffer, bool current) const;
    void vCompose(const stcAliasUpdate* record);
};

class cssMeshAliasBillboard final : public cssMeshAlias {
public:
    int32_t iType = 0;
    int32_t iSizeType = 0;

    cssMeshAliasBillboard(cssMesh* mesh, int part, int meshIndex);
    int iGetType() const override { return MESHALIAS_BILLBOARD; }
    char* pGetTemplateLine(char* buffer) override;
    char* pGetCurrentLine(char* buffer) override;
    int bParseLine(const char* line) override;
    int bCopy(const cssMeshAlias* other) override;
    int bUpdAlias(float timeStep, stcAliasUpdate* record) override;

protected:
    void vSaveFields(cssStream& s) override;
    void vLoadFields(cssStream& s) override;
};

// Live counts per kind (constructors raise, destructors lower).
int iLiveAliasCount();

// The device lights of the light effects of a model's effect list (also those
// inside holders), appended to a list of cssDeviceLight pointers: what a body
// adds to the frame's lights before its meshes are drawn. The number added.
int iCollectAliasLights(const std::vector<cssMeshAlias*>& effects, cssArray& lights);
