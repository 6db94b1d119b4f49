/*
 * Maps a virtual-key code to the scan code and extended flag of its key with a linear search
 * through one constant table. The result comes back in two parts, the code as the return value and
 * the flag through an optional pointer, and some keys can be told apart only by both together. A
 * code without an entry gives 0 and a cleared flag. Nothing changes between calls, so they may
 * come in any order.
 */
#include "platform/window/backend.h"
#include "platform/window/keys.h"

namespace qel::window {

int scanCodeOfVk(int vk, bool* extended) {
    struct Entry {
        int vk;
        int scan;
        bool ext;
    };
    // No virtual key appears twice, so the order of the rows does not matter. Scan codes do
    // repeat: 0x47 is VK_NUMPAD7 without the flag and VK_HOME with it, and VK_CONTROL shares 0x1D
    // with VK_LCONTROL, so the table cannot be read backwards without choosing between keys.
    static const Entry table[] = {
        {VK_ESCAPE, 0x01, false},   {'1', 0x02, false},        {'2', 0x03, false},
        {'3', 0x04, false},         {'4', 0x05, false},        {'5', 0x06, false},
        {'6', 0x07, false},         {'7', 0x08, false},        {'8', 0x09, false},
        {'9', 0x0A, false},         {'0', 0x0B, false},        {VK_OEM_MINUS, 0x0C, false},
        {VK_OEM_PLUS, 0x0D, false}, {VK_BACK, 0x0E, false},    {VK_TAB, 0x0F, false},
        {'Q', 0x10, false},         {'W', 0x11, false},        {'E', 0x12, false},
        {'R', 0x13, false},         {'T', 0x14, false},        {'Y', 0x15, false},
        {'U', 0x16, false},         {'I', 0x17, false},        {'O', 0x18, false},
        {'P', 0x19, false},         {VK_OEM_4, 0x1A, false},   {VK_OEM_6, 0x1B, false},
        {VK_RETURN, 0x1C, false},   {VK_CONTROL, 0x1D, false}, {VK_LCONTROL, 0x1D, false},
        {VK_RCONTROL, 0x1D, true},  {'A', 0x1E, false},        {'S', 0x1F, false},
        {'D', 0x20, false},         {'F', 0x21, false},        {'G', 0x22, false},
        {'H', 0x23, false},         {'J', 0x24, false},        {'K', 0x25, false},
        {'L', 0x26, false},         {VK_OEM_1, 0x27, false},   {VK_OEM_7, 0x28, false},
        {VK_OEM_3, 0x29, false},    {VK_SHIFT, 0x2A, false},   {VK_LSHIFT, 0x2A, false},
        {VK_OEM_5, 0x2B, false},    {'Z', 0x2C, false},        {'X', 0x2D, false},
        {'C', 0x2E, false},         {'V', 0x2F, false},        {'B', 0x30, false},
        {'N', 0x31, false},         {'M', 0x32, false},        {VK_OEM_COMMA, 0x33, false},
        {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false}, {VK_DIVIDE, 0x35, true},
        {VK_RSHIFT, 0x36, false},   {VK_MULTIPLY, 0x37, false}, {VK_MENU, 0x38, false},
        {VK_LMENU, 0x38, false},    {VK_RMENU, 0x38, true},    {VK_SPACE, 0x39, false},
        {VK_CAPITAL, 0x3A, false},  {VK_F1, 0x3B, false},      {VK_F2, 0x3C, false},
        {VK_F3, 0x3D, false},       {VK_F4, 0x3E, false},      {VK_F5, 0x3F, false},
        {VK_F6, 0x40, false},       {VK_F7, 0x41, false},      {VK_F8, 0x42, false},
        {VK_F9, 0x43, false},       {VK_F10, 0x44, false},     {VK_NUMLOCK, 0x45, false},
        {VK_SCROLL, 0x46, false},   {VK_NUMPAD7, 0x47, false}, {VK_NUMPAD8, 0x48, false},
        {VK_NUMPAD9, 0x49, false},  {VK_SUBTRACT, 0x4A, false}, {VK_NUMPAD4, 0x4B, false},
        {VK_NUMPAD5, 0x4C, false},  {VK_NUMPAD6, 0x4D, false}, {VK_ADD, 0x4E, false},
        {VK_NUMPAD1, 0x4F, false},  {VK_NUMPAD2, 0x50, false}, {VK_NUMPAD3, 0x51, false},
        {VK_NUMPAD0, 0x52, false},  {VK_DECIMAL, 0x53, false}, {VK_OEM_102, 0x56, false},
        {VK_F11, 0x57, false},      {VK_F12, 0x58, false},     {VK_HOME, 0x47, true},
        {VK_UP, 0x48, true},        {VK_PRIOR, 0x49, true},    {VK_LEFT, 0x4B, true},
        {VK_RIGHT, 0x4D, true},     {VK_END, 0x4F, true},      {VK_DOWN, 0x50, true},
        {VK_NEXT, 0x51, true},      {VK_INSERT, 0x52, true},   {VK_DELETE, 0x53, true},
        {VK_LWIN, 0x5B, true},      {VK_RWIN, 0x5C, true},     {VK_APPS, 0x5D, true},
        {VK_PAUSE, 0x45, false},    {VK_SNAPSHOT, 0x37, true},
    };
    for (const Entry& e : table)
        if (e.vk == vk) {
            // The pointer may be null, which is its default, when the caller wants the code alone.
            if (extended) *extended = e.ext;
            return e.scan;
        }
    // Cleared on a miss too, so the caller's variable does not keep an old value; VK_F13, for
    // example, has no row and yields 0 and false.
    if (extended) *extended = false;
    return 0;
}

}  // namespace qel::window
