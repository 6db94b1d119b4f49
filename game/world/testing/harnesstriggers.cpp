/*
 * Puts a harness world's triggers into the world tick by pointing two global hooks at static
 * functions that forward to the active instance. The tick's step reaches iStep, and what a pass
 * asks for comes back through vWorldRequest to bHandOver, which offers it to the owner's handler.
 * Each instance saves the hooks, switches and active pointer it replaces and restores them when it
 * goes, so instances must be destroyed in reverse order of creation.
 */
#include "game/world/testing/harnesstriggers.h"

#include "game/bodies/weapons.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/players/playertable.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"
#include "game/world/world.h"
#include "game/world/worldtick.h"

namespace {
HarnessTriggers* s_pActive = nullptr;
}  // namespace

int HarnessTriggers::Clock::iUpdateTick() { return m_World.iUpdateCounter; }

void HarnessTriggers::Services::vGetWorldBodies(std::vector<cssBodyTransform*>& out) {
    out.clear();
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (!t->bDestroyed) out.push_back(t);
}

bool HarnessTriggers::Services::bHasLiveSun() {
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (t->iTransformType == TRANSFORMTYPE_SUN && !t->bDestroyed) return true;
    return false;
}

// The clock and services scopes are members, so they are installed before the body starts the
// scripts. The hooks are set last, once the triggers exist.
HarnessTriggers::HarnessTriggers(WorldHarness& world, bool systemTriggers, int viewing)
    : m_Clock(world),
      m_Services(*this),
      m_iOldTriggers(g_Settings.Scenario.flag_triggers),
      m_iOldSystemTriggers(g_Settings.Scenario.flag_system_triggers),
      m_iOldViewing(iViewingPlayer),
      m_pPrevious(s_pActive),
      m_pfnOldStep(g_pfnWorldTriggerStep),
      m_pfnOldRequest(g_pfnWorldRunnerRequest) {
    g_Settings.Scenario.flag_triggers = 1;
    g_Settings.Scenario.flag_system_triggers = systemTriggers ? 1 : 0;
    iViewingPlayer = viewing;
    Scripting_vBeginWorld();
    vCreateSystemTriggers();
    s_pActive = this;
    g_pfnWorldTriggerStep = &HarnessTriggers::iWorldStep;
    g_pfnWorldRunnerRequest = &HarnessTriggers::vWorldRequest;
}

// The body runs before the scopes are released, so the scripts end with this clock and these
// services still installed. The pending request is wiped so that it cannot reach the next world.
HarnessTriggers::~HarnessTriggers() {
    Scripting_vEndWorld();
    RunnerWorldRequest = stcRunnerWorldRequest{};
    Runner_vResetGlobals();
    g_Settings.Scenario.flag_triggers = m_iOldTriggers;
    g_Settings.Scenario.flag_system_triggers = m_iOldSystemTriggers;
    iViewingPlayer = m_iOldViewing;
    s_pActive = m_pPrevious;
    g_pfnWorldTriggerStep = m_pfnOldStep;
    g_pfnWorldRunnerRequest = m_pfnOldRequest;
}

int HarnessTriggers::iWorldStep() { return s_pActive ? s_pActive->iStep() : World_iRunTriggerStep(); }

void HarnessTriggers::vWorldRequest(int result) {
    if (s_pActive)
        s_pActive->bHandOver(result);
    else
        World_vCarryOutRunnerRequest();
}

HarnessTriggers* HarnessTriggers::pActive() { return s_pActive; }

// Repeats only the scripting part of the constructor. Hooks and scopes stay in place, so a handler
// can call this in the middle of a step.
void HarnessTriggers::vNewWorld() {
    Scripting_vEndWorld();
    Scripting_vBeginWorld();
    vCreateSystemTriggers();
}

void HarnessTriggers::vFreeScenarioTriggers() {
    // Freeing the chains moves the list head on to the next trigger; without that the loop would
    // read the deleted one again.
    for (cssNode** list : {&TriggerList, &ScriptTriggerList})
        while (*list) {
            auto* t = static_cast<stcTrigger*>((*list)->pData);
            t->vFreeChains();  // unlinks its node
            delete t;
        }
}

bool HarnessTriggers::bHandOver(int result) {
    // Copied and cleared before the handler runs, so a refused request does not linger and one set
    // by the handler is not wiped.
    const stcRunnerWorldRequest request = RunnerWorldRequest;
    RunnerWorldRequest = stcRunnerWorldRequest{};
    if (result == 0 && request.iKind == RUNNER_WORLD_NONE) return true;
    // A handler that returns false counts as a refusal, just like having none.
    if (onWorldRequest && onWorldRequest(result, request)) return true;
    ++iRefused;
    WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                   "The test world cannot carry out the triggers' request (pass result %d, request %d, scenario "
                   "\"%s\"): refused",
                   result, request.iKind, request.acScenarioPath);
    return false;
}

int HarnessTriggers::iStep() {
    if (!bOn) return 0;
    const int result = World_iRunTriggerStep();
    // A quiet step leaves iLastResult alone, so it still holds the last result that was not 0.
    if (result != 0) {
        iLastResult = result;
        ++iEndedTicks;
    }
    return result;
}
