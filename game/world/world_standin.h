// Stand-in for the world, saved games and scenario files until they are
// built: a world "starts" and "ends" without bodies, and a world frame only
// begins the scene, clears it and ends it.
#pragma once

#include <string>

struct WorldSceneRecord {
    int iDisplayWidth = 0;
    int iDisplayHeight = 0;
    int iDisplayBits = 0;
    float fNear = 1.0f;
    float fFar = 1000.0f;
    float fFov = 0.785398f;
};
extern WorldSceneRecord* g_pWorldScene;
void vCreateWorldScene();
void vDestroyWorldScene();

void vCreateObjects(const char* scenarioPath);
void DestroyObjects();
bool bCreateWorld(const char* scenarioPath);
bool bDestroyWorld();
void vWorldFrame();
bool bSaveGame(const char* fileName, int flag, int archiveType);
void vCollisionStub();
void vStuffoutMemoryStatus(const char* caption);

extern int UpdateCounter;
extern std::string CurrentTextureFolder;

// What the stand-in records, for tests of the shell.
struct WorldStandinLog {
    int iWorldsCreated = 0;
    int iWorldsDestroyed = 0;
    int iFrames = 0;
    int iSaveCalls = 0;
    std::string lastScenario;
    std::string lastSaveName;
};
extern WorldStandinLog g_WorldStandinLog;
