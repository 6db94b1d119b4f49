// Stage of the data generator that packs the races archive.
#pragma once

#include <string>
#include <vector>

// The files the races archive may hold, in member order: the world, effect and
// weapon definitions, the nine race catalogues, the spy list and the research
// trees. The game unpacks the archive into its temporary folder at start-up.
extern const std::vector<std::string> kRaceArchiveFiles;

// Packs "<dataRoot>\races\ini.res" from those of kRaceArchiveFiles that exist in
// "<dataRoot>\races" (names matched without regard to case), in the order of the
// list. The archive is written to a temporary name and renamed. Returns false,
// with a message on the standard error stream, when a file cannot be packed or
// the archive cannot be written; true when there was nothing to pack yet (no
// archive is written then) or the archive was written.
bool GenRacesArchive(const std::string& dataRoot);
