// Stage of the data generator that writes the model archive.
#pragma once

#include <string>
#include <vector>

// The image of the model archive: every sample model (fighters, heavy
// fighters, destroyers and space ports of races 0 and 1, the carriers, the
// players' further designs, the effect and weapon models, four asteroids, a
// planet, a sun, "dummy.pod") built with the POD writer, and every texture
// they name. False, with the model that failed in `error`, when one cannot
// be built. The data generator writes it; the lab's pictures open it as the
// game opens "pod.res".
bool bBuildModelArchiveImage(std::vector<unsigned char>& image, std::string& error);

// Writes "<dataRoot>\models\pod.res" (the image above) to a temporary name
// and renames it. False, with a message on the standard error stream, when a
// model cannot be built or the archive cannot be written.
bool GenModelArchive(const std::string& dataRoot);
