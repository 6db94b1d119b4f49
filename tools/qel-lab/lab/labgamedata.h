// The lab's game data: the part of the sample data set the world's shared
// objects load from (the model archive, the world definition, the effect and
// weapon definitions, the race catalogues and the game tables), written by
// the data generator's writers. The build writes it once next to qel-lab
// (`qel-lab write-data`); a run that finds no such folder writes one of its
// own and removes it when done, so every run stands on its own.
#pragma once

#include <memory>
#include <string>

#include "game/world/testing/worldharness.h"

// Writes the lab's game data into `root` (made when missing). The writers
// draw nothing at random: the same files every time. False with the reason.
bool Lab_bWriteGameData(const std::string& root, std::string& problem);

// Writes the data into a folder beside `root` and moves it into place in one
// step, with the stamp that marks a finished folder; a folder already there
// is replaced. False with the reason.
bool Lab_bPrepareGameDataFolder(const std::string& root, std::string& problem);

// The folder the build prepared: QEL_LAB_DATA when set, else "labdata" in
// the folder above the running program's; empty when it holds no finished
// data.
std::string Lab_sPreparedGameData();

class ModelReader;

// The world's shared objects loaded as a scene start loads them
// (vCreateObjects without a scenario), from the prepared data or, without
// it, from data written into a folder of the run's own: the game tables, the
// settings' data, model and temporary folders pointed at the data, the
// effects and the world definition's hooks installed. The settings the load
// reads (the star counts) are the owner's, set before. The game stream is seeded with `seed` first: the star object draws its stars
// from it. Everything it changed comes back when it goes, its own folder
// goes too.
class LabGameObjects {
public:
    explicit LabGameObjects(int seed);
    ~LabGameObjects();
    LabGameObjects(const LabGameObjects&) = delete;
    LabGameObjects& operator=(const LabGameObjects&) = delete;

    // Empty when the objects are loaded, else why not.
    const std::string& sProblem() const;
    const std::string& sRoot() const;

    // From now on in this process the loaded objects stay loaded when their
    // owner goes, and the next owner made with the same seed and the same
    // star counts takes them as they stand, in place of loading them again;
    // another seed or other counts unload them first. For a program that
    // makes thousands of worlds of a few scenarios (a fuzz replay), where a
    // load per world would cost far more than the world.
    static void vKeepLoaded();

    // The same for as long as one lives: the last to go gives the kept
    // objects back, unless the process keeps them for good (vKeepLoaded).
    // For a run that makes many worlds of one scenario in turn (a save
    // sweep's reloads), as the game itself keeps the objects it loaded at
    // start while it loads one saved game after another.
    class KeepWhile {
    public:
        KeepWhile();
        ~KeepWhile();
        KeepWhile(const KeepWhile&) = delete;
        KeepWhile& operator=(const KeepWhile&) = delete;
    };

    struct Loaded;

private:
    std::shared_ptr<Loaded> m_pLoaded;
};

// The ground of a scenario whose world comes to it made (a fixture's, a
// base's): the shared objects loaded, and every world made with the players
// and seed alone while it lives is a scenario file's world
// (WorldHarness::ScenarioWorldScope). The scenario takes it as its first
// base, so that it stands before the scenario's worlds and goes after them.
class LabScenarioGround {
public:
    explicit LabScenarioGround(int seed) : m_Objects(seed) {}
    // Empty when the objects are loaded, else why not.
    const std::string& sGroundProblem() const { return m_Objects.sProblem(); }

private:
    LabGameObjects m_Objects;
    WorldHarness::ScenarioWorldScope m_Scope;
};
