// The companion files: model lines, index keys, [Meshes Effects], the effect
// sections of a model and the navigation markers, with the names that stay
// inside the modelsfx folder.
#include "game/models/sfx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/foundation/IniFile.h"
#include "game/foundation/datawarning.h"
#include "game/models/effects.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/submask.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

namespace {

// Builds an ini file from text in memory, so the parsing tests need no file on disk.
CIniFile Ini(const std::string& text) {
    CIniFile f;
    f.vParseText(text.data(), text.size());
    return f;
}

TEST(SfxFile, ModelLinesStopAtAMissingOrOneCharacterValue) {
    // MODEL1 is missing, so the walk ends there and MODEL2 is not reached although it has a value.
    CIniFile a = Ini("[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\nMODEL2=ORIGINAL\n");
    EXPECT_EQ(ReadModelLines(a), std::vector<std::string>{"ORIGINAL SUBNAME TEXTURE"});
    // The first 31 characters of MODEL0 end at "A VER"; the "LOAD " in them then brings "SUBNAME "
    // in front, which makes 39. MODEL1 has one character and ends the list before MODEL2.
    CIniFile b = Ini("[Models Data]\nMODEL0=LOAD ship.pod TEXTURE AND A VERY LONG TAIL\nMODEL1=X\nMODEL2=ORIGINAL\n");
    const auto lines = ReadModelLines(b);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "SUBNAME LOAD ship.pod TEXTURE AND A VER");  // cut to 31, then SUBNAME in front
}

TEST(SfxFile, ModelLineWordsAndLoadNamesStayInTheFolder) {
    // The two spaces after LOAD are deliberate input: the file name must come out without a
    // leading blank.
    const SfxModelLine l = ParseModelLine("SUBNAME LOAD  turret.pod NOSFX");
    EXPECT_TRUE(l.bLoad);
    EXPECT_EQ(l.file, "turret.pod");
    EXPECT_TRUE(l.bStrip && l.bSubname && !l.bTexture && !l.bOriginal);
    // One name for each way out of the folder: "..", a forward slash, a drive colon and a leading
    // backslash. A refused line must not count as a load either, so both flags are checked.
    for (const char* bad : {"LOAD ..\\..\\secret.pod", "LOAD sub/x.pod", "LOAD c:x.pod", "LOAD \\abs.pod"}) {
        SCOPED_TRACE(bad);
        const SfxModelLine r = ParseModelLine(bad);
        EXPECT_FALSE(r.bLoad);
        EXPECT_TRUE(r.bRefused);
    }
    EXPECT_EQ(sCompanionPath("..", ".sfx"), "");
    EXPECT_EQ(sCompanionPath("a\\b", ".adi"), "");
    EXPECT_NE(sCompanionPath("FIGHTER", ".sfx"), "");
}

TEST(SfxFile, IndexKeysAndMeshesEffects) {
    CIniFile f = Ini("[Models Data]\nRefModelIndex=1\nBoxModelIndex=\n[Meshes Effects]\nENGINE=SUBMASK_GLOW SUBMASK_LIGHT\n");
    EXPECT_EQ(iReadIndexKey(f, "RefModelIndex", -1), 1);
    // The key is there but its value is empty, which has to count as missing and give the -1
    // passed in, not 0.
    EXPECT_EQ(iReadIndexKey(f, "BoxModelIndex", -1), -1);
    EXPECT_EQ(uMeshesEffectsBits("SUBMASK_GLOW SUBMASK_LIGHT"), SUBMASK_GLOW | SUBMASK_LIGHT);
    // A translucent mask on its own is written with SUBMASK_UVANIM added. Together with the glow
    // bit, as in the next check, only the name of the highest bit is written, without that
    // addition.
    EXPECT_EQ(sMeshesEffectsValue(SUBMASK_TRANSLUSCENT), std::string(pcGetMaskName(SUBMASK_TRANSLUSCENT)) + " SUBMASK_UVANIM");
    EXPECT_EQ(sMeshesEffectsValue(SUBMASK_TRANSLUSCENT | SUBMASK_GLOW),
              pcGetMaskName(SUBMASK_TRANSLUSCENT > SUBMASK_GLOW ? SUBMASK_TRANSLUSCENT : SUBMASK_GLOW));
    EXPECT_EQ(sMeshesEffectsValue(0), "SUBMASK_NONE");
}

TEST(SfxFile, SectionsEraseAndWriteAsText) {
    CIniFile f = Ini("[A]\nk=1\n[B]\nk=2\n");
    // The section is called "A" in the text, so erasing "a" also shows that section names match
    // without regard to case.
    vEraseSection(f, "a");
    f.bSetValue("C", "x", "y", true);
    // The input has bare line feeds, but the text form ends its lines with carriage return and
    // line feed. Parsing that text again must give the same text.
    EXPECT_EQ(sIniText(f), "[B]\r\nk=2\r\n[C]\r\nx=y\r\n");
    CIniFile g = Ini(sIniText(f));
    EXPECT_EQ(sIniText(g), sIniText(f));
}

TEST(AdiFile, MarkersRoundTripThroughTheScale) {
    cssNavigationData d;
    d.iAddedMarkers = 5;
    // A length is one less than the number of markers in its chain: 0 goes with the single marker
    // and 1 with the pair. The three lists run in parallel, one entry per chain.
    d.chains = {{D3DVECTOR{4, 6, 8}}, {D3DVECTOR{2, 2, 2}, D3DVECTOR{0, 0, 2}}};
    d.lengths = {0, 1};
    d.types = {1, 0};
    const D3DVECTOR scale{2, 2, 2};
    const std::string text = sWriteADI(d, scale);
    // The marker 4, 6, 8 is divided by the scale of 2 on writing, giving 2, 3, 4. Reading
    // multiplies again, so z comes back as 8.
    EXPECT_NE(text.find("( 2. , 3. , 4. )"), std::string::npos) << text;
    cssNavigationData back;
    ASSERT_TRUE(bParseADI(text.data(), text.size(), scale, back));
    EXPECT_EQ(back.iAddedMarkers, 5);
    ASSERT_EQ(back.chains.size(), 2u);
    EXPECT_EQ(back.chains[0].size(), 1u);  // length 0 holds one marker
    EXPECT_EQ(back.chains[0][0].z, 8.0f);
    EXPECT_EQ(back.types[1], 0);

    cssNavigationData none;
    const std::string empty = sWriteADI(none, scale);
    EXPECT_EQ(empty, " iAddedMarkers: -1\n NbrNavChains: 0\n");
}

TEST(AdiFile, BadCountsAndShortTextsAreRefusedWithNothingChanged) {
    cssNavigationData d;
    d.iAddedMarkers = 7;
    // In turn: more chains than kAdiMaxChains (1024), a negative chain count, a negative marker
    // count, a marker count far above kAdiMaxMarkers (65536), and two chains announced with only
    // one present.
    for (const char* bad : {" iAddedMarkers: 1\n NbrNavChains: 99999\n", " iAddedMarkers: 1\n NbrNavChains: -1\n",
                            " iAddedMarkers: 1\n NbrNavChains: 1\n NbrNavs: -1\n piNavMarkersType: 0\n",
                            " iAddedMarkers: 1\n NbrNavChains: 1\n NbrNavs: 2000000000\n piNavMarkersType: 0\n",
                            " iAddedMarkers: 1\n NbrNavChains: 2\n NbrNavs: 0\n piNavMarkersType: 0\n"
                            " pprNavMarkers: ( 1. , 2. , 3. )\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(bParseADI(bad, std::strlen(bad), D3DVECTOR{1, 1, 1}, d));
        // Each bad text starts with a valid iAddedMarkers of 1, so a 7 here proves that the reader
        // stores nothing until the whole text has been accepted.
        EXPECT_EQ(d.iAddedMarkers, 7);
    }
}

}  // namespace

namespace {

TEST(AdiFile, DecalsGoToTheFirstMarkerOfTheFirstTypeOneChain) {
    cssObject object(static_cast<const cssObject*>(nullptr));
    object.rScale = D3DVECTOR{2, 2, 2};
    // The chain of type 0 comes first and must be passed over; its 9, 9, 9 would show up in the
    // results if it were used.
    object.pNavigation->chains = {{D3DVECTOR{9, 9, 9}}, {D3DVECTOR{4, 6, 8}, D3DVECTOR{0, 0, 0}}};
    object.pNavigation->types = {0, 1};
    object.pNavigation->lengths = {0, 1};
    cssObjMesh set;
    for (const char* name : {"HOLE01@S01", "BURN01%S01", "SCAR01#S01"}) {
        auto* s = new PodSubmesh;
        std::strcpy(s->acName, name);
        s->vertices.resize(1);
        s->vertices[0].x = 2.0f;
        set.submeshes.push_back(s);
    }
    vPlaceDamageDecals(object, set);
    // The expected positions start from the marker 4, 6, 8 divided by the instance scale of 2,
    // that is 2, 3, 4. Each decal then has its own size factor or small offset on top.
    EXPECT_FLOAT_EQ(set.submeshes[0]->vertices[0].x, 2.0f + 1.0f * 2.25f);
    EXPECT_FLOAT_EQ(set.submeshes[1]->vertices[0].y, 3.0f - 0.005f);
    EXPECT_FLOAT_EQ(set.submeshes[2]->vertices[0].z, 4.0f - 0.375f);
    EXPECT_FLOAT_EQ(set.submeshes[2]->vertices[0].x, 2.0f + 1.5f + 0.21f);

    std::strcpy(set.submeshes[0]->acName, "HULL01_S01");  // not a decal set: nothing moves
    vPlaceDamageDecals(object, set);
    EXPECT_FLOAT_EQ(set.submeshes[0]->vertices[0].x, 2.0f + 1.0f * 2.25f);
}

// One construction reads each companion once: the steps after the first share
// the file (in either spelling of its name) until the scope ends; a step that
// writes companions makes each open read the disk again.
TEST(CompanionScope, AFileIsReadOnceWhileTheScopeLastsUnlessCompanionsAreWritten) {
    char tmpl[] = "/tmp/qel_sfx_scope_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // Kept as a copy, because the settings array itself is overwritten on the next line and has to
    // be restored at the end.
    const std::string savedFx = g_Settings.modelsfx_directory;
    std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", dir.c_str());
    auto write = [&](const char* text) { std::ofstream(dir + "/ship.sfx", std::ios::trunc) << text; };
    // A file that did not open gives -2, which stays distinct from -1 for an opened file without
    // the key.
    auto refIndex = [](CIniFile* f) { return f ? iReadIndexKey(*f, "RefModelIndex", -1) : -2; };
    const int before = IniFile_iOpenCount();
    for (int writes : {0, 1}) {
        SCOPED_TRACE(writes);
        g_Settings.Object.flag_write_pod_file = writes;
        write("[Models Data]\nRefModelIndex=1\n");
        {
            CompanionLookupScope scope;
            CIniFile* first = pOpenSfx("ship");
            EXPECT_EQ(refIndex(first), 1);
            CloseIniFile(first);
            // The file changes on disk while the scope is still alive. Without companion writing
            // the held copy still answers 1; with flag_write_pod_file set the open reads the disk
            // and answers 2.
            write("[Models Data]\nRefModelIndex=2\n");
            CIniFile* again = pOpenSfx("SHIP");
            EXPECT_EQ(refIndex(again), writes ? 2 : 1);
            CloseIniFile(again);
        }
        // The scope's own hold on the file must be gone as well, so the count of open files is
        // back at its value before the loop.
        EXPECT_EQ(IniFile_iOpenCount(), before);
        CIniFile* after = pOpenSfx("ship");  // the scope's files are closed with it
        EXPECT_EQ(refIndex(after), 2);
        CloseIniFile(after);
    }
    g_Settings.Object.flag_write_pod_file = 0;
    std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", savedFx.c_str());
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

size_t timesShown(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search resumes behind the last match, so matches do not overlap. The text looked for
    // must not be empty, or the position would never advance.
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

// Companion files are optional: a model without one loads quietly, but one
// that is there and cannot be used (a pipe, a link to a device, a marker
// file with impossible counts) is named where the player sees it, once.
TEST(CompanionFiles, OnlyOnesThatAreThereButUnusableAreNamedOnce) {
    char tmpl[] = "/tmp/qelsfxXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::string saved = g_Settings.modelsfx_directory;
    qel::copyText(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, tmpl);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo((dir / "PIPE.sfx").c_str(), 0644), 0);
    // The device behind this link never reaches an end of file, so reading it whole would not
    // finish.
    std::filesystem::create_symlink("/dev/zero", dir / "ZERO.adi");
    std::ofstream(dir / "BAD.adi") << " iAddedMarkers: 1\n NbrNavChains: 99999\n";
    vClearDataWarnings();
    ::testing::internal::CaptureStderr();
    CloseIniFile(pOpenSfx("NONE"));
    for (int twice = 0; twice < 2; ++twice) CloseIniFile(pOpenSfx("PIPE"));
    // ZERO is asked for twice to show that its message is not repeated, while NONE has no file and
    // must stay silent. In every case the instance is left without chains.
    for (const char* name : {"NONE", "ZERO", "BAD", "ZERO"}) {
        cssObject object(static_cast<const cssObject*>(nullptr));
        qel::copyText(object.acName, sizeof object.acName, name);
        vReadADI(object);
        EXPECT_TRUE(object.pNavigation->chains.empty()) << name;
    }
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(timesShown(shown, "PIPE.sfx"), 1u) << shown;
    EXPECT_EQ(timesShown(shown, "ZERO.adi"), 1u) << shown;
    EXPECT_EQ(timesShown(shown, "BAD.adi"), 1u) << shown;
    EXPECT_EQ(shown.find("NONE"), std::string::npos) << shown;
    qel::copyText(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, saved.c_str());
    vClearDataWarnings();
    std::filesystem::remove_all(dir);
}

}  // namespace
