// A library loaded at the first call: not before, once, and a library that
// cannot be loaded says which and why.
#include "platform/base/loaded_library.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool bMappedLibrary(const char* name) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(name) != std::string::npos;
}

// In a child of its own, which nothing else of the test program has made
// load the library.
TEST(LoadedLibrary, LoadsAtTheFirstCallForTheRestOfTheProcess) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static constinit qel::LoadedLibrary zlib("libz.so.1", "the compression library");
        if (bMappedLibrary("libz.so") || zlib.bLoadTried()) _exit(1);
        using Version = const char* (*)();
        const auto version = reinterpret_cast<Version>(zlib.pFunction("zlibVersion"));
        if (!zlib.bLoadTried() || !zlib.bLoad() || !bMappedLibrary("libz.so")) _exit(2);
        if (!version || std::strlen(version()) == 0) _exit(3);
        if (zlib.pError()[0] != '\0') _exit(4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: loaded before the call; 2: not loaded by it; 3: the function gave
    // no answer; 4: an error was kept.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LoadedLibrary, OneThatCannotBeLoadedSaysWhichAndWhy) {
    static constinit qel::LoadedLibrary missing("libqel-no-such-library.so.0", "the test library");
    EXPECT_FALSE(missing.bLoad());
    EXPECT_TRUE(missing.bLoadTried());
    const std::string error = missing.pError();
    EXPECT_NE(error.find("the test library libqel-no-such-library.so.0 could not be loaded"), std::string::npos)
        << error;
    EXPECT_DEATH(missing.pFunction("anything"), "libqel-no-such-library.so.0.*calling anything");
}

}  // namespace
