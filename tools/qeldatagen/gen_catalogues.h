// Stage of the data generator that writes the race catalogues: the unit
// models of each race by catalogue section, as the world loads them.
#pragma once

#include <string>
#include <vector>

// The catalogue files of races 0 and 1 at the three detail levels, and of the
// three alien races.
extern const char* const kCatalogueFiles[9];
// The sections in the order the world reads them.
extern const char* const kCatalogueSections[8];

// The text of race `race`'s catalogue (private-profile form): in each
// section, keys "<section>0", "<section>1"... with the record
// "NAME_OBJ <model>.pod SCALE_OBJ x y z". The "spaceport" and "stellar"
// scales are written doubled: the world halves them when it loads them.
// An alien race gets a catalogue without models.
std::string sCatalogueText(int race);

// Writes the nine catalogues into "<dataRoot>\races" (temporary name and
// rename each). False, with a message, when one cannot be written.
bool GenRaceCatalogues(const std::string& dataRoot);
