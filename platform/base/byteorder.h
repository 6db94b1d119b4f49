// Little-endian integers in byte buffers. Every file the game reads or writes
// keeps its numbers least significant byte first, whatever the machine: every
// reader and writer of those bytes goes through these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

inline uint16_t readLE16(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readLE24(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

inline uint32_t readLE32(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline int32_t readLE32Signed(const void* at) { return static_cast<int32_t>(readLE32(at)); }

inline void writeLE16(void* at, uint32_t v) {
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void writeLE24(void* at, uint32_t v) {
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
}

inline void writeLE32(void* at, uint32_t v) {
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Appends to a growing buffer of bytes (std::vector of a byte type, std::string).
template <class Bytes>
void appendLE16(Bytes& out, uint32_t v) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(v & 0xFF));
    out.push_back(static_cast<Byte>((v >> 8) & 0xFF));
}

template <class Bytes>
void appendLE32(Bytes& out, uint32_t v) {
    appendLE16(out, v & 0xFFFF);
    appendLE16(out, v >> 16);
}

}  // namespace qel
