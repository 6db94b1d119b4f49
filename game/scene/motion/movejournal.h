// The move journal: the objects whose position was set through vSetPosition,
// in the order set, for a reader that keeps many bodies' positions within an
// update tick and wants to learn who moved without looking at every body.
// Each reader keeps its own place in the list. The list starts a new round
// (emptied) when a reader asks, at most once a tick, or when it grows long: a
// reader that finds a new round has lost track and looks at every body once.
#pragma once

#include <cstdint>
#include <vector>

#include "game/scene/motion/translation.h"

class cssMoveJournal {
public:
    static constexpr uint32_t kMost = 1u << 16;

    static cssMoveJournal& rGet();

    void vNote(const cssTranslation* moved) {
        if (listed.size() >= kMost) vNewRound();
        listed.push_back(moved);
        ++uNoted;
    }
    uint32_t uRound() const { return uRoundNow; }
    uint32_t uCount() const { return static_cast<uint32_t>(listed.size()); }
    // Every move noted, over all rounds: a reader whose place was the end of
    // an earlier round, with no move noted since but the current round's,
    // reads the current round from its start and has lost nothing.
    uint64_t uNotedEver() const { return uNoted; }
    const cssTranslation* pAt(uint32_t i) const { return listed[i]; }
    void vNewRound() {
        listed.clear();
        ++uRoundNow;
    }

private:
    std::vector<const cssTranslation*> listed;
    uint32_t uRoundNow = 1;
    uint64_t uNoted = 0;
};

// Sets the position of `t` and lists it in the move journal. Within an
// update tick every body moves through here.
inline void vSetPosition(cssTranslation& t, const D3DVECTOR& position) {
    t.TranslationVector = position;
    cssMoveJournal::rGet().vNote(&t);
}
