// The reactions' world answers for a test: navigation points made where
// they are asked for (markers of the test world, owned by the asker), kept
// in `made`; the owner's ram threshold. Installed while the object lives.
#pragma once

#include <vector>

#include "game/bodies/aireactions.h"
#include "game/world/testing/worldharness.h"

struct NavPointMaker : AIReactionServices {
    WorldHarness* world;
    std::vector<cssBodyTransform*> made;
    float fRam = 0.0f;
    qel::Installed<AIReactionServices>::Scope scope{this};
    explicit NavPointMaker(WorldHarness& w) : world(&w) {}
    cssBodyTransform* prCreateNavPoint(int owner, const D3DVECTOR& at) override {
        cssBody* nav = world->pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, at);
        nav->iOwner = owner;
        made.push_back(nav);
        return nav;
    }
    float fKamikazeFactor(int) override { return fRam; }
};
