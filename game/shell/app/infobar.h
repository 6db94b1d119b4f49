// The developer information bar ("flag_infobar"): a column of diagnostic text
// at the left edge of the back buffer. Built here: the editor block, and in
// the game the body, missions (current command) and scene sections; the
// sections that read the players, the missions in depth, the components, the
// collisions and the physics arrive with their subsystems.
#pragma once

#include <string>
#include <vector>

#include "game/shell/device/debugtext.h"
#include "platform/math/d3dtypes.h"

class cssBody;
class cssCamera;
class cssScene;
struct cssNode;

constexpr DWORD kInfoBlueA = 0x2020FF;
constexpr DWORD kInfoBlueB = 0x0000FF;
constexpr DWORD kInfoYellow = 0xFFFF20;
constexpr DWORD kInfoLightGreen = 0xC0FFC0;
constexpr float kRadiansToDegrees = 57.295788f;

// A text at x = 8 * column, y = 13 * row, with its black copy.
void Info_vDrawLine(std::vector<OverlayText>& out, const std::string& text, int column, int row, DWORD rgb);
// label + "%f %f %f ".
std::string Info_vFormatVector(const char* label, const D3DVECTOR& v);
// "%s Nbr = %d, Destroyed = %d" over a node list of references; advances the line.
void Info_vDrawListCount(std::vector<OverlayText>& out, cssNode* list, int kind, const char* name, int* line,
                         DWORD rgb);

struct InfoBarInputs {
    bool bEditor = false;  // "game_mode" 1
    const char* pPlayerName = "";
    int iResources = 0;
    cssCamera* pCamera = nullptr;
    cssBody* pBody = nullptr;  // the viewing player's current body
    cssScene* pScene = nullptr;
};
void Info_vComposeBar(const InfoBarInputs& in, std::vector<OverlayText>& out);
// Gathers the program's values and draws onto the surface.
void Info_vDrawBar(IDirectDrawSurface4* surface);
