/*
 * Keeps one table of default sounds, by race and key, and moves it between memory and an INI file.
 * Loading works out the folders, puts every entry to its default and lays the file's readable
 * values over that; saving writes every entry back. Edits made through vSet raise bChanged, which
 * a load or a successful save lowers, and vSaveDefaultSoundsFromApp writes only while it is
 * raised. The folder must be set before the path is asked for, since the path is built from it.
 */
#include "game/players/defaultsounds.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/foundation/datawarning.h"
#include "game/shell/audio/sound.h"
#include "game/shell/audio/soundmgr.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"

// The position is the key index and the text is the name looked up in the file. Changing a
// spelling, "Shield Colision" included, would leave existing entries unread.
const char* const kDefaultSoundKeyNames[kDefaultSoundKeys] = {
    "Missing Sound",         "FgtBlasterHullImpact", "CorvBlasterHullImpact", "CapBlasterHullImpact",
    "FgtBeamHullImpact",     "CorvBeamHullImpact",   "CapBeamHullImpact",     "FgtMissileHullImpact",
    "CorvMissileHullImpact", "CapMissileHullImpact", "ShipExplodeWaveSmall",  "ShipExplodeWaveMed",
    "ShipExplodeWaveLrg",    "FgtBlasterShieldHit",  "CorvBlasterShieldHit",  "CapBlasterShieldHit",
    "FgtBeamShieldHit",      "CorvBeamShieldHit",    "CapBeamShieldHit",      "FgtMissileShieldHit",
    "CorvMissileShieldHit",  "CapMissileShieldHit",  "Shield Colision",       "Cloaking",
    "Disabled",              "PodDeployment",        "PodReattach",           "PortalOpens",
    "PortalLoop",            "PortalCloses",         "PortalCapExit",         "PortalCorvExit",
    "PortalFighterExit",     "Scanning",             "Scanning End",          "Construction",
    "TowingStart",           "TowingEnd",
};

// Indexed by race, in the same order as the first index of aSounds.
const char* const kDefaultSoundSections[kDefaultSoundRaces] = {
    "VazodDefaultSounds", "ZavuruziDefaultSounds", "ZuzodDefaultSounds", "VazoreDefaultSounds", "Alien2DefaultSounds",
};

namespace {

// A hand-edited table is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxDefaultSoundsFile = 256 * 1024;

// Handed out by reference for indexes outside the table, so it has to live as long as the program.
const stcDefaultSound kBuiltInDefaultSound{};

// The next blank-separated word of `p`, advancing it; empty at the end.
std::string sNextWord(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    return std::string(start, p);
}

bool bParseInt(const std::string& word, int& out) {
    // strtol sets errno on overflow but does not clear it, so an old error would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    // Refuses a word without digits and one with a tail, such as "12x".
    if (errno || end == word.c_str() || *end) return false;
    // Checked while still a long, before the narrowing; -1 is the lowest id allowed.
    if (v < -1 || v >= SOUND_SLOT_COUNT) return false;
    out = static_cast<int>(v);
    return true;
}

bool bParseFloat(const std::string& word, float& out) {
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    // strtof also accepts "inf" and "nan" and turns "1e99" into infinity; the finite test refuses
    // all three. The output is left untouched on refusal.
    if (end == word.c_str() || *end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// One value into its key: the words that read keep their values, the others
// their defaults; false when a word was refused.
bool bParseValue(const char* text, stcDefaultSound& out) {
    // A refused word does not stop the reading. "5 x 2.0" sets the id to 5, leaves the first
    // parameter at its default, sets the second to 2.0 and returns false.
    bool ok = true;
    const char* p = text;
    const std::string id = sNextWord(p);
    if (!id.empty() && !bParseInt(id, out.iSound)) ok = false;
    for (float& param : out.afParam) {
        const std::string word = sNextWord(p);
        // Missing words are no error: "7" alone is accepted and the parameters keep their
        // defaults. Words after the last parameter are not looked at.
        if (word.empty()) break;
        if (!bParseFloat(word, param)) ok = false;
    }
    return ok;
}

}  // namespace

void stcDefaultSounds::vSetDefaults() {
    for (auto& race : aSounds)
        for (stcDefaultSound& key : race) key = stcDefaultSound{};
}

const stcDefaultSound& stcDefaultSounds::rGet(int race, int key) const {
    if (race < 0 || race >= kDefaultSoundRaces || key < 0 || key >= kDefaultSoundKeys) return kBuiltInDefaultSound;
    return aSounds[race][key];
}

void stcDefaultSounds::vSet(int race, int key, const stcDefaultSound& sound) {
    if (race < 0 || race >= kDefaultSoundRaces || key < 0 || key >= kDefaultSoundKeys) return;
    aSounds[race][key] = sound;
    // Reading a file writes aSounds directly instead, so loaded values do not count as changes.
    bChanged = true;
}

stcDefaultSounds& DefaultSounds() {
    static stcDefaultSounds table;
    return table;
}

bool DefaultSounds_bRead(const std::string& path, stcDefaultSounds& table) {
    // Done first, so a missing or unreadable file leaves defaults and not the earlier contents.
    table.vSetDefaults();
    std::string text;
    // The text serves only as a check that the file can be read and is within the size limit; the
    // values come through the profile calls below. A file that does not exist returns false
    // without a warning.
    if (!qel::fs::readTextFile(path, text, kMaxDefaultSoundsFile)) {
        if (qel::fs::exists(path))
            DataWarning(path.c_str(), "default sounds %s: not a file, unreadable or larger than %zu bytes; every sound "
                        "stays silent", path.c_str(), kMaxDefaultSoundsFile);
        return false;
    }
    bool ok = true;
    char value[256];
    for (int race = 0; race < kDefaultSoundRaces; ++race) {
        for (int key = 0; key < kDefaultSoundKeys; ++key) {
            GetPrivateProfileStringA(kDefaultSoundSections[race], kDefaultSoundKeyNames[key], "", value, sizeof value,
                                     path.c_str());
            // An absent key and an empty value look alike here; both keep the default.
            if (!value[0]) continue;
            // Fresh for each key, so words missing from one value cannot be filled from the key
            // before.
            stcDefaultSound sound;
            if (!bParseValue(value, sound)) {
                ok = false;
                DataWarning(path.c_str(), "default sounds %s: [%s] %s = \"%s\" is not \"id range level third\" with "
                            "an id of -1..%d; the words that do not read keep -1 and 1.0", path.c_str(),
                            kDefaultSoundSections[race], kDefaultSoundKeyNames[key], sShownText(value).c_str(),
                            SOUND_SLOT_COUNT - 1);
            }
            // Stored even after a refused word, to keep the ones that did read.
            table.aSounds[race][key] = sound;
        }
    }
    return ok;
}

bool DefaultSounds_bWrite(const std::string& path, const stcDefaultSounds& table) {
    ProfileWriteBatch batch(path.c_str());
    char value[128];
    for (int race = 0; race < kDefaultSoundRaces; ++race) {
        for (int key = 0; key < kDefaultSoundKeys; ++key) {
            const stcDefaultSound& s = table.aSounds[race][key];
            // The id and then the three parameters, in the order bParseValue takes them; %f keeps
            // six decimals.
            std::snprintf(value, sizeof value, "%d %f %f %f", s.iSound, static_cast<double>(s.afParam[0]),
                          static_cast<double>(s.afParam[1]), static_cast<double>(s.afParam[2]));
            if (!WritePrivateProfileStringA(kDefaultSoundSections[race], kDefaultSoundKeyNames[key], value,
                                            path.c_str()))
                return false;
        }
    }
    // A failed commit counts as a failed write, and the early return above leaves without
    // committing.
    return batch.commit() != FALSE;
}

std::string DefaultSounds_sPath(const stcDefaultSounds& table) { return table.sSoundFolder + "\\DefaultSounds.INI"; }

void vLoadDefaultSounds() {
    stcDefaultSounds& table = DefaultSounds();
    table.sSoundFolder = Sound_sFolder();
    const size_t cut = table.sSoundFolder.find_last_of('\\');
    // Music lies beside the sound folder: "DATA\SOUND" gives "DATA\MUSIC", and a folder without a
    // backslash gives plain "MUSIC".
    table.sMusicFolder = (cut == std::string::npos ? std::string() : table.sSoundFolder.substr(0, cut + 1)) + "MUSIC";
    // The result is not needed: whatever failed to read already stands at its default.
    DefaultSounds_bRead(DefaultSounds_sPath(table), table);
    table.bChanged = false;
}

// The flag stays raised when writing fails, so a later vSaveDefaultSoundsFromApp tries again.
void vSaveDefaultSounds() {
    stcDefaultSounds& table = DefaultSounds();
    const std::string path = DefaultSounds_sPath(table);
    if (DefaultSounds_bWrite(path, table))
        table.bChanged = false;
    else
        DataWarning(path.c_str(), "default sounds %s: cannot be written; the changes stay in this run only",
                    path.c_str());
}

void vSaveDefaultSoundsFromApp() {
    if (DefaultSounds().bChanged) vSaveDefaultSounds();
}
