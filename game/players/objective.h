// A mission objective: what a scenario's script gives a player to do, shown
// on the objectives screen. The player holds its objectives in the order
// they were given; numbers need not be unique.
#pragma once

class cssStream;

struct stcMissionObjective {
    int iId = -1;
    int bComplete = 0;
    char acSummary[5000] = {};
    char acDescription[10000] = {};
    int bSecret = 0;  // not shown to the player until completed
    int bFailed = 0;

    // The record in a save stream: version 1, then the flags and the two
    // texts between double quotes.
    void vSave(cssStream& s) const;
    // False (the stream failed, the objective unchanged) when the record
    // cannot be read whole; texts longer than their fields are cut.
    bool bLoad(cssStream& s);
};
