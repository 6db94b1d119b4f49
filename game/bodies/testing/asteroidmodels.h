// The world's table of asteroid models made in code: every row a rock of
// its own name (AsteroidRowModelName) and a radius that grows with the rock
// number, with a box node so that it draws and collides by its box. The
// table stands in the rows the asteroids read while it lives.
#pragma once

#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/bodymodel.h"

class OrbitGroup;
class cssBodyTransform;

// Clears and deletes every group of the list that is not among `before`
// (the groups a test made and left behind).
void vClearGroupsSince(const std::vector<OrbitGroup*>& before);

// A new field (in the list of groups) circling `centre` on tracks of
// `perTrack` rocks, the first at `radius`, turning at `speed`.
OrbitGroup* MakeTrackField(cssBodyTransform* centre, int perTrack, float radius, float speed);

class AsteroidModelTable {
public:
    // Rock n (1 .. 4) has the radius base + 10 (n - 1).
    explicit AsteroidModelTable(float base = 40.0f);
    ~AsteroidModelTable();
    AsteroidModelTable(const AsteroidModelTable&) = delete;
    AsteroidModelTable& operator=(const AsteroidModelTable&) = delete;

    const cssBodyModel* pRow(int row) const { return &m_Models[static_cast<size_t>(row)]; }
    cssBodyModel* pRow(int row) { return &m_Models[static_cast<size_t>(row)]; }
    std::vector<const cssBodyModel*> Models() const;

private:
    std::vector<cssBodyModel> m_Models;
    std::vector<const cssBodyModel*> m_Saved;
};
