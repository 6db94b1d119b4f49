// STAND-IN for the player commands until the interface's command bar and
// posting are built: the shared header of the byte form, the factory, and the
// six presentation kinds a movie script records (29 to 34). Their execution
// is kept in g_UIActionTrace until the camera missions, the overlay text and
// the fades exist; the pause of the action reaches the interface manager.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "game/bodies/body.h"
#include "game/foundation/bytebuffer.h"
#include "platform/math/detm.h"
#include "game/interface/interface.h"
#include "game/interface/uiaction.h"
#include "game/players/playertable.h"
#include "game/scene/camera.h"
#include "game/scene/viewport.h"
#include "game/scripting/moviecommands.h"

// Turns player commands into bytes and back and answers the movie script about them. Writing goes
// through CUIAction::vWrite, which puts out the type byte and the shared header and then calls the
// kind's vWritePayload. Reading starts in pCreateFromBuffer, which takes the type byte, makes the
// matching class and lets vRead fill header and payload in the same order. The bytes carry no
// field names and no payload length, so the write and read methods of a kind must change together.
// Executing a command records it in the trace below, and InterfaceMovieCommands passes the
// script's requests on to these classes.
stcUIActionTrace g_UIActionTrace;

// --- Camera snapshot --------------------------------------------------------------------------------

void CUICameraShot::vWriteBytes(cssByteBuffer& out) const {
    // The fixed part sums to 52 bytes: 4 + 12 + 12 + 4 + 4 + 12 and 4 for the count. A shot with
    // two bodies takes 60.
    out.iWriteValue(iMode);
    out.iWriteValue(rPosition);
    out.iWriteValue(rAngles);
    out.iWriteValue(fFOV);
    out.iWriteValue(bFollow);
    out.iWriteValue(rLookAt);
    out.iWriteValue(static_cast<int32_t>(aiBodies.size()));
    for (int32_t id : aiBodies) out.iWriteValue(id);
}

// The fixed fields are overwritten before the count is judged, so a refused count leaves a
// half-new shot with no bodies. Callers must drop the shot on false.
bool CUICameraShot::bReadBytes(cssByteReader& in) {
    iMode = in.tRead<int32_t>();
    rPosition = in.tRead<D3DVECTOR>();
    rAngles = in.tRead<D3DVECTOR>();
    fFOV = in.tRead<float>();
    bFollow = in.tRead<int32_t>();
    rLookAt = in.tRead<D3DVECTOR>();
    // Each body takes 4 bytes, so with 10 bytes left a count of 2 passes and a count of 3 is
    // refused (10 / 4 = 2).
    const int32_t n = in.tRead<int32_t>();
    aiBodies.clear();
    // A count that the data left could not hold fails the reader before anything is made.
    if (in.bFailed() || n < 0 || n > kCameraShotMaxBodies || n > in.iRemaining() / 4) {
        // The failure has to stay in the reader as well as in the return value: vReadPayload
        // returns nothing, so pCreateFromBuffer learns of it through bFailed().
        in.vSetPos(-1);
        return false;
    }
    aiBodies.resize(static_cast<size_t>(n));
    for (int32_t& id : aiBodies) id = in.tRead<int32_t>();
    return !in.bFailed();
}

// --- The shared header ------------------------------------------------------------------------------

CUIAction::CUIAction(int32_t type) : iType(type) {
    // A negative iViewingPlayer falls back to player 0, and index and number start out equal.
    iPlayerIndex = iViewingPlayer >= 0 ? iViewingPlayer : 0;
    iPlayerNumber = iPlayerIndex;
}

CUIAction::~CUIAction() = default;

void CUIAction::vSetText(const char* text) {
    // The text is cut at 255 characters, so that label and terminator fit the 256-byte buffer
    // vRead uses.
    m_sText = text ? std::string(text, strnlen(text, kUIActionLabelMax)) : std::string();
}

// The frame is written negated when a label follows. A label on a frame-0
// command would be lost that way (and every later command misread): that
// one case writes the smallest int32 instead, which the reader takes as
// frame 0 with a label.
void CUIAction::vWrite(cssByteBuffer& out) const {
    // Kind and player index travel as one signed byte each and so must stay within -128 to 127;
    // the player number keeps its four bytes.
    out.iWriteValue(static_cast<int8_t>(iType));
    const bool labelled = !m_sText.empty();
    // Frame 120 with a label goes out as -120. The sign is the label's only mark, so frames must
    // not be negative: an unlabelled -5 would be read as frame 5 with a label after it.
    const int32_t frame = !labelled ? iFrame : (iFrame == 0 ? INT32_MIN : -iFrame);
    out.iWriteValue(frame);
    out.iWriteValue(static_cast<int8_t>(iPlayerIndex));
    out.iWriteValue(iPlayerNumber);
    if (labelled) out.iWriteString(m_sText.c_str());
    vWritePayload(out);
}

// Mirrors vWrite from the frame on; the type byte has already been taken by pCreateFromBuffer.
void CUIAction::vRead(cssByteReader& in) {
    int32_t frame = in.tRead<int32_t>();
    iPlayerIndex = in.tRead<int8_t>();
    iPlayerNumber = in.tRead<int32_t>();
    // Cleared first, so a command that is read again from an unlabelled form does not keep its old
    // label.
    m_sText.clear();
    if (frame < 0) {
        // INT32_MIN has no positive counterpart in 32 bits, so it is tested before the negation.
        frame = frame == INT32_MIN ? 0 : -frame;
        char label[kUIActionLabelMax + 1] = {};
        in.vReadString(label);
        m_sText = label;
    }
    iFrame = frame;
    // The payload is read even if the header already ran short; pCreateFromBuffer checks the
    // reader once, after everything.
    vReadPayload(in);
}

// The caller owns the result and frees it, as vDelete does further down. For an unknown kind the
// reader stands just past the type byte, and since no length is stored the caller cannot skip to
// the next command.
CUIAction* CUIAction::pCreateFromBuffer(cssByteReader& in) {
    const int type = in.tRead<int8_t>();
    if (in.bFailed()) return nullptr;
    CUIAction* a = nullptr;
    switch (type) {
    case UIACTION_CAMERA_SET: a = new CUIActionCameraSet(); break;
    case UIACTION_CAMERA_TRACK: a = new CUIActionCameraTrack(); break;
    case UIACTION_FUNKY_TEXT: a = new CUIActionFunkyText(); break;
    case UIACTION_FADE: a = new CUIActionFade(); break;
    case UIACTION_MATRIX: a = new CUIActionMatrix(); break;
    case UIACTION_CAMERA_ORBIT: a = new CUIActionCameraOrbit(); break;
    default: return nullptr;  // the other kinds come with the command bar
    }
    a->vRead(in);
    // A command that was only partly filled is deleted here and never reaches the caller.
    if (in.bFailed()) {
        delete a;
        return nullptr;
    }
    // The default constructors of the three camera kinds leave iType at -1, so the type has to be
    // set here; otherwise vWrite would put out -1 and iKind would report it.
    a->iType = type;
    return a;
}

// The kind is shifted above the low 25 bits: kind 3 with identity 5 gives 3 x 33554432 + 5 =
// 100663301. Identities that differ by a multiple of 33554432 share a reference within their kind.
// Null gives 0.
int32_t iGetBodyId(const cssBodyTransform* body) {
    if (!body) return 0;
    return static_cast<int32_t>((static_cast<uint32_t>(body->iTransformType) << 25) |
                                (static_cast<uint32_t>(body->iIdentity) & 0x1FFFFFFu));
}

// Rebuilds the reference of each listed body until one matches, so the cost grows with the number
// of bodies. Entries marked destroyed are passed over even while they are still in the list.
cssBodyTransform* pFindBodyById(int32_t id) {
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
        if (body && !body->bDestroyed && iGetBodyId(body) == id) return body;
    return nullptr;
}

namespace {

// The counter is passed in by reference and must be the trace's own counter for that kind. The
// last text is left alone, so it outlives later commands of other kinds.
void vTraceCommand(const CUIAction& a, int& counter) {
    ++counter;
    g_UIActionTrace.iLastKind = a.iType;
    g_UIActionTrace.iLastFrame = a.iFrame;
}

}  // namespace

// --- The six presentation kinds ---------------------------------------------------------------------

CUIActionCameraSet::CUIActionCameraSet() = default;
// Sets the type and the viewing player through the base, so the command can be written at once.
// The shot keeps its defaults until the caller fills it, as pNew does.
CUIActionCameraSet::CUIActionCameraSet(int32_t duration, float hDist, float vDist, bool ease)
    : CUIAction(UIACTION_CAMERA_SET), iDuration(duration), fHDist(hDist), fVDist(vDist), bEase(ease ? 1 : 0) {}
void CUIActionCameraSet::vExecute() { vTraceCommand(*this, g_UIActionTrace.iCameraSets); }
void CUIActionCameraSet::vDescribe(char* out, int size) const {
    std::snprintf(out, static_cast<size_t>(size), "%s", Shot.bFollow ? "CAMERA SET (AND STICK)" : "CAMERA SET");
}
void CUIActionCameraSet::vWritePayload(cssByteBuffer& out) const {
    // The shot varies in length with its bodies, so the fields behind it can only be found by
    // reading the shot first.
    Shot.vWriteBytes(out);
    out.iWriteValue(iDuration);
    out.iWriteValue(fHDist);
    out.iWriteValue(fVDist);
    out.iWriteValue(bEase);
}
void CUIActionCameraSet::vReadPayload(cssByteReader& in) {
    // After a failed shot the remaining fields keep their values; the reader has failed, so
    // pCreateFromBuffer deletes the command.
    if (!Shot.bReadBytes(in)) return;
    iDuration = in.tRead<int32_t>();
    fHDist = in.tRead<float>();
    fVDist = in.tRead<float>();
    // Any non-zero byte becomes 1, so a command that is read and written again carries only 0 or
    // 1.
    bEase = in.tRead<uint8_t>() ? 1 : 0;
}

CUIActionCameraTrack::CUIActionCameraTrack() = default;
CUIActionCameraTrack::CUIActionCameraTrack(int32_t bodyId, float trackDist, float moveFactor, float turnFactor)
    : CUIAction(UIACTION_CAMERA_TRACK), iBodyId(bodyId), fTrackDist(trackDist), fMoveFactor(moveFactor),
      fTurnFactor(turnFactor) {}
// When the body is gone neither the counter nor the last kind and frame change, so the trace still
// shows the command before.
void CUIActionCameraTrack::vExecute() {
    if (!pFindBodyById(iBodyId)) return;  // the body is gone: nothing happens
    vTraceCommand(*this, g_UIActionTrace.iCameraTracks);
}
void CUIActionCameraTrack::vDescribe(char* out, int size) const { std::snprintf(out, static_cast<size_t>(size), "CAMERA TRACK"); }
void CUIActionCameraTrack::vWritePayload(cssByteBuffer& out) const {
    out.iWriteValue(iBodyId);
    out.iWriteValue(fTrackDist);
    out.iWriteValue(fMoveFactor);
    out.iWriteValue(fTurnFactor);
}
void CUIActionCameraTrack::vReadPayload(cssByteReader& in) {
    iBodyId = in.tRead<int32_t>();
    fTrackDist = in.tRead<float>();
    fMoveFactor = in.tRead<float>();
    fTurnFactor = in.tRead<float>();
}

CUIActionCameraOrbit::CUIActionCameraOrbit() = default;
CUIActionCameraOrbit::CUIActionCameraOrbit(int32_t bodyId, float endDist, float totalAngle, float stepAngle)
    : CUIAction(UIACTION_CAMERA_ORBIT), iBodyId(bodyId), fEndDist(endDist), fTotalAngle(totalAngle),
      fStepAngle(stepAngle) {}
void CUIActionCameraOrbit::vExecute() {
    // As with tracking, a missing body leaves the trace untouched.
    if (!pFindBodyById(iBodyId)) return;
    vTraceCommand(*this, g_UIActionTrace.iCameraOrbits);
}
void CUIActionCameraOrbit::vDescribe(char* out, int size) const { std::snprintf(out, static_cast<size_t>(size), "CAMERA ORBIT"); }
void CUIActionCameraOrbit::vWritePayload(cssByteBuffer& out) const {
    out.iWriteValue(iBodyId);
    out.iWriteValue(fEndDist);
    out.iWriteValue(fTotalAngle);
    out.iWriteValue(fStepAngle);
    // These six values are kept and written back although execution does not use them: the payload
    // stays at 16 + 24 = 40 bytes and the fields of the next command stay in place.
    for (int32_t v : aiUnused) out.iWriteValue(v);
}
void CUIActionCameraOrbit::vReadPayload(cssByteReader& in) {
    iBodyId = in.tRead<int32_t>();
    fEndDist = in.tRead<float>();
    fTotalAngle = in.tRead<float>();
    fStepAngle = in.tRead<float>();
    for (int32_t& v : aiUnused) v = in.tRead<int32_t>();
}

CUIActionFunkyText::CUIActionFunkyText() : CUIAction(UIACTION_FUNKY_TEXT) {}
void CUIActionFunkyText::vExecute() {
    vTraceCommand(*this, g_UIActionTrace.iFunkyTexts);
    g_UIActionTrace.sLastText = sText;
}
void CUIActionFunkyText::vDescribe(char* out, int size) const { std::snprintf(out, static_cast<size_t>(size), "FUNKY TEXT"); }
void CUIActionFunkyText::vWritePayload(cssByteBuffer& out) const {
    // The order of this list is the byte order and must match the list of pointers in
    // vReadPayload.
    for (int32_t v : {iStayTime, iX, iY, iFontSize, iColor}) out.iWriteValue(v);
    // Cut so that the text and its terminator fit the reader's buffer of kFunkyTextMax + 1
    // characters.
    out.iWriteString(sText.substr(0, kFunkyTextMax).c_str());
}
void CUIActionFunkyText::vReadPayload(cssByteReader& in) {
    for (int32_t* v : {&iStayTime, &iX, &iY, &iFontSize, &iColor}) *v = in.tRead<int32_t>();
    std::vector<char> text(kFunkyTextMax + 1, '\0');
    in.bReadString(text.data(), text.size());
    sText = text.data();
}

CUIActionFade::CUIActionFade() : CUIAction(UIACTION_FADE) {}
void CUIActionFade::vExecute() { vTraceCommand(*this, g_UIActionTrace.iFades); }
void CUIActionFade::vDescribe(char* out, int size) const {
    std::snprintf(out, static_cast<size_t>(size), "FADE %s%s", bFadeIn ? "BACK IN" : "OUT TO BLACK", bNoisy ? " (NOISY)" : "");
}
void CUIActionFade::vWritePayload(cssByteBuffer& out) const {
    out.iWriteValue(iDuration);
    out.iWriteValue(bFadeIn);
    out.iWriteValue(bNoisy);
}
void CUIActionFade::vReadPayload(cssByteReader& in) {
    iDuration = in.tRead<int32_t>();
    bFadeIn = in.tRead<uint8_t>() ? 1 : 0;
    bNoisy = in.tRead<uint8_t>() ? 1 : 0;
}

CUIActionMatrix::CUIActionMatrix() : CUIAction(UIACTION_MATRIX) {}
void CUIActionMatrix::vExecute() {
    vTraceCommand(*this, g_UIActionTrace.iMatrices);
    // Of the six kinds only this one acts beyond the trace. Without an interface manager the
    // command is still counted, but no pause is set.
    if (g_pUIManager) {
        g_pUIManager->m_iMatrixFrames = iPauseFrames;
        g_pUIManager->m_iMatrixPeriod = iSpeed;
    }
}
void CUIActionMatrix::vDescribe(char* out, int size) const {
    std::snprintf(out, static_cast<size_t>(size), "PAUSE ACTION (for %d frames)", static_cast<int>(iPauseFrames));
}
void CUIActionMatrix::vWritePayload(cssByteBuffer& out) const {
    // Pause in the low half, speed in the high half: 100 and 32 give 32 x 65536 + 100 = 2097252. A
    // pause of 70000 would keep only its low 16 bits, 4464, which is why vSetFields clamps it.
    const uint32_t packed = (static_cast<uint32_t>(iPauseFrames) & 0xFFFFu) | (static_cast<uint32_t>(iSpeed) << 16);
    out.iWriteValue(packed);
}
void CUIActionMatrix::vReadPayload(cssByteReader& in) {
    const uint32_t packed = in.tRead<uint32_t>();
    iPauseFrames = static_cast<int32_t>(packed & 0xFFFFu);
    // The cast through int16_t brings back the sign: a high half of 0xFFFE is -2. The pause above
    // stays unsigned, 0 to 65535.
    iSpeed = static_cast<int16_t>(packed >> 16);
}

// --- What the movie script hears ----------------------------------------------------------------------

namespace {

// Lets the movie script handle commands without knowing their classes. It keeps no state of its
// own; what it changes lies in the command handed in, or in what executing that command touches.
class InterfaceMovieCommands : public MovieCommands {
public:
    CUIAction* pRead(cssByteReader& reader) override { return CUIAction::pCreateFromBuffer(reader); }
    void vWrite(const CUIAction& c, cssByteBuffer& out) override { c.vWrite(out); }
    void vExecute(CUIAction& c) override { c.vExecute(); }
    void vDelete(CUIAction* c) override { delete c; }
    int iKind(const CUIAction& c) override { return c.iType; }
    int iFrame(const CUIAction& c) override { return c.iFrame; }
    void vSetFrame(CUIAction& c, int frame) override { c.iFrame = frame; }
    // The last frame a command covers: a camera set at frame 100 with duration 40 ends at 139. The
    // maximum keeps a duration below 1 from ending before its own frame; other kinds end where
    // they start. The cast relies on iType matching the class.
    int iLastFrame(const CUIAction& c) override {
        if (c.iType != UIACTION_CAMERA_SET) return c.iFrame;
        return std::max(c.iFrame, c.iFrame + static_cast<const CUIActionCameraSet&>(c).iDuration - 1);
    }
    std::string sText(const CUIAction& c) override { return c.pcText() ? c.pcText() : ""; }
    void vSetText(CUIAction& c, const char* text) override { c.vSetText(text); }
    std::string sDescribe(const CUIAction& c) override {
        // The descriptions write through snprintf with this size, so a longer line would be cut,
        // not overrun the buffer.
        char line[128] = {};
        c.vDescribe(line, sizeof line);
        return line;
    }
    // Makes a command with starting values for the script to edit; the caller owns it. Tracking
    // and orbit need a selected body and give null without one, so callers must expect null for
    // known kinds too.
    CUIAction* pNew(int kind) override {
        switch (kind) {
        case UIACTION_FADE: return new CUIActionFade();
        case UIACTION_MATRIX: return new CUIActionMatrix();
        case UIACTION_FUNKY_TEXT: return new CUIActionFunkyText();
        case UIACTION_CAMERA_SET: {
            auto* set = new CUIActionCameraSet(1, 0.0f, 0.0f, true);
            // The result can be ignored: when no scene runs the shot simply keeps its defaults.
            UI_bCaptureCameraShot(set->Shot);
            return set;
        }
        case UIACTION_CAMERA_TRACK:
        case UIACTION_CAMERA_ORBIT: {
            const std::vector<cssBodyTransform*> selection = UI_Selection();
            if (selection.empty()) return nullptr;
            // Only the first selected body counts; the rest of the selection is ignored here.
            const int32_t id = iGetBodyId(selection.front());
            if (kind == UIACTION_CAMERA_ORBIT) return new CUIActionCameraOrbit(id, 0.0f, 360.0f, 2.0f);
            float distance = 0.0f;
            if (pCurrentScene) {
                // The starting distance is the present one from the camera's eye to the body: an
                // offset of (3, 4, 0) gives 5. Without a scene it stays 0.
                const D3DVECTOR d = pCurrentScene->Camera.rEye - selection.front()->TranslationVector;
                distance = detm::sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
            }
            return new CUIActionCameraTrack(id, distance, 0.5f, 0.5f);
        }
        default: return nullptr;
        }
    }
    // Fills only the fields of the command's own kind and leaves the others as the caller had
    // them. The duration field is shared: for a pause it carries the frame count. False means the
    // class is none of the six.
    bool bGetFields(const CUIAction& c, stcMovieCommandFields& out) override {
        if (const auto* set = dynamic_cast<const CUIActionCameraSet*>(&c)) {
            out.iDuration = set->iDuration, out.fHDist = set->fHDist, out.fVDist = set->fVDist;
            out.bSmooth = set->bEase != 0, out.bStick = set->Shot.bFollow != 0;
            out.bTrack = set->Shot.iMode == CAMERA_MODE_FLYBY_YUP;
        } else if (const auto* track = dynamic_cast<const CUIActionCameraTrack*>(&c)) {
            out.fTrackDist = track->fTrackDist, out.fMove = track->fMoveFactor, out.fFace = track->fTurnFactor;
        } else if (const auto* orbit = dynamic_cast<const CUIActionCameraOrbit*>(&c)) {
            out.fEndDist = orbit->fEndDist, out.fAngle = orbit->fTotalAngle, out.fStep = orbit->fStepAngle;
        } else if (const auto* f = dynamic_cast<const CUIActionFade*>(&c)) {
            out.iDuration = f->iDuration, out.bFadeIn = f->bFadeIn != 0, out.bNoisy = f->bNoisy != 0;
        } else if (const auto* m = dynamic_cast<const CUIActionMatrix*>(&c)) {
            out.iDuration = m->iPauseFrames, out.iSpeed = m->iSpeed;
        } else if (const auto* t = dynamic_cast<const CUIActionFunkyText*>(&c)) {
            out.iStay = t->iStayTime, out.iX = t->iX, out.iY = t->iY, out.iFontSize = t->iFontSize;
            out.iColor = t->iColor, out.sText = t->sText;
        } else {
            return false;
        }
        return true;
    }
    // The counterpart of bGetFields. Frame, label and player are not touched, and a command of
    // another class is left unchanged without notice.
    void vSetFields(CUIAction& c, const stcMovieCommandFields& in) override {
        if (auto* set = dynamic_cast<CUIActionCameraSet*>(&c)) {
            // At least one update, so that the command covers its own frame in iLastFrame.
            set->iDuration = std::max(1, in.iDuration), set->fHDist = in.fHDist, set->fVDist = in.fVDist;
            set->bEase = in.bSmooth ? 1 : 0;
            set->Shot.bFollow = in.bStick ? 1 : 0;
            // The mode is reduced to the one tracking flag, so a shot taken in any mode other than
            // the fly-by becomes CAMERA_MODE_WORLD unless tracking is asked for.
            set->Shot.iMode = in.bTrack ? CAMERA_MODE_FLYBY_YUP : CAMERA_MODE_WORLD;
        } else if (auto* track = dynamic_cast<CUIActionCameraTrack*>(&c)) {
            track->fTrackDist = in.fTrackDist, track->fMoveFactor = in.fMove, track->fTurnFactor = in.fFace;
        } else if (auto* orbit = dynamic_cast<CUIActionCameraOrbit*>(&c)) {
            orbit->fEndDist = in.fEndDist, orbit->fTotalAngle = in.fAngle, orbit->fStepAngle = in.fStep;
        } else if (auto* f = dynamic_cast<CUIActionFade*>(&c)) {
            f->iDuration = in.iDuration, f->bFadeIn = in.bFadeIn ? 1 : 0, f->bNoisy = in.bNoisy ? 1 : 0;
        } else if (auto* m = dynamic_cast<CUIActionMatrix*>(&c)) {
            // Clamped to what the packed payload can hold: 70000 becomes 65535 here instead of
            // wrapping to 4464 when written.
            m->iPauseFrames = std::clamp(in.iDuration, 0, 0xFFFF), m->iSpeed = std::clamp(in.iSpeed, -32768, 32767);
        } else if (auto* t = dynamic_cast<CUIActionFunkyText*>(&c)) {
            t->iStayTime = in.iStay, t->iX = in.iX, t->iY = in.iY, t->iFontSize = in.iFontSize;
            t->iColor = in.iColor, t->sText = in.sText.substr(0, kFunkyTextMax);
        }
    }
};

}  // namespace

// Made at the first call and shared by all callers, who must not delete it.
MovieCommands& UI_MovieCommands() {
    static InterfaceMovieCommands commands;
    return commands;
}
