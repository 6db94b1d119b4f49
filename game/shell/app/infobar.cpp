/*
 * Composes the developer information bar as a list of positioned, coloured text lines, which is
 * then drawn onto a surface in one call. Info_vDrawBar gathers the inputs and hands them to
 * Info_vComposeBar, which picks one of two layouts. The editor block puts its lines at fixed
 * heights, while the game layout stacks them with a running line counter. Composing only appends
 * to the caller's vector and needs no surface, so the text can be checked without a device.
 */
#include "game/shell/app/infobar.h"

#include "game/bodies/body.h"
#include "game/foundation/list.h"
#include "game/foundation/reference.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

// One cell is 8 by 13 pixels: column 2, row 3 lands at (16, 39).
void Info_vDrawLine(std::vector<OverlayText>& out, const std::string& text, int column, int row, DWORD rgb) {
    out.push_back({8 * column, 13 * row, text, rgb, true});
}

std::string Info_vFormatVector(const char* label, const D3DVECTOR& v) {
    return std::string(label) + qel::format("%f %f %f ", static_cast<double>(v.x), static_cast<double>(v.y),
                                            static_cast<double>(v.z));
}

// Nodes without data count towards the total but not as destroyed. The data pointer is cast
// without a type check, so the list must hold bodies. The text goes on row *line, which is then
// moved on by one for the caller's next line.
void Info_vDrawListCount(std::vector<OverlayText>& out, cssNode* list, int, const char* name, int* line, DWORD rgb) {
    int count = 0, destroyed = 0;
    for (cssNode* n = list; n; n = n->pNext) {
        ++count;
        if (n->pData && static_cast<cssBody*>(n->pData)->bDestroyed) ++destroyed;  // lists of bodies
    }
    Info_vDrawLine(out, qel::format("%s Nbr = %d, Destroyed = %d", name, count, destroyed), 0, (*line)++, rgb);
}

namespace {

D3DVECTOR rDegrees(const D3DVECTOR& v) { return v * kRadiansToDegrees; }

// The heights are multiples of 13, the row height of Info_vDrawLine: 195 is row 15 and 338 is row
// 26. Because they are fixed, a missing camera leaves its rows blank and the body lines do not
// move up.
void vEditorBlock(const InfoBarInputs& in, std::vector<OverlayText>& out) {
    auto at = [&](int y, const std::string& t) { out.push_back({0, y, t, kInfoBlueA, true}); };
    // A null name becomes an empty text, since formatting a null pointer with %s is undefined.
    at(195, qel::format("%s", in.pPlayerName ? in.pPlayerName : ""));
    at(208, qel::format("Resources: %d", in.iResources));
    if (in.pCamera) {
        at(234, Info_vFormatVector("Camera Angles = ", rDegrees(in.pCamera->RotationVector)));
        at(247, Info_vFormatVector("Camera world pos = ", in.pCamera->rEye));
    }
    // The lines below all read the body, so anything that must show without one belongs above this
    // return.
    if (!in.pBody) return;
    cssBody* b = in.pBody;
    at(273, qel::format("Observing %s", b->name.c_str()));
    at(286, qel::format("RadiusMax = %f", static_cast<double>(b->fRadiusMax)));
    cssCommand* command = b->pGetCurrentCommand();
    at(299, command ? qel::format("Mission = %s", "MISSION_FREE") : std::string("Mission MISSION_FREE"));
    at(325, Info_vFormatVector("Pos = ", b->TranslationVector));
    at(338, Info_vFormatVector("Angles = ", rDegrees(b->RotationVector)));
}

}  // namespace

// Appends to out without clearing it, so a caller that reuses the vector keeps its old lines.
// Editor mode gives the editor block alone, even when a body is set.
void Info_vComposeBar(const InfoBarInputs& in, std::vector<OverlayText>& out) {
    if (in.bEditor) {
        vEditorBlock(in, out);
        return;
    }
    cssBody* b = in.pBody;
    if (!b) return;  // no bar without a current body
    int line = 0;
    // Captures the counter by reference, so each call takes the next row and a section that is
    // left out leaves no gap.
    auto add = [&](const std::string& t, DWORD rgb) { Info_vDrawLine(out, t, 0, line++, rgb); };
    // Body.
    add(qel::format("Observing %s", b->name.c_str()), kInfoYellow);
    add(qel::format("Observing %d", b->BodyId), kInfoYellow);
    add(qel::format("Owner is %d", b->iOwner), kInfoYellow);
    add(qel::format("Ref Count = %s", std::to_string(b->iRefCount).c_str()), kInfoYellow);
    add(qel::format("Update level = %s", std::to_string(b->iListLevel).c_str()), kInfoYellow);
    if (b->iTransformType >= TRANSFORMTYPE_BODY) {
        add(qel::format("Current LOD = %s", "0"), kInfoYellow);
        // A body without a visibility record shows a depth of 0 instead of being dereferenced.
        add(qel::format("Body Z Value = %f", static_cast<double>(b->pVisibility ? b->pVisibility->fDepth : 0.0f)),
            kInfoYellow);
    }
    add(qel::format("Refresh Frame = %d", 0), kInfoYellow);
    add(Info_vFormatVector("Radius = ", b->rRadius), kInfoYellow);
    add(qel::format("RadiusMax = %f", static_cast<double>(b->fRadiusMax)), kInfoYellow);
    add(qel::format("Mass = %f", static_cast<double>(b->fMass)), kInfoYellow);
    add(qel::format("Speed Max = %f", static_cast<double>(b->fTranslationSpeedMax)), kInfoYellow);
    add(qel::format("Accel Max = %f", static_cast<double>(b->fTranslationAccelMax)), kInfoYellow);
    add(qel::format("Rot speed Max = %f", static_cast<double>(b->fRotationSpeedMax * kRadiansToDegrees)), kInfoYellow);
    add(qel::format("Rot accel Max = %f", static_cast<double>(b->fRotationAccelMax * kRadiansToDegrees)), kInfoYellow);
    // Missions: the current command (the full section comes with the missions).
    add(qel::format("Current Command = %s", b->pGetCurrentOrderName()), kInfoYellow);
    // Scene.
    if (in.pScene) {
        const cssScene& s = *in.pScene;
        add(Info_vFormatVector("Scene(n, f, fov) = ",
                               D3DVECTOR(s.fNearPlane, s.fFarPlane, s.fFOV * kRadiansToDegrees)),
            kInfoBlueA);
    }
    if (b->iTransformType >= TRANSFORMTYPE_BODY) {
        static const char* const kStates[3] = {"OBJ_NOT_VISIBLE", "OBJ_VISIBLE", "OBJ_CLIPPED"};
        int v = b->iVisibilityState;
        // The range check keeps the index inside the three names; any other state reads as not
        // visible.
        add(v >= 0 && v <= 2 ? kStates[v] : "OBJ_NOT_VISIBLE", kInfoLightGreen);
    }
}

// Only bEditor is filled in, so pBody stays null and outside game mode 1 the composer returns no
// lines. The surface is then left untouched.
void Info_vDrawBar(IDirectDrawSurface4* surface) {
    InfoBarInputs in;
    in.bEditor = g_Settings.game_mode == 1;
    // The viewing player (its name, resources, camera and current body) comes
    // with the players; until then only the editor block's fixed lines show.
    std::vector<OverlayText> texts;
    Info_vComposeBar(in, texts);
    if (!texts.empty()) DebugText_bDraw(surface, texts);
}
