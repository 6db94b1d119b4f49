// Byte buffer and reader: player commands and network messages are written
// into a growable buffer and read back from a block of bytes. Values use the
// machine's (little-endian) byte order and their in-memory size; texts carry
// their terminating zero byte. Neither adds framing of its own.
//
// The reader is bounded: a read past the end of the block, an unterminated
// text or one longer than the destination fails the reader (bFailed), gives
// zeros / an empty text, and never reads outside the block. Code that handles
// a received message tests bFailed() and drops the message.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "byte buffers are little-endian");

class cssByteBuffer {
public:
    cssByteBuffer(int capacity, int growStep);
    ~cssByteBuffer();

    cssByteBuffer(const cssByteBuffer&) = delete;
    cssByteBuffer& operator=(const cssByteBuffer&) = delete;

    // Copies `count` bytes at the position, advances it and raises iSize to it;
    // returns the new position. When memory runs out nothing is written, the
    // buffer is marked failed and the position returned unchanged.
    int iWrite(const void* bytes, int count);
    // Makes room for `count` more bytes at the position.
    void vReserve(int count);

    template <class T>
    int iWriteValue(const T& value) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>, "plain values only");
        return iWrite(&value, static_cast<int>(sizeof(T)));
    }
    // The text with its zero byte.
    int iWriteString(const char* text) { return iWrite(text ? text : "", static_cast<int>(std::strlen(text ? text : "")) + 1); }

    void vSetPos(int pos) { iPos = pos < 0 ? 0 : (pos > iSize ? iSize : pos); }
    bool bFailed() const { return bFail; }

    unsigned char* pData = nullptr;
    int iCapacity = 0;
    int iGrowStep = 0;
    int iSize = 0;
    int iPos = 0;

private:
    bool bMakeRoom(int count);
    bool bFail = false;
};

class cssByteReader {
public:
    cssByteReader(const void* block, int size);
    // Reads the buffer's data up to its iSize.
    explicit cssByteReader(const cssByteBuffer& buffer);
    ~cssByteReader() {}

    // Moves the read position; outside 0..iSize it fails the reader.
    void vSetPos(int offset);
    // Copies `count` bytes and advances; when fewer are left the destination is
    // zero-filled, the reader fails and null is returned.
    void* pRead(void* destination, int count);
    // Copies the zero-terminated text at the position, terminator included, into
    // `destination` (capacity bytes) and advances past the terminator.
    bool bReadString(char* destination, size_t capacity);
    template <size_t N>
    void vReadString(char (&destination)[N]) { bReadString(destination, N); }

    template <class T>
    T tRead() {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>, "plain values only");
        T value{};
        pRead(&value, static_cast<int>(sizeof(T)));
        return value;
    }

    int iRemaining() const { return iSize - iPos; }
    bool bFailed() const { return bFail; }

    const unsigned char* pData = nullptr;
    int iSize = 0;
    int iPos = 0;

private:
    bool bFail = false;
};
