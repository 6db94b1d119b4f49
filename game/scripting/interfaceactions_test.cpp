// The interface, message and tutorial actions and the interface conditions
// on the message box, the screens and the speech queue: describe texts,
// which triggers act (the viewing player's or any), the message box's flags,
// pings and log entries on a small world of real players and bodies, the
// screens and items the interface is asked for, and the interface event
// that only the first trigger to fire on it uses up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/bodies/navpoint.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/interfaceservices.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptclass_testing.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/audio/music.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

namespace {

// What the actions asked of the interface, one line per call.
class RecordingInterface : public ScriptInterfaceServices {
public:
    // Lines are in call order. The tests clear the list before each step, so its size is the
    // number of calls that step made.
    std::vector<std::string> calls;
    bool bMap = false;
    // Set directly by the tests; vSetFullMap does not change it, so the minimap state and the full
    // map are independent here.
    int iMiniMap = 0;
    // Indexed by the same screen numbers the actions use, 1 build to 4 manpower; slot 0 is the
    // map, which the code under test does not ask about through bScreenOpen.
    bool abOpen[5] = {};

    // The attribute lets the compiler check the arguments against the format. The positions are 2
    // and 3 because the hidden object pointer counts as the first argument.
    void note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // A line longer than 511 characters is cut, so expected texts have to stay shorter than
        // that.
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        calls.emplace_back(line);
    }
    void vShowFunkyText(const char* text, int x, int y, int size, int color, int style, int seconds,
                        int always) override {
        // The text comes first and the numbers follow in parameter order, so an expected line can
        // be read against the call in the action.
        note("funky %s %d %d %d %d %d %d %d", text, x, y, size, color, style, seconds, always);
    }
    void vShowTutorialText(const char* text, int placement, int width, int picture, int flags,
                           int autoClose) override {
        note("box %s %d %d %d %d %d", text, placement, width, picture, flags, autoClose);
    }
    void vSetTutorialNext(int flag) override { note("next %d", flag); }
    void vSetItemEnabled(int item, bool on) override { note("enabled %d %d", item, on ? 1 : 0); }
    void vSetItemFlashing(int item, bool on) override { note("flashing %d %d", item, on ? 1 : 0); }
    void vSetFullMap(bool on) override {
        bMap = on;
        note("map %d", on ? 1 : 0);
    }
    bool bFullMap() override { return bMap; }
    int iMiniMapState() override { return iMiniMap; }
    // A number outside the array is reported as closed instead of being read.
    bool bScreenOpen(int screen) override { return screen >= 0 && screen < 5 && abOpen[screen]; }
    // The new state is kept as well as noted, so a second request to open the same screen finds it
    // open.
    void vOpenScreen(int screen) override {
        abOpen[screen] = true;
        note("open %d", screen);
    }
    void vCloseScreen(int screen) override {
        abOpen[screen] = false;
        note("close %d", screen);
    }
};

// Place pings get a nav point of the player, as the world makes them.
class PingPoints : public PlayerServices {
public:
    // The player number is passed on as the owner of the nav point, which the ping test checks
    // through iOwner.
    cssBodyTransform* prCreatePingPoint(int player, const D3DVECTOR& at) override {
        return NavPoint_pCreate(player, at);
    }
};

class ShiftedScenario : public ScenarioFlowServices {
public:
    // The x and z values have opposite signs and y is zero, so a wrong sign or a mixed-up axis
    // shows in the loaded location.
    D3DVECTOR rLoadOffset() override { return {100.0f, 0.0f, -50.0f}; }
};

// Sets up three players with player 2 as the viewer, a recording interface and an empty trigger
// list, and puts the global script state back afterwards. The tests change globals freely, so any
// further global they touch has to be restored here or in the test itself.
class InterfaceScripts : public ::testing::Test {
protected:
    // Three players fill slots 0 to 2, which makes 7 a number outside the table.
    WorldHarness world{3};
    RecordingInterface ui;
    // Declared after ui so that it is destroyed before it, and the interface is no longer
    // installed once the recorder goes away.
    qel::Installed<ScriptInterfaceServices>::Scope uiScope{&ui};
    // Ships are made with the addresses of this type and of the model below, so both have to
    // outlive the ships.
    TestUnitType capital{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    cssBodyModel model;
    // These two are read before the constructor body runs, so they hold the values from before the
    // test.
    int iKeptViewer = iViewingPlayer;
    int iKeptTutorial = TutorialMode;
    // The flags of a trigger owned by the viewing player alone; aOther is its exact opposite, so
    // together they show whether the owner matters.
    const int aViewer[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    const int aOther[8] = {1, 1, 0, 1, 1, 1, 1, 1};

    InterfaceScripts() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 20.0f;
        // Triggers are global, so ones left by another test would be evaluated or freed along with
        // this test's own.
        vFreeAllTriggers();
        // Has to match the slot set in aViewer.
        iViewingPlayer = 2;
        // The describe texts print these names, for example "Player1" for a ping of player 1.
        for (int i = 0; i < 3; ++i) std::snprintf(P(i).acPlayerName, sizeof P(i).acPlayerName, "Player%d", i);
        bUIEventPending = 0;
        bUIEventTaken = 0;
    }
    ~InterfaceScripts() override {
        // Comes before the flags are cleared, because deleting an event condition can itself write
        // the pending flag.
        vFreeAllTriggers();
        bUIEventPending = 0;
        bUIEventTaken = 0;
        iViewingPlayer = iKeptViewer;
        TutorialMode = iKeptTutorial;
        // The world is declared before the type and the model and would be destroyed after them,
        // so its ships are cleared here while both still exist.
        world.vClear();
    }
    // There is no null or range check: it is meant for the slots 0 to 2 the harness fills.
    cssPlayer& P(int i) { return *aprPlayers[i]; }
    // The name is set after the ship is made, and it is what a unit specifier such as "Scout"
    // matches. All ships of these tests share one type and one model.
    cssShip* Ship(int owner, const char* name, const D3DVECTOR& at) {
        cssShip* ship = world.pAddShip(&model, &capital.type, owner, at, D3DVECTOR(0, 0, 1));
        std::snprintf(ship->acName, sizeof ship->acName, "%s", name);
        return ship;
    }
};

// --- Describe texts ----------------------------------------------------------------------------------

TEST_F(InterfaceScripts, EveryClassDescribesItselfPieceByPiece) {
    auto text = Action<cssDisplayTextAction>(ACTION_DISPLAY_TEXT);
    text->x = 10;
    text->y = 20;
    text->iSize = 30;
    // The top byte 0x7f must not show in the text: 0x10, 0x20 and 0x30 give "16, 32, 48".
    text->iColor = 0x7f102030;
    text->iStyle = 3;
    text->iDuration = 5;
    auto box = Action<cssTutorialTextAction>(ACTION_SET_TUTORIAL_TEXT);
    // 4 is Right and 16 is Middle. The picture is left unset to show that its default prints as
    // -1.
    box->iHorizontal = 4;
    box->iVertical = 16;
    box->iWidth = 300;
    box->bPause = 1;
    box->iAutoClose = 100;
    // Left as created, so its row pins the defaults: no placement, visible with a next button, not
    // paused.
    auto badBox = Action<cssTutorialTextAction>(ACTION_SET_TUTORIAL_TEXT);
    auto ping = Action<cssMiniMapPingAction>(ACTION_MINIMAP_PING);
    ping->iPlayer = 1;
    // Three different bytes, 255, 128 and 1, so that swapped channels would be noticed.
    ping->iColor = 0x00ff8001;
    ping->location = D3DVECTOR(1.5f, -2.0f, 3.0f);
    // Colour and location stay at their defaults; the row shows that the colour is then white and
    // that the place is replaced by the word "location".
    auto unitPing = Action<cssMiniMapPingAction>(ACTION_MINIMAP_PING);
    unitPing->iPlayer = 0;
    SET_UNIT(*unitPing, Unit, "Scout");
    auto kill = Action<cssMiniMapKillPingAction>(ACTION_MINIMAP_PING_KILL);
    kill->iPlayer = 2;
    SET_UNIT(*kill, Unit, "all");
    auto killAll = Action<cssMiniMapKillAllPingAction>(ACTION_MINIMAP_PING_KILL_ALL);
    killAll->iPlayer = 1;
    auto log = Action<cssSetLogEntryAction>(ACTION_SET_LOG_ENTRY);
    log->iLogType = 1;
    // The type is not set, which gives the empty name between the quotes.
    auto badLog = Action<cssSetLogEntryAction>(ACTION_SET_LOG_ENTRY);
    auto element = Action<cssEnableUIElementAction>(ACTION_ENABLE_UIELEMENT);
    element->iElement = 4;
    element->iState = 1;
    auto mode = Action<cssTutorialModeAction>(ACTION_SET_TUTORIAL_MODE);
    mode->iMode = 1;
    auto item = Action<cssUIItemAction>(ACTION_UIEVENT);
    item->iHorizontal = 1;
    item->iVertical = 6;
    item->iState = 0;
    // All three fields are unset, so item, kind and state each show "ERROR".
    auto badItem = Action<cssUIItemAction>(ACTION_UIEVENT);
    auto next = Action<cssSetNextTutorialAction>(ACTION_SET_NEXT_TUTRIAL);
    // The event number is unset and therefore not 0, the one number that has a name.
    auto event = Condition<cssUIEventCondition>(CONDITION_UI_EVENT);
    auto nextEvent = Condition<cssUIEventCondition>(CONDITION_UI_EVENT);
    nextEvent->iEvent = 0;
    auto open = Condition<cssUIElementCondition>(CONDITION_UI_ELEMENT);
    open->iElement = 2;
    open->iState = 0;
    auto speech = Condition<cssSpeechQueueEmptyCondition>(CONDITION_SPEECH_QUEUE_EMPTY);

    // Each describe call reuses the shared buffer: each row describes when it is checked.
    struct Row {
        const char* expected;
        // A function instead of a ready text, because a pointer stored early would show the last
        // description written to the buffer.
        std::function<const char*()> describe;
    };
    const Row rows[] = {
        {"   -Display Text \"User Text\" at position X \"10\" Y \"20\" Size \"30\" Color \"16, 32, 48\" Style \"3\""
         " For Duration \"5\" updates, Popup \"0\"",
         [&] { return text->pcDescribe(); }},
        {"   -TutorialText \"User Text\", position Horizontal \"Right\" Vertical \"Middle\" Width \"300\" Picture"
         " \"-1\", Paused \"yes\", Visible \"yes\", FunkyNext \"no\", VisibleNext \"yes\" AutoClose in \"100\" updates",
         [&] { return box->pcDescribe(); }},
        {"   -TutorialText \"User Text\", position Horizontal \"ERROR\" Vertical \"ERROR\" Width \"-1\" Picture"
         " \"-1\", Paused \"no\", Visible \"yes\", FunkyNext \"no\", VisibleNext \"yes\" AutoClose in \"0\" updates",
         [&] { return badBox->pcDescribe(); }},
        {"   -Next Tutorial", [&] { return next->pcDescribe(); }},
        {"   -Create a Ping for Player \"Player1\" At \"1.5, -2, 3\" or on AnyUnit \"unit\" Color \"255, 128, 1\" ",
         [&] { return ping->pcDescribe(); }},
        {"   -Create a Ping for Player \"Player0\" At \"location\" or on AnyUnit \"Scout\" Color \"255, 255, 255\" ",
         [&] { return unitPing->pcDescribe(); }},
        {"   -Kill Ping for Player \"Player2\" on AnyUnit \"all\" ", [&] { return kill->pcDescribe(); }},
        {"   -Kill All Pings for Player \"Player1\" ", [&] { return killAll->pcDescribe(); }},
        {"   -LogType \"LOG MOVIE\" Tag \"User Text1\" Details \"User Text2\"\" ", [&] { return log->pcDescribe(); }},
        {"   -LogType \"\" Tag \"User Text1\" Details \"User Text2\"\" ", [&] { return badLog->pcDescribe(); }},
        {"   -Turn UI Element \"Manpower Screen\" State \"on\"", [&] { return element->pcDescribe(); }},
        {"   -TutorialMode \"yes\"", [&] { return mode->pcDescribe(); }},
        {"   -UIItem \"Manpower Icon\" UIState \"Flashing\" is State \"Off\"", [&] { return item->pcDescribe(); }},
        {"   -UIItem \"ERROR\" UIState \"ERROR\" is State \"ERROR\"", [&] { return badItem->pcDescribe(); }},
        {"   -UIEvent \"ERROR\" has occured", [&] { return event->pcDescribe(); }},
        {"   -UIEvent \"NEXT EVENT\" has occured", [&] { return nextEvent->pcDescribe(); }},
        {"   -UIElement \"Research Screen\" is State \"off\"", [&] { return open->pcDescribe(); }},
        {"   -Speech queue is empty", [&] { return speech->pcDescribe(); }},
    };
    // The result is copied into a string, so the contents are compared and not the two pointers.
    for (const Row& row : rows) EXPECT_EQ(std::string(row.describe()), row.expected);
}

// --- Who acts ----------------------------------------------------------------------------------------

// The message actions act for the viewing player's triggers only; the rest
// act whoever owns the trigger.
TEST_F(InterfaceScripts, MessagesShowOnlyForTheViewingPlayersTriggersTheRestForAnyOwner) {
    auto text = Action<cssDisplayTextAction>(ACTION_DISPLAY_TEXT);
    text->acText.text = "Hello";
    text->iDuration = 5;
    auto box = Action<cssTutorialTextAction>(ACTION_SET_TUTORIAL_TEXT);
    box->acText.text = "Rotate the camera";
    auto next = Action<cssSetNextTutorialAction>(ACTION_SET_NEXT_TUTRIAL);
    auto item = Action<cssUIItemAction>(ACTION_UIEVENT);
    item->iHorizontal = 0;
    item->iVertical = 5;
    item->iState = 0;
    auto mode = Action<cssTutorialModeAction>(ACTION_SET_TUTORIAL_MODE);
    mode->iMode = 1;
    struct Case {
        cssTriggerAction* action;
        const char* shownForViewer;  // the call made for the viewing player's trigger
        bool anyOwner;
    };
    // The -1 values are fields left at their defaults. In the box line the first -1 is both
    // placements joined, -1 | -1, and the 0 after the picture is the flags. The last 1 of the
    // funky line is the fixed argument.
    const Case cases[] = {
        {text.get(), "funky Hello -1 -1 -1 -1 -1 5 1", false},
        {box.get(), "box Rotate the camera -1 -1 -1 0 0", false},
        {next.get(), "next 1", false},
        {item.get(), "enabled 5 0", true},
    };
    for (const Case& c : cases) {
        ui.calls.clear();
        // The action still returns true when it shows nothing.
        EXPECT_TRUE(c.action->bExecute(aOther));
        // One call is expected for an action that ignores the owner and none for the message
        // actions; the text names the failing row.
        EXPECT_EQ(ui.calls.size(), c.anyOwner ? 1u : 0u) << c.shownForViewer;
        ui.calls.clear();
        EXPECT_TRUE(c.action->bExecute(aViewer));
        // An assertion that stops the test, since the next line reads the first element.
        ASSERT_EQ(ui.calls.size(), 1u) << c.shownForViewer;
        EXPECT_EQ(ui.calls[0], c.shownForViewer);
    }
    // Checked apart from the table because this action writes a global and makes no interface
    // call. The 0 makes sure the 1 comes from the action.
    TutorialMode = 0;
    EXPECT_TRUE(mode->bExecute(aOther));
    EXPECT_EQ(TutorialMode, 1);
}

// The box gets the placement bits together and one flag per switch; without
// a text nothing is shown.
TEST_F(InterfaceScripts, TheTutorialBoxGetsItsPlacementAndFlags) {
    struct Case {
        int pause, visible, funky, visibleNext;
        int flags;
    };
    // Each switch is moved alone from the plain box to show its own bit, 1, 2, 4 or 8; the last
    // row moves all four, and 1 + 2 + 4 + 8 = 15. Visible and visible next count when they are 0.
    const Case cases[] = {
        {0, 1, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 1, 1, 2}, {0, 0, 0, 1, 4}, {0, 1, 0, 0, 8}, {1, 0, 1, 0, 15},
    };
    auto box = Action<cssTutorialTextAction>(ACTION_SET_TUTORIAL_TEXT);
    // Middle is 2 and Bottom is 32, so the expected placement is 34.
    box->iHorizontal = 2;
    box->iVertical = 32;
    box->iWidth = 400;
    box->iPicture = 3;
    box->iAutoClose = 100;
    // Run with the viewing player's flags, so the missing text is the one reason why nothing is
    // shown.
    EXPECT_TRUE(box->bExecute(aViewer));
    EXPECT_TRUE(ui.calls.empty());  // no text yet
    box->acText.text = "Next";
    for (const Case& c : cases) {
        box->bPause = c.pause;
        box->bVisible = c.visible;
        box->bFunkyNext = c.funky;
        box->bVisibleNext = c.visibleNext;
        ui.calls.clear();
        box->bExecute(aViewer);
        ASSERT_EQ(ui.calls.size(), 1u);
        EXPECT_EQ(ui.calls[0], "box Next 34 400 3 " + std::to_string(c.flags) + " 100");
    }
}

// --- Pings and log -----------------------------------------------------------------------------------

TEST_F(InterfaceScripts, PingsMarkEveryMatchingUnitOrOnePlaceAndGoAgain) {
    // The two scouts have different owners and the ping is for player 1, so the match goes by the
    // name and not by who owns the ship.
    cssShip* a = Ship(1, "Scout", D3DVECTOR(0, 0, 0));
    cssShip* b = Ship(0, "Scout", D3DVECTOR(100, 0, 0));
    // A ship with another name, which must get no ping; the count of 2 below depends on it.
    Ship(0, "Hauler", D3DVECTOR(200, 0, 0));
    PingPoints points;
    // Place pings ask the installed player services for their nav point, so this has to be in
    // force before the place ping runs.
    const qel::Installed<PlayerServices>::Scope pointsScope(&points);
    // The expected order is taken from the body list itself, so the test does not assume that
    // ships are listed in the order they were made.
    std::vector<cssBodyTransform*> scouts;
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
        if (body == a || body == b) scouts.push_back(body);
    auto ping = Action<cssMiniMapPingAction>(ACTION_MINIMAP_PING);
    ping->iPlayer = 1;
    ping->iColor = 0x00ff0000;
    SET_UNIT(*ping, Unit, "Scout");
    EXPECT_TRUE(ping->bExecute(aOther));
    // Stops the test if the count is wrong, because the entries are read next.
    ASSERT_EQ(P(1).iNumPings, 2);
    EXPECT_EQ(P(1).aprPings[0]->prBody.pGet(), scouts[0]);  // the order of all body transforms
    EXPECT_EQ(P(1).aprPings[1]->prBody.pGet(), scouts[1]);
    EXPECT_EQ(P(1).aprPings[0]->iColor, 0x00ff0000u);
    EXPECT_EQ(ping->iGetPlayer(), 1);

    // An empty unit marks the place with a nav point of the player.
    auto place = Action<cssMiniMapPingAction>(ACTION_MINIMAP_PING);
    // The unit is not set and so stays empty, which chooses the branch for a place.
    place->iPlayer = 1;
    place->location = D3DVECTOR(5, 6, 7);
    place->bExecute(aOther);
    ASSERT_EQ(P(1).iNumPings, 3);
    // The action passed no body, so one found here was made for the ping.
    const cssBodyTransform* point = P(1).aprPings[2]->prBody.pGet();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->iTransformType, TRANSFORMTYPE_NAVPOINT);
    EXPECT_EQ(point->iOwner, 1);

    // A player outside the table keeps nothing (the default -1 included).
    auto nobody = Action<cssMiniMapPingAction>(ACTION_MINIMAP_PING);
    nobody->bExecute(aOther);
    nobody->iPlayer = 7;
    nobody->bExecute(aOther);
    // The sum over all three players shows that the ping did not end up with somebody else.
    EXPECT_EQ(P(0).iNumPings + P(1).iNumPings + P(2).iNumPings, 3);

    // Killing with an empty unit does nothing; with a unit its pings go.
    auto kill = Action<cssMiniMapKillPingAction>(ACTION_MINIMAP_PING_KILL);
    // The unit is still empty at the first run, so the three pings must remain.
    kill->iPlayer = 1;
    EXPECT_TRUE(kill->bExecute(aOther));
    EXPECT_EQ(P(1).iNumPings, 3);
    SET_UNIT(*kill, Unit, "Scout");
    kill->bExecute(aOther);
    // Both scout pings go, and 3 - 2 = 1 leaves the place ping, whose nav point does not match
    // "Scout".
    ASSERT_EQ(P(1).iNumPings, 1);
    auto killAll = Action<cssMiniMapKillAllPingAction>(ACTION_MINIMAP_PING_KILL_ALL);
    killAll->iPlayer = 1;
    killAll->bExecute(aOther);
    EXPECT_EQ(P(1).iNumPings, 0);
    // Shows that an unknown player is passed over without a failure.
    killAll->iPlayer = -1;
    EXPECT_TRUE(killAll->bExecute(aOther));  // no player: nothing
}

// A place read from a centred scenario is taken back by the load offset.
TEST_F(InterfaceScripts, APingsPlaceIsTakenBackByTheLoadOffset) {
    ShiftedScenario shifted;
    const qel::Installed<ScenarioFlowServices>::Scope scope(&shifted);
    auto ping = Action<cssMiniMapPingAction>(ACTION_MINIMAP_PING);
    // With the offset 100, 0, -50 taken away, the location read back is 150 - 100 = 50, 10 - 0 =
    // 10 and 50 - (-50) = 100.
    ping->location = D3DVECTOR(150, 10, 50);
    cssStream out(1024);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    // The saved text is used as the input below, so the test depends on saving and loading
    // agreeing about the fields.
    ping->vSave(out);
    const std::string text(out.pcGetData(), size_t(out.iGetLength()));
    // The load has to start behind the version keyword: its 9 letters and the 2 characters after
    // it make the 11 that are skipped. The length is shortened by the same amount so that the
    // buffer ends with the text.
    const size_t at = text.find("VersionID");
    ASSERT_NE(at, std::string::npos);
    cssStream in(1024);
    in.bOpenBuffer(0, text.data() + at + 11, text.size() - at - 11, STREAM_SEPARATORS);
    auto read = Action<cssMiniMapPingAction>(ACTION_MINIMAP_PING);
    // A fresh action is loaded, so the values checked below cannot be left over from the one that
    // was saved.
    ASSERT_TRUE(read->bLoad(in)) << in.pcFailure();
    EXPECT_FLOAT_EQ(read->location.x, 50.0f);
    EXPECT_FLOAT_EQ(read->location.y, 10.0f);
    EXPECT_FLOAT_EQ(read->location.z, 100.0f);
}

// Runs the same entry for two different owners and expects a single copy in each of the three
// logs, which shows that the owner does not matter and that a repeated entry is not added again.
TEST_F(InterfaceScripts, ALogEntryReachesEveryPlayerOnce) {
    auto log = Action<cssSetLogEntryAction>(ACTION_SET_LOG_ENTRY);
    log->iLogType = 0;
    log->acName.text = "Briefing";
    log->acDetails.text = "Find the gate.";
    EXPECT_TRUE(log->bExecute(aOther));
    EXPECT_TRUE(log->bExecute(aViewer));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(P(i).iNumLogEntries, 1) << i;
        EXPECT_EQ(P(i).aLog[0].acName, "Briefing");
        EXPECT_EQ(P(i).aLog[0].acDesc, "Find the gate.");
    }
    // The name stays the same and the details differ, which is enough to count as a new entry.
    log->acDetails.text = "Find the other gate.";
    log->bExecute(aOther);
    EXPECT_EQ(P(2).iNumLogEntries, 2);
}

// --- Screens and items -------------------------------------------------------------------------------

TEST_F(InterfaceScripts, ElementsOpenAndCloseOnlyWhatIsNotAlreadySo) {
    struct Case {
        int element, state;
        bool openBefore;
        const char* call;  // "" none
    };
    // The map is called whatever its state. For the screens, a request that matches the present
    // state gives no call; state 7 counts as on. The manpower screen (4) and the numbers 5 and -1
    // never lead to one.
    const Case cases[] = {
        {0, 1, false, "map 1"},    {0, 0, false, "map 0"},   {1, 1, false, "open 1"}, {1, 1, true, ""},
        {2, 0, true, "close 2"},   {2, 0, false, ""},        {3, 7, false, "open 3"}, {4, 1, false, ""},
        {5, 1, false, ""},         {-1, 1, false, ""},
    };
    auto action = Action<cssEnableUIElementAction>(ACTION_ENABLE_UIELEMENT);
    for (const Case& c : cases) {
        ui.calls.clear();
        // The recorder keeps what earlier rows opened, so each row starts with all screens closed.
        for (bool& open : ui.abOpen) open = false;
        // The rows include 5 and -1, which would write outside the array without this test.
        if (c.element >= 0 && c.element < 5) ui.abOpen[c.element] = c.openBefore;
        action->iElement = c.element;
        action->iState = c.state;
        EXPECT_TRUE(action->bExecute(aOther));
        const std::string got = ui.calls.empty() ? "" : ui.calls[0];
        EXPECT_EQ(got, c.call) << c.element << " " << c.state;
        // The comparison above looks at the first call alone; this catches an action that opens
        // and closes in one run.
        EXPECT_LE(ui.calls.size(), 1u);
    }
}

// Covers both ends of the item range and the values next to them: 0 and 15 reach the interface, -1
// and 16 do not.
TEST_F(InterfaceScripts, ItemsAreEnabledOrMadeToFlashAndStrayItemsAreLeftAlone) {
    struct Case {
        int kind, item, state;
        const char* call;
    };
    // The row {2, 8, 5} shows that any kind other than 0 means flashing and that a state of 5
    // arrives as 1.
    const Case cases[] = {
        {0, 0, 1, "enabled 0 1"}, {0, 15, 0, "enabled 15 0"}, {1, 8, 1, "flashing 8 1"},
        {2, 8, 5, "flashing 8 1"}, {0, 16, 1, ""},           {1, -1, 1, ""},
    };
    auto action = Action<cssUIItemAction>(ACTION_UIEVENT);
    for (const Case& c : cases) {
        ui.calls.clear();
        action->iHorizontal = c.kind;
        action->iVertical = c.item;
        action->iState = c.state;
        action->bExecute(aOther);
        EXPECT_EQ(ui.calls.empty() ? "" : ui.calls[0], std::string(c.call)) << c.item;
    }
}

// Version 1 numbered the items without the manpower icon.
TEST_F(InterfaceScripts, AFirstVersionItemIsRenumberedPastTheManpowerIcon) {
    struct Case {
        int version, stored, loaded;
    };
    // In version 1, numbers up to 5 stay as they are, while 6 becomes 7 and 7 becomes 8. The
    // version 2 rows have the same numbers and must load unchanged.
    const Case cases[] = {{1, 7, 8}, {1, 5, 5}, {1, 6, 7}, {2, 7, 7}, {2, 6, 6}};
    for (const Case& c : cases) {
        // The record starts with the version, where a loader stands once the version keyword has
        // been read. The first iVertical line is the item number under test.
        const std::string record = " " + std::to_string(c.version) + " \n iHorizontal: 0 \n iVertical: " +
                                   std::to_string(c.stored) + " \n iVertical: 1 \n iActive: 1 \n nextid: -1 \n";
        cssStream in(1024);
        in.bOpenBuffer(0, record.data(), record.size(), STREAM_SEPARATORS);
        auto action = Action<cssUIItemAction>(ACTION_UIEVENT);
        ASSERT_TRUE(action->bLoad(in)) << in.pcFailure();
        EXPECT_EQ(action->iVertical, c.loaded) << c.version << " " << c.stored;
        // For one row the name is written out, so the test would notice a table whose order had
        // shifted; comparing the table with itself would not show that.
        EXPECT_EQ(std::string(Script_pcInterfaceItemName(action->iVertical)),
                  c.version == 1 && c.stored == 7 ? "Help Icon" : Script_pcInterfaceItemName(c.loaded));
    }
}

// --- Conditions --------------------------------------------------------------------------------------

TEST_F(InterfaceScripts, ElementConditionsHoldOnlyForSettledStates) {
    struct Case {
        int element, state, minimap;
        bool open;
        bool holds;
    };
    // For the map the third number decides: 2 holds for on and 0 for off, while 1 and 3 hold for
    // neither. For the screens the open flag decides, and a state of 5 counts as on. The numbers 5
    // and -1 fail even when asked for off.
    const Case cases[] = {
        {0, 1, 2, false, true},  {0, 1, 1, false, false}, {0, 0, 3, false, false}, {0, 0, 0, false, true},
        {1, 1, 0, true, true},   {1, 0, 0, true, false},  {3, 0, 0, false, true},  {4, 5, 0, true, true},
        {5, 0, 0, false, false}, {-1, 0, 0, false, false},
    };
    auto condition = Condition<cssUIElementCondition>(CONDITION_UI_ELEMENT);
    for (const Case& c : cases) {
        ui.iMiniMap = c.minimap;
        for (bool& open : ui.abOpen) open = false;
        // Starts at 1 because the map condition reads the minimap state and not this array.
        if (c.element > 0 && c.element < 5) ui.abOpen[c.element] = c.open;
        condition->iElement = c.element;
        condition->iState = c.state;
        EXPECT_EQ(condition->bEvaluate(aOther), c.holds) << c.element << " " << c.state << " " << c.minimap;
    }
}

// Goes through four states in turn: speech off, speech on with nothing queued, a waiting line, and
// stopped again. The waiting line is the one state where the condition must fail.
TEST_F(InterfaceScripts, TheSpeechQueueIsEmptyWhileSpeechIsOffAndNotWhileALineWaits) {
    auto condition = Condition<cssSpeechQueueEmptyCondition>(CONDITION_SPEECH_QUEUE_EMPTY);
    stcSoundChannel& channel = g_SoundState.aSoundChannels[SOUNDCH_SPEECH];
    // The channel is global, so a full copy is kept and written back at the end for the tests that
    // follow.
    const stcSoundChannel kept = channel;
    channel.bInitialised = 1;
    Speech_iEnable(false);
    EXPECT_TRUE(condition->bEvaluate(aOther));
    Speech_iEnable(true);
    EXPECT_TRUE(condition->bEvaluate(aOther));
    // Stops the test if the line was not accepted, since the next check would then fail for the
    // wrong reason.
    ASSERT_TRUE(Speech_bQueue("line.wav", SPEECH_STAMP_NEVER_OLD));
    EXPECT_FALSE(condition->bEvaluate(aOther));
    Speech_iStop();
    EXPECT_TRUE(condition->bEvaluate(aOther));
    channel = kept;
}

// The speech queue, the tutorial's event and the screens are this
// computer's own: in a network game the conditions on them never hold (and
// the event is not taken), whatever the local state says.
TEST_F(InterfaceScripts, InterfaceConditionsNeverHoldInANetworkGame) {
    // The flag can be switched while the object stays installed, so the same conditions are tried
    // in both kinds of game.
    class NetworkGame : public RunnerServices {
    public:
        bool bNetwork = false;
        bool bNetworkGame() override { return bNetwork; }
    } game;
    qel::Installed<RunnerServices>::Scope scope{&game};
    stcSoundChannel& channel = g_SoundState.aSoundChannels[SOUNDCH_SPEECH];
    const stcSoundChannel kept = channel;
    channel.bInitialised = 1;
    // With speech off the queue counts as idle, so the speech condition would hold if it were
    // allowed to look.
    Speech_iEnable(false);
    auto speech = Condition<cssSpeechQueueEmptyCondition>(CONDITION_SPEECH_QUEUE_EMPTY);
    auto event = Condition<cssUIEventCondition>(CONDITION_UI_EVENT);
    event->iEvent = 0;
    auto element = Condition<cssUIElementCondition>(CONDITION_UI_ELEMENT);
    element->iElement = 1;
    element->iState = 1;
    ui.abOpen[1] = true;
    // The casts give the list one element type, which a loop over a braced list needs; the three
    // classes are different.
    for (cssTriggerCondition* c : {static_cast<cssTriggerCondition*>(speech.get()),
                                   static_cast<cssTriggerCondition*>(event.get()),
                                   static_cast<cssTriggerCondition*>(element.get())}) {
        // Set again for each condition, so no round depends on what the one before did to the
        // event.
        bUIEventPending = 1;
        bUIEventTaken = 0;
        game.bNetwork = false;
        // Shows that the local state is enough for the condition to hold, so the failure below can
        // come from nothing but the network game.
        EXPECT_TRUE(c->bEvaluate(aOther)) << c->ConditionType;
        // The event condition has just set this mark. Without clearing it, the check at the end of
        // the round would see the old one.
        bUIEventTaken = 0;
        game.bNetwork = true;
        EXPECT_FALSE(c->bEvaluate(aOther)) << c->ConditionType;
        EXPECT_EQ(bUIEventTaken, 0) << c->ConditionType;
    }
    Speech_iEnable(true);
    channel = kept;
}

// Two triggers wait for the event: one close lets only the first fire; a
// trigger whose other condition fails leaves the event to later passes.
TEST_F(InterfaceScripts, TheInterfaceEventIsUsedUpByTheFirstTriggerThatFires) {
    auto* first = static_cast<cssUIEventCondition*>(pNewCondition(CONDITION_UI_EVENT));
    first->iEvent = 0;
    auto* gate = static_cast<cssUIElementCondition*>(pNewCondition(CONDITION_UI_ELEMENT));
    gate->iElement = 1;
    gate->iState = 1;
    auto* second = static_cast<cssUIEventCondition*>(pNewCondition(CONDITION_UI_EVENT));
    second->iEvent = 0;
    // The event condition is listed before the gate. If the gate fails after the event was marked,
    // the mark must not remain, which the check on bUIEventTaken below covers.
    stcTrigger* gated = pAppendNewTrigger(TriggerList, "gated", {0}, {first, gate}, {});
    stcTrigger* plain = pAppendNewTrigger(TriggerList, "plain", {0}, {second}, {});

    EXPECT_FALSE(gated->bEvaluate());
    EXPECT_FALSE(plain->bEvaluate());  // nothing pending
    bUIEventPending = 1;
    EXPECT_FALSE(gated->bEvaluate());  // the build screen is closed: the event stays
    // The pending flag survives a trigger that did not fire, so later passes can still use the
    // event.
    EXPECT_EQ(bUIEventPending, 1);
    EXPECT_EQ(bUIEventTaken, 0);
    // Opening the build screen satisfies the gate, the one condition that was missing.
    ui.abOpen[1] = true;
    EXPECT_TRUE(gated->bEvaluate());  // uses it up
    // The trigger fired just before has cleared the pending flag, so the second one finds no
    // event.
    EXPECT_FALSE(plain->bEvaluate());
    EXPECT_EQ(bUIEventPending, 0);
    bUIEventPending = 1;  // the next close
    EXPECT_TRUE(plain->bEvaluate());
    EXPECT_EQ(bUIEventPending, 0);

    // Another event number never holds.
    second->iEvent = 1;
    // The event is made pending again, so the wrong number is the only thing that can make the
    // trigger fail.
    bUIEventPending = 1;
    EXPECT_FALSE(plain->bEvaluate());
    // Deleting a condition that waits for the event forgets a pending one;
    // one that waits for another number leaves it.
    delete Condition<cssUIEventCondition>(CONDITION_UI_EVENT).release();
    // The condition deleted above kept its default number, which is not 0, so the event has to
    // survive.
    EXPECT_EQ(bUIEventPending, 1);
    auto waiting = Condition<cssUIEventCondition>(CONDITION_UI_EVENT);
    waiting->iEvent = 0;
    // Resetting the pointer deletes the condition, and that runs vBeforeDelete with event number
    // 0.
    waiting.reset();
    EXPECT_EQ(bUIEventPending, 0);
}

// While the tutorial mode is on the system triggers wait (not in a network
// game, where every peer decides them alike).
TEST_F(InterfaceScripts, TheTutorialModeHoldsBackTheSystemTriggers) {
    // This setting is not covered by the fixture, so the test keeps it and writes it back itself.
    const int keptSystem = g_Settings.Scenario.flag_system_triggers;
    g_Settings.Scenario.flag_system_triggers = 1;
    auto mode = Action<cssTutorialModeAction>(ACTION_SET_TUTORIAL_MODE);
    mode->iMode = 1;
    mode->bExecute(aOther);
    // The setting asks for system triggers, so it is the tutorial mode that makes the answer
    // false.
    EXPECT_FALSE(bRunnerSystemTriggersDue());
    mode->iMode = 0;
    mode->bExecute(aOther);
    // With the mode back at 0 the answer turns true again, which shows that nothing else was
    // holding the triggers back.
    EXPECT_TRUE(bRunnerSystemTriggersDue());
    g_Settings.Scenario.flag_system_triggers = keptSystem;
}

}  // namespace
