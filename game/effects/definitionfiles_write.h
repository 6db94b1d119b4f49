// The project's writers of the effects' data files: "effects.ini" and
// "weapons.ini" (sections of numbered records) and the particle script list
// "scripts.txt". The sample data and the tests build their files with them.
#pragma once

#include <string>
#include <vector>

// One record of a definition file; a pair is written only when it has a value.
struct DefinitionRecordText {
    std::string sModel;      // NAME_OBJ: a model file, or "GENERATED"
    std::string sName;       // NAMEOF_OBJ
    std::string sTexture;    // TEX_OBJ
    float afScale[3] = {1.0f, 1.0f, 1.0f};
    bool bScale = true;
    // FRAME_OBJ and ROWS_OBJ: one number, or three for a beam.
    std::vector<float> afFrames;
    std::vector<float> afRows;
    int iBillboard = -1;     // BILLBOARD_OBJ (-1: not written)
    int iState = -1;         // STATE_OBJ (-1: not written)
    std::string sTipTexture; // TIP_TEX, written last (it runs to the end)
};

// The text of a record ("NAME_OBJ dome.pod SCALE_OBJ 1 1 1 ...").
std::string sDefinitionRecord(const DefinitionRecordText& record);

// A definition file: its sections in order, each a list of record texts
// (numbered from 0 as "<section><n>").
struct DefinitionFileText {
    struct Section {
        std::string sName;
        std::vector<std::string> asRecords;
    };
    std::vector<Section> aSections;
};

// The file's text; false (with why) when a record is longer than a record may
// be or holds a line break, or a section name is not plain.
bool bDefinitionFileText(const DefinitionFileText& file, std::string& text, std::string& why);
// Writes the file through a temporary name renamed into place.
bool bWriteDefinitionFile(const char* path, const DefinitionFileText& file, std::string& why);

// One line of the particle script list: a label and the script's file name.
struct ParticleScriptListLine {
    std::string sLabel;
    std::string sFile;
};
bool bScriptListText(const std::vector<ParticleScriptListLine>& lines, std::string& text, std::string& why);
bool bWriteScriptList(const char* path, const std::vector<ParticleScriptListLine>& lines, std::string& why);
