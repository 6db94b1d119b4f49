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

// A light that the light effect owns: the device record kept in plain form
// (the device layer sends it to its light when applied).
struct stcEffectLight {
    int32_t iType = 2;  // 1 point, 2 spot, 3 directional, 4 parallel point
    D3DVECTOR rColor{1.0f, 1.0f, 0.0f};
    D3DVECTOR rPosition{0, 0, 0};
    D3DVECTOR rDirection{0, 0, 1};
    D3DVECTOR rAttenuation{1.0f, 0.0f, 0.0f};
    float fRange = 0.0f;
    float fFalloff = 1.0f;
    float fUmbra = 0.7853982f;
    float fPenumbra = 1.0471976f;
    int32_t iFlags = 0;
    int32_t bChanged = 1;
    int32_t iApplied = 0;   // times the record was sent
    int32_t bInViewport = 0;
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
    void* pViewport = nullptr;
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
    void rGetAxis(D3DVECTOR& out) const;

    virtual void vSave(cssStream& s);
    virtual void vLoad(cssStream& s);
    virtual void vSaveReferences(cssStream& s);
    virtual void vLoadReferences(cssStream& s);

    cssTransformAI* pGetMeshBody() const { return pMesh ? pMesh->pOwnTransform : nullptr; }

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
    // The emissive colour of the mesh's material and its changed flag.
    D3DVECTOR rMaterialEmissive{1.0f, 1.0f, 1.0f};
    int32_t bMaterialChanged = 1;

    cssMeshAliasTranslucent(cssMesh* mesh, int part, int meshIndex);
    int iGetType() const override { return MESHALIAS_TRANSLUSCENT; }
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
    void vSetEmissive(float scale);
    void vApply();
};

class cssMeshAliasUV final : public cssMeshAlias {
public:
    cssUVHandler* pHandler = nullptr;  // the vertex buffer's (created and deleted through it)

    cssMeshAliasUV(cssMesh* mesh, int part, int meshIndex);
    ~cssMeshAliasUV() override;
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
    std::unique_ptr<stcEffectLight> pLight;
    int32_t iLocation = 0;
    D3DVECTOR rOffset{0, 0, 0};
    int32_t bStatus = 1;

    cssMeshAliasLight(cssMesh* mesh, int part, int meshIndex);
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
    void vReplaceLight(const stcEffectLight& from, int type);
};

class cssMeshAliasTransform final : public cssMeshAlias {
public:
    uint32_t uiTransformFlags = 7;
    D3DVECTOR rPositionMin{0, 0, 0}, rPositionMax{0, 0, 0}, rPositionInit{0, 0, 0}, rPositionZero{0, 0, 0};
    D3DVECTOR rAngleMin{0, 0, 0}, rAngleMax{0, 0, 0}, rAngleInit{0, 0, 0}, rAngleMid{0, 0, 0};
    D3DVECTOR rSizeMin{1, 1, 1}, rSizeMax{1, 1, 1}, rSizeInit{1, 1, 1};
    int32_t iPartKey = 0;
    D3DVECTOR rPositionKeep{0, 0, 0};

    cssMeshAliasTransform(cssMesh* mesh, int part, int meshIndex);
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
