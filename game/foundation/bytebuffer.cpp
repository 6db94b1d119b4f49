/*
 * Grows a heap block as bytes are copied in at a position, and walks a block of bytes with bounds
 * checks. A write passes through bMakeRoom before it copies, so the growth rules live in one
 * place. The reader borrows its memory and owns nothing: the block must outlive it, and a buffer
 * must not grow while a reader is on it. The failure flags are set but never cleared, so a caller
 * can make many reads and test once at the end.
 */
#include "game/foundation/bytebuffer.h"

#include "game/foundation/qelerror.h"

#include <cstdlib>

// --- cssByteBuffer -------------------------------------------------------------------

cssByteBuffer::cssByteBuffer(int capacity, int growStep) : iGrowStep(growStep < 1 ? 1 : growStep) {
    if (capacity < 0) capacity = 0;
    // At least one byte is requested because malloc(0) may return null, which would look like
    // running out of memory.
    pData = static_cast<unsigned char*>(std::malloc(capacity > 0 ? static_cast<size_t>(capacity) : 1));
    if (!pData) {
        FatalError("bytebuffer", __LINE__, ERR_MEMORY, 0, "cssByteBuffer: %d bytes", capacity);
        bFail = true;
        capacity = 0;
    }
    iCapacity = capacity;
}

cssByteBuffer::~cssByteBuffer() { std::free(pData); }

// Growth adds the larger of count and iGrowStep to the capacity: with capacity 129, position 4 and
// step 128, a write of 200 needs 204 and gets 129 + 200 = 329. The sums use 64 bits so they cannot
// wrap before the INT32_MAX test.
bool cssByteBuffer::bMakeRoom(int count) {
    if (count < 0) return false;
    int64_t need = static_cast<int64_t>(iPos) + count;
    if (need <= iCapacity) return true;
    int grow = count > iGrowStep ? count : iGrowStep;
    int64_t capacity = static_cast<int64_t>(iCapacity) + grow;
    if (capacity < need) capacity = need;  // the position may stand past the capacity
    if (capacity > INT32_MAX) {
        bFail = true;
        return false;
    }
    // realloc may move the block, and on failure leaves the old one intact, so pData is replaced
    // only after the null check.
    void* grown = std::realloc(pData, static_cast<size_t>(capacity));
    if (!grown) {
        FatalError("bytebuffer", __LINE__, ERR_MEMORY, 0, "cssByteBuffer: %lld bytes", static_cast<long long>(capacity));
        bFail = true;
        return false;
    }
    pData = static_cast<unsigned char*>(grown);
    iCapacity = static_cast<int>(capacity);
    return true;
}

int cssByteBuffer::iWrite(const void* bytes, int count) {
    if (count <= 0 || !bytes) return iPos;
    if (!bMakeRoom(count)) return iPos;
    std::memcpy(pData + iPos, bytes, static_cast<size_t>(count));
    iPos += count;
    if (iPos > iSize) iSize = iPos;
    return iPos;
}

void cssByteBuffer::vReserve(int count) { bMakeRoom(count); }

// --- cssByteReader -------------------------------------------------------------------

cssByteReader::cssByteReader(const void* block, int size)
    : pData(static_cast<const unsigned char*>(block)), iSize(block && size > 0 ? size : 0) {}

cssByteReader::cssByteReader(const cssByteBuffer& buffer) : pData(buffer.pData), iSize(buffer.iSize) {}

void cssByteReader::vSetPos(int offset) {
    if (offset < 0 || offset > iSize) {
        bFail = true;
        iPos = iSize;
        return;
    }
    iPos = offset;
}

void* cssByteReader::pRead(void* destination, int count) {
    if (!destination || count < 0) {
        bFail = true;
        return nullptr;
    }
    // Subtracting from iSize avoids the overflow that iPos + count could have.
    if (bFail || count > iSize - iPos) {
        std::memset(destination, 0, static_cast<size_t>(count));
        bFail = true;
        iPos = iSize;
        return nullptr;
    }
    if (count) std::memcpy(destination, pData + iPos, static_cast<size_t>(count));
    iPos += count;
    return destination;
}

bool cssByteReader::bReadString(char* destination, size_t capacity) {
    if (!destination || capacity == 0) {
        bFail = true;
        return false;
    }
    destination[0] = 0;
    if (bFail || iPos >= iSize) {
        bFail = true;
        return false;
    }
    const void* zero = std::memchr(pData + iPos, 0, static_cast<size_t>(iSize - iPos));
    if (!zero) {
        bFail = true;
        iPos = iSize;
        return false;
    }
    size_t length = static_cast<size_t>(static_cast<const unsigned char*>(zero) - (pData + iPos));
    // The terminator counts too: "abc" needs 4 bytes, so a capacity of 3 fails.
    if (length + 1 > capacity) {
        bFail = true;
        iPos = iSize;
        return false;
    }
    std::memcpy(destination, pData + iPos, length + 1);
    iPos += static_cast<int>(length) + 1;
    return true;
}
