// Player commands: every order a player gives and every presentation step a
// movie script records is a `CUIAction`, carried in one byte form (network
// action lists, the network record file, movie-script files). The header
// (kind, frame, player index and number, optional label) is shared; each
// kind's payload follows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/d3dtypes.h"

class cssByteBuffer;
class cssByteReader;
class cssBodyTransform;
class MovieCommands;

// The kinds of commands (the type byte of the byte form).
enum CUIActionType : int32_t {
    UIACTION_CAMERA_SET = 29,
    UIACTION_CAMERA_TRACK = 30,
    UIACTION_FUNKY_TEXT = 31,
    UIACTION_FADE = 32,
    UIACTION_MATRIX = 33,
    UIACTION_CAMERA_ORBIT = 34,
    UIACTION_MAKE_GROUP = 36,
    UIACTION_KINDS = 39,
};

// The longest label a command carries (characters, without the terminator).
inline constexpr int kUIActionLabelMax = 255;
// The longest overlay text (characters, without the terminator).
inline constexpr int kFunkyTextMax = 4095;
// The most bodies a camera snapshot's byte form may name.
inline constexpr int kCameraShotMaxBodies = 4096;

// A snapshot of the player view: mode, position, angles, field of view, the
// point looked at, whether the camera followed its focus, and the bodies of
// the focus set (their iBodyTransformId). Byte form: 52 + 4 x n bytes.
struct CUICameraShot {
    int32_t iMode = 4;
    D3DVECTOR rPosition{0.0f, 0.0f, 0.0f};
    D3DVECTOR rAngles{0.0f, 0.0f, 0.0f};
    float fFOV = 0.0f;
    int32_t bFollow = 0;
    D3DVECTOR rLookAt{0.0f, 0.0f, 0.0f};
    std::vector<int32_t> aiBodies;

    void vWriteBytes(cssByteBuffer& out) const;
    // False (the reader failed) for a short form or a count out of range.
    bool bReadBytes(cssByteReader& in);
};

// The player camera's view now (the current scene's camera: its mode,
// eye, turn, field of view, the point it looks at, whether it follows a
// focus) with the bodies of the interface's selection; false, with the shot
// as it was, when no scene runs.
bool UI_bCaptureCameraShot(CUICameraShot& shot);
// The bodies of the interface's selection, in order.
std::vector<cssBodyTransform*> UI_Selection();

class CUIAction {
public:
    virtual ~CUIAction();
    // Appends the header and the payload.
    virtual void vWrite(cssByteBuffer& out) const;
    virtual void vExecute() = 0;
    virtual void vDescribe(char* out, int size) const = 0;
    // Reads the rest of the header and the payload (after the type byte).
    virtual void vRead(cssByteReader& in);

    // Frees the label and keeps a copy of `text` (null or empty: none).
    void vSetText(const char* text);
    const char* pcText() const { return m_sText.empty() ? nullptr : m_sText.c_str(); }

    // One command from the reader positioned at its type byte; null for an
    // unknown kind or a form that runs past the data (the reader failed).
    static CUIAction* pCreateFromBuffer(cssByteReader& in);

    int32_t iPlayerIndex = 0;
    int32_t iType = -1;
    int32_t iFrame = 0;
    int32_t iPlayerNumber = 0;

protected:
    CUIAction() = default;
    explicit CUIAction(int32_t type);
    // The payload of the kind, after the header.
    virtual void vWritePayload(cssByteBuffer& out) const {}
    virtual void vReadPayload(cssByteReader& in) {}

private:
    std::string m_sText;
};

// A body's command reference: its kind in the top bits, the low 25 bits of its identity.
int32_t iGetBodyId(const cssBodyTransform* body);
// The live body with that reference, or null.
cssBodyTransform* pFindBodyById(int32_t id);

class CUIActionCameraSet : public CUIAction {
public:
    CUIActionCameraSet();
    CUIActionCameraSet(int32_t duration, float hDist, float vDist, bool ease);
    void vExecute() override;
    void vDescribe(char* out, int size) const override;
    CUICameraShot Shot;
    int32_t iDuration = 1;
    float fHDist = 0.0f;
    float fVDist = 0.0f;
    uint8_t bEase = 1;

protected:
    void vWritePayload(cssByteBuffer& out) const override;
    void vReadPayload(cssByteReader& in) override;
};

class CUIActionCameraTrack : public CUIAction {
public:
    CUIActionCameraTrack();
    CUIActionCameraTrack(int32_t bodyId, float trackDist, float moveFactor, float turnFactor);
    void vExecute() override;
    void vDescribe(char* out, int size) const override;
    int32_t iBodyId = 0;
    float fTrackDist = 0.0f;
    float fMoveFactor = 0.5f;
    float fTurnFactor = 0.5f;

protected:
    void vWritePayload(cssByteBuffer& out) const override;
    void vReadPayload(cssByteReader& in) override;
};

class CUIActionCameraOrbit : public CUIAction {
public:
    CUIActionCameraOrbit();
    CUIActionCameraOrbit(int32_t bodyId, float endDist, float totalAngle, float stepAngle);
    void vExecute() override;
    void vDescribe(char* out, int size) const override;
    int32_t iBodyId = 0;
    float fEndDist = 0.0f;
    float fTotalAngle = 360.0f;
    float fStepAngle = 2.0f;
    int32_t aiUnused[6] = {};

protected:
    void vWritePayload(cssByteBuffer& out) const override;
    void vReadPayload(cssByteReader& in) override;
};

class CUIActionFunkyText : public CUIAction {
public:
    CUIActionFunkyText();
    void vExecute() override;
    void vDescribe(char* out, int size) const override;
    int32_t iStayTime = 1000;
    int32_t iX = 50;
    int32_t iY = 300;
    int32_t iFontSize = 18;
    int32_t iColor = 0xAAFFAA;
    std::string sText;  // at most kFunkyTextMax characters

protected:
    void vWritePayload(cssByteBuffer& out) const override;
    void vReadPayload(cssByteReader& in) override;
};

class CUIActionFade : public CUIAction {
public:
    CUIActionFade();
    void vExecute() override;
    void vDescribe(char* out, int size) const override;
    int32_t iDuration = 40;
    uint8_t bFadeIn = 0;
    uint8_t bNoisy = 0;

protected:
    void vWritePayload(cssByteBuffer& out) const override;
    void vReadPayload(cssByteReader& in) override;
};

class CUIActionMatrix : public CUIAction {
public:
    CUIActionMatrix();
    void vExecute() override;
    void vDescribe(char* out, int size) const override;
    int32_t iPauseFrames = 100;  // 0..65535
    int32_t iSpeed = 32;         // -32768..32767

protected:
    void vWritePayload(cssByteBuffer& out) const override;
    void vReadPayload(cssByteReader& in) override;
};

// What the presentation commands did last (until the camera, the overlay
// text and the fades are built, their execution is kept here; tests and the
// lab read it).
struct stcUIActionTrace {
    int iCameraSets = 0, iCameraTracks = 0, iCameraOrbits = 0, iFunkyTexts = 0, iFades = 0, iMatrices = 0;
    int iLastKind = -1;
    int iLastFrame = -1;
    std::string sLastText;
};
extern stcUIActionTrace g_UIActionTrace;

// The interface's answers to the movie script (its player commands).
MovieCommands& UI_MovieCommands();
