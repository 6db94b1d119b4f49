// Block pools: fixed-size blocks carved from one allocation made when the pool
// is created, handed out last-freed first, then the never used ones in
// address order (carved as they are first asked for, so a large pool costs
// nothing until it is used). An empty pool falls back to the heap; blocks
// from outside the pool's area are recognised by address and freed to the
// heap.
#pragma once

#include <cstddef>

class CMemPool {
public:
    // Blocks hold `objectSize` bytes, rounded up to 16 so that every block is
    // aligned for any object (and can hold the free-list link).
    CMemPool(int blockCount, size_t objectSize);
    ~CMemPool();

    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    void* pAlloc();
    void vFree(void* block);

    bool bOwns(const void* block) const;

    unsigned char* pArea = nullptr;
    size_t iBlockSize = 0;
    int iBlockCount = 0;
    int iUsed = 0;
    void* pFreeBlock = nullptr;  // the freed blocks, last freed first
    int iCarved = 0;             // blocks of the area handed out at least once
};
