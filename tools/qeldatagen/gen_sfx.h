// Stage of the data generator that writes the model companion files: the
// ".sfx" files of the sample models that carry animated effects (a fighter
// with pulsing engine glows, a blinking light and a turning mount; a space
// port with every kind: a turning radar dish, a texture-frame door on a card
// that faces the viewer, ring lights that blink and fade in; the sun as a
// billboard).
#pragma once

#include <string>
#include <vector>

struct SampleSfx {
    std::string name;  // the model name ("LFGT01")
    std::string text;  // the file's text
};
// The files, made with the game's own ini writer.
std::vector<SampleSfx> SampleSfxFiles();
// Writes "<dataRoot>/modelsfx/<name>.sfx" for each; false with a message on
// the standard error stream when one cannot be written.
bool GenSfxFiles(const std::string& dataRoot);
