// The sounds the game events bring to the bodies they name.
#pragma once

class cssBodyTransform;

// A unit that comes into play (event 5) gets the running sound of its unit
// type (its engine row's wave and sound radius factor) as its hum; one that
// ends (event 6) loses it. Other events and bodies without an engine row
// make no sound here.
void Players_vEventSound(int event, cssBodyTransform* body);
