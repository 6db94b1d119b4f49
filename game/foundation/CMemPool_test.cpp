/*
 * Checks the order in which CMemPool gives out blocks and what happens once its area is used up.
 * Heap blocks must leave iUsed and the free list untouched. Reuse is checked by comparing
 * addresses.
 */
#include "game/foundation/CMemPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BlockPool, ExhaustedPoolFallsBackToTheHeapAndFreesThere) {
    CMemPool pool(16000, 144);
    std::vector<void*> blocks;
    for (int i = 0; i < 16000; ++i) {
        void* b = pool.pAlloc();
        ASSERT_TRUE(pool.bOwns(b));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
        blocks.push_back(b);
    }
    EXPECT_EQ(pool.iUsed, 16000);
    void* heap = pool.pAlloc();  // the 16001st
    EXPECT_FALSE(pool.bOwns(heap));
    EXPECT_EQ(pool.iUsed, 16000);
    pool.vFree(heap);
    EXPECT_EQ(pool.iUsed, 16000);
    EXPECT_EQ(pool.pFreeBlock, nullptr);
    // Freeing any one block makes the full pool serve from its area again, with that same block.
    pool.vFree(blocks[500]);
    EXPECT_EQ(pool.iUsed, 15999);
    EXPECT_EQ(pool.pAlloc(), blocks[500]);
    for (void* b : blocks) pool.vFree(b);
    EXPECT_EQ(pool.iUsed, 0);
}

TEST(BlockPool, HandsOutInAddressOrderThenLastFreedFirst) {
    // 12 bytes round up to 16, the distance checked between neighbours.
    CMemPool pool(3, 12);
    EXPECT_EQ(pool.iBlockSize, 16u);
    void* a = pool.pAlloc();
    void* b = pool.pAlloc();
    void* c = pool.pAlloc();
    EXPECT_EQ(static_cast<unsigned char*>(b) - static_cast<unsigned char*>(a), 16);
    EXPECT_EQ(static_cast<unsigned char*>(c) - static_cast<unsigned char*>(b), 16);
    // Freed a then c, so c comes back first.
    pool.vFree(a);
    pool.vFree(c);
    EXPECT_EQ(pool.pAlloc(), c);
    EXPECT_EQ(pool.pAlloc(), a);

    CMemPool single(1, 1340);
    void* only = single.pAlloc();
    EXPECT_TRUE(single.bOwns(only));
    EXPECT_EQ(single.pFreeBlock, nullptr);
    single.vFree(only);
    EXPECT_EQ(single.pFreeBlock, only);
}

}  // namespace
