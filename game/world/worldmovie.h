// The world's answers to the movie script: the environment a script keeps
// (its bodies with their records, references, dynamic stats, missions and
// formation members, and every player's record) written and read through
// the saved world's body records, the reset of the world around a script
// and one update tick; while a script plays, the units it does not own are
// frozen (their activity values set aside and set to 0).
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodymodel.h"
#include "game/scripting/moviescript.h"

class cssUnitType;

class WorldMovieWorld : public MovieWorld {
public:
    bool bCaptureEnvironment(cssStream& block, const std::vector<cssBodyTransform*>& tracked, bool fresh) override;
    bool bRestoreEnvironment(cssStream& block) override;
    void vResetForScripting(bool recording) override;
    void vFreezeUntracked(bool freeze) override;
    void vWorldUpdate() override;

    // Forgets the models and unit types a restore finds bodies' heads by (a
    // world ended: its unit types may go).
    void vForgetCatalogue();

private:
    // Every model a body of the world had when a script captured or reset
    // it (a copy of each by its name: a body keeps its own copy, which goes
    // with it), and every unit type.
    void vLearnBodies();
    std::vector<const cssBodyModel*> Models() const;
    std::deque<cssBodyModel> m_Models;
    std::vector<cssUnitType*> m_UnitTypes;
    // The frozen units and the activity values they had, to put back.
    std::vector<std::pair<cssHandle<cssBodyTransform>, int32_t>> m_Frozen;
};

// The one the program installs (World_vInstallMovieWorld); tests install
// their own copy.
WorldMovieWorld& World_rMovieWorld();
void World_vInstallMovieWorld();

// The version of the environment block the world writes: 2 writes the
// bodies' heads of version 7 (a fog's camera flag); a block of version 1,
// whose heads are of version 6, still reads.
inline constexpr int32_t kMovieEnvironmentVersion = 2;
