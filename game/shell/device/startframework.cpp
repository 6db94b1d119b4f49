/*
 * Starts and stops the windowed framework for small programs and turns their command line into a
 * choice of backend. The command line comes first, because the backend has to be chosen before the
 * device starts; a result of -1 means go on, and other results are for the program to exit with.
 * The unique_ptr owns the framework while g_pDXFramework is a plain second pointer to it, so both
 * are cleared together when the start fails or the framework is stopped.
 */
#include "game/shell/device/startframework.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "game/shell/config/runstate.h"
#include "platform/base/usage.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

std::unique_ptr<cssDXFramework> Framework_pStartWindowed(int width, int height) {
    g_Settings.Video.screen_width = width;
    g_Settings.Video.screen_height = height;
    g_Settings.Video.center_window = 1;
    AppMode = 2;
    auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    auto fw = std::make_unique<cssDXFramework>(instance);
    // Published before the device starts, so code that runs during the start can already reach the
    // framework through the global.
    g_pDXFramework = fw.get();
    if (fw->Initialize3DEnvironment(instance) != S_OK) {
        fw.reset();
        g_pDXFramework = nullptr;
    }
    return fw;
}

void Framework_vStop(std::unique_ptr<cssDXFramework>& fw) {
    // Cleanup runs while the object and the global pointer are both still valid. An empty pointer
    // is accepted, so stopping twice does no harm.
    if (fw) fw->Cleanup3DEnvironment();
    fw.reset();
    g_pDXFramework = nullptr;
}

int Framework_iDemoCommandLine(int argc, char** argv, const char* program, const char* usage) {
    if (argc == 2 && qel::usage::isHelp(argv[1])) return qel::usage::printUsage(usage);
    if (argc < 2) return qel::usage::wrongArgument(program, "give the device (egl, sdl or recording) and OUT.png");
    const char* kind = argv[1];
    if (std::strcmp(kind, "sdl") != 0 && std::strcmp(kind, "egl") != 0 && std::strcmp(kind, "recording") != 0)
        return qel::usage::wrongArgument(program, std::string("unknown device ") + kind + ": give egl, sdl or recording");
    if (argc < 3) return qel::usage::wrongArgument(program, "give the picture to write, OUT.png, after the device");
    if (argc > 3) return qel::usage::unknownArgument(program, argv[3]);
    // The picture's folder is made now: a fresh build has none.
    std::error_code ec;
    // A bare file name has no parent folder and skips this step. An error goes into ec instead of
    // being thrown, and is not reported here.
    if (const std::filesystem::path folder = std::filesystem::path(argv[2]).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder, ec);
    if (std::strcmp(kind, "sdl") == 0) {
        qel::gfx::setBackend(qel::gfx::BackendKind::Sdl);
        return -1;
    }
    qel::window::setHeadlessScreen(1280, 1024);
    qel::gfx::setBackend(std::strcmp(kind, "egl") == 0 ? qel::gfx::BackendKind::Egl : qel::gfx::BackendKind::Recording);
    return -1;
}
