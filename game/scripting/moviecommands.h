// What the movie script asks of the interface's player commands (`CUIAction`,
// owned by the interface): the script keeps its commands as opaque objects
// and writes, rebuilds, executes, describes and frees them through this
// seam. The interface installs its answers; with nothing installed the
// script reads no command (a file that holds commands is refused) and keeps
// none.
#pragma once

#include <string>

#include "game/foundation/installed.h"

class CUIAction;
class cssByteBuffer;
class cssByteReader;

class MovieCommands {
public:
    virtual ~MovieCommands() = default;
    // One command from its byte form at the reader's position (the factory);
    // null for an unknown kind or a short or broken form. The caller owns it.
    virtual CUIAction* pRead(cssByteReader& reader) { return nullptr; }
    // Appends the command's byte form (which carries its frame and label).
    virtual void vWrite(const CUIAction& command, cssByteBuffer& out) {}
    virtual void vExecute(CUIAction& command) {}
    virtual void vDelete(CUIAction* command) {}
    virtual int iKind(const CUIAction& command) { return -1; }
    virtual int iFrame(const CUIAction& command) { return 0; }
    virtual void vSetFrame(CUIAction& command, int frame) {}
    // The last frame a command covers (a camera set's arrival), at least its frame.
    virtual int iLastFrame(const CUIAction& command) { return iFrame(command); }
    // The label (empty: none) and the one-line description.
    virtual std::string sText(const CUIAction& command) { return std::string(); }
    virtual void vSetText(CUIAction& command, const char* text) {}
    virtual std::string sDescribe(const CUIAction& command) { return std::string(); }
};

inline MovieCommands& Movie_Commands() { return qel::Installed<MovieCommands>::get(); }
