#include "tools/qeldatagen/gen_sfx.h"

#include <cstdio>

#include "game/foundation/IniFile.h"
#include "game/models/sfx.h"
#include "platform/fs/fs.h"

namespace {
struct Entry {
    const char* section;
    const char* key;
    const char* value;
};

SampleSfx Make(const char* name, std::initializer_list<Entry> entries) {
    CIniFile file;
    for (const Entry& e : entries) file.bSetValue(e.section, e.key, e.value, true);
    return SampleSfx{name, sIniText(file)};
}

constexpr const char* kPulse =
    "D3DLIGHTSTATE_MATERIAL PINGPONG EMISSIVE MIN 0.200000 0.200000 0.200000 MAX 1.000000 1.000000 1.000000 "
    "INC 0.050000 0.050000 0.050000 PRO 1.000000 0.600000 0.200000 ";
constexpr const char* kBlink =
    "D3DLIGHTSTATE_MATERIAL BLINK EMISSIVE MIN 0.000000 0.000000 0.000000 MAX 1.000000 1.000000 1.000000 "
    "INC 0.100000 0.100000 0.100000 PRO 1.000000 0.200000 0.200000 ";
constexpr const char* kLamp =
    "QEL_LIGHT AUTO EXTERIOR POINT COLOR 1.000000 0.200000 0.200000 ATTENUATION 1.000000 0.000000 0.000000 "
    "RANGE 4.000000 UMBRA 30.000002 PENMBRA 60.000004 OFFSET 0.000000 0.000000 0.000000 ";
constexpr const char* kTurn =
    "D3DTRANSFORMSTATE_WORLD AUTO ROT NOACC NOBREAK INC 0.000000 3.000000 0.000000 MIN 0.000000 0.000000 0.000000 "
    "MAX 0.000000 359.000000 0.000000 INIT 0.000000 0.000000 0.000000 ";
// The Vazod destroyer's fore turret: the base turns about Y through 344
// degrees of its 360, the barrel holder about X from 10 degrees down to 60 up.
// Angles stand as the reader keeps them, from 0 to 360 (the minimum above the
// maximum: the turn runs through 0).
constexpr const char* kTurretBase =
    "D3DTRANSFORMSTATE_WORLD NONE ROT ACC BREAK INC 0.000000 0.000000 0.000000 MIN 0.000000 188.000000 0.000000 "
    "MAX 0.000000 172.000000 0.000000 INIT 0.000000 0.000000 0.000000 ";
constexpr const char* kTurretBarrel =
    "D3DTRANSFORMSTATE_WORLD NONE ROT ACC BREAK INC 0.000000 0.000000 0.000000 MIN 300.000000 0.000000 0.000000 "
    "MAX 10.000000 0.000000 0.000000 INIT 0.000000 0.000000 0.000000 ";
// The door's 4 x 4 sheet of a shutter opening, 16 frames in 4 rows of 4, run
// open and shut again.
constexpr const char* kDoor =
    "D3DTSS_QELTEXTURENAME AUTO BMP 0 FRAMES 16 ROWS 4 LOOP_FORWARD START 0 END 15 RATE 0.250000 ";
constexpr const char* kFlare = "D3DTS_BILLBOARD AUTO SIZENORMAL ";
// The 4 x 4 frame sheets of the effect models, on parts whose texture
// coordinates span one frame: 16 frames in 4 rows of 4.
constexpr const char* kSheet =
    "D3DTSS_QELTEXTURENAME AUTO BMP 0 FRAMES 16 ROWS 4 LOOP_FORWARD START 0 END 15 RATE 0.500000 ";
// A card that turns about its owner's second (up) axis to face the camera.
constexpr const char* kUpright = "D3DTS_BILLBOARD ZAUTO SIZENORMAL ";
// A strip that turns about its owner's third (length) axis to face the camera.
constexpr const char* kStrip = "D3DTS_BILLBOARD YAUTO SIZENORMAL ";
// A light beside the dish: the offset is turned with the dish and carried by
// its place (which holds the pivot once more), so it circles at the dish's height.
constexpr const char* kSearchlight =
    "QEL_LIGHT AUTO EXTERIOR POINT COLOR 1.000000 0.300000 0.100000 ATTENUATION 1.000000 0.000000 0.000000 "
    "RANGE 9.000000 UMBRA 30.000002 PENMBRA 60.000004 OFFSET 4.000000 -2.300000 0.000000 ";
}  // namespace

std::vector<SampleSfx> SampleSfxFiles() {
    return {
        Make("LFGT01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                        {kSfxMeshesEffects, "LITE01*S01", "SUBMASK_GLOW SUBMASK_LIGHT"},
                        {"LFGT010", "BOOS01*S010", kPulse},
                        {"LFGT010", "LITE01*S010", kBlink},
                        {"LFGT010", "LITE01*S011", kLamp},
                        {"LFGT010", "GUN01!S010", kTurn}}),
        // The destroyer's turret of two levels carrying its first gun.
        Make("DSTR01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                        {"DSTR010", "TURB01!S010", kTurretBase},
                        {"DSTR010", "TURA01!S010", kTurretBarrel}}),
        // Every kind on one model: the radar dish carries a searchlight that
        // circles with it, the door's frames play on a card that shines
        // through (which gives it its picture) and turns about the port's
        // upright axis towards the viewer (its keys take the see-through
        // token), the ring lights blink and shine through (the glow takes the
        // line, the translucency fades in by its defaults).
        Make("SPRT01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                        {kSfxMeshesEffects, "LITE01*S01", "SUBMASK_TRANSLUSCENT"},
                        {kSfxMeshesEffects, "GUN01!S01", "SUBMASK_ANIM SUBMASK_LIGHT"},
                        {kSfxMeshesEffects, "ENRG01|S01", "SUBMASK_UVANIM SUBMASK_BILLBOARD SUBMASK_TRANSLUSCENT"},
                        {"SPRT010", "GUN01!S010", kTurn},
                        {"SPRT010", "GUN01!S011", kSearchlight},
                        {"SPRT010", "ENRG01#S010", kDoor},
                        {"SPRT010", "ENRG01#S011", kUpright},
                        {"SPRT010", "LITE01#S010", kBlink}}),
        // The other race's port: its door plays its frames on a card that
        // shines through and turns about the port's upright axis, as above.
        Make("ESPRT01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                         {kSfxMeshesEffects, "ENRG01|S01", "SUBMASK_UVANIM SUBMASK_BILLBOARD SUBMASK_TRANSLUSCENT"},
                         {"ESPRT010", "ENRG01#S010", kDoor},
                         {"ESPRT010", "ENRG01#S011", kUpright}}),
        // The effect models: the frame sheets of their parts (keys carry the
        // token of the mesh's highest bit; the holder hands each line to its kind).
        // The beam: the ray turns about its length to the camera; the end glow
        // plays its frames.
        Make("BEAM01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                        {kSfxMeshesEffects, "BEAM01&S01", "SUBMASK_BILLBOARD SUBMASK_TRANSLUSCENT"},
                        {kSfxMeshesEffects, "BEAM02&S01", "SUBMASK_BILLBOARD SUBMASK_TRANSLUSCENT"},
                        {kSfxMeshesEffects, "BEAM03&S01", "SUBMASK_BILLBOARD SUBMASK_TRANSLUSCENT SUBMASK_UVANIM"},
                        {kSfxMeshesEffects, "BEAM04&S01", "SUBMASK_BILLBOARD SUBMASK_UVANIM"},
                        {"BEAM010", "BEAM01#S010", kStrip},
                        {"BEAM010", "BEAM03#S010", kSheet}}),
        Make("SHLD01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                        {kSfxMeshesEffects, "DOME01|S01", "SUBMASK_UVANIM SUBMASK_TRANSLUSCENT"},
                        {"SHLD010", "DOME01#S010", kSheet}}),
        // The energy sphere: a ball that plays its frames and shines through.
        Make("SPHR01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                        {kSfxMeshesEffects, "BLAS01|S01", "SUBMASK_UVANIM SUBMASK_TRANSLUSCENT"},
                        {"SPHR010", "BLAS01#S010", kSheet}}),
        // The explosion: a flat shock ring seen from either side and a
        // fireball card facing the camera, both shining through as their
        // frames play; the light's small sphere shines through too, adding to
        // the fire rather than hiding its heart.
        Make("EXPL01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                        {kSfxMeshesEffects, "RING01#S01", "SUBMASK_UVANIM SUBMASK_CULLNONE"},
                        {kSfxMeshesEffects, "EXPL01#S01", "SUBMASK_UVANIM SUBMASK_BILLBOARD"},
                        {kSfxMeshesEffects, "LAMP01~S01", "SUBMASK_TRANSLUSCENT"},
                        {"EXPL010", "RING01#S010", kSheet},
                        {"EXPL010", "EXPL01#S010", kSheet}}),
        Make("IMPA01", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                        {kSfxMeshesEffects, "IMPA01#S01", "SUBMASK_UVANIM SUBMASK_BILLBOARD"},
                        {"IMPA010", "IMPA01#S010", kSheet}}),
        Make("SUN", {{kSfxModelsData, "MODEL0", kSfxModelTemplate},
                     {kSfxMeshesEffects, "DEFA01_S01", "SUBMASK_BILLBOARD"},
                     // The corona shines over what lies behind it.
                     {kSfxMeshesEffects, "CORO01&S01", "SUBMASK_BILLBOARD SUBMASK_TRANSLUSCENT"},
                     // Effect keys carry the token of the mesh's highest bit.
                     {"SUN0", "DEFA01&S010", kFlare}}),
    };
}

bool GenSfxFiles(const std::string& dataRoot) {
    const std::string folder = qel::fs::join(dataRoot, "modelsfx");
    for (const SampleSfx& f : SampleSfxFiles()) {
        const std::string path = qel::fs::join(folder, f.name + ".sfx");
        if (!qel::fs::writeFileAtomic(path, f.text)) {
            std::fprintf(stderr, "sfx: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
