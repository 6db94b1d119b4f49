#include "game/foundation/reference.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts deletions and hook calls; optionally releases another object from
// its destructor (a holder dropping its reference).
struct Tracked : cssReference {
    explicit Tracked(std::vector<int>* log, int id) : log(log), id(id) {}
    ~Tracked() override {
        log->push_back(id);
        if (releaseOnDelete) releaseOnDelete->vReleaseRefDebug();
    }
    void vOnDestroy() override { ++hooks; }
    std::vector<int>* log;
    int id;
    int hooks = 0;
    cssReference* releaseOnDelete = nullptr;
};

class ReferenceTest : public ::testing::Test {
protected:
    void TearDown() override {
        iFlushDeferredDeletes();
        bScenarioLoading = false;
    }
    std::vector<int> deleted;
};

TEST_F(ReferenceTest, UnreferencedDestroyQueuesAndDrainDeletesOnce) {
    auto* a = new Tracked(&deleted, 1);
    EXPECT_TRUE(a->bDestroy(false));
    EXPECT_TRUE(a->bDestroyed);
    EXPECT_EQ(a->hooks, 1);
    EXPECT_EQ(iCountNodes(DeferredDeleteList), 1);
    EXPECT_TRUE(deleted.empty());  // not before the drain
    EXPECT_EQ(iFlushDeferredDeletes(), 1);
    EXPECT_EQ(deleted, std::vector<int>({1}));
    EXPECT_EQ(DeferredDeleteList, nullptr);
}

TEST_F(ReferenceTest, ReferencedDestroyWaitsForLastRelease) {
    auto* a = new Tracked(&deleted, 1);
    a->vAddRef();
    a->vAddRef();
    EXPECT_FALSE(a->bDestroy(false));
    EXPECT_FALSE(a->bDestroy(false));  // second destroy: no hook, no queue
    EXPECT_EQ(a->hooks, 1);
    a->vReleaseRefDebug();
    EXPECT_EQ(DeferredDeleteList, nullptr);
    a->vReleaseRefDebug();
    EXPECT_EQ(iCountNodes(DeferredDeleteList), 1);
    iFlushDeferredDeletes();
    EXPECT_EQ(deleted, std::vector<int>({1}));
}

TEST_F(ReferenceTest, ForcedDestroyThenReleaseToZeroDeletesExactlyOnce) {
    auto* a = new Tracked(&deleted, 1);
    a->vAddRef();
    EXPECT_TRUE(a->bDestroy(true));
    EXPECT_EQ(iCountNodes(DeferredDeleteList), 1);
    a->vReleaseRefDebug();  // would queue a second time without the queued mark
    EXPECT_EQ(iCountNodes(DeferredDeleteList), 1);
    EXPECT_EQ(iFlushDeferredDeletes(), 1);
    EXPECT_EQ(deleted, std::vector<int>({1}));
}

TEST_F(ReferenceTest, ReleaseDuringScenarioLoadDoesNotQueueUntilTheLoaderDoes) {
    auto* a = new Tracked(&deleted, 1);
    a->vAddRef();
    a->bDestroy(false);
    bScenarioLoading = true;
    a->vReleaseRefDebug();
    EXPECT_EQ(DeferredDeleteList, nullptr);
    bScenarioLoading = false;
    EXPECT_TRUE(bQueueForDeletion(a));
    EXPECT_FALSE(bQueueForDeletion(a));  // already stands in the list
    EXPECT_EQ(iFlushDeferredDeletes(), 1);
    EXPECT_EQ(deleted.size(), 1u);
}

TEST_F(ReferenceTest, ReleaseBelowZeroIsReportedAndIgnored) {
    Tracked a(&deleted, 1);
    a.vReleaseRefDebug();
    EXPECT_EQ(a.iRefCount, -1);
    EXPECT_EQ(DeferredDeleteList, nullptr);
    a.vAddRef();
}

TEST_F(ReferenceTest, NeverDestroyedObjectLivesOnAtZero) {
    Tracked a(&deleted, 1);
    a.vAddRef();
    a.vReleaseRefDebug();
    EXPECT_EQ(a.iRefCount, 0);
    EXPECT_FALSE(a.bDestroyed);
    EXPECT_EQ(DeferredDeleteList, nullptr);
}

TEST_F(ReferenceTest, DrainDeletesNewestFirstAndObjectsQueuedByDestructors) {
    auto* held = new Tracked(&deleted, 3);
    held->vAddRef();
    held->bDestroy(false);  // waits for its holder
    auto* a = new Tracked(&deleted, 1);
    auto* b = new Tracked(&deleted, 2);
    b->releaseOnDelete = held;
    a->bDestroy(false);
    b->bDestroy(false);
    EXPECT_EQ(iFlushDeferredDeletes(), 3);
    EXPECT_EQ(deleted, std::vector<int>({2, 3, 1}));
}

// The handle rule: whatever kind of handle, and whatever the order of
// destroy, release and drain, a holder reads the object while it exists and
// null once the deletion pass has deleted it.
TEST_F(ReferenceTest, HandlesReadNullAfterTheDeletionPassNeverFreedMemory) {
    struct Case {
        cssHandle<Tracked>::Kind kind;
        bool force;
        int refsAfterSet;  // the object's count while the handle holds it
        bool deletedByDrain;
    };
    const Case cases[] = {
        {cssHandle<Tracked>::Counted, true, 1, true},    // forced while held: deleted under the holder
        {cssHandle<Tracked>::Weak, true, 0, true},
        {cssHandle<Tracked>::Weak, false, 0, true},      // a weak holder does not keep it
        {cssHandle<Tracked>::Counted, false, 1, false},  // a counted holder keeps it until let go
    };
    for (const Case& c : cases) {
        deleted.clear();
        auto* a = new Tracked(&deleted, 1);
        cssHandle<Tracked> h(c.kind);
        h.vSet(a);
        cssHandle<Tracked> copy = h;  // copies hold the same way
        EXPECT_EQ(a->iRefCount, 2 * c.refsAfterSet);
        a->bDestroy(c.force);
        EXPECT_EQ(h.pGet(), a);  // still there until the drain
        iFlushDeferredDeletes();
        EXPECT_EQ(!deleted.empty(), c.deletedByDrain);
        if (c.deletedByDrain) {
            EXPECT_EQ(h.pGet(), nullptr);
            EXPECT_FALSE(copy);
            h.vReset();  // dropped without a release: nothing to report, nothing read
        } else {
            EXPECT_EQ(copy.pGet(), a);
            copy.vReset();
            h.vReset();  // the last release queues the destroyed object
            EXPECT_EQ(iFlushDeferredDeletes(), 1);
            EXPECT_EQ(copy.pGet(), nullptr);
        }
    }
}

TEST_F(ReferenceTest, HandleMovesBetweenObjectsAndSeesDeletionsDuringTheDrain) {
    auto* a = new Tracked(&deleted, 1);
    auto* b = new Tracked(&deleted, 2);
    cssHandle<Tracked> h(cssHandle<Tracked>::Counted);
    h.vSet(a);
    h.vSet(b);
    EXPECT_EQ(a->iRefCount, 0);
    EXPECT_EQ(b->iRefCount, 1);
    // A destructor that looks at a handle of an object deleted in the same
    // pass sees null, whatever the order of deletion.
    static Tracked* seenInDestructor = reinterpret_cast<Tracked*>(1);
    struct Reporter : Tracked {
        using Tracked::Tracked;
        ~Reporter() override { seenInDestructor = other.pGet(); }
        cssHandle<Tracked> other;
    };
    auto* w = new Reporter(&deleted, 3);
    w->other.vSet(b);
    w->bDestroy(false);   // queued first: deleted after b (newest first)
    b->bDestroy(true);
    a->bDestroy(false);
    EXPECT_EQ(iFlushDeferredDeletes(), 3);
    EXPECT_EQ(seenInDestructor, nullptr);
    EXPECT_EQ(h.pGet(), nullptr);
    Tracked local(&deleted, 4);  // an object that is not deleted by the drain
    {
        cssHandle<Tracked> weak;
        weak.vSet(&local);
        Tracked copy = local;  // a copied object does not share the handles
        EXPECT_EQ(weak.pGet(), &local);
    }
}

}  // namespace
