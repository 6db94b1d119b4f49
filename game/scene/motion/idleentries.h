// The shared idle entries of every queue and the destruction of entries
// that leave their lists.
#pragma once

class cssCommand;
class cssOrder;
class cssMission;

// The shared default objects of every idle queue: made on first use (or by
// vCreateSharedAIObjects when a scene starts) and retired when the scene
// ends (kept in memory for queues that outlive their scene, never destroyed
// by a list).
cssCommand* prSharedFreeCommand();
cssOrder* prSharedFreeOrder();
cssMission* prSharedFreeMission();
void vCreateSharedAIObjects();
void vDestroySharedAIObjects();
// After a whole saved world is taken: the shared idle entries get back the
// priorities they had when it was saved. Every queue's take appends them
// anew, which leaves them with the priority of the last queue taken, while
// the running world had the one its last append gave; the queues' later
// insertions read it. A refused load forgets what it read.
void vSettleSharedLoad();
void vForgetSharedLoad();
// Destroys an entry unless it is the shared one.
void vDestroyEntry(cssCommand* c);
void vDestroyEntry(cssOrder* o);
void vDestroyEntry(cssMission* m);

// While one lives, entries that leave their lists are destroyed only when
// the outermost one ends (the per-tick walk of a queue holds one: a command
// may clear the mission that runs it).
class cssQueueWalk {
public:
    cssQueueWalk();
    ~cssQueueWalk();
    cssQueueWalk(const cssQueueWalk&) = delete;
    cssQueueWalk& operator=(const cssQueueWalk&) = delete;
};
