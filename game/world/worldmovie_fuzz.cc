// Fuzz target for the world's reading of a movie script's environment block
// (the text a ".mvs" or ".evt" file carries): whatever the block holds, the
// restore gives the script's bodies back or refuses the block with its
// reason, and a world it gave runs on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/bodies/navpoint.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/scripting/moviescript.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldmovie.h"

namespace {

// Two ships of two players and a nav point one of them flies to.
struct MovieFuzzWorld {
    WorldHarness world{2, 5};
    cssBodyModel model, marker;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType destroyer{SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 3.0f, 1.0f, 20.0f};
    WorldMovieWorld movieWorld;
    qel::Installed<MovieWorld>::Scope scope{&movieWorld};
    MovieFuzzWorld() {
        model.name = "hull";
        model.fRadius = 4.0f;
        marker.name = "marker";
        marker.fRadius = 1.0f;
        cssShip* a = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        world.pAddShip(&model, &destroyer.type, 1, D3DVECTOR(0, 0, 400), D3DVECTOR(0, 0, 0));
        auto* nav = new cssNavPoint(0, &marker, nullptr, 1, D3DVECTOR(500, 0, 500), D3DVECTOR(500, 0, 500));
        a->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    }
    ~MovieFuzzWorld() { world.vClear(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MovieFuzzWorld w;
    const std::string text(reinterpret_cast<const char*>(data), size);
    cssStream block;
    block.bOpenBuffer(STREAM_LOAD, text.data(), text.size(), " \t\r\n");
    w.movieWorld.vResetForScripting(false);
    if (w.movieWorld.bRestoreEnvironment(block)) {
        for (int t = 0; t < 3; ++t) w.world.vTick();
    } else if (!block.pcFailure() || !*block.pcFailure()) {
        std::fprintf(stderr, "a refused environment that names no reason\n");
        std::abort();
    }
    block.vFree();
    return 0;
}

// The seeds: the environment a recording captures at the start and after
// the ships flew a while.
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    for (int ticks : {0, 30}) {
        MovieFuzzWorld w;
        for (int t = 0; t < ticks; ++t) w.world.vTick();
        cssMovieScript script;
        script.vStartRecording();
        const std::string& block = script.sEnvironment();
        seeds.emplace_back(block.begin(), block.end());
        script.vClear();
    }
}
