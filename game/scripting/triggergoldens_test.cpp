// Hand-written text goldens of the saved scripts and the crafted inputs they
// must survive: every class record of the type table at its current version
// and at each older version the table knows; whole trigger blocks of versions
// 2, 3 and 4; one table of crafted blocks that are refused or clamped. A
// golden loads, saves the current text, and its compact form (derived here
// from the text, value by value, without the class writers) loads and saves
// the same bytes. A class may not be added to the table without a row here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "game/foundation/qelstream.h"
#include "game/scripting/timers.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"

namespace {

// The compact form of a text-form record: every number and quoted text in
// order; labels, brackets and commas leave nothing. A number with a point or
// an exponent is a float, any other a whole number. A text left open at the
// end keeps its bytes without the terminator.
std::string sCompactOf(const std::string& text) {
    // One pass over the text with i as the cursor. Each character starts a blank, a quoted text, a
    // number or a label, and every branch moves i forward or leaves the loop. The record "
    // iAmount: 13 \n" gives the label up to its colon, a blank, then the number 13, so one whole
    // number reaches the stream.
    cssStream out(4096);
    // The values go through the stream in compact mode, so the encoding of a single value is the
    // stream's own. What the goldens check independently is which values a class writes, in what
    // order and of what type.
    out.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    size_t i = 0;
    const size_t n = text.size();
    // Set when the text ends inside a quoted text, so that the last byte can be taken off after
    // the stream has written it.
    bool unterminated = false;
    while (i < n) {
        const char c = text[i];
        // The cast matters: std::isspace and std::isdigit are undefined for a negative char, which
        // a byte above 127 is where char is signed.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"') {
            // The text ends at the next quote, with no escape character, so a golden cannot hold a
            // quote inside a text. Block headings such as "CONDITIONS:" stand in quotes too, so
            // they pass here and are kept as texts, not dropped as labels.
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos) {
                // An unterminated text: its bytes without the terminator.
                out << "\"" << text.substr(i + 1).c_str() << "\"";
                // The stream ends the text by itself when it writes it, so the missing terminator
                // can only be made by cutting the finished bytes below. Nothing can follow an open
                // text, hence the break.
                unterminated = true;
                break;
            }
            // end - i - 1 leaves out both quotes: for "all" with i at 0, end is 4 and three
            // characters are copied. An empty text still writes its own value, which keeps the
            // later values in their places.
            out << "\"" << text.substr(i + 1, end - i - 1).c_str() << "\"";
            // Going on after the closing quote matters, as that quote would otherwise open a new
            // text and swallow the labels behind it.
            i = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   ((c == '-' || c == '+') && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            // A number runs to the next blank, whatever stands in between. ACTION_PLAY_MUSIC saves
            // a quote right behind its numbers, as in 2"; the quote is taken along here, so it
            // cannot be mistaken for the start of a text.
            size_t end = i + 1;
            while (end < n && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            // The token may carry a trailing quote. strtol stops at the first character that is no
            // digit, so 2" still gives 2.
            const std::string number = text.substr(i, end - i);
            // The type chosen here picks the stream's overload, so it must match the type of the
            // field in the class. That is why goldens write whole floats with a point: -19. goes
            // out as a float, while -19 would go out as a whole number.
            if (number.find_first_of(".eE") != std::string::npos)
                out << std::strtof(number.c_str(), nullptr);
            else
                out << static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
            // A label that begins with a letter never reaches this branch, so the digit in
            // iPlayer2: or Player2: is skipped with its label and adds no value.
            i = end;
        } else {
            // A label (which may run straight into its value after the colon) or a bracket.
            while (i < n && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '"') {
                // The colon is consumed before the loop ends. In ActionID:100 the cursor then
                // stands on the 1 and the next round reads 100 as a number; in Units:"all" it
                // stands on the quote. Brackets and commas have no colon and end at the blank
                // after them.
                if (text[i++] == ':') break;
            }
        }
    }
    // The length is passed along because compact bytes may hold zeros, at which a plain C string
    // would end. A null buffer is replaced, since std::string cannot be built from a null pointer.
    std::string bytes(out.pcGetData() ? out.pcGetData() : "", size_t(out.iGetLength()));
    // The open text was the last thing written, so the last byte is its terminator. Without it the
    // compact reader meets the end of the data inside a text, the same fault as in the text form.
    if (unterminated && !bytes.empty()) bytes.pop_back();
    // The result is compared byte for byte with what the class writers produce, and is also used
    // as input for loading.
    return bytes;
}

// Saves one object into a fresh stream and returns the bytes. Exactly one of a and c is expected:
// a wins when both are given, and c is used unchecked when a is null. The const_cast is there
// because vSave is not a const method; the test relies on saving to leave the object as it was, as
// it saves the same object in both forms.
std::string sSaved(bool compact, const cssTriggerAction* a, const cssTriggerCondition* c) {
    cssStream s(4096);
    // The separators flag is the same as in bLoadRecord and sCompactOf; the three must agree for
    // their bytes to be comparable.
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    if (a)
        const_cast<cssTriggerAction*>(a)->vSave(s);
    else
        const_cast<cssTriggerCondition*>(c)->vSave(s);
    // Copied by length, as the stream owns its buffer and goes away at the end of this function.
    std::string t(s.pcGetData() ? s.pcGetData() : "", size_t(s.iGetLength()));
    // Zero bytes at the end of the text form are no part of the record, and the goldens, being C
    // strings, have none. In the compact form a zero at the end can belong to the last value, so
    // those bytes stay as they are.
    if (!compact)
        while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

// Owns the one object that bLoadRecord makes and deletes it at the end of the scope, also when an
// assertion leaves the test early. The unused pointer stays null, which delete accepts. It must be
// passed by reference: a copy would delete the same object a second time.
struct stcLoaded {
    cssTriggerAction* pAction = nullptr;
    cssTriggerCondition* pCondition = nullptr;
    ~stcLoaded() {
        delete pAction;
        delete pCondition;
    }
};

// Reads a whole record (id and stored type first, as the block loader
// does); false with the reason when it is refused.
bool bLoadRecord(bool compact, const std::string& bytes, bool condition, int type, stcLoaded& out,
                 std::string& why) {
    // Works on one record outside any block, so the object is not linked to a trigger, and nextid
    // remains a plain number to compare.
    cssStream s(16);
    // The size comes from the string and not from a terminator, since compact bytes may contain
    // zeros and a crafted text may stop anywhere.
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, bytes.data(), bytes.size(), STREAM_SEPARATORS);
    // The stored type starts at -1, which is no valid type, so a record too short to hold its type
    // cannot match by accident.
    int32_t id = 0, stored = -1;
    // These two values are consumed here, and the class's bLoad goes on from the version number.
    // Reading them again inside a class would shift all its fields by two.
    s >> id >> stored;
    bool read = false;
    if (condition) {
        // The object is made from the type the caller found by name, not from the number in the
        // record. The two are compared below.
        out.pCondition = pNewCondition(type);
        // The id was read before the object took over the stream, so it has to be set by hand.
        // Saving writes it first, and without this line the saved record would differ from the
        // golden in its first value.
        out.pCondition->ConditionID = id;
        // The comparison comes first, so bLoad does not run on a record of another class. The
        // object stays in out even when the load fails, and stcLoaded deletes it.
        read = stored == type && out.pCondition->bLoad(s);
    } else {
        // The same steps as for a condition; the two have no common path here because they are
        // separate types with separate id fields.
        out.pAction = pNewAction(type);
        out.pAction->ActionID = id;
        // ActionID 100 belongs to type 0 and 188 to type 88 in the goldens, so id and type are
        // never equal and swapping them would fail this comparison.
        read = stored == type && out.pAction->bLoad(s);
    }
    // Taken on success as well, so that the caller can print it with a failed assertion.
    why = s.pcFailure();
    // Both answers count: a class may return true after the stream has already noted a failure,
    // for instance on its last value.
    return read && !s.bFailed();
}

// One row of the golden table: a record in the form of one version and, where today's form
// differs, that form as well. The row for a class's current version leaves pcCurrent empty, and a
// row for an older version has to fill it, because the load test also uses it to decide whether
// the out-of-sync warning is expected. Adding a version to a class therefore means filling
// pcCurrent in its older rows and adding a row for the new version.
struct stcClassGolden {
    const char* pcName;  // type name
    int iVersion;        // the version the golden is written in
    int iNextId;
    int iActive;
    const char* pcText;     // the record as saved in that version
    const char* pcCurrent;  // what it saves as today; "" when the same
};

// Ids are 100 + type for actions and 300 + type for conditions; values are
// distinct per field so that two fields read in the wrong order show.
const stcClassGolden kGoldens[] = {
    {"ACTION_AI_SET", 1, -1, 1,
         "ActionID:100 \n ActionType: 0 \n VersionID: 1 \n Player: 9 \n iAI: 16 \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"ACTION_ALIGNMENT", 1, 102, 0,
         "ActionID:101 \n ActionType: 1 \n VersionID: 1 \n Player: 12 \n iAlignment: 19 \n"
         " iActive: 0 \n nextid: 102 \n",
         ""},
    {"ACTION_BUILD_UNIT", 1, 103, 1,
         "ActionID:102 \n ActionType: 2 \n VersionID: 1 \n Unit: \"Zone 2-1\" \n Player: 6 \n"
         " iAmount: 13 \n iActive: 1 \n nextid: 103 \n",
         "ActionID:102 \n ActionType: 2 \n VersionID: 2 \n Unit: \"Zone 2-1\" \n"
         " acBuildUnit: \"all\" \n Player: 6 \n iAmount: 13 \n iActive: 1 \n nextid: 103 \n"},
    {"ACTION_BUILD_UNIT", 2, 103, 1,
         "ActionID:102 \n ActionType: 2 \n VersionID: 2 \n Unit: \"Zone 2-1\" \n"
         " acBuildUnit: \"Red 2\" \n Player: 6 \n iAmount: 13 \n iActive: 1 \n nextid: 103 \n",
         ""},
    {"ACTION_CENTER_VIEW", 1, -1, 1,
         "ActionID:103 \n ActionType: 3 \n VersionID: 1 \n TargetUnit: \"all\" \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"ACTION_CENTER_VIEW_GLIDE", 1, 105, 1,
         "ActionID:104 \n ActionType: 4 \n VersionID: 1 \n TargetUnit: \"all\" \n iDistance: 5 \n"
         " iNumFrames: 12 \n HDist: -19. \n VDist: 3.5 \n bSaveOld: 10 \n iSelect: 17 \n"
         " rFaceOffset:  ( 24. , -2. , 104. )  \n iActive: 1 \n nextid: 105 \n",
         ""},
    {"ACTION_CENTER_VIEW_GLIDE_POSITION", 1, 106, 1,
         "ActionID:105 \n ActionType: 5 \n VersionID: 1 \n iNumFrames: 24 \n"
         " rPos:  ( 8. , -0.5 , 105. )  \n rLookat:  ( 22. , -1. , 105. )  \n bSaveOld: 13 \n"
         " iActive: 1 \n nextid: 106 \n",
         "ActionID:105 \n ActionType: 5 \n VersionID: 2 \n iNumFrames: 24 \n"
         " rPos:  ( 8. , -0.5 , 105. )  \n TargetUnit: \"\" \n rLookat:  ( 22. , -1. , 105. )  \n"
         " bTrack: 0 \n bSaveOld: 13 \n iActive: 1 \n nextid: 106 \n"},
    {"ACTION_CENTER_VIEW_GLIDE_POSITION", 2, 106, 1,
         "ActionID:105 \n ActionType: 5 \n VersionID: 2 \n iNumFrames: 24 \n"
         " rPos:  ( 8. , -0.5 , 105. )  \n TargetUnit: \"all\" \n rLookat:  ( 22. , -1. , 105. )  \n"
         " bTrack: 6 \n bSaveOld: 13 \n iActive: 1 \n nextid: 106 \n",
         ""},
    {"ACTION_CENTER_VIEW_GLIDE_RESET", 1, -1, 0,
         "ActionID:106 \n ActionType: 6 \n VersionID: 1 \n iNumFrames: 4 \n iActive: 0 \n"
         " nextid: -1 \n",
         ""},
    {"ACTION_CLOAK", 1, 108, 1,
         "ActionID:107 \n ActionType: 7 \n VersionID: 1 \n Player: 7 \n Unit: \"Red 7\" \n"
         " State: 21 \n iActive: 1 \n nextid: 108 \n",
         ""},
    {"ACTION_CLOSESLIPGATE", 1, 109, 1,
         "ActionID:108 \n ActionType: 8 \n VersionID: 1 \n iId: 10 \n iActive: 1 \n nextid: 109 \n",
         "ActionID:108 \n ActionType: 8 \n VersionID: 2 \n iId: 10 \n fGrowRate: 0. \n iActive: 1 \n"
         " nextid: 109 \n"},
    {"ACTION_CLOSESLIPGATE", 2, 109, 1,
         "ActionID:108 \n ActionType: 8 \n VersionID: 2 \n iId: 10 \n fGrowRate: -17. \n iActive: 1 \n"
         " nextid: 109 \n",
         ""},
    {"ACTION_COMPLETE_MISSION_OBJECTIVE", 1, -1, 1,
         "ActionID:109 \n ActionType: 9 \n VersionID: 1 \n iObjective: 13 \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"ACTION_CREATE_UNIT", 1, 111, 1,
         "ActionID:110 \n ActionType: 10 \n VersionID: 1 \n Unit: \"Vazod - CARGO1\"\n"
         " location:  ( 23. , -0.5 , 110. )  \n iNumber: 14 \n Player: 21 \n iActive: 1 \n"
         " nextid: 111 \n",
         "ActionID:110 \n ActionType: 10 \n VersionID: 2 \n Unit: \"Vazod - CARGO1\"\n"
         " location:  ( 23. , -0.5 , 110. )  \n ori:  ( 0. , 0. , 0. )  \n iNumber: 14 \n"
         " Player: 21 \n iActive: 1 \n nextid: 111 \n"},
    {"ACTION_CREATE_UNIT", 2, 111, 1,
         "ActionID:110 \n ActionType: 10 \n VersionID: 2 \n Unit: \"Vazod - CARGO1\"\n"
         " location:  ( 23. , -0.5 , 110. )  \n ori:  ( 7. , -0.75 , 110. )  \n iNumber: 14 \n"
         " Player: 21 \n iActive: 1 \n nextid: 111 \n",
         ""},
    {"ACTION_CREATE_UNIT_EX", 1, 112, 0,
         "ActionID:111 \n ActionType: 11 \n VersionID: 1 \n Unit: \"Vazod - CARGO1\"\n"
         " acName: \"Zone 11-2\" \n location:  ( 10. , -0.75 , 111. )  \n Player: 24 \n iNumber: 8 \n"
         " iActive: 0 \n nextid: 112 \n",
         "ActionID:111 \n ActionType: 11 \n VersionID: 2 \n Unit: \"Vazod - CARGO1\"\n"
         " acName: \"Zone 11-2\" \n location:  ( 10. , -0.75 , 111. )  \n ori:  ( 0. , 0. , 0. )  \n"
         " Player: 24 \n iNumber: 8 \n iActive: 0 \n nextid: 112 \n"},
    {"ACTION_CREATE_UNIT_EX", 2, 112, 0,
         "ActionID:111 \n ActionType: 11 \n VersionID: 2 \n Unit: \"Vazod - CARGO1\"\n"
         " acName: \"Zone 11-2\" \n location:  ( 10. , -0.75 , 111. )  \n"
         " ori:  ( 17. , -1. , 111. )  \n Player: 24 \n iNumber: 8 \n iActive: 0 \n nextid: 112 \n",
         ""},
    {"ACTION_DAMAGE_UNIT_IN_ZONE", 1, -1, 1,
         "ActionID:112 \n ActionType: 12 \n VersionID: 1 \n Zone: \"Zone 12-1\" \n Damage: -6. \n"
         " Formula: 13 \n Formula: 20 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_DEFEAT", 1, 114, 1,
         "ActionID:113 \n ActionType: 13 \n VersionID: 1 \n iActive: 1 \n nextid: 114 \n",
         ""},
    {"ACTION_DESTROY_PERSISTANT", 1, 115, 1,
         "ActionID:114 \n ActionType: 14 \n VersionID: 1 \n iActive: 1 \n nextid: 115 \n",
         ""},
    {"ACTION_DISABLE", 1, -1, 1,
         "ActionID:115 \n ActionType: 15 \n VersionID: 1 \n Player: 8 \n Unit: \"Red 15\" \n"
         " State: 22 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_DISPLAY_TEXT", 1, 117, 0,
         "ActionID:116 \n ActionType: 16 \n VersionID: 1 \n x: 11 \n y: 18 \n iSize: 2 \n iColor: 9 \n"
         " iStyle: 16 \n iDuration: 23 \n flag_pop_up: 7 \n iActive: 0 \n nextid: 117 \n",
         ""},
    {"ACTION_SET_TUTORIAL_TEXT", 1, 118, 1,
         "ActionID:117 \n ActionType: 17 \n VersionID: 1 \n iHorizontal: 14 \n iVertical: 21 \n"
         " iWidth: 5 \n iPicture: 12 \n bPause: 19 \n bVisible: 3 \n bFunkyNext: 10 \n"
         " bVisibleNext: 17 \n iAutoClose: 24 \n iActive: 1 \n nextid: 118 \n",
         ""},
    {"ACTION_DOCK_WITH", 1, -1, 1,
         "ActionID:118 \n ActionType: 18 \n VersionID: 1 \n Unit: \"all\" \n Player: 24 \n Dock: 8 \n"
         " iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SET_NEXT_TUTRIAL", 1, 120, 1,
         "ActionID:119 \n ActionType: 19 \n VersionID: 1 \n iActive: 1 \n nextid: 120 \n",
         ""},
    {"ACTION_EXPLODE_BODY", 1, 121, 1,
         "ActionID:120 \n ActionType: 20 \n VersionID: 1 \n acUnit: \"all\" \n iActive: 1 \n"
         " bDebris: 14 \n nextid: 121 \n",
         ""},
    {"ACTION_FADE", 1, -1, 0,
         "ActionID:121 \n ActionType: 21 \n VersionID: 1 \n iDir: 3 \n iMode: 10 \n iTime: 17 \n"
         " iDelay: 24 \n iActive: 0 \n nextid: -1 \n",
         ""},
    {"ACTION_FAILED_MISSION_OBJECTIVE", 1, 123, 1,
         "ActionID:122 \n ActionType: 22 \n VersionID: 1 \n iObjective: 6 \n iActive: 1 \n"
         " nextid: 123 \n",
         ""},
    {"ACTION_GET_PREVIOUS_INFO", 1, 124, 1,
         "ActionID:123 \n ActionType: 23 \n VersionID: 1 \n iActive: 1 \n nextid: 124 \n",
         ""},
    {"ACTION_HYPER_SPACE", 1, -1, 1,
         "ActionID:124 \n ActionType: 24 \n VersionID: 1 \n Unit: \"all\" \n Player: 19 \n"
         " location:  ( 3. , -0.75 , 124. )  \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_KILL_UNIT", 1, 126, 1,
         "ActionID:125 \n ActionType: 25 \n VersionID: 1 \n Unit: \"all\" \n Player: 22 \n"
         " bDebris: 6 \n iActive: 1 \n nextid: 126 \n",
         ""},
    {"ACTION_KILL_UNIT_AT", 1, 127, 0,
         "ActionID:126 \n ActionType: 26 \n VersionID: 1 \n Unit: \"all\" \n Player: 2 \n"
         " Zone: \"Zone 26-3\" \n bDebris: 16 \n iActive: 0 \n nextid: 127 \n",
         ""},
    {"ACTION_LOOKAT_BODY", 1, -1, 1,
         "ActionID:127 \n ActionType: 27 \n VersionID: 1 \n Unit: \"all\" \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"ACTION_MAKEFORMATION", 1, 129, 1,
         "ActionID:128 \n ActionType: 28 \n VersionID: 1 \n iPlayer: 24 \n Bodies: 2 \n"
         " [ Type: 0 Id: 28 ]  \n [ Type: 3 Id: 2 ]  \n iActive: 1 \n nextid: 129 \n",
         ""},
    {"ACTION_MAKEFORMATIONBYNAME", 1, 130, 1,
         "ActionID:129 \n ActionType: 29 \n VersionID: 1 \n Unit: \"all\" \n acZone: \"Zone 29-2\" \n"
         " iPlayer: 18 \n iActive: 1 \n nextid: 130 \n",
         ""},
    {"ACTION_MINIMAP_PING", 1, -1, 1,
         "ActionID:130 \n ActionType: 30 \n VersionID: 1 \n Unit: \"all\" \n"
         " location:  ( 14. , -0.5 , 130. )  \n iPlayer: 21 \n iColor: 5 \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"ACTION_MINIMAP_PING_KILL", 1, 132, 0,
         "ActionID:131 \n ActionType: 31 \n VersionID: 1 \n Unit: \"all\" \n iPlayer: 17 \n"
         " iActive: 0 \n nextid: 132 \n",
         ""},
    {"ACTION_MINIMAP_PING_KILL_ALL", 1, 133, 1,
         "ActionID:132 \n ActionType: 32 \n VersionID: 1 \n iPlayer: 13 \n iActive: 1 \n"
         " nextid: 133 \n",
         ""},
    {"ACTION_MOVE_UNIT", 1, -1, 1,
         "ActionID:133 \n ActionType: 33 \n VersionID: 1 \n Unit: \"all\" \n acZone: \"Zone 33-2\" \n"
         " iPlayer: 7 \n iPlayer2: 14 \n location:  ( 21. , -1.25 , 133. )  \n"
         " TargetUnit: \"Red 33\" \n flag_addinit: 12 \n iActive: 1 \n nextid: -1 \n",
         "ActionID:133 \n ActionType: 33 \n VersionID: 2 \n Unit: \"all\" \n acZone: \"Zone 33-2\" \n"
         " iPlayer: 7 \n iPlayer2: 14 \n location:  ( 21. , -1.25 , 133. )  \n"
         " TargetUnit: \"Red 33\" \n flag_addinit: 12 \n bNow: 0 \n iActive: 1 \n nextid: -1 \n"},
    {"ACTION_MOVE_UNIT", 2, -1, 1,
         "ActionID:133 \n ActionType: 33 \n VersionID: 2 \n Unit: \"all\" \n acZone: \"Zone 33-2\" \n"
         " iPlayer: 7 \n iPlayer2: 14 \n location:  ( 21. , -1.25 , 133. )  \n"
         " TargetUnit: \"Red 33\" \n flag_addinit: 12 \n bNow: 19 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_MOVE_UNIT_TO_UNIT_IN_ZONE", 1, 135, 1,
         "ActionID:134 \n ActionType: 34 \n VersionID: 1 \n Unit: \"all\" \n acZone: \"Zone 34-2\" \n"
         " iPlayer: 10 \n iPlayer2: 17 \n TargetUnit: \"all\" \n iActive: 1 \n nextid: 135 \n",
         ""},
    {"ACTION_MOVE_ZONE", 1, 136, 1,
         "ActionID:135 \n ActionType: 35 \n VersionID: 1 \n Zone: \"Zone 35-1\" \n Player: 6 \n"
         " Unit: \"Zone 35-3\" \n Location:  ( 20. , -1. , 135. )  \n iActive: 1 \n nextid: 136 \n",
         ""},
    {"ACTION_OPENSLIPGATE", 1, -1, 0,
         "ActionID:136 \n ActionType: 36 \n VersionID: 1 \n rSrcLocation:  ( 2. , -0.25 , 136. )  \n"
         " rDstLocation:  ( 9. , -0.5 , 136. )  \n rOrientation:  ( 16. , -0.75 , 136. )  \n"
         " fSize: -23. \n fRate: 7.5 \n iId: 14 \n iPortalID: 21 \n bCanEnter: 5 \n iActive: 0 \n"
         " nextid: -1 \n",
         "ActionID:136 \n ActionType: 36 \n VersionID: 2 \n rSrcLocation:  ( 2. , -0.25 , 136. )  \n"
         " rDstLocation:  ( 9. , -0.5 , 136. )  \n rOrientation:  ( 16. , -0.75 , 136. )  \n"
         " fSize: -23. \n fRate: 7.5 \n iId: 14 \n iPortalID: 21 \n bCanEnter: 5 \n bCanEnter: 1 \n"
         " iActive: 0 \n nextid: -1 \n"},
    {"ACTION_OPENSLIPGATE", 2, -1, 0,
         "ActionID:136 \n ActionType: 36 \n VersionID: 2 \n rSrcLocation:  ( 2. , -0.25 , 136. )  \n"
         " rDstLocation:  ( 9. , -0.5 , 136. )  \n rOrientation:  ( 16. , -0.75 , 136. )  \n"
         " fSize: -23. \n fRate: 7.5 \n iId: 14 \n iPortalID: 21 \n bCanEnter: 5 \n bCanEnter: 12 \n"
         " iActive: 0 \n nextid: -1 \n",
         ""},
    {"ACTION_PLAY_EVENT", 1, 138, 1,
         "ActionID:137 \n ActionType: 37 \n VersionID: 1 \n acEvent: \"Zone 37-1\" \n iMode: 12 \n"
         " iActive: 1 \n nextid: 138 \n",
         ""},
    {"ACTION_PLAY_MP3", 1, 139, 1,
         "ActionID:138 \n ActionType: 38 \n VersionID: 1 \n prMusic: \"Zone 38-1\" \n iMode: 15\n"
         " iActive: 1 \n nextid: 139 \n",
         ""},
    {"ACTION_PRESERVE", 1, -1, 1,
         "ActionID:139 \n ActionType: 39 \n VersionID: 1 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_REMOVE_MISSION_OBJECTIVE", 1, 141, 1,
         "ActionID:140 \n ActionType: 40 \n VersionID: 1 \n iObjective: 14 \n iActive: 1 \n"
         " nextid: 141 \n",
         ""},
    {"ACTION_REMOVE_UNIT", 1, 142, 0,
         "ActionID:141 \n ActionType: 41 \n VersionID: 1 \n Units: \"all\" \n iActive: 0 \n"
         " nextid: 142 \n",
         ""},
    {"ACTION_REMOVE_AT_UNIT", 1, -1, 1,
         "ActionID:142 \n ActionType: 42 \n VersionID: 1 \n Units:\"all\" \n Zone: \"Zone 42-2\" \n"
         " iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_REAPAIR_UNIT_IN_ZONE", 1, 144, 1,
         "ActionID:143 \n ActionType: 43 \n VersionID: 1 \n Zone: \"Zone 43-1\" \n Repair: -7. \n"
         " Formula: 14 \n iActive: 1 \n nextid: 144 \n",
         ""},
    {"ACTION_SCAN_BODY", 1, 145, 1,
         "ActionID:144 \n ActionType: 44 \n VersionID: 1 \n iPlayer: 3 \n acBody: \"Red 44\" \n"
         " iActive: 1 \n nextid: 145 \n",
         ""},
    {"ACTION_SET_COLLISION", 1, -1, 1,
         "ActionID:145 \n ActionType: 45 \n VersionID: 1 \n Player: 6 \n Unit: \"Red 45\" \n1\n"
         " Zone: \"Zone 45\" \n State: 4 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SET_COUNTDOWN_TIMER", 1, 147, 0,
         "ActionID:146 \n ActionType: 46 \n VersionID: 1 \n Function: 9 \n SecondsStart: 16 \n"
         " SecondsEnd: 23 \n iShow: 7 \n iTimer: 14 \n iActive: 0 \n nextid: 147 \n",
         ""},
    {"ACTION_SET_DOCTRINE", 1, 148, 1,
         "ActionID:147 \n ActionType: 47 \n VersionID: 1 \n Function: 12 \n Seconds: 4 \n"
         " acUnit: \"all\" \n iActive: 1 \n nextid: 148 \n",
         "ActionID:147 \n ActionType: 47 \n VersionID: 2 \n Function: 12 \n Seconds: 3 \n"
         " acUnit: \"all\" \n iActive: 1 \n nextid: 148 \n"},
    {"ACTION_SET_DOCTRINE", 2, 148, 1,
         "ActionID:147 \n ActionType: 47 \n VersionID: 2 \n Function: 12 \n Seconds: 4 \n"
         " acUnit: \"all\" \n iActive: 1 \n nextid: 148 \n",
         ""},
    {"ACTION_SET_FOG_OF_WAR", 1, -1, 1,
         "ActionID:148 \n ActionType: 48 \n VersionID: 1 \n Player: 15 \n Unit: \"Red 48\" \n"
         " State: 6 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SET_INVINCIBILITY", 1, 150, 1,
         "ActionID:149 \n ActionType: 49 \n VersionID: 1 \n Player: 18 \n Unit: \"Red 49\" \n1\n"
         " Zone: \"Zone 49\" \n State: 16 \n iActive: 1 \n nextid: 150 \n",
         ""},
    {"ACTION_SET_LOG_ENTRY", 1, 151, 1,
         "ActionID:150 \n ActionType: 50 \n VersionID: 1 \n iLogType: 21 \n iActive: 1 \n"
         " nextid: 151 \n",
         ""},
    {"ACTION_SET_MISSION_OBJECTIVES", 1, -1, 0,
         "ActionID:151 \n ActionType: 51 \n VersionID: 1 \n iActive: 0 \n nextid: -1 \n 1\n iId: 4 \n"
         " bComplete: 1 \n bSecret: 0 \n bFailed: 1 \n acSummary: \"Hold the gate\" \n"
         " acDescription: \"Keep Gate 4 for ten minutes\" \n\n",
         ""},
    {"ACTION_SET_MOOD", 1, 153, 1,
         "ActionID:152 \n ActionType: 52 \n VersionID: 1 \n iRace: 4 \n iMood: 11 \n iActive: 1 \n"
         " nextid: 153 \n",
         ""},
    {"ACTION_NEXT_SCENARIO", 1, 154, 1,
         "ActionID:153 \n ActionType: 53 \n VersionID: 1 \n prFile: \"Zone 53-1\" \n iMini: 14 \n"
         " rLocation:  ( 21. , -0.75 , 153. )  \n rFace:  ( 5. , -1. , 153. )  \n iSave: 12 \n"
         " iDelete: 19 \n iSaveNext: 3 \n iActive: 1 \n nextid: 154 \n",
         "ActionID:153 \n ActionType: 53 \n VersionID: 2 \n prFile: \"Zone 53-1\" \n iMini: 14 \n"
         " rLocation:  ( 21. , -0.75 , 153. )  \n rFace:  ( 5. , -1. , 153. )  \n iSave: 12 \n"
         " iDelete: 19 \n iSaveNext: 3 \n iReturnFromMini: 0 \n iActive: 1 \n nextid: 154 \n"},
    {"ACTION_NEXT_SCENARIO", 2, 154, 1,
         "ActionID:153 \n ActionType: 53 \n VersionID: 2 \n prFile: \"Zone 53-1\" \n iMini: 14 \n"
         " rLocation:  ( 21. , -0.75 , 153. )  \n rFace:  ( 5. , -1. , 153. )  \n iSave: 12 \n"
         " iDelete: 19 \n iSaveNext: 3 \n iReturnFromMini: 10 \n iActive: 1 \n nextid: 154 \n",
         ""},
    {"ACTION_SET_PERSIST", 1, -1, 1,
         "ActionID:154 \n ActionType: 54 \n VersionID: 1 \n Unit: \"all\" \n Player: 17 \n"
         " bPersist: 24 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SET_PERSIST_IN_ZONE", 1, 156, 1,
         "ActionID:155 \n ActionType: 55 \n VersionID: 1 \n Unit: \"all\" \n Player: 20 \n"
         " Zone: \"Zone 55-3\" \n bPersist: 11 \n iMax: 18 \n iActive: 1 \n nextid: 156 \n",
         ""},
    {"ACTION_SET_PLAYABLE_AREA", 1, 157, 0,
         "ActionID:156 \n ActionType: 56 \n VersionID: 1 \n fCenterX: 16.5 \n DiameterX: -23. \n"
         " fCenterY: 7.5 \n DiameterY: -14. \n fCenterZ: 21.5 \n DiameterZ: -5. \n iActive: 0 \n"
         " nextid: 157 \n",
         ""},
    {"ACTION_SET_POWER_UP_IN_ZONE", 1, -1, 1,
         "ActionID:157 \n ActionType: 57 \n VersionID: 1 \n Zone: \"Zone 57-1\" \n fPowerUp: -3. \n"
         " iType: 10 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SET_RESEARCH", 1, 159, 1,
         "ActionID:158 \n ActionType: 58 \n VersionID: 1 \n iPlayer: 22 \n iOnOff: 6 \n"
         " prResearch: 13 \n iActive: 1 \n nextid: 159 \n",
         ""},
    {"ACTION_SET_RESEARCHABILITY", 1, 160, 1,
         "ActionID:159 \n ActionType: 59 \n VersionID: 1 \n iPlayer: 2 \n iOnOff: 9 \n"
         " prResearch: 16 \n iActive: 1 \n nextid: 160 \n",
         ""},
    {"ACTION_SET_RESOURCES", 1, -1, 1,
         "ActionID:160 \n ActionType: 60 \n VersionID: 1 \n Function: 5 \n Amount: 12 \n Player: 19 \n"
         " iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SET_SUPPORT_UNITS", 1, 162, 0,
         "ActionID:161 \n ActionType: 61 \n VersionID: 1 \n iPlayer: 8 \n iSU: 15 \n iActive: 0 \n"
         " nextid: 162 \n",
         ""},
    {"ACTION_SET_SWITCH", 1, 163, 1,
         "ActionID:162 \n ActionType: 62 \n VersionID: 1 \n iSwitchLevel: 11 \n Switch: 18 \n"
         " iActive: 1 \n nextid: 163 \n",
         ""},
    {"ACTION_SET_SWITCH_CAMPAIGN", 1, -1, 1,
         "ActionID:163 \n ActionType: 63 \n VersionID: 1 \n iSwitchLevel: 14 \n Switch: 21 \n"
         " iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SET_SWITCH_RANDOM", 1, 165, 1,
         "ActionID:164 \n ActionType: 64 \n VersionID: 1 \n iSwitch1: 17 \n iSwitch2: 24 \n"
         " iActive: 1 \n nextid: 165 \n",
         ""},
    {"ACTION_SET_VISIBILITY", 1, 166, 1,
         "ActionID:165 \n ActionType: 65 \n VersionID: 1 \n iPlayer: 20 \n iVis: 4 \n iHolo: 11 \n"
         " acUnit: \"Red 65\" \n iActive: 1 \n nextid: 166 \n",
         ""},
    {"ACTION_STEAL", 1, -1, 0,
         "ActionID:166 \n ActionType: 66 \n VersionID: 1 \n Unit: \"all\" \n iPlayer: 7 \n"
         " iActive: 0 \n nextid: -1 \n",
         ""},
    {"ACTION_STOP_UNIT", 1, 168, 1,
         "ActionID:167 \n ActionType: 67 \n VersionID: 1 \n Unit: \"all\" \n iPlayer: 10 \n"
         " iActive: 1 \n nextid: 168 \n",
         ""},
    {"ACTION_VICTORY", 1, 169, 1,
         "ActionID:168 \n ActionType: 68 \n VersionID: 1 \n iActive: 1 \n nextid: 169 \n",
         ""},
    {"ACTION_WIDESCREEN", 1, -1, 1,
         "ActionID:169 \n ActionType: 69 \n VersionID: 1 \n iDir: 9 \n iMode: 16 \n iTime: 23 \n"
         " iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_CAMERA_MODE", 1, 171, 1,
         "ActionID:170 \n ActionType: 70 \n VersionID: 1 \n iMode: 12 \n iActive: 1 \n nextid: 171 \n",
         ""},
    {"ACTION_ENABLE_UIELEMENT", 1, 172, 0,
         "ActionID:171 \n ActionType: 71 \n VersionID: 1 \n iElement: 15 \n iState: 22 \n"
         " iActive: 0 \n nextid: 172 \n",
         ""},
    {"ACTION_HOLOGRAPHIC_MODE", 1, -1, 1,
         "ActionID:172 \n ActionType: 72 \n VersionID: 1 \n iMode: 18 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_MAKE_GROUP", 1, 174, 1,
         "ActionID:173 \n ActionType: 73 \n VersionID: 1 \n iPlayer: 21 \n iNumber: 5 \n Bodies: 2 \n"
         " [ Type: 0 Id: 73 ]  \n [ Type: 3 Id: 3 ]  \n nextid: 174 \n",
         ""},
    {"ACTION_NOKILL", 1, 175, 1,
         "ActionID:174 \n ActionType: 74 \n VersionID: 1 \n iState: 24 \n iActive: 1 \n nextid: 175 \n",
         ""},
    {"ACTION_SET_NEAR_CLIP", 1, -1, 1,
         "ActionID:175 \n ActionType: 75 \n VersionID: 1 \n fClip: 4.5 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SET_TUTORIAL_MODE", 1, 177, 0,
         "ActionID:176 \n ActionType: 76 \n VersionID: 1 \n iMode: 7 \n iActive: 0 \n nextid: 177 \n",
         ""},
    {"ACTION_START_ROTATION", 1, 178, 1,
         "ActionID:177 \n ActionType: 77 \n VersionID: 1 \n iActive: 1 \n nextid: 178 \n",
         ""},
    {"ACTION_UIEVENT", 1, -1, 1,
         "ActionID:178 \n ActionType: 78 \n VersionID: 1 \n iHorizontal: 13 \n iVertical: 8 \n"
         " iVertical: 4 \n iActive: 1 \n nextid: -1 \n",
         "ActionID:178 \n ActionType: 78 \n VersionID: 2 \n iHorizontal: 13 \n iVertical: 9 \n"
         " iVertical: 4 \n iActive: 1 \n nextid: -1 \n"},
    {"ACTION_UIEVENT", 2, -1, 1,
         "ActionID:178 \n ActionType: 78 \n VersionID: 2 \n iHorizontal: 13 \n iVertical: 8 \n"
         " iVertical: 4 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_DAMAGE_NOT_NEAR_ASTEROID", 1, 180, 1,
         "ActionID:179 \n ActionType: 79 \n VersionID: 1 \n Damage: 16.5 \n Formula: 23 \n"
         " iActive: 1 \n nextid: 180 \n",
         ""},
    {"ACTION_MUTE", 1, 181, 1,
         "ActionID:180 \n ActionType: 80 \n VersionID: 1 \n iActive: 1 \n nextid: 181 \n",
         ""},
    {"ACTION_PAUSE_GAME", 1, -1, 0,
         "ActionID:181 \n ActionType: 81 \n VersionID: 1 \n iActive: 0 \n nextid: -1 \n",
         ""},
    {"ACTION_PLAY_MUSIC", 1, 183, 1,
     "ActionID:182 \n ActionType: 82 \n VersionID: 1 \n iRace: 2\"\n iMood: 9\"\n iVariant: 16\"\n"
     " iActive: 1 \n nextid: 183 \n",
     ""},
    {"ACTION_SCRIPT_END", 1, 184, 1,
         "ActionID:183 \n ActionType: 83 \n VersionID: 1 \n iIdentity: 5 \n iActive: 1 \n"
         " nextid: 184 \n",
         ""},
    {"ACTION_SCRIPT_START", 1, -1, 1,
         "ActionID:184 \n ActionType: 84 \n VersionID: 1 \n iIdentity: 8 \n iId: 15 \n"
         " acUnit: \"all\" \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_SEND_RECOVERY", 1, 186, 1,
         "ActionID:185 \n ActionType: 85 \n VersionID: 1 \n iPlayer: 11 \n acBody: \"Zone 85-2\" \n"
         " iNumber: 2 \n acHero: \"Red 85\" \n iActive: 1 \n nextid: 186 \n",
         ""},
    {"ACTION_TECHNOLOGY", 1, 187, 0,
         "ActionID:186 \n ActionType: 86 \n VersionID: 1 \n iPlayer: 14 \n iSize: 21 \n iType: 5 \n"
         " iActive: 0 \n nextid: 187 \n",
         ""},
    {"ACTION_UNMUTE", 1, -1, 1,
         "ActionID:187 \n ActionType: 87 \n VersionID: 1 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"ACTION_UNPAUSE", 1, 189, 1,
         "ActionID:188 \n ActionType: 88 \n VersionID: 1 \n iActive: 1 \n nextid: 189 \n",
         ""},
    {"CONDITION_ACCUMULATE", 1, -1, 1,
         "ConditionID:300 \n CondtionType: 0 \n VersionID: 1 \n Player: 9 \n Accumulates: 16 \n"
         " iComparison: 23 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_ALWAYS", 1, 302, 0,
         "ConditionID:301 \n CondtionType: 1 \n VersionID: 1 \n iActive: 0 \n nextid: 302 \n",
         ""},
    {"CONDITION_BRING", 1, 303, 1,
         "ConditionID:302 \n CondtionType: 2 \n VersionID: 1 \n Player: 15 \n Bring: 22 \n"
         " Unit: \"all\" \n Zone: \"Zone 2-4\" \n iCapture: 20 \n iActive: 1 \n nextid: 303 \n",
         ""},
    {"CONDITION_COMMAND", 1, -1, 1,
         "ConditionID:303 \n CondtionType: 3 \n VersionID: 1 \n Player: 18 \n Amount: 2 \n"
         " iDisabled: 9 \n Unit: \"Red 3\" \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_COMMAND_AT", 1, 305, 1,
         "ConditionID:304 \n CondtionType: 4 \n VersionID: 1 \n Player: 21 \n Amount: 5 \n"
         " Unit: \"all\" \n Zone: \"Zone 4-4\" \n iActive: 1 \n nextid: 305 \n",
         ""},
    {"CONDITION_COMMAND_LEAST", 1, 306, 1,
         "ConditionID:305 \n CondtionType: 5 \n VersionID: 1 \n Player: 24 \n Unit: \"Red 5\" \n"
         " iActive: 1 \n nextid: 306 \n",
         ""},
    {"CONDITION_COMMAND_LEAST_AT", 1, -1, 0,
         "ConditionID:306 \n CondtionType: 6 \n VersionID: 1 \n Player: 4 \n Unit: \"Red 6\" \n"
         " Zone: \"Zone 6-3\" \n iActive: 0 \n nextid: -1 \n",
         ""},
    {"CONDITION_COMMAND_LESSTHAN", 1, 308, 1,
         "ConditionID:307 \n CondtionType: 7 \n VersionID: 1 \n Player: 7 \n Amount: 14 \n"
         " Unit: \"all\" \n iActive: 1 \n nextid: 308 \n",
         ""},
    {"CONDITION_COMMAND_LESSTHAN_AT", 1, 309, 1,
         "ConditionID:308 \n CondtionType: 8 \n VersionID: 1 \n Player: 10 \n Amount: 17 \n"
         " Unit: \"all\" \n Zone: \"Zone 8-4\" \n iActive: 1 \n nextid: 309 \n",
         ""},
    {"CONDITION_COMMAND_MOST", 1, -1, 1,
         "ConditionID:309 \n CondtionType: 9 \n VersionID: 1 \n Player: 13 \n Unit: \"Red 9\" \n"
         " iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_COMMAND_MOST_AT", 1, 311, 1,
         "ConditionID:310 \n CondtionType: 10 \n VersionID: 1 \n Player: 16 \n Unit: \"Red 10\" \n"
         " Zone: \"Zone 10-3\" \n iActive: 1 \n nextid: 311 \n",
         ""},
    {"CONDITION_COUNTDOWN_TIMER", 1, 312, 0,
         "ConditionID:311 \n ConditionID: 11 \n VersionID: 1 \n iTimer: 19 \n iActive: 0 \n"
         " nextid: 312 \n",
         ""},
    {"CONDITION_DAMAGED", 1, -1, 1,
         "ConditionID:312 \n ConditionType: 12 \n VersionID: 1 \n Player: 22 \n iPercent: 6 \n"
         " iDamaged: 13 \n acName: \"Red 12\" \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_DEATHS", 1, 314, 1,
         "ConditionID:313 \n ConditionID: 13 \n VersionID: 1 \n Player: 2 \n NumDeaths: 9 \n"
         " iActive: 1 \n nextid: 314 \n",
         ""},
    {"CONDITION_DETECTED", 1, 315, 1,
         "ConditionID:314 \n ConditionID: 14 \n VersionID: 1 \n Player: 5 \n Player2: 12 \n"
         " iMode: 19 \n iRange: 3 \n acUnit: \"all\" \n acName: \"Red 14\" \n iActive: 1 \n"
         " nextid: 315 \n",
         ""},
    {"CONDITION_ELAPSED_TIME", 1, -1, 1,
         "ConditionID:315 \n CondtionType: 15 \n VersionID: 1 \n Seconds: 8 \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"CONDITION_GAME_OVER", 1, 317, 0,
         "ConditionID:316 \n CondtionType: 16 \n VersionID: 1 \n iActive: 0 \n nextid: 317 \n",
         ""},
    {"CONDITION_KILL", 1, 318, 1,
         "ConditionID:317 \n CondtionType: 17 \n VersionID: 1 \n Player: 14 \n NumOfKills: 21 \n"
         " Unit: \"all\" \n iActive: 1 \n nextid: 318 \n",
         ""},
    {"CONDITION_LEAST_KILLS", 1, -1, 1,
         "ConditionID:318 \n ConditionID: 18 \n VersionID: 1 \n Player: 17 \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"CONDITION_LEAST_RESOURCES", 1, 320, 1,
         "ConditionID:319 \n CondtionType: 19 \n VersionID: 1 \n Player: 20 \n iActive: 1 \n"
         " nextid: 320 \n",
         ""},
    {"CONDITION_MOST_KILLS", 1, 321, 1,
         "ConditionID:320 \n ConditionID: 20 \n VersionID: 1 \n Player: 23 \n iActive: 1 \n"
         " nextid: 321 \n",
         ""},
    {"CONDITION_MOST_RESOURCES", 1, -1, 0,
         "ConditionID:321 \n CondtionType: 21 \n VersionID: 1 \n Player: 3 \n iActive: 0 \n"
         " nextid: -1 \n",
         ""},
    {"CONDITION_OPPONENTS", 1, 323, 1,
         "ConditionID:322 \n CondtionType: 22 \n VersionID: 1 \n Player: 6 \n NumOfOpponents: 13 \n"
         " iActive: 1 \n nextid: 323 \n",
         ""},
    {"CONDITION_RESEARCH", 1, 324, 1,
         "ConditionID:323 \n CondtionType: 23 \n VersionID: 1 \n iPlayer: 9 \n prResearch: 16 \n"
         " iActive: 1 \n nextid: 324 \n",
         ""},
    {"CONDITION_SCANNED", 1, -1, 1,
         "ConditionID:324 \n CondtionType: 24 \n VersionID: 1 \n iPlayer: 12 \n acUnit: \"Red 24\" \n"
         " iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_SPEECH_QUEUE_EMPTY", 1, 326, 1,
         "ConditionID:325 \n CondtionType: 25 \n VersionID: 1 \n iActive: 1 \n nextid: 326 \n",
         ""},
    {"CONDITION_SWITCH", 1, 327, 0,
         "ConditionID:326 \n CondtionType: 26 \n VersionID: 1 \n iSwitchLevel: 18 \n Switch: 2 \n"
         " bCond: 9 \n iActive: 0 \n nextid: 327 \n",
         ""},
    {"CONDITION_SWITCH_CAMPAIGN", 1, -1, 1,
         "ConditionID:327 \n CondtionType: 27 \n VersionID: 1 \n iSwitchLevel: 21 \n Switch: 5 \n"
         " bCond: 12 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_UI_EVENT", 1, 329, 1,
         "ConditionID:328 \n CondtionType: 28 \n VersionID: 1 \n iEvent: 24 \n iActive: 1 \n"
         " nextid: 329 \n",
         ""},
    {"CONDITION_ATTACK", 1, 330, 1,
         "ConditionID:329 \n CondtionType: 29 \n VersionID: 1 \n Unit: \"all\" \n Player: 11 \n"
         " iActive: 1 \n nextid: 330 \n",
         ""},
    {"CONDITION_BUILD", 1, -1, 1,
         "ConditionID:330 \n CondtionType: 30 \n VersionID: 1 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_CAMERADETACHED", 1, 332, 0,
         "ConditionID:331 \n CondtionType: 31 \n VersionID: 1 \n iActive: 0 \n nextid: 332 \n",
         ""},
    {"CONDITION_CAMERAROTATE", 1, 333, 1,
         "ConditionID:332 \n CondtionType: 32 \n VersionID: 1 \n fXRot: 13.5 \n fYRot: -20. \n"
         " iActive: 1 \n nextid: 333 \n",
         ""},
    {"CONDITION_CAMERAZOOM", 1, -1, 1,
         "ConditionID:333 \n CondtionType: 33 \n VersionID: 1 \n iView: 16 \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"CONDITION_GROUP_OF", 1, 335, 1,
         "ConditionID:334 \n CondtionType: 34 \n VersionID: 1 \n iShips: 19 \n acUnit: \"Red 34\" \n"
         " iActive: 1 \n nextid: 335 \n",
         ""},
    {"CONDITION_DOCTRINE", 1, 336, 1,
         "ConditionID:335 \n CondtionType: 35 \n VersionID: 1 \n Player: 22 \n Unit: \"Red 35\" \n"
         " iDoctrine: 5 \n iActive: 1 \n nextid: 336 \n",
         "ConditionID:335 \n CondtionType: 35 \n VersionID: 2 \n Player: 22 \n Unit: \"Red 35\" \n"
         " iDoctrine: 4 \n iActive: 1 \n nextid: 336 \n"},
    {"CONDITION_DOCTRINE", 2, 336, 1,
         "ConditionID:335 \n CondtionType: 35 \n VersionID: 2 \n Player: 22 \n Unit: \"Red 35\" \n"
         " iDoctrine: 5 \n iActive: 1 \n nextid: 336 \n",
         ""},
    {"CONDITION_LOOKAT_SHIP", 1, -1, 0,
         "ConditionID:336 \n CondtionType: 36 \n VersionID: 1 \n acUnit: \"all\" \n iActive: 0 \n"
         " nextid: -1 \n",
         ""},
    {"CONDITION_MISSION", 1, 338, 1,
         "ConditionID:337 \n CondtionType: 37 \n VersionID: 1 \n Player: 5 \n iMission: 12 \n"
         " Unit: \"all\" \n iTotal: 3 \n iActive: 1 \n nextid: 338 \n",
         ""},
    {"CONDITION_RESEARCHING", 1, 339, 1,
         "ConditionID:338 \n CondtionType: 38 \n VersionID: 1 \n iPlayer: 8 \n prResearch: 15 \n"
         " iActive: 1 \n nextid: 339 \n",
         ""},
    {"CONDITION_SELECTED_SHIPS", 1, -1, 1,
         "ConditionID:339 \n CondtionType: 39 \n VersionID: 1 \n iShips: 11 \n acUnit: \"Red 39\" \n"
         " iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_TOGGLEVIEW", 1, 341, 1,
         "ConditionID:340 \n CondtionType: 40 \n VersionID: 1 \n iView: 14 \n iActive: 1 \n"
         " nextid: 341 \n",
         ""},
    {"CONDITION_UI_ELEMENT", 1, 342, 0,
         "ConditionID:341 \n CondtionType: 41 \n VersionID: 1 \n iElement: 17 \n iState: 24 \n"
         " iActive: 0 \n nextid: 342 \n",
         ""},
    {"CONDITION_NAVON", 1, -1, 1,
         "ConditionID:342 \n CondtionType: 42 \n VersionID: 1 \n iActive: 1 \n nextid: -1 \n",
         ""},
    {"CONDITION_CANNOT_HARVEST", 1, 344, 1,
         "ConditionID:343 \n CondtionType: 43 \n VersionID: 1 \n Player: 23 \n iActive: 1 \n"
         " nextid: 344 \n",
         ""},
    {"CONDITION_DOCKED", 1, 345, 1,
         "ConditionID:344 \n ConditionID: 44 \n VersionID: 1 \n iMode: 3 \n acUnit: \"Red 44\" \n"
         " acTarget: \"all\" \n iActive: 1 \n nextid: 345 \n",
         ""},
    {"CONDITION_RANDOM", 1, -1, 1,
         "ConditionID:345 \n CondtionType: 45 \n VersionID: 1 \n Factor: 6.5 \n iActive: 1 \n"
         " nextid: -1 \n",
         ""},
    {"CONDITION_SCRIPT_TIME", 1, 347, 0,
         "ConditionID:346 \n CondtionType: 46 \n VersionID: 1 \n iTime: 9 \n iActive: 0 \n"
         " nextid: 347 \n",
         ""},
    {"CONDITION_TECHNOLOGY", 1, 348, 1,
         "ConditionID:347 \n CondtionType: 47 \n VersionID: 1 \n iPlayer: 12 \n iSize: 19 \n"
         " iType: 3 \n iActive: 1 \n nextid: 348 \n",
         ""},
};

// The trigger lists, registries, timers, switches and the out-of-sync flag are globals that the
// loaders fill, so each test begins and ends with them cleared. Tests that load several times
// repeat parts of this between their passes.
class ClassGoldens : public ::testing::Test {
protected:
    // Runs before each test, so a failure in one test does not change the starting state of the
    // next.
    void SetUp() override {
        vFreeAllTriggers();
        Timers_vReset();
        // The range notes are counted apart from the timers and need their own reset. The
        // crafted-block test expects exact totals of 1 and 2.
        Timers_vResetRangeNotes();
        // The flag is set by loading an older record and stays set until someone clears it, so it
        // must be down before a test can tell who raised it.
        bSaveOutOfSyncWarned = false;
    }
    // Frees what the last pass of a test left loaded, so that suites running later in the same
    // program do not find these triggers.
    void TearDown() override {
        vFreeAllTriggers();
        Timers_vReset();
    }
};

// Compares the type table with the golden table in both directions: each version from 1 to a
// class's current one needs a row, and a row may not name a higher version. Raising a class's
// version or adding a class makes this test fail until the rows are added.
TEST_F(ClassGoldens, EveryClassOfTheTableAndEachOfItsVersionsHasAGolden) {
    std::set<std::pair<std::string, int>> rows;
    // insert reports false when the pair is already there, so a copied row with an unchanged name
    // and version is caught here and does not silently count as coverage.
    for (const stcClassGolden& g : kGoldens) EXPECT_TRUE(rows.insert({g.pcName, g.iVersion}).second) << g.pcName;
    int classes = 0;
    // Actions and conditions are numbered separately, both from 0, so the table is walked twice
    // with its own lookup each time.
    for (bool condition : {false, true}) {
        for (int type = 0;; ++type) {
            const stcTriggerTypeInfo* info = condition ? pConditionTypeInfo(type) : pActionTypeInfo(type);
            // Type numbers are expected to run without gaps, and the first number without an entry
            // ends the walk. An entry behind a gap would not be visited; the class count at the
            // end shows that.
            if (!info) break;
            ++classes;
            // Versions count from 1. ACTION_BUILD_UNIT at version 2, for example, needs the rows 1
            // and 2.
            for (int version = 1; version <= info->iVersion; ++version)
                EXPECT_TRUE(rows.count({info->pcName, version})) << info->pcName << " version " << version;
            // A row for a version the table does not know would test nothing.
            for (const auto& row : rows) {
                // A row whose name is not in the table at all passes by here. The load test
                // catches it, as neither lookup by name then finds a type.
                if (row.first == info->pcName) {
                    EXPECT_LE(row.second, info->iVersion) << info->pcName;
                }
            }
        }
    }
    // 89 actions, types 0 to 88, and 48 conditions, types 0 to 47. The number has to be raised by
    // hand with each new class, which also guards against a walk that ends too early.
    EXPECT_EQ(classes, 137);
}

// Each golden goes through two rounds in both forms. The first loads the record as written in its
// version and expects today's record from saving. The second loads today's record and expects the
// same bytes back without a warning, so that saving and loading again changes nothing further.
TEST_F(ClassGoldens, EveryRecordLoadsAndReSavesByteIdenticallyInBothForms) {
    for (const stcClassGolden& g : kGoldens) {
        // Prints the row with any failure below; without it a message from the shared loop would
        // not tell which class is meant.
        SCOPED_TRACE(std::string(g.pcName) + " version " + std::to_string(g.iVersion));
        // The name is looked up among the actions first; a negative answer means it is none, and
        // the conditions are tried. The row itself does not say which kind it is.
        const int action = iFindActionType(g.pcName);
        const bool condition = action < 0;
        const int type = condition ? iFindConditionType(g.pcName) : action;
        // Must stop the test: the type goes straight to pNewAction or pNewCondition, and the
        // object they return is used without a check.
        ASSERT_GE(type, 0);
        // An older record may gain fields or have values changed on loading. ACTION_BUILD_UNIT
        // version 1 gains acBuildUnit "all", ACTION_SET_DOCTRINE version 1 turns Seconds 4 into 3,
        // and ACTION_UIEVENT version 1 turns iVertical 8 into 9. The version 2 rows with the same
        // 4 and 8 show that a current record is not changed that way.
        const std::string current = *g.pcCurrent ? g.pcCurrent : g.pcText;
        // Derived from the golden text and not by saving, so that a class that writes a wrong
        // value in its compact form cannot confirm itself.
        const std::string currentCompact = sCompactOf(current);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            // Both forms hold the values of the row's own version, so the compact reader too has
            // to cope with the fields an older version lacks.
            const std::string bytes = compact ? sCompactOf(g.pcText) : std::string(g.pcText);
            // Declared inside the loop so that each pass starts with null pointers and deletes its
            // own object.
            stcLoaded o;
            std::string why;
            // Cleared for each load, or the warning of one older record would be counted against
            // the rows after it.
            bSaveOutOfSyncWarned = false;
            // Stops the test on a refused record, since the checks below read the object's fields.
            ASSERT_TRUE(bLoadRecord(compact, bytes, condition, type, o, why)) << why;
            EXPECT_EQ(bSaveOutOfSyncWarned, *g.pcCurrent != 0) << "an older record, and only that, warns";
            // Read from the object itself and not from the saved bytes: a class that exchanged two
            // fields on loading and again on saving would still give identical bytes.
            EXPECT_EQ(o.pAction ? o.pAction->nextid : o.pCondition->nextid, g.iNextId);
            // ACTION_MAKE_GROUP has no iActive in its record, so its expected 1 does not come from
            // the stream. The rows with 0 prove that the other value is really read.
            EXPECT_EQ(o.pAction ? o.pAction->iActive : o.pCondition->iActive, g.iActive);
            // Text and compact form are saved from the same object one after the other, so this
            // also needs vSave to leave the object unchanged.
            EXPECT_EQ(sSaved(false, o.pAction, o.pCondition), current);
            // A class whose text writer and compact writer differ in order or in number type fails
            // here, even when the text above is right.
            EXPECT_EQ(sSaved(true, o.pAction, o.pCondition), currentCompact);
        }
        // The record of today reads back to the same bytes in both forms.
        for (bool compact : {false, true}) {
            stcLoaded o;
            std::string why;
            // Today's record must not raise the warning, and the round before may have done so.
            bSaveOutOfSyncWarned = false;
            // Loads the expected bytes, not those just saved, so a difference in the first round
            // does not carry over into this one.
            ASSERT_TRUE(bLoadRecord(compact, compact ? currentCompact : current, condition, type, o, why)) << why;
            EXPECT_FALSE(bSaveOutOfSyncWarned);
            // Saved in the form it was loaded from; the crossing from one form to the other is
            // covered by the first round.
            EXPECT_EQ(sSaved(compact, o.pAction, o.pCondition), compact ? currentCompact : current);
        }
    }
}

// --- Whole blocks ---------------------------------------------------------------------------------------

// A block's head of the version: campaign switch i is 3i - 1 (version 4 on),
// switch i is i % 5, timer i ends at 7000 + i, armed when i is odd, paused
// (version 3 on) when i is a multiple of 3.
std::string sHead(int version) {
    // Builds the head as the block saver writes it, down to the blanks, because the block test
    // compares the saved text with it byte by byte. The version stands alone on the first line,
    // without a label.
    std::string t = std::to_string(version) + "\n";
    // Gives -1, 2, 5 and so on. The first value is negative, so the sign has to survive both
    // forms.
    if (version >= 4)
        for (int i = 0; i < kCampaignSwitches; ++i) t += " CampaignSwitch: " + std::to_string(3 * i - 1) + " \n";
    // Switches and timers are interleaved under one index, not written as two lists. For i = 9 the
    // entries are switch 4, timer 7009, started 1 and, from version 3 on, paused 1.
    for (int i = 0; i < kScriptTimers; ++i) {
        t += " Switch: " + std::to_string(i % 5) + " \n";
        t += " lTimer: " + std::to_string(7000 + i) + " \n";
        t += " flag_start_timer: " + std::to_string(i % 2) + " \n";
        // The comparison is a bool, which std::to_string prints as 1 or 0, the way the flag is
        // saved.
        if (version >= 3) t += " flag_pause_timer: " + std::to_string(i % 3 == 0) + " \n";
    }
    // Ends where the quoted CONDITIONS heading follows, so kBlockObjects can be appended as it is.
    return t;
}

// Two scenario triggers and a script trigger over five objects; the second
// trigger's chains are out of registry order and the script trigger has no
// conditions.
const char* const kBlockObjects =
    "\"CONDITIONS:\" \n NumberOfConditions: 3 \n"
    " Name: \"CONDITION_COUNTDOWN_TIMER\" \nConditionID:4 \n ConditionID: 11 \n VersionID: 1 \n iTimer: 3 \n"
    " iActive: 1 \n nextid: -1 \n"
    " Name: \"CONDITION_SWITCH\" \nConditionID:2 \n CondtionType: 26 \n VersionID: 1 \n iSwitchLevel: 1 \n"
    " Switch: 4 \n bCond: 0 \n iActive: 1 \n nextid: 4 \n"
    " Name: \"CONDITION_ALWAYS\" \nConditionID:9 \n CondtionType: 1 \n VersionID: 1 \n iActive: 0 \n nextid: -1 \n"
    "\"ACTIONS:\" \n NumberOfActions: 3 \n"
    " Name: \"ACTION_SET_SWITCH_CAMPAIGN\" \nActionID:1 \n ActionType: 63 \n VersionID: 1 \n iSwitchLevel: 5 \n"
    " Switch: 9 \n iActive: 1 \n nextid: -1 \n"
    " Name: \"ACTION_DEFEAT\" \nActionID:6 \n ActionType: 13 \n VersionID: 1 \n iActive: 1 \n nextid: 1 \n"
    " Name: \"ACTION_PRESERVE\" \nActionID:3 \n ActionType: 39 \n VersionID: 1 \n iActive: 1 \n nextid: -1 \n"
    "\"TRIGGERS:\" \n NumberOfTriggers: 2 \n"
    " VersionID: 2 \n acDescription: \"Lose when the timer runs out\" \n acLabel: \"timer\" \n Disabled: 0 \n"
    " players: 8 \nPlayer: 1 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 1 \n"
    " ConditionID: 2 \n ActionID: 6 \n"
    " VersionID: 2 \n acDescription: \"\" \n acLabel: \"idle\" \n Disabled: 1 \n"
    " players: 8 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \n"
    " ConditionID: 9 \n ActionID: -1 \n"
    "\"SCRIPTTRIGGERS:\" \n NumberOfTriggers: 1 \n"
    " VersionID: 2 \n acDescription: \"\" \n acLabel: \"movie\" \n Disabled: 0 \n"
    " players: 8 \nPlayer: 1 \nPlayer: 1 \nPlayer: 1 \nPlayer: 1 \nPlayer: 1 \nPlayer: 1 \nPlayer: 1 \nPlayer: 1 \n"
    " ConditionID: -1 \n ActionID: 3 \n";

// Feeds a whole block to the loader, which fills the global lists, registries, timers and
// switches; callers check those afterwards. The caller also decides what is loaded beforehand, as
// nothing is freed here: the attack watch test depends on the earlier block still being there.
bool bLoadBlockBytes(bool compact, const std::string& bytes, std::string* why = nullptr) {
    cssStream s(16);
    // Opened with the same flags as in sSavedBlock, so bytes saved there could be loaded here.
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, bytes.data(), bytes.size(), STREAM_SEPARATORS);
    // Both the loader's answer and the stream's state count, so a failed read that the loader did
    // not report is still a refusal.
    const bool read = bLoadTriggerBlock(s) && !s.bFailed();
    // Optional, for callers that only need to know whether the block was taken.
    if (why) *why = s.pcFailure();
    return read;
}

// Saves whatever is loaded at the moment; there is no parameter for it, so the result depends on
// the last block that was accepted and on the timers and switches.
std::string sSavedBlock(bool compact) {
    cssStream s(1 << 16);
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    vSaveTriggerBlock(s);
    std::string t(s.pcGetData() ? s.pcGetData() : "", size_t(s.iGetLength()));
    // As for single records, only the text form loses its zeros at the end; in the compact form
    // they may belong to a value.
    if (!compact)
        while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

// The same objects follow a head of version 2, 3 or 4. Each block must load, have its chains tied
// together by id, and save as version 4. The lists are checked by hand as well, because saving
// writes ids, and a chain linked to the wrong object needs to show by what it points to.
TEST_F(ClassGoldens, BlocksOfEachVersionLoadRelinkAndSaveAsTheCurrentOne) {
    for (int version : {2, 3, 4}) {
        for (bool compact : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (compact ? " compact" : " text"));
            // Six passes share the globals. Clearing them first makes sure that what is checked
            // came from this pass's block.
            vFreeAllTriggers();
            Timers_vReset();
            // What an older block lacks stays as it was.
            for (int i = 0; i < kCampaignSwitches; ++i) CampaignSwitch[i] = 3 * i - 1;
            // A version 2 block carries no pause flags, yet the expected version 4 text has them.
            // They are set beforehand to the values of sHead, and the reset above must come first
            // or it would wipe them.
            for (int i = 0; i < kScriptTimers; ++i) flag_pause_timer[i] = i % 3 == 0;
            // Reset for each pass, as the passes for versions 2 and 3 leave it set.
            bSaveOutOfSyncWarned = false;
            const std::string text = sHead(version) + kBlockObjects;
            std::string why;
            ASSERT_TRUE(bLoadBlockBytes(compact, compact ? sCompactOf(text) : text, &why)) << why;
            // The objects are the same in all passes and already in their current versions, so the
            // version of the block itself makes the difference.
            EXPECT_EQ(bSaveOutOfSyncWarned, version != 4);
            // By the rules of sHead: 13 % 5 is 3, timer 99 ends at 7000 + 99, and timer 1 is odd
            // and so started. These are values a plain reset would hardly leave behind.
            EXPECT_EQ(Switch[13], 3);
            EXPECT_EQ(lTimer[99], 7099);
            EXPECT_EQ(flag_start_timer[1], 1);
            // These two must stop the test, because the lists are followed without a null check
            // from here on.
            ASSERT_EQ(iCountNodes(TriggerList), 2);
            ASSERT_EQ(iCountNodes(ScriptTriggerList), 1);
            const auto* first = static_cast<const stcTrigger*>(TriggerList->pData);
            EXPECT_STREQ(first->acDescription, "Lose when the timer runs out");
            // The last of the eight owner flags; it is 1 while the six before it are 0, so a list
            // read one place off would show.
            EXPECT_EQ(first->Player[7], 1);
            // The first trigger names condition 2, whose nextid is 4. Condition 4 stands before
            // condition 2 in the block, so the link can only be right if it is made by id once the
            // objects are known, not by the order of reading.
            ASSERT_NE(first->pConditions->pNext, nullptr);
            EXPECT_EQ(first->pConditions->pNext->ConditionID, 4);
            // Action 6 is followed by action 1, which also stands earlier in the block than the
            // one that points to it.
            EXPECT_EQ(first->pActions->pNext->ActionType, ACTION_SET_SWITCH_CAMPAIGN);
            const auto* idle = static_cast<const stcTrigger*>(TriggerList->pNext->pData);
            EXPECT_EQ(idle->Disabled, 1);
            // An id of -1 in a trigger means an empty chain and must give a null pointer, not an
            // error. The script trigger below has the same for its conditions.
            EXPECT_EQ(idle->pActions, nullptr);
            // Condition 9 is saved inactive and stays so after loading.
            EXPECT_EQ(idle->pConditions->iActive, 0);
            EXPECT_EQ(static_cast<const stcTrigger*>(ScriptTriggerList->pData)->pConditions, nullptr);
            // Saved today: version 4 with every head value, the objects as read.
            const std::string current = sHead(4) + kBlockObjects;
            EXPECT_EQ(sSavedBlock(false), current);
            // The compact block is again compared with one derived from the text, not with the
            // bytes that were loaded.
            EXPECT_EQ(sSavedBlock(true), sCompactOf(current));
        }
    }
}

// --- Crafted blocks -------------------------------------------------------------------------------------

std::string sCrafted(const std::string& from, const std::string& to) {
    // Starts from a valid current block, so that the one replaced piece is the reason for whatever
    // the loader does.
    std::string t = sHead(4) + kBlockObjects;
    // Finds the first match only. A pattern has to be long enough to hit the right place: "
    // players: 8 \nPlayer: 0 " skips the first trigger, whose first flag is 1, and hits the
    // second.
    const size_t at = t.find(from);
    // Fails the calling test when the pattern is no longer in the block. Otherwise a change to
    // kBlockObjects would turn a crafted case into the plain valid block.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
}

// UNIT IS ATTACKED conditions join their watches while they are read: a
// block refused after one leaves the watches as they were, pending attacks
// included, in either form.
TEST_F(ClassGoldens, ARefusedBlockLeavesTheAttackWatchesAsTheyWere) {
    // Takes the place of condition 9 and keeps its id, so the second trigger still finds its chain
    // and the block loads.
    const std::string attack =
        " Name: \"CONDITION_ATTACK\" \nConditionID:9 \n CondtionType: 29 \n VersionID: 1 \n Unit: \"all\" \n"
        " Player: 1 \n iActive: 0 \n nextid: -1 \n";
    // Kept as text for both passes; the compact pass derives its bytes from it, and the broken
    // block is cut from it too.
    std::string text = sCrafted(" Name: \"CONDITION_ALWAYS\" \nConditionID:9 \n CondtionType: 1 \n VersionID: 1 \n"
                                " iActive: 0 \n nextid: -1 \n",
                                attack);
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        vFreeAllTriggers();
        // The watches belong to the runner and not to the trigger lists, so they are ended
        // separately; the count of 1 below depends on it.
        Runner_vEndWorld();
        ASSERT_TRUE(bLoadBlockBytes(compact, compact ? sCompactOf(text) : text));
        // The condition is saved with iActive 0, so a watch is joined by being read and not by
        // being active.
        ASSERT_EQ(Runner_CopyAttackWatches().size(), 1u);
        // A mark that the block does not carry. If the refused load dropped the watch and made a
        // new one from the data, the 2 would be gone.
        static_cast<stcAttackWatch*>(AttackWatchList->ppData[0])->iPending = 2;
        // Keeps the conditions and actions whole and breaks only the trigger count, so the attack
        // condition is read and has joined its watch before the loader refuses the block.
        const std::string broken = text.substr(0, text.find("\"TRIGGERS:\"")) + "\"TRIGGERS:\" \n NumberOfTriggers: -3 \n";
        // The first block is still loaded here, on purpose: its watch is the one that must
        // survive.
        EXPECT_FALSE(bLoadBlockBytes(compact, compact ? sCompactOf(broken) : broken));
        // A copy taken after the refusal, so the checks do not hold on to entries of the runner's
        // own list.
        const std::vector<stcAttackWatch> after = Runner_CopyAttackWatches();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_STREQ(after[0].acUnit, "all");
        // Reading the broken block joins the same unit and player a second time. A count of 1
        // shows that this second join was taken back and the first was not.
        EXPECT_EQ(after[0].iCount, 1);
        EXPECT_EQ(after[0].iPending, 2);
        EXPECT_EQ(after[0].iPlayer, 1);
    }
    // Also ends the runner's watches, which TearDown does not do.
    vFreeAllTriggers();
    Runner_vEndWorld();
}

// A unit name longer than its field is cut to the field, and the scenario
// keeps its triggers; other texts too long for their place still refuse.
TEST_F(ClassGoldens, ALongUnitNameIsCutAndTheBlockLoads) {
    // 40 characters have to be more than the Unit field holds. If the field grows past that, this
    // length must grow too, or nothing is cut and the test shows nothing.
    const std::string name(40, 'u');
    // Again put in place of condition 9, so that the second trigger, which names condition 9,
    // leads straight to it.
    const std::string text = sCrafted(
        " Name: \"CONDITION_ALWAYS\" \nConditionID:9 \n CondtionType: 1 \n VersionID: 1 \n iActive: 0 \n nextid: -1 \n",
        " Name: \"CONDITION_ATTACK\" \nConditionID:9 \n CondtionType: 29 \n VersionID: 1 \n Unit: \"" + name +
            "\" \n Player: 1 \n iActive: 0 \n nextid: -1 \n");
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        // Frees the triggers of the pass before, so the lists followed below belong to this load.
        vFreeAllTriggers();
        Runner_vEndWorld();
        std::string why;
        ASSERT_TRUE(bLoadBlockBytes(compact, compact ? sCompactOf(text) : text, &why)) << why;
        // The second trigger in the list, the one labelled idle, whose chain starts at condition
        // 9.
        const auto* kept = static_cast<const stcTrigger*>(TriggerList->pNext->pData);
        // The cast is right because the block names CONDITION_ATTACK for id 9; a different class
        // in that place would need a different cast.
        const auto* attack = static_cast<const cssAttackCondition*>(kept->pConditions);
        // The field keeps one byte for its terminator, so the cut name is one character shorter
        // than the field.
        EXPECT_EQ(std::string(attack->Unit), name.substr(0, sizeof attack->Unit - 1));
        EXPECT_EQ(attack->Player, 1);  // what follows the cut name is read in its place
        // All three conditions of the block are registered, so cutting the name did not cost the
        // object or those around it.
        EXPECT_EQ(ConditionRegistry.iCount(), 3);
    }
    vFreeAllTriggers();
    Runner_vEndWorld();
}

// What the stream and the loader must refuse, or take and clamp when used:
// each crafted block in both forms (the compact one derived from the text).
TEST_F(ClassGoldens, CraftedBlocksAreRefusedOrClampedWithAMessage) {
    // A block and what must become of it. bCompactToo is false where the fault lies in the labels
    // or words of the text form, which sCompactOf drops.
    struct Case {
        const char* pcName;
        std::string sText;
        const char* pcWhy;  // part of the refusal; null: the block loads
        bool bCompactToo;   // the compact form carries the same fault
    };
    // Kept apart for the rows that cut a block short; the others get their head through sCrafted.
    const std::string head = sHead(4);
    // The chain rows rely on the first trigger's actions, 6 then 1. Giving action 1 the nextid 6
    // closes the circle 6, 1, 6, and letting the script trigger start at action 1 puts that action
    // in two chains. The rows with a null reason expect the block to load.
    const Case cases[] = {
        {"a huge condition count", sCrafted("NumberOfConditions: 3", "NumberOfConditions: 2147483647"), "cannot be",
         true},
        {"a negative action count", sCrafted("NumberOfActions: 3", "NumberOfActions: -1"), "cannot be", true},
        {"a huge trigger count", sCrafted("\"TRIGGERS:\" \n NumberOfTriggers: 2", "\"TRIGGERS:\" \n NumberOfTriggers: 300000"),
         "cannot be", true},
        {"a negative owner count", sCrafted(" players: 8 \nPlayer: 0 ", " players: -8 \nPlayer: 0 "), "owner flags", true},
        {"an unterminated description", head + std::string(kBlockObjects).substr(0, std::string(kBlockObjects).find("Lose") + 4),
         "", true},
        {"an unterminated type name", head + "\"CONDITIONS:\" \n NumberOfConditions: 1 \n Name: \"CONDITION_SWI", "",
         true},
        {"a description longer than its field",
         sCrafted("Lose when the timer runs out", std::string(300, 'd')), "longer", true},
        {"a chain that comes back to itself", sCrafted("Switch: 9 \n iActive: 1 \n nextid: -1", "Switch: 9 \n iActive: 1 \n nextid: 6"),
         "comes back", true},
        {"an object in two chains", sCrafted(" ConditionID: -1 \n ActionID: 3 \n", " ConditionID: -1 \n ActionID: 1 \n"),
         "another chain", true},
        {"an unknown class name", sCrafted("\"ACTION_DEFEAT\"", "\"ACTION_SURRENDER\""), "names no", true},
        {"a class name climbing out with ..", sCrafted("\"ACTION_DEFEAT\"", "\"..\\\\ACTION_DEFEAT\""), "names no", true},
        {"a record that does not fit its class", sCrafted("\"ACTION_DEFEAT\"", "\"ACTION_PLAY_MUSIC\""), "iRace",
         false},
        {"the head cut short", head.substr(0, head.size() / 3), "", true},
        {"a word where a number stands", sCrafted(" lTimer: 7042 ", " lTimer: soon "), "", false},
        // Taken as saved; the number is clamped where it is used.
        {"timer 100", sCrafted(" iTimer: 3 ", " iTimer: 100 "), nullptr, true},
        {"switch -1", sCrafted("iSwitchLevel: 1 \n Switch: 4 ", "iSwitchLevel: 1 \n Switch: -1 "), nullptr, true},
    };
    for (const Case& c : cases) {
        for (bool compact : {false, true}) {
            // For the timer that reads "soon", sCompactOf would take the word for a label and
            // write nothing, which leaves a block with a missing value and not with a wrong one.
            if (compact && !c.bCompactToo) continue;
            SCOPED_TRACE(std::string(c.pcName) + (compact ? " (compact)" : " (text)"));
            vFreeAllTriggers();
            Timers_vReset();
            // The head of the crafted blocks gives switch 0 the value 0. A 42 that is still there
            // after a refusal shows that the head's values were not put in place before the rest
            // of the block was accepted.
            Switch[0] = 42;
            std::string why;
            // The reason is collected for each load, and printed when a block that should load
            // does not.
            const bool loaded = bLoadBlockBytes(compact, compact ? sCompactOf(c.sText) : c.sText, &why);
            if (c.pcWhy) {
                EXPECT_FALSE(loaded);
                EXPECT_FALSE(why.empty());
                // Only a part of the message is asked for, so its wording can change around that
                // part without touching the table.
                EXPECT_NE(why.find(c.pcWhy), std::string::npos) << why;
                EXPECT_EQ(Switch[0], 42) << "a refused block takes nothing of its head";
                // The lists were emptied before the load, so they must still be null: a refusal
                // may not leave the triggers read so far.
                EXPECT_EQ(TriggerList, nullptr);
                EXPECT_EQ(ScriptTriggerList, nullptr);
                // Objects read before the fault was met have to be taken out of the registries
                // again. With the circle or the shared action, for instance, the whole object
                // lists precede the triggers that reveal the fault.
                EXPECT_EQ(ConditionRegistry.iCount(), 0);
                EXPECT_EQ(ActionRegistry.iCount(), 0);
            } else {
                EXPECT_TRUE(loaded) << why;
            }
        }
    }
    // The two numbers out of range are kept as saved and touch nothing when used, with one note each.
    vFreeAllTriggers();
    Timers_vReset();
    // Starts the count at zero, as the loads above are not part of what is measured here.
    Timers_vResetRangeNotes();
    ASSERT_TRUE(bLoadBlockBytes(false, sCrafted(" iTimer: 3 ", " iTimer: 100 ")));
    // The first trigger's chain is the switch condition 2 and then the timer condition 4, so pNext
    // leads to the timer.
    const auto* timer = static_cast<const cssTimerCondition*>(
        static_cast<const stcTrigger*>(TriggerList->pData)->pConditions->pNext);
    // The number is kept as it was saved, so saving again would not alter the scenario.
    EXPECT_EQ(timer->iTimer, 100);
    // Player 0 is the only owner; the initializer sets the remaining entries to 0.
    const int owners[kTriggerPlayers] = {1};
    // Evaluating is not a const method, hence the cast. A timer number out of range has to give
    // false and must not count as a timer that has run out.
    EXPECT_FALSE(const_cast<cssTimerCondition*>(timer)->bEvaluate(owners));
    EXPECT_EQ(Timers_iRangeNotes(), 1);
    // The notes are not reset here, so the next one raises the total from 1 to 2.
    vFreeAllTriggers();
    ASSERT_TRUE(bLoadBlockBytes(false, sCrafted("iSwitchLevel: 1 \n Switch: 4 ", "iSwitchLevel: 1 \n Switch: -1 ")));
    // Here the switch condition itself is wanted, the first in the chain.
    auto* below = static_cast<cssSwitchCondition*>(static_cast<const stcTrigger*>(TriggerList->pData)->pConditions);
    EXPECT_EQ(below->Switch, -1);
    // Holds a copy of all switches. There are as many of them as timers, and the copy relies on
    // their being 32-bit numbers, as its own size is used for both the copy and the comparison.
    int32_t before[kScriptTimers];
    std::memcpy(before, Switch, sizeof before);
    // The condition is saved with bCond 0 and still has to be false for a switch that does not
    // exist.
    EXPECT_FALSE(below->bEvaluate(owners));
    // Evaluating may not write to a switch either, for example to one that a clamped -1 would land
    // on.
    EXPECT_EQ(std::memcmp(before, Switch, sizeof before), 0);
    // One note for the timer and one for the switch; loading the two numbers added none.
    EXPECT_EQ(Timers_iRangeNotes(), 2);
}

}  // namespace
