// Player logos: 64 x 64 pictures kept as textures, each with the MD5 digest of
// its file so that the network game can name a logo by its digest. The
// built-in logos come from "logos.res", the user's own from loose bitmap files
// of the logos folder.
#pragma once

#include <cstdint>

constexpr int LOGOS_MAX = 128;
constexpr int LOGOS_BUILTIN = 20;
constexpr long LOGOS_FILE_SIZE = 12342;  // 54 bytes of headers, 64 x 64 x 24 bits
constexpr unsigned char LOGO_BUILTIN = 0;
constexpr unsigned char LOGO_CUSTOM = 1;

struct LogoEntry {
    int iTexture = 0;             // texture-table handle
    unsigned char abDigest[16] = {};
    unsigned char bStatus = 0;    // LOGO_BUILTIN or LOGO_CUSTOM
};

bool Logos_bLoadAll();
bool Logos_bAddLogoFile(const char* path);
// The status of the first logo with this digest; 1 when none has it.
int Logos_iFindByDigest(const unsigned char digest[16]);
void Logos_vFreeAll();
bool Logos_bOpenArchive();
void Logos_vCloseArchive();
int Logos_iGetCount();
const LogoEntry* Logos_pGetLogo(int index);
