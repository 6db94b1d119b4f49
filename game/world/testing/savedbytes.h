// Saved bytes in tests: what a save writes in either stream form, a load
// from such bytes, and the checksum that pins them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/foundation/qelstream.h"
#include "game/world/testing/worldharness.h"

// FNV-1a over the bytes: a pin of a record's saved form.
inline uint64_t uSavedChecksum(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The bytes `save` writes in the compact or the text form.
inline std::string sSavedBytes(bool compact, const std::function<void(cssStream&)>& save) {
    cssStream s(4096);
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    save(s);
    return sStreamWritten(s);
}

// Runs `load` over the bytes of the given form: false when it refused them
// or the stream failed.
inline bool bLoadedBytes(bool compact, const std::string& data, const std::function<bool(cssStream&)>& load) {
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    const bool read = load(s);
    return read && !s.bFailed();
}

// A body's object record followed by its references, in either form.
template <class B>
std::string sBodyRecord(B* b, bool compact) {
    cssStream out(1 << 14);
    out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    b->vDump(out);
    b->vSaveReferences(out);
    return sStreamWritten(out);
}

// Reads such a record into `b`: false when the record or its references failed.
template <class B>
bool bLoadBodyRecord(B* b, const std::string& data, bool compact) {
    cssStream in(16);
    in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    b->vLoad(in);
    if (in.bFailed()) return false;
    b->vLoadReferences(in);
    return !in.bFailed();
}
