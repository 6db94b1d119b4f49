// SDL2 is loaded by the first call that needs it, not at the start: asking
// whether a part of it runs leaves it unloaded, and then a call loads it.
#include "platform/sdl/sdl.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

bool bSdlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libSDL2") != std::string::npos;
}

// Run in a child of its own, which no other test has made load the library.
TEST(SdlLibrary, IsLoadedByTheFirstCallThatNeedsIt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (bSdlMapped()) _exit(1);
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) _exit(2);
        if (bSdlMapped()) _exit(3);
        if (SDL_strcasecmp("Qel", "qEL") != 0) _exit(4);
        if (!bSdlMapped()) _exit(5);
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) _exit(6);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: loaded at the start; 2, 6: a part reads as started; 3: the question
    // loaded it; 4: the call gave a wrong answer; 5: the call did not load it.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
