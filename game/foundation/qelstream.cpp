#include "game/foundation/qelstream.h"

#include "game/foundation/host.h"

#include "game/foundation/qelerror.h"
#include "platform/base/byteorder.h"
#include "platform/fs/fs.h"

#include <sys/mman.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "stream values are 4 bytes");
static_assert(std::endian::native == std::endian::little, "the compact form is little-endian");

const char* const STREAM_SEPARATORS = " \t\r\n";

bool bSaveOutOfSyncWarned = false;

namespace {

// Streams are addressed with 32-bit positions; a file larger than this is
// refused rather than wrapped.
constexpr size_t kMaxStreamBytes = size_t(1) << 30;

char* copyName(const char* name) {
    if (!name) return nullptr;
    size_t n = std::strlen(name);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, name, n + 1);
    return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Large stream buffers (whole saved worlds) are mapped directly, grown with
// mremap (no copy) and backed by huge pages where the system allows it: far
// fewer page faults while a world is written or loaded.
constexpr size_t kMapThreshold = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

size_t mappedSize(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// The largest mapped buffer a stream gave back is kept for the next large
// stream: memory touched for the first time costs a fault and a cleared page
// per page, memory taken again costs nothing, and a world is saved or loaded
// again and again. Its pages are offered back to the system while it waits,
// so keeping it holds nothing the system wants.
struct SpareBuffer {
    std::mutex lock;
    char* data = nullptr;
    size_t mapped = 0;
};
SpareBuffer s_spare;

// Buffers from this size on take the spare when it is large enough.
constexpr size_t kSpareThreshold = size_t(64) << 10;

char* takeSpare(size_t bytes, size_t& mapped) {
    if (bytes < kSpareThreshold) return nullptr;
    std::lock_guard<std::mutex> hold(s_spare.lock);
    if (!s_spare.data || s_spare.mapped < bytes) return nullptr;
    char* p = s_spare.data;
    mapped = s_spare.mapped;
    s_spare.data = nullptr;
    s_spare.mapped = 0;
    return p;
}

void giveBack(char* data, size_t mapped) {
#ifdef MADV_FREE
    ::madvise(data, mapped, MADV_FREE);
#endif
    {
        std::lock_guard<std::mutex> hold(s_spare.lock);
        if (!s_spare.data || s_spare.mapped < mapped) {
            std::swap(data, s_spare.data);
            std::swap(mapped, s_spare.mapped);
        }
    }
    if (data) ::munmap(data, mapped);
}

// A new mapping (callers try the spare first).
char* mapBuffer(size_t bytes, size_t& mapped) {
    size_t n = mappedSize(bytes);
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(p, n, MADV_HUGEPAGE);
#endif
    mapped = n;
    return static_cast<char*>(p);
}

// Blocks in which the text form is converted on its way from and to the file.
constexpr size_t kTextBlock = size_t(64) << 10;

}  // namespace

// --- Life cycle --------------------------------------------------------------------

cssStream::cssStream(int capacity) {
    vNewBuffer(capacity < 0 ? 0 : capacity);
}

cssStream::cssStream(int flags, const char* fileName, const char* separators) {
    bOpen(flags, fileName, separators);
}

cssStream::~cssStream() { bClose(); }

void cssStream::vNewBuffer(int capacity) {
    vReleaseBuffer();
    // One byte more than the capacity, so the data is always followed by a
    // zero byte.
    size_t bytes = static_cast<size_t>(capacity) + 1;
    pcBuffer = takeSpare(bytes, uMapped);
    if (!pcBuffer)
        pcBuffer = bytes >= kMapThreshold ? mapBuffer(bytes, uMapped) : static_cast<char*>(std::calloc(bytes, 1));
    if (pcBuffer) pcBuffer[0] = 0;
    if (!pcBuffer) {
        FatalError("qelstream", __LINE__, ERR_MEMORY, 0, "cssStream: cannot allocate %d bytes", capacity);
        capacity = 0;
        pcBuffer = static_cast<char*>(std::calloc(1, 1));
    }
    iCapacity = capacity;
    iLength = 0;
    iPos = 0;
}

bool cssStream::bOpen(int flags, const char* fileName, const char* separators) {
    bClose();
    pcSeparators = separators;
    pcFileName = copyName(fileName);
    iFlags = flags & ~STREAM_INQUOTE;
    vClearFailure();
    if ((flags & STREAM_LOAD) && fileName) {
        if (!bLoadFile(fileName, (flags & STREAM_COMPACT) == 0)) {
            vNewBuffer(256);
            return false;
        }
        return true;
    }
    vNewBuffer(256);
    return true;
}

bool cssStream::bLoadFile(const char* fileName, bool text) {
    FILE* f = qel::fs::open(fileName, "rb");
    if (!f) return false;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || static_cast<unsigned long>(size) > kMaxStreamBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    vNewBuffer(static_cast<int>(size));
    if (iCapacity != size) {  // no memory for it
        std::fclose(f);
        return false;
    }
    size_t length = 0;
    bool ok;
    if (!text) {
        length = size ? std::fread(pcBuffer, 1, static_cast<size_t>(size), f) : 0;
        ok = length == static_cast<size_t>(size) && !std::ferror(f);
    } else {
        // Text form: read in blocks, CR LF line ends kept as LF (a lone CR
        // stays), straight into the buffer.
        std::unique_ptr<char[]> block(new (std::nothrow) char[kTextBlock]);
        size_t left = static_cast<size_t>(size);
        char* out = pcBuffer;
        bool crPending = false;  // the last block ended on a CR
        while (block && left > 0) {
            const size_t n = std::fread(block.get(), 1, left < kTextBlock ? left : kTextBlock, f);
            if (n == 0) break;
            left -= n;
            const char* from = block.get();
            const char* end = from + n;
            if (crPending && *from != '\n') *out++ = '\r';
            crPending = false;
            while (from < end) {
                const char* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(end - from)));
                const char* stop = cr ? cr : end;
                std::memcpy(out, from, static_cast<size_t>(stop - from));
                out += stop - from;
                if (!cr) break;
                if (cr + 1 == end)
                    crPending = true;
                else if (cr[1] != '\n')
                    *out++ = '\r';
                from = cr + 1;
            }
        }
        if (crPending) *out++ = '\r';
        ok = block && left == 0 && !std::ferror(f);
        length = static_cast<size_t>(out - pcBuffer);
    }
    std::fclose(f);
    if (!ok) return false;
    pcBuffer[length] = 0;
    iLength = static_cast<int>(length);
    iPos = 0;
    return true;
}

bool cssStream::bOpenBuffer(int flags, const void* data, size_t size, const char* separators) {
    bClose();
    pcSeparators = separators;
    iFlags = flags & ~(STREAM_INQUOTE | STREAM_SAVE);
    vClearFailure();
    if (size > kMaxStreamBytes || (size && !data)) {
        vNewBuffer(256);
        return false;
    }
    vNewBuffer(static_cast<int>(size));
    if (static_cast<size_t>(iCapacity) != size) return false;  // no memory for it
    if (size) std::memcpy(pcBuffer, data, size);
    pcBuffer[size] = 0;
    iLength = static_cast<int>(size);
    return true;
}

bool cssStream::bClose() {
    bool ok = true;
    if (iFlags != -1 && (iFlags & STREAM_SAVE) && pcFileName && bWriteFail) {
        // Part of the data was never written: keep the old file.
        WarningMessage("qelstream", __LINE__, ERR_WRITE, 0, "%s", pcFileName);
        ok = false;
    } else if (iFlags != -1 && (iFlags & STREAM_SAVE) && pcFileName && pcBuffer) {
        if (iFlags & STREAM_COMPACT) {
            ok = qel::fs::writeFileAtomic(pcFileName, pcBuffer, static_cast<size_t>(iLength));
        } else {
            // Text form: every LF is written as CR LF, converted block by
            // block on the way to the file.
            std::unique_ptr<char[]> block(new (std::nothrow) char[kTextBlock]);
            const char* data = pcBuffer;
            const size_t length = static_cast<size_t>(iLength);
            ok = block && qel::fs::writeFileAtomic(pcFileName, [&](qel::fs::FileSink& sink) {
                char* const first = block.get();
                char* out = first;
                // Room for the longest step: a whole line end.
                char* const full = first + kTextBlock - 2;
                const char* from = data;
                const char* end = data + length;
                while (from < end) {
                    const size_t room = static_cast<size_t>(full - out);
                    const size_t span = static_cast<size_t>(end - from) < room ? static_cast<size_t>(end - from) : room;
                    const char* nl = static_cast<const char*>(std::memchr(from, '\n', span));
                    const size_t n = static_cast<size_t>((nl ? nl : from + span) - from);
                    std::memcpy(out, from, n);
                    out += n;
                    from += n;
                    if (nl) {
                        *out++ = '\r';
                        *out++ = '\n';
                        ++from;
                    }
                    if (out >= full) {
                        if (!sink.put(first, static_cast<size_t>(out - first))) return false;
                        out = first;
                    }
                }
                return sink.put(first, static_cast<size_t>(out - first));
            });
        }
        if (!ok) WarningMessage("qelstream", __LINE__, ERR_WRITE, 0, "%s", pcFileName);
    }
    vFree();
    return ok;
}

void cssStream::vFree() {
    vReleaseBuffer();
    std::free(pcFileName);
    pcFileName = nullptr;
    iLength = 0;
    iPos = 0;
    iCapacity = 0;
    iFlags = -1;
    bQuoteClosed = false;
    bWriteFail = false;
}

void cssStream::vReleaseBuffer() {
    if (uMapped)
        giveBack(pcBuffer, uMapped);
    else
        std::free(pcBuffer);
    pcBuffer = nullptr;
    uMapped = 0;
}

// --- Quote state ---------------------------------------------------------------------

// Kept in the 0x1000 flag while the stream is open; a closed memory-only
// stream (flags -1) keeps it aside so that -1 is never turned into a form.
bool cssStream::bInQuote() const {
    return iFlags == -1 ? bQuoteClosed : (iFlags & STREAM_INQUOTE) != 0;
}

void cssStream::vSetQuote(bool on) {
    if (iFlags == -1)
        bQuoteClosed = on;
    else if (on)
        iFlags |= STREAM_INQUOTE;
    else
        iFlags &= ~STREAM_INQUOTE;
}

// --- Cursor --------------------------------------------------------------------------

void cssStream::vSeek(int offset, int mode) {
    int64_t base;
    switch (mode) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_END: base = iLength; break;
    case STREAM_SEEK_CUR: base = iPos; break;
    default: return;
    }
    int64_t pos = base + offset;
    if (pos < 0) pos = 0;
    if (pos > iLength) pos = iLength;
    iPos = static_cast<int>(pos);
}

int cssStream::iFind(const char* text, int flags) {
    if (!text || !pcBuffer) return -1;
    size_t n = std::strlen(text);
    if (n == 0 || iPos < 0 || iPos >= iLength) return -1;
    const char* begin = pcBuffer + iPos;
    const char* end = pcBuffer + iLength;
    const char* hit = nullptr;
    for (const char* p = begin; static_cast<size_t>(end - p) >= n; ++p) {
        if (*p == text[0] && std::memcmp(p, text, n) == 0) {
            hit = p;
            break;
        }
    }
    if (!hit) return -1;
    int pos = static_cast<int>(hit - pcBuffer);
    int result;
    if (flags & STREAM_FIND_AT_MATCH)
        result = bIsCompact() ? pos : pos - 1;
    else
        result = pos + static_cast<int>(n) + 1;
    if (flags & STREAM_FIND_MOVE) {
        // The cursor never leaves the data.
        iPos = result < 0 ? 0 : (result > iLength ? iLength : result);
    }
    return result;
}

// --- Writing -------------------------------------------------------------------------

bool cssStream::bGrowTo(int64_t wanted, int64_t needed) {
    // Positions are 32-bit: growth stops at 1 GB, and a stream that needs
    // more fails its writes (and its save) instead of wrapping.
    if (wanted > static_cast<int64_t>(kMaxStreamBytes)) wanted = static_cast<int64_t>(kMaxStreamBytes);
    if (wanted < needed) {
        if (!bWriteFail) WarningMessage("qelstream", __LINE__, ERR_MEMORY, 0, "cssStream: stream larger than 1 GB");
        bWriteFail = true;
        return false;
    }
    size_t bytes = static_cast<size_t>(wanted) + 1;
    char* grown = nullptr;
    if (uMapped && bytes <= uMapped) {
        grown = pcBuffer;  // the mapping holds it already
    } else if (uMapped) {
        size_t n = mappedSize(bytes);
        void* p = ::mremap(pcBuffer, uMapped, n, MREMAP_MAYMOVE);
        if (p != MAP_FAILED) {
            grown = static_cast<char*>(p);
            uMapped = n;
        }
    } else {
        size_t mapped = 0;
        // From the heap to a mapping: the spare once the buffer is large
        // enough for it, a new mapping from the mapping size on.
        grown = takeSpare(bytes, mapped);
        if (!grown && bytes >= kMapThreshold) grown = mapBuffer(bytes, mapped);
        if (grown) {
            std::memcpy(grown, pcBuffer, static_cast<size_t>(iCapacity) + 1);
            std::free(pcBuffer);
            uMapped = mapped;
        } else if (bytes < kMapThreshold) {
            grown = static_cast<char*>(std::realloc(pcBuffer, bytes));
        }
    }
    if (!grown) {
        if (!bWriteFail)
            FatalError("qelstream", __LINE__, ERR_MEMORY, 0, "cssStream: cannot grow to %lld bytes",
                       static_cast<long long>(wanted));
        bWriteFail = true;
        return false;
    }
    pcBuffer = grown;
    iCapacity = static_cast<int>(wanted);
    return true;
}

bool cssStream::bMakeRoom(int n) {
    if (!pcBuffer) vNewBuffer(256);
    if (!pcBuffer || bWriteFail) return false;
    if (iCapacity - iPos >= n) return true;
    return bGrowTo(static_cast<int64_t>(n) + 2 * static_cast<int64_t>(iCapacity), static_cast<int64_t>(iPos) + n);
}

bool cssStream::bMakeNumberRoom() {
    if (!pcBuffer) vNewBuffer(256);
    if (!pcBuffer || bWriteFail) return false;
    if (iCapacity - iPos >= 256) return true;
    // Numbers grow the buffer to twice its size plus 256.
    return bGrowTo(2 * static_cast<int64_t>(iCapacity) + 256, static_cast<int64_t>(iPos) + 256);
}

void cssStream::vPutRaw(const void* bytes, int count) {
    if (!bMakeRoom(count + 1)) return;
    std::memcpy(pcBuffer + iPos, bytes, static_cast<size_t>(count));
    iPos += count;
    pcBuffer[iPos] = 0;
    iLength = iPos + 1;
}

void cssStream::vWriteBytes(const void* bytes, int count) {
    if (count <= 0 || !bytes) return;
    vPutRaw(bytes, count);
}

bool cssStream::bWriteBufferTo(FILE* file) {
    if (!file || !pcBuffer) return false;
    return std::fwrite(pcBuffer, 1, static_cast<size_t>(iLength), file) == static_cast<size_t>(iLength);
}

namespace {

// The first double quote of a text, or its end.
const char* quoteOrEnd(const char* s) {
    while (*s && *s != '"') ++s;
    return s;
}

}  // namespace

void cssStream::vWriteCompactText(const char* text) {
    // Only what stands between double quotes is kept; the quote state carries
    // across calls. A quoted text is stored once, with one zero byte: parts of
    // it written by several calls continue each other (the cursor waits on the
    // zero byte until the closing quote).
    const char* s = text;
    while (*s) {
        const char* q = quoteOrEnd(s);
        if (!bInQuote()) {
            if (!*q) return;
            vSetQuote(true);
            s = q + 1;
            continue;
        }
        vPutRaw(s, static_cast<int>(q - s));
        if (!*q) return;
        // The zero byte after the copied part ends the text.
        if (bMakeRoom(2)) {
            ++iPos;
            pcBuffer[iPos] = 0;
            iLength = iPos + 1;
        }
        vSetQuote(false);
        s = q + 1;
    }
}

void cssStream::vWriteQuoted(const char* text) {
    // Written in pieces of a small block, each double quote made a single one.
    *this << "\"";
    char piece[128];
    for (const char* from = text ? text : ""; *from;) {
        size_t n = 0;
        for (; *from && n + 1 < sizeof piece; ++from) piece[n++] = *from == '"' ? '\'' : *from;
        piece[n] = 0;
        *this << piece;
    }
    *this << "\"";
}

void cssStream::vWriteInt32(int32_t value) {
    if (!bMakeNumberRoom()) return;
    if (bIsCompact()) {
        vPutWord(static_cast<uint32_t>(value));
        return;
    }
    char text[16];
    char* p = text + sizeof(text);
    uint32_t mag = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--p = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (value < 0) *--p = '-';
    vPutRaw(p, static_cast<int>(text + sizeof(text) - p));
}

cssStream& cssStream::operator<<(int16_t value) {
    if (!bIsCompact()) return *this << static_cast<int32_t>(value);
    if (!bMakeNumberRoom()) return *this;
    unsigned char b[2];
    qel::writeLE16(b, static_cast<uint16_t>(value));
    vPutRaw(b, 2);
    return *this;
}

cssStream& cssStream::operator<<(uint16_t value) {
    if (!bIsCompact()) return *this << static_cast<int32_t>(value);
    return *this << static_cast<int16_t>(value);
}

namespace {

// Powers of ten, every one exact: in double up to 1e22, in float up to 1e10.
const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The significant digits of |value|, seven to nine of them, correctly rounded
// (ties to even), each count with the decimal exponent of its first digit.
// For 0.01 <= |value| < 1e7 the value scaled to nine digits is exact in
// double (a 24-bit mantissa times at most 5^10), and fewer digits are rounded
// from it in integers; other magnitudes go through the C library, whose
// conversion is exact and rounds ties to even as well.
class SignificantDigits {
public:
    explicit SignificantDigits(float value) : d(std::fabs(static_cast<double>(value))) {
        bExact = d >= 0.01 && d < 1e7;
        if (!bExact) return;
        if (d >= 1.0) {
            e = 6;
            while (d < kPow10[e]) --e;
        } else {
            e = d >= 0.1 ? -1 : -2;
        }
        const double scaled = d * kPow10[8 - e];
        const double floored = std::floor(scaled);
        whole = static_cast<uint64_t>(floored);
        frac = scaled - floored;
    }

    // The first `count` digits as one integer and the exponent of the first.
    void vGet(int count, uint64_t& digits, int& exponent) const {
        if (!bExact) {
            vFromLibrary(count, digits, exponent);
            return;
        }
        // Divisions by constants: the scaled value is below 10^9.
        const uint32_t all = static_cast<uint32_t>(whole);
        uint32_t r = all, rest = 0, half = 0;
        if (count == 8) {
            r = all / 10;
            rest = all % 10;
            half = 5;
        } else if (count == 7) {
            r = all / 100;
            rest = all % 100;
            half = 50;
        }
        const bool up = half == 0 ? frac > 0.5 || (frac == 0.5 && (r & 1))
                                  : rest > half || (rest == half && (frac > 0.0 || (r & 1)));
        r += up;
        exponent = e;
        if (r >= static_cast<uint32_t>(kPow10[count])) {
            r /= 10;
            ++exponent;
        }
        digits = r;
    }

private:
    void vFromLibrary(int count, uint64_t& digits, int& exponent) const {
        char sci[48];
        std::snprintf(sci, sizeof(sci), "%.*e", count - 1, d);
        const char* p = sci;
        uint64_t r = 0;
        int nd = 0;
        for (; *p && *p != 'e'; ++p) {
            if (isDigit(*p) && nd < count) {
                r = r * 10 + static_cast<uint64_t>(*p - '0');
                ++nd;
            }
        }
        digits = r;
        exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
    }

    double d;
    bool bExact = false;
    int e = 0;           // decimal exponent of the first digit before rounding
    uint64_t whole = 0;  // |value| scaled to nine digits: integer part
    double frac = 0.0;   // and the rest
};

// The longest the C library's conversion is given: the reader hands it at
// most this many characters of a number.
constexpr int kFloatTextMax = 63;

// The float nearest to mantissa * 10^exponent, where the correct rounding is
// plain: a mantissa of at most 2^24 scaled by an exact power of ten in float
// arithmetic, or of at most 2^53 in double arithmetic when the double does not
// fall exactly halfway between two floats (only then could rounding twice
// differ from rounding once). False when the C library must convert it.
bool bQuickScaled(uint64_t mantissa, int exponent, float& out) {
    if (mantissa == 0) {
        out = 0.0f;
        return true;
    }
    if (mantissa <= (uint64_t(1) << 24) && exponent >= -10 && exponent <= 10) {
        const float m = static_cast<float>(mantissa);
        out = exponent >= 0 ? m * kPow10f[exponent] : m / kPow10f[-exponent];
        return true;
    }
    if (mantissa <= (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
        const double m = static_cast<double>(mantissa);
        const double q = exponent >= 0 ? m * kPow10[exponent] : m / kPow10[-exponent];
        if (!(q >= static_cast<double>(FLT_MIN) && q < static_cast<double>(FLT_MAX))) return false;
        if ((std::bit_cast<uint64_t>(q) & 0x1FFFFFFFu) == 0x10000000u) return false;
        out = static_cast<float>(q);
        return true;
    }
    return false;
}

// Reads the decimal number at the start of [p, end) as the C library's strtof
// reads the longest number there, for the forms the stream writes and values
// bQuickScaled converts. Returns the characters read, 0 when there is no
// number, -1 when the library must convert it.
int iQuickFloat(const char* p, const char* end, float& out) {
    const char* s = p;
    const bool negative = s < end && *s == '-';
    if (s < end && (*s == '-' || *s == '+')) ++s;
    uint64_t mantissa = 0;
    int significant = 0, digits = 0, fraction = 0;
    bool inFraction = false;
    for (; s < end; ++s) {
        const char c = *s;
        if (c == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (!isDigit(c)) break;
        if ((mantissa != 0 || c != '0') && ++significant > 19) return -1;
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        ++digits;
        fraction += inFraction;
    }
    if (digits == 0) return 0;
    int exponent = 0;
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char* t = s + 1;
        const bool down = t < end && *t == '-';
        if (t < end && (*t == '+' || *t == '-')) ++t;
        if (t < end && isDigit(*t)) {
            for (; t < end && isDigit(*t); ++t)
                if (exponent < 10000) exponent = exponent * 10 + (*t - '0');
            if (down) exponent = -exponent;
            s = t;
        }
    }
    const int used = static_cast<int>(s - p);
    float v;
    if (used >= kFloatTextMax || !bQuickScaled(mantissa, exponent - fraction, v)) return -1;
    out = negative ? -v : v;
    return used;
}

// The game's layout of a float of `count` significant digits: the exponent
// form below 0.1 or from 10^7 on, else the fixed form; trailing zeros after
// the point go, the point stays, except after seven digits before it.
int formatDigits(float value, int count, uint64_t significant, int exponent, char* out) {
    char digits[9];
    for (int i = count - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + significant % 10);
        significant /= 10;
    }
    char* o = out;
    if (std::signbit(value)) *o++ = '-';
    if (value == 0.0f) exponent = -1;  // 0 is "0."
    const int lastDigit = count - 1;
    if (exponent < -1 || exponent >= 7) {
        // d.dddddde+ddd
        *o++ = digits[0];
        *o++ = '.';
        int last = lastDigit;
        while (last >= 1 && digits[last] == '0') --last;
        for (int i = 1; i <= last; ++i) *o++ = digits[i];
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        int e = exponent < 0 ? -exponent : exponent;
        *o++ = static_cast<char>('0' + (e / 100) % 10);
        *o++ = static_cast<char>('0' + (e / 10) % 10);
        *o++ = static_cast<char>('0' + e % 10);
        *o = 0;
        return static_cast<int>(o - out);
    }
    int before = exponent + 1;  // digits before the point: 0 .. 7
    if (before == 0) {
        *o++ = '0';
        *o++ = '.';
        int last = lastDigit;
        while (last >= 0 && digits[last] == '0') --last;
        for (int i = 0; i <= last; ++i) *o++ = digits[i];
    } else {
        for (int i = 0; i < before; ++i) *o++ = digits[i];
        int last = lastDigit;
        while (last >= before && digits[last] == '0') --last;
        if (before < 7 || last >= before) {
            *o++ = '.';
            for (int i = before; i <= last; ++i) *o++ = digits[i];
        }
    }
    *o = 0;
    return static_cast<int>(o - out);
}

}  // namespace

int cssStream::iFormatFloat(float value, char* out) {
    // A value the reader could not take back ("nan", "inf") would shift every
    // later value: NaN is written as 0, infinities as the largest float.
    if (std::isnan(value)) value = 0.0f;
    if (std::isinf(value)) value = std::copysign(FLT_MAX, value);
    // Seven significant digits; a value they do not give back exactly takes
    // the fewest more (nine always do), so a text save loses nothing.
    const float magnitude = std::fabs(value);
    const SignificantDigits significant(value);
    uint64_t digits = 0;
    int exponent = 0;
    int count = 7;
    for (;; ++count) {
        significant.vGet(count, digits, exponent);
        if (count == 9) break;
        float back;
        if (!bQuickScaled(digits, exponent - (count - 1), back)) {
            formatDigits(value, count, digits, exponent, out);
            back = std::fabs(std::strtof(out, nullptr));
        }
        if (std::memcmp(&back, &magnitude, sizeof magnitude) == 0) break;
    }
    return formatDigits(value, count, digits, exponent, out);
}

void cssStream::vWriteFloatText(float value) {
    char text[32];
    int n = iFormatFloat(value, text);
    vPutRaw(text, n);
}

void cssStream::vWriteFloat(float value) {
    if (!bMakeNumberRoom()) return;
    if (bIsCompact())
        vPutWord(std::bit_cast<uint32_t>(value));
    else
        vWriteFloatText(value);
}

cssStream& cssStream::operator<<(const cssObjectRef& ref) {
    if (bIsCompact()) return *this << ref.iType << ref.iId;
    return *this << " [ Type: " << ref.iType << " Id: " << ref.iId << " ] ";
}

void cssStream::vWriteVector(float x, float y, float z) {
    if (bIsCompact()) {
        *this << x << y << z;
        return;
    }
    *this << " ( " << x << " , " << y << " , " << z << " ) ";
}

void cssStream::vWriteMatrix(const float m[16]) {
    if (bIsCompact()) {
        for (int i = 0; i < 16; ++i) *this << m[i];
        return;
    }
    *this << "\n matrix: ";
    for (int row = 0; row < 4; ++row) {
        if (row) *this << "\n         ";
        for (int col = 0; col < 4; ++col) {
            if (col) *this << " ";
            *this << m[row * 4 + col];
        }
    }
}

void cssStream::vWriteQuaternion(float w, float x, float y, float z) {
    if (bIsCompact()) {
        *this << w << x << y << z;
        return;
    }
    *this << " W: " << w << " X: " << x << " Y: " << y << " Z: " << z;
}

// --- Reading -------------------------------------------------------------------------

bool cssStream::bIsSeparator(char c) const {
    if (!pcSeparators || pcSeparators == STREAM_SEPARATORS) return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    const char* seps = pcSeparators;
    return c != 0 && std::strchr(seps, c) != nullptr;
}

namespace {

// What the text reader looks for, byte by byte: where a value starts (a digit,
// a minus sign or a double quote) and the separators every stream is opened
// with.
struct TextClass {
    bool bValueStart = false;
    bool bSeparator = false;
};
struct TextClasses {
    TextClass of[256];
    constexpr TextClasses() {
        for (int c = '0'; c <= '9'; ++c) of[c].bValueStart = true;
        of[static_cast<unsigned char>('-')].bValueStart = true;
        of[static_cast<unsigned char>('"')].bValueStart = true;
        for (char c : {' ', '\t', '\r', '\n'}) of[static_cast<unsigned char>(c)].bSeparator = true;
    }
    const TextClass& operator[](unsigned char c) const { return of[c]; }
};
constexpr TextClasses kTextClass;

}  // namespace

bool cssStream::bSkipToValue() {
    // Text form: move to the next digit, double quote or minus sign; a double
    // quote opens a quoted text.
    if (!pcBuffer || iPos < 0 || iPos > iLength) {
        vFailAt(iPos, "the read went outside the data");
        return false;
    }
    if (bInQuote()) return iPos < iLength;
    const char* p = pcBuffer + iPos;
    const char* const end = pcBuffer + iLength;
    while (p < end && !kTextClass[static_cast<unsigned char>(*p)].bValueStart) ++p;
    iPos = static_cast<int>(p - pcBuffer);
    if (p == end) return false;
    if (*p == '"') {
        vSetQuote(true);
        ++iPos;
    }
    return true;
}

bool cssStream::bTakeRaw(void* out, int count) {
    if (bFail || !pcBuffer || iPos < 0 || count > iLength - iPos) {
        vFailAt(iPos, "the data ends before the value");
        std::memset(out, 0, static_cast<size_t>(count));
        if (pcBuffer && iPos < iLength) iPos = iLength;
        return false;
    }
    std::memcpy(out, pcBuffer + iPos, static_cast<size_t>(count));
    iPos += count;
    return true;
}

void cssStream::vSkipToSeparator() {
    if (pcSeparators && pcSeparators != STREAM_SEPARATORS) {
        while (iPos < iLength && !bIsSeparator(pcBuffer[iPos])) ++iPos;
        return;
    }
    const char* p = pcBuffer + iPos;
    const char* const end = pcBuffer + iLength;
    while (p < end && !kTextClass[static_cast<unsigned char>(*p)].bSeparator) ++p;
    iPos = static_cast<int>(p - pcBuffer);
}

bool cssStream::bParseInt(int64_t& value) {
    value = 0;
    const int from = iPos;
    if (bFail || !bSkipToValue()) {
        vFailAt(from, "the data ends where a whole number was expected");
        return false;
    }
    int p = iPos;
    bool negative = false;
    if (p < iLength && pcBuffer[p] == '-') {
        negative = true;
        ++p;
    }
    int start = p;
    int64_t v = 0;
    while (p < iLength && isDigit(pcBuffer[p])) {
        v = v * 10 + (pcBuffer[p] - '0');
        if (v > 0x80000000LL) {
            vFailAt(iPos, "the whole number is too large");
            iPos = iLength;
            return false;
        }
        ++p;
    }
    if (p == start) {
        vFailAt(iPos, "a whole number was expected");
        iPos = p;
        vSkipToSeparator();
        return false;
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFFLL) {
        vFailAt(iPos, "the whole number is too large");
        return false;
    }
    value = v;
    iPos = p;
    vSkipToSeparator();
    return true;
}

bool cssStream::bParseFloat(float& value) {
    value = 0.0f;
    const int from = iPos;
    if (bFail || !bSkipToValue()) {
        vFailAt(from, "the data ends where a number was expected");
        return false;
    }
    float v = 0.0f;
    const int used = iQuickFloat(pcBuffer + iPos, pcBuffer + iLength, v);
    if (used >= 0) {
        if (used == 0) {
            vFailAt(iPos, "a number was expected");
            vSkipToSeparator();
            return false;
        }
        value = v;
        iPos += used;
        vSkipToSeparator();
        return true;
    }
    // Copy the longest run that can belong to a decimal float into a bounded,
    // terminated buffer and convert it there.
    char text[kFloatTextMax + 1];
    int n = 0;
    int p = iPos;
    while (p < iLength && n < kFloatTextMax) {
        char c = pcBuffer[p];
        if (!(isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) break;
        text[n++] = c;
        ++p;
    }
    text[n] = 0;
    char* end = nullptr;
    v = std::strtof(text, &end);
    if (end == text) {
        vFailAt(iPos, "a number was expected");
        vSkipToSeparator();
        return false;
    }
    value = v;
    iPos += static_cast<int>(end - text);
    vSkipToSeparator();
    return true;
}

bool cssStream::bTake4(uint32_t& value) {
    if (!bFail && pcBuffer && iPos >= 0 && iLength - iPos >= 4) {
        value = qel::readLE32(pcBuffer + iPos);
        iPos += 4;
        return true;
    }
    unsigned char b[4];
    bTakeRaw(b, 4);
    value = 0;
    return false;
}

int32_t cssStream::iReadInt32() {
    if (bIsCompact()) {
        uint32_t u;
        bTake4(u);
        return static_cast<int32_t>(u);
    }
    int64_t v;
    if (!bParseInt(v)) return 0;
    return static_cast<int32_t>(v);
}


cssStream& cssStream::operator>>(int16_t& value) {
    if (bIsCompact()) {
        unsigned char b[2];
        bTakeRaw(b, 2);
        value = static_cast<int16_t>(qel::readLE16(b));
    } else {
        value = static_cast<int16_t>(iReadInt32());
    }
    return *this;
}

cssStream& cssStream::operator>>(uint16_t& value) {
    int16_t v;
    *this >> v;
    value = static_cast<uint16_t>(v);
    return *this;
}

cssStream& cssStream::operator>>(bool& value) {
    value = iReadInt32() != 0;
    return *this;
}

cssStream& cssStream::operator>>(char& value) {
    value = static_cast<char>(iReadInt32());
    return *this;
}

cssStream& cssStream::operator>>(unsigned char& value) {
    value = static_cast<unsigned char>(iReadInt32());
    return *this;
}

void cssStream::vReadFloat(float& value) {
    if (bIsCompact()) {
        uint32_t u;
        bTake4(u);
        std::memcpy(&value, &u, 4);
    } else {
        bParseFloat(value);
    }
}

cssStream& cssStream::operator>>(cssObjectRef& ref) {
    ref.iType = iReadInt32();
    ref.iId = iReadInt32();
    return *this;
}

void cssStream::vReadFloats(float* out, int count) {
    // Compact: the floats lie one after another, as bTake4 reads them.
    if (bIsCompact() && count > 0 && !bFail && pcBuffer && iPos >= 0 && (iLength - iPos) / 4 >= count) {
        for (int i = 0; i < count; ++i) {
            const uint32_t bits = qel::readLE32(pcBuffer + iPos + 4 * i);
            std::memcpy(&out[i], &bits, 4);
        }
        iPos += count * 4;
        return;
    }
    for (int i = 0; i < count; ++i) *this >> out[i];
}

bool cssStream::bReadTextBounded(char* text, size_t capacity, bool cut) {
    if (!text || capacity == 0) return false;
    text[0] = 0;
    if (bFail || !pcBuffer) {
        vFailAt(iPos, "no text can be read");
        return false;
    }
    char terminator = 0;
    if (!bIsCompact()) {
        const int from = iPos;
        if (!bSkipToValue()) {
            vFailAt(from, "the data ends where a text was expected");
            return false;
        }
        terminator = '"';
    }
    const void* found = iPos >= 0 && iPos < iLength
                            ? std::memchr(pcBuffer + iPos, terminator, static_cast<size_t>(iLength - iPos))
                            : nullptr;
    const int end = found ? static_cast<int>(static_cast<const char*>(found) - pcBuffer) : iLength;
    if (end >= iLength) {
        // No terminator inside the data.
        vFailAt(iPos, "a text has no end");
        iPos = iLength;
        return false;
    }
    size_t n = static_cast<size_t>(end - iPos);
    if (n >= capacity && cut) n = capacity - 1;
    if (n >= capacity) {
        char what[80];
        std::snprintf(what, sizeof what, "a text of %zu bytes is longer than the %zu its place holds", n,
                      capacity - 1);
        vFailAt(iPos, what);
        iPos = end + 1;
        vSetQuote(false);
        return false;
    }
    std::memcpy(text, pcBuffer + iPos, n);
    text[n] = 0;
    iPos = end + 1;  // past the whole text, kept or not
    vSetQuote(false);
    return true;
}

bool cssStream::bReadText(char* text, size_t capacity) { return bReadTextBounded(text, capacity, false); }

bool cssStream::bReadTextCut(char* text, size_t capacity) { return bReadTextBounded(text, capacity, true); }

// --- Failures -----------------------------------------------------------------------

void cssStream::vFailAt(int offset, const char* what) {
    if (bFail) return;
    bFail = true;
    const int at = offset < 0 ? 0 : (offset > iLength ? iLength : offset);
    if (!bIsCompact() && pcBuffer) {
        int line = 1;
        for (const char* p = pcBuffer; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(pcBuffer + at - p))));
             ++p)
            ++line;
        std::snprintf(acFailure, sizeof acFailure, "%s at line %d (byte %d)", what, line, at);
    } else {
        std::snprintf(acFailure, sizeof acFailure, "%s at byte %d", what, at);
    }
}

void cssStream::vFail(const char* format, ...) {
    if (bFail) return;
    char what[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    vFailAt(iPos, what);
}

void cssStream::vNoteFailure(const char* format, ...) {
    if (!bFail) return;
    const size_t used = std::strlen(acFailure);
    if (used + 3 >= sizeof acFailure) return;
    char note[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(note, sizeof note, format, args);
    va_end(args);
    std::snprintf(acFailure + used, sizeof acFailure - used, "%s%s", used ? ", " : "", note);
}

bool cssStream::bExpectEnd() {
    if (bFail) return false;
    int p = iPos < 0 ? 0 : iPos;
    if (bIsCompact()) {
        // The compact writer ends its data with one zero byte.
        if (p < iLength && pcBuffer[p] == 0) ++p;
    } else {
        while (p < iLength && (bIsSeparator(pcBuffer[p]) || pcBuffer[p] == 0)) ++p;
    }
    if (p >= iLength) return true;
    char what[80];
    std::snprintf(what, sizeof what, "%d bytes follow the end of the saved data", iLength - p);
    vFailAt(p, what);
    return false;
}

// --- Version checks ----------------------------------------------------------------

void vWarnSaveOutOfSync() {
    if (bSaveOutOfSyncWarned) return;
    if (foundationHost().bMovieScriptPlaying()) return;
    bSaveOutOfSyncWarned = true;
    if (foundationHost().bWindowed())
        foundationHost().vWarningBox("Save Game out of Synch, should be resaved", "Warning?");
}

bool bCheckSaveVersion(int savedVersion, int currentVersion) {
    if (savedVersion == currentVersion) return true;
    vWarnSaveOutOfSync();
    return false;
}
