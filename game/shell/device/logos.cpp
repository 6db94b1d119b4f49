// Player logos (see logos.h).
#include "game/shell/device/logos.h"

#include "game/foundation/big_file.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/md5.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Slots below s_count are the live ones. Each loader fills slot s_count first and counts it last,
// so a slot whose hashing fails stays outside the list and the next logo overwrites it.
LogoEntry s_logos[LOGOS_MAX];
int s_count = 0;
bool s_loaded = false;
BigFileArchive* s_archive = nullptr;

std::string archivePath() { return qel::format("%s\\%s", g_Settings.logos_directory, "logos.res"); }

// The file's length, or -1 when it cannot be opened or measured.
long fileLength(const std::string& path) {
    FILE* f = qel::fs::open(path, "rb");
    if (!f) return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size;
}

}  // namespace

bool Logos_bOpenArchive() {
    if (s_archive) return true;
    s_archive = BigFile_Open(archivePath().c_str());
    return s_archive != nullptr;
}

void Logos_vCloseArchive() {
    if (s_archive) BigFile_Close(s_archive);
    s_archive = nullptr;
}

// Built-in logos go in before the user's own, and at most LOGOS_MAX entries are kept: with all 20
// built-in slots taken, 108 remain for custom files. When the archive cannot be opened the folder
// is not scanned either, and the list stays empty.
bool Logos_bLoadAll() {
    s_count = 0;
    if (!Logos_bOpenArchive()) {
        DataWarning(archivePath().c_str(), "logo archive %s: missing or damaged; no logos", archivePath().c_str());
        return false;
    }
    OpenArchives.bDigestUnpacked = true;
    for (int n = 1; n <= LOGOS_BUILTIN && s_count < LOGOS_MAX; ++n) {
        char name[16];
        qel::formatText(name, sizeof name, "%d.bmp", n);
        // Cleared for each name, so that a logo for which no digest is delivered gets zeros
        // instead of the digest of the logo before it.
        std::memset(OpenArchives.abUnpackedDigest, 0, sizeof OpenArchives.abUnpackedDigest);
        LogoEntry& e = s_logos[s_count];
        e.iTexture = Textr_iAddTexture(name, 0);
        std::memcpy(e.abDigest, OpenArchives.abUnpackedDigest, 16);
        e.bStatus = LOGO_BUILTIN;
        ++s_count;
    }
    OpenArchives.bDigestUnpacked = false;
    Logos_vCloseArchive();

    // The user's own logos: every "*.bmp" of exactly the logo file's size.
    const std::string folder = g_Settings.logos_directory;
    for (const std::string& file : qel::fs::list(folder, "*.bmp")) {
        if (s_count >= LOGOS_MAX) break;
        const std::string path = qel::fs::join(folder, file);
        const long size = fileLength(path);
        // A file that cannot be measured ends the scan, while one of another size is only passed
        // over. The logos gathered so far stay, and the load still succeeds.
        if (size < 0) break;
        if (size != LOGOS_FILE_SIZE) continue;
        LogoEntry& e = s_logos[s_count];
        // Hashed before the texture is added, so a file that cannot be hashed takes no texture
        // handle.
        if (!MD5_bHashFile(path.c_str(), e.abDigest)) break;
        e.iTexture = Textr_iAddTexture(path.c_str(), 0);
        e.bStatus = LOGO_CUSTOM;
        ++s_count;
    }
    s_loaded = true;
    return true;
}

bool Logos_bAddLogoFile(const char* path) {
    if (!path || s_count >= LOGOS_MAX) return false;
    if (fileLength(path) != LOGOS_FILE_SIZE) return false;
    LogoEntry& e = s_logos[s_count];
    e.iTexture = Textr_iAddTexture(path, 0);
    if (!MD5_bHashFile(path, e.abDigest)) return false;
    e.bStatus = LOGO_CUSTOM;
    ++s_count;
    return true;
}

// The result is a status, not an index. The search runs from the front, so a custom file with the
// same digest as a built-in logo is reported as LOGO_BUILTIN.
int Logos_iFindByDigest(const unsigned char digest[16]) {
    if (!digest) return LOGO_CUSTOM;
    for (int i = 0; i < s_count; ++i)
        if (std::memcmp(s_logos[i].abDigest, digest, 16) == 0) return s_logos[i].bStatus;
    return LOGO_CUSTOM;
}

void Logos_vFreeAll() {
    for (int i = 0; i < s_count; ++i) {
        if (s_logos[i].iTexture > 0) Textr_vReleaseTexture(s_logos[i].iTexture);
        s_logos[i] = LogoEntry();
    }
    s_count = 0;
    s_loaded = false;
}

int Logos_iGetCount() { return s_count; }

// The pointer leads into the static table, so the caller must not free it, and Logos_vFreeAll
// resets the entry behind it.
const LogoEntry* Logos_pGetLogo(int index) {
    if (index < 0 || index >= s_count) return nullptr;
    return &s_logos[index];
}
