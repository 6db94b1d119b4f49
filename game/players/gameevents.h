// The game events: what happens in the game (a hit, an explosion, a finished
// research, a lost ship, a saved game, a chat or report text) turned into
// sound and into the alert lines the head-up display shows, per player.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "game/foundation/reference.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;

constexpr int kEventPlayers = 8;
constexpr int kEventTypes = 64;
constexpr int kEventLines = 50;       // lines kept per player, newest first
constexpr int kEventTextSize = 256;   // an alert line, zero-terminated
constexpr int kEventExpiryTicks = 3000;

// What the events ask of the players, the interface and the sound system.
// The program installs its answers (Players_vInstallGameEvents); tests fill
// their own. The defaults know no players and no interface.
class GameEventsHost {
public:
    virtual ~GameEventsHost() = default;
    // Players.
    virtual int iPlayerCount() { return 0; }
    virtual int iViewingPlayer() { return -1; }
    virtual int iPlayerRace(int player) { return -1; }
    // Clocks: drawn frames, update ticks and the millisecond tick count (the
    // last only stamps the lines).
    virtual int iRenderFrame() { return 0; }
    virtual int iUpdateCounter() { return 0; }
    virtual uint32_t uTickCount() { return 0; }
    // The settings' "Messages" switch and the interface manager: lines are
    // stored only while both are there.
    virtual bool bMessagesOn() { return false; }
    virtual bool bInterfaceExists() { return false; }
    // Voice alerts are heard only in a running game (program mode 2), with
    // no screen fade or letterbox running and no world being loaded.
    virtual bool bVoiceAllowed() { return false; }
    // The alert box's fitting test: how many characters of the text fit in
    // one alert line, or -1 when the whole text fits.
    virtual int iFitAlertText(const char* text) { return -1; }
    // The name the viewing player sees for a body (the "%s Lost" lines);
    // null: the unit type's name.
    virtual const char* pBodyDisplayName(cssBodyTransform* body) { return nullptr; }
    // Sound: a positional sound at a world point with its two parameters; a
    // body's running sound attached (at a point of the body) and detached;
    // an interface sound row; a random voice line of a row and race.
    virtual void vPlayPositional(int sound, const D3DVECTOR& position, float range, float level) {}
    virtual void vAttachSound(int sound, cssBodyTransform* body, const D3DVECTOR& position, float range) {}
    virtual void vDetachSound(int sound, cssBodyTransform* body) {}
    virtual void vPlayUISound(int row) {}
    virtual void vPlayVoice(int row, int race) {}
};

inline GameEventsHost& Players_GameEventsHost() { return qel::Installed<GameEventsHost>::get(); }

// One alert line. The body is held by a weak handle: a line never keeps a
// body in the world, and reads null once the body has been deleted.
struct stcGameEvent {
    int iType = -1;
    cssHandle<cssBodyTransform> prBody;
    int aiUnused[3] = {};
    char acText[kEventTextSize] = {};
    int iValue = 0;
    int iUpdate = 0;  // -1: never expires (types 42 and 43)
    uint32_t dwTickCount = 0;
};

// The kinds of sound an event type makes when posted.
enum GameEventKind : int {
    EVENTKIND_VOICE = 0,        // a voice alert only
    EVENTKIND_POSITIONAL = 2,   // the main sound, positional
    EVENTKIND_ATTACH = 3,       // second sound attached to the body, then the main sound
    EVENTKIND_DETACH = 4,       // second sound detached, then the main sound
    EVENTKIND_POSITIONAL_VOICE = 5,
    EVENTKIND_SILENT_HOOK = 6,
    EVENTKIND_ATTACH_MAIN = 7,  // the main sound attached to the body
    EVENTKIND_INTERFACE = 8,    // an interface sound, then a voice alert
    EVENTKIND_TEXT = 9,         // no sound
};

// The sound an event plays: main and second sound (id -1: none), each with
// three parameters, an optional position (all zero: none) and the bodies.
struct stcEventSound {
    int iMain = -1;
    float afMain[3] = {1.0f, 1.0f, 1.0f};
    int iSecond = -1;
    float afSecond[3] = {1.0f, 1.0f, 1.0f};
    D3DVECTOR rPosition{0.0f, 0.0f, 0.0f};
};

class cssGameEvents {
public:
    cssGameEvents();
    ~cssGameEvents();
    cssGameEvents(const cssGameEvents&) = delete;
    cssGameEvents& operator=(const cssGameEvents&) = delete;

    // The sound and alert of a game event. `other` and `projectile` mean what
    // the type says (the hit body and the shot for hits, the firing body for
    // weapon fire with the mount index as value); most posters pass none.
    // The frame of the earlier post when a "Cloaking Disrupted" comes too
    // soon, else the lines stored (0 or more).
    int iPostEvent(int type, int player, cssBodyTransform* body, cssBodyTransform* other = nullptr,
                   cssBodyTransform* projectile = nullptr, int value = 0);
    // A text event for one player or every player (-1). The program's posters
    // reach the program's events object through iPostMessage.
    int iPostText(int type, const char* text, int player, int value);
    static int iPostMessage(int type, const char* text, int player, int value);
    // The alert text of a type; false when the type makes no line.
    bool bFormatEventText(int type, cssBodyTransform* body, int value, char* buffer, int size);
    // Stores the line(s) of an event; the number stored.
    int iAddRecord(int player, int type, cssBodyTransform* body, const char* text, int value);
    // Each player's first line older than the expiry leaves (one per player).
    void vExpireEvents();
    void vRemoveEvent(int player, int index);
    void vClear();
    void vReset();

    // The event's sound as the type table and the default sounds give it.
    stcEventSound EventSound(int type, cssBodyTransform* body, cssBodyTransform* other, cssBodyTransform* projectile,
                             int value) const;
    static int iKindOf(int type);
    // The voice-over row of a type; -1 for none.
    static int iVoiceRow(int type);

    int iLineCount(int player) const;
    // Line i of a player, newest first; null out of range.
    const stcGameEvent* pLine(int player, int index) const;
    int iLastPost(int player, int type) const;

private:
    void vPlaySound(int kind, const stcEventSound& sound, cssBodyTransform* body, cssBodyTransform* other);
    void vPlayVoiceAlert(int type, int player);
    bool bStoreLine(int player, int type, cssBodyTransform* body, const char* text, int value);

    int aiLastPost[kEventPlayers][kEventTypes] = {};
    stcGameEvent aLines[kEventPlayers][kEventLines];
    int aiCount[kEventPlayers] = {};
};

// The program's one events object.
cssGameEvents& Players_rGameEvents();

// The program's answers to the events (the players, the sound system, the
// clocks); the interface's answers are none until it is built.
void Players_vInstallGameEvents();

// The main loop's idle call: 0.
int iEventsIdle();
// The element step of array set-ups: the same pointer.
void* IdentityCallback(void* pointer);
