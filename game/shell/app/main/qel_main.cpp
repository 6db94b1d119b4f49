// The game executable: the command line is the arguments joined by blanks.
#include "game/shell/app/qel.h"

#include <string>

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return Qel_iRun(commandLine);
}
