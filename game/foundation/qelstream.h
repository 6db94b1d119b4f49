// The save stream: the one serialisation channel of every saved game,
// scenario file and world transfer.
//
// An in-memory buffer, loaded whole from a file when opened and written whole
// when closed, in one of two forms:
//  - text form: labels and values as readable text (" iOwner: 3 fMass: 2.5");
//  - compact form (STREAM_COMPACT): the values only, as little-endian bytes;
//    texts written to the stream are dropped except what stands between
//    double quotes, which is kept as a zero-terminated text.
// One writing routine per class serves both forms:
//     s << 1 << " iOwner: " << iOwner << " acName: \"" << acName << "\"";
//
// Reading is bounded: a read past the end of the data, a number that is not
// there or a text without its terminator sets the failure state (bFailed),
// gives 0 / an empty text, and never touches memory outside the buffer.
// Loaders test bFailed() and refuse the file.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

enum : int {
    STREAM_LOAD = 1,        // load the file when opening
    STREAM_SAVE = 2,        // write the buffer to the file when closing
    STREAM_COMPACT = 4,     // compact (binary) form
    STREAM_INQUOTE = 0x1000 // inside a quoted text (parser state)
};

// vSeek modes.
enum : int { STREAM_SEEK_SET = 1, STREAM_SEEK_END = 2, STREAM_SEEK_CUR = 4 };

// iFind flags.
enum : int { STREAM_FIND_MOVE = 1, STREAM_FIND_AT_MATCH = 2 };

// The separators every stream of the program is opened with.
extern const char* const STREAM_SEPARATORS;  // " \t\r\n"

// A saved reference to a world object.
struct cssObjectRef {
    int32_t iType = 0;
    int32_t iId = 0;
};

// Shapes the stream writes as vectors, matrices and quaternions: any record
// with float members x, y, z (D3DVECTOR), _11 .. _44 (D3DMATRIX) or w, x, y, z
// (cssQuaternion).
template <class T>
concept StreamQuaternion = requires(T& q) {
    { q.w } -> std::convertible_to<float>;
    { q.x } -> std::convertible_to<float>;
    { q.y } -> std::convertible_to<float>;
    { q.z } -> std::convertible_to<float>;
};
template <class T>
concept StreamVector = !StreamQuaternion<T> && requires(T& v) {
    { v.x } -> std::convertible_to<float>;
    { v.y } -> std::convertible_to<float>;
    { v.z } -> std::convertible_to<float>;
};
template <class T>
concept StreamMatrix = requires(T& m) {
    { m._11 } -> std::convertible_to<float>;
    { m._44 } -> std::convertible_to<float>;
};

class cssStream {
public:
    // Memory-only stream with a buffer of `capacity` bytes, closed.
    explicit cssStream(int capacity = 256);
    // As bOpen.
    cssStream(int flags, const char* fileName, const char* separators);
    ~cssStream();

    cssStream(const cssStream&) = delete;
    cssStream& operator=(const cssStream&) = delete;

    // Closes what the stream held (writing it when STREAM_SAVE was set), then
    // opens. With STREAM_LOAD and a name the whole file is read (false when it
    // cannot be); otherwise the stream starts empty. In the text form the
    // file's CR LF line ends are read as LF, and LF is written as CR LF.
    bool bOpen(int flags, const char* fileName, const char* separators);
    // Opens over a copy of `size` bytes held in memory (a received world
    // transfer, a test fixture) as if they had been read from a file.
    bool bOpenBuffer(int flags, const void* data, size_t size, const char* separators);
    // With STREAM_SAVE and a name, writes the data to the file (through a
    // temporary file renamed into place); then frees everything. False when
    // the file could not be written (reported as a warning).
    bool bClose();
    void vClose() { (void)bClose(); }
    // Frees everything without writing.
    void vFree();

    // 1 from the start, 2 from the end of the data, 4 from the cursor; the
    // cursor is clamped to 0..iLength.
    void vSeek(int offset, int mode);
    // Searches from the cursor; -1 when absent. With STREAM_FIND_AT_MATCH the
    // result is the match position (one less in the text form), otherwise the
    // position after the match plus one; STREAM_FIND_MOVE moves the cursor
    // there (clamped to the data).
    int iFind(const char* text, int flags);

    void vWriteBytes(const void* bytes, int count);
    // Writes iLength bytes of the buffer to an open file; false on a short write.
    bool bWriteBufferTo(FILE* file);
    void vWriteBufferTo(FILE* file) { (void)bWriteBufferTo(file); }

    // Every class calls these at the end of its save and load routines.
    void vSaveEnd() {}
    void vLoadEnd() {}

    // Writers.
    // Labels are mostly literal texts: their length is known where they are
    // written, and in the compact form one without a double quote (outside a
    // quoted text) leaves nothing at all.
    cssStream& operator<<(const char* text) {
        if (!text) return *this;
        if (iFlags != -1 && (iFlags & STREAM_COMPACT)) {
            if ((iFlags & STREAM_INQUOTE) || std::strchr(text, '"')) vWriteCompactText(text);
        } else {
            vPutBytes(text, std::strlen(text));
        }
        return *this;
    }
    cssStream& operator<<(int32_t value) {
        if (bCompactWriteRoom())
            vPutWord(static_cast<uint32_t>(value));
        else
            vWriteInt32(value);
        return *this;
    }
    cssStream& operator<<(uint32_t value) { return *this << static_cast<int32_t>(value); }
    cssStream& operator<<(int16_t value);
    cssStream& operator<<(uint16_t value);
    cssStream& operator<<(bool value) { return *this << static_cast<int32_t>(value ? 1 : 0); }
    cssStream& operator<<(char value) { return *this << static_cast<int32_t>(static_cast<unsigned char>(value)); }
    cssStream& operator<<(unsigned char value) { return *this << static_cast<int32_t>(value); }
    cssStream& operator<<(float value) {
        if (bCompactWriteRoom())
            vPutWord(std::bit_cast<uint32_t>(value));
        else
            vWriteFloat(value);
        return *this;
    }
    cssStream& operator<<(const cssObjectRef& ref);
    template <StreamVector V>
    cssStream& operator<<(const V& v) { vWriteVector(v.x, v.y, v.z); return *this; }
    template <StreamMatrix M>
    cssStream& operator<<(const M& m) {
        const float f[16] = {m._11, m._12, m._13, m._14, m._21, m._22, m._23, m._24,
                             m._31, m._32, m._33, m._34, m._41, m._42, m._43, m._44};
        vWriteMatrix(f);
        return *this;
    }
    template <StreamQuaternion Q>
    cssStream& operator<<(const Q& q) { vWriteQuaternion(q.w, q.x, q.y, q.z); return *this; }

    // A user-given text between double quotes. A double quote inside it would
    // end the text early when read back and shift every later value, so it is
    // written as a single quote.
    void vWriteQuoted(const char* text);

    // Readers.
    cssStream& operator>>(int32_t& value) {
        if (bCompactReadable(4)) {
            std::memcpy(&value, pcBuffer + iPos, 4);
            iPos += 4;
        } else {
            value = iReadInt32();
        }
        return *this;
    }
    cssStream& operator>>(uint32_t& value) {
        int32_t v;
        *this >> v;
        value = static_cast<uint32_t>(v);
        return *this;
    }
    cssStream& operator>>(int16_t& value);
    cssStream& operator>>(uint16_t& value);
    cssStream& operator>>(bool& value);
    cssStream& operator>>(char& value);
    cssStream& operator>>(unsigned char& value);
    cssStream& operator>>(float& value) {
        if (bCompactReadable(4)) {
            std::memcpy(&value, pcBuffer + iPos, 4);
            iPos += 4;
        } else {
            vReadFloat(value);
        }
        return *this;
    }
    cssStream& operator>>(cssObjectRef& ref);
    template <size_t N>
    cssStream& operator>>(char (&text)[N]) { bReadText(text, N); return *this; }
    template <StreamVector V>
    cssStream& operator>>(V& v) {
        float f[3];
        vReadFloats(f, 3);
        v.x = f[0]; v.y = f[1]; v.z = f[2];
        return *this;
    }
    template <StreamMatrix M>
    cssStream& operator>>(M& m) {
        float f[16];
        vReadFloats(f, 16);
        m._11 = f[0]; m._12 = f[1]; m._13 = f[2]; m._14 = f[3];
        m._21 = f[4]; m._22 = f[5]; m._23 = f[6]; m._24 = f[7];
        m._31 = f[8]; m._32 = f[9]; m._33 = f[10]; m._34 = f[11];
        m._41 = f[12]; m._42 = f[13]; m._43 = f[14]; m._44 = f[15];
        return *this;
    }
    template <StreamQuaternion Q>
    cssStream& operator>>(Q& q) {
        float f[4];
        vReadFloats(f, 4);
        q.w = f[0]; q.x = f[1]; q.y = f[2]; q.z = f[3];
        return *this;
    }

    // Reads a text into `text` (capacity bytes, always terminated). A text
    // longer than the buffer, or one without its terminator, fails the stream
    // and leaves an empty text. A null buffer reads nothing.
    bool bReadText(char* text, size_t capacity);
    // As bReadText, but a text longer than its place keeps its first
    // capacity - 1 bytes (the rest is passed over) instead of failing.
    bool bReadTextCut(char* text, size_t capacity);

    // The shapes behind the template operators.
    void vWriteVector(float x, float y, float z);
    void vWriteMatrix(const float m[16]);
    void vWriteQuaternion(float w, float x, float y, float z);
    void vReadFloats(float* out, int count);

    // Failure state of the reads.
    bool bFailed() const { return bFail; }
    void vClearFailure() {
        bFail = false;
        acFailure[0] = 0;
    }
    // A reader that refuses what it read (a bad count, a record out of step,
    // an unknown name) marks the stream failed, so that the loaders around it
    // stop as they do on a short read and the file is refused. Better, it
    // says what it refused with vFail.
    void vSetFailed() {
        if (!bFail) vFail("a value was refused");
    }
    // Fails the stream at the cursor, naming the cause (printf style). The
    // first cause stays: a stream that has failed already keeps it.
    void vFail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Adds what was being read when the stream failed (a field, a record, a
    // body) to the failure; nothing while it has not failed.
    void vNoteFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Why the reads failed and where: the first cause with the byte offset it
    // was met at (and its line in the text form), then what the loaders
    // around it were reading ("a whole number was expected at line 12 (byte
    // 301), field iOwner, body 3"). Empty while nothing failed.
    const char* pcFailure() const { return acFailure; }
    // True when nothing follows the cursor but separators (text form) or the
    // closing zero byte (compact form); otherwise the stream fails, naming
    // where the trailing data begins.
    bool bExpectEnd();
    // Set when a write could not get memory (or passed 1 GB): the data is
    // incomplete and bClose refuses to write it over the file.
    bool bWriteFailed() const { return bWriteFail; }

    bool bIsCompact() const { return iFlags != -1 && (iFlags & STREAM_COMPACT) != 0; }
    int iGetLength() const { return iLength; }
    int iGetPos() const { return iPos; }
    const char* pcGetData() const { return pcBuffer; }
    const char* pcGetFileName() const { return pcFileName; }
    int iGetFlags() const { return iFlags; }

    // The float text form: seven significant digits, "100.", "5.e-002",
    // "1234567"; a value that seven digits do not give back takes eight or
    // nine ("0.33333334"), so the reader gets every bit back. `out` needs 24
    // bytes; returns the length.
    static int iFormatFloat(float value, char* out);

    const char* pcSeparators = nullptr;
    int iFlags = -1;
    char* pcFileName = nullptr;
    int iLength = 0;
    int iPos = 0;
    int iCapacity = 0;
    char* pcBuffer = nullptr;

private:
    bool bReadTextBounded(char* text, size_t capacity, bool cut);
    // The compact form's 4-byte values go straight into and out of the
    // buffer while it has room for them (numbers keep 256 bytes free, as
    // bMakeNumberRoom does) or holds them; everything else takes the
    // routines below.
    bool bCompactWriteRoom() const {
        return iFlags != -1 && (iFlags & STREAM_COMPACT) && pcBuffer && !bWriteFail && iCapacity - iPos >= 256;
    }
    // A 4-byte value where at least 256 bytes are free.
    void vPutWord(uint32_t value) {
        std::memcpy(pcBuffer + iPos, &value, 4);  // little-endian, as the compact form is
        iPos += 4;
        pcBuffer[iPos] = 0;
        iLength = iPos + 1;
    }
    bool bCompactReadable(int n) const {
        return iFlags != -1 && (iFlags & STREAM_COMPACT) && !bFail && pcBuffer && iPos >= 0 && iLength - iPos >= n;
    }
    void vWriteInt32(int32_t value);
    void vWriteFloat(float value);
    void vReadFloat(float& value);
    void vPutBytes(const char* bytes, size_t count) {
        if (pcBuffer && !bWriteFail && static_cast<int64_t>(iCapacity) - iPos > static_cast<int64_t>(count)) {
            std::memcpy(pcBuffer + iPos, bytes, count);
            iPos += static_cast<int>(count);
            pcBuffer[iPos] = 0;
            iLength = iPos + 1;
        } else {
            vPutRaw(bytes, static_cast<int>(count));
        }
    }
    void vNewBuffer(int capacity);
    void vReleaseBuffer();
    bool bLoadFile(const char* fileName, bool text);
    bool bGrowTo(int64_t capacity, int64_t needed);
    bool bMakeRoom(int n);
    bool bMakeNumberRoom();
    void vPutRaw(const void* bytes, int count);
    void vWriteCompactText(const char* text);
    void vWriteFloatText(float value);
    bool bSkipToValue();
    bool bTakeRaw(void* out, int count);
    bool bTake4(uint32_t& value);
    bool bParseInt(int64_t& value);
    bool bParseFloat(float& value);
    void vSkipToSeparator();
    bool bIsSeparator(char c) const;
    int32_t iReadInt32();

    bool bInQuote() const;
    void vSetQuote(bool on);

    // Fails at `offset` with the cause (the first cause stays).
    void vFailAt(int offset, const char* what);

    bool bFail = false;
    char acFailure[320] = {};
    bool bQuoteClosed = false;
    bool bWriteFail = false;
    size_t uMapped = 0;  // bytes mapped for a large buffer; 0 when on the heap
};

// --- Version checks ------------------------------------------------------------

// The shared "warned" flag: set by the first warning, cleared by the scenario
// and movie-script loaders when they finish, so the warning shows at most once
// per load.
extern bool bSaveOutOfSyncWarned;


// "Save Game out of Synch, should be resaved" (title "Warning?"), once per load,
// only in a window and never while a movie script plays.
void vWarnSaveOutOfSync();
// Reads nothing: calls vWarnSaveOutOfSync when a saved version differs from
// the current one; true when they are equal.
bool bCheckSaveVersion(int savedVersion, int currentVersion);
