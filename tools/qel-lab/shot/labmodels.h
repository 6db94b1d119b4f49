// The lab's bodies drawn with the sample data's own models: the model
// archive the data generator writes, built in memory and opened as the game
// opens "pod.res", each model read on the game's road (the archive, the
// reader's fix-ups, the models and their mesh effects) and given to its body
// as the model instance the game gives a unit of a catalogued design.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/tables/tables.h"
#include "platform/math/d3dtypes.h"

class cssBody;
class cssObject;
class ModelReader;

// The file of the sample model a body is drawn with, looked up as the game
// finds a unit's model: a ship or a structure takes the model of its unit
// type's design in the sample tables of its owner's race (0 or 1 by the
// owner's number; the other race's when its own has none; a design of its
// class when neither has the type); a carrier whose hull carries three or
// four doors at the test worlds' places takes the sample carrier built to
// them. The world's bodies take their world objects' models (planet, sun,
// asteroids), the weapons theirs (missile, mine). Empty when the sample set
// has no drawn model of the kind (a character; a portal or an energy
// sphere, whose animated cards the effects draw; a mine field, an effect or
// scenery body).
std::string LabModels_sFileFor(const cssBody& body, const cssGameTables& tables);

class LabModels {
public:
    // Builds the model archive and opens it; sProblem() says why when that
    // failed (no body is then given a model).
    LabModels();
    // Takes back every instance given (vTakeBack) and closes the archive.
    ~LabModels();
    LabModels(const LabModels&) = delete;
    LabModels& operator=(const LabModels&) = delete;

    const std::string& sProblem() const { return m_Problem; }
    // Gives a body without an instance or meshes of its own its sample
    // model, scaled to the body's radius (to 1 for a body whose world matrix
    // carries its size: an energy sphere); a carrier whose model
    // has as many doors as it has is scaled and moved so that the model's
    // first and last doors stand at the body's. False when the body keeps
    // what it has (no model of its kind, or the model cannot be read; the
    // second is reported).
    bool bGive(cssBody* body);
    // The bodies given a model get their instances taken away again: the
    // world goes on as the picture found it.
    void vTakeBack();

private:
    // A model read at scale 1: its radius, and the middles of its first and
    // last doors ("ENRG").
    struct Measure {
        float fRadius = 0.0f;
        int iDoors = 0;
        D3DVECTOR rFirstDoor{0, 0, 0}, rLastDoor{0, 0, 0};
    };
    std::unique_ptr<cssObject> pMake(const std::string& file, float scale) const;
    const Measure* pMeasure(const std::string& file);
    std::string m_Problem;
    std::filesystem::path m_Scratch;
    std::unique_ptr<ModelReader> m_Reader;
    cssGameTables m_Tables;
    std::map<std::string, Measure> m_Measures;
    std::map<std::pair<std::string, float>, std::unique_ptr<cssObject>> m_Shared;
    std::vector<int> m_Given;  // body ids
};
