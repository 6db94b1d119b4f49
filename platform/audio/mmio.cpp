/*
 * Serves RIFF reads from one contiguous block of memory: a disk file is loaded whole at open,
 * while a caller's block is used in place. The calls on a handle share one cursor, pos, so
 * reading, seeking, descending and the buffered window agree on the position. mmioDescend leaves
 * the cursor at a chunk's data and fills an MMCKINFO, which can then bound a nested search as the
 * parent or tell mmioAscend where the chunk ends. In buffered use the caller moves pchNext itself,
 * and the cursor learns of it only through mmioSetInfo or mmioAdvance.
 */
#include "platform/audio/mmio.h"

#include "platform/base/byteorder.h"
#include "platform/fs/fs.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kWindow = 8192;          // bytes exposed per mmioGetInfo / mmioAdvance
constexpr size_t kMaxFile = 256u << 20;   // a sound file larger than this is refused

struct MmioFile {
    std::vector<char> owned;  // file contents (empty for a memory file)
    // Points into owned, or at the caller's block for a memory file; that block must outlive the
    // handle and is not freed by mmioClose.
    char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

MmioFile* fileOf(HMMIO h) { return reinterpret_cast<MmioFile*>(h); }

bool readBytes(MmioFile* f, void* out, size_t n) {
    // The first test keeps the unsigned subtraction from wrapping. A short remainder fails without
    // moving the position.
    if (f->pos > f->size || f->size - f->pos < n) return false;
    std::memcpy(out, f->data + f->pos, n);
    f->pos += n;
    return true;
}

bool readFourcc(MmioFile* f, FOURCC& out) {
    unsigned char b[4];
    if (!readBytes(f, b, 4)) return false;
    out = qel::readLE32(b);
    return true;
}

// Reads one chunk header at the current position; the position is left at
// the chunk data (after the form type of a RIFF or LIST chunk).
bool readHeader(MmioFile* f, MMCKINFO& ck) {
    size_t start = f->pos;
    if (!readFourcc(f, ck.ckid) || !readFourcc(f, ck.cksize)) {
        f->pos = start;
        return false;
    }
    // Taken before the form type is read, because cksize counts the form type too. For a RIFF
    // header at 0 this is 8, while the position ends at 12.
    ck.dwDataOffset = static_cast<DWORD>(f->pos);
    ck.fccType = 0;
    ck.dwFlags = 0;
    if (ck.ckid == FOURCC_RIFF || ck.ckid == FOURCC_LIST) {
        if (!readFourcc(f, ck.fccType)) {
            f->pos = start;
            return false;
        }
    }
    return true;
}

// Position just after a chunk's data and pad byte, saturating at the file end.
size_t chunkEnd(const MmioFile* f, const MMCKINFO& ck) {
    // Summed in 64 bits so that a stated size near 4 GiB cannot wrap. Data at 20 with size 3 ends
    // at 20 + 3 + 1 = 24.
    uint64_t end = static_cast<uint64_t>(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1u);
    return end > f->size ? f->size : static_cast<size_t>(end);
}

}  // namespace

HMMIO mmioOpenA(const char* path, MMIOINFO* info, DWORD flags) {
    if (info) info->wErrorRet = 0;
    auto fail = [info](UINT code) -> HMMIO {
        if (info) info->wErrorRet = code;
        return nullptr;
    };
    // Only the low two bits hold the access mode, so higher flags such as MMIO_ALLOCBUF pass.
    if ((flags & 0x3u) != MMIO_READ) return fail(MMSYSERR_INVALPARAM);  // only reading is offered
    auto* f = new (std::nothrow) MmioFile();
    if (!f) return fail(MMIOERR_OUTOFMEMORY);
    if (info && info->fccIOProc == FOURCC_MEM) {
        if (!info->pchBuffer || info->cchBuffer < 0) {
            delete f;
            return fail(MMSYSERR_INVALPARAM);
        }
        f->data = info->pchBuffer;
        f->size = static_cast<size_t>(info->cchBuffer);
    } else {
        if (!path) {
            delete f;
            return fail(MMSYSERR_INVALPARAM);
        }
        std::vector<unsigned char> bytes;
        // Asked separately so that a missing file and an unreadable or oversized one give
        // different error codes.
        if (!qel::fs::exists(path)) {
            delete f;
            return fail(MMIOERR_FILENOTFOUND);
        }
        if (!qel::fs::readFile(path, bytes, kMaxFile)) {
            delete f;
            return fail(MMIOERR_CANNOTOPEN);
        }
        f->owned.assign(bytes.begin(), bytes.end());
        // Must follow the assign, which may move the storage; owned is not changed after this.
        f->data = f->owned.data();
        f->size = f->owned.size();
    }
    return reinterpret_cast<HMMIO>(f);
}

MMRESULT mmioClose(HMMIO h, UINT) {
    if (!h) return MMSYSERR_INVALPARAM;
    delete fileOf(h);
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO h, char* out, LONG count) {
    MmioFile* f = fileOf(h);
    if (!f || count < 0 || (!out && count > 0)) return -1;
    size_t left = f->pos < f->size ? f->size - f->pos : 0;
    size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    if (n) std::memcpy(out, f->data + f->pos, n);
    f->pos += n;
    return static_cast<LONG>(n);
}

LONG mmioSeek(HMMIO h, LONG offset, int origin) {
    MmioFile* f = fileOf(h);
    if (!f) return -1;
    // An unknown origin becomes -1 and is refused below.
    int64_t base = origin == MMIO_SEEK_SET ? 0 : origin == MMIO_SEEK_CUR ? static_cast<int64_t>(f->pos)
                   : origin == MMIO_SEEK_END ? static_cast<int64_t>(f->size) : -1;
    if (base < 0) return -1;
    int64_t target = base + offset;
    // The end itself is a valid position. The last bound keeps the result within the LONG that is
    // returned.
    if (target < 0 || target > static_cast<int64_t>(f->size) || target > 0x7FFFFFFF) return -1;
    f->pos = static_cast<size_t>(target);
    return static_cast<LONG>(target);
}

// ck is both input and output: ckid or fccType holds the search key, and a match overwrites the
// whole record, so set the key again before each search. On failure ck is untouched and the
// position goes back to where it was.
MMRESULT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags) {
    MmioFile* f = fileOf(h);
    if (!f || !ck) return MMSYSERR_INVALPARAM;
    size_t limit = parent ? chunkEnd(f, *parent) : f->size;
    UINT find = flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
    FOURCC wantId = ck->ckid, wantType = ck->fccType;
    size_t start = f->pos;
    for (;;) {
        // A chunk header takes at least 8 bytes; the first test guards the subtraction.
        if (f->pos >= limit || limit - f->pos < 8) {
            f->pos = start;
            return MMIOERR_CHUNKNOTFOUND;
        }
        MMCKINFO found{};
        if (!readHeader(f, found)) {
            f->pos = start;
            return MMIOERR_CHUNKNOTFOUND;
        }
        // With no find flag this stays true, so the next chunk is taken whatever its id.
        bool match = true;
        if (find == MMIO_FINDCHUNK)
            match = found.ckid == wantId;
        else if (find == MMIO_FINDRIFF)
            match = found.ckid == FOURCC_RIFF && found.fccType == wantType;
        else if (find == MMIO_FINDLIST)
            match = found.ckid == FOURCC_LIST && found.fccType == wantType;
        if (match) {
            *ck = found;
            return MMSYSERR_NOERROR;
        }
        size_t next = chunkEnd(f, found);
        // A RIFF or LIST of size 0 at offset 0 ends at 8, though its form type has moved the
        // position to 12; going on from 12 keeps the search moving forward.
        if (next <= f->pos && next < limit) next = f->pos;  // never loop on a chunk of no size
        f->pos = next;
    }
}

MMRESULT mmioAscend(HMMIO h, MMCKINFO* ck, UINT) {
    MmioFile* f = fileOf(h);
    if (!f || !ck) return MMSYSERR_INVALPARAM;
    f->pos = chunkEnd(f, *ck);
    return MMSYSERR_NOERROR;
}

// The window points straight into the data and the cursor stays put. With 20000 bytes and the
// position at 16384, 3616 remain, so the window ends at 20000.
MMRESULT mmioGetInfo(HMMIO h, MMIOINFO* info, UINT) {
    MmioFile* f = fileOf(h);
    if (!f || !info) return MMSYSERR_INVALPARAM;
    std::memset(info, 0, sizeof *info);
    size_t pos = f->pos < f->size ? f->pos : f->size;
    size_t end = f->size - pos > kWindow ? pos + kWindow : f->size;
    info->pchBuffer = f->data + pos;
    info->pchNext = f->data + pos;
    info->pchEndRead = f->data + end;
    info->pchEndWrite = info->pchEndRead;
    info->cchBuffer = static_cast<LONG>(kWindow);
    info->lBufOffset = static_cast<LONG>(pos);
    info->lDiskOffset = static_cast<LONG>(end);
    return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO h, const MMIOINFO* info, UINT) {
    MmioFile* f = fileOf(h);
    if (!f || !info) return MMSYSERR_INVALPARAM;
    // Compared as integers because pchNext comes from the caller and may point outside the block,
    // where ordering raw pointers has no defined meaning.
    const uintptr_t next = reinterpret_cast<uintptr_t>(info->pchNext);
    const uintptr_t base = reinterpret_cast<uintptr_t>(f->data);
    if (next < base || next - base > f->size) return MMSYSERR_INVALPARAM;
    f->pos = static_cast<size_t>(next - base);
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO h, MMIOINFO* info, UINT flags) {
    MmioFile* f = fileOf(h);
    if (!f || !info) return MMSYSERR_INVALPARAM;
    // The caller's pchNext has to be stored first, since mmioGetInfo clears the record before
    // filling it.
    if (MMRESULT r = mmioSetInfo(h, info, flags)) return r;
    return mmioGetInfo(h, info, flags);
}
