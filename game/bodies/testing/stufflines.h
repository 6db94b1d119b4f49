// Catches what the bodies write to the debug file "stuff.txt" while it is
// alive: the file goes to a fresh temporary folder, the stuff switch is on,
// and both are put back when it ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/foundation/installed.h"
#include "game/foundation/qelerror.h"

class StuffLines {
public:
    StuffLines() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-stuff-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_Folder = pattern;
        m_Old = std::filesystem::current_path();
        if (!m_Folder.empty()) std::filesystem::current_path(m_Folder);
        m_Switches.stuffout_on = 1;
        m_Scope.emplace(&m_Switches);
        ResetTraceFiles();
    }
    ~StuffLines() {
        m_Scope.reset();
        ResetTraceFiles();
        std::error_code ec;
        std::filesystem::current_path(m_Old, ec);
        if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ec);
    }
    StuffLines(const StuffLines&) = delete;
    StuffLines& operator=(const StuffLines&) = delete;

    // The lines written so far that start with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        std::ifstream in(m_Folder.empty() ? std::filesystem::path("stuff.txt") : m_Folder / "stuff.txt");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

private:
    std::filesystem::path m_Folder;
    std::filesystem::path m_Old;
    DebugSwitches m_Switches;
    std::optional<qel::Installed<DebugSwitches>::Scope> m_Scope;
};
