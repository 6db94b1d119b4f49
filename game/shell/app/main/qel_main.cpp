// The game executable: the arguments are checked, then joined by blanks into
// the command line.
#include "game/shell/app/qel.h"

#include <string>

int main(int argc, char** argv) {
    std::string commandLine;
    const int code = Qel_iCheckArguments(argc, argv, commandLine);
    if (code >= 0) return code;
    return Qel_iRun(commandLine);
}
