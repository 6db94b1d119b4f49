/*
 * Fills the AI personality records from ini files and the plan files they name, writes records
 * back in the same formats, and keeps one record per type in a table. Reading goes through
 * vReadIni: a KeyReader turns each key of section "AI" into a number or its default, then the plan
 * files beside the ini are split into words by PlanWords and stored in the record's arrays. Bad
 * input does not stop a load; it is replaced or skipped and noted in asProblems and through
 * DataWarning. The table must be created before prGetAIPersonality or the players' services return
 * a record, and destroying or recreating it invalidates the pointers handed out earlier.
 */
#include "game/players/personality.h"

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "game/bodies/formation.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"
#include "platform/profile/profile.h"

// The table owns its records. Entries are null until bCreateAIPersonalitiesFrom fills them and
// null again after vDestroyAIPersonalities.
AIPersonality* aprAIPersonalities[kPersonalityTypes] = {};

namespace {

constexpr char kSection[] = "AI";
// No ini key sets this distance. bLoad and vSetDefaults store it, while vReadIni called alone
// leaves fGatherDistance as it was.
constexpr float kGatherDistance = 5000.0f;
// Takes the place of a job weight of 0, so a weight read from a file is not exactly 0 in the
// table.
constexpr float kZeroJobWeight = 0.0001f;
// Indexed by manpower level. The reader and sIniText share these keys, so a written ini names its
// plans under the keys that are looked up.
const char* const kManKeys[kManpowerLevels] = {"StartManFile", "MidManFile", "AdvManFile", "EndManFile"};
// Indexed by personality type. The files are looked up by exactly this spelling.
const char* const kFileNames[kPersonalityTypes] = {"AggressiveAI.ini", "DefensiveAI.ini", "ExpantionistAI.ini"};
// Indexed by doctrine; used where the ini has no formation, gives -1 or gives a number outside the
// known ones.
const int kDefaultFormations[kPersonalityDoctrines] = {
    FORMATION_TILTED_X, FORMATION_TILTED_X, FORMATION_WEDGE, FORMATION_ARROW,        FORMATION_X,
    FORMATION_ARROW,    FORMATION_PRONG,    FORMATION_TILTED_STAR, FORMATION_X_CENTERED, FORMATION_WEDGE};

// The folder part of a path (up to its last separator), "" for a bare name.
std::string sFolderOf(const std::string& path) {
    // Either separator counts, and the last one is left out: "data/ai/x.ini" gives "data/ai".
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// A double that converts to a finite float (values just above the largest
// float round down to it, as its own "%.9g" text does).
bool bFloatRange(double v) { return std::isfinite(v) && std::fabs(v) < 3.4028235677973366e38; }

// A plan file name from the ini: a bare name that stays in the data folder.
bool bPlainPlanName(const std::string& name) {
    // Two dots in a row are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos) return false;
    for (char c : name) {
        // Where char is signed, a byte above 0x7f would be negative and fall below the blank, so
        // accented names would be refused as control characters. A zero byte is refused by the
        // first test, before strchr could match it to its own terminator.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < ' ' || u == 0x7f || std::strchr("/\\:", c)) return false;
    }
    return true;
}

// Reads the keys of one file, noting what it had to change.
class KeyReader {
public:
    // The record is held by reference, so notes land in the object being filled, which must
    // outlive the reader.
    KeyReader(AIPersonality& record, const std::string& path) : p(record), sPath(path) {}

    // The format attribute counts the hidden this pointer as argument 1, which makes the format
    // argument 2. A note longer than 319 characters is cut.
    void vNote(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char text[320];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof text, fmt, args);
        va_end(args);
        p.asProblems.push_back(sPath + ": " + text);
        // The finished text is passed as an argument, not as the format, so a percent sign from
        // the ini is not interpreted a second time.
        DataWarning(sPath.c_str(), "%s: %s", sPath.c_str(), text);
    }

    // The key's text; false (and the default) when the file lacks it.
    bool bText(const char* key, const char* defaultText, std::string& out) {
        // With bReadable false no file is opened, and the false result marks the value as a
        // default, which keeps the conversions from noting it.
        if (!bReadable) {
            out = defaultText;
            return false;
        }
        char value[256];
        // The default passed here is empty, so a length of 0 means a missing key or one with
        // nothing after the equals sign; both take defaultText. A value of more than 255
        // characters is cut to the buffer.
        const DWORD n = GetPrivateProfileStringA(kSection, key, "", value, sizeof value, sPath.c_str());
        if (n == 0) {
            out = defaultText;
            return false;
        }
        out.assign(value, n);
        return true;
    }

    // Decimal conversion as the game always made it: blanks, a sign, the
    // leading digits; no digits read as 0. Beyond the int range the nearest
    // int is taken.
    int iConvert(const char* key, const std::string& text, bool present) {
        const char* s = text.c_str();
        while (*s == ' ' || *s == '\t') ++s;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // make a good number look out of range.
        errno = 0;
        const long long v = std::strtoll(s, &end, 10);
        // An unmoved end means that no digits were found. Text after the digits is ignored:
        // "12abc" reads as 12, while "abc" reads as 0 and is noted.
        if (end == s) {
            if (present && !text.empty()) vNote("%s \"%s\" is no number, read as 0", key, sShownText(text).c_str());
            return 0;
        }
        // On ERANGE strtoll returns the long long limit of the matching sign, so the sign of v
        // still picks the right int limit.
        if (errno == ERANGE || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) {
            const int near = v < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
            vNote("%s %s is out of range, read as %d", key, sShownText(text).c_str(), near);
            return near;
        }
        return static_cast<int>(v);
    }

    // The default text takes the same conversion as a value from the file, so a default of "0.0"
    // stops at the point and gives 0.
    int iInt(const char* key, const char* defaultText) {
        std::string text;
        const bool present = bText(key, defaultText, text);
        return iConvert(key, text, present);
    }

    // A group size or look-ahead: a value of `clamp` or more reads as
    // `clamp`, a negative one as 0.
    int iClamped(const char* key, const char* defaultText, int clamp) {
        std::string text;
        const bool present = bText(key, defaultText, text);
        int v = iConvert(key, text, present);
        // A default above the clamp is lowered without a note, and so is a value equal to it. Only
        // a larger number from the file is reported.
        if (v >= clamp) {
            if (present && v > clamp) vNote("%s %d is above %d, read as %d", key, v, clamp, clamp);
            v = clamp;
        } else if (v < 0) {
            vNote("%s %d is below 0, read as 0", key, v);
            v = 0;
        }
        return v;
    }

    // Decimal conversion of a float; no number reads as 0, and a value that
    // is no finite float (nan, inf, beyond the float range) takes the key's
    // default.
    float fFloat(const char* key, const char* defaultText) {
        std::string text;
        const bool present = bText(key, defaultText, text);
        const char* s = text.c_str();
        char* end = nullptr;
        // Text after the number is ignored, so "0.5x" reads as 0.5. strtod also accepts "nan" and
        // "inf", which the range test below turns away.
        const double v = std::strtod(s, &end);
        if (end == s) {
            if (present && !text.empty()) vNote("%s \"%s\" is no number, read as 0", key, sShownText(text).c_str());
            return 0.0f;
        }
        if (!bFloatRange(v)) {
            vNote("%s %s is no finite number, read as %s", key, sShownText(text).c_str(), defaultText);
            // The default is converted without a range test of its own, so callers must pass a
            // text that is a finite float.
            return static_cast<float>(std::strtod(defaultText, nullptr));
        }
        return static_cast<float>(v);
    }

    // Min and max of one group: the max is never below the min.
    void vGroup(const char* name, int& regroup, int& min, int& max, const char* r, const char* lo, const char* hi) {
        // The keys are put together from the group name: "Patrol" gives iPatrolRegroup, iPatrolMin
        // and iPatrolMax.
        char key[64];
        std::snprintf(key, sizeof key, "i%sRegroup", name);
        regroup = iClamped(key, r, 4);
        std::snprintf(key, sizeof key, "i%sMin", name);
        min = iClamped(key, lo, 5);
        std::snprintf(key, sizeof key, "i%sMax", name);
        max = iClamped(key, hi, 5);
        // The comparison comes after clamping. With a min of 9 and a max of 3 in the file, the min
        // is already 5, so the max is raised to 5, not 9.
        if (max < min) {
            vNote("i%sMax %d is below i%sMin %d, read as %d", name, max, name, min, min);
            max = min;
        }
    }

    AIPersonality& p;
    std::string sPath;
    bool bReadable = true;  // false: something other than a file stands at the path
};

// The words of a plan file as numbers, in order: false at the first word
// that is no number (what came before stays).
class PlanWords {
public:
    // Only pointers into the text are kept, so the string must stay alive and unchanged while
    // words are taken. A temporary would leave them dangling.
    explicit PlanWords(const std::string& text) : s(text.c_str()), pEnd(text.c_str() + text.size()) {}

    // Blanks, tabs and line ends all separate words, so the line layout of a plan file carries no
    // meaning. At the end of the text the word keeps its former content.
    bool bNext(std::string& word) {
        while (s < pEnd && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) ++s;
        if (s >= pEnd) return false;
        const char* start = s;
        while (s < pEnd && !(*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) ++s;
        word.assign(start, s);
        return true;
    }
    // Trailing blanks are skipped first, so a final line end does not count as leftover words.
    bool bAtEnd() {
        while (s < pEnd && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) ++s;
        return s >= pEnd;
    }

private:
    const char* s;
    const char* pEnd;
};

// The counterpart of KeyReader::vNote for plan files: the note names the plan file instead of the
// ini that led to it.
void vNotePlan(AIPersonality& p, const std::string& file, const std::string& what) {
    p.asProblems.push_back(file + ": " + what);
    DataWarning(file.c_str(), "%s: %s", file.c_str(), what.c_str());
}

// One number of a plan file; false (noted) when the word is none.
bool bPlanInt(AIPersonality& p, const std::string& file, const std::string& word, int& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    // Stricter than iConvert: the whole word must be a number, so "12x" is refused instead of read
    // as 12. The order of numbers gives them their meaning, and a guessed value could hide a
    // misplaced word.
    if (end == word.c_str() || *end != '\0') {
        vNotePlan(p, file, "\"" + sShownText(word) + "\" is no whole number; the rest of the file is not read");
        return false;
    }
    // Both ends are allowed: 0 and 1000000 pass, -1 and 1000001 are refused. The bound also keeps
    // the cast to int below within range.
    if (errno == ERANGE || v > 1000000 || v < 0) {
        vNotePlan(p, file, sShownText(word) + " is outside 0..1000000; the rest of the file is not read");
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool bPlanFloat(AIPersonality& p, const std::string& file, const std::string& word, float& out) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // Negative values pass. Words such as "nan" and "inf" convert in strtod but fail bFloatRange.
    if (end == word.c_str() || *end != '\0' || !bFloatRange(v)) {
        vNotePlan(p, file, "\"" + sShownText(word) + "\" is no finite number; the rest of the file is not read");
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// Reads a plan file the ini names into `read`, unless the name would leave
// the folder or the file is missing or too long.
template <class Read>
void vReadPlanFile(AIPersonality& p, KeyReader& keys, const std::string& folder, const char* key,
                   const char* defaultName, Read read) {
    std::string name;
    // The result is not needed: when the key is missing, name already holds the default.
    keys.bText(key, defaultName, name);
    // The test comes before the path is joined, so no path is built from a name holding a
    // separator, a colon or two dots in a row.
    if (!bPlainPlanName(name)) {
        keys.vNote("%s \"%s\" is no plain file name of the data folder; its plan is left empty", key,
                   sShownText(name).c_str());
        return;
    }
    const std::string path = folder.empty() ? name : qel::fs::join(folder, name);
    if (!qel::fs::exists(path)) return;  // a missing plan file is skipped without a message
    std::string text;
    if (!qel::fs::readTextFile(path, text, kPlanFileMaxBytes)) {
        keys.vNote("%s \"%s\" cannot be read or is longer than %d bytes; its plan is left empty", key,
                   sShownText(name).c_str(), kPlanFileMaxBytes);
        return;
    }
    // The callback runs before this function returns, so the pointers PlanWords keeps into text
    // stay valid while it parses.
    read(text, path);
}

void vAppend(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void vAppend(std::string& out, const char* fmt, ...) {
    // One call adds at most 255 characters, so longer texts are built from many short calls.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    out += text;
}

// Without a job file every weight is the least one a file can give.
void vLeastJobWeights(AIPersonality& p) {
    // Callers run this before a job file is read, so weights after the point where a file breaks
    // off keep this value.
    for (auto& row : p.afJobWeights)
        for (float& w : row) w = kZeroJobWeight;
}

// Every key of section "AI", in the reader's order, each with its default
// when the file lacks it (or when nothing can be read at all).
void vReadKeys(AIPersonality& p, KeyReader& k) {
    // sIniText writes these same keys. A key added here needs its line there too, or a written ini
    // would read back with that key's default.
    p.iCargosPerBase = k.iInt("iCargosPerBase", "4");
    p.iCargosFactor = k.iInt("iCargosFactor", "5");
    k.vGroup("Patrol", p.iPatrolRegroup, p.iPatrolMin, p.iPatrolMax, "2", "3", "5");
    // The default max of "6" exceeds the clamp of 5 in vGroup, so a missing iGuardMax gives 5. The
    // defaults of "10" in the groups below end at 5 in the same way.
    k.vGroup("Guard", p.iGuardRegroup, p.iGuardMin, p.iGuardMax, "2", "4", "6");
    k.vGroup("MainForce", p.iMainForceRegroup, p.iMainForceMin, p.iMainForceMax, "2", "5", "10");
    k.vGroup("Strike", p.iStrikeRegroup, p.iStrikeMin, p.iStrikeMax, "2", "5", "10");
    k.vGroup("Artil", p.iArtilRegroup, p.iArtilMin, p.iArtilMax, "2", "5", "10");
    k.vGroup("Saboteur", p.iSaboteurRegroup, p.iSaboteurMin, p.iSaboteurMax, "2", "5", "10");
    // The default of "10" also becomes 5 through the clamp, without a note.
    p.iResearchLevel = k.iClamped("iResearchLevel", "10", 5);
    p.fResearchCombatFactor = k.fFloat("fResearchCombatFactor", "1");
    p.fResearchSupportFactor = k.fFloat("fResearchSupportFactor", "1");
    p.fResearchCostFactor = k.fFloat("fResearchCostFactor", "1");
    p.fResearchTimeFactor = k.fFloat("fResearchTimeFactor", "1");
    p.fResearchBonusFactor = k.fFloat("fResearchBonusFactor", "1");
    p.fPatrolCombatFactor = k.fFloat("fPatrolCombatFactor", "0");
    p.fPatrolSpeedFactor = k.fFloat("fPatrolSpeedFactor", "1");
    p.fGuardCombatFactor = k.fFloat("fGuardCombatFactor", "0.5");
    p.fGuardSpeedFactor = k.fFloat("fGuardSpeedFactor", "0.5");
    p.fAttackCombatFactor = k.fFloat("fAttackCombatFactor", "1");
    p.fAttackSpeedFactor = k.fFloat("fAttackSpeedFactor", "0");
    p.iTauntTime = k.iInt("iTauntTime", "5000");
    p.fTauntFactor = k.fFloat("fTauntFactor", "0.1");
    // Each doctrine has its own set of keys, told apart by the index at the end, starting with
    // afRetreatAtDamage0.
    for (int i = 0; i < kPersonalityDoctrines; ++i) {
        char key[64];
        std::snprintf(key, sizeof key, "afRetreatAtDamage%d", i);
        p.afRetreatAtDamage[i] = k.fFloat(key, "0.0");
        std::snprintf(key, sizeof key, "aiRefit%d", i);
        p.aiRefit[i] = k.iInt(key, "0.0");
        std::snprintf(key, sizeof key, "aiRepairRange%d", i);
        p.aiRepairRange[i] = k.iInt(key, "0.0");
        std::snprintf(key, sizeof key, "aiDefaultFormation%d", i);
        int formation = k.iInt(key, "-1");
        // -1 is let through without a note because it asks for the doctrine's built-in formation.
        // Other numbers outside 0 to FORMATION_COUNT - 1 are noted and then treated like it.
        if (formation != -1 && (formation < 0 || formation >= FORMATION_COUNT)) {
            k.vNote("%s %d names no formation, read as -1", key, formation);
            formation = -1;
        }
        // The choice is settled here, so users of the record find the formation itself and not -1.
        p.aiDefaultFormation[i] = formation == -1 ? kDefaultFormations[i] : formation;
        std::snprintf(key, sizeof key, "afGroupAttackValue%d", i);
        // -1 is kept: the group attacks read it as the shared "attack_in_group".
        p.afGroupAttackValue[i] = k.fFloat(key, "-1");
    }
    p.fKamikazefactor = k.fFloat("fKamikazefactor", "0.3");
    p.fMainForceActivationFactor = k.fFloat("fMainForceActivationFactor", "1.25");
    p.fStartPatrolFactor = k.fFloat("fStartPatrolFactor", "0.25");
    p.fBasePatrolFactor = k.fFloat("fBasePatrolFactor", "0.25");
    p.fPatrolTrim = k.fFloat("fPatrolTrim", "0.1");
    p.fCombatBuildPadding = k.fFloat("fCombatBuildPadding", "500");
    p.fResearchPadding = k.fFloat("fResearchPadding", "400");
    p.iDestructionProbeFactor = k.iInt("iDestructionProbeFactor", "23");
    p.iDestructionProbeTime = k.iInt("iDestructionProbeTime", "1000");
    p.iDestructionProbeActivation = k.iInt("iDestructionProbeActivation", "40");
    p.iResourcesAdvancedSci = k.iInt("iResourcesAdvancedSci", "50000");
    p.fJumpCallRange = k.fFloat("fJumpCallRange", "15000");
}

}  // namespace

// A doctrine outside the table gives FORMATION_NONE instead of reading past its end.
int iDefaultPersonalityFormation(int doctrine) {
    return doctrine >= 0 && doctrine < kPersonalityDoctrines ? kDefaultFormations[doctrine] : FORMATION_NONE;
}

// An unknown type gives an empty name, so callers that build a path from it must check the type
// first, as bLoad does.
std::string AIPersonality::sFileName(int type) {
    return type >= 0 && type < kPersonalityTypes ? kFileNames[type] : "";
}

// True means only that the type is valid: a missing or faulty ini still loads, with defaults in
// place of what could not be read.
bool AIPersonality::bLoad(int type, const std::string& dataFolder) {
    if (type < 0 || type >= kPersonalityTypes) return false;
    vReadIni(dataFolder.empty() ? sFileName(type) : qel::fs::join(dataFolder, sFileName(type)));
    fGatherDistance = kGatherDistance;
    return true;
}

// The assignment also clears plans and notes left from an earlier load. The keys then run through
// vReadKeys with reading switched off, so their default values are written down in one place.
void AIPersonality::vSetDefaults() {
    *this = AIPersonality();
    KeyReader k(*this, "");
    k.bReadable = false;  // every key takes its default, and nothing is noted
    vReadKeys(*this, k);
    vLeastJobWeights(*this);
    fGatherDistance = kGatherDistance;
}

// Notes are added to those already in the record, and a plan that is not read leaves the old
// numbers standing. Start from a fresh record, as bCreateAIPersonalitiesFrom does.
void AIPersonality::vReadIni(const std::string& path) {
    KeyReader k(*this, path);
    // A missing ini is not noted; its keys simply come back as defaults. A folder at the path is
    // noted once, and reading is then switched off.
    if (qel::fs::exists(path) && !qel::fs::isRegularFile(qel::fs::resolve(path))) {
        k.vNote("not a file; every key takes its default");
        k.bReadable = false;
    }
    vReadKeys(*this, k);

    // Plan files are looked for beside the ini, whatever folder it was read from.
    const std::string folder = sFolderOf(path);
    const PersonalityPlanNames defaults;
    // This also runs when the ini could not be read: bText then supplies the default names, so
    // plan files under those names are still used.
    for (int level = 0; level < kManpowerLevels; ++level)
        vReadPlanFile(*this, k, folder, kManKeys[level], defaults.asManFile[level].c_str(),
                      [this, level](const std::string& text, const std::string& file) {
                          vReadManFile(text, level, file);
                      });
    // This must come before the job file: run afterwards, it would wipe the weights just read.
    vLeastJobWeights(*this);
    vReadPlanFile(*this, k, folder, "JobFile", defaults.sJobFile.c_str(),
                  [this](const std::string& text, const std::string& file) { vReadJobFile(text, file); });
}

// A plan holds the unit counts first and then one share per role, for a single manpower level.
// Numbers are stored as they are read, so those before an error stay in the record.
void AIPersonality::vReadManFile(const std::string& text, int level, const std::string& file) {
    if (level < 0 || level >= kManpowerLevels) return;
    PlanWords words(text);
    std::string word;
    for (int i = 0; i < kManPlanEntries; ++i) {
        if (!words.bNext(word)) {
            // i is the count of numbers already stored. The totals in these messages are plain
            // text and must be changed along with kManPlanEntries and kBuildRoles.
            vNotePlan(*this, file, "the plan ends after " + std::to_string(i) + " of 52 unit counts");
            return;
        }
        int v = 0;
        if (!bPlanInt(*this, file, word, v)) return;
        aiManPlan[level][i] = v;
    }
    for (int r = 0; r < kBuildRoles; ++r) {
        if (!words.bNext(word)) {
            vNotePlan(*this, file, "the plan ends after " + std::to_string(r) + " of 7 role shares");
            return;
        }
        float v = 0.0f;
        if (!bPlanFloat(*this, file, word, v)) return;
        // The indices are the other way round from aiManPlan: role first, then level.
        afRolePlan[r][level] = v;
    }
    if (!words.bAtEnd()) vNotePlan(*this, file, "words after the 59 numbers of the plan are not read");
}

// The weights come row by row. A file that breaks off keeps what was read, and the remaining cells
// hold the least weight set by vReadIni.
void AIPersonality::vReadJobFile(const std::string& text, const std::string& file) {
    PlanWords words(text);
    std::string word;
    for (int row = 0; row < kJobRows; ++row)
        for (int c = 0; c < kJobColumns; ++c) {
            if (!words.bNext(word)) {
                vNotePlan(*this, file,
                          "the job table ends after " + std::to_string(row * kJobColumns + c) + " of 115 weights");
                return;
            }
            float v = 0.0f;
            if (!bPlanFloat(*this, file, word, v)) return;
            // The test is made on the float, so "-0" and a number too small for a float are
            // replaced as well.
            afJobWeights[row][c] = v == 0.0f ? kZeroJobWeight : v;
        }
    if (!words.bAtEnd()) vNotePlan(*this, file, "words after the 115 weights of the job table are not read");
}

// --- Writers ---------------------------------------------------------------------------------

std::string AIPersonality::sIniText(const PersonalityPlanNames& names) const {
    // The text is made to be read back by vReadKeys. Nine significant digits are enough to restore
    // the same float: 1.25 is written as 1.25, and 0.1f as 0.100000001.
    std::string t = "[AI]\n";
    auto i = [&t](const char* key, int v) { vAppend(t, "%s=%d\n", key, v); };
    auto f = [&t](const char* key, float v) { vAppend(t, "%s=%.9g\n", key, static_cast<double>(v)); };
    i("iCargosPerBase", iCargosPerBase);
    i("iCargosFactor", iCargosFactor);
    // The names and the rows of values are matched by position, so a group added or moved in one
    // must be added or moved in the other.
    const char* groups[6] = {"Patrol", "Guard", "MainForce", "Strike", "Artil", "Saboteur"};
    const int values[6][3] = {{iPatrolRegroup, iPatrolMin, iPatrolMax},
                              {iGuardRegroup, iGuardMin, iGuardMax},
                              {iMainForceRegroup, iMainForceMin, iMainForceMax},
                              {iStrikeRegroup, iStrikeMin, iStrikeMax},
                              {iArtilRegroup, iArtilMin, iArtilMax},
                              {iSaboteurRegroup, iSaboteurMin, iSaboteurMax}};
    for (int g = 0; g < 6; ++g) {
        vAppend(t, "i%sRegroup=%d\ni%sMin=%d\ni%sMax=%d\n", groups[g], values[g][0], groups[g], values[g][1],
                groups[g], values[g][2]);
    }
    i("iResearchLevel", iResearchLevel);
    f("fResearchCombatFactor", fResearchCombatFactor);
    f("fResearchSupportFactor", fResearchSupportFactor);
    f("fResearchCostFactor", fResearchCostFactor);
    f("fResearchTimeFactor", fResearchTimeFactor);
    f("fResearchBonusFactor", fResearchBonusFactor);
    f("fPatrolCombatFactor", fPatrolCombatFactor);
    f("fPatrolSpeedFactor", fPatrolSpeedFactor);
    f("fGuardCombatFactor", fGuardCombatFactor);
    f("fGuardSpeedFactor", fGuardSpeedFactor);
    f("fAttackCombatFactor", fAttackCombatFactor);
    f("fAttackSpeedFactor", fAttackSpeedFactor);
    i("iTauntTime", iTauntTime);
    f("fTauntFactor", fTauntFactor);
    for (int d = 0; d < kPersonalityDoctrines; ++d) {
        vAppend(t, "afRetreatAtDamage%d=%.9g\n", d, static_cast<double>(afRetreatAtDamage[d]));
        vAppend(t, "aiRefit%d=%d\n", d, aiRefit[d]);
        vAppend(t, "aiRepairRange%d=%d\n", d, aiRepairRange[d]);
        // This writes the settled formation, so a doctrine that took its built-in one is written
        // with that number and no longer follows kDefaultFormations when read back.
        vAppend(t, "aiDefaultFormation%d=%d\n", d, aiDefaultFormation[d]);
        vAppend(t, "afGroupAttackValue%d=%.9g\n", d, static_cast<double>(afGroupAttackValue[d]));
    }
    f("fKamikazefactor", fKamikazefactor);
    f("fMainForceActivationFactor", fMainForceActivationFactor);
    f("fStartPatrolFactor", fStartPatrolFactor);
    f("fBasePatrolFactor", fBasePatrolFactor);
    f("fPatrolTrim", fPatrolTrim);
    f("fCombatBuildPadding", fCombatBuildPadding);
    f("fResearchPadding", fResearchPadding);
    i("iDestructionProbeFactor", iDestructionProbeFactor);
    i("iDestructionProbeTime", iDestructionProbeTime);
    i("iDestructionProbeActivation", iDestructionProbeActivation);
    i("iResourcesAdvancedSci", iResourcesAdvancedSci);
    f("fJumpCallRange", fJumpCallRange);
    // The plan names are written as given. bWriteIni tests them beforehand, but a direct caller of
    // sIniText gets no such test.
    for (int level = 0; level < kManpowerLevels; ++level)
        vAppend(t, "%s=%s\n", kManKeys[level], names.asManFile[level].c_str());
    vAppend(t, "JobFile=%s\n", names.sJobFile.c_str());
    return t;
}

std::string AIPersonality::sManFileText(int level) const {
    std::string t;
    if (level < 0 || level >= kManpowerLevels) return t;
    // Counts stand 13 to a line, so 52 of them fill four lines. The layout is for readers of the
    // file, since PlanWords takes a line end as any other blank.
    for (int i = 0; i < kManPlanEntries; ++i)
        vAppend(t, "%d%s", aiManPlan[level][i], (i + 1) % 13 == 0 || i + 1 == kManPlanEntries ? "\n" : " ");
    for (int r = 0; r < kBuildRoles; ++r)
        vAppend(t, "%.9g%s", static_cast<double>(afRolePlan[r][level]), r + 1 == kBuildRoles ? "\n" : " ");
    return t;
}

// One line per table row, in the order vReadJobFile expects. A weight raised from 0 is written as
// the value it now has, 9.99999975e-05, and reads back as the same float.
std::string AIPersonality::sJobFileText() const {
    std::string t;
    for (const auto& row : afJobWeights)
        for (int c = 0; c < kJobColumns; ++c)
            vAppend(t, "%.9g%s", static_cast<double>(row[c]), c + 1 == kJobColumns ? "\n" : " ");
    return t;
}

bool AIPersonality::bWriteIni(const std::string& path, const PersonalityPlanNames& names) const {
    // Names that vReadPlanFile would refuse are turned away before anything is written. The plan
    // files themselves are written separately by bWriteManFile and bWriteJobFile.
    for (const std::string& n : names.asManFile)
        if (!bPlainPlanName(n)) return false;
    if (!bPlainPlanName(names.sJobFile)) return false;
    return qel::fs::writeFileAtomic(path, sIniText(names));
}

bool AIPersonality::bWriteManFile(const std::string& path, int level) const {
    // sManFileText gives an empty text for an unknown level; stopping here keeps that from
    // replacing an existing file.
    if (level < 0 || level >= kManpowerLevels) return false;
    return qel::fs::writeFileAtomic(path, sManFileText(level));
}

bool AIPersonality::bWriteJobFile(const std::string& path) const {
    return qel::fs::writeFileAtomic(path, sJobFileText());
}

// --- The table -------------------------------------------------------------------------------

AIPersonality* prGetAIPersonality(int type) {
    // Null means an unknown type or a table not yet created. The table keeps ownership, so callers
    // must not delete the result.
    return type >= 0 && type < kPersonalityTypes ? aprAIPersonalities[type] : nullptr;
}

// The old records go first, so pointers taken from the table earlier are invalid after this call,
// even if it fails.
bool bCreateAIPersonalitiesFrom(const std::string& dataFolder) {
    vDestroyAIPersonalities();
    for (int type = 0; type < kPersonalityTypes; ++type) {
        AIPersonality* p = new (std::nothrow) AIPersonality;
        if (!p) {
            // Creation is all or nothing: records made in earlier rounds are freed, and the whole
            // table is null again.
            vDestroyAIPersonalities();
            return false;
        }
        // The result can be ignored because bLoad returns false only for a type out of range,
        // which the loop rules out.
        p->bLoad(type, dataFolder);
        aprAIPersonalities[type] = p;
    }
    return true;
}

// The folder is taken from g_Settings at the moment of the call, so the settings must be filled in
// first; a later change needs a new call.
bool bCreateAIPersonalities() {
    return bCreateAIPersonalitiesFrom(g_Settings.data_directory);
}

void vDestroyAIPersonalities() {
    // The loop variable is a reference to the entry, so the null below reaches the table. Deleting
    // a null entry does nothing, which allows calls on an empty or half-filled table.
    for (AIPersonality*& p : aprAIPersonalities) {
        delete p;
        p = nullptr;
    }
}

// --- The players' answers ----------------------------------------------------------------------

AIPersonality* PlayerServices::pGetPersonality(int type) { return prGetAIPersonality(type); }

// Copies the values, so later changes to the personality do not reach a seed already taken.
// Without a personality the result is false and out is left untouched.
bool PlayerServices::bGetDoctrineSeed(AIPersonality* personality, PlayerDoctrineSeed& out) {
    if (!personality) return false;
    for (int i = 0; i < kPersonalityDoctrines; ++i) {
        out.afRetreatAtDamage[i] = personality->afRetreatAtDamage[i];
        out.aiRepairRange[i] = personality->aiRepairRange[i];
        out.aiRefit[i] = personality->aiRefit[i];
        out.aiDefaultFormation[i] = personality->aiDefaultFormation[i];
        out.afGroupAttackValue[i] = personality->afGroupAttackValue[i];
    }
    return true;
}

// --- The two prints ------------------------------------------------------------------------------

void cssPlayer::vPrintResearchSettings() {
    // The guard comes before RestartAIPrint, so a human player, a player without a personality or
    // a switched-off print leaves the output alone.
    if (!bIsAI || !prPersonality || !qel::Installed<DebugSwitches>::get().print_on_ai_res) return;
    RestartAIPrint(0);
    const AIPersonality& p = *prPersonality;
    PrintAIRes("%s - Settings", acPlayerName);
    PrintAIRes("ResearchLevel: %d", p.iResearchLevel);
    PrintAIRes("CombatFactor: %f", static_cast<double>(p.fResearchCombatFactor));
    PrintAIRes("SupportFactor: %f", static_cast<double>(p.fResearchSupportFactor));
    PrintAIRes("CostFactor: %f", static_cast<double>(p.fResearchCostFactor));
    PrintAIRes("TimeFactor: %f", static_cast<double>(p.fResearchTimeFactor));
    PrintAIRes("BonusFactor: %f", static_cast<double>(p.fResearchBonusFactor));
    PrintAIRes("End Settings");
}

void cssPlayer::vPrintBuildSettings() {
    // This print has its own switch, print_on_ai_build, and restarts with 1 where
    // vPrintResearchSettings uses 0, so either can be used without the other.
    if (!bIsAI || !prPersonality || !qel::Installed<DebugSwitches>::get().print_on_ai_build) return;
    RestartAIPrint(1);
    const AIPersonality& p = *prPersonality;
    PrintAIBuild("%s - Settings", acPlayerName);
    PrintAIBuild("PatrolCombatFactor: %f", static_cast<double>(p.fPatrolCombatFactor));
    PrintAIBuild("PatrolSpeedFactor: %f", static_cast<double>(p.fPatrolSpeedFactor));
    PrintAIBuild("GuardCombatFactor: %f", static_cast<double>(p.fGuardCombatFactor));
    PrintAIBuild("GuardSpeedFactor: %f", static_cast<double>(p.fGuardSpeedFactor));
    PrintAIBuild("AttackCombatFactor: %f", static_cast<double>(p.fAttackCombatFactor));
    PrintAIBuild("AttackSpeedFactor: %f", static_cast<double>(p.fAttackSpeedFactor));
    PrintAIBuild("End Settings");
}
