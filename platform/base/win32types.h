// Fixed-width Win32 scalar types, handles, records and result codes used by
// the game's platform layer. Handles are opaque pointers (pointer-sized).
#pragma once

#include <cstddef>
#include <cstdint>

// LONG and ULONG stay at 32 bits here, whereas the built-in long has 64 on 64-bit Linux. Using
// long in their place would change the size of records such as RECT.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t BOOL;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef float FLOAT;
// The message parameters and results are as wide as a pointer, so a pointer cast to one of them
// keeps its bits.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int32_t HRESULT;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t DWORD_PTR;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;

// Each handle gets a struct type of its own, so the compiler refuses an HDC where an HWND is
// expected. The struct serves just to make the pointer types differ.
#define QEL_DECLARE_HANDLE(name) \
    struct name##__ {            \
        int unused;              \
    };                           \
    typedef struct name##__* name
QEL_DECLARE_HANDLE(HWND);
QEL_DECLARE_HANDLE(HINSTANCE);
QEL_DECLARE_HANDLE(HMENU);
QEL_DECLARE_HANDLE(HDC);
QEL_DECLARE_HANDLE(HBITMAP);
QEL_DECLARE_HANDLE(HICON);
QEL_DECLARE_HANDLE(HCURSOR);
QEL_DECLARE_HANDLE(HBRUSH);
QEL_DECLARE_HANDLE(HFONT);
QEL_DECLARE_HANDLE(HPEN);
QEL_DECLARE_HANDLE(HACCEL);
// As a void pointer this accepts the handle types above without a cast; going back to one of them
// needs a cast.
typedef void* HANDLE;
typedef void* HGDIOBJ;
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// Compares member by member, so equality means that the full 16 bytes agree.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// For 0x00050003 LOWORD gives 3 and HIWORD gives 5; bits above the lower 32 are ignored.
inline WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The cast to SHORT restores the sign: a low word of 0xFFFF is the coordinate -1, not 65535.
inline SHORT GET_X_LPARAM(LPARAM v) { return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(v))); }
inline SHORT GET_Y_LPARAM(LPARAM v) { return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(v))); }
// The words are widened to unsigned 32 bits before the shift, since a WORD would otherwise be
// promoted to a signed int and a high word from 0x8000 up would reach its sign bit.
inline LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return static_cast<LPARAM>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}

// Result codes.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
constexpr HRESULT S_OK = 0;
// A success code by the sign test, so SUCCEEDED accepts it; telling it from S_OK takes a direct
// comparison.
constexpr HRESULT S_FALSE = 1;
// The top bit makes the converted value negative, which is what FAILED tests.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// System error codes used with SetLastError.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

void SetLastError(DWORD code);
DWORD GetLastError();
