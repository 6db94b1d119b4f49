// The music, sound and event actions' shared state and the two ways PLAY
// EVENT plays an event.
#pragma once

// The 3D sound setting MUTE put aside (0 at start).
extern int iMutedSound3dEnabled;

// Plays the movie of that name in the movies folder to its end (or the
// "Escape Screen" key); false when the name leaves the folder or no display
// shows it (a run without a display never waits on a movie).
bool Event_bPlayMovie(const char* name);
// Loads the event script of that name from the event-script folder into the
// movie script and plays it; false when it is refused or cannot be read.
bool Event_bPlayScript(const char* name);
