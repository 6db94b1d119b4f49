// Fuzz target: the archive opener's checks, member unpacking and the member-name
// check that guards extraction.
#include "game/foundation/big_file.h"

#include <cstdint>
#include <vector>

// Follows the path of a real archive: parse, check each name, unpack each member. Unpacking runs
// only on records that passed the parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BigFileArchive archive;
    archive.image.assign(data, data + size);
    if (!BigFile_bParseImage(archive)) return 0;
    for (BigFileMember& m : archive.members) {
        BigFile_bIsSafeMemberName(m.acName);
        if (BigFile_bUnpackMember(&m)) {
            // Reading the last byte lets a sanitizer catch a buffer shorter than the recorded
            // size.
            volatile unsigned char sink = m.pData[m.iUnpackedSize - 1];
            (void)sink;
        }
        // The member struct has no destructor, so its data is freed here; delete[] accepts the
        // null of a failed unpack.
        delete[] m.pData;
        m.pData = nullptr;
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    std::vector<BigFileSource> sources = {
        {"world.ini", std::vector<unsigned char>(300, 'w')},
        {"ship.pod", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"readme.txt", {'h', 'e', 'l', 'l', 'o'}},
    };
    std::vector<unsigned char> image;
    if (BigFile_bBuildImage(sources, image)) seeds.push_back(image);
    // Keeps only world.ini, giving a second seed with the smallest member count.
    sources.resize(1);
    if (BigFile_bBuildImage(sources, image)) seeds.push_back(image);
}
