// The test commands of the chat line ("$" lines of a single-player game):
// the table of commands, their matching and the bounded reading of their
// numbers. The commands act for the viewing player.
#pragma once

#include "game/foundation/installed.h"

// Runs the command the text names and answers true; false when the text is
// no command (null included). A command without a number must equal the
// whole text; one with a number is recognised by its first characters and
// its number read after the command word and one more character.
bool bRunChatCheat(const char* text);

// The number of a command: read from `text` at `from` (nothing when the text
// ends before), a sign, digits and one decimal point, at most 32 characters;
// 0 when there is none. Exponents, "inf" and "nan" are no number. The value
// is held within +-1e9.
float Chat_fCommandNumber(const char* text, int from);

// What the commands ask of the interface above the players: whether the
// head-up display's Research item is enabled (GET TECH and GET ALL TECHS
// wait for it). Enabled when no interface answers.
class ChatCommandServices {
public:
    virtual ~ChatCommandServices() = default;
    virtual bool bResearchItemEnabled() { return true; }
};
inline ChatCommandServices& Chat_Services() { return qel::Installed<ChatCommandServices>::get(); }
