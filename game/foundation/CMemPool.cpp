/*
 * Serves equal-sized blocks out of one area and falls back to the heap. pAlloc tries the free
 * list, then the next uncarved block, then the heap; vFree asks bOwns which way a block goes back.
 * The free list is threaded through the freed blocks' own first bytes, and iUsed counts area
 * blocks only.
 */
#include "game/foundation/CMemPool.h"

#include "game/foundation/qelerror.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
constexpr size_t kAlign = 16;
}

CMemPool::CMemPool(int blockCount, size_t objectSize) {
    if (objectSize < sizeof(void*)) objectSize = sizeof(void*);
    // Rounds up: 12 gives 16, 1340 gives 1344. std::aligned_alloc also wants a multiple of the
    // alignment.
    iBlockSize = (objectSize + kAlign - 1) / kAlign * kAlign;
    if (blockCount < 1) return;
    pArea = static_cast<unsigned char*>(std::aligned_alloc(kAlign, iBlockSize * static_cast<size_t>(blockCount)));
    if (!pArea) {
        FatalError("CMemPool", 31, ERR_MEMORY, 0, "%s", "");
        return;
    }
    iBlockCount = blockCount;
}

CMemPool::~CMemPool() { std::free(pArea); }

bool CMemPool::bOwns(const void* block) const {
    if (!pArea || !block) return false;
    auto a = reinterpret_cast<uintptr_t>(pArea);
    auto b = reinterpret_cast<uintptr_t>(block);
    return b >= a && b < a + iBlockSize * static_cast<size_t>(iBlockCount);
}

void* CMemPool::pAlloc() {
    if (pFreeBlock) {
        void* block = pFreeBlock;
        // The link must be read before the caller overwrites it.
        pFreeBlock = *static_cast<void**>(block);
        ++iUsed;
        return block;
    }
    if (iCarved < iBlockCount) {
        ++iUsed;
        return pArea + iBlockSize * static_cast<size_t>(iCarved++);
    }
    void* heap = std::aligned_alloc(kAlign, iBlockSize);
    if (!heap) throw std::bad_alloc();
    return heap;
}

void CMemPool::vFree(void* block) {
    if (!block) return;
    if (bOwns(block)) {
        *static_cast<void**>(block) = pFreeBlock;
        pFreeBlock = block;
        --iUsed;
    } else {
        std::free(block);
    }
}
