// The interface's installer run inside a test: what it replaces comes back
// when the scope ends.
#pragma once

#include "game/behaviour/commandsabove.h"
#include "game/bodies/navpoint.h"
#include "game/foundation/installed.h"
#include "game/interface/interface.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/shell/device/fonts.h"
#include "game/shell/input/di.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"

// Runs UI_vInstall for the length of a test, with a Scope member guarding each service slot listed
// below.
class InterfaceInstalledScope {
public:
    // Members are built before this body runs, so the scopes have set their slots to nullptr by
    // the time UI_vInstall fills them. Installing first would lose the hooks again.
    InterfaceInstalledScope() { UI_vInstall(); }

private:
    qel::Installed<WorldInterfaceCalls>::Scope m_WorldCalls{nullptr};
    qel::Installed<WorldFrameHooks>::Scope m_FrameHooks{nullptr};
    qel::Installed<InputFocus>::Scope m_InputFocus{nullptr};
    qel::Installed<FontCaret>::Scope m_FontCaret{nullptr};
    qel::Installed<WaypointDisplay>::Scope m_Waypoints{nullptr};
    qel::Installed<MovieCommands>::Scope m_MovieCommands{nullptr};
    qel::Installed<MovieInterface>::Scope m_MovieInterface{nullptr};
    qel::Installed<CommandClassesAbove>::Scope m_CommandClasses{nullptr};
};
