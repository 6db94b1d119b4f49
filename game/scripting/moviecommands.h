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

// The kinds of the presentation commands a movie script records (the kind
// byte of the command's byte form).
inline constexpr int kMovieCameraSet = 29;
inline constexpr int kMovieCameraTrack = 30;
inline constexpr int kMovieFunkyText = 31;
inline constexpr int kMovieFade = 32;
inline constexpr int kMovieMatrix = 33;
inline constexpr int kMovieCameraOrbit = 34;
// Posted while recording, a group is made at once and not recorded.
inline constexpr int kMovieMakeGroup = 36;
class cssByteBuffer;
class cssByteReader;

// The values of a presentation command the Movie Scripter edits (each kind
// uses its own: a fade its duration and two flags, a pause of the action its
// length and speed, an overlay text its five numbers and text).
struct stcMovieCommandFields {
    int iDuration = 0;  // fade: frames to fade; pause of the action: frames to pause; camera set: frames to arrive
    int iSpeed = 0;     // pause of the action: 1 / N
    bool bFadeIn = false, bNoisy = false;
    int iStay = 0, iX = 0, iY = 0, iFontSize = 0, iColor = 0;
    std::string sText;
    // Camera set: the distances behind and above its destination, the smooth
    // spline, sticking to the destination on arrival (the shot's follow
    // flag) and tracking it (the shot's view type 6, else 4).
    float fHDist = 0.0f, fVDist = 0.0f;
    bool bSmooth = true, bStick = false, bTrack = false;
    // Camera track: the distance kept, and the shares of the way moved and
    // turned each frame (0 to 1).
    float fTrackDist = 0.0f, fMove = 0.5f, fFace = 0.5f;
    // Camera orbit: the distance it ends at, the degrees it turns in all and
    // each frame.
    float fEndDist = 0.0f, fAngle = 360.0f, fStep = 2.0f;
};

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
    // A new command of the kind with its defaults (null for a kind not made
    // here): a camera set takes the player camera's view and the selection
    // as its destination, a camera track or orbit follows the first selected
    // body (null when nothing is selected). And the values of a command.
    virtual CUIAction* pNew(int kind) { return nullptr; }
    virtual bool bGetFields(const CUIAction& command, stcMovieCommandFields& out) { return false; }
    virtual void vSetFields(CUIAction& command, const stcMovieCommandFields& in) {}
};

inline MovieCommands& Movie_Commands() { return qel::Installed<MovieCommands>::get(); }
