// The world's answer to the developer information bar
// (game/shell/devtools/infobar.h): the viewing player, its current body and
// camera, the players' statistics, the render, list and pool counters and
// the current scene, read from the subsystems when the bar draws.
#pragma once

#include "game/shell/devtools/infobar.h"

class WorldInfoBarSource : public InfoBarSource {
public:
    bool bViewingPlayer(std::string& name, int& resources) override;
    bool bCurrentBody(InfoBarBody& out) override;
    bool bCamera(InfoBarCamera& out) override;
    bool bScene(InfoBarScene& out) override;
    void vPlayer(int index, InfoBarPlayer& out) override;
    void vCounters(InfoBarCounters& out) override;
    void vCollisionTotals(InfoBarCollisionTotals& out) override;
};

// Installs the world's answer (World_vInstallServices calls it).
void World_vInstallInfoBarSource();
