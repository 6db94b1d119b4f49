// The tools' step of the viewing bodies: the transform-AI slot (here the
// developer keys: shift with the yaw key moves an edited body along x) runs
// for the current formation or the interface's selection, then the camera,
// only with the live-update switch or in scenario edit mode, and for a
// computer player only in edit mode or with "flag_override_ai".
#include <gtest/gtest.h>

#include "game/bodies/simulation.h"
#include "game/players/playerworld_test_support.h"
#include "game/scene/motion/missionservices.h"
#include "game/shell/config/settings.h"

namespace {

// Shift and the yaw key held, scenario editing as the case says.
class HeldKeys : public DeveloperKeys {
public:
    bool bEdit = true;
    bool bCommandPressed(int command) override { return command == 54; }
    bool bShiftDown() override { return true; }
    bool bScenarioEditMode() override { return bEdit; }
};

class ViewBodies : public PlayerWorld {
protected:
    struct SettingsSnapshot {
        int edit = g_Settings.Scenario.flag_scenario_edit_mode;
        int overrideAi = g_Simulation.bOverrideAi;
    };
    HeldKeys keys;
    qel::Installed<DeveloperKeys>::Scope keysScope{&keys};
    SettingsSnapshot savedSettings;
    TestUnitType type{2, 85, 100.0f, 0.0f, 10.0f, 10.0f, 1.0f};
    ~ViewBodies() override {
        g_Settings.Scenario.flag_scenario_edit_mode = savedSettings.edit;
        g_Simulation.bOverrideAi = savedSettings.overrideAi;
    }
    // How far each body moved along x.
    static std::vector<float> Moves(const std::vector<cssShip*>& bodies, const std::vector<float>& before) {
        std::vector<float> out;
        for (size_t i = 0; i < bodies.size(); ++i) out.push_back(bodies[i]->TranslationVector.x - before[i]);
        return out;
    }
    static std::vector<float> Xs(const std::vector<cssShip*>& bodies) {
        std::vector<float> out;
        for (cssShip* b : bodies) out.push_back(b->TranslationVector.x);
        return out;
    }
};

TEST_F(ViewBodies, TheSlotRunsForTheSelectionAndTheCameraOnlyWhenTheToolsAskIt) {
    vAllocate(2);
    cssShip* picked = Unit(type, P(0));
    cssShip* other = Unit(type, P(0));
    cssShip* camera = Unit(type, P(0));
    const std::vector<cssShip*> all = {picked, other, camera};
    services.selection = {picked};
    P(0).vSetCamera(camera);
    P(1).vSetCamera(camera);
    const float step = picked->rPositionInc.x;
    ASSERT_NE(step, 0.0f);

    struct Case {
        const char* name;
        int player;
        int editMode, live, overrideAi;
        std::vector<float> moved;  // picked, other, camera
    };
    const std::vector<Case> cases = {
        {"neither switch", 0, 0, 0, 0, {0, 0, 0}},
        {"edit mode", 0, 1, 0, 0, {step, 0, step}},
        {"live update", 0, 0, 1, 0, {step, 0, step}},
        {"computer, live update", 1, 0, 1, 0, {0, 0, 0}},
        {"computer, live update, override", 1, 0, 1, 1, {step, 0, step}},
        {"computer, edit mode", 1, 1, 0, 0, {step, 0, step}},
    };
    P(1).bIsAI = 1;
    for (const Case& c : cases) {
        g_Settings.Scenario.flag_scenario_edit_mode = c.editMode;
        g_BodyTuning.bLiveViewBodies = c.live;
        g_Simulation.bOverrideAi = c.overrideAi;
        // The keys move an edited body straight away, and a body in play
        // through its speed: the edit case is what is measured here.
        keys.bEdit = true;
        const std::vector<float> before = Xs(all);
        P(c.player).vUpdateViewBodies();
        EXPECT_EQ(Moves(all, before), c.moved) << c.name;
    }
}

// A destroyed body of the selection is passed over; without a camera only
// the selection runs.
TEST_F(ViewBodies, ADestroyedSelectedBodyIsPassedOver) {
    vAllocate(2);
    cssShip* alive = Unit(type, P(0));
    cssShip* gone = Unit(type, P(0));
    gone->bDestroyed = 1;
    services.selection = {gone, alive};
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    const std::vector<cssShip*> all = {alive, gone};
    const std::vector<float> before = Xs(all);
    P(0).vUpdateViewBodies();
    EXPECT_EQ(Moves(all, before), (std::vector<float>{alive->rPositionInc.x, 0.0f}));
    gone->bDestroyed = 0;
}

}  // namespace
