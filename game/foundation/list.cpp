/*
 * Links nodes into lists and recycles their memory through a pool. Creating a cssNode asks
 * NodeServer for a block, which comes from the free list or, failing that, from the heap. Deleting
 * one runs the destructor, which unlinks it, and then offers the block to bRecycle; a refused
 * block goes back to the heap. Free nodes are chained through their own pNext, and iFreeCount must
 * change with every node that enters or leaves that chain.
 */
#include "game/foundation/list.h"

#include "game/foundation/profiler.h"

#include <new>

bool bDestroyingBodies = false;

cssGlobalNodeServer NodeServer;

namespace {

void* allocNodeMemory(size_t size) {
    // Even a smaller request gets room for a whole cssNode, because clearNode writes all three
    // fields into the block.
    void* p = ::operator new(size < sizeof(cssNode) ? sizeof(cssNode) : size);
    return p;
}

void freeNodeMemory(void* p) { ::operator delete(p); }

void clearNode(void* p) {
    cssNode* n = static_cast<cssNode*>(p);
    n->pData = nullptr;
    n->pPrev = nullptr;
    n->pNext = nullptr;
}

}  // namespace

// --- cssNode ---------------------------------------------------------------------

cssNode::cssNode(cssNode*& head, void* data, bool append) : pData(data) {
    if (!head) {
        head = this;
        return;
    }
    if (!append) {
        pNext = head;
        head->pPrev = this;
        head = this;
        return;
    }
    // Appending walks the whole list, so its cost grows with the length; pushing at the head does
    // not.
    cssNode* last = head;
    while (last->pNext) last = last->pNext;
    last->pNext = this;
    pPrev = last;
}

// A list's head pointer is not known here. Whoever deletes the first node must move the head
// beforehand, as bRemoveNodeData and iDeleteNodeList do.
cssNode::~cssNode() {
    if (pPrev) pPrev->pNext = pNext;
    if (pNext) pNext->pPrev = pPrev;
    pPrev = nullptr;
    pNext = nullptr;
}

void* cssNode::operator new(size_t size) {
    // pNewNode clears the three fields.
    return NodeServer.pNewNode(size);
}

void cssNode::operator delete(void* node) {
    if (!node) return;
    if (!NodeServer.bRecycle(static_cast<cssNode*>(node))) freeNodeMemory(node);
}

void cssNode::vInsertAt(cssNode*& head, int index) {
    if (!head) {
        pPrev = nullptr;
        pNext = nullptr;
        head = this;
        return;
    }
    if (index == -1) {
        pPrev = nullptr;
        pNext = head;
        head->pPrev = this;
        head = this;
        return;
    }
    if (index < -1) return;
    // With three nodes, index 2 links after the last one. Index 3 yields null, vInsertAfter then
    // does nothing, and the node remains the caller's to delete.
    vInsertAfter(pGetNthNode(head, index));
}

void cssNode::vInsertAfter(cssNode* node) {
    if (!node) return;
    pPrev = node;
    // The successor must be taken over before node->pNext is overwritten below, or the rest of the
    // list would be lost. The old links of this node are overwritten too, so it must not be in a
    // list already.
    pNext = node->pNext;
    if (node->pNext) node->pNext->pPrev = this;
    node->pNext = this;
}

void cssNode::vUnlink(cssNode*& head) {
    // The head moves while pNext is still set; it is cleared at the end.
    if (head == this) head = pNext;
    if (pPrev) pPrev->pNext = pNext;
    if (pNext) pNext->pPrev = pPrev;
    pPrev = nullptr;
    pNext = nullptr;
}

// --- List functions --------------------------------------------------------------

cssNode* pAddNodeData(void* data, cssNode*& head) { return new cssNode(head, data, false); }

bool bRemoveNodeData(void* data, cssNode*& head) {
    cssNode* node = pFindNodeData(head, data);
    if (!node) return false;
    node->vUnlink(head);
    delete node;
    return true;
}

int iDeleteNodeList(cssNode*& head) {
    int count = 0;
    while (head) {
        cssNode* node = head;
        // The head advances and the links are cut before the delete, so the destructor has no
        // neighbours to touch. What pData points at is not freed.
        head = node->pNext;
        if (head) head->pPrev = nullptr;
        node->pNext = nullptr;
        delete node;
        ++count;
    }
    return count;
}

cssNode* pGetNthNode(cssNode* head, int n) {
    if (n < 0) return nullptr;
    cssNode* node = head;
    while (node && n > 0) {
        node = node->pNext;
        --n;
    }
    return node;
}

void* GetNthOfList(cssNode* head, int n) {
    cssNode* node = pGetNthNode(head, n);
    return node ? node->pData : nullptr;
}

cssNode* pFindNodeData(cssNode* head, const void* data) {
    for (cssNode* node = head; node; node = node->pNext)
        if (node->pData == data) return node;
    return nullptr;
}

int iCountNodes(const cssNode* head) {
    int count = 0;
    for (const cssNode* node = head; node; node = node->pNext) ++count;
    return count;
}

// --- cssNodeServer ---------------------------------------------------------------

cssNodeServer::cssNodeServer() : cssNodeServer(2000, 25000, 8000, true) {}

cssNodeServer::cssNodeServer(int initial, int maxFree, int keep, bool recycling)
    : iInitial(initial), iMaxFree(maxFree), iKeep(keep), iTickPeriod(250), bRecycling(recycling) {
    vAllocNodes(iInitial);
}

// The field defaults leave iMaxFree at 0, so bRecycle refuses every node until vConfigure raises
// it.
cssNodeServer::cssNodeServer(Unstarted) {}

cssNodeServer::~cssNodeServer() { vReleaseAll(); }

void cssNodeServer::vReleaseAll() {
    while (pFree) {
        cssNode* node = pFree;
        pFree = node->pNext;
        freeNodeMemory(node);
    }
    iFreeCount = 0;
}

// Changes the parameters only; nodes already on the free list stay there.
void cssNodeServer::vConfigure(int initial, int maxFree, int keep, bool recycling) {
    iInitial = initial;
    iMaxFree = maxFree;
    iKeep = keep;
    bRecycling = recycling;
    iTickPeriod = 250;
    iTick = 0;
}

void cssNodeServer::vFreeNodes(int n) {
    if (n < 0) return;
    while (n > 0 && pFree) {
        cssNode* node = pFree;
        pFree = node->pNext;
        if (pFree) pFree->pPrev = nullptr;
        freeNodeMemory(node);
        --iFreeCount;
        --n;
    }
}

void cssNodeServer::vAllocNodes(int n) {
    for (int i = 0; i < n; ++i) {
        cssNode* node = static_cast<cssNode*>(allocNodeMemory(sizeof(cssNode)));
        clearNode(node);
        node->pNext = pFree;
        if (pFree) pFree->pPrev = node;
        pFree = node;
        ++iFreeCount;
    }
}

void cssNodeServer::vSetFreeCount(int n) {
    // With a maximum of 6 and 2 nodes free, a request for 100 becomes 6 and allocates 4; a
    // negative request empties the list.
    int target = n < 0 ? 0 : (n > iMaxFree ? iMaxFree : n);
    if (target > iFreeCount)
        vAllocNodes(target - iFreeCount);
    else if (target < iFreeCount)
        vFreeNodes(iFreeCount - target);
}

bool cssNodeServer::bTickDue() {
    // With a period of 250, calls 1 to 250 raise iTick to 250 and return false; call 251 resets it
    // and returns true.
    if (iTick < iTickPeriod) {
        ++iTick;
        return false;
    }
    iTick = 0;
    return true;
}

void cssNodeServer::vTrim(int n) {
    ProfileSectionScope section(PROFILER_SECTION_NODE_TRIM);
    vTrimDue(n);
}

void cssNodeServer::vTrimDue(int n) {
    if (!bTickDue()) return;
    int count;
    if (n < 0) {
        count = iFreeCount - iKeep;
    } else {
        count = n;
        // With 2500 free and iInitial 2000, a trim of 1000 would leave 1500, so it is cut to 500.
        // With 1500 free the count becomes negative and nothing is freed.
        if (iFreeCount - count < iInitial) count = iFreeCount - iInitial;
    }
    if (count > 0) vFreeNodes(count);
}

bool cssNodeServer::bRecycle(cssNode* node) {
    if (!node) return false;
    // The node's destructor has already unlinked it: what its fields hold
    // now is not to be read (the compiler may have left either link as it
    // was), so the neighbours are not touched again here.
    if (!bRecycling || iFreeCount >= iMaxFree || bDestroyingBodies) return false;
    // Cleared before linking, so stale neighbours from the old list cannot survive on the free
    // list.
    clearNode(node);
    node->pNext = pFree;
    if (pFree) pFree->pPrev = node;
    pFree = node;
    ++iFreeCount;
    return true;
}

cssNode* cssNodeServer::pTakeNode() {
    cssNode* node = pFree;
    if (!node) return nullptr;
    pFree = node->pNext;
    if (pFree) pFree->pPrev = nullptr;
    --iFreeCount;
    clearNode(node);
    return node;
}

void* cssNodeServer::pNewNode(size_t size) {
    // Pool blocks are only guaranteed to hold a cssNode, so a larger request goes straight to the
    // heap.
    void* p = (size <= sizeof(cssNode)) ? pTakeNode() : nullptr;
    if (!p) p = allocNodeMemory(size);
    clearNode(p);
    return p;
}

cssGlobalNodeServer::~cssGlobalNodeServer() {
    vReleaseAll();
    // Lists freed by later exit-time destructors go straight to the heap.
    bRecycling = false;
    iMaxFree = 0;
}

void vStartNodeServer() {
    // Emptying the list first makes the free count exactly 2000 afterwards, however often this
    // runs.
    NodeServer.vReleaseAll();
    NodeServer.vConfigure(2000, 50000, 10000, true);
    NodeServer.vAllocNodes(2000);
}

void vFreeAllPooledNodes() { NodeServer.vFreeNodes(NodeServer.iFreeCount); }
