/*
 * Tests the lists and the node pool, mostly with small integers in place of data pointers. List
 * results are read back through contents, which also verifies the backward links. Pool rules are
 * tried on local cssNodeServer objects with small limits, while list nodes, being created with
 * new, go through the global NodeServer. Tests that set bDestroyingBodies set it back, since every
 * pool reads it.
 */
#include "game/foundation/list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<intptr_t> contents(cssNode* head) {
    std::vector<intptr_t> out;
    cssNode* prev = nullptr;
    for (cssNode* n = head; n; n = n->pNext) {
        // Checking pPrev at each step means every comparison of contents also proves the back
        // links, including a null one at the head.
        EXPECT_EQ(n->pPrev, prev);
        prev = n;
        out.push_back(reinterpret_cast<intptr_t>(n->pData));
    }
    return out;
}

// The number itself is stored as the pointer and is never dereferenced.
void* d(intptr_t v) { return reinterpret_cast<void*>(v); }

cssNode* listOf(std::initializer_list<intptr_t> values) {
    cssNode* head = nullptr;
    // The constructor links the node and sets head on the first pass, so the result of new need
    // not be kept. Appending preserves the given order.
    for (intptr_t v : values) new cssNode(head, d(v), true);
    return head;
}

TEST(NodeList, AddRemoveFindCount) {
    cssNode* head = nullptr;
    EXPECT_EQ(iDeleteNodeList(head), 0);
    pAddNodeData(d(1), head);
    pAddNodeData(d(2), head);
    pAddNodeData(d(3), head);
    EXPECT_EQ(contents(head), std::vector<intptr_t>({3, 2, 1}));
    EXPECT_EQ(iCountNodes(head), 3);
    EXPECT_EQ(GetNthOfList(head, 1), d(2));
    EXPECT_EQ(GetNthOfList(head, 3), nullptr);
    EXPECT_EQ(pFindNodeData(head, d(1))->pData, d(1));
    EXPECT_EQ(pFindNodeData(head, d(9)), nullptr);

    cssNode* oldHead = head;
    EXPECT_TRUE(bRemoveNodeData(d(2), head));  // not first: head stays
    EXPECT_EQ(head, oldHead);
    EXPECT_TRUE(bRemoveNodeData(d(3), head));  // first: head advances
    EXPECT_EQ(contents(head), std::vector<intptr_t>({1}));
    EXPECT_FALSE(bRemoveNodeData(d(3), head));
    EXPECT_EQ(iDeleteNodeList(head), 1);
    EXPECT_EQ(head, nullptr);
}

TEST(NodeList, InsertAtAndUnlink) {
    // Index 0 means after the first node, not before it; only -1 pushes at the head. Indexes 3 and
    // 7 lie past a list of three and link nothing.
    struct Case {
        int index;
        std::vector<intptr_t> expected;
    } cases[] = {
        {-1, {9, 1, 2, 3}}, {0, {1, 9, 2, 3}}, {2, {1, 2, 3, 9}}, {3, {1, 2, 3}}, {7, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        cssNode* head = listOf({1, 2, 3});
        cssNode* node = new cssNode(d(9));
        node->vInsertAt(head, c.index);
        EXPECT_EQ(contents(head), c.expected) << "index " << c.index;
        // An unlinked node is not reached by iDeleteNodeList and would leak; a linked one is freed
        // with the list.
        if (c.expected.size() == 3) delete node;  // stayed unlinked
        iDeleteNodeList(head);
    }
    cssNode* empty = nullptr;
    cssNode* only = new cssNode(d(5));
    only->vInsertAt(empty, 42);
    EXPECT_EQ(contents(empty), std::vector<intptr_t>({5}));
    iDeleteNodeList(empty);

    cssNode* head = listOf({1, 2, 3});
    cssNode* second = head->pNext;
    second->vUnlink(head);
    EXPECT_EQ(contents(head), std::vector<intptr_t>({1, 3}));
    // Unlinking does not free: the node still belongs to the caller and needs its own delete.
    delete second;
    cssNode* first = head;
    first->vUnlink(head);
    EXPECT_EQ(contents(head), std::vector<intptr_t>({3}));
    delete first;
    iDeleteNodeList(head);
}

TEST(NodeServer, TakeAndRecycleRules) {
    // Starts with 4 nodes, holds at most 6 and keeps 5.
    cssNodeServer pool(4, 6, 5, true);
    EXPECT_EQ(pool.iFreeCount, 4);
    cssNode* n = pool.pTakeNode();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(pool.iFreeCount, 3);
    EXPECT_TRUE(pool.bRecycle(n));
    EXPECT_EQ(pool.pFree, n);  // last given back, first handed out
    pool.vSetFreeCount(6);
    // Raw memory from the heap, so that a refused node can be released directly without passing
    // through NodeServer.
    cssNode* extra = static_cast<cssNode*>(::operator new(sizeof(cssNode)));
    extra->pData = nullptr;
    extra->pPrev = extra->pNext = nullptr;
    EXPECT_FALSE(pool.bRecycle(extra));  // full: freed instead
    ::operator delete(extra);
    bDestroyingBodies = true;
    // Brings the list well below its maximum of 6, so the refusal below can only come from the
    // flag.
    pool.vSetFreeCount(2);
    cssNode* m = pool.pTakeNode();
    EXPECT_FALSE(pool.bRecycle(m));
    ::operator delete(m);
    bDestroyingBodies = false;
    pool.vSetFreeCount(100);
    EXPECT_EQ(pool.iFreeCount, 6);  // clamped to the maximum
}

// A node comes to the pool after its destructor has unlinked it; what its
// link fields hold then may be anything the compiler left there. A pool that
// frees the node instead of keeping it must leave the old neighbours alone.
TEST(NodeServer, ANodeNotKeptLeavesItsOldNeighboursAlone) {
    // An empty pool with room for 6 would accept the node, which leaves the flag as the only
    // reason to refuse it.
    cssNodeServer pool(0, 6, 5, true);
    cssNode a, c;
    auto* b = static_cast<cssNode*>(::operator new(sizeof(cssNode)));
    // a <-> c, with b already unlinked from between them but still holding
    // one stale link and one cleared one.
    a.pNext = &c;
    c.pPrev = &a;
    b->pData = nullptr;
    b->pPrev = nullptr;
    b->pNext = &c;
    bDestroyingBodies = true;
    EXPECT_FALSE(pool.bRecycle(b));
    bDestroyingBodies = false;
    ::operator delete(b);
    EXPECT_EQ(a.pNext, &c);
    EXPECT_EQ(c.pPrev, &a);
    a.pNext = nullptr;
    c.pPrev = nullptr;
}

TEST(NodeServer, TrimOnlyOnTheDueCall) {
    // A trim of -1 goes down to the 10000 to keep, so 12000 loses 2000 and 9000 loses none. A trim
    // of 500 leaves 11500; one of 1000 from 2500 stops at the initial 2000, and 1500 is already
    // below that.
    struct Case {
        int pooled;
        int trim;
        int expected;
    } cases[] = {
        {12000, -1, 10000}, {12000, 500, 11500}, {2500, 1000, 2000}, {1500, 10, 1500}, {9000, -1, 9000},
    };
    for (const Case& c : cases) {
        cssNodeServer pool(2000, 50000, 10000, true);
        // The constructor has already put 2000 nodes on the list; this adds or frees the
        // difference.
        pool.vSetFreeCount(c.pooled);
        for (int i = 0; i < 250; ++i) {
            pool.vTrim(c.trim);
            ASSERT_EQ(pool.iFreeCount, c.pooled) << "call " << i;
        }
        pool.vTrim(c.trim);  // the 251st call is due
        EXPECT_EQ(pool.iFreeCount, c.expected) << c.pooled << " trim " << c.trim;
        EXPECT_EQ(pool.iTick, 0);
    }
}

TEST(NodeServer, GlobalPoolLendsNodesToLists) {
    // The global pool outlives each test, so it is restarted here to begin from a known count.
    vStartNodeServer();
    EXPECT_EQ(NodeServer.iFreeCount, 2000);
    cssNode* head = nullptr;
    pAddNodeData(d(1), head);
    EXPECT_EQ(NodeServer.iFreeCount, 1999);
    iDeleteNodeList(head);
    EXPECT_EQ(NodeServer.iFreeCount, 2000);
    // Empties the list but keeps the configured limits, so nodes deleted later can still be
    // pooled.
    vFreeAllPooledNodes();
    EXPECT_EQ(NodeServer.iFreeCount, 0);
}

}  // namespace
