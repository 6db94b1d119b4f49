// Test support of the device layer: a framework started on a chosen graphics
// backend inside its own temporary working folder, with the texture table
// created; everything is released again at the end. Header only, for tests.
#pragma once

#include "game/foundation/big_file.h"
#include "game/shell/device/d3denum.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/statecache_hooks.h"
#include "game/shell/device/logos.h"
#include "platform/fs/fs.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace devtest {

// Installs a copy of `inv` as the machine's inventory, until the next call or
// qel::Installed<qel::gfx::InventorySource>::install(nullptr).
inline void useInventory(const qel::gfx::Inventory& inv) {
    static qel::gfx::FixedInventory fixed;
    fixed.held = inv;
    qel::Installed<qel::gfx::InventorySource>::install(&fixed);
}

// A temporary working folder for the life of the object.
class TempFolder {
public:
    TempFolder() {
        old_ = std::filesystem::current_path().string();
        char tmpl[] = "/tmp/qel_device_testXXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::current_path(dir_);
    }
    ~TempFolder() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return dir_; }

private:
    std::string old_, dir_;
};

// A framework on the given backend; Initialize3DEnvironment succeeded when
// ok() is true.
class Device {
public:
    explicit Device(qel::gfx::BackendKind kind, int width = 640, int height = 480, bool framed = false) {
        qel::window::shutdown();
        qel::window::setHeadlessScreen(1280, 1040);
        qel::gfx::resetInjections();
        qel::gfx::setBackend(kind);
        qel::gfx::setRecording(true);
        FrameworkConfig_vRestoreDefaults();
        g_Settings.Video.screen_width = width;
        g_Settings.Video.screen_height = height;
        g_Settings.Video.bWindowFrame = framed ? 1 : 0;
        AppMode = 2;
        Textr_vCreateTable();
        fw_ = std::make_unique<cssDXFramework>(instance());
        g_pDXFramework = fw_.get();
        ok_ = fw_->Initialize3DEnvironment(instance()) == S_OK;
        // Each test's device starts as the game's first one does: nothing of
        // an earlier test's device is in the state caches.
        DeviceState_vResetCache();
    }
    ~Device() {
        Font_vFreeFonts();
        Logos_vFreeAll();
        Logos_vCloseArchive();
        Textr_vDestroyTable();
        BigFile_Close(nullptr);
        fw_.reset();
        g_pDXFramework = nullptr;
        D3DEnum_FreeResources();
        EXPECT_EQ(qel::gfx::liveObjects(), 0);
        qel::gfx::resetInjections();
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        qel::gfx::setBackend(qel::gfx::BackendKind::Automatic);
        FrameworkConfig_vRestoreDefaults();
    }
    bool ok() const { return ok_; }
    cssDXFramework* fw() { return fw_.get(); }
    static HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)); }

private:
    std::unique_ptr<cssDXFramework> fw_;
    bool ok_ = false;
};

// A 24-bit image filled by `colour(x, y)` (0x00RRGGBB), written as a ".bmp".
template <class F>
inline bool writeBmp(const std::string& path, int w, int h, F colour) {
    DibImage img;
    if (!Dib_bCreate(&img, w, h, 24)) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            DWORD c = colour(x, y);
            BYTE* p = img.row(y) + x * 3;
            p[0] = static_cast<BYTE>(c);
            p[1] = static_cast<BYTE>(c >> 8);
            p[2] = static_cast<BYTE>(c >> 16);
        }
    return Dib_bSaveBMP(&img, path.c_str());
}

// The colour (0x00RRGGBB) of pixel (x, y) of a 32-bit surface.
inline uint32_t pixelAt(IDirectDrawSurface4* s, int x, int y) {
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
    s->Unlock(nullptr);
    return v & 0xFFFFFFu;
}

// Fills the whole back buffer with one colour (0x00RRGGBB).
inline void fillBackBuffer(cssDXFramework* fw, uint32_t colour) {
    DDBLTFX fx;
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    EXPECT_EQ(fw->m_pddsBackBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
}

inline bool writeArchive(const std::string& path, const std::vector<BigFileSource>& members) {
    std::vector<unsigned char> image;
    if (!BigFile_bBuildImage(members, image)) return false;
    return qel::fs::writeFileAtomic(path, image.data(), image.size());
}

inline void put32(std::vector<unsigned char>& v, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) v[at + size_t(i)] = static_cast<unsigned char>(uint32_t(value) >> (8 * i));
}

// A glyph table of native height `height`: each present glyph's cell is
// `widths[code]` wide (0: missing), laid out left to right in rows.
inline std::vector<unsigned char> glyphTable(int height, const int (&widths)[256]) {
    std::vector<unsigned char> t(4096, 0);
    int x = 0, y = 0;
    for (int code = 0; code < 256; ++code) {
        const size_t at = size_t(code) * 16;
        int w = widths[code];
        if (w <= 0) {
            put32(t, at + 12, -1);
            continue;
        }
        if (x + w > 256) {
            x = 0;
            y += height;
        }
        put32(t, at, x);
        put32(t, at + 4, y);
        put32(t, at + 8, x + w);
        put32(t, at + 12, y + height);
        x += w;
    }
    return t;
}

inline std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> data;
    qel::fs::readFile(path, data);
    return data;
}

}  // namespace devtest
