/*
 * Records player commands against a frame counter, keeps them with a snapshot of the world, and
 * replays them. Recording stores an environment text, body id counters and settings values; posted
 * commands are then copied into a list owned by the script. Playback puts settings, counters,
 * environment and random state back in that order, and iStep executes what is due at each frame.
 * Saving and loading go through stcMovieFile, which owns its commands, so ownership passes by
 * swapping or clearing lists. Much of the code depends on iState, which must still hold the old
 * state when the world is reset.
 */
#include "game/scripting/moviescript.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/formation.h"
#include "game/foundation/bytebuffer.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/scene/motion/missionservices.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/trigger.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"

cssMovieScript* g_pMovieScript = nullptr;

// --- Settings snapshot ---------------------------------------------------------------------------------

namespace {

// Describes one 32-bit setting. The pointer is untyped because values are copied as raw bits, so
// an int and a float are handled alike.
struct MovieSnapshotEntry {
    const char* pcName;
    void* pValue;       // an int or a float of g_Settings
    int iSince;         // the first snapshot version that stores it
    int iSource;        // absent: the entry whose value it takes (-1: keeps its own)
};

// The entries in the file's order. Entries with a later "since" take, when a
// file's version lacks them, the value of the entry named as their source.
const std::vector<MovieSnapshotEntry>& SnapshotEntries() {
    // Built once, on first use. It stores addresses in g_Settings rather than values, so a later
    // snapshot sees the settings of that moment. The loops below index it up to
    // kMovieSnapshotEntries, so the number of add calls and that constant must change together.
    static const std::vector<MovieSnapshotEntry> entries = [] {
        BodiesSettings& b = g_Settings.Bodies;
        std::vector<MovieSnapshotEntry> e;
        auto add = [&e](const char* name, void* p, int since = 1, const char* source = nullptr) {
            int from = -1;
            // The source is looked up among the entries added so far, so it must be added before
            // the entry that names it. bReadSnapshotBlock relies on this: the source's value is
            // already in place when it is copied. A name that is not found leaves -1.
            if (source)
                for (size_t i = 0; i < e.size(); ++i)
                    if (std::strcmp(e[i].pcName, source) == 0) from = static_cast<int>(i);
            e.push_back({name, p, since, from});
        };
        add("body_Ybehaviour", &b.body_Ybehaviour);
        add("body_Yhover", &b.body_Yhover);
        add("body_acceleration", &b.body_acceleration);
        add("body_break", &b.body_break);
        add("body_stats", &b.body_stats);
        add("body_limit_angles", &b.body_limit_angles);
        add("face_before_move", &b.face_before_move);
        add("turn_face_angle", &b.turn_face_angle);
        add("formation_rot_acc_factor", &b.formation_rot_acc_factor);
        add("formation_rot_spd_factor", &b.formation_rot_spd_factor);
        add("formation_acc_factor", &b.formation_acc_factor);
        add("formation_spd_factor", &b.formation_spd_factor);
        add("formation_travel_rot_acc_factor", &b.formation_travel_rot_acc_factor);
        add("formation_travel_rot_spd_factor", &b.formation_travel_rot_spd_factor);
        add("formation_travel_acc_factor", &b.formation_travel_acc_factor);
        add("formation_travel_spd_factor", &b.formation_travel_spd_factor);
        add("bIsBodyAvoiding", &b.bIsBodyAvoiding);
        add("avoid_any_min_dist_factor", &b.avoid_any_min_dist_factor);
        add("avoid_any_limit_angle", &b.avoid_any_limit_angle);
        add("avoid_target_min_dist_factor", &b.avoid_target_min_dist_factor);
        add("avoid_target_limit_angle", &b.avoid_target_limit_angle);
        add("avoid_size_ratio_flag", &b.avoid_size_ratio_flag);
        add("Avoid Sz Ratio", &b.avoid_size_ratio);
        add("linked_shield_min_dmg_ratio", &b.linked_shield_min_dmg_ratio);
        add("friendly_fire", &b.friendly_fire);
        add("iBeamGrowth", &b.iBeamGrowth);
        add("formation_split", &b.formation_split);
        // The target weights, column by column: the six weights of class 0 first.
        static const char* const kWeightNames[36] = {
            "tvw_angle0", "tvw_angle_zero0", "tvw_distance0", "tvw_class0", "tvw_hits0", "tvw_weapons0",
            "tvw_angle1", "tvw_angle_zero1", "tvw_distance1", "tvw_class1", "tvw_hits1", "tvw_weapons1",
            "tvw_angle2", "tvw_angle_zero2", "tvw_distance2", "tvw_class2", "tvw_hits2", "tvw_weapons2",
            "tvw_angle3", "tvw_angle_zero3", "tvw_distance3", "tvw_class3", "tvw_hits3", "tvw_weapons3",
            "tvw_angle4", "tvw_angle_zero4", "tvw_distance4", "tvw_class4", "tvw_hits4", "tvw_weapons4",
            "tvw_angle5", "tvw_angle_zero5", "tvw_distance5", "tvw_class5", "tvw_hits5", "tvw_weapons5"};
        // The name index is c * 6 + r, and the column array must list the weights in the same
        // order as the names. For c = 2 and r = 3 the index is 15, "tvw_class2", paired with
        // tvw_class[2].
        for (int c = 0; c < 6; ++c) {
            float* column[6] = {&b.tvw_angle[c], &b.tvw_angle_zero[c], &b.tvw_distance[c],
                                &b.tvw_class[c], &b.tvw_hits[c],       &b.tvw_weapons[c]};
            for (int r = 0; r < 6; ++r) add(kWeightNames[c * 6 + r], column[r]);
        }
        add("targeting_radius_factor", &b.targeting_radius_factor);
        add("turret_same_target_nbr_frames", &b.turret_same_target_nbr_frames);
        add("same_target_nbr_frames", &b.same_target_nbr_frames);
        add("capital_stay_on_target", &b.capital_stay_on_target);
        add("bCapitalFaceSmall", &b.bCapitalFaceSmall);
        add("fCapitalAttackSpan", &b.fCapitalAttackSpan);
        add("bFormationYupInCombat", &b.bFormationYupInCombat);
        add("fSpaceportAproachFactor", &b.fSpaceportAproachFactor);
        add("fBaseAproachFactor", &b.fBaseAproachFactor);
        add("fDreadnaughtAproachFactor", &b.fDreadnaughtAproachFactor);
        // Files of versions 1 to 4 hold no value for this entry, so it takes the one read for
        // "fDreadnaughtAproachFactor" just before.
        add("fHeavyCruiserAproachFactor", &b.fHeavyCruiserAproachFactor, 5, "fDreadnaughtAproachFactor");
        add("fBattleCruiserAproachFactor", &b.fBattleCruiserAproachFactor, 5, "fDreadnaughtAproachFactor");
        add("fDestroyerAproachFactor", &b.fDestroyerAproachFactor);
        add("Carrier Approach", &b.fCarrierAproachFactor, 3, "fDestroyerAproachFactor");
        add("fSpaceportBreakOffFactor", &b.fSpaceportBreakOffFactor);
        add("fBaseBreakOffFactor", &b.fBaseBreakOffFactor);
        add("fDreadnaughtBreakOffFactor", &b.fDreadnaughtBreakOffFactor);
        add("fHeavyCruiserBreakOffFactor", &b.fHeavyCruiserBreakOffFactor, 5, "fDreadnaughtBreakOffFactor");
        add("fBattleCruiserBreakOffFactor", &b.fBattleCruiserBreakOffFactor, 5, "fDreadnaughtBreakOffFactor");
        add("fBreakOffPadding", &b.fBreakOffPadding);
        add("fLargeSupportApproachFactor", &b.fLargeSupportApproachFactor);
        add("fDestroyerBreakOffFactor", &b.fDestroyerBreakOffFactor);
        add("fCarrierBreakOffFactor", &b.fCarrierBreakOffFactor, 3, "fDestroyerBreakOffFactor");
        add("Banking", &b.flag_banking);
        add("Bank Max Roll", &b.fBankingMaxRoll);
        add("Bank Max Mass", &b.fMaxBankMass);
        add("Banking Av", &b.flag_banking_av);
        add("Bank Factor Rot", &b.fBankingFactorRot);
        add("Bank Max Av", &b.fBankingFactorAv);
        add("Bank Max AvX", &b.fBankingFactorAvX);
        add("Bank Max Pitch", &b.fBankingMaxPitch);
        add("Bank Max Yaw", &b.fBankingMaxYaw);
        add("Delta Ang Cap", &b.fDeltaAngleFactorCapital);
        add("Delta Ang Dest", &b.fDeltaAngleFactorDestroyer);
        add("Delta Ang SCap", &b.fDeltaAngleFactorSuperCap);
        add("flag_ship_collision", &b.flag_ship_collision);
        add("Capital Push", &b.flag_capital_push);
        add("Asteroid Push", &b.flag_asteroid_push);
        add("Use Mass in Ship Coll.", &b.flag_use_ship_collision_mass);
        add("Debris Collision Damage", &b.flag_debris_collision);
        add("Col. Dam Fac", &b.collision_damage_factor);
        add("Friendly Collision Damage", &b.friendly_collision_damage);
        // This entry has no source, so a file below version 6 leaves it at the value of the base
        // snapshot given to the parser.
        add("Friendly Collision", &b.friendly_collision, 6);
        add("Push In Fac", &b.fPushInFactor);
        add("flag_auto_yup", &b.flag_auto_yup);
        add("fBeamTargetingRadiusFactor", &b.fBeamTargetingRadiusFactor);
        add("fMissilePowerFactor", &b.fMissilePowerFactor);
        add("fast_docking", &b.fast_docking);
        add("flag_queue", &g_Settings.Interface.flag_queue, 2);
        add("flag_fog_of_war", &g_Settings.Interface.flag_fog_of_war, 3);
        return e;
    }();
    return entries;
}

// The snapshot functions copy four bytes per entry, whatever its type; another size would cut
// values short or overwrite their neighbours.
static_assert(sizeof(int) == 4 && sizeof(float) == 4, "settings entries are 32 bits");

// Below this version three further int32 follow "fast_docking" and are skipped.
constexpr int kSnapshotSkipBefore = 4;
constexpr int kSnapshotSkipCount = 3;

}  // namespace

// An index outside the table gives an empty string, not null, so the result can be printed without
// a check.
const char* pcMovieSnapshotEntryName(int i) {
    const auto& e = SnapshotEntries();
    return i >= 0 && i < static_cast<int>(e.size()) ? e[static_cast<size_t>(i)].pcName : "";
}

// Copies the bits of each live setting into the int32 array. A float is kept as its bit pattern,
// not converted, so restoring it gives exactly the same number.
void stcSettingsSnapshot::vTake() {
    const auto& e = SnapshotEntries();
    for (int i = 0; i < kMovieSnapshotEntries; ++i) std::memcpy(&aiValues[i], e[static_cast<size_t>(i)].pValue, 4);
    bValid = true;
}

// Writes straight into the live settings. A snapshot that was neither taken nor read from a file
// is not valid and changes nothing, so its array contents cannot reach g_Settings.
void stcSettingsSnapshot::vRestore() const {
    if (!bValid) return;
    const auto& e = SnapshotEntries();
    for (int i = 0; i < kMovieSnapshotEntries; ++i) std::memcpy(e[static_cast<size_t>(i)].pValue, &aiValues[i], 4);
}

// --- The file ---------------------------------------------------------------------------------------

stcMovieFile::~stcMovieFile() {
    // The struct owns its commands. Code that lends it pointers owned elsewhere must empty the
    // list before the struct goes out of scope, as sFileBytes does.
    for (CUIAction* c : commands) Movie_Commands().vDelete(c);
}

// Writes the environment length and text, three counters, the optional settings block, the command
// count and the commands. With 30 bytes of environment, no settings block and no commands that is
// 4 + 30 + 12 + 4 = 50 bytes. The settings block has no marker of its own, which is why
// bParseMovieFile has to try both layouts.
std::string sBuildMovieFile(const stcMovieFile& file) {
    cssByteBuffer out(1, 4096);
    out.iWriteValue(static_cast<int32_t>(file.sEnvironment.size()));
    out.iWrite(file.sEnvironment.data(), static_cast<int>(file.sEnvironment.size()));
    for (int32_t c : file.aiCounters) out.iWriteValue(c);
    if (file.bHasSnapshot) {
        // The current version is written even if the file was read from an older one. That works
        // because reading fills every entry, from the file, a source or the base.
        out.iWriteValue(static_cast<int32_t>(kMovieSnapshotVersion));
        for (int32_t v : file.Snapshot.aiValues) out.iWriteValue(v);
    }
    out.iWriteValue(static_cast<int32_t>(file.commands.size()));
    for (const CUIAction* c : file.commands) Movie_Commands().vWrite(*c, out);
    // Failure is tested once, after all writes. An empty string can stand for it because even a
    // file with nothing in it has 20 bytes: length, three counters and command count.
    if (out.bFailed()) return std::string();
    return std::string(reinterpret_cast<const char*>(out.pData), static_cast<size_t>(out.iSize));
}

namespace {

// Reads the version and then the entries that version stores, in table order. On failure the
// contents of the output are not meaningful; the caller discards that attempt.
bool bReadSnapshotBlock(cssByteReader& in, const stcSettingsSnapshot& base, stcSettingsSnapshot& out, int32_t& version,
                        std::string& why) {
    version = in.tRead<int32_t>();
    if (in.bFailed()) return why = "the settings block is cut short", false;
    if (version < 1 || version > kMovieSnapshotVersion)
        return why = "the settings block has version " + std::to_string(version) + " (1 to 6 are read)", false;
    // Starting from the base gives a value to entries that the version lacks and that name no
    // source, such as "friendly_collision" before version 6.
    out = base;
    const auto& entries = SnapshotEntries();
    for (int i = 0; i < kMovieSnapshotEntries; ++i) {
        const MovieSnapshotEntry& e = entries[static_cast<size_t>(i)];
        // In a version 2 file "Carrier Approach", stored since version 3, consumes no bytes and
        // copies "fDestroyerAproachFactor", which comes earlier in the table and has already been
        // read.
        if (version >= e.iSince)
            out.aiValues[i] = in.tRead<int32_t>();
        else if (e.iSource >= 0)
            out.aiValues[i] = out.aiValues[e.iSource];
        // The three values must be consumed at this exact point or what follows is read from the
        // wrong place. In version 2 they lie between "fast_docking" and "flag_queue"; in version
        // 1, which has no "flag_queue", they end the block.
        if (version < kSnapshotSkipBefore && std::strcmp(e.pcName, "fast_docking") == 0)
            for (int k = 0; k < kSnapshotSkipCount; ++k) (void)in.tRead<int32_t>();
    }
    if (in.bFailed()) return why = "the settings block is cut short", false;
    out.bValid = true;
    return true;
}

// The rest of the file after the counters, with or without the settings block.
bool bReadMovieTail(const unsigned char* data, int size, int at, bool withSnapshot, const stcSettingsSnapshot& base,
                    stcMovieFile& out, std::string& why) {
    // Each attempt has its own reader set to the same byte after the counters, so one layout's
    // reading cannot disturb the other's.
    cssByteReader in(data, size);
    in.vSetPos(at);
    if (withSnapshot) {
        if (!bReadSnapshotBlock(in, base, out.Snapshot, out.iSnapshotVersion, why)) return false;
    } else {
        // Without a block the base stands in for the settings. bLoadBytes checks bHasSnapshot and
        // takes the live settings instead.
        out.Snapshot = base;
        out.iSnapshotVersion = 0;
    }
    out.bHasSnapshot = withSnapshot;
    const int32_t count = in.tRead<int32_t>();
    if (in.bFailed()) return why = "the command count is missing", false;
    // The limit is checked before the loop so that a wild number cannot drive it. It does not by
    // itself tell the layouts apart: a version 6 settings block read as if absent gives a
    // believable count of 6, and the commands after it must then fail to read.
    if (count < 0 || count > kMovieScriptMaxCommands)
        return why = "the command count is " + std::to_string(count) + " (0 to " +
                     std::to_string(kMovieScriptMaxCommands) + " are read)",
               false;
    for (int32_t i = 0; i < count; ++i) {
        const int before = in.iPos;
        CUIAction* c = Movie_Commands().pRead(in);
        // The reader can have failed although an object came back, so that object is freed here.
        // Commands read earlier are already in the output list and are freed with it.
        if (!c || in.bFailed()) {
            if (c) Movie_Commands().vDelete(c);
            return why = "command " + std::to_string(i + 1) + " of " + std::to_string(count) + " at byte " +
                         std::to_string(before) + " is unknown or runs past the data",
                   false;
        }
        out.commands.push_back(c);
    }
    // Ending exactly at the last byte is required, since this is what lets the parser decide
    // whether the file holds a settings block.
    if (in.iRemaining() != 0)
        return why = std::to_string(in.iRemaining()) + " bytes follow the last command", false;
    return true;
}

// Clearing after the deletes matters: the struct's destructor frees whatever is still listed and
// would otherwise free the same commands twice.
void vDropCommands(stcMovieFile& f) {
    for (CUIAction* c : f.commands) Movie_Commands().vDelete(c);
    f.commands.clear();
}

}  // namespace

// Parses into local values and fills the output after one layout has read completely. On failure
// the output has an empty command list, its other fields are unchanged, and the reason is in why.
bool bParseMovieFile(const void* data, size_t size, bool snapshotSetting, const stcSettingsSnapshot& base,
                     stcMovieFile& out, std::string& why) {
    vDropCommands(out);
    // Checked before the size is narrowed to int for the reader.
    if (size > static_cast<size_t>(kMovieScriptMaxFile))
        return why = "the file is larger than " + std::to_string(kMovieScriptMaxFile) + " bytes", false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int n = static_cast<int>(size);
    cssByteReader in(bytes, n);
    const int32_t length = in.tRead<int32_t>();
    if (in.bFailed()) return why = "the file is shorter than its first length", false;
    // The 12 bytes are the three counters that must follow the text. In a 50-byte file 46 bytes
    // remain after the length, so up to 34 are accepted here. Subtracting on the right avoids the
    // overflow that adding 12 to a huge length could cause.
    if (length < 0 || length > in.iRemaining() - 12)
        return why = "the environment block's length " + std::to_string(length) + " runs past the file (" +
                     std::to_string(n) + " bytes)",
               false;
    std::string environment(reinterpret_cast<const char*>(bytes) + 4, static_cast<size_t>(length));
    in.vSetPos(4 + length);
    int32_t counters[3];
    for (int32_t& c : counters) c = in.tRead<int32_t>();
    const int tail = in.iPos;

    // The file carries no mark of its settings block: both layouts are
    // tried, and one that reads to the end exactly is the file's.
    stcMovieFile with, without;
    std::string whyWith, whyWithout;
    // Each attempt fills its own struct and its own message. The struct that is not chosen frees
    // its commands when the function returns.
    const bool okWith = bReadMovieTail(bytes, n, tail, true, base, with, whyWith);
    const bool okWithout = bReadMovieTail(bytes, n, tail, false, base, without, whyWithout);
    stcMovieFile* chosen = nullptr;
    // The setting decides when both layouts fit. When just one fits, that one is used whatever the
    // setting says.
    if (okWith && okWithout)
        chosen = snapshotSetting ? &with : &without;
    else if (okWith)
        chosen = &with;
    else if (okWithout)
        chosen = &without;
    // The message leads with the layout the setting favours and adds the other in brackets, since
    // either could be the one the file was meant to have.
    if (!chosen) {
        why = snapshotSetting ? whyWith + " (without the settings block: " + whyWithout + ")"
                              : whyWithout + " (with the settings block: " + whyWith + ")";
        return false;
    }
    out.sEnvironment = std::move(environment);
    std::memcpy(out.aiCounters, counters, sizeof counters);
    out.bHasSnapshot = chosen->bHasSnapshot;
    out.iSnapshotVersion = chosen->iSnapshotVersion;
    out.Snapshot = chosen->Snapshot;
    // The output list was emptied at the start, so after the swap the chosen struct holds no
    // commands and its destructor frees none of those handed over.
    out.commands.swap(chosen->commands);
    return true;
}

// Searches from the end because vCaptureEnvironment appends the label last, so the same text
// earlier in the block is not mistaken for it. Returns false and leaves the state alone if there
// is no label or no number in range.
bool bFindMovieRandomState(const std::string& block, int32_t& state) {
    const size_t at = block.rfind(kMovieRandomLabel);
    if (at == std::string::npos) return false;
    // Sixteen characters are enough for any int32, whose longest form, -2147483648, has eleven.
    // For "42 " and a line break the conversion stops at the space and gives 42.
    const std::string number = block.substr(at + std::strlen(kMovieRandomLabel), 16);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(number.c_str(), &end, 10);
    if (end == number.c_str() || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    state = static_cast<int32_t>(v);
    return true;
}

// --- The script ------------------------------------------------------------------------------------------

cssMovieScript::cssMovieScript() { ScriptSnapshot.vTake(); }

cssMovieScript::~cssMovieScript() { vFreeCommands(); }

// Returns null for an index outside the list. The editing methods use this as their range check.
CUIAction* cssMovieScript::pCommand(int index) const {
    return index >= 0 && index < iCommandCount() ? m_Commands[static_cast<size_t>(index)] : nullptr;
}

// Compares addresses without looking into the command, so iStep can ask about one that may have
// been freed meanwhile. Returns -1 if it is not in the list.
int cssMovieScript::iIndexOf(const CUIAction* command) const {
    for (size_t i = 0; i < m_Commands.size(); ++i)
        if (m_Commands[i] == command) return static_cast<int>(i);
    return -1;
}

// The end is the highest frame at which a command starts, not the last frame it covers: commands
// at 20 and 45 give 45. An empty list gives 0. Call it after each change to the list or to a
// command's frame.
void cssMovieScript::vRecomputeEnd() {
    iEndFrame = 0;
    for (CUIAction* c : m_Commands) iEndFrame = std::max(iEndFrame, Movie_Commands().iFrame(*c));
}

// A stable selection by frame: commands of one frame keep their order.
void cssMovieScript::vSortCommands() {
    // iAddCommand looks for the first later frame and so counts on this order. iStep scans the
    // whole list and needs the order just among commands of one frame.
    std::stable_sort(m_Commands.begin(), m_Commands.end(), [](CUIAction* a, CUIAction* b) {
        return Movie_Commands().iFrame(*a) < Movie_Commands().iFrame(*b);
    });
}

void cssMovieScript::vFreeCommands() {
    for (CUIAction* c : m_Commands) Movie_Commands().vDelete(c);
    m_Commands.clear();
    iEndFrame = 0;
}

// Forgets the commands, the environment and the file name. The counters, the settings snapshots,
// iState and iCurrentFrame are left to the caller; vStop and vClear reset the last two themselves.
void cssMovieScript::vFreeAll() {
    m_bHasEnvironment = false;
    m_sEnvironment.clear();
    vFreeCommands();
    bUntitled = 1;
    bModified = 0;
    acFileName[0] = '\0';
}

namespace {

// Chooses the bodies whose state goes into the environment block; null and destroyed ones are
// refused. A formation of three or more members counts whatever leads it, while a smaller one is
// left out if its first member is an asteroid.
bool bTracked(cssBodyTransform* body) {
    if (!body || body->bDestroyed) return false;
    switch (body->iTransformType) {
    case TRANSFORMTYPE_SPACEPORT:
    case TRANSFORMTYPE_SATELLITE:
    case TRANSFORMTYPE_SHIP:
    case TRANSFORMTYPE_MISSILE:
    case TRANSFORMTYPE_NAVPOINT:
        return true;
    case TRANSFORMTYPE_FORMATION: {
        // The cast confirms that the object really is a formation, since iTransformType is just a
        // stored number.
        const auto* f = dynamic_cast<const cssFormation*>(body);
        if (!f) return false;
        if (f->iMemberCount() >= 3) return true;
        const cssBodyTransform* leader = f->pGetMember(0);
        return !leader || leader->iTransformType != TRANSFORMTYPE_ASTEROID;
    }
    default:
        return false;
    }
}

// The loop advances because vFreeChains removes the trigger's node from the list, which moves the
// head passed by reference. It must run before the delete, while the trigger still exists.
void vFreeTriggerList(cssNode*& list) {
    while (list) {
        auto* trigger = static_cast<stcTrigger*>(list->pData);
        trigger->vFreeChains();  // unlinks its node
        delete trigger;
    }
}

}  // namespace

// Clears the world before a restore or when the script ends. Triggers are freed in the recording
// state and stay during playback, so callers must change iState after this call if the old state
// is to count, as vStop and vClear do.
void cssMovieScript::vResetWorld() {
    Movie_Interface().vResetCamera(kMovieResetCameraMode);
    if (iState == kMovieScriptRecording) {
        vFreeTriggerList(TriggerList);
        vFreeTriggerList(ScriptTriggerList);
    }
    Movie_World().vResetForScripting(iState == kMovieScriptRecording);
    Movie_Interface().vClearState();
}

// Replaces the stored environment with the present state of the tracked bodies, followed by the
// random state. If the world reports a failure there is a warning, and the text produced so far is
// still stored. The fresh flag is passed on to the world unchanged.
void cssMovieScript::vCaptureEnvironment(bool fresh) {
    // The walk goes over a copy: the world's answers may touch the list.
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    std::vector<cssBodyTransform*> tracked;
    for (cssBodyTransform* body : all)
        if (bTracked(body)) {
            // Marks the body as part of the movie. A body that fails the test keeps whatever flag
            // it had.
            body->iMovieFlag = 1;
            tracked.push_back(body);
        }
    cssStream block(4096);
    block.bOpen(STREAM_SAVE, nullptr, " \t\r\n");
    if (!Movie_World().bCaptureEnvironment(block, tracked, fresh))
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "The movie script could not record the world's state");
    // The text is copied by length before the stream is freed. The empty literal replaces a null
    // pointer, from which a string must not be built.
    std::string text(block.pcGetData() ? block.pcGetData() : "", static_cast<size_t>(block.iGetLength()));
    block.vFree();
    char item[48];
    // Read after the world's capture, so it is the state the stream has at the end of it. The
    // space after the number ends it for bFindMovieRandomState.
    std::snprintf(item, sizeof item, "%s%d \n", kMovieRandomLabel, static_cast<int>(iGetRandomSeed()));
    text += item;
    m_sEnvironment = std::move(text);
    m_bHasEnvironment = true;
}

// Resets the world, rebuilds it from the block, then places the camera and sets the random state.
// A failed rebuild is reported and returned as false, but the remaining steps still run.
bool cssMovieScript::bRestoreEnvironment() {
    vResetWorld();
    // A script without an environment block (a file of commands only, such
    // as a title card) plays on the world as it stands.
    if (!m_bHasEnvironment || m_sEnvironment.empty()) return true;
    cssStream block;
    block.bOpenBuffer(STREAM_LOAD, m_sEnvironment.data(), m_sEnvironment.size(), " \t\r\n");
    const bool ok = Movie_World().bRestoreEnvironment(block);
    if (!ok)
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "The movie script's world could not be restored: %s",
                       block.pcFailure());
    block.vFree();
    // The camera looks at the world as it now stands.
    Movie_Interface().vResetCamera(-1);
    // A script recorded with the random stream's state plays on that state;
    // one without it plays on the stream as it stands.
    int32_t state = 0;
    // This comes last so that random numbers drawn while the world is rebuilt do not shift the
    // sequence the replay starts from.
    if (bFindMovieRandomState(m_sEnvironment, state)) vSetRandomSeed(state);
    return ok;
}

void cssMovieScript::vSetCounters() const {
    // The stored counters belong to the bodies of an environment block: a
    // script without one leaves the world's counters alone.
    if (m_sEnvironment.empty()) return;
    // These counters are shared by the whole game, not members of the script, so a const method
    // can change them. iPlay and vRewind call this before restoring the environment, so the
    // rebuild starts from the stored counters.
    iLastAIIdentity = aiStoredCounters[0];
    cssBodyTransform::iBodyTransformIdCounter = aiStoredCounters[1];
    cssBody::iBodyIdCounter = aiStoredCounters[2];
}

// Captures the starting point of a recording. The stored counters lie kMovieIdMargin above the
// live ones, which are not changed here. The command list and iCurrentFrame are left as they are.
void cssMovieScript::vStartRecording() {
    iState = kMovieScriptRecording;
    vCaptureEnvironment(true);
    aiStoredCounters[0] = iLastAIIdentity + kMovieIdMargin;
    aiStoredCounters[1] = cssBodyTransform::iBodyTransformIdCounter + kMovieIdMargin;
    aiStoredCounters[2] = cssBody::iBodyIdCounter + kMovieIdMargin;
    ScriptSnapshot.vTake();
}

// Takes the present world and settings as the script's new starting point. Commands, stored
// counters and the current frame stay.
void cssMovieScript::vReinitEnvironment() {
    vCaptureEnvironment(false);
    ScriptSnapshot.vTake();
    bModified = 1;
}

// Stores a copy of a posted command at the current frame and returns its index, or -1 if the list
// is full or the copy fails. The posted object remains the caller's.
int cssMovieScript::iAddCommand(const CUIAction& posted) {
    MovieCommands& commands = Movie_Commands();
    if (iCommandCount() >= kMovieScriptMaxCommands) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                       "The movie script holds %d commands, its most: the command is not recorded",
                       kMovieScriptMaxCommands);
        return -1;
    }
    // CUIAction is opaque here, so the copy is made by writing the command to bytes and reading a
    // new object back.
    cssByteBuffer bytes(1, 128);
    commands.vWrite(posted, bytes);
    cssByteReader reader(bytes);
    CUIAction* copy = bytes.bFailed() ? nullptr : commands.pRead(reader);
    if (!copy) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "A posted command could not be recorded");
        return -1;
    }
    commands.vSetFrame(*copy, iCurrentFrame);
    // Inserting before the first later frame puts the command behind those of the same frame,
    // which keeps the order of posting. With frames 3, 5, 5, 9 and current frame 5 the new index
    // is 3.
    auto at = std::find_if(m_Commands.begin(), m_Commands.end(),
                           [&](CUIAction* c) { return commands.iFrame(*c) > iCurrentFrame; });
    const int index = static_cast<int>(at - m_Commands.begin());
    m_Commands.insert(at, copy);
    bModified = 1;
    vRecomputeEnd();
    return index;
}

// Runs the commands of the current frame and moves one frame on. Returns the new frame, 0 when
// idle, or the pause value when held.
int cssMovieScript::iStep() {
    if (iState == kMovieScriptIdle) return 0;
    const int pause = g_Settings.bPause;
    // The script runs with a pause value of 0 or 4. Any other value leaves the frame where it is,
    // which is also how iGoToFrame notices that it cannot go on.
    if (pause != 0 && pause != 4) return pause;
    // The commands of this frame, from a copy: one that runs may change the list.
    std::vector<CUIAction*> due;
    for (CUIAction* c : m_Commands)
        if (Movie_Commands().iFrame(*c) == iCurrentFrame) due.push_back(c);
    // Each command is looked up again just before it runs, because an earlier one of the same
    // frame may have removed and freed it.
    for (CUIAction* c : due)
        if (iIndexOf(c) >= 0) Movie_Commands().vExecute(*c);
    ++iCurrentFrame;
    // Kept in a local because vStop sets iCurrentFrame to 0, while the caller is to receive the
    // frame that was reached.
    const int frame = iCurrentFrame;
    if (iState == kMovieScriptPlaying && frame >= iEndFrame - 1) vStop();
    return frame;
}

// Starts playback from frame 0. The player's settings are saved before the script's overwrite
// them, so that vStop can put them back. iState is set before the environment is restored because
// vResetWorld reads it; in this state the trigger lists are kept.
int cssMovieScript::iPlay() {
    PlayerSnapshot.vTake();
    ScriptSnapshot.vRestore();
    iState = kMovieScriptPlaying;
    Movie_World().vFreezeUntracked(true);
    vSetCounters();
    ScriptSnapshot.vRestore();
    bRestoreEnvironment();
    iCurrentFrame = 0;
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    g_Settings.bScenarioEditorPause = 0;
    g_Settings.bPause = 0;
    return iCurrentFrame;
}

// Ends the script and frees it, so playing it again requires loading it again. The world is reset
// first, while iState still tells what was going on, and the player's settings return last.
void cssMovieScript::vStop() {
    vResetWorld();
    vFreeAll();
    Movie_World().vFreezeUntracked(false);
    iState = kMovieScriptIdle;
    iCurrentFrame = 0;
    PlayerSnapshot.vRestore();
}

// Returns to frame 0 in the present state, without saving the player's settings or touching
// bPause. While recording, the reset inside it also frees the triggers.
void cssMovieScript::vRewind() {
    vSetCounters();
    ScriptSnapshot.vRestore();
    bRestoreEnvironment();
    iCurrentFrame = 0;
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    g_Settings.bScenarioEditorPause = 0;
}

// Reaches a frame by restoring the start and running the world forward, even when the target lies
// ahead: going from 50 to 30 rewinds and then makes 30 updates. A target of 0 or less is just a
// rewind. If playback ends on the way, vStop has reset the counter and the result is 0.
int cssMovieScript::iGoToFrame(int frame) {
    if (m_bGoingToFrame) return iCurrentFrame;  // a world update asked again: once is enough
    m_bGoingToFrame = true;
    vRewind();
    g_Settings.bPause = 0;
    // Each update steps the script one frame; one that does not move it on
    // (a pause, a script that ended) ends the walk.
    while (iCurrentFrame < frame && iState != kMovieScriptIdle) {
        const int before = iCurrentFrame;
        Movie_World().vWorldUpdate();
        if (iCurrentFrame == before) break;
    }
    m_bGoingToFrame = false;
    return iCurrentFrame;
}

// Empties the script without restoring the player's settings or releasing frozen bodies, which
// vStop does. The reset must come before iState becomes idle.
void cssMovieScript::vClear() {
    vResetWorld();
    vFreeAll();
    iState = kMovieScriptIdle;
    iCurrentFrame = 0;
}

// Moves one command and returns its new index, since sorting can shift it. With frames 2, 5, 9,
// moving index 0 to frame 7 gives 5, 7, 9 and returns 1. A negative frame becomes 0.
int cssMovieScript::iSetCommandFrame(int index, int frame) {
    CUIAction* c = pCommand(index);
    if (!c) return -1;
    Movie_Commands().vSetFrame(*c, std::max(0, frame));
    vSortCommands();
    vRecomputeEnd();
    bModified = 1;
    return iIndexOf(c);
}

// Moves a command and all that follow it in the list by the same distance. With frames 10, 20, 30,
// moving index 1 to 25 gives 10, 25, 35. Moving it to 4 gives 10, 4, 14, which sorts to 4, 10, 14
// and returns 0.
int cssMovieScript::iShiftFrames(int index, int frame) {
    CUIAction* moved = pCommand(index);
    if (!moved) return -1;
    MovieCommands& commands = Movie_Commands();
    const int delta = std::max(0, frame) - commands.iFrame(*moved);
    for (int i = index; i < iCommandCount(); ++i) {
        CUIAction* c = m_Commands[static_cast<size_t>(i)];
        commands.vSetFrame(*c, std::max(0, commands.iFrame(*c) + delta));
    }
    vSortCommands();
    vRecomputeEnd();
    bModified = 1;
    return iIndexOf(moved);
}

void cssMovieScript::vDeleteCommand(int index) {
    CUIAction* c = pCommand(index);
    if (!c) return;
    // Taken out of the list before it is freed, so the list does not hold a dangling pointer at
    // any time.
    m_Commands.erase(m_Commands.begin() + index);
    Movie_Commands().vDelete(c);
    vRecomputeEnd();
    bModified = 1;
}

// --- Files ------------------------------------------------------------------------------------------------

std::string cssMovieScript::sFileBytes(bool withSnapshot) const {
    // An empty result means there is nothing to save. A loaded file passes this test even if its
    // environment text is empty, because bLoadBytes sets the flag.
    if (!m_bHasEnvironment) return std::string();
    stcMovieFile file;
    file.sEnvironment = m_sEnvironment;
    std::memcpy(file.aiCounters, aiStoredCounters, sizeof aiStoredCounters);
    file.bHasSnapshot = withSnapshot;
    file.Snapshot = ScriptSnapshot;
    file.commands = m_Commands;  // lent for the write
    std::string bytes = sBuildMovieFile(file);
    // The list must be emptied before the struct is destroyed, or its destructor would free
    // commands that the script still owns.
    file.commands.clear();
    return bytes;
}

// Writes the script with its settings block. The file name and the untitled and modified flags
// change after a successful write, so a failed save leaves the script marked as it was.
bool cssMovieScript::bSaveFile(const char* path) {
    if (!path || !*path) return false;
    if (!m_bHasEnvironment) {
        WarningMessage(__FILE__, __LINE__, ERR_WRITE, 0, "[%s]: the script has recorded nothing to save", path);
        return false;
    }
    const std::string bytes = sFileBytes(true);
    if (bytes.empty() || !qel::fs::writeFileAtomic(qel::fs::resolve(path), bytes)) {
        WarningMessage(__FILE__, __LINE__, ERR_WRITE, 0, "[%s]: the movie script could not be written", path);
        return false;
    }
    std::snprintf(acFileName, sizeof acFileName, "%s", path);
    bUntitled = 0;
    bModified = 0;
    return true;
}

bool cssMovieScript::bLoadFile(const char* path) {
    if (!path || !*path) return false;
    FILE* f = qel::fs::open(path, "rb");
    if (!f) {
        WarningMessage(__FILE__, __LINE__, ERR_OPEN, 0, "[%s]: the movie script could not be opened", path);
        return false;
    }
    std::string data;
    char chunk[65536];
    size_t got = 0;
    bool tooLarge = false;
    // The limit is checked after each piece, so reading stops soon after it is passed instead of
    // taking in a file of any length.
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        data.append(chunk, got);
        if (data.size() > static_cast<size_t>(kMovieScriptMaxFile)) {
            tooLarge = true;
            break;
        }
    }
    // fread returns 0 both at the end of the file and on an error, so the stream is asked which it
    // was before it is closed.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge || readError) {
        WarningMessage(__FILE__, __LINE__, ERR_READ, 0, "[%s]: the movie script was not loaded: %s", path,
                       tooLarge ? "the file is too large" : "the file could not be read");
        return false;
    }
    return bLoadBytes(data, path);
}

// Parses into a local struct first, so data that cannot be read leaves the present script whole.
// Neither iState nor iCurrentFrame is changed; playback is started separately.
bool cssMovieScript::bLoadBytes(const std::string& data, const char* name) {
    stcMovieFile file;
    std::string why;
    // Supplies the settings that an older file lacks: the script's own snapshot if it has one,
    // otherwise the live values.
    const stcSettingsSnapshot base = ScriptSnapshot.bValid ? ScriptSnapshot : [] {
        stcSettingsSnapshot s;
        s.vTake();
        return s;
    }();
    if (!bParseMovieFile(data.data(), data.size(), g_Settings.Bodies.flag_script_v1 != 0, base, file, why)) {
        WarningMessage(__FILE__, __LINE__, ERR_READ, 0, "[%s]: the movie script was not loaded: %s", name, why.c_str());
        return false;
    }
    // Read whole: the script now takes it over.
    vFreeCommands();
    m_sEnvironment = std::move(file.sEnvironment);
    m_bHasEnvironment = true;
    std::memcpy(aiStoredCounters, file.aiCounters, sizeof aiStoredCounters);
    // A file without a settings block gets the settings in force at the moment of loading.
    if (file.bHasSnapshot)
        ScriptSnapshot = file.Snapshot;
    else
        ScriptSnapshot.vTake();
    // The script's list was just emptied, so the swap leaves the local struct with nothing to free
    // and the script owning the loaded commands.
    m_Commands.swap(file.commands);
    // The end frame is not stored in the file and has to be worked out from the commands, which
    // stay in the file's order.
    vRecomputeEnd();
    std::snprintf(acFileName, sizeof acFileName, "%s", name);
    bUntitled = 0;
    bModified = 0;
    bSaveOutOfSyncWarned = false;
    return true;
}
