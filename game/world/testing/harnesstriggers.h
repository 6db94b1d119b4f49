// The scripts' triggers in a harness world, run by the world's own trigger
// step (World_iRunTriggerStep) in the update tick: the scenario's trigger
// list (or the movie script's), then the system triggers when they are due,
// each pass followed by what it asked of the world. A request that replaces
// the world (a rebuild, the next scenario) or turns the campaign goes to the
// owner's handler; without one it is refused with a logged message. Only a
// world that makes one of these runs triggers at all.
#pragma once

#include <functional>
#include <string>

#include "game/foundation/installed.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptworld.h"
#include "game/world/worldservices.h"

class WorldHarness;
struct stcRunnerWorldRequest;

class HarnessTriggers {
public:
    // The scripts start over (timers, switches, the runner's globals); the
    // triggers switch is set, the system triggers' as given (their list is
    // built for the world's players); `viewing` is the viewing player.
    HarnessTriggers(WorldHarness& world, bool systemTriggers, int viewing);
    // Every trigger of the three lists goes, the switches as they were.
    ~HarnessTriggers();
    HarnessTriggers(const HarnessTriggers&) = delete;
    HarnessTriggers& operator=(const HarnessTriggers&) = delete;

    // What a pass asked that the harness cannot do itself: its result (2 the
    // world is to be replaced, RunnerWorldRequest saying how; 3 the campaign
    // goes on; 4 it is over). True: carried out by the owner.
    std::function<bool(int result, const stcRunnerWorldRequest& request)> onWorldRequest;

    // The tick's trigger step (the world's): 0 the tick goes on; otherwise
    // the scenario pass's result (2 and 3 start the tick again, on the world
    // the handler left; 4 ends the update there).
    int iStep();

    // Off: the step runs nothing (the world was left: the campaign is over).
    bool bOn = true;
    // The last step's result that restarted or ended a tick, and how many did.
    int iLastResult = 0;
    int iEndedTicks = 0;
    // Requests refused for want of a handler.
    int iRefused = 0;

    // The path of the scenario the world runs (GET PREVIOUS INFO finds its
    // campaign state by its file name); empty: none.
    std::string sCurrentScenario;

    // The world is replaced inside a step (a scenario change carried out by
    // the owner's handler): every trigger goes, the scripts start over
    // (timers, switches, the runner's globals) and the system triggers are
    // built again; the settings' trigger switches, the viewing player and
    // this step's own counts stay.
    void vNewWorld();

    // The harness world whose triggers run now (null: none).
    static HarnessTriggers* pActive();

    // The scenario's triggers and the movie script's, freed with their
    // chains (the registries emptied of them); the system triggers stay.
    static void vFreeScenarioTriggers();

private:
    // The scripts' time is the harness's update counter.
    class Clock : public ScriptWorldServices {
    public:
        explicit Clock(WorldHarness& world) : m_World(world) {}
        int iUpdateTick() override;

    private:
        WorldHarness& m_World;
    };
    // The world's answers, but only living bodies and the harness's own
    // scenario name.
    class Services : public WorldRunnerServices {
    public:
        explicit Services(const HarnessTriggers& owner) : m_Owner(owner) {}
        void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override;
        bool bHasLiveSun() override;
        const char* pcCurrentScenario() override { return m_Owner.sCurrentScenario.c_str(); }

    private:
        const HarnessTriggers& m_Owner;
    };

    bool bHandOver(int result);
    // The world's seams while this one is active: its trigger step and what
    // the step calls after each pass.
    static int iWorldStep();
    static void vWorldRequest(int result);

    Clock m_Clock;
    Services m_Services;
    qel::Installed<ScriptWorldServices>::Scope m_ClockScope{&m_Clock};
    qel::Installed<RunnerServices>::Scope m_ServicesScope{&m_Services};
    // The switches and the viewing player as they were before.
    int m_iOldTriggers, m_iOldSystemTriggers, m_iOldViewing;
    HarnessTriggers* m_pPrevious = nullptr;
    int (*m_pfnOldStep)() = nullptr;
    void (*m_pfnOldRequest)(int) = nullptr;
};
