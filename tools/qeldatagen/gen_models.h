// Stage of the data generator that writes the model archive.
#pragma once

#include <string>

// Writes "<dataRoot>\models\pod.res": every sample model (fighters and space
// ports of races 0 and 1, four asteroids, a planet, a sun, "dummy.pod") built
// with the POD writer, and every texture they name. Written to a temporary
// name and renamed. False, with a message on the standard error stream, when
// a model cannot be built or the archive cannot be written.
bool GenModelArchive(const std::string& dataRoot);
