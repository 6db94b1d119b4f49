// The scripts' memory: 100 countdown timers, 100 scenario switches and 10
// campaign switches, set by the timer and switch actions and tested by their
// conditions. Time is the world's update tick counter; a timer holds the
// tick at which it runs out.
#pragma once

#include <cstdint>

inline constexpr int kScriptTimers = 100;
inline constexpr int kScriptSwitches = 100;
inline constexpr int kCampaignSwitches = 10;

// Zeroed when a world is created; all but bShowTimer are saved with the
// trigger block.
extern int32_t lTimer[kScriptTimers];              // the update tick at which each timer runs out
extern int32_t flag_start_timer[kScriptTimers];    // 1 while a timer is armed
extern int32_t flag_pause_timer[kScriptTimers];    // 1 while a timer is paused
extern int32_t bShowTimer[kScriptTimers];          // 1 when the status overlay shows the timer
extern int32_t Switch[kScriptSwitches];            // scenario switches, any level
// The campaign switches, also carried from one scenario of a campaign to the
// next by the campaign state.
extern int32_t CampaignSwitch[kCampaignSwitches];

// Zeroes every timer and switch (a new world).
void Timers_vReset();

// A trigger whose conditions all hold and that tests the timer with an
// active COUNTDOWN TIMER disarms it: armed, paused and shown flags cleared.
// Nothing for a number outside 0..99.
void Timers_vDisarm(int timer);

// The functions of SET TIMER.
enum eTimerFunction : int {
    TIMER_SET = 0,
    TIMER_ADD = 1,
    TIMER_SUBTRACT = 2,
    TIMER_MULTIPLY = 3,
    TIMER_DIVIDE = 4,
    TIMER_PAUSE = 5,
    TIMER_UNPAUSE = 6,
};

// Out-of-range notes logged this run (tests reset them).
void Timers_vResetRangeNotes();
int Timers_iRangeNotes();
