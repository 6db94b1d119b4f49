/*
 * Checks the world definition code on two levels: first text to WorldDefinition and back, then the
 * loading and saving of files against the global class tables. The text tests build one sample
 * definition, write it, parse it and compare both bytes and values, and feed in hand-made and
 * damaged texts. The table tests replace the making of classes with a hook that records each
 * request and returns a bare cssObject, so that what a load keeps and what it makes anew can be
 * counted. The tables, hooks, star count setting and transform id counter are globals, so the
 * tests empty or restore them around each use. Files go into a temporary folder that is deleted
 * with its owner.
 */
#include "game/world/worlddefinition.h"

#include "game/bodies/body.h"
#include "game/models/object.h"
#include "game/scene/material.h"
#include "game/scene/presets.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A folder of its own for the life of the object.
class WorldDefFolder {
public:
    // mkdtemp writes the unique suffix into the array it is given, so the template has to be a
    // writable local array and not a string literal. On failure it returns null and the path stays
    // empty, which is what the destructor tests for.
    WorldDefFolder() {
        char tmpl[] = "/tmp/qel_worlddef_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        path = made ? made : "";
    }
    ~WorldDefFolder() {
        // The error_code overload reports a failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

namespace {

// Builds one class entry from plain values. The texture defaults to "" because only suns and mists
// carry a TEX_OBJ; leaving it out for them would change the record that is written.
WorldClassEntry Entry(const char* model, float x, float y, float z, const char* texture = "") {
    WorldClassEntry e;
    e.sModel = model;
    e.sTexture = texture;
    e.rScale = D3DVECTOR{x, y, z};
    return e;
}

// Every section filled a little, with numbers that need all their digits.
WorldDefinition SampleDefinition() {
    // This definition is shared by the writer, round trip and table tests, which rely on its
    // counts: 13 classes in total, one star-field layer, textures at planet slots 0 and 10 and at
    // custom slot 3. Changing an entry here means changing the expected texts and totals below.
    WorldDefinition def;
    WorldMaterialColours& m = def.aMaterials[5];  // MaterialPlanet2
    m.bPresent = true;
    // Twelve numbers in the order diffuse, ambient, specular, emissive, three each. Index 9 + i
    // fills the emissive colour with 1, 0 and 1/3; the last has no finite decimal form and so
    // shows whether enough digits are written.
    const float colours[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.0f, 1.0f / 3.0f};
    for (int i = 0; i < 3; ++i) {
        m.afDiffuse[i] = colours[i];
        m.afAmbient[i] = colours[3 + i];
        m.afSpecular[i] = colours[6 + i];
        m.afEmissive[i] = colours[9 + i];
    }
    // Only the flag is set, so this is a material that is present with zeros, as opposed to one
    // that is absent.
    def.aMaterials[0].bPresent = true;  // MaterialDefault, all black
    def.aClasses[WORLD_FOG].push_back(Entry("fog1.pod", 10, 10, 10));
    def.aClasses[WORLD_DUST].push_back(Entry("dust1.pod", 1, 2, 3));
    def.aClasses[WORLD_SUN].push_back(Entry("GENERATED", 2.5f, 2.5f, 2.5f, "sun.bmp"));
    def.aClasses[WORLD_PLANET].push_back(Entry("plan1.pod", 1, 1, 1));
    def.aClasses[WORLD_PLANET].push_back(Entry("plan1.pod", 0.75f, 0.75f, 0.75f));
    def.aClasses[WORLD_MOON].push_back(Entry("moon1.pod", 0.1f, 0.2f, -0.3f));
    // The x scale runs from 1 to 6, so each asteroid can be told from its neighbours after a round
    // trip. The small y and the eight-digit z try the number formatting at both ends.
    for (int i = 0; i < 6; ++i) def.aClasses[WORLD_ASTEROID].push_back(Entry("ast1.pod", 1 + i, 1e-3f, 12345.678f));
    def.aClasses[WORLD_MIST].push_back(Entry("GENERATED", 1, 1, 1, "ring1.bmp"));
    def.asPlanetTextures[0] = "earth.bmp";
    def.asPlanetTextures[10] = "clouds.bmp";
    def.asCustomTextures[3] = "custom3.bmp";
    WorldStarfieldRecord star;
    star.sTexture = "stars.bmp";
    star.fFactor = 0.5f;
    star.fDistance = 9000.0f;
    star.fYaw = 1.25f;
    star.fMinYaw = -2.0f;
    star.fMaxYaw = 2.0f;
    star.fPitch = 0.3f;
    star.fMinPitch = -0.5f;
    star.fMaxPitch = 0.5f;
    // The six whole numbers 16, 4, 1, 2, 3 and -4 all differ, so two swapped fields would show up
    // in the written line. bFixedDirection is left at 0 because the reader gives 0 for it whatever
    // was written.
    star.iFrames = 16;
    star.iRows = 4;
    star.fSpeed = 0.01f;
    star.iFlare = 1;
    star.iCameraAnimation = 2;
    star.iRandomStart = 3;
    star.iLightning = -4;
    star.fMinRun = 1.5f;
    star.fMaxRun = 2.5f;
    star.fMinNoRun = 3.5f;
    star.fMaxNoRun = 4.5f;
    def.aStarfields.push_back(star);
    return def;
}

// Parses under the fixed name "w.ini". The damaged-file test expects each message to start with
// this name, so the two must agree.
bool Parse(const std::string& text, WorldDefinition& def, std::string& error) {
    return WorldDef_bParseText(text.data(), text.size(), "w.ini", def, error);
}

// Uses EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and work only in
// void functions. After a failed parse the caller therefore goes on with a default definition, and
// its own checks fail too.
WorldDefinition ParseOk(const std::string& text) {
    WorldDefinition def;
    std::string error;
    EXPECT_TRUE(Parse(text, def, error)) << error;
    return def;
}

}  // namespace

// --- the file ------------------------------------------------------------------------

TEST(WorldDefinitionFile, TheWriterPutsTheSectionsInOrderWithTheGamesSpellings) {
    const std::string text = WorldDef_sWriteText(SampleDefinition());
    const char* order[] = {"[Material]", "[Fog]",   "[Dust]",     "[Sun]",       "[Planet]",
                           "[PlanetTexture]", "[Moon]", "[Asteroid]", "[Starfield]", "[Mist]"};
    // Each search starts where the previous section was found, so a section that is present but
    // stands too early counts as missing. This checks the order and the presence in one pass.
    size_t at = 0;
    for (const char* section : order) {
        const size_t found = text.find(std::string(section) + "\n", at);
        ASSERT_NE(found, std::string::npos) << section;
        at = found;
    }
    // The leading newline ties the key to the start of a line. Numbers are expected in their
    // shortest form that still reads back exactly: 1.0f as "1", and 1/3 as "0.33333334".
    EXPECT_NE(text.find("\nMaterialPlanet2=DIFFUSE_OBJ 0.1 0.2 0.3 AMBIENT_OBJ 0.4 0.5 0.6 SPECULAR_OBJ 0.7 0.8 0.9 "
                        "EMISSIVE_OBJ 1 0 0.33333334\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nASTEROID0=NAME_OBJ ast1.pod SCALE_OBJ 1 0.001 12345.678\n"), std::string::npos);
    EXPECT_NE(text.find("\nSun0=NAME_OBJ GENERATED TEX_OBJ sun.bmp SCALE_OBJ 2.5 2.5 2.5\n"), std::string::npos);
    // An empty texture slot still gets its key. Texture keys are not a list that ends at the first
    // empty one: slot 10 has to survive although slots 1 to 9 are empty.
    EXPECT_NE(text.find("\nPlanetTexture1=\n"), std::string::npos);
    EXPECT_NE(text.find("\nCustomTexture3=custom3.bmp\n"), std::string::npos);
    // The order of the keywords is not that of the struct: the yaw and pitch limits come last
    // here, while the struct holds them next to fYaw and fPitch. There is no keyword for
    // bFixedDirection.
    EXPECT_NE(text.find("\nStarfield0=TEX_OBJ stars.bmp OBJ_FACTOR 0.5 OBJ_DIST 9000 OBJ_YAW 1.25 OBJ_PITCH 0.3 "
                        "OBJ_FRAMES 16 OBJ_ROWS 4 OBJ_SPEED 0.01 OBJ_FLARE 1 OBJ_CAM_ANI 2 OBJ_RANDSTART 3 OBJ_LTNG -4 "
                        "OBJ_MINRUN 1.5 OBJ_MAXRUN 2.5 OBJ_MINNORUN 3.5 OBJ_MAXNORUN 4.5 OBJ_MINYAW -2 OBJ_MAXYAW 2 "
                        "OBJ_MINPITCH -0.5 OBJ_MAXPITCH 0.5\n"),
              std::string::npos);
}

TEST(WorldDefinitionFile, WriterReaderWriterGivesTheSameBytesAndTheSameValues) {
    const WorldDefinition sample = SampleDefinition();
    const std::string text = WorldDef_sWriteText(sample);
    const WorldDefinition back = ParseOk(text);
    // Comparing the two texts covers every field that the writer puts out. A field lost by both
    // writer and reader would pass here, which is why single values are checked as well.
    EXPECT_EQ(WorldDef_sWriteText(back), text);
    // The values themselves, bit for bit.
    EXPECT_EQ(back.aMaterials[5].afEmissive[2], 1.0f / 3.0f);
    // Absence has to survive too: a material that was not set must not come back as present and
    // black.
    EXPECT_FALSE(back.aMaterials[1].bPresent);
    ASSERT_EQ(back.aClasses[WORLD_ASTEROID].size(), 6u);
    // The sixth asteroid was made with x = 1 + 5.
    EXPECT_EQ(back.aClasses[WORLD_ASTEROID][5].rScale.x, 6.0f);
    EXPECT_EQ(back.aClasses[WORLD_ASTEROID][5].rScale.z, 12345.678f);
    EXPECT_EQ(back.aClasses[WORLD_MOON][0].rScale.z, -0.3f);
    EXPECT_EQ(back.aClasses[WORLD_SUN][0].sTexture, "sun.bmp");
    EXPECT_TRUE(back.aClasses[WORLD_SUN][0].bGenerated());
    EXPECT_EQ(back.asPlanetTextures[10], "clouds.bmp");
    EXPECT_EQ(back.asPlanetTextures[1], "");
    ASSERT_EQ(back.aStarfields.size(), 1u);
    EXPECT_EQ(back.aStarfields[0].iLightning, -4);
    EXPECT_EQ(back.aStarfields[0].fMaxPitch, 0.5f);
    EXPECT_EQ(back.aStarfields[0].fSpeed, 0.01f);

    // Through a file, named with another case and backslashes: the resolver
    // finds the one on disk.
    WorldDefFolder folder;
    std::string error;
    // The file is created as "World.INI" and then asked for as "\world.ini", so both the separator
    // and the case have to be resolved before it can be opened.
    ASSERT_TRUE(WorldDef_bWriteFile(folder.file("World.INI").c_str(), sample, error)) << error;
    WorldDefinition read;
    ASSERT_TRUE(WorldDef_bReadFile((folder.path + "\\world.ini").c_str(), read, error)) << error;
    EXPECT_EQ(WorldDef_sWriteText(read), text);
}

TEST(WorldDefinitionFile, TheReaderTakesNamesWithoutCaseKeywordsInAnyOrderAndMissingOnesAsZero) {
    // Mixes CRLF and LF line ends, blanks around "=", SCALE_OBJ ahead of NAME_OBJ, lower-case
    // section and key names, and a section the reader has no use for. None of these may cause a
    // refusal.
    const WorldDefinition def = ParseOk(
        "; a hand-made file\r\n"
        "[asteroid]\r\n"
        "asteroid0 = SCALE_OBJ 1 2 3   NAME_OBJ  Ast2.POD\r\n"
        "ASTEROID1=NAME_OBJ ast3.pod\r\n"
        "Asteroid2=\r\n"
        "Asteroid3=NAME_OBJ never.pod SCALE_OBJ 1 1 1\r\n"
        "[MATERIAL]\n"
        "materialfog=EMISSIVE_OBJ 1 1 1 DIFFUSE_OBJ 0.5 0.5 0.5\n"
        "MaterialBase1=\n"
        "[Starfield]\n"
        "Starfield0=OBJ_FRAMES 8 TEX_OBJ s.bmp\n"
        "[Other]\n"
        "Anything=goes here\n");
    // Asteroid2 is empty and ends the list, so Asteroid3 is not taken although it is well formed.
    // That leaves the entries 0 and 1.
    ASSERT_EQ(def.aClasses[WORLD_ASTEROID].size(), 2u);  // up to the first empty key
    EXPECT_EQ(def.aClasses[WORLD_ASTEROID][0].sModel, "Ast2.POD");
    EXPECT_EQ(def.aClasses[WORLD_ASTEROID][0].rScale.z, 3.0f);
    EXPECT_EQ(def.aClasses[WORLD_ASTEROID][1].rScale.x, 0.0f);  // no SCALE_OBJ
    // Index 2 is MaterialFog in the order of the file's keys. Its AMBIENT_OBJ is missing, so the
    // ambient colour reads as 0 while the other two keywords keep their numbers.
    EXPECT_TRUE(def.aMaterials[2].bPresent);
    EXPECT_EQ(def.aMaterials[2].afDiffuse[1], 0.5f);
    EXPECT_EQ(def.aMaterials[2].afAmbient[0], 0.0f);
    EXPECT_FALSE(def.aMaterials[39].bPresent);  // empty: left as it is
    ASSERT_EQ(def.aStarfields.size(), 1u);
    EXPECT_EQ(def.aStarfields[0].iFrames, 8);
    EXPECT_EQ(def.aStarfields[0].fMinYaw, 0.0f);  // no OBJ_MINYAW
    EXPECT_EQ(def.aStarfields[0].bFixedDirection, 0);
    EXPECT_FALSE(def.bHasMist());
    EXPECT_TRUE(def.aClasses[WORLD_FOG].empty());

    // An empty file is a world without scenery, not an error.
    EXPECT_TRUE(ParseOk("").aClasses[WORLD_SUN].empty());
}

TEST(WorldDefinitionFile, DamagedFilesAreRefusedNamingTheFileAndTheLine) {
    std::string manyKeys = "[Fog]\n";
    for (int i = 0; i <= kWorldMaxSectionKeys; ++i) manyKeys += "Other" + std::to_string(i) + "=x\n";
    std::string manySections;
    for (int i = 0; i <= 64; ++i) manySections += "[S" + std::to_string(i) + "]\n";
    std::string manyAsteroids = "[Asteroid]\n";
    for (int i = 0; i < 76; ++i) manyAsteroids += "Asteroid" + std::to_string(i) + "=NAME_OBJ a.pod\n";
    // 16 fogs, 16 dusts, 16 suns, 5 planets, 15 moons and 61 asteroids: the
    // 129th class has no place in the list of all classes.
    std::string manyClasses;
    // These counts add up to 129 while each one stays within its own table, so only the common
    // limit of 128 can refuse the text.
    const std::pair<const char*, int> fill[] = {{"Fog", 16}, {"Dust", 16}, {"Sun", 16}, {"Planet", 5}, {"Moon", 15},
                                                {"Asteroid", 61}};
    for (const auto& [section, count] : fill) {
        manyClasses += "[" + std::string(section) + "]\n";
        for (int i = 0; i < count; ++i) manyClasses += section + std::to_string(i) + "=NAME_OBJ m.pod\n";
    }
    // The array holds a zero byte in the middle, so its length has to come from sizeof, less one
    // for the terminator. Building the string from the pointer alone would cut it at "a" and the
    // case would test nothing.
    static const char kZero[] = "[Fog]\nFog0=NAME_OBJ a\0.pod\n";
    const int lastClassLine = 6 + 16 + 16 + 16 + 5 + 15 + 61;
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* why;
    };
    const Case cases[] = {
        {"key before any section", "Fog0=NAME_OBJ a.pod\n", 1, "before the first section"},
        {"section not closed", "[Fog]\n[Dust\n", 2, "not closed"},
        {"zero byte", std::string(kZero, sizeof kZero - 1), 2, "zero byte"},
        {"no model", "[Planet]\nPlanet0=SCALE_OBJ 1 1 1\n", 2, "no NAME_OBJ"},
        {"model outside folder", "[Planet]\nPlanet0=NAME_OBJ ..\\x.pod\n", 2, "no plain file"},
        {"model in a folder", "[Planet]\nPlanet0=NAME_OBJ models/x.pod\n", 2, "no plain file"},
        {"model parent", "[Planet]\nPlanet0=NAME_OBJ ..\n", 2, "no plain file"},
        {"model name long", "[Fog]\nFog0=NAME_OBJ " + std::string(32, 'a') + ".pod\n", 2, "longer than 31"},
        {"sun texture long", "[Sun]\nSun0=NAME_OBJ GENERATED TEX_OBJ " + std::string(80, 't') + "\n", 2,
         "longer than 79"},
        {"planet texture long", "[PlanetTexture]\nPlanetTexture4=" + std::string(64, 't') + "\n", 2,
         "longer than 63"},
        {"planet texture path", "[PlanetTexture]\nCustomTexture0=../up.bmp\n", 2, "no plain file"},
        {"generated fog", "[Fog]\nFog0=NAME_OBJ GENERATED\n", 2, "only suns and mists"},
        {"key name long", "[Fog]\n" + std::string(65, 'k') + "=1\n", 2, "key name"},
        {"section name long", "[" + std::string(65, 's') + "]\n", 1, "section name"},
        {"line long", "[Fog]\nFog0=NAME_OBJ a.pod" + std::string(1100, ' ') + "SCALE_OBJ 1 1 1\n", 2, "line is longer"},
        {"planets beyond the table", "[Planet]\nPlanet0=NAME_OBJ a.pod\nPlanet1=NAME_OBJ a.pod\nPlanet2=NAME_OBJ a\n"
                                     "Planet3=NAME_OBJ a\nPlanet4=NAME_OBJ a\nPlanet5=NAME_OBJ a\n", 7,
         "more entries than the 5"},
        {"asteroids beyond the table", manyAsteroids, 77, "more entries than the 75"},
        {"keys beyond the list", manyKeys, kWorldMaxSectionKeys + 2, "more than 1024 keys"},
        {"sections beyond the list", manySections, 65, "more than 64 sections"},
        {"classes beyond the list", manyClasses, lastClassLine, "more than 128 world object classes"},
    };
    for (const Case& c : cases) {
        WorldDefinition def;
        // A marker placed in the output beforehand. If the reader wrote into the definition before
        // it had accepted the whole text, the marker would be gone or have company.
        def.asPlanetTextures[0] = "kept.bmp";
        std::string error;
        EXPECT_FALSE(Parse(c.text, def, error)) << c.name;
        // rfind with position 0 only matches at the very start, so the message must begin with
        // "w.ini:", the line and a colon, and not merely contain them.
        EXPECT_EQ(error.rfind("w.ini:" + std::to_string(c.line) + ": ", 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(def.asPlanetTextures[0], "kept.bmp") << c.name;  // nothing half-read
    }

    // A file too big to be a world definition is refused before it is read.
    WorldDefFolder folder;
    const std::string big = folder.file("big.ini");
    // One byte more than 1 MiB, filled with comment signs so that the content holds no key or
    // section.
    ASSERT_TRUE(qel::fs::writeFileAtomic(big, std::string((1u << 20) + 1, ';')));
    WorldDefinition def;
    std::string error;
    EXPECT_FALSE(WorldDef_bReadFile(big.c_str(), def, error));
    EXPECT_NE(error.find("big.ini"), std::string::npos) << error;
    // Reading a missing file directly is an error, unlike bLoadWorldDefinition, which takes a
    // missing file as one without sections and returns true.
    EXPECT_FALSE(WorldDef_bReadFile(folder.file("none.ini").c_str(), def, error));
    EXPECT_NE(error.find("none.ini"), std::string::npos) << error;
}

// What the profile reader reads in a hand-made file is read the same way: a
// line that is no key is passed over, a key given again in its section keeps
// its first value, and a word that is no number reads as what its start
// gives, else 0 (a value that is not finite too).
TEST(WorldDefinitionFile, LooseLinesKeysAndNumbersReadAsTheProfileReaderReadsThem) {
    struct Case {
        const char* name;
        const char* text;
        float scale[3];
    };
    // Every case must give exactly one fog with model "a.pod"; only the scale differs. In "keyword
    // for a number" the second NAME_OBJ stands where y is expected and reads as 0, and the model
    // still comes from the first one. In "not finite" 1e999 is too large for a float and becomes 0
    // like nan and inf.
    const Case cases[] = {
        {"line without =", "[Fog]\nFog0 NAME_OBJ b.pod SCALE_OBJ 9 9 9\nFog0=NAME_OBJ a.pod SCALE_OBJ 1 2 3\n",
         {1, 2, 3}},
        {"key twice", "[Fog]\nFog0=NAME_OBJ a.pod SCALE_OBJ 1 2 3\nfog0=NAME_OBJ b.pod SCALE_OBJ 9 9 9\n", {1, 2, 3}},
        {"number with a suffix", "[Fog]\nFog0=NAME_OBJ a.pod SCALE_OBJ 1.0f 2.5x 3\n", {1, 2.5f, 3}},
        {"word for a number", "[Fog]\nFog0=NAME_OBJ a.pod SCALE_OBJ 1 x 3\n", {1, 0, 3}},
        {"numbers short", "[Fog]\nFog0=NAME_OBJ a.pod SCALE_OBJ 1 2\n", {1, 2, 0}},
        {"keyword for a number", "[Fog]\nFog0=NAME_OBJ a.pod SCALE_OBJ 4 NAME_OBJ\n", {4, 0, 0}},
        {"not finite", "[Fog]\nFog0=NAME_OBJ a.pod SCALE_OBJ nan inf 1e999\n", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const WorldDefinition def = ParseOk(c.text);
        ASSERT_EQ(def.aClasses[WORLD_FOG].size(), 1u) << c.name;
        const WorldClassEntry& fog = def.aClasses[WORLD_FOG][0];
        EXPECT_EQ(fog.sModel, "a.pod") << c.name;
        EXPECT_EQ(fog.rScale.x, c.scale[0]) << c.name;
        EXPECT_EQ(fog.rScale.y, c.scale[1]) << c.name;
        EXPECT_EQ(fog.rScale.z, c.scale[2]) << c.name;
    }
    // Whole numbers read as their start gives them; out of range, missing or
    // no number at all is 0. Colours short of numbers read 0 for the rest.
    const WorldDefinition stars = ParseOk(
        "[Material]\nMaterialShip3=DIFFUSE_OBJ 1 0.5\n"
        "[Starfield]\nStarfield0=TEX_OBJ s.bmp OBJ_FRAMES 1.5 OBJ_ROWS 99999999999 OBJ_FLARE -3x OBJ_SPEED\n");
    ASSERT_EQ(stars.aStarfields.size(), 1u);
    // "1.5" stops at the point and gives 1, "99999999999" does not fit 32 bits and gives 0, and
    // "-3x" stops at the letter and gives -3. OBJ_SPEED is the last word of the line and has no
    // number after it.
    EXPECT_EQ(stars.aStarfields[0].iFrames, 1);
    EXPECT_EQ(stars.aStarfields[0].iRows, 0);
    EXPECT_EQ(stars.aStarfields[0].iFlare, -3);
    EXPECT_EQ(stars.aStarfields[0].fSpeed, 0.0f);
    // MaterialShip3 has index 36 in file order. The material counts as present although two of its
    // three diffuse numbers are all the line gives.
    const WorldMaterialColours& ship3 = stars.aMaterials[36];
    ASSERT_TRUE(ship3.bPresent);
    EXPECT_EQ(ship3.afDiffuse[0], 1.0f);
    EXPECT_EQ(ship3.afDiffuse[1], 0.5f);
    EXPECT_EQ(ship3.afDiffuse[2], 0.0f);
}

TEST(WorldDefinitionFile, TheWriterRefusesWhatTheReaderWouldRefuseAndLeavesTheOldFile) {
    WorldDefFolder folder;
    const std::string path = folder.file("world.ini");
    std::string error;
    // A good file is written first so that the refused writes have something they could damage.
    ASSERT_TRUE(WorldDef_bWriteFile(path.c_str(), SampleDefinition(), error)) << error;
    std::string before;
    ASSERT_TRUE(qel::fs::readTextFile(path, before));
    WorldDefinition bad = SampleDefinition();
    bad.aClasses[WORLD_FOG][0].sModel = "a b.pod";  // a blank would split the record
    EXPECT_FALSE(WorldDef_bWriteFile(path.c_str(), bad, error));
    bad = SampleDefinition();
    // The line break would end the value early and turn "y=1" into a key of its own in the
    // section.
    bad.asPlanetTextures[2] = "x\ny=1";
    EXPECT_FALSE(WorldDef_bWriteFile(path.c_str(), bad, error));
    std::string after;
    ASSERT_TRUE(qel::fs::readTextFile(path, after));
    EXPECT_EQ(after, before);
}

// --- the class tables ----------------------------------------------------------------

// Classes made without models: a name and a scale, counted.
class WorldClassTables : public ::testing::Test {
protected:
    // One request to the makeClass hook, kept by value because the entry belongs to the load and
    // need not outlive it.
    struct Made {
        int section;
        std::string model;
        std::string texture;
    };
    // Grows over all loads of one test, so tests either clear it or compare with an earlier size.
    // gtest makes a new fixture for each test, which starts it empty.
    std::vector<Made> made;
    int archiveOpens = 0;
    WorldDefFolder folder;

    void SetUp() override {
        // The tables are global and could still hold classes from an earlier test, which would
        // then be kept or counted by the first load.
        vFreeWorldObjectClasses();
        WorldDefinitionHooks hooks;
        // The hook stands in for loading models. It has to set the name and the scale, because a
        // later load compares exactly these two to decide whether a slot keeps its class.
        hooks.makeClass = [this](int section, const WorldClassEntry& entry, const D3DVECTOR& scale) {
            made.push_back({section, entry.sModel, entry.sTexture});
            // The cast chooses the constructor that takes a pointer to another object; a bare
            // nullptr could fit more than one.
            auto* object = new cssObject(static_cast<const cssObject*>(nullptr));
            std::string name = entry.bGenerated() ? (section == WORLD_SUN ? "SUN" : "ARNG") : entry.sModel;
            // Drops the ending without regard to case: "fog1.pod" has 8 characters and becomes
            // "fog1". The size test keeps the pointer arithmetic inside the string and leaves a
            // name that is nothing but ".pod" alone.
            if (name.size() > 4 && qel::stricmp(name.c_str() + name.size() - 4, ".pod") == 0)
                name.resize(name.size() - 4);
            qel::copyText(object->acName, sizeof object->acName, name.c_str());
            // Takes the scale handed in and not entry.rScale; the load with a factor of 2 expects
            // the multiplied value on the object.
            object->rScale = scale;
            return object;
        };
        hooks.beforeNewClass = [this] { ++archiveOpens; };
        WorldDef_vSetHooks(hooks);
    }
    void TearDown() override {
        // The hooks hold a pointer to this fixture, so they must be replaced before it is
        // destroyed.
        vFreeWorldObjectClasses();
        WorldDef_vSetHooks({});
    }
    // Returns the path so that a call can be nested in a load. The temporary string lives until
    // the end of the full expression, which keeps its c_str() valid during the load.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = folder.file(name);
        EXPECT_TRUE(qel::fs::writeFileAtomic(path, text));
        return path;
    }
    // The index may equal the number of classes, since a table has one slot more than its
    // capacity; the tests use that to look at the null that ends the list.
    static cssObject* Slot(int section, int i) { return g_WorldObjectClasses.aTables[section].apr[size_t(i)]; }
};

TEST_F(WorldClassTables, ReadingTheSameFileTwiceMakesNoNewClassTheSecondTime) {
    std::string error;
    const std::string path = folder.file("world.ini");
    ASSERT_TRUE(WorldDef_bWriteFile(path.c_str(), SampleDefinition(), error)) << error;
    ASSERT_TRUE(bLoadWorldDefinition(path.c_str(), 1.0f));
    const size_t first = made.size();
    // Fog, dust, sun, two planets, moon, six asteroids and mist: 13 classes. The step before new
    // classes runs once for the whole load, not once for each class.
    EXPECT_EQ(first, 1u + 1 + 1 + 2 + 1 + 6 + 1);
    EXPECT_EQ(archiveOpens, 1);
    std::vector<cssObject*> before = g_WorldObjectClasses.aprAll;
    ASSERT_EQ(g_WorldObjectClasses.iAllCount, int(first));

    archiveOpens = 0;
    ASSERT_TRUE(bLoadWorldDefinition(path.c_str(), 1.0f));
    // Only the generated sun and mist are made anew; every model class stays.
    EXPECT_EQ(made.size() - first, 2u);
    EXPECT_EQ(archiveOpens, 0);
    ASSERT_EQ(g_WorldObjectClasses.aprAll.size(), before.size());
    // The common list follows the table order: fog 0, dust 1, sun 2, planets 3 and 4, moon 5,
    // asteroids 6 to 11, mist 12. Positions 2 and 12 are left out because those are the generated
    // classes.
    for (int i : {0, 1, 3, 4, 5, 6, 11}) EXPECT_EQ(g_WorldObjectClasses.aprAll[size_t(i)], before[size_t(i)]) << i;
    EXPECT_EQ(g_WorldObjectClasses.aTables[WORLD_ASTEROID].iCount, 6);
    EXPECT_EQ(Slot(WORLD_ASTEROID, 6), nullptr);  // the table ends after its last entry
}

TEST_F(WorldClassTables, AClassIsKeptForItsNameWithPodAndTheSameScaleAndReplacedForAnyOtherScale) {
    // Counts fog requests only. These files have no [Mist], so each load also asks for the default
    // mist, and the plain size of the list would mislead.
    const auto fogsMade = [this] {
        int n = 0;
        for (const Made& m : made) n += m.section == WORLD_FOG;
        return n;
    };
    ASSERT_TRUE(bLoadWorldDefinition(Write("a.ini", "[Fog]\nFog0=NAME_OBJ fog1.pod SCALE_OBJ 1 2 3\n").c_str(), 1));
    cssObject* kept = Slot(WORLD_FOG, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->acName, "fog1");
    ASSERT_EQ(fogsMade(), 1);
    // The stored name is "fog1", while the entry says "FOG1.POD". The pointer must be the same,
    // which shows that the object was kept and not made again with equal values.
    ASSERT_TRUE(bLoadWorldDefinition(Write("b.ini", "[Fog]\nFog0=NAME_OBJ FOG1.POD SCALE_OBJ 1 2 3\n").c_str(), 1));
    EXPECT_EQ(Slot(WORLD_FOG, 0), kept);
    EXPECT_EQ(fogsMade(), 1);
    ASSERT_TRUE(bLoadWorldDefinition(Write("b.ini", "[Fog]\nFog0=NAME_OBJ Fog1 SCALE_OBJ 1 2 3\n").c_str(), 1));
    EXPECT_EQ(fogsMade(), 1);

    // Each text changes one axis only, so a comparison that forgot x, y or z would fail on its own
    // case.
    const char* changed[] = {"1.5 2 3", "1 2.5 3", "1 2 3.5"};
    for (const char* scale : changed) {
        const int before = fogsMade();
        const std::string text = std::string("[Fog]\nFog0=NAME_OBJ fog1.pod SCALE_OBJ ") + scale + "\n";
        ASSERT_TRUE(bLoadWorldDefinition(Write("c.ini", text).c_str(), 1));
        EXPECT_EQ(fogsMade(), before + 1) << scale;
        // The next one starts from the old scale again.
        ASSERT_TRUE(bLoadWorldDefinition(Write("d.ini", "[Fog]\nFog0=NAME_OBJ fog1.pod SCALE_OBJ 1 2 3\n").c_str(), 1));
        // Two new classes per round: one for the changed scale and one for going back to 1 2 3,
        // because the replaced class is not remembered.
        EXPECT_EQ(fogsMade(), before + 2) << scale;
    }
    // Another model at the same scale is another class.
    const int before = fogsMade();
    ASSERT_TRUE(bLoadWorldDefinition(Write("f.ini", "[Fog]\nFog0=NAME_OBJ fog2.pod SCALE_OBJ 1 2 3\n").c_str(), 1));
    EXPECT_EQ(fogsMade(), before + 1);
    // The global scale multiplies every scale.
    ASSERT_TRUE(bLoadWorldDefinition(Write("e.ini", "[Fog]\nFog0=NAME_OBJ fog1.pod SCALE_OBJ 1 2 3\n").c_str(), 2));
    // The file says 3 and the factor is 2, so the class carries 6.
    EXPECT_EQ(Slot(WORLD_FOG, 0)->rScale.z, 6.0f);
}

TEST_F(WorldClassTables, AFileWithoutMistGetsTheDefaultRingMist) {
    ASSERT_TRUE(bLoadWorldDefinition(Write("w.ini", "[Sun]\nSun0=NAME_OBJ GENERATED TEX_OBJ s.bmp\n").c_str(), 1));
    ASSERT_EQ(g_WorldObjectClasses.aTables[WORLD_MIST].iCount, 1);
    EXPECT_STREQ(Slot(WORLD_MIST, 0)->acName, "ARNG");
    EXPECT_EQ(Slot(WORLD_MIST, 0)->rScale.y, 1.0f);
    // Two requests, the sun first and then the mist, in the order of the tables.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].section, WORLD_MIST);
    EXPECT_EQ(made[1].texture, "ring1.bmp");
    EXPECT_EQ(made[0].texture, "s.bmp");
    // Generated classes open no archive.
    EXPECT_EQ(archiveOpens, 0);
    // Written back, the mist and the sun are generated with their textures.
    const std::string text = WorldDef_sWriteText(WorldDef_Capture());
    // The objects are named "ARNG" and "SUN", yet the text must say GENERATED, or the next reading
    // would look for model files of those names. The sun had no SCALE_OBJ and is written with the
    // zeros it was read as.
    EXPECT_NE(text.find("\nMist0=NAME_OBJ GENERATED TEX_OBJ ring1.bmp SCALE_OBJ 1 1 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSun0=NAME_OBJ GENERATED TEX_OBJ s.bmp SCALE_OBJ 0 0 0\n"), std::string::npos) << text;
}

// A file that is not there reads as one without sections: the classes of the
// last load go, the default mist comes, the textures are none, and the star
// count is at least 1.
TEST_F(WorldClassTables, AMissingFileReadsAsOneWithoutSections) {
    ASSERT_TRUE(bLoadWorldDefinition(
        Write("w.ini", "[Fog]\nFog0=NAME_OBJ haze.pod SCALE_OBJ 1 1 1\n[PlanetTexture]\nPlanetTexture0=a.bmp\n").c_str(),
        1));
    ASSERT_EQ(g_WorldObjectClasses.aTables[WORLD_FOG].iCount, 1);
    // Sets the star count to 0 and keeps the old value in one step, so the load has to raise it to
    // 1. The setting is shared by the whole program and is put back right after the check.
    const int savedStars = std::exchange(g_Settings.Bodies.iStarNum, 0);
    made.clear();
    EXPECT_TRUE(bLoadWorldDefinition(folder.file("missing.ini").c_str(), 1));
    EXPECT_EQ(g_Settings.Bodies.iStarNum, 1);
    g_Settings.Bodies.iStarNum = savedStars;
    for (int section = 0; section < WORLD_CLASS_SECTIONS; ++section)
        EXPECT_EQ(g_WorldObjectClasses.aTables[section].iCount, section == WORLD_MIST ? 1 : 0) << section;
    EXPECT_EQ(Slot(WORLD_FOG, 0), nullptr);
    EXPECT_STREQ(Slot(WORLD_MIST, 0)->acName, "ARNG");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].texture, "ring1.bmp");
    EXPECT_EQ(g_WorldObjectClasses.asPlanetTextures[0], "");
    EXPECT_EQ(g_WorldObjectClasses.iAllCount, 1);
}

// A sun or mist made from a model file is written back as that file (the
// game's own save captures the tables); only generated ones are written as
// generated.
TEST_F(WorldClassTables, ASunOrMistFromAModelFileIsSavedAsThatFile) {
    ASSERT_TRUE(bLoadWorldDefinition(
        Write("m.ini", "[Sun]\nSun0=NAME_OBJ bigsun.pod TEX_OBJ NONE\nSun1=NAME_OBJ GENERATED TEX_OBJ s.bmp\n"
                       "[Mist]\nMist0=NAME_OBJ haze.pod TEX_OBJ NONE\n")
            .c_str(),
        1));
    const std::string text = WorldDef_sWriteText(WorldDef_Capture());
    EXPECT_NE(text.find("\nSun0=NAME_OBJ bigsun.pod "), std::string::npos) << text;
    EXPECT_NE(text.find("\nSun1=NAME_OBJ GENERATED TEX_OBJ s.bmp "), std::string::npos) << text;
    EXPECT_NE(text.find("\nMist0=NAME_OBJ haze.pod "), std::string::npos) << text;
    // Read back, the same classes come again.
    WorldDefinition again;
    std::string error;
    ASSERT_TRUE(WorldDef_bParseText(text.c_str(), text.size(), "m.ini", again, error)) << error;
    // Sun0 must come back as a model and Sun1 as generated; if the save mixed up the slots, the
    // two flags below would be exchanged.
    ASSERT_EQ(again.aClasses[WORLD_SUN].size(), 2u);
    EXPECT_FALSE(again.aClasses[WORLD_SUN][0].bGenerated());
    EXPECT_TRUE(again.aClasses[WORLD_SUN][1].bGenerated());
}

TEST_F(WorldClassTables, AStarLayerWithoutItsLimitsReadsZeroAndAfterASaveYawAndPitchReadMinusOne) {
    const int savedStars = g_Settings.Bodies.iStarNum;
    g_Settings.Bodies.iStarNum = 0;
    // OBJ_MINYAW is left out on purpose while OBJ_MAXYAW is given, so a default for a missing
    // limit can be told from a limit that was read.
    ASSERT_TRUE(bLoadWorldDefinition(
        Write("w.ini", "[Starfield]\nStarfield0=TEX_OBJ st.bmp OBJ_YAW 0.25 OBJ_PITCH 0.5 OBJ_MAXYAW 3\n").c_str(), 1));
    EXPECT_EQ(g_Settings.Bodies.iStarNum, 1);
    g_Settings.Bodies.iStarNum = savedStars;
    ASSERT_EQ(g_WorldObjectClasses.aStarfields.size(), 1u);
    EXPECT_EQ(g_WorldObjectClasses.aStarfields[0].fMinYaw, 0.0f);
    EXPECT_EQ(g_WorldObjectClasses.aStarfields[0].fMaxYaw, 3.0f);
    EXPECT_EQ(g_WorldObjectClasses.aStarfields[0].fYaw, 0.25f);

    const std::string saved = folder.file("saved.ini");
    // Saving is not a pure read here: it sets yaw and pitch of the live layer to -1, from 0.25 and
    // 0.5, and writes those. The limits and the texture go out unchanged.
    ASSERT_TRUE(bSaveWorldDefinition(saved.c_str(), 0));
    WorldDefinition back;
    std::string error;
    ASSERT_TRUE(WorldDef_bReadFile(saved.c_str(), back, error)) << error;
    ASSERT_EQ(back.aStarfields.size(), 1u);
    EXPECT_EQ(back.aStarfields[0].fYaw, -1.0f);
    EXPECT_EQ(back.aStarfields[0].fPitch, -1.0f);
    EXPECT_EQ(back.aStarfields[0].fMaxYaw, 3.0f);
    EXPECT_EQ(back.aStarfields[0].sTexture, "st.bmp");
    EXPECT_EQ(g_WorldObjectClasses.aStarfields[0].fYaw, -1.0f);  // the layer keeps what was written
}

TEST_F(WorldClassTables, ALoadClearsTheSceneryAndRestartsTheTransformIdsAndBuildsTheStar) {
    int cleared = 0;
    std::vector<WorldStarfieldRecord> layers;
    // Replaces the fixture's hooks as a whole, so nothing is recorded in its list during this
    // test. makeClass is still needed, because a file without [Mist] makes the default one.
    WorldDefinitionHooks hooks;
    hooks.makeClass = [](int, const WorldClassEntry&, const D3DVECTOR&) {
        return new cssObject(static_cast<const cssObject*>(nullptr));
    };
    hooks.clearScenery = [&cleared] { ++cleared; };
    hooks.makeStar = [&layers](const std::vector<WorldStarfieldRecord>& given) {
        layers = given;
        return new cssObject(static_cast<const cssObject*>(nullptr));
    };
    WorldDef_vSetHooks(hooks);
    const int32_t savedIds = cssBodyTransform::iBodyTransformIdCounter;
    // An arbitrary value other than 0, so both outcomes are visible: it stays 77 after the refused
    // file and becomes 0 after the good one.
    cssBodyTransform::iBodyTransformIdCounter = 77;
    EXPECT_FALSE(bLoadWorldDefinition(Write("bad.ini", "[Fog\n").c_str(), 1));
    EXPECT_EQ(cleared, 0);  // a refused file changes nothing
    EXPECT_EQ(cssBodyTransform::iBodyTransformIdCounter, 77);
    ASSERT_TRUE(bLoadWorldDefinition(
        Write("w.ini", "[Starfield]\nStarfield0=TEX_OBJ a.bmp\nStarfield1=TEX_OBJ b.bmp OBJ_ROWS 2\n").c_str(), 1));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(cssBodyTransform::iBodyTransformIdCounter, 0);
    cssBodyTransform::iBodyTransformIdCounter = savedIds;
    // Both layers reach the star hook in one call and in file order; the second is known by its
    // two rows.
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].iRows, 2);
    EXPECT_NE(g_WorldObjectClasses.pStar, nullptr);
}

TEST_F(WorldClassTables, ADamagedFileLeavesTheTablesAsTheyWere) {
    std::string error;
    const std::string good = folder.file("world.ini");
    ASSERT_TRUE(WorldDef_bWriteFile(good.c_str(), SampleDefinition(), error)) << error;
    ASSERT_TRUE(bLoadWorldDefinition(good.c_str(), 1));
    // A copy of the pointers, not of the objects. Equal lists afterwards mean that no class was
    // replaced, even by one with the same name and scale.
    const std::vector<cssObject*> before = g_WorldObjectClasses.aprAll;
    // The captured text also covers what the pointer list does not show, such as textures and
    // star-field layers.
    const std::string text = WorldDef_sWriteText(WorldDef_Capture());
    made.clear();
    EXPECT_FALSE(bLoadWorldDefinition(Write("bad.ini", "[Fog]\nFog0=NAME_OBJ ../x.pod SCALE_OBJ 1 1 1\n").c_str(), 1));
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(g_WorldObjectClasses.aprAll, before);
    EXPECT_EQ(WorldDef_sWriteText(WorldDef_Capture()), text);
}

TEST_F(WorldClassTables, AShorterFileEndsTheTablesAndFreeingEmptiesEverything) {
    std::string error;
    ASSERT_TRUE(WorldDef_bWriteFile(folder.file("world.ini").c_str(), SampleDefinition(), error)) << error;
    ASSERT_TRUE(bLoadWorldDefinition(folder.file("world.ini").c_str(), 1));
    // The live count may include objects made elsewhere, so the checks below work with differences
    // and not with absolute numbers.
    const int before = cssObject::s_iLiveCount;
    // The asteroid repeats the name and scale of the first one in the sample, so its class can
    // stay; the other 11 model classes and the old sun and mist have to go or be replaced.
    ASSERT_TRUE(bLoadWorldDefinition(Write("short.ini", "[Asteroid]\nAsteroid0=NAME_OBJ ast1.pod SCALE_OBJ 1 0.001 "
                                                        "12345.678\n[Mist]\nMist0=NAME_OBJ GENERATED TEX_OBJ m.bmp\n")
                                         .c_str(),
                                     1));
    EXPECT_EQ(g_WorldObjectClasses.aTables[WORLD_ASTEROID].iCount, 1);
    EXPECT_EQ(Slot(WORLD_ASTEROID, 1), nullptr);
    EXPECT_EQ(g_WorldObjectClasses.aTables[WORLD_PLANET].iCount, 0);
    EXPECT_EQ(g_WorldObjectClasses.iAllCount, 2);
    EXPECT_EQ(cssObject::s_iLiveCount, before - 11);  // 13 classes before, 2 now
    EXPECT_EQ(g_WorldObjectClasses.asPlanetTextures[0], "");

    vFreeWorldObjectClasses();
    EXPECT_EQ(cssObject::s_iLiveCount, before - 13);
    EXPECT_EQ(g_WorldObjectClasses.iAllCount, 0);
    // Looks at every slot up to the end of the table, so a pointer left behind the first null
    // would be found too.
    for (const WorldClassTable& table : g_WorldObjectClasses.aTables) {
        EXPECT_EQ(table.iCount, 0);
        for (const cssObject* object : table.apr) EXPECT_EQ(object, nullptr);
    }
    EXPECT_TRUE(g_WorldObjectClasses.aStarfields.empty());
    for (int handle : g_WorldObjectClasses.aiPlanetTextures) EXPECT_EQ(handle, 0);
}

TEST_F(WorldClassTables, TheNamedMaterialsTakeTheFilesColoursAndAreWrittenAsTheyStand) {
    // The colours are kept in the material catalogue, so it has to be built before the load;
    // without it the capture below would report no material as present.
    States_vBuildCatalogue();
    cssMaterial* planet2 = Materials_pFind("MaterialPlanet2");
    ASSERT_NE(planet2, nullptr);
    ASSERT_NE(planet2->pDiffuse, nullptr);
    // Copied by value. The load changes colours in place, so a kept pointer would compare the new
    // colour with itself.
    const MaterialColor oldAmbient = *Materials_pFind("MaterialShip1")->pAmbient;
    ASSERT_TRUE(bLoadWorldDefinition(
        Write("w.ini", "[Material]\nMaterialPlanet2=DIFFUSE_OBJ 0.25 0.5 0.75 EMISSIVE_OBJ 0 0 1\nMaterialShip1=\n")
            .c_str(),
        1));
    EXPECT_EQ(planet2->pDiffuse->g, 0.5f);
    EXPECT_EQ(planet2->pEmissive->b, 1.0f);
    EXPECT_EQ(planet2->pAmbient->r, 0.0f);  // a missing keyword reads as 0
    EXPECT_EQ(Materials_pFind("MaterialShip1")->pAmbient->g, oldAmbient.g);  // empty: unchanged
    // The file named only two materials, but the capture reads the catalogue, so all forty are
    // present and a save writes each one as it stands.
    const WorldDefinition captured = WorldDef_Capture();
    for (int i = 0; i < kWorldMaterialCount; ++i)
        EXPECT_TRUE(captured.aMaterials[i].bPresent) << WorldDef_pcMaterialKey(i);
    EXPECT_NE(WorldDef_sWriteText(captured).find("\nMaterialPlanet2=DIFFUSE_OBJ 0.25 0.5 0.75 AMBIENT_OBJ 0 0 0 "),
              std::string::npos);
    States_vFreeCatalogue();
}
