// Stand-in for the movie-script runtime until it is built.
#pragma once

constexpr int kMovieScriptPlaying = 2;

class cssMovieScript {
public:
    // The world's update tick steps the script once per tick (nothing to step
    // in the stand-in).
    int iStep();
    // Stops a playing script (the world that played it ends).
    void vStop() { iState = 0; }
    int iState = 0;  // 0 idle, 2 playing
};
extern cssMovieScript* g_pMovieScript;

// The Movie Scripter window follows the world after the ticks of an update.
void vUpdateMovieScripterWindow();
