#include "game/shell/device/startframework.h"

#include <cstdint>

#include "game/shell/config/runstate.h"

std::unique_ptr<cssDXFramework> Framework_pStartWindowed(int width, int height) {
    g_FrameworkConfig.screen_width = width;
    g_FrameworkConfig.screen_height = height;
    g_FrameworkConfig.center_window = 1;
    AppMode = 2;
    auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    auto fw = std::make_unique<cssDXFramework>(instance);
    g_pDXFramework = fw.get();
    if (fw->Initialize3DEnvironment(instance) != S_OK) {
        fw.reset();
        g_pDXFramework = nullptr;
    }
    return fw;
}

void Framework_vStop(std::unique_ptr<cssDXFramework>& fw) {
    if (fw) fw->Cleanup3DEnvironment();
    fw.reset();
    g_pDXFramework = nullptr;
}
