/*
 * Exercises the DirectInput layer at its table, device and backend levels: the mapping between DIK
 * codes and SDL scancodes, the COM-style device objects, and the SDL backend itself. The device
 * tests share a fixture that installs a fake clock and a headless input source, then hands out
 * devices with format and cooperative level already set, so a test only acquires, feeds input and
 * reads. The SDL test skips the device objects: it pushes events into SDL's queue and calls the
 * backend's read methods directly.
 */
#include "platform/input/dinput.h"

#include "platform/sdl/sdl.h"
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using qel::input::Device;
using qel::input::HeadlessInput;

// Every key the binding defaults and the key-name texts use must come from a
// real key, or its bindings are dead.
TEST(DikTable, EveryNamedKeyHasAnSdlSourceAndMapsBack) {
    const int named[] = {
        DIK_ESCAPE, DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9, DIK_0, DIK_MINUS, DIK_EQUALS,
        DIK_BACK, DIK_TAB, DIK_Q, DIK_W, DIK_E, DIK_R, DIK_T, DIK_Y, DIK_U, DIK_I, DIK_O, DIK_P, DIK_LBRACKET,
        DIK_RBRACKET, DIK_RETURN, DIK_A, DIK_S, DIK_D, DIK_F, DIK_G, DIK_H, DIK_J, DIK_K, DIK_L, DIK_SEMICOLON,
        DIK_APOSTROPHE, DIK_GRAVE, DIK_BACKSLASH, DIK_Z, DIK_X, DIK_C, DIK_V, DIK_B, DIK_N, DIK_M, DIK_COMMA,
        DIK_PERIOD, DIK_SLASH, DIK_MULTIPLY, DIK_SPACE, DIK_CAPITAL, DIK_F1, DIK_F2, DIK_F3, DIK_F4, DIK_F5,
        DIK_F6, DIK_F7, DIK_F8, DIK_F9, DIK_F10, DIK_NUMLOCK, DIK_SCROLL, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9,
        DIK_SUBTRACT, DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_ADD, DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3,
        DIK_NUMPAD0, DIK_DECIMAL, DIK_F11, DIK_F12, DIK_DIVIDE, DIK_SYSRQ, DIK_HOME, DIK_UP, DIK_PRIOR,
        DIK_LEFT, DIK_RIGHT, DIK_END, DIK_DOWN, DIK_NEXT, DIK_INSERT, DIK_DELETE, DIK_LSHIFT, DIK_RSHIFT,
        DIK_LCONTROL, DIK_RCONTROL, DIK_LMENU, DIK_RMENU, DIK_NUMPADENTER, DIK_LWIN, DIK_RWIN, DIK_APPS,
    };
    // Collects the scancodes already met; insert reports false on a repeat, which proves that no
    // two DIK codes map to one physical key.
    std::set<int> sdlSeen;
    for (int dik : named) {
        int sdl = qel::input::sdlScancodeFromDik(dik);
        // Stops the test at once, because the round trip and the uniqueness check below mean
        // nothing for a key without a scancode.
        ASSERT_NE(sdl, SDL_SCANCODE_UNKNOWN) << "DIK " << dik;
        EXPECT_EQ(qel::input::dikFromSdlScancode(sdl), dik);
        EXPECT_TRUE(sdlSeen.insert(sdl).second) << "two DIK codes share SDL scancode " << sdl;
    }
    // Scan codes that files store must be the PC set-1 numbers.
    EXPECT_EQ(qel::input::dikFromSdlScancode(SDL_SCANCODE_ESCAPE), 0x01);
    EXPECT_EQ(qel::input::dikFromSdlScancode(SDL_SCANCODE_MINUS), 12);
    // Keys that set 1 prefixes with E0 carry 0x80 on top of the base code: keypad Enter is 0x1C +
    // 0x80 = 0x9C, and Delete is 0x53 + 0x80 = 0xD3.
    EXPECT_EQ(qel::input::dikFromSdlScancode(SDL_SCANCODE_KP_ENTER), 0x9C);
    EXPECT_EQ(qel::input::dikFromSdlScancode(SDL_SCANCODE_DELETE), 0xD3);
}

TEST(DirectInput, CreateChecksTheVersion) {
    IDirectInputA* di = nullptr;
    // The error must tell the direction of the mismatch: 0x0800 is refused as too new and 0x0200
    // as too old, while 0x0700 between them is accepted.
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x0800, &di, nullptr), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x0200, &di, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    ASSERT_EQ(DirectInputCreateA(nullptr, 0x0700, &di, nullptr), DI_OK);
    IDirectInputDeviceA* dev = nullptr;
    // An interface id names no device, so creation must fail. Nothing is created, which is why
    // only di is released.
    EXPECT_EQ(di->CreateDevice(IID_IDirectInputDeviceA, &dev, nullptr), DIERR_DEVICENOTREG);
    di->Release();
}

class DeviceTest : public ::testing::Test {
protected:
    // The installed pointers refer to members of the fixture, so TearDown has to clear them before
    // those members are destroyed.
    void SetUp() override {
        qel::Installed<qel::time::Clock>::install(&clock);
        qel::Installed<qel::input::Backend>::install(&input);
        ASSERT_EQ(DirectInputCreateA(nullptr, 0x0700, &di, nullptr), DI_OK);
    }
    void TearDown() override {
        di->Release();
        qel::Installed<qel::input::Backend>::install(nullptr);
        qel::Installed<qel::time::Clock>::install(nullptr);
    }
    // Returns a device that is ready for Acquire and carries one reference, which the test must
    // release. The format is set here because an acquired device refuses a new one.
    IDirectInputDevice2A* open(const GUID& guid, const DIDATAFORMAT& format) {
        IDirectInputDeviceA* first = nullptr;
        EXPECT_EQ(di->CreateDevice(guid, &first, nullptr), DI_OK);
        void* second = nullptr;
        EXPECT_EQ(first->QueryInterface(IID_IDirectInputDevice2A, &second), DI_OK);
        // Drops the reference from CreateDevice; the one gained through QueryInterface keeps the
        // device alive.
        first->Release();
        auto* d = static_cast<IDirectInputDevice2A*>(second);
        EXPECT_EQ(d->SetDataFormat(&format), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        return d;
    }
    qel::time::FakeClock clock;
    HeadlessInput input;
    IDirectInputA* di = nullptr;
};

TEST_F(DeviceTest, KeyboardReadsOnlyWhileAcquiredAndComesBackAfterALoss) {
    IDirectInputDevice2A* kb = open(GUID_SysKeyboard, c_dfDIKeyboard);
    uint8_t keys[256];
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    // The device is still not acquired, yet the wrong size is what gets reported, so the size
    // check has to come before the acquisition check.
    EXPECT_EQ(kb->GetDeviceState(100, keys), DIERR_INVALIDPARAM);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(kb->Acquire(), DI_NOEFFECT);

    input.setKey(DIK_W, true);
    ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_W], 0x80);
    EXPECT_EQ(keys[DIK_E], 0);

    // With a count of 1, one Acquire fails after the loss and the next succeeds. The first read
    // reports the loss and also ends the acquisition, so the second read sees a device that is
    // merely not acquired.
    input.loseDevice(Device::Keyboard, 1);
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);  // not back yet
    EXPECT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DIERR_OTHERAPPHASPRIO);  // not while acquired
    EXPECT_EQ(kb->Unacquire(), DI_OK);
    kb->Release();
}

TEST_F(DeviceTest, MouseGathersMotionAndWheelBetweenReads) {
    IDirectInputDevice2A* mouse = open(GUID_SysMouse, c_dfDIMouse);
    // The refused format must leave the one set by open in force, since the reads below still use
    // DIMOUSESTATE.
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Movements add up until a read: 3 + 4 = 7 across and -2 + 1 = -1 down. Two wheel notches back
    // at 120 units each give -240.
    input.moveMouse(3, -2);
    input.moveMouse(4, 1);
    input.turnWheel(-2);
    // 0x5 has bits 0 and 2 set, so buttons 0 and 2 read as down and button 1 as up.
    input.setButtons(0x5);
    DIMOUSESTATE s{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, 7);
    EXPECT_EQ(s.lY, -1);
    EXPECT_EQ(s.lZ, -240);
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    EXPECT_EQ(s.rgbButtons[1], 0);
    EXPECT_EQ(s.rgbButtons[2], 0x80);
    // The read above consumed the motion, so a second read with no new input gives zero instead of
    // repeating 7 and -240.
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lZ, 0);
    mouse->Release();
}

TEST_F(DeviceTest, ScriptedFramesTakeEffectOnTheClock) {
    IDirectInputDevice2A* kb = open(GUID_SysKeyboard, c_dfDIKeyboard);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    HeadlessInput::Frame down;
    down.atMs = 100;
    down.keysDown = {DIK_A, DIK_LSHIFT};
    HeadlessInput::Frame up;
    // No keys are listed, and A must read as up afterwards: a frame states the whole set of held
    // keys, not a change to the previous set.
    up.atMs = 200;
    input.script(down);
    input.script(up);
    uint8_t keys[256];
    clock.now = 50;
    kb->GetDeviceState(sizeof keys, keys);
    EXPECT_EQ(keys[DIK_A], 0);
    // Exactly the frame's own time, which pins the boundary as inclusive: a frame applies once now
    // reaches atMs.
    clock.now = 100;
    kb->GetDeviceState(sizeof keys, keys);
    EXPECT_EQ(keys[DIK_A], 0x80);
    EXPECT_EQ(keys[DIK_LSHIFT], 0x80);
    clock.now = 250;
    kb->GetDeviceState(sizeof keys, keys);
    EXPECT_EQ(keys[DIK_A], 0);
    kb->Release();
}

}  // namespace

namespace {

// The SDL backend gathers motion and wheel from SDL's events, whoever pumps
// them (SDL's dummy video driver: no display needed).
TEST(SdlInput, GathersMotionAndWheelFromEvents) {
    // Must precede the init call, which reads this variable to choose its driver; the final 1
    // replaces a value already set.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
    qel::input::Backend* sdl = qel::input::newSdlBackend();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 5;
    e.motion.yrel = -2;
    // SDL copies the event into its queue, so the same struct can be changed and pushed again.
    SDL_PushEvent(&e);
    e.motion.xrel = 1;
    e.motion.yrel = 1;
    SDL_PushEvent(&e);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = -1;
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&w);
    DIMOUSESTATE s{};
    sdl->readMouse(s);
    // The sums are 5 + 1 = 6 and -2 + 1 = -1, and one notch back gives -120.
    EXPECT_EQ(s.lX, 6);
    EXPECT_EQ(s.lY, -1);
    EXPECT_EQ(s.lZ, -120);
    sdl->readMouse(s);
    EXPECT_EQ(s.lX, 0);
    uint8_t keys[256];
    sdl->readKeyboard(keys);
    EXPECT_EQ(keys[DIK_A], 0);
    // A key pressed and let go between two reads reads as down once.
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.scancode = SDL_SCANCODE_RETURN;
    SDL_PushEvent(&k);
    k.type = SDL_KEYUP;
    SDL_PushEvent(&k);
    // Pumping happens outside the backend, before the read, so both the press and the release are
    // already processed when readKeyboard runs.
    SDL_PumpEvents();
    sdl->readKeyboard(keys);
    EXPECT_EQ(keys[DIK_RETURN], 0x80);
    EXPECT_EQ(keys[DIK_A], 0);
    // The press was handed out by the previous read and must not be reported again.
    sdl->readKeyboard(keys);
    EXPECT_EQ(keys[DIK_RETURN], 0);
    // The test owns the backend and deletes it while SDL video is still running.
    delete sdl;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
