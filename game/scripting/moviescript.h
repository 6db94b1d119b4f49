// Stand-in for the movie-script runtime and the countdown timers until
// mission scripting is built.
#pragma once

class cssMovieScript {
public:
    int iState = 0;  // 0 idle, 2 playing
};
extern cssMovieScript* g_pMovieScript;

struct CountdownTimer {
    int iUpdateCount = 0;
    int bRunning = 0;
    int bDisplay = 0;
};
extern CountdownTimer CountdownTimers[100];
