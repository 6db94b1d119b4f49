#include "game/bodies/testing/asteroidmodels.h"

#include "game/bodies/testing/effectmodels.h"

AsteroidModelTable::AsteroidModelTable(float base) : m_Saved(AsteroidModelRows()) {
    m_Models.resize(kAsteroidModelRows);
    for (int row = 0; row < kAsteroidModelRows; ++row) {
        cssBodyModel& m = m_Models[static_cast<size_t>(row)];
        m.name = AsteroidRowModelName(row);
        const float r = base + 10.0f * static_cast<float>(iAsteroidRock(row) - 1);
        m.fRadius = r;
        const float h = r * 0.57f;
        m.nodes = {MakeHolderNode("ROCK01", {MESHALIAS_NONE}, {-h, -h, -h}, {h, h, h})};
    }
    AsteroidModelRows() = Models();
}

AsteroidModelTable::~AsteroidModelTable() { AsteroidModelRows() = m_Saved; }

std::vector<const cssBodyModel*> AsteroidModelTable::Models() const {
    std::vector<const cssBodyModel*> out;
    for (const cssBodyModel& m : m_Models) out.push_back(&m);
    return out;
}
