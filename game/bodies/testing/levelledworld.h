// The world's body list as levels by body, recording the attachments: tests
// of bodies that keep themselves one level under another install it.
#pragma once

#include <utility>
#include <vector>

#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/transformai.h"

class LevelledWorld : public BehaviourWorld {
public:
    std::vector<std::pair<const cssTransformAI*, int>> levels;
    std::vector<std::pair<cssTransformAI*, cssWorldTransform*>> attached;
    int iLevel(const cssTransformAI* body) const override {
        for (const auto& l : levels)
            if (l.first == body) return l.second;
        return 0;
    }
    void vAttach(cssTransformAI* body, cssWorldTransform* reference) override {
        attached.emplace_back(body, reference);
        const int level = iLevel(dynamic_cast<cssTransformAI*>(reference)) + 1;
        for (auto& l : levels)
            if (l.first == body) {
                l.second = level;
                return;
            }
        levels.emplace_back(body, level);
    }
};
