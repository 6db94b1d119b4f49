// RIFF file reading in the multimedia I/O call shape: open a file (or a memory
// block), descend into chunks, read, ascend, close. Reads never go past the
// data; chunk sizes are reported as the file states them, so a reader can see
// a chunk that the file cuts short.
#pragma once

#include "platform/base/win32types.h"

#include <cstdint>

typedef DWORD FOURCC;
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<uint8_t>(a)) | (static_cast<FOURCC>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<uint8_t>(d)) << 24);
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');
constexpr FOURCC FOURCC_DOS = mmioFOURCC('D', 'O', 'S', ' ');

struct HMMIO__ {
    int unused;
};
typedef HMMIO__* HMMIO;

typedef UINT MMRESULT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = 258;
constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;
constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;

constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;
constexpr DWORD MMIO_DIRTY = 0x10000000;

constexpr int MMIO_SEEK_SET = 0;
constexpr int MMIO_SEEK_CUR = 1;
constexpr int MMIO_SEEK_END = 2;

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// The buffered-I/O record. For a memory file set fccIOProc = FOURCC_MEM,
// pchBuffer and cchBuffer, and open with a null name. mmioGetInfo exposes
// the read window [pchNext, pchEndRead); mmioAdvance refills it.
struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    UINT wErrorRet;
    LONG cchBuffer;
    char* pchBuffer;
    char* pchNext;
    char* pchEndRead;
    char* pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
};

// Opens a file for reading (through the case-insensitive resolver of
// platform/fs) or, with FOURCC_MEM, a caller's memory block. Null on failure;
// the reason is in info->wErrorRet when info is given.
HMMIO mmioOpenA(const char* path, MMIOINFO* info, DWORD flags);
MMRESULT mmioClose(HMMIO h, UINT flags);
// Bytes read (0 at the end), -1 on error.
LONG mmioRead(HMMIO h, char* out, LONG count);
// The new position, -1 on error (before the start or past the end).
LONG mmioSeek(HMMIO h, LONG offset, int origin);
MMRESULT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags);
MMRESULT mmioAscend(HMMIO h, MMCKINFO* ck, UINT flags);
MMRESULT mmioGetInfo(HMMIO h, MMIOINFO* info, UINT flags);
MMRESULT mmioSetInfo(HMMIO h, const MMIOINFO* info, UINT flags);
MMRESULT mmioAdvance(HMMIO h, MMIOINFO* info, UINT flags);
