/*
 * Turns a game event into sounds, a voice alert and a line of text for one player. iPostEvent
 * drives it: the type gives a kind, EventSound picks the waves from the default sounds or the
 * unit's own rows, vPlaySound and vPlayVoiceAlert play them, and iAddRecord builds and stores the
 * text. iPostText goes straight to iAddRecord and makes no sound. Both share the players' line
 * lists, newest line first; the frames of the last posts, which iPostEvent stamps at its end,
 * decide what is a repeat. Clocks, players and audio are reached through the host.
 */
#include "game/players/gameevents.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/bodies/body.h"
#include "game/bodies/playertable.h"
#include "game/bodies/playerview.h"
#include "game/bodies/simulation.h"
#include "game/foundation/language.h"
#include "game/foundation/ticks.h"
#include "game/players/defaultsounds.h"
#include "game/shell/audio/hum.h"
#include "game/shell/audio/music.h"
#include "game/shell/audio/sound.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/config/runstate.h"
#include "game/tables/records.h"
#include "platform/time/time.h"

namespace {

// The frames within which a repeated voice alert stays silent, and within
// which another "Under Attack!" of the same owner makes no line.
constexpr int kVoiceRepeatFrames = 100;
constexpr int kUnderAttackFrames = 1500;
constexpr int kCloakDisruptedFrames = 100;

constexpr int kEventUnderAttack = 38;
constexpr int kEventReportToSpy = 42;
constexpr int kEventReportToVictim = 43;
constexpr int kEventGameLoaded = 50;
constexpr int kEventGameSaved = 51;
constexpr int kEventCloakDisrupted = 62;

// A body's class for the sound tables: 0 fighter, 1 any other, 2 capital.
int iSoundClass(const cssBodyTransform* body) {
    // A missing body, unit type or frame reads as -1 and so falls into class 1, the middle entry
    // of each group of three.
    const cssUnitType* type = body ? body->pUnitType : nullptr;
    const int unitClass = type && type->pFrame ? type->pFrame->iType : -1;
    return unitClass == SHIP_FIGHTER ? 0 : unitClass == SHIP_CAPITAL ? 2 : 1;
}

// The body's own race wins; a negative one means the owner's race is asked for. A null body gives
// -1, which the sound table answers with its silent default, so the callers need no test of their
// own.
int iSoundRace(const cssBodyTransform* body) {
    if (!body) return -1;
    if (body->iRaceId >= 0) return body->iRaceId;
    return Players_GameEventsHost().iPlayerRace(body->iOwner);
}

// 0 blaster, 1 beam, 2 missile, -1 any other kind or none.
int iProjectileKind(const cssBodyTransform* projectile) {
    if (!projectile) return -1;
    switch (projectile->iTransformType) {
        case TRANSFORMTYPE_BLASTER: return 0;
        case TRANSFORMTYPE_BEAM: return 1;
        case TRANSFORMTYPE_MISSILE: return 2;
        default: return -1;
    }
}

const cssEngineStats* pEngineOf(const cssBodyTransform* body) {
    return body && body->pUnitType ? body->pUnitType->pEngine : nullptr;
}

// A translated pattern with its first `token` ("%s", "%d") replaced by the
// value; nothing else of the pattern is read as a format, so a language
// file cannot steer the formatting.
void vFillIn(char* buffer, int size, const char* pattern, const char* token, const std::string& value) {
    std::string text = pattern;
    // The pattern is searched once, before the value goes in, so a name that itself contains "%s"
    // stays plain text. A pattern without the token is shown as it stands.
    if (const size_t at = text.find(token); at != std::string::npos) text.replace(at, std::strlen(token), value);
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

// The key of a race into a sound: a key whose id is -1 falls back to the
// race's "Missing Sound" with all parameters 1.0.
void vFromKey(int race, int key, int& sound, float (&params)[3]) {
    const stcDefaultSounds& table = DefaultSounds();
    const stcDefaultSound& entry = table.rGet(race, key);
    if (entry.iSound >= 0) {
        sound = entry.iSound;
        std::copy(entry.afParam, entry.afParam + 3, params);
        return;
    }
    // A race out of range gets -1 from this lookup as well, and vPlaySound skips a negative id.
    sound = table.rGet(race, DS_MISSING_SOUND).iSound;
    std::fill(params, params + 3, 1.0f);
}

// The running sound of a body's unit type (its engine's wave); -1 without.
void vRunningSound(const cssBodyTransform* body, int& sound, float (&params)[3]) {
    // Without an engine row neither output is touched, so the caller's starting values stand. With
    // one, only the first parameter is set.
    if (const cssEngineStats* engine = pEngineOf(body)) {
        sound = engine->iWave;
        params[0] = engine->fSndRadFactor;
    }
}

}  // namespace

// --- The type table ----------------------------------------------------------------------

int cssGameEvents::iKindOf(int type) {
    // Indexed by type, 0 to 13. From 14 on whole ranges share one kind, so a change to the
    // numbering has to touch both this table and the limits below.
    static constexpr int kCombatKinds[14] = {
        EVENTKIND_POSITIONAL, EVENTKIND_POSITIONAL, EVENTKIND_ATTACH,     EVENTKIND_POSITIONAL, EVENTKIND_POSITIONAL,
        EVENTKIND_ATTACH,     EVENTKIND_DETACH,     EVENTKIND_ATTACH,     EVENTKIND_DETACH,     EVENTKIND_POSITIONAL,
        EVENTKIND_POSITIONAL, EVENTKIND_POSITIONAL, EVENTKIND_POSITIONAL, EVENTKIND_ATTACH_MAIN,
    };
    if (type < 0 || type >= kEventTypes) return -1;
    if (type < 14) return kCombatKinds[type];
    if (type < 48) return EVENTKIND_VOICE;
    if (type < 50) return EVENTKIND_INTERFACE;
    return EVENTKIND_TEXT;
}

// Type 14 is row 0, type 38 is row 24 and type 47 is row 33, the last one.
int cssGameEvents::iVoiceRow(int type) { return type >= 14 && type < 48 ? type - 14 : -1; }

// Chooses the sounds without playing them. In vPlaySound the second sound is the one attached or
// detached, while the main one is played once or, for the attach-main kind, attached. A negative
// id is skipped there.
stcEventSound cssGameEvents::EventSound(int type, cssBodyTransform* body, cssBodyTransform* other,
                                        cssBodyTransform* projectile, int value) const {
    stcEventSound s;
    // Hits and waves sound by the body hit; everything else by its own body.
    const bool byOther = type == 0 || type == 1 || type == 3;
    cssBodyTransform* carrier = byOther ? other : body;
    const int race = iSoundRace(carrier);
    const int cls = iSoundClass(carrier);
    const int shot = iProjectileKind(projectile);
    const int bodyKind = body ? body->iTransformType : -1;
    switch (type) {
        // For a known projectile kind the key is the base, plus 3 for each kind, plus the class: a
        // missile (2) on a capital ship (2) gives 1 + 3 * 2 + 2 = 9, the last hull impact key.
        case 0:  // hull impact
            vFromKey(race, shot < 0 ? cls : DS_FGT_BLASTER_HULL_IMPACT + 3 * shot + cls, s.iMain, s.afMain);
            break;
        // The class serves as the size of the wave: keys 10, 11 and 12 for classes 0, 1 and 2.
        case 1:  // explosion wave
            vFromKey(race, DS_SHIP_EXPLODE_WAVE_SMALL + cls, s.iMain, s.afMain);
            break;
        case 2: {  // weapon fire: the firing body's mount
            // For this type value is the index of the weapon slot. An index out of range or an
            // empty slot gives no weapon, and the race's "Missing Sound" is used with the
            // parameters left at their starting values.
            cssBodyTransform* firing = other ? other : body;
            const cssUnitType* unitType = firing ? firing->pUnitType : nullptr;
            const cssWeaponStats* weapon =
                unitType && value >= 0 && value < kWeaponSlots ? unitType->aWeaponSlots[value].pWeapon : nullptr;
            if (weapon) {
                s.iMain = weapon->iWave;
                s.afMain[0] = weapon->fWaveIntensity;
                s.iSecond = weapon->iStartWave;
                s.afSecond[0] = weapon->fStartWaveIntensity;
            } else {
                s.iMain = DefaultSounds().rGet(iSoundRace(firing), DS_MISSING_SOUND).iSound;
            }
            break;
        }
        case 3: {  // shield hit
            // A ship as the body or as the projectile means a collision, which has one key for all
            // classes. Otherwise the keys are counted as for the hull: a beam (1) on class 1 gives
            // 13 + 3 + 1 = 17.
            const bool ship = bodyKind == TRANSFORMTYPE_SHIP ||
                              (projectile && projectile->iTransformType == TRANSFORMTYPE_SHIP);
            const int key = ship ? DS_SHIELD_COLLISION : shot < 0 ? cls : DS_FGT_BLASTER_SHIELD_HIT + 3 * shot + cls;
            vFromKey(race, key, s.iMain, s.afMain);
            break;
        }
        case 4: vFromKey(race, DS_CLOAKING, s.iMain, s.afMain); break;
        case 5:  // a loop starts
            // Only the portal sets both sounds, one played once for the opening and one that is
            // attached. The other bodies set just the attached one.
            if (bodyKind == TRANSFORMTYPE_PORTAL) {
                vFromKey(race, DS_PORTAL_OPENS, s.iMain, s.afMain);
                vFromKey(race, DS_PORTAL_LOOP, s.iSecond, s.afSecond);
            } else if (bodyKind == TRANSFORMTYPE_SCANNER) {
                vFromKey(race, DS_SCANNING, s.iSecond, s.afSecond);
            } else if (bodyKind == TRANSFORMTYPE_TRACTOR) {
                vFromKey(race, DS_TOWING_START, s.iSecond, s.afSecond);
            } else {
                vRunningSound(body, s.iSecond, s.afSecond);
            }
            break;
        case 6:  // a loop stops
            if (bodyKind == TRANSFORMTYPE_PORTAL) break;
            if (bodyKind == TRANSFORMTYPE_SCANNER)
                vFromKey(race, DS_SCANNING_END, s.iSecond, s.afSecond);
            else if (bodyKind == TRANSFORMTYPE_TRACTOR)
                vFromKey(race, DS_TOWING_END, s.iSecond, s.afSecond);
            else
                vRunningSound(body, s.iSecond, s.afSecond);
            break;
        case 7:    // the body's own start sound, its running sound second
        case 8: {  // the body's own stop sound
            // Start and stop name the same running wave as their second sound, so type 8 detaches
            // what type 7 attached; only the main sound differs. Without an engine row there is
            // nothing to attach, and "Missing Sound" is played instead.
            if (const cssEngineStats* engine = pEngineOf(body)) {
                s.iMain = type == 7 ? engine->iStartWave : engine->iEndWave;
                s.afMain[0] = type == 7 ? engine->fStartWaveIntensity : engine->fEndWaveIntensity;
                vRunningSound(body, s.iSecond, s.afSecond);
            } else {
                s.iMain = DefaultSounds().rGet(race, DS_MISSING_SOUND).iSound;
            }
            break;
        }
        case 9: vFromKey(race, DS_DISABLED, s.iMain, s.afMain); break;
        case 10: vFromKey(race, DS_POD_DEPLOYMENT, s.iMain, s.afMain); break;
        case 11: vFromKey(race, DS_POD_REATTACH, s.iMain, s.afMain); break;
        // The portal exits stand in the reverse of the class order, so the class is subtracted: 32
        // for a fighter, 31 for class 1 and 30 for a capital ship.
        case 12: vFromKey(race, DS_PORTAL_FIGHTER_EXIT - cls, s.iMain, s.afMain); break;
        case 13: vFromKey(race, DS_CONSTRUCTION, s.iMain, s.afMain); break;
        default: break;
    }
    return s;
}

// --- The object ----------------------------------------------------------------------------

cssGameEvents::cssGameEvents() { vClear(); }

cssGameEvents::~cssGameEvents() = default;

int cssGameEvents::iLineCount(int player) const {
    return player >= 0 && player < kEventPlayers ? aiCount[player] : 0;
}

// The pointer leads into the list itself, so it must not be kept: the next line stored or removed
// shifts the entries under it.
const stcGameEvent* cssGameEvents::pLine(int player, int index) const {
    if (index < 0 || index >= iLineCount(player)) return nullptr;
    return &aLines[player][index];
}

// Zero stands for no post yet as well as for arguments out of range. The callers test for it
// before they compare frames, so a post made in frame 0 counts as none.
int cssGameEvents::iLastPost(int player, int type) const {
    if (player < 0 || player >= kEventPlayers || type < 0 || type >= kEventTypes) return 0;
    return aiLastPost[player][type];
}

// The last-post frames are forgotten together with the lines, so after a clear no quiet window is
// open.
void cssGameEvents::vClear() {
    for (auto& row : aiLastPost) std::fill(std::begin(row), std::end(row), 0);
    for (int p = 0; p < kEventPlayers; ++p) {
        for (stcGameEvent& line : aLines[p]) line = stcGameEvent();
        aiCount[p] = 0;
    }
}

void cssGameEvents::vReset() { vClear(); }

// The older lines move up by one and the freed slot is blanked, so the lines in use always run
// from 0 to the count without a hole.
void cssGameEvents::vRemoveEvent(int player, int index) {
    if (index < 0 || index >= iLineCount(player)) return;
    stcGameEvent* lines = aLines[player];
    for (int i = index; i + 1 < aiCount[player]; ++i) lines[i] = lines[i + 1];
    lines[--aiCount[player]] = stcGameEvent();
}

// Removes at most one line per player and call: the first expired one met from the newest end. The
// loop has to stop there because the removal shifts the lines under the index, so lines that run
// out together go over several calls. A line marked -1 is passed over.
void cssGameEvents::vExpireEvents() {
    const int now = Players_GameEventsHost().iUpdateCounter();
    for (int p = 0; p < kEventPlayers; ++p) {
        for (int i = 0; i < aiCount[p]; ++i) {
            const stcGameEvent& line = aLines[p][i];
            if (line.iUpdate != -1 && now - line.iUpdate > kEventExpiryTicks) {
                vRemoveEvent(p, i);
                break;
            }
        }
    }
}

// False means that no line is to be stored: an unknown type, a body that is needed but missing, or
// a repeat within the quiet window. The buffer is emptied first, so it holds a valid string even
// then; text that is too long is cut to the size.
bool cssGameEvents::bFormatEventText(int type, cssBodyTransform* body, int value, char* buffer, int size) {
    if (!buffer || size <= 0) return false;
    buffer[0] = 0;
    const auto put = [&](const char* text) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", Lang_GetString(text));
        return true;
    };
    const auto putGroup = [&](const char* format) {
        // Groups are counted from 0 in the code and from 1 on the screen, so value 0 gives "Group
        // 1 Created".
        vFillIn(buffer, size, Lang_GetString(format), "%d", std::to_string(value + 1));
        return true;
    };
    switch (type) {
        case 14: return put("Research Complete");
        case 15:
        case 16:
        case 17: {
            if (!body || !body->pUnitType) return false;
            std::snprintf(buffer, static_cast<size_t>(size), "%s %s", Lang_GetString(body->pUnitType->acName),
                          Lang_GetString("Built"));
            return true;
        }
        case 19: return put("Ship Incorporated");
        case 37: return put("Unknown Contact");
        case kEventUnderAttack: {
            // The window belongs to the owner of the attacked body. With the last post in frame
            // 200, frame 1699 stays quiet (1499 frames later) and frame 1700 gives a line again.
            // Without a body the owner is -1, no last post is found and the text is given.
            const int owner = body ? body->iOwner : -1;
            const int last = iLastPost(owner, kEventUnderAttack);
            if (last != 0 && Players_GameEventsHost().iRenderFrame() - last < kUnderAttackFrames) return false;
            return put("Under Attack!");
        }
        case 39: return put("Asteroid Empty");
        case 44: return put("New Mine Established");
        case 45: return put("Asteroid Base Upgraded");
        case 46: {
            // The host's display name goes before the name of the unit type; with neither of them
            // no line is made.
            const char* name = body ? Players_GameEventsHost().pBodyDisplayName(body) : nullptr;
            if (!name && body && body->pUnitType) name = body->pUnitType->acName;
            if (!name) return false;
            vFillIn(buffer, size, Lang_GetString("%s Lost"), "%s", name);
            return true;
        }
        case 47: return put("Destruction Probe Detected!");
        case 48: return put("Objective Received");
        case 49: return put("Log Entry Received");
        case kEventGameLoaded: return put("Game Loaded");
        case kEventGameSaved: return put("Game Saved");
        case 54: return putGroup("Group %d Created");
        case 55: return putGroup("Group %d Reinforced");
        case 56: return putGroup("Group %d Destroyed");
        case 60: return put("Enemy Disappeared");
        case 61: return put(value ? "Target Lost (Cloaked)" : "Target Lost");
        case kEventCloakDisrupted: return put("Cloaking Disrupted");
        default: return false;
    }
}

// Expects a player already checked by iAddRecord, since the lists are indexed directly. The new
// line goes in at index 0 and the others move down, which is why the last index holds the oldest.
bool cssGameEvents::bStoreLine(int player, int type, cssBodyTransform* body, const char* text, int value) {
    GameEventsHost& host = Players_GameEventsHost();
    stcGameEvent* lines = aLines[player];
    // A full list drops its oldest line first.
    if (aiCount[player] == kEventLines) vRemoveEvent(player, kEventLines - 1);
    for (int i = aiCount[player]; i > 0; --i) lines[i] = lines[i - 1];
    ++aiCount[player];
    stcGameEvent& line = lines[0];
    line = stcGameEvent();
    line.iType = type;
    line.prBody.vSet(body);
    std::snprintf(line.acText, sizeof line.acText, "%s", text);
    line.iValue = value;
    // The mark -1 exempts the two report types from vExpireEvents, so they stay until they are
    // removed, cleared or pushed out of a full list.
    line.iUpdate = type == kEventReportToSpy || type == kEventReportToVictim ? -1 : host.iUpdateCounter();
    line.dwTickCount = host.uTickCount();
    return true;
}

int cssGameEvents::iAddRecord(int player, int type, cssBodyTransform* body, const char* text, int value) {
    GameEventsHost& host = Players_GameEventsHost();
    // The smaller of the two limits counts, so neither a player who is not in the game nor one
    // beyond the arrays gets through.
    if (player < 0 || player >= std::min(host.iPlayerCount(), kEventPlayers)) return 0;
    if (type < 0 || type >= kEventTypes) return 0;
    // These conditions hold back only the text: iPostEvent has played its sounds before this call
    // and stamps the frame after it.
    if (!host.bMessagesOn() || !host.bInterfaceExists()) return 0;
    if (type == kEventReportToSpy || type == kEventReportToVictim) {
        if (!text) return 0;
        return bStoreLine(player, type, body, text, value) ? 1 : 0;
    }
    if (type == 57 || type == 58 || type == 63) {
        if (!text) return 0;
        // Long texts are wrapped: each piece that does not fit is cut at its
        // last blank within the fitting length (or at the length), stored as
        // its own line, and the rest goes on after the blank; every piece
        // takes at least one character, so the loop ends.
        int stored = 0;
        std::string rest = text;
        for (;;) {
            // A negative answer, or one that reaches the end of the text, means that the whole
            // rest fits on one line.
            const int fit = host.iFitAlertText(rest.c_str());
            if (fit < 0 || static_cast<size_t>(fit) >= rest.size()) break;
            const size_t limit = static_cast<size_t>(std::max(fit, 1));
            // The search includes the limit itself, since a blank right after the fitting text is
            // a good cut: "Enemy fleet near" with a fit of 11 stores "Enemy fleet" and goes on
            // with "near". With a fit of 8 the blank at 5 is taken and only "Enemy" is stored. A
            // blank at index 0 is refused because it would store an empty line.
            const size_t blank = rest.rfind(' ', limit);
            const bool atBlank = blank != std::string::npos && blank > 0 && blank <= limit;
            const size_t cut = atBlank ? blank : limit;
            stored += bStoreLine(player, type, body, rest.substr(0, cut).c_str(), value) ? 1 : 0;
            rest.erase(0, atBlank ? cut + 1 : cut);
        }
        // The last piece is stored last and so stands at index 0, with the earlier pieces after
        // it.
        return stored + (bStoreLine(player, type, body, rest.c_str(), value) ? 1 : 0);
    }
    char line[kEventTextSize];
    if (!bFormatEventText(type, body, value, line, sizeof line)) return 0;
    return bStoreLine(player, type, body, line, value) ? 1 : 0;
}

// Neither plays a sound nor stamps the last post. The given text is shown only for types 42, 43,
// 57, 58 and 63; the others get the text built from their type, and those that need a body (15 to
// 17 and 46) store nothing.
int cssGameEvents::iPostText(int type, const char* text, int player, int value) {
    if (!text) return 0;
    // The clear has to come before the store, or it would wipe the new line too. It empties the
    // lists of all players, whichever player is named.
    if (type == kEventGameLoaded || type == kEventGameSaved) vClear();
    if (player != -1) return iAddRecord(player, type, nullptr, text, value);
    int stored = 0;
    const int count = std::min(Players_GameEventsHost().iPlayerCount(), kEventPlayers);
    for (int p = 0; p < count; ++p) stored += iAddRecord(p, type, nullptr, text, value);
    return stored;
}

// Expects a player and type already checked by iPostEvent, and has to run before the new frame is
// stamped, or each alert would look like its own repeat. Only the player being viewed is heard.
void cssGameEvents::vPlayVoiceAlert(int type, int player) {
    GameEventsHost& host = Players_GameEventsHost();
    if (player != host.iViewingPlayer() || !host.bVoiceAllowed()) return;
    const int last = aiLastPost[player][type];
    const int quiet = type == kEventUnderAttack ? kUnderAttackFrames : kVoiceRepeatFrames;
    if (last != 0 && host.iRenderFrame() - last < quiet) return;
    // Types 48 and 49 come here as well, but they have no voice row and end with their interface
    // sound alone.
    const int row = iVoiceRow(type);
    if (row < 0 || row > 35) return;
    host.vPlayVoice(row, host.iPlayerRace(player));
}

void cssGameEvents::vPlaySound(int kind, const stcEventSound& sound, cssBodyTransform* body,
                               cssBodyTransform* other) {
    GameEventsHost& host = Players_GameEventsHost();
    // A position of exactly zero on all three axes counts as not given, and the sound is then
    // placed at a body.
    const bool hasPosition = sound.rPosition.x != 0.0f || sound.rPosition.y != 0.0f || sound.rPosition.z != 0.0f;
    // Kinds 3 and 4 sound at the second body when one is given.
    cssBodyTransform* at = (kind == EVENTKIND_ATTACH || kind == EVENTKIND_DETACH) && other ? other : body;
    // At a given position the range factor is multiplied by the body's largest radius: 2.0 with a
    // radius of 30 gives 60. At a body's own position the factor is passed on unscaled. With
    // neither a position nor a body nothing is played.
    const auto playMain = [&] {
        if (sound.iMain < 0) return;
        if (hasPosition)
            host.vPlayPositional(sound.iMain, sound.rPosition, sound.afMain[0] * (body ? body->fRadiusMax : 1.0f),
                                 sound.afMain[1]);
        else if (at)
            host.vPlayPositional(sound.iMain, at->TranslationVector, sound.afMain[0], sound.afMain[1]);
    };
    switch (kind) {
        case EVENTKIND_POSITIONAL:
        case EVENTKIND_POSITIONAL_VOICE: playMain(); break;
        case EVENTKIND_ATTACH:
            if (sound.iSecond >= 0 && at) host.vAttachSound(sound.iSecond, at, sound.rPosition, sound.afSecond[0]);
            playMain();
            break;
        case EVENTKIND_DETACH:
            if (sound.iSecond >= 0 && at) host.vDetachSound(sound.iSecond, at);
            playMain();
            break;
        case EVENTKIND_ATTACH_MAIN:
            if (sound.iMain >= 0 && body) host.vAttachSound(sound.iMain, body, sound.rPosition, sound.afMain[0]);
            break;
        default: break;
    }
}

// The sounds do not depend on the text: they are played even when messages are off or the type has
// no line.
int cssGameEvents::iPostEvent(int type, int player, cssBodyTransform* body, cssBodyTransform* other,
                              cssBodyTransform* projectile, int value) {
    GameEventsHost& host = Players_GameEventsHost();
    if (player < 0 || player >= std::min(host.iPlayerCount(), kEventPlayers)) return 0;
    if (type < 0 || type >= kEventTypes) return 0;
    const int frame = host.iRenderFrame();
    // This return comes before the sounds and before the stamp, so dropped repeats do not lengthen
    // the window: after a post in frame 500, frame 599 is dropped and frame 600 goes through.
    if (type == kEventCloakDisrupted) {
        const int last = aiLastPost[player][type];
        if (last != 0 && frame - last < kCloakDisruptedFrames) return last;
    }
    int kind = iKindOf(type);
    // A shield hit by a beam attaches its sound to the body hit (that post
    // only: the table keeps its kind).
    if (type == 3 && iProjectileKind(projectile) == 1) kind = EVENTKIND_ATTACH_MAIN;
    if ((kind == EVENTKIND_ATTACH || kind == EVENTKIND_DETACH) && !other) other = body;
    const stcEventSound sound = EventSound(type, body, other, projectile, value);
    vPlaySound(kind, sound, body, other);
    // Only types 48 and 49 are of this kind, so the second row belongs to type 49.
    if (kind == EVENTKIND_INTERFACE) host.vPlayUISound(type == 48 ? 17 : 18);
    if (kind == EVENTKIND_VOICE || kind == EVENTKIND_POSITIONAL_VOICE || kind == EVENTKIND_INTERFACE)
        vPlayVoiceAlert(type, player);
    // No text is handed on, so the types that cannot do without one (42, 43, 57, 58 and 63) store
    // nothing from here.
    const int stored = iAddRecord(player, type, body, nullptr, value);
    // Stamped last because the voice alert and the "Under Attack!" line compare with the post
    // before this one. It is set even when both stayed silent, so the quiet time runs from the
    // last post and not from the last one heard.
    aiLastPost[player][type] = frame;
    return stored;
}

// --- The program's events ----------------------------------------------------------------

cssGameEvents& Players_rGameEvents() {
    // Built on the first call, so it does not depend on the order in which other global objects
    // are set up.
    static cssGameEvents events;
    return events;
}

namespace {

// What the program answers today: the players' table and view, the run
// state's clocks and the sound system. The interface has no alert box yet,
// so no line is stored until it answers.
class ProgramGameEventsHost : public GameEventsHost {
public:
    int iPlayerCount() override { return Players_Table().iPlayerCount(); }
    int iViewingPlayer() override { return Players_View().iViewingPlayer(); }
    int iPlayerRace(int player) override { return Players_Table().iRace(player); }
    int iRenderFrame() override { return SceneFrameCount; }
    int iUpdateCounter() override { return UpdateCounter; }
    uint32_t uTickCount() override { return GetTickCount(); }
    bool bMessagesOn() override { return g_Simulation.bMessages != 0; }
    // A post made in any other mode or while a scenario loads gets no voice; its other sounds do
    // not ask this question.
    bool bVoiceAllowed() override { return AppMode == 2 && !bScenarioLoading; }
    void vPlayPositional(int sound, const D3DVECTOR& position, float range, float level) override {
        Sound_vUpdate3DSound(position, D3DVECTOR{0.0f, 0.0f, 0.0f}, sound, range, level);
    }
    void vAttachSound(int sound, cssBodyTransform* body, const D3DVECTOR& position, float range) override {
        Sound_vAttachSound(sound, &body->soundView, position, range);
    }
    void vDetachSound(int sound, cssBodyTransform* body) override { Sound_vDetachSound(sound, &body->soundView); }
    void vPlayUISound(int row) override { Sound_vPlayUISound(row); }
    void vPlayVoice(int row, int race) override { Speech_vPlayRandom(row, race); }
};

}  // namespace

void Players_vInstallGameEvents() {
    // Static because its address is handed to the installer and the posts use the host long after
    // this call has returned.
    static ProgramGameEventsHost host;
    qel::Installed<GameEventsHost>::install(&host);
}

int iEventsIdle() { return 0; }

// The pointer comes back unchanged, null included.
void* IdentityCallback(void* pointer) { return pointer; }
