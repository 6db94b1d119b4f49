// The game events: throttles, the 50-line list, expiry, the "Messages"
// switch, wrapped texts, alert texts and the sounds the type table picks,
// over a small world made in code and a host that records what it is asked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/players/defaultsounds.h"
#include "game/players/gameevents.h"
#include "game/players/players.h"
#include "game/world/testing/worldharness.h"

namespace {

// The players, clocks, interface and sound as a test sets them; every sound
// asked for is written down as "kind id".
struct RecordingHost : GameEventsHost {
    int players = 2;
    int viewer = 0;
    int frame = 1;
    int update = 0;
    bool messages = true;
    bool ui = true;
    bool voice = true;
    size_t lineWidth = 0;  // 0: every text fits
    const char* displayName = nullptr;
    // Sounds are kept in the order they were asked for, so a test can compare the whole list and
    // catch an extra or misplaced sound as well as a missing one.
    std::vector<std::string> sounds;

    int iPlayerCount() override { return players; }
    int iViewingPlayer() override { return viewer; }
    // Players 0 and 1 get a race equal to their index; any other index has none (-1).
    int iPlayerRace(int player) override { return player == 0 || player == 1 ? player : -1; }
    int iRenderFrame() override { return frame; }
    int iUpdateCounter() override { return update; }
    uint32_t uTickCount() override { return 777; }
    bool bMessagesOn() override { return messages; }
    bool bInterfaceExists() override { return ui; }
    bool bVoiceAllowed() override { return voice; }
    // The cut is a plain character count and takes no notice of spaces, so breaking at a word is
    // left to the code under test. With a width of 11, a text of 30 characters answers 11 and one
    // of 11 characters answers -1.
    int iFitAlertText(const char* text) override {
        return lineWidth == 0 || std::strlen(text) <= lineWidth ? -1 : static_cast<int>(lineWidth);
    }
    const char* pBodyDisplayName(cssBodyTransform*) override { return displayName; }
    void vPlayPositional(int sound, const D3DVECTOR&, float, float) override { vNote("positional", sound); }
    void vAttachSound(int sound, cssBodyTransform*, const D3DVECTOR&, float) override { vNote("attach", sound); }
    void vDetachSound(int sound, cssBodyTransform*) override { vNote("detach", sound); }
    void vPlayUISound(int row) override { vNote("ui", row); }
    // Row and race are packed into one number: row 2 for race 0 is written as "voice 20", for race
    // 1 as "voice 21".
    void vPlayVoice(int row, int race) override { vNote("voice", row * 10 + race); }
    void vNote(const char* kind, int id) { sounds.push_back(std::string(kind) + " " + std::to_string(id)); }
};

// The member order matters. The host is installed before `events` is built and, as members die in
// reverse order, stays installed until `events` is gone. The world is declared first and so
// outlives both.
class GameEvents : public ::testing::Test {
protected:
    WorldHarness world{2};
    RecordingHost host;
    qel::Installed<GameEventsHost>::Scope hostScope{&host};
    // A copy taken while the members are initialised, before the constructor body resets the
    // table. The default sounds are shared by the whole program, so the destructor writes this
    // copy back to keep one test's keys out of the next.
    stcDefaultSounds savedSounds = DefaultSounds();
    cssGameEvents events;
    TestUnitType fighterType{SHIP_FIGHTER, 75, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    TestUnitType capitalType{SHIP_CAPITAL, 90, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    cssBodyModel model;

    GameEvents() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 20.0f;
        // The name the alert texts fall back to when the host gives no display name, as in "Wasp
        // Lost".
        std::snprintf(fighterType.type.acName, sizeof fighterType.type.acName, "Wasp");
        // Starts each test from the same table, so a test sets just the keys it looks at.
        DefaultSounds().vSetDefaults();
    }
    ~GameEvents() override {
        // The lines are dropped before the world removes the bodies they point to, and all of this
        // runs while the host is still installed.
        events.vClear();
        world.vClear();
        DefaultSounds() = savedSounds;
    }
    // The owner is not the race: tests that depend on a race's sounds set iRaceId on the ship
    // themselves.
    cssShip* Ship(TestUnitType& type, int owner = 0) {
        return world.pAddShip(&model, &type.type, owner, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    }
    std::vector<std::string> Texts(int player) const {
        std::vector<std::string> out;
        for (int i = 0; i < events.iLineCount(player); ++i) out.emplace_back(events.pLine(player, i)->acText);
        return out;
    }
    int iCount(const std::string& sound) const {
        int n = 0;
        for (const std::string& s : host.sounds) n += s == sound;
        return n;
    }
};

// Every case starts again at frame 10, so it relies on vClear forgetting the frames of earlier
// posts as well as the lines. If those frames survived, the second case would find type 62 already
// posted at frame 10 or later, its first post would be refused, and it would end with one line in
// place of two.
TEST_F(GameEvents, ThrottlesByRenderFrame) {
    // Each case posts the type twice, `gap` frames apart: the lines stored and
    // the voice lines heard.
    struct Case {
        int type;
        int gap;
        int lines;
        int voices;
    } cases[] = {
        {62, 99, 1, 0},     // "Cloaking Disrupted": the second post is refused whole
        {62, 100, 2, 0},
        {38, 1499, 1, 1},   // "Under Attack!": one line and one voice per 1500 frames
        {38, 1500, 2, 2},
        {14, 99, 2, 1},     // any other voice: heard once per 100 frames, lines always
        {14, 100, 2, 2},
    };
    cssShip* ship = Ship(fighterType);
    for (const Case& c : cases) {
        events.vClear();
        host.sounds.clear();
        host.frame = 10;
        events.iPostEvent(c.type, 0, ship);
        // With a gap of 99 the second post falls on frame 109, with 100 on frame 110; the pairs of
        // cases sit on either side of each limit.
        host.frame += c.gap;
        const int second = events.iPostEvent(c.type, 0, ship);
        EXPECT_EQ(events.iLineCount(0), c.lines) << c.type << " after " << c.gap;
        // Player 0 has race 0, so the entry looked for is the row times ten. A type without a
        // voice row (-1) looks for "voice -10", which would appear only if row -1 were really
        // played.
        EXPECT_EQ(iCount("voice " + std::to_string(cssGameEvents::iVoiceRow(c.type) * 10)), c.voices)
            << c.type << " after " << c.gap;
        if (c.type == 62 && c.lines == 1) {
            EXPECT_EQ(second, 10) << "the refused post returns the earlier frame";
        }
    }
    // The voice is the viewing player's only, and only while voices are allowed.
    events.vClear();
    host.sounds.clear();
    // Player 1 is not the viewer, so this post is silent even though voices are allowed. The
    // vClear above matters for the post after it: type 14 was last heard for player 0 on the
    // current frame, and the throttle alone would have kept it quiet.
    events.iPostEvent(14, 1, ship);
    host.voice = false;
    events.iPostEvent(14, 0, ship);
    EXPECT_TRUE(host.sounds.empty());
    // Silence affects the voice only: each of the two players still has a line.
    EXPECT_EQ(events.iLineCount(0) + events.iLineCount(1), 2);
}

TEST_F(GameEvents, AFullListDropsItsOldestLineAndLinesHoldNoBody) {
    cssShip* ship = Ship(fighterType);
    const int refs = ship->iRefCount;
    events.iPostEvent(46, 0, ship);  // "Wasp Lost", the oldest
    EXPECT_EQ(ship->iRefCount, refs) << "a line holds a weak handle, no reference";
    // The text counts groups from 1 while the value counts from 0, so g = 49 reads "Group 50
    // Created". Together with the lost ship this makes 51 posts for 50 places.
    for (int g = 0; g < kEventLines; ++g) events.iPostEvent(54, 0, nullptr, nullptr, nullptr, g);
    ASSERT_EQ(events.iLineCount(0), kEventLines);
    EXPECT_EQ(Texts(0).front(), "Group 50 Created");
    EXPECT_EQ(Texts(0).back(), "Group 1 Created") << "the 51st line dropped the oldest";
    // A line whose body is deleted reads null and keeps its text.
    events.vClear();
    events.iPostEvent(46, 0, ship);
    ASSERT_EQ(events.pLine(0, 0)->prBody.pGet(), ship);
    ship->bDestroy(false);
    // The handle is read only after a world tick has followed bDestroy; nothing is claimed about
    // it between the two calls.
    world.vTick();
    EXPECT_EQ(events.pLine(0, 0)->prBody.pGet(), nullptr);
    EXPECT_STREQ(events.pLine(0, 0)->acText, "Wasp Lost");
    // Removing: out of range does nothing; a line in the middle closes up.
    for (int g = 0; g < 3; ++g) events.iPostEvent(54, 0, nullptr, nullptr, nullptr, g);
    events.vRemoveEvent(0, -1);
    // Four lines are stored, so 4 is the first index out of range. Player 7 in the next call is a
    // valid slot whose list is empty.
    events.vRemoveEvent(0, 4);
    events.vRemoveEvent(7, 0);
    EXPECT_EQ(events.iLineCount(0), 4);
    // Index 1 is "Group 2 Created", as index 0 is the newest line; the older ones move up one
    // place.
    events.vRemoveEvent(0, 1);
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"Group 3 Created", "Group 1 Created", "Wasp Lost"}));
}

// The lines are stamped at tick 100. At 3100 they are exactly 3000 old and stay; at 3101 they are
// 3001 old and one leaves per player and call. The report is stamped -1 and must be left out of
// the age sum, or it would count as the oldest of all.
TEST_F(GameEvents, LinesExpireOneAPlayerACallAfter3000TicksExceptReports) {
    host.update = 100;
    for (int p = 0; p < 2; ++p) {
        events.iPostText(42, "spy report", p, 0);
        events.iPostEvent(44, p, nullptr);
        events.iPostEvent(45, p, nullptr);
    }
    host.update = 100 + kEventExpiryTicks;
    events.vExpireEvents();
    EXPECT_EQ(events.iLineCount(0), 3) << "exactly 3000 ticks old stays";
    host.update += 1;
    events.vExpireEvents();
    EXPECT_EQ(events.iLineCount(0), 2);
    EXPECT_EQ(events.iLineCount(1), 2);
    // The clock has not moved: this second call takes the other expired line, leaving just the
    // report for each player.
    events.vExpireEvents();
    host.update += 100000;
    events.vExpireEvents();
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(events.iLineCount(p), 1);
        EXPECT_EQ(events.pLine(p, 0)->iType, 42);
        EXPECT_EQ(events.pLine(p, 0)->iUpdate, -1);
    }
}

TEST_F(GameEvents, MessagesOffStoresNoLineButSoundsStillPlay) {
    DefaultSounds().vSet(0, DS_CLOAKING, stcDefaultSound{31, {1, 1, 1}});
    cssShip* ship = Ship(fighterType);
    ship->iRaceId = 0;
    struct Case {
        bool messages;
        bool ui;
        int lines;
    } cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
    for (const Case& c : cases) {
        events.vClear();
        host.sounds.clear();
        host.messages = c.messages;
        host.ui = c.ui;
        events.iPostEvent(4, 0, ship);
        events.iPostEvent(62, 0, ship);
        events.iPostText(57, "chat", -1, 0);
        // Type 4 makes a sound but no line, so the two lines are those of type 62 and the chat
        // text. The sound is expected in all three cases, since the switch and the interface
        // govern only the storing.
        EXPECT_EQ(events.iLineCount(0), 2 * c.lines) << c.messages << c.ui;
        EXPECT_EQ(host.sounds, std::vector<std::string>{"positional 31"}) << c.messages << c.ui;
    }
}

TEST_F(GameEvents, TextEvents) {
    // A report of three lines' length: three lines of its type, the last
    // piece at the front; a word longer than a line is cut at the width.
    host.lineWidth = 11;
    events.iPostText(43, "reports are never wrapped at all", 0, 0);
    EXPECT_EQ(Texts(0), std::vector<std::string>{"reports are never wrapped at all"});
    events.vClear();
    events.iPostText(57, "alpha beta gamma delta epsilon", 0, 5);
    // The first 11 characters are "alpha beta " and break at the space; "gamma delta" is exactly
    // 11 and fits whole; "epsilon" is the rest. The pieces are stored in reading order, and as the
    // newest line is at the front the list shows them reversed.
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"epsilon", "gamma delta", "alpha beta"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(events.pLine(0, i)->iType, 57);
    events.vClear();
    host.lineWidth = 10;
    events.iPostText(63, "abcdefghijklmnopqrstuvwxyz", 0, 0);
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"uvwxyz", "klmnopqrst", "abcdefghij"}));
    // A fitting test that answers 0 still makes progress.
    events.vClear();
    // Turns wrapping off again for the posts to `host` further down; the host made next answers
    // the fitting test by itself.
    host.lineWidth = 0;
    struct NoRoom : RecordingHost {
        int iFitAlertText(const char* text) override { return std::strlen(text) <= 1 ? -1 : 0; }
    } noRoom;
    {
        // The braces end this scope before the later posts, which are meant for `host` again.
        qel::Installed<GameEventsHost>::Scope scope(&noRoom);
        events.iPostText(58, "abc", 0, 0);
    }
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"c", "b", "a"}));
    // "Game Loaded" and "Game Saved" empty every list first; -1 reaches every
    // player; no text, no line; a bad player index, nothing.
    events.iPostText(57, "to all", -1, 0);
    EXPECT_EQ(events.iLineCount(1), 1);
    events.iPostText(51, "Game Saved", -1, 0);
    // The lists must be emptied once, before any line is stored. Emptying them anew for each
    // player would wipe player 0's line when player 1's turn came.
    EXPECT_EQ(Texts(0), std::vector<std::string>{"Game Saved"});
    EXPECT_EQ(Texts(1), std::vector<std::string>{"Game Saved"});
    events.iPostText(57, nullptr, 0, 0);
    // Player 2 is a valid slot but beyond the two players in the game, and 9 is beyond the arrays
    // too. For iPostEvent, -1 is just a bad index and does not mean every player.
    events.iPostText(57, "nobody", 2, 0);
    events.iPostText(57, "nobody", 9, 0);
    events.iPostEvent(44, -1, nullptr);
    events.iPostEvent(44, 2, nullptr);
    EXPECT_EQ(events.iLineCount(0), 1);
    EXPECT_EQ(events.iLineCount(2), 0);
}

TEST_F(GameEvents, AlertTexts) {
    cssShip* ship = Ship(fighterType);
    struct Case {
        int type;
        int value;
        const char* displayName;
        const char* text;  // null: no line
    } cases[] = {
        {14, 0, nullptr, "Research Complete"}, {15, 0, nullptr, "Wasp Built"},
        {46, 0, nullptr, "Wasp Lost"},         {46, 0, "Red Leader", "Red Leader Lost"},
        {54, 2, nullptr, "Group 3 Created"},   {56, 0, nullptr, "Group 1 Destroyed"},
        {61, 0, nullptr, "Target Lost"},       {61, 1, nullptr, "Target Lost (Cloaked)"},
        {20, 0, nullptr, nullptr},             {52, 0, nullptr, nullptr},
        {0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        host.displayName = c.displayName;
        char text[kEventTextSize];
        const bool has = events.bFormatEventText(c.type, ship, c.value, text, sizeof text);
        EXPECT_EQ(has, c.text != nullptr) << c.type;
        // The buffer is read only when a text was made; after a false answer nothing is assumed
        // about its content.
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.type;
        }
    }
    // A line is stamped with its type, value, tick and millisecond count.
    host.update = 42;
    events.iPostEvent(55, 1, ship, nullptr, nullptr, 4);
    const stcGameEvent* line = events.pLine(1, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->acText, "Group 5 Reinforced");
    EXPECT_EQ(line->iType, 55);
    // The line keeps the value as posted, 4, although its text says group 5.
    EXPECT_EQ(line->iValue, 4);
    EXPECT_EQ(line->iUpdate, 42);
    EXPECT_EQ(line->dwTickCount, 777u);
}

TEST_F(GameEvents, SoundsFollowTheTypeTableAndTheDefaultSounds) {
    // Race 0's keys: a few set, "Missing Sound" 9; race 1 only "Missing Sound" 8.
    DefaultSounds().vSet(0, DS_MISSING_SOUND, stcDefaultSound{9, {1, 1, 1}});
    DefaultSounds().vSet(0, DS_FGT_BLASTER_HULL_IMPACT, stcDefaultSound{11, {2, 2, 2}});
    // A beam on a capital ship's shield is expected to pick the key two places after the first
    // beam shield key.
    DefaultSounds().vSet(0, DS_FGT_BEAM_SHIELD_HIT + 2, stcDefaultSound{12, {1, 1, 1}});
    DefaultSounds().vSet(0, DS_SHIELD_COLLISION, stcDefaultSound{13, {1, 1, 1}});
    DefaultSounds().vSet(0, DS_PORTAL_CAP_EXIT, stcDefaultSound{14, {1, 1, 1}});
    DefaultSounds().vSet(1, DS_MISSING_SOUND, stcDefaultSound{8, {1, 1, 1}});
    cssShip* fighter = Ship(fighterType);
    cssShip* capital = Ship(capitalType);
    cssShip* enemy = Ship(fighterType, 1);
    fighter->iRaceId = 0;
    capital->iRaceId = 0;
    // Race 1 has no key but "Missing Sound", so hearing 8 shows that the sound was looked up for
    // the enemy and not for the race 0 ship, whose fallback is 9.
    enemy->iRaceId = 1;
    cssBody* blaster = world.pAddMarker(TRANSFORMTYPE_BLASTER, 1.0f, D3DVECTOR(0, 0, 0));
    cssBody* beam = world.pAddMarker(TRANSFORMTYPE_BEAM, 1.0f, D3DVECTOR(0, 0, 0));
    cssBody* scanner = world.pAddMarker(TRANSFORMTYPE_SCANNER, 1.0f, D3DVECTOR(0, 0, 0));
    struct Case {
        const char* what;
        int type;
        cssBodyTransform* body;
        cssBodyTransform* other;
        cssBodyTransform* projectile;
        std::vector<std::string> sounds;
    } cases[] = {
        {"a blaster on a fighter of race 0", 0, enemy, fighter, blaster, {"positional 11"}},
        {"no projectile: the class picks among the first keys", 0, enemy, fighter, nullptr, {"positional 9"}},
        {"the hit body's race: an unset key falls back", 0, fighter, enemy, blaster, {"positional 8"}},
        {"a beam on a capital's shield attaches", 3, beam, capital, beam, {"attach 12"}},
        {"a ship's shield touched: Shield Colision", 3, fighter, capital, nullptr, {"positional 13"}},
        {"a capital leaves a portal", 12, capital, nullptr, nullptr, {"positional 14"}},
        {"a scanner of no race: no sound", 5, scanner, nullptr, nullptr, {}},
        {"an interface event plays its row and the voice", 48, nullptr, nullptr, nullptr, {"ui 17"}},
        {"a voice alert names its row and the race", 16, fighter, nullptr, nullptr, {"voice 20"}},
    };
    for (Case& c : cases) {
        events.vClear();
        host.sounds.clear();
        events.iPostEvent(c.type, 0, c.body, c.other, c.projectile);
        EXPECT_EQ(host.sounds, c.sounds) << c.what;
    }
    // Kind 3 posts of a unit with an engine attach its running sound.
    host.sounds.clear();
    // The detach must name the same sound as the attach, or the running sound would stay on the
    // ship; both therefore come from the engine's wave, 40.
    fighterType.engine.iWave = 40;
    events.iPostEvent(5, 0, fighter);
    events.iPostEvent(6, 0, fighter);
    EXPECT_EQ(host.sounds, (std::vector<std::string>{"attach 40", "detach 40"}));
    // The beam case above was played attached although its type is positional in the table. That
    // change must hold for the one post only, or later shield hits without a beam would be
    // attached as well.
    EXPECT_EQ(cssGameEvents::iKindOf(3), EVENTKIND_POSITIONAL) << "a beam's shield hit leaves the table as it was";
}

TEST_F(GameEvents, TheProgramsTextPostingStillReachesTheRecorder) {
    PlayersStandinLog = {};
    cssGameEvents& program = Players_rGameEvents();
    // This object is shared by the whole program, unlike the fixture's `events`, so it is cleared
    // here and again at the end, along with the log of posts.
    program.vClear();
    // The result counts lines, one for each of the host's two players, while the log below holds a
    // single post for the one call.
    EXPECT_EQ(cssGameEvents::iPostMessage(57, "hello", -1, 3), 2);
    ASSERT_EQ(PlayersStandinLog.posts.size(), 1u);
    EXPECT_EQ(PlayersStandinLog.posts[0].text, "hello");
    EXPECT_STREQ(program.pLine(1, 0)->acText, "hello");
    program.vClear();
    PlayersStandinLog = {};
}

}  // namespace
