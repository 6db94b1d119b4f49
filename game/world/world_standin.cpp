/*
 * Holds the world's scene record and acts out a save: bSaveGame notes each call in
 * g_WorldStandinLog and answers with the result set there beforehand. The drawing services below
 * give fixed answers, such as no fog body and player 0, or do nothing. pWorldBodyList starts out
 * null and is not filled here.
 */
#include "game/world/world.h"
#include "platform/fs/fs.h"

#include "game/bodies/body.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/foundation/big_file.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/players/playertable.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/input/di.h"
#include "game/shell/input/keys.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/logos.h"
#include "game/shell/config/settings.h"
#include "game/world/worldplayers.h"
#include "game/world/worldraces.h"

#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>

WorldSceneRecord* g_pWorldScene = nullptr;
WorldStandinLog g_WorldStandinLog;

void vCreateWorldScene() {
    // A second call keeps the existing record and the values in it.
    if (!g_pWorldScene) g_pWorldScene = new WorldSceneRecord;
}

void vDestroyWorldScene() {
    delete g_pWorldScene;
    // Without the reset, the next vCreateWorldScene would keep the deleted record.
    g_pWorldScene = nullptr;
}

// The call and name are logged even when the save is set to fail. A null name is logged as empty
// and writes no files, but the answer is still bSaveSucceeds.
bool bSaveGame(const char* fileName, int, int) {
    ++g_WorldStandinLog.iSaveCalls;
    g_WorldStandinLog.lastSaveName = fileName ? fileName : "";
    if (g_WorldStandinLog.bSaveSucceeds && fileName) {
        const std::string path(fileName);
        const size_t slash = path.find_last_of("/\\");
        // For "saves/a.sav" the folder is "saves", so a listed "b.txt" goes to "saves/b.txt";
        // without a slash the listed names are used as they are.
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        for (const std::string& name : g_WorldStandinLog.saveWrites)
            qel::fs::writeFileAtomic(folder.empty() ? name : qel::fs::join(folder, name), std::string("saved"));
    }
    return g_WorldStandinLog.bSaveSucceeds;
}

void vCollisionStub() {}

// ---------------------------------------------------------------------------
// Services to the scene's drawing.
// ---------------------------------------------------------------------------
#include "game/bodies/body.h"
#include "game/foundation/list.h"
#include "game/scene/viewport.h"

cssNode* pWorldBodyList = nullptr;

// The factor is left unwritten, so a caller may use it only after a true answer.
bool bGetSunOcclusion(cssBody*, float*) { return false; }
void vUpdateSunOcclusion() {}
void vDrawTrajectories() {}
void vSetSunLightColor(cssBody*, float, float, float, bool) {}
void vRestoreSunLightColor(cssBody*) {}

cssBody* pGetFirstFogBody() { return nullptr; }
bool bPlayerCameraAttached() { return false; }
int iLocalPlayerIndex() { return 0; }
