// Submesh texture names (substitutions by model and submesh code, the ".BMP"
// extension, upper case) and their registration in the texture table with the
// load flags that decide the surface format.
#include "game/models/pod.h"

#include "game/foundation/qelerror.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kSource[] = "game\\models\\pod_textures.cpp";

// Two independent latches, so a take by one user does not use up the other's turn. They stay set
// across model loads until Pod_vResetDamageTexture clears both.
bool s_damageTaken[2] = {false, false};  // submesh reader, decal builder

bool bBeginsAny(const char* name, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (bPodBegins(name, c)) return true;
    return false;
}
bool bIs(const char* a, const char* b) { return qel::stricmp(a, b) == 0; }

void vUpper(char* s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 may have.
    for (; *s; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

// A texture name becomes a file name for the texture loader: it must stay a
// plain name inside the texture folders.
bool bSafeTextureName(const char* name) {
    // Refuses path separators, a drive colon and two dots in a row, even inside a name such as
    // "a..bmp".
    return !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

}  // namespace

int g_iPodDamageTexture = 0;

int PodTextureRegistry::iAddTexture(const char* name, int flags) { return Textr_iAddTexture(name, flags); }

int Pod_iAddTexture(const char* name, int flags) {
    // Going through the installed registry lets a test record the calls; the base class passes
    // them to the texture table.
    return qel::Installed<PodTextureRegistry>::get().iAddTexture(name, flags);
}

// True for the first caller of each latch, false afterwards. The call itself takes the latch, so
// make it only when the registration will follow.
bool Pod_bTakeDamageTexture(bool decal) {
    bool& taken = s_damageTaken[decal ? 1 : 0];
    if (taken) return false;
    taken = true;
    return true;
}

void Pod_vResetDamageTexture() {
    // Latches and handle are cleared together: a latch left set with a zero handle would keep the
    // submesh reader from ever setting the handle again.
    s_damageTaken[0] = s_damageTaken[1] = false;
    g_iPodDamageTexture = 0;
}

// Applies the rules in sequence, so a later match overrides an earlier one. Tests on f see the
// name as given; tests on w, such as begins, see what the earlier rules made of it. Reordering the
// rules can therefore change the result.
void PodSubmesh::vSetTextureName(const char* f) {
    TraceOut(kSource, __LINE__, 1);
    const char* model = pOwner ? pOwner->acName : "";
    std::string w;
    if (!*f || !bSafeTextureName(f)) {
        if (*f) StuffOut("Refused texture name [%s] for sub [%s]", f, acName);
        DebugOut("Missing texture [%s] for sub [%s]!", "", acName);
        w = "framnum.bmp";
        // Emptying f keeps the rules that test the given name from matching a refused one. Rules
        // on the model or submesh name can still replace the placeholder.
        f = "";
    } else {
        w = f;
    }
    // "aster01a.bmp" becomes AST.bmp, while "asteroid.bmp" also begins with AST and is kept only
    // by the ASTERO exception.
    if (bBeginsAny(f, {"ASTER01", "BURL", "AST"}) && !bPodBegins(f, "ASTERO")) w = "AST.bmp";
    if (bPodBegins(model, "DER")) {
        if (bPodBegins(f, "ASTDER")) w = "AST.bmp";
        // Must follow the ASTDER test, since a name that begins with ASTDERG matches both and the
        // last assignment wins.
        if (bPodBegins(f, "ASTDERG")) w = "ASTG.bmp";
    }
    if (std::strchr(acName, '^')) w = "framnum.bmp";
    // Returns before the extension step, which would turn the .TGA name into .BMP.
    if (bPodBegins(model, "VORT5")) {
        qel::copyText(acTexture, sizeof acTexture, "VORT256A.TGA");
        vUpper(acTexture);
        return;
    }
    auto begins = [&](const char* code) { return bPodBegins(w.c_str(), code); };
    // a
    if (begins("adomag") && w.size() > 6) w[6] = '1';
    // b
    if (bPodBegins(f, "anneau")) w = "ring1.bmp";
    // c
    if (bPodBegins(model, "TUBE4")) {
        // Only the six-letter code is exchanged and the rest stays: "comp01a.bmp" gives
        // "COMP02a.bmp".
        if (begins("COMP01")) w.replace(0, 6, "COMP02");
        if (begins("TUBE")) w = "TUBE2.bmp";
    }
    // d
    static const char* const kShields[8][2] = {
        {"RSHIELD1", "fx_shei1.bmp"}, {"RSHIELD2", "fx_shei1.bmp"}, {"RSHIELD3", "fx_shei1.bmp"},
        {"RSHIELD4", "fx_shei1.bmp"}, {"RSHIELD5", "ashield1.bmp"}, {"RSHIELD6", "ashield2.bmp"},
        {"RSHIELD7", "kshield.bmp"},  {"RSHIELD8", "fx_shei1.bmp"}};
    for (const auto& s : kShields)
        if (bPodBegins(model, s[0])) {
            w = s[1];
            break;
        }
    // e (case-sensitive model code)
    if (std::strncmp(model, "HFGT", 4) == 0 && bPodBegins(acName, "SPOT")) w = "fx_blght.bmp";
    // f, g, h
    if (bPodBegins(model, "mbase")) {
        if (bPodBegins(f, "fx_burs")) w = "fx_burst.bmp";
        if (bPodBegins(f, "ast")) w = "intast.bmp";
    }
    if (bPodBegins(model, "acocon") && bPodBegins(f, "as")) w = "intast.bmp";
    if (bPodBegins(model, "mmfgt")) {
        if (bPodBegins(f, "TEST2"))
            w = "mdshp1.bmp";
        else if (bPodBegins(f, "TEST4"))
            w = "mdshp2.bmp";
    }
    // i
    if (bPodBegins(model, "ECMDO")) {
        if (bPodBegins(f, "ECMDO3"))
            w = "cmdo1.bmp";
        else if (bPodBegins(f, "ECMDO2"))
            w = "cmdo2.bmp";
        else if (bPodBegins(f, "ECMDO1"))
            w = "cmdo1.bmp";
    }
    // j, k, l, m
    if (bPodBegins(model, "SPHERE")) w = "green.bmp";
    if (bPodBegins(model, "DUST1")) w = "dust8.bmp";
    if (bPodBegins(model, "CRUS") && bPodBegins(acName, "BCAP")) w = "CAPY.BMP";
    if (bBeginsAny(model, {"PLAN", "MOON"}) && begins("ATMOS2")) w = "ATMOS02.BMP";
    // n, o, q: the two planet skins by model
    auto skins = [&](const char* one, const char* two) {
        // Compares the whole name with its extension, ignoring case. The extension is only
        // completed further down, so a bare "planetg1" does not match.
        if (bIs(w.c_str(), "planetg1.bmp")) w = one;
        if (bIs(w.c_str(), "planetg2.bmp")) w = two;
    };
    if (bPodBegins(model, "PLAN2")) skins("planetb1.bmp", "planetb2.bmp");
    if (bPodBegins(model, "MOON")) skins("moon1.bmp", "moon2.bmp");
    // p
    if (bPodBegins(model, "DUMMY")) w = "framnum.bmp";
    // q
    if (bIs(model, "PLANDEAD") || bIs(model, "PDEAD") || bIs(model, "MDEAD")) skins("pdead1.bmp", "pdead2.bmp");
    // r
    if (begins("BOOSTST2"))
        w = "BOSTY.BMP";
    else if (begins("BOOSTST"))
        w = "CAPY.BMP";
    else if (begins("BEAM2"))
        w = "BEAM.BMP";
    // 7.
    TraceOut(kSource, __LINE__, 1);
    // 8. The extension is ".BMP" exactly.
    const size_t dot = w.find('.');
    // Cuts at the first dot and compares case-sensitively: "hull.tga" and "hull.bmp" both become
    // "hull.BMP", and "a.b.bmp" becomes "a.BMP".
    if (dot == std::string::npos || w.compare(dot, std::string::npos, ".BMP") != 0) {
        if (dot != std::string::npos) w.resize(dot);
        w += ".BMP";
    }
    // 9, 10.
    if (bPodBegins(model, "ASSSHP") && bPodBegins(acName, "CRSP")) w = "DAM03_32B.BMP";
    // From here on the rules write acTexture directly, past the extension step, so each must
    // supply a complete file name.
    qel::copyText(acTexture, sizeof acTexture, w.c_str());
    // 11.
    if (bPodBegins(model, "BSPRTEX") && bBeginsAny(f, {"domal03", "adomag"})) {
        qel::copyText(acTexture, sizeof acTexture, "DAMAGE3.BMP");
        qel::copyText(acTexture2, sizeof acTexture2, "DAMAGE3G.BMP");
    }
    // 12. Nebula and fog spheres.
    if (bPodBegins(model, "FOGSPHERE")) {
        static const char* const kFog[4][4] = {
            {"neb-1a", "neb-2a.bmp", "neb-%ca.bmp", "neb-%c%ca.bmp"},
            {"neb-2a", "neb-2B.bmp", "neb-%cb.bmp", "neb-%c%cb.bmp"},
            {"fog-bas", "fog-bas2.bmp", "fog-bas%c.bmp", "fog-bas%c%c.bmp"},
            {"fog-top", "fog-top2.bmp", "fog-top%c.bmp", "fog-top%c%c.bmp"}};
        // FOGSPHERE has nine letters, so what follows them picks the column. "fogsphere" with
        // "neb-1a" gives neb-2a.bmp, "fogsphere3" gives neb-3a.bmp, and "fogsphere12" with
        // "fog-top" gives fog-top12.bmp. Characters after the eleventh are ignored.
        const size_t len = std::strlen(model);
        for (const auto& row : kFog) {
            if (!bPodBegins(f, row[0])) continue;
            if (len == 9)
                qel::copyText(acTexture, sizeof acTexture, row[1]);
            else if (len == 10)
                qel::formatText(acTexture, sizeof acTexture, row[2], model[9]);
            else
                qel::formatText(acTexture, sizeof acTexture, row[3], model[9], model[10]);
            break;
        }
    }
    // 13.
    if (bPodBegins(model, "SPARKLE")) qel::copyText(acTexture, sizeof acTexture, "fogvort.bmp");
    if (bPodBegins(acTexture, "cmdo")) {
        // Saves the particular name before the common one replaces it. The final vUpper touches
        // only acTexture, so "cmdo2.bmp" is kept here as "cmdo2.BMP".
        std::memcpy(acTexture3, acTexture, sizeof acTexture3);
        qel::copyText(acTexture, sizeof acTexture, "CMDO1.bmp");
    }
    if (bPodBegins(model, "GHOSTS")) qel::copyText(acTexture, sizeof acTexture, "ghosts.bmp");
    else if (bPodBegins(model, "GHOSTM")) qel::copyText(acTexture, sizeof acTexture, "ghostm.bmp");
    else if (bPodBegins(model, "GHOSTL")) qel::copyText(acTexture, sizeof acTexture, "ghostl.bmp");
    if (bPodBegins(model, "COMET") && bPodBegins(acName, "GLAS")) qel::copyText(acTexture, sizeof acTexture, "cristal.bmp");
    // 14.
    vUpper(acTexture);
}

// Needs the name from vSetTextureName, as the glow name is derived from it. The table keeps the
// flags of a name's first registration, so the special cases must come before the general one at
// the end.
void PodSubmesh::vRegisterTextures() {
    TraceOut(kSource, __LINE__, 1);
    const char* model = pOwner ? pOwner->acName : "";
    const int bits32 = g_Settings.Video.bit_depth == 32 ? 4 : 0;
    // This one submesh name is registered with 16 alone; returning here keeps the other rules from
    // adding registrations.
    if (qel::stricmp(acName, "VORT01%S01") == 0) {
        Pod_iAddTexture(acTexture, 16);
        vUpper(acTexture);
        vUpper(acTexture2);
        vUpper(acTexture3);
        return;
    }
    if (uMask & SUBMASK_GLOW) {
        std::string g = acTexture;
        const size_t dot = g.find('.');
        if (dot == std::string::npos)
            FatalError(kSource, __LINE__, ERR_MESSAGE, 0, "Missing file extension");
        else
            g.resize(dot);
        // HULL.BMP gives HULLG.BMP. AFGT2.BMP gives AFGT2G.BMP, which the table below turns into
        // AFGT1G.BMP by exchanging the prefix.
        g += "G.BMP";
        static const char* const kGlowFix[][2] = {
            {"AFGT2G", "AFGT1G"},   {"MREC2G", "MREC1G"},   {"TRNS2G", "TRNS1G"},   {"EHFGT2G", "EHFGT1G"},
            {"ELFGT2G", "ELFGT1G"}, {"EMFGT2G", "EMFGT1G"}, {"ETRTR2G", "ETRTR1G"}, {"EMINP2G", "EMINP1G"},
            {"EMREC2G", "EMREC1G"}, {"ETRNS2G", "ETRNS1G"}};
        for (const auto& fix : kGlowFix)
            if (bPodBegins(g.c_str(), fix[0])) {
                g.replace(0, std::strlen(fix[0]), fix[1]);
                break;
            }
        qel::copyText(acTexture2, sizeof acTexture2, g.c_str());
    }
    vUpper(acTexture);
    vUpper(acTexture2);
    // Comes before the glow registration at the end, so a glow texture keeps 0 even at 32 bits,
    // where the later call passes 4.
    if (!bPodBegins(acTexture2, "FRAMNUM")) Pod_iAddTexture(acTexture2, 0);
    // Replaces the names after the glow registration above, so pdead2g.bmp is registered from here
    // only by the general step, and only for a glow submesh.
    if (bPodBegins(model, "MTOUR") && std::strchr(acName, '*')) {
        qel::copyText(acTexture, sizeof acTexture, "black.bmp");
        qel::copyText(acTexture2, sizeof acTexture2, "pdead2g.bmp");
    }
    if (bPodBegins(model, "DER")) {
        // The length limit keeps a name shorter than four characters terminated. The new prefix
        // also means that a BURN or CRSP part of such a model no longer matches the damage test
        // below.
        std::memcpy(acName, "ASST", std::min<size_t>(4, std::strlen(acName)));
        if (bPodBegins(acTexture, "AST") && std::strchr(acName, '*')) qel::copyText(acTexture2, sizeof acTexture2, "astg.bmp");
    }
    if (g_Settings.Video.voodoo_card == 0 && bBeginsAny(model, {"FOG", "PLAN", "MOON", "AST", "CLOU", "RING"}))
        Pod_iAddTexture(acTexture, 12);
    // The latch is tested last because testing it takes it: a submesh that fails the other
    // conditions must not use up the single damage registration.
    if (bBeginsAny(acName, {"BURN", "CRSP"}) && (uMask & SUBMASK_DAMAGE) && Pod_bTakeDamageTexture(false))
        g_iPodDamageTexture = Pod_iAddTexture(acTexture, 32);
    if (uMask & SUBMASK_SPRITE) {
        // Sprites get 2 alone, without the 4 for 32 bits.
        Pod_iAddTexture(acTexture, 2);
    } else {
        // The prefixes add 8 to the bit-depth part: SPRT01.BMP gets 8 at 16 bits and 8 + 4 = 12 at
        // 32 bits.
        const bool mips = bBeginsAny(acTexture, {"SPRT", "ESPRT", "CRUS", "ECRUS", "CSHP", "LFGT", "ELFGT"});
        Pod_iAddTexture(acTexture, (mips ? 8 : 0) + bits32);
        if (uMask & SUBMASK_GLOW) Pod_iAddTexture(acTexture2, bits32);
    }
}
