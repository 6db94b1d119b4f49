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

}  // namespace
