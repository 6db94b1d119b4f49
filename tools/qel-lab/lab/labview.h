// The lab's saved form of one computer's view of the scripts: the interface
// manager's player camera (eye, point looked at, rotation sums, mode), its
// glide, focus and follow flag, the scripted screen fade, the letterbox, the
// view a glide kept for its reset and the forced near clip. Bodies are saved
// as the lab's body indexes, so the world is loaded first.
#pragma once

class CUIManager;
class cssStream;

void Lab_vSaveView(cssStream& s, const CUIManager& ui);
// Reads what Lab_vSaveView wrote into the manager; false with the stream
// failed when it cannot be read.
bool Lab_bLoadView(cssStream& s, CUIManager& ui);
