#include "tools/qeldatagen/gen_events.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/foundation/installed.h"
#include "game/interface/uiaction.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "platform/fs/fs.h"

namespace fs = std::filesystem;

namespace {

// The title card: the screen fades back in over two seconds of updates, the
// sector's name stands for a while, and a last fade marks the end (the last
// two frames of a script are not played).
constexpr int kTitleTextAt = 10;
constexpr int kTitleEnd = 122;

void vTitleCommands(stcMovieFile& file) {
    auto* in = new CUIActionFade();
    in->iDuration = 60;
    in->bFadeIn = 1;
    in->iFrame = 0;
    in->vSetText("fade in");
    auto* name = new CUIActionFunkyText();
    name->sText = "The Goal sector";
    name->iStayTime = 3000;
    name->iFrame = kTitleTextAt;
    auto* end = new CUIActionFade();
    end->bFadeIn = 1;
    end->iFrame = kTitleEnd;
    end->vSetText("end");
    file.commands = {in, name, end};
}

// The interface's command factory and writer, for as long as one is needed.
struct CommandsInstalled {
    qel::Installed<MovieCommands>::Scope scope{&UI_MovieCommands()};
};

}  // namespace

const stcEventScriptFile& EventScriptFile() {
    static const stcEventScriptFile file{"scenarios/event_script/title.evt", 3, kTitleEnd};
    return file;
}

bool GenEventScripts(const std::string& dataRoot, std::string& error) {
    const CommandsInstalled commands;
    stcMovieFile file;
    vTitleCommands(file);
    file.Snapshot.vTake();
    file.Snapshot.bValid = true;
    const fs::path path = fs::path(dataRoot) / EventScriptFile().sPath;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (!qel::fs::writeFileAtomic(path.string(), sBuildMovieFile(file)))
        return error = "cannot write " + EventScriptFile().sPath, false;
    return bCheckEventScript(dataRoot, error);
}

bool bCheckEventScript(const std::string& dataRoot, std::string& error) {
    const CommandsInstalled commands;
    const stcEventScriptFile& want = EventScriptFile();
    std::ifstream in(fs::path(dataRoot) / want.sPath, std::ios::binary);
    if (!in) return error = "cannot read " + want.sPath, false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stcMovieFile file;
    stcSettingsSnapshot base;
    base.vTake();
    std::string why;
    // The setting off: the data alone says the settings block is there.
    if (!bParseMovieFile(bytes.data(), bytes.size(), false, base, file, why))
        return error = want.sPath + " is refused: " + why, false;
    if (!file.sEnvironment.empty()) return error = want.sPath + " brings an environment block", false;
    if (!file.bHasSnapshot) return error = want.sPath + " is read without its settings block", false;
    if (static_cast<int>(file.commands.size()) != want.iCommands)
        return error = want.sPath + " does not hold its commands", false;
    int last = 0;
    for (const CUIAction* c : file.commands)
        if (Movie_Commands().iFrame(*c) > last) last = Movie_Commands().iFrame(*c);
    if (last != want.iEndFrame) return error = want.sPath + " does not end at its last command's frame", false;
    if (sBuildMovieFile(file) != bytes) return error = want.sPath + " does not rebuild to the same bytes", false;
    return true;
}
