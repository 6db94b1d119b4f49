// Doubly linked node lists and the one node pool they borrow their nodes from.
//
// A list is nothing but a pointer to its first node (null when empty). Nodes
// are taken from and given back to the global pool `NodeServer` through the
// node's own new and delete operators.
#pragma once

#include <cstddef>

struct cssNode {
    void* pData = nullptr;
    cssNode* pPrev = nullptr;
    cssNode* pNext = nullptr;

    cssNode() = default;
    explicit cssNode(void* data) : pData(data) {}
    // Links the new node at the head of the list (append false) or after its
    // last node (append true).
    cssNode(cssNode*& head, void* data, bool append);
    // Unlinks the node from its neighbours (the head is not touched).
    ~cssNode();

    cssNode(const cssNode&) = delete;
    cssNode& operator=(const cssNode&) = delete;

    // Take a node from NodeServer (or the heap when the pool is empty) and
    // give it back under the pool's recycling rule.
    static void* operator new(size_t size);
    static void operator delete(void* node);

    // Empty list: the node becomes the only one whatever the index; -1 pushes
    // it at the head; otherwise it is linked after the node at that 0-based
    // index. An index at or past the number of nodes links nothing.
    void vInsertAt(cssNode*& head, int index);
    // Links this node directly after `node`; a null node links nothing.
    void vInsertAfter(cssNode* node);
    // Unlinks the node; if it was the head, the head moves to its successor.
    void vUnlink(cssNode*& head);
};

// New node carrying `data`, pushed at the head; returns the node.
cssNode* pAddNodeData(void* data, cssNode*& head);
// Unlinks and gives back the first node carrying `data`; true if one was found.
bool bRemoveNodeData(void* data, cssNode*& head);
// Gives back every node of the list, head first; the head becomes null.
int iDeleteNodeList(cssNode*& head);
cssNode* pGetNthNode(cssNode* head, int n);
void* GetNthOfList(cssNode* head, int n);
cssNode* pFindNodeData(cssNode* head, const void* data);
int iCountNodes(const cssNode* head);

// Pool of free nodes: a free list with a working size it is trimmed back to.
class cssNodeServer {
public:
    // Initial 2000, maximum free 25000, keep 8000, recycling on.
    cssNodeServer();
    cssNodeServer(int initial, int maxFree, int keep, bool recycling);
    virtual ~cssNodeServer();

    cssNodeServer(const cssNodeServer&) = delete;
    cssNodeServer& operator=(const cssNodeServer&) = delete;

    virtual void vFreeNodes(int n);
    virtual void vAllocNodes(int n);
    virtual void vSetFreeCount(int n);
    // Due only on every 251st call: n < 0 frees down to iKeep; n >= 0 frees n
    // nodes but never goes below iInitial.
    virtual void vTrim(int n);
    virtual bool bTickDue();
    // Keeps the node on the free list when recycling is on, the list is not
    // full and bodies are not being destroyed; true when kept.
    virtual bool bRecycle(cssNode* node);
    virtual cssNode* pTakeNode();
    virtual void* pNewNode(size_t size);

    // Re-parameterises the pool (used by the boot step of NodeServer).
    void vConfigure(int initial, int maxFree, int keep, bool recycling);

    cssNode* pFree = nullptr;
    int iFreeCount = 0;
    int iInitial = 0;
    int iMaxFree = 0;
    int iKeep = 0;
    int iTick = 0;
    int iTickPeriod = 250;
    bool bRecycling = true;

protected:
    struct Unstarted {};
    // Parameters only, nothing allocated (for the global before its boot).
    explicit cssNodeServer(Unstarted);
    void vTrimDue(int n);

public:
    // Frees every node of the free list to the heap.
    void vReleaseAll();
};

// The global node pool. Until vStartNodeServer runs it holds no nodes, and
// every node comes from and goes back to the heap unless recycled.
class cssGlobalNodeServer : public cssNodeServer {
public:
    cssGlobalNodeServer() : cssNodeServer(Unstarted{}) {}
    ~cssGlobalNodeServer() override;
};
extern cssGlobalNodeServer NodeServer;

// Boot step: initial 2000 (allocated at once), maximum free 50000, keep 10000.
void vStartNodeServer();
// Frees every node on the free list of NodeServer (world end, program exit).
void vFreeAllPooledNodes();

// The node pool's trim runs inside this profiler section.
constexpr int PROFILER_SECTION_NODE_TRIM = 101;

// World flag: set while the world destroys its bodies; nodes given back are
// then freed instead of pooled. Owned by the world; defined here until the
// world module exists.
extern bool bDestroyingBodies;
