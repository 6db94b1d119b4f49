// Fuzz target for the reader of an asteroid field's record (the group record
// with its parameter block of versions 1 to 3 and its debris types):
// whatever the record holds, reading either gives no group (none joins the
// list) or one group with its block, listed once, whose id the counter has
// passed, whose counts stay in range and which reads back once written.
// With the block bit of the first byte the rest is a parameter block alone
// (the sample data's field presets): refused, it leaves what the caller held;
// read, its counts stay in range and it reads back once written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/bodies/orbitgroup.h"
#include "game/foundation/qelstream.h"

namespace {
// The first byte of an input chooses the form and what the rest is: a group
// record, or with the block bit a parameter block alone.
constexpr uint8_t kCompactBit = 1;
constexpr uint8_t kBlockBit = 2;

std::string sWrittenBlock(const OrbitGroup& g, int form, int version) {
    cssStream s(1 << 12);
    s.bOpen(form, nullptr, STREAM_SEPARATORS);
    OrbitParams_vDumpBlock(*g.Params, g.debrisTypes, s, version);
    return std::string(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
}

// Reads a parameter block alone and checks it (see the head of the file).
void vFuzzBlock(int form, const uint8_t* data, size_t size) {
    cssStream s(16);
    s.bOpenBuffer(form, reinterpret_cast<const char*>(data), size, STREAM_SEPARATORS);
    OrbitParams p;
    p.num_asteroid = 12345;
    std::vector<DebrisTypeEntry> debris(1);
    if (!OrbitParams_bLoadBlock(s, p, debris)) {
        if (p.num_asteroid != 12345 || debris.size() != 1) __builtin_trap();
        return;
    }
    if (debris.size() > 64) __builtin_trap();
    for (const DebrisTypeEntry& e : debris)
        if (e.items.size() > 256) __builtin_trap();
    cssStream out(1 << 12);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    OrbitParams_vDumpBlock(p, debris, out);
    const std::string text(out.pcGetData(), static_cast<size_t>(out.iGetLength()));
    cssStream in(16);
    in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
    OrbitParams again;
    std::vector<DebrisTypeEntry> againDebris;
    if (!OrbitParams_bLoadBlock(in, again, againDebris) || againDebris.size() != debris.size()) __builtin_trap();
}

std::string sWritten(const OrbitGroup& g, int form) {
    cssStream s(1 << 12);
    s.bOpen(form, nullptr, STREAM_SEPARATORS);
    g.vDump(s);
    return std::string(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
}

std::vector<uint8_t> Seed(int form, const std::string& record) {
    std::vector<uint8_t> out{static_cast<uint8_t>(form == STREAM_COMPACT ? kCompactBit : 0)};
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

// A field with a value of its own in every part of its record.
void vFillField(OrbitGroup& g, bool debris) {
    std::snprintf(g.Name, sizeof g.Name, "Rim of Osk");
    g.iIsOrbiting = 1;
    g.fMinOrbit = 900.5f;
    g.fMaxOrbit = 7000.25f;
    g.rPos = D3DVECTOR(5.0f, -6.0f, 7.5f);
    g.Params = std::make_unique<OrbitParams>();
    OrbitParams& p = *g.Params;
    p.num_asteroid = 40, p.ast_mist = 1, p.Resource_Min = 100, p.Resource_Max = 900;
    p.iStringMode = 1, p.iSmoothRandom = 0, p.iRandomize = 0, p.fDamageFactor = 1.5f;
    p.aiNumberDebris[2] = 12, p.aiNumberExtra[5] = 3;
    if (!debris) return;
    DebrisTypeEntry e;
    e.iType = 3;
    e.afValues[1] = 2.5f;
    DebrisModelItem item;
    std::snprintf(item.acModel, sizeof item.acModel, "LFGT1X1");
    e.items = {item, item};
    g.debrisTypes = {e, DebrisTypeEntry()};
}

// The text record with its parameter block written as an older version:
// version 2 lacks smooth random (its last value), version 1 randomize too.
// The block's version line follows "Params 1"; the two values stand before
// the debris count, the record's last line when there are no debris types.
std::string sOlderBlock(const std::string& text, int version) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    size_t params = 0;
    while (params < lines.size() && lines[params].find("Params 1") == std::string::npos) ++params;
    if (params + 1 >= lines.size() || lines.size() < params + 4) return text;
    lines[params + 1] = std::to_string(version);
    const size_t count = lines.size() - 1;
    lines.erase(lines.begin() + static_cast<long>(count - 2),
                lines.begin() + static_cast<long>(version == 2 ? count - 1 : count));
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}
}  // namespace

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const int32_t counter = OrbitGroup::s_iCounter;
    {
        OrbitGroup g;
        vFillField(g, true);
        // The current record in both forms.
        seeds.push_back(Seed(0, sWritten(g, 0)));
        seeds.push_back(Seed(STREAM_COMPACT, sWritten(g, STREAM_COMPACT)));
        // The group record of version 1 (no mist ring).
        std::string first = sWritten(g, 0);
        first[0] = '1';
        seeds.push_back(Seed(0, first.substr(0, first.find("prMist"))));
        // Parameter blocks of versions 2 and 1.
        g.debrisTypes.clear();
        const std::string plain = sWritten(g, 0);
        for (int version : {2, 1}) seeds.push_back(Seed(0, sOlderBlock(plain, version)));
        // Parameter blocks alone, of every version, in both forms.
        vFillField(g, true);
        for (int version : {3, 2, 1})
            for (int form : {0, static_cast<int>(STREAM_COMPACT)}) {
                std::vector<uint8_t> block = Seed(form, sWrittenBlock(g, form, version));
                block[0] |= kBlockBit;
                seeds.push_back(block);
            }
        // A group without its block.
        g.Params.reset();
        seeds.push_back(Seed(0, sWritten(g, 0)));
        seeds.push_back(Seed(STREAM_COMPACT, sWritten(g, STREAM_COMPACT)));
        g.vClear();
    }
    OrbitGroup::s_iCounter = counter;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & kBlockBit) {
        vFuzzBlock(data[0] & kCompactBit ? STREAM_COMPACT : 0, data + 1, size - 1);
        return 0;
    }
    const int32_t counter = OrbitGroup::s_iCounter;
    const size_t listed = OrbitGroup::List().size();
    cssStream s(16);
    s.bOpenBuffer(data[0] & kCompactBit ? STREAM_COMPACT : 0, reinterpret_cast<const char*>(data + 1), size - 1,
                  STREAM_SEPARATORS);
    OrbitGroup* g = OrbitGroup_pLoad(s);
    const std::vector<OrbitGroup*>& list = OrbitGroup::List();
    if (!g) {
        // Refused, or read without its block and dropped: the list as it was
        // (a dropped group's id still raised the counter).
        if (list.size() != listed || OrbitGroup::s_iCounter < counter) __builtin_trap();
        OrbitGroup::s_iCounter = counter;
        return 0;
    }
    if (!g->Params || list.size() != listed + 1 || std::count(list.begin(), list.end(), g) != 1) __builtin_trap();
    // Its id is one the counter has passed: the next group never takes it.
    if (g->iId < 0 || OrbitGroup::s_iCounter <= g->iId) __builtin_trap();
    if (g->debrisTypes.size() > 64) __builtin_trap();
    for (const DebrisTypeEntry& e : g->debrisTypes)
        if (e.items.size() > 256) __builtin_trap();
    if (g->Name[sizeof g->Name - 1] != '\0') __builtin_trap();
    // Written again, it reads back.
    {
        cssStream out(1 << 12);
        out.bOpen(0, nullptr, STREAM_SEPARATORS);
        g->vDump(out);
        const std::string text(out.pcGetData(), static_cast<size_t>(out.iGetLength()));
        cssStream in(16);
        in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
        OrbitGroup* again = OrbitGroup_pLoad(in);
        if (!again || again->debrisTypes.size() != g->debrisTypes.size()) __builtin_trap();
        again->vClear();
        delete again;
    }
    g->vClear();
    delete g;
    OrbitGroup::s_iCounter = counter;
    return 0;
}
