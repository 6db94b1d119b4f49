// The interface, message and tutorial actions and the interface conditions
// on the message box, the screens and the speech queue. The message texts
// and the screens are the viewing player's own: DISPLAY TEXT, DISPLAY TEXT
// BOX and ENABLE NEXT BUTTON act only when the trigger's owner flag of the
// viewing player is set. The pings, the log, the screens, the item bytes and
// the tutorial mode act whoever owns the trigger.
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/bodies/body.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scripting/interfaceservices.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/audio/music.h"

// Holds the raw iMode of the last SET TUTORIAL MODE action. Nothing in the actions sets it back
// when a trigger ends, so the mode stays on until another action or other code writes 0.
int TutorialMode = 0;

namespace {

// Ids handed to ProfileSectionScope so that each action or condition is measured under its own
// section. The values are written out and have gaps, so reordering the lines changes nothing,
// while changing a value moves the measurement to another section.
enum : int {
    kSectionUIEvent = 153,
    kSectionUIElement = 154,
    kSectionDisplayText = 177,
    kSectionMiniMapPing = 184,
    kSectionMiniMapPingKill = 185,
    kSectionMiniMapPingKillAll = 186,
    kSectionSetLogEntry = 205,
    kSectionUIElementEnable = 234,
    kSectionTutorialMode = 238,
    kSectionTutorialText = 239,
    kSectionNextTutorial = 240,
    kSectionUIItem = 242,
};

// Player is an array of owner flags indexed by player slot, eight long. The range test has to come
// before the indexing, since a viewing player of -1 or 8 would read outside the array; a null
// array counts as not owned. With viewer 2 the flags {0, 0, 1, 0, 0, 0, 0, 0} give true.
bool bForViewingPlayer(const int* Player) {
    return iViewingPlayer >= 0 && iViewingPlayer < 8 && Player && Player[iViewingPlayer];
}

// A colour as its red, green and blue bytes.
std::string sColour(int32_t color) {
    // The cast to unsigned keeps a colour with its top bit set from being shifted as a negative
    // number. The top byte is dropped: 0x7f102030 gives "16, 32, 48".
    const auto c = static_cast<uint32_t>(color);
    return std::to_string((c >> 16) & 0xffu) + ", " + std::to_string((c >> 8) & 0xffu) + ", " +
           std::to_string(c & 0xffu);
}

std::string sQuotedText(const std::string& text) { return "\"" + text + "\""; }

// The table is indexed by the element number, so its order has to match the SCRIPT_SCREEN_ values
// the switches below use. A number outside 0 to 4 gives an empty name here, not "ERROR".
const char* pcElementName(int element) {
    static const char* const kNames[] = {"Mini Map", "Build Screen", "Research Screen", "Fleet Screen",
                                         "Manpower Screen"};
    return element >= 0 && element < 5 ? kNames[element] : "";
}

// The horizontal values are the bits 1, 2 and 4 and the vertical ones 8, 16 and 32, so the two can
// be joined with OR without clashing. Just a single bit has a name; 0, 3 or the unset -1 shows
// "ERROR".
const char* pcHorizontalName(int value) {
    return value == 1 ? "Left" : value == 2 ? "Middle" : value == 4 ? "Right" : "ERROR";
}
const char* pcVerticalName(int value) {
    return value == 8 ? "Top" : value == 16 ? "Middle" : value == 32 ? "Bottom" : "ERROR";
}

// The bodies of the list of all body transforms the specifier names, in
// list order (a copy: a ping may add a body).
template <class A>
std::vector<cssBodyTransform*> vMatching(const A& a) {
    std::vector<cssBodyTransform*> out;
    // The complete list is taken before any matching, so the caller can create nav points while it
    // walks the result. The result holds plain pointers and should be used at once, not stored.
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* body : all)
        if (bMatchUnitSpecifier(body, a.Unit, a.UnitParsed)) out.push_back(body);
    return out;
}

}  // namespace

const char* Script_pcInterfaceItemName(int item) {
    // The position in this table is the item number that scenarios store and the interface
    // receives. Putting a name in the middle renumbers everything after it, and stored items then
    // need converting on load, as version 1 records do for the manpower icon at 6.
    static const char* const kItems[kInterfaceItems] = {
        "Zoom Icon",     "Rotate Icon",     "Move Icon",          "Move Y Icon",
        "Build Icon",    "Research Icon",   "Manpower Icon",      "Objectives Icon",
        "Help Icon",     "Play Icon",       "Speed Icon",         "Selected Body List",
        "Destination Body List", "Doctrine Menu", "Action Menu",  "Map"};
    // The range test makes this usable with an unedited action, whose item number names nothing.
    return item >= 0 && item < kInterfaceItems ? kItems[item] : "ERROR";
}

// --- DISPLAY TEXT ------------------------------------------------------------------------------------

// A text never given (built in code and never edited) shows nothing.
template <>
bool cssTableAction<cssDisplayTextAction>::bExecute(const int* Player) {
    // The scope object lives until the function returns, so the early return for other players is
    // measured too.
    const ProfileSectionScope section(kSectionDisplayText);
    const auto& a = static_cast<const cssDisplayTextAction&>(*this);
    if (!bForViewingPlayer(Player) || a.acText.text.empty()) return true;
    // The numbers go to the interface unchecked: fields left at their default arrive as -1.
    Script_Interface().vShowFunkyText(a.acText.text.c_str(), a.x, a.y, a.iSize, a.iColor, a.iStyle, a.iDuration, 1);
    return true;
}

// The text shows the words "User Text" instead of the message itself, and the colour as its three
// bytes. The result lies in a buffer that the next describe call reuses, so a caller must copy it
// before describing anything else.
template <>
const char* cssTableAction<cssDisplayTextAction>::pcDescribe() {
    const auto& a = static_cast<const cssDisplayTextAction&>(*this);
    return Script_pcDescribed("   -Display Text \"User Text\" at position X " + Script_sQuoted(a.x) + " Y " +
                              Script_sQuoted(a.y) + " Size " + Script_sQuoted(a.iSize) + " Color " +
                              sQuotedText(sColour(a.iColor)) + " Style " + Script_sQuoted(a.iStyle) +
                              " For Duration " + Script_sQuoted(a.iDuration) + " updates, Popup " +
                              Script_sQuoted(a.flag_pop_up));
}

// --- DISPLAY TEXT BOX --------------------------------------------------------------------------------

template <>
bool cssTableAction<cssTutorialTextAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionTutorialText);
    const auto& a = static_cast<const cssTutorialTextAction&>(*this);
    if (!bForViewingPlayer(Player) || a.acText.text.empty()) return true;
    // The message is copied into the shared describe buffer, which cuts a text that is too long
    // and always ends it with a null. Whatever an earlier call left in that buffer is lost.
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "%s", a.acText.text.c_str());
    // Pause and funky next set their bit when the switch is on, while visible and visible next set
    // theirs when the switch is off. A plain visible box with its next button therefore has flags
    // 0, and pause 1, visible 0, funky 1, visible next 0 gives 15.
    const int flags = (a.bPause ? TUTORIAL_BOX_PAUSE : 0) | (a.bFunkyNext ? TUTORIAL_BOX_FUNKY_NEXT : 0) |
                      (a.bVisible == 0 ? TUTORIAL_BOX_HIDDEN : 0) | (a.bVisibleNext == 0 ? TUTORIAL_BOX_NO_NEXT : 0);
    // Both placements travel in one number: Middle (2) with Bottom (32) becomes 34. If either is
    // still -1 the joined value is -1.
    Script_Interface().vShowTutorialText(acDescribeBuffer, a.iHorizontal | a.iVertical, a.iWidth, a.iPicture, flags,
                                         a.iAutoClose);
    return true;
}

template <>
const char* cssTableAction<cssTutorialTextAction>::pcDescribe() {
    const auto& a = static_cast<const cssTutorialTextAction&>(*this);
    const auto yesNo = [](int v) { return sQuotedText(Script_pcYesNo(v)); };
    // Placement, width and picture are shown even when they were never set: an unset placement
    // reads "ERROR", an unset width or picture "-1".
    return Script_pcDescribed(
        "   -TutorialText \"User Text\", position Horizontal " + sQuotedText(pcHorizontalName(a.iHorizontal)) +
        " Vertical " + sQuotedText(pcVerticalName(a.iVertical)) + " Width " + Script_sQuoted(a.iWidth) +
        " Picture " + Script_sQuoted(a.iPicture) + ", Paused " + yesNo(a.bPause) + ", Visible " + yesNo(a.bVisible) +
        ", FunkyNext " + yesNo(a.bFunkyNext) + ", VisibleNext " + yesNo(a.bVisibleNext) + " AutoClose in " +
        Script_sQuoted(a.iAutoClose) + " updates");
}

// --- ENABLE NEXT BUTTON ------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetNextTutorialAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionNextTutorial);
    // The action has no fields of its own to read. It can just switch the button on, since the
    // argument is fixed at 1.
    if (bForViewingPlayer(Player)) Script_Interface().vSetTutorialNext(1);
    return true;
}

// --- MINIMAP PING, MINIMAP PING KILL, MINIMAP PING KILL ALL ------------------------------------------

// A ping for a player outside the table is not kept.
template <>
bool cssTableAction<cssMiniMapPingAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMiniMapPing);
    const auto& a = static_cast<const cssMiniMapPingAction&>(*this);
    // The lookup gives null for a number outside the player table, such as the default -1, so it
    // has to be tested before any ping is added.
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    if (!player) return true;
    const auto color = static_cast<uint32_t>(a.iColor);
    // An empty unit name means a ping on a place: no body is passed, and the location decides
    // where it goes.
    if (a.Unit[0] == '\0') {
        player->prAddPing(a.iPlayer, nullptr, a.location, color);
        return true;
    }
    // Each matching body gets a ping of its own, in the order of the body list. A unit name that
    // matches nothing adds no ping; it does not fall back to the location.
    for (cssBodyTransform* body : vMatching(a)) player->prAddPing(a.iPlayer, body, a.location, color);
    return true;
}

template <>
const char* cssTableAction<cssMiniMapPingAction>::pcDescribe() {
    const auto& a = static_cast<const cssMiniMapPingAction&>(*this);
    std::string text = "   -Create a Ping for Player \"" + std::string(Script_pcPlayerName(a.iPlayer));
    if (a.Unit[0])
        text += "\" At \"location\" or on AnyUnit \"" + std::string(a.Unit) + "\" ";
    else
        text += "\" At \"" + Script_sVector(a.location.x, a.location.y, a.location.z) +
                "\" or on AnyUnit \"unit\" ";
    text += "Color \"" + sColour(a.iColor) + "\" ";
    return Script_pcDescribed(text);
}

// Returns the stored number without checking it against the table, so a caller may get -1.
template <>
int cssTableAction<cssMiniMapPingAction>::iGetPlayer() {
    return static_cast<const cssMiniMapPingAction&>(*this).iPlayer;
}

template <>
bool cssTableAction<cssMiniMapKillPingAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMiniMapPingKill);
    const auto& a = static_cast<const cssMiniMapKillPingAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    // An empty unit does not mean a place here, unlike in MINIMAP PING; the action then removes
    // nothing. Pings set on a place stay until KILL ALL clears them.
    if (!player || a.Unit[0] == '\0') return true;
    // The specifier is matched against the bodies that exist now, not against those that matched
    // when the pings were made.
    for (cssBodyTransform* body : vMatching(a)) player->vRemovePingsOf(body);
    return true;
}

template <>
const char* cssTableAction<cssMiniMapKillPingAction>::pcDescribe() {
    const auto& a = static_cast<const cssMiniMapKillPingAction&>(*this);
    return Script_pcDescribed("   -Kill Ping for Player \"" + std::string(Script_pcPlayerName(a.iPlayer)) +
                              "\" on AnyUnit \"" + a.Unit + "\" ");
}

template <>
int cssTableAction<cssMiniMapKillPingAction>::iGetPlayer() {
    return static_cast<const cssMiniMapKillPingAction&>(*this).iPlayer;
}

template <>
bool cssTableAction<cssMiniMapKillAllPingAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMiniMapPingKillAll);
    const auto& a = static_cast<const cssMiniMapKillAllPingAction&>(*this);
    // Clears unit pings and place pings alike for this one player; an unknown player is passed
    // over.
    if (cssPlayer* player = Script_pPlayer(a.iPlayer)) player->vClearPings();
    return true;
}

template <>
const char* cssTableAction<cssMiniMapKillAllPingAction>::pcDescribe() {
    const auto& a = static_cast<const cssMiniMapKillAllPingAction&>(*this);
    return Script_pcDescribed("   -Kill All Pings for Player \"" + std::string(Script_pcPlayerName(a.iPlayer)) +
                              "\" ");
}

template <>
int cssTableAction<cssMiniMapKillAllPingAction>::iGetPlayer() {
    return static_cast<const cssMiniMapKillAllPingAction&>(*this).iPlayer;
}

// --- SET LOG ENTRY -----------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetLogEntryAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetLogEntry);
    const auto& a = static_cast<const cssSetLogEntryAction&>(*this);
    // Goes through the player table by slot and passes over slots without a player. The result of
    // bAddLogEntry is ignored, so an entry that is already in the log and is not added again does
    // not make the action fail.
    for (int i = 0; i < iNumPlayers; ++i)
        if (cssPlayer* player = Script_pPlayer(i))
            player->bAddLogEntry(a.iLogType, a.acName.text.c_str(), a.acDetails.text.c_str());
    return true;
}

template <>
const char* cssTableAction<cssSetLogEntryAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetLogEntryAction&>(*this);
    // A type other than 0, 1 or 2 is shown as an empty string, where most other describe texts
    // here use "ERROR".
    const char* type = a.iLogType == 0 ? "LOG TEXT" : a.iLogType == 1 ? "LOG MOVIE" : a.iLogType == 2 ? "LOG IMAGE" : "";
    return Script_pcDescribed(std::string("   -LogType \"") + type +
                              "\" Tag \"User Text1\" Details \"User Text2\"\" ");
}

// --- ENABLE UI ELEMENT -------------------------------------------------------------------------------

// The map follows the state; a screen opens when it is asked on and is
// closed, and closes when it is asked off and is open. The manpower screen
// is offered but not opened.
template <>
bool cssTableAction<cssEnableUIElementAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionUIElementEnable);
    const auto& a = static_cast<const cssEnableUIElementAction&>(*this);
    ScriptInterfaceServices& ui = Script_Interface();
    switch (a.iElement) {
        // The map is set on every run without asking for its present state, so a repeated action
        // repeats the call.
        case SCRIPT_SCREEN_MAP: ui.vSetFullMap(a.iState != 0); break;
        case SCRIPT_SCREEN_BUILD:
        case SCRIPT_SCREEN_RESEARCH:
        case SCRIPT_SCREEN_FLEET:
            // Asking first avoids a second open or close call: state 1 on an open screen does
            // neither. Any non-zero state counts as on, so 7 opens a closed screen.
            if (a.iState && !ui.bScreenOpen(a.iElement))
                ui.vOpenScreen(a.iElement);
            else if (!a.iState && ui.bScreenOpen(a.iElement))
                ui.vCloseScreen(a.iElement);
            break;
        // The manpower screen and unknown numbers end here without a call.
        default: break;
    }
    return true;
}

template <>
const char* cssTableAction<cssEnableUIElementAction>::pcDescribe() {
    const auto& a = static_cast<const cssEnableUIElementAction&>(*this);
    return Script_pcDescribed(std::string("   -Turn UI Element \"") + pcElementName(a.iElement) + "\" State \"" +
                              (a.iState ? "on" : "off") + "\"");
}

// --- SET TUTORIAL MODE -------------------------------------------------------------------------------

template <>
bool cssTableAction<cssTutorialModeAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionTutorialMode);
    // The number is stored as given, not reduced to 0 or 1.
    TutorialMode = static_cast<const cssTutorialModeAction&>(*this).iMode;
    return true;
}

template <>
const char* cssTableAction<cssTutorialModeAction>::pcDescribe() {
    const auto& a = static_cast<const cssTutorialModeAction&>(*this);
    return Script_pcDescribed(std::string("   -TutorialMode \"") + Script_pcYesNo(a.iMode) + "\"");
}

// --- UI ITEM -----------------------------------------------------------------------------------------

// An item outside the sixteen is left alone.
template <>
bool cssTableAction<cssUIItemAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionUIItem);
    const auto& a = static_cast<const cssUIItemAction&>(*this);
    // The item number is kept in iVertical and the kind of change in iHorizontal, whatever the
    // names suggest. The item is checked here so that the interface gets numbers from 0 to 15.
    if (a.iVertical < 0 || a.iVertical >= kInterfaceItems) return true;
    // Kind 0 enables or disables and every other kind sets the flashing; kind 2 with state 5 asks
    // for flashing on.
    if (a.iHorizontal == 0)
        Script_Interface().vSetItemEnabled(a.iVertical, a.iState != 0);
    else
        Script_Interface().vSetItemFlashing(a.iVertical, a.iState != 0);
    return true;
}

template <>
const char* cssTableAction<cssUIItemAction>::pcDescribe() {
    const auto& a = static_cast<const cssUIItemAction&>(*this);
    // The text accepts 0 and 1 alone for kind and state, so it can show "ERROR" for values that
    // bExecute treats as flashing or on.
    const char* kind = a.iHorizontal == 0 ? "Enabled" : a.iHorizontal == 1 ? "Flashing" : "ERROR";
    const char* state = a.iState == 1 ? "On" : a.iState == 0 ? "Off" : "ERROR";
    return Script_pcDescribed(std::string("   -UIItem \"") + Script_pcInterfaceItemName(a.iVertical) +
                              "\" UIState \"" + kind + "\" is State \"" + state + "\"");
}

// --- SPEECH QUEUE EMPTY ------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssSpeechQueueEmptyCondition>::bEvaluate(const int*) {
    // Speech belongs to this computer, so the condition first asks whether local state may be read
    // at all; in a network game it is false even with an idle queue.
    return Script_bLocalViewReadable() && Speech_bIsIdle();
}

// --- UI EVENT ----------------------------------------------------------------------------------------

// The interface events a script can wait for, ended by a null entry.
const char* const acUIEventNames[] = {"NEXT EVENT", nullptr};

// Holds while the event is pending and marks it taken; the trigger's
// evaluation uses it up when all its conditions hold.
template <>
bool cssTableCondition<cssUIEventCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionUIEvent);
    const auto& c = static_cast<const cssUIEventCondition&>(*this);
    // Event 0 is the one that can hold. All three tests come before the mark below, so a condition
    // that fails never marks the event as taken.
    if (c.iEvent != 0 || !bUIEventPending || !Script_bLocalViewReadable()) return false;
    // The pending flag is left set here because another condition of the same trigger may still
    // fail. Clearing it at this point would lose the event for later passes and for other
    // triggers.
    bUIEventTaken = 1;
    return true;
}

// An event outside the table shows as "ERROR".
template <>
const char* cssTableCondition<cssUIEventCondition>::pcDescribe() {
    const auto& c = static_cast<const cssUIEventCondition&>(*this);
    const char* name = c.iEvent == 0 ? acUIEventNames[0] : "ERROR";
    return Script_pcDescribed(std::string("   -UIEvent \"") + name + "\" has occured");
}

// Deleting a condition that waits for the event forgets a pending one.
template <>
void cssTableCondition<cssUIEventCondition>::vBeforeDelete() {
    // The pending flag is shared by all triggers, so deleting one waiting condition also takes the
    // event from the others that wait for it.
    if (static_cast<const cssUIEventCondition&>(*this).iEvent == 0) bUIEventPending = 0;
}

// --- UI ELEMENT --------------------------------------------------------------------------------------

// The minimap holds only fully open (2) or closed (0), never on its way.
template <>
bool cssTableCondition<cssUIElementCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionUIElement);
    const auto& c = static_cast<const cssUIElementCondition&>(*this);
    // Without a readable local view the result is false for "off" as well as for "on".
    if (!Script_bLocalViewReadable()) return false;
    ScriptInterfaceServices& ui = Script_Interface();
    switch (c.iElement) {
        case SCRIPT_SCREEN_MAP: {
            const int state = ui.iMiniMapState();
            // The states between open and closed satisfy neither answer: at state 1 both an "on"
            // and an "off" condition fail.
            return c.iState ? state == 2 : state == 0;
        }
        case SCRIPT_SCREEN_BUILD:
        case SCRIPT_SCREEN_RESEARCH:
        case SCRIPT_SCREEN_FLEET:
        // The state is turned into a bool before comparing, so a stored 5 still matches an open
        // screen. The manpower screen can be tested here although the enable action does not open
        // it.
        case SCRIPT_SCREEN_MANPOWER: return ui.bScreenOpen(c.iElement) == (c.iState != 0);
        // An unknown element fails both ways; asking for "off" does not make it hold.
        default: return false;
    }
}

template <>
const char* cssTableCondition<cssUIElementCondition>::pcDescribe() {
    const auto& c = static_cast<const cssUIElementCondition&>(*this);
    return Script_pcDescribed(std::string("   -UIElement \"") + pcElementName(c.iElement) + "\" is State \"" +
                              (c.iState ? "on" : "off") + "\"");
}
