// The sample character: the movement state machine of the commando
// ("animations\cmdo\statemachine.stm", and the enemy commando's
// "animations\ecmdo\statemachineecm.stm"), its state-flag file and four
// animations (stand, walk, run and a long hold) written with the animation
// library's writer. Besides the three cycles the machine has a state for
// every movement type the commando's sequences ask for.
#pragma once

#include <string>

// `dataRoot` is the "qeldata" folder. False when a file cannot be written.
bool GenCharacter(const std::string& dataRoot);

// Where the sample lives below the data folder, and its parts (the root first).
extern const char* const kCharacterFolder;          // "animations/cmdo"
extern const char* const kEnemyCharacterFolder;     // "animations/ecmdo", "statemachineecm.stm"
extern const char* const kCharacterParts[];          // null-terminated
// Movement types of the sample's machine: the values of its second flag group.
enum : int { kMoveStanding = 1, kMoveWalking = 4, kMoveRunning = 33 };
