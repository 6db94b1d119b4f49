// Stand-in for the movie-script runtime until it is built.
#pragma once

class cssMovieScript {
public:
    int iState = 0;  // 0 idle, 2 playing
};
extern cssMovieScript* g_pMovieScript;
