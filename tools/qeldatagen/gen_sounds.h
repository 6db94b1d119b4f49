// Sample data: the sound lists, their generated waves and the default key
// bindings.
#pragma once

#include <string>

// Writes, under the data folder `dataRoot` (the "qeldata" folder, or its
// staging copy): "sounds\waves.txt", "sounds\soundui.txt" and the WAV files
// they name (short procedural tones, sweeps, noise bursts and seamless hum
// loops, 16-bit mono 22050 Hz, upper-case names), "sounds\DefaultSounds.INI";
// and "default_bindings.dat"
// in the folder that holds `dataRoot` (the game's working folder, where the
// controls screen reads it). False when any file cannot be written.
bool GenSounds(const std::string& dataRoot);

// "DefaultSounds.INI" in the sound folder: the combat and effect sounds of
// races 0 and 1 on the generated slots (30-39 weapons, explosions and
// shields, 40-45 hums); the other races' sections keep every key silent.
bool GenDefaultSounds(const std::string& soundFolder);

// "default_bindings.dat" (the built-in bindings in the 1800-byte form) in
// the given working folder.
bool GenDefaultBindings(const std::string& workingRoot);
