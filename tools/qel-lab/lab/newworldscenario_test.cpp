// A new game's world saved in the middle of its run and reloaded into a
// world made afresh: after one more tick every body, the rocks of the
// generated "Default" field and the fog that travels with the camera among
// them, hashes as in a run that never stopped. The saved run and the reload
// are the second and third worlds this process makes: the field's id must
// not depend on the worlds made before.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "tools/qel-lab/lab/lab.h"
#include "tools/qel-lab/lab/newworldscenario.h"

namespace {

struct NewWorldRun {
    std::string saved;                    // the world at the save's tick
    std::vector<LabBodyDigest> next;      // every body one tick later
};

void vStep(LabScenario& sc, int tick) {
    sc.vTick();
    Lab_vEndTick();
    sc.vObserve(tick);
}

NewWorldRun RunAndSave(int saveAt, bool compact) {
    NewWorldRun run;
    LabSession session;
    std::unique_ptr<LabScenario> sc = LabMakeNewWorld();
    for (int t = 1; t <= saveAt; ++t) vStep(*sc, t);
    cssStream out(1 << 16);
    out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    if (!sc->bSave(out)) return run;
    run.saved = LabStreamData(out);
    vStep(*sc, saveAt + 1);
    run.next = LabBodyDigests();
    return run;
}

TEST(NewWorldScenario, ASavedNewWorldGoesOnBodyForBodyAsTheRunThatNeverStopped) {
    for (const bool compact : {false, true}) {
        for (const int saveAt : {37}) {
            // The run that never stops, then the run that is saved; the
            // save is loaded into a third world.
            const NewWorldRun run = RunAndSave(saveAt, compact);
            const NewWorldRun savedRun = RunAndSave(saveAt, compact);
            ASSERT_FALSE(savedRun.saved.empty()) << "the new world takes no save";
            LabSession session;
            std::unique_ptr<LabScenario> sc = LabMakeNewWorld();
            std::string why;
            ASSERT_TRUE(Lab_bLoadScenario(*sc, savedRun.saved, compact, why)) << why;
            vStep(*sc, saveAt + 1);
            const std::vector<LabBodyDigest> reloaded = LabBodyDigests();
            ASSERT_EQ(reloaded.size(), run.next.size()) << compact << " " << saveAt;
            for (size_t i = 0; i < reloaded.size(); ++i) {
                const LabBodyDigest& a = run.next[i];
                const LabBodyDigest& b = reloaded[i];
                EXPECT_TRUE(a.iId == b.iId && a.iKind == b.iKind && a.uDigest == b.uDigest)
                    << "saved at " << saveAt << (compact ? " (compact)" : " (text)") << ": body " << a.iId
                    << " of kind " << a.iKind << " went otherwise (reloaded: body " << b.iId << " of kind "
                    << b.iKind << ")";
            }
            EXPECT_EQ(sc->Check(saveAt + 1), "");
        }
    }
}

}  // namespace
