// The generators of the sample data set.
#pragma once

#include <string>

namespace datagen {

struct Context {
    std::string dataRoot;     // the (staging) "qeldata" folder
    std::string workingRoot;  // the folder that holds "qeldata" and QEL.INI
};

// The folder tree the settings record names, and every generated file.
bool bGenerateAll(const Context& ctx, std::string& error);
bool bMakeFolderTree(const Context& ctx, std::string& error);
// Writes QEL.INI in the working folder when none exists.
bool bWriteSettingsFile(const std::string& workingRoot, std::string& error);

// The QEL.INI the generator writes: the play profile.
extern const char* const kSettingsFileText;

}  // namespace datagen
