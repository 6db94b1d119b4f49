// The particle script table: 256 numbered slots filled from the list file
// "scripts.txt" of the data folder, one line per slot ("<label> <file name>"),
// each slot holding the record its script file parses into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kParticleScriptSlots = 256;
constexpr int kParticleScriptLineMax = 255;
constexpr int kParticleScriptNameMax = 31;
// A list file larger than this is refused whole.
constexpr size_t kParticleScriptListMax = size_t(256) * 1024;
// A script file larger than this does not parse.
constexpr size_t kParticleScriptFileMax = size_t(256) * 1024;

struct ParticleScriptSystemDecl {
    int32_t iType = 0;
    int32_t iObject = 0;
};

struct ParticleScriptEvent {
    int32_t aiType[2] = {0, 0};
    int32_t aiParticle[2] = {0, 0};
    int32_t aiCount[2] = {1, 1};
    float afTime[2] = {0.0f, 0.0f};
    float afX[2] = {}, afY[2] = {}, afZ[2] = {};
    float afVx[2] = {}, afVy[2] = {}, afVz[2] = {};
    float afParam1[2] = {}, afParam2[2] = {1.0f, 1.0f}, afParam3[2] = {1.0f, 1.0f}, afParam4[2] = {1.0f, 1.0f};
    float afFrequency[2] = {1.0f, 1.0f};
};

struct ParticleScriptRecord {
    char acFileName[kParticleScriptNameMax + 1] = "";
    int32_t iSystemCount = 0;
    std::vector<ParticleScriptSystemDecl> aSystems;
    int32_t iEventCount = 0;
    std::vector<ParticleScriptEvent> aEvents;
    float fLoopStart = -1.0f;
    float fLoopEnd = -1.0f;
    int32_t iLoopEvent = 0;
    int32_t iKeepGoing = 0;
    float fFinishTime = 0.0f;
};

// The table: null for an empty slot.
extern ParticleScriptRecord* ParticleScriptTable[kParticleScriptSlots];

// Empties the table and registers every line of "<data folder>\scripts.txt".
void LoadParticleScripts();
// The same from the list file at `path`; the number of slots filled. Problems
// (each naming the file and its line) are kept in ParticleScripts_Problems.
int ParticleScripts_iLoadList(const char* path);
// Creates the slot's record for the script file `name` and parses it; the
// record, or null (the slot left empty) when the file cannot be opened or
// does not parse.
ParticleScriptRecord* RegisterParticleScript(int slot, const char* name);
// Frees every record and empties every slot.
void FreeParticleScripts();
const std::vector<std::string>& ParticleScripts_Problems();

// Fills the record from the script file `name` (opened as it stands, else in
// the data folder): 1 on success; 0 (the record reset: no systems, no events,
// no loop) when the file cannot be opened or a statement fails.
int ParseParticleScript(const char* name, ParticleScriptRecord& record);
// The same from the script's text.
int ParseParticleScriptText(const std::string& text, ParticleScriptRecord& record);

// The file name of a list line (after the first blank, or the first tab when
// there is none, with the blanks after it skipped); false when the line has
// no separator or no name after it.
bool bParticleScriptListName(const std::string& line, std::string& name);
