/*
 * Collects the sample models and textures from several lists and packs them into one archive
 * image, which is then written as "models/pod.res". Model descriptions are parsed and turned into
 * POD bytes here, while textures arrive as finished bitmaps. The first model that fails ends the
 * build, so nothing is written from a partial set.
 */
#include "tools/qeldatagen/gen_models.h"

#include "game/foundation/big_file.h"
#include "platform/fs/fs.h"
#include "tools/qel-pod/samples.h"
#include "tools/qel-pod/samples_generated.h"
#include "tools/qeldatagen/gen_carriers.h"
#include "tools/qeldatagen/gen_effects.h"
#include "tools/qeldatagen/gen_players.h"
#include "tools/qeldatagen/gen_world.h"

#include <cstdio>

bool bBuildModelArchiveImage(std::vector<unsigned char>& image, std::string& error) {
    std::vector<BigFileSource> members;
    std::vector<podw::SampleModel> all = podw::SampleModels();
    all.insert(all.end(), CarrierSampleModels().begin(), CarrierSampleModels().end());
    all.insert(all.end(), PlayerRosterModels().begin(), PlayerRosterModels().end());
    all.insert(all.end(), EffectSampleModels().begin(), EffectSampleModels().end());
    all.insert(all.end(), SceneryClassSampleModels().begin(), SceneryClassSampleModels().end());
    // Held in a local so that begin and end below come from one and the same vector.
    const std::vector<podw::SampleModel> rocks = AsteroidRowSampleModels();
    all.insert(all.end(), rocks.begin(), rocks.end());
    for (const podw::SampleModel& m : all) {
        podw::Model model;
        std::string why;
        BigFileSource member{m.file, {}};
        // The writer runs only on a description that parsed, and `why` holds the reason of
        // whichever of the two failed.
        if (!podw::bParseDescription(m.description, model, why) || !podw::bWrite(model, member.data, why)) {
            error = m.file + ": " + why;
            return false;
        }
        members.push_back(std::move(member));
    }
    // The bitmap bytes are moved, not copied, into the members, since this function does not use
    // them again.
    for (podw::SampleTexture& t : podw::SampleTextures()) members.push_back({t.file, std::move(t.bmp)});
    for (podw::SampleTexture& t : podw::SampleGeneratedTextures()) members.push_back({t.file, std::move(t.bmp)});
    for (podw::SampleTexture& t : CarrierSampleTextures()) members.push_back({t.file, std::move(t.bmp)});
    for (podw::SampleTexture& t : EffectSampleTextures()) members.push_back({t.file, std::move(t.bmp)});
    if (!BigFile_bBuildImage(members, image)) {
        error = "the archive cannot be built";
        return false;
    }
    return true;
}

bool GenModelArchive(const std::string& dataRoot) {
    std::vector<unsigned char> image;
    std::string error;
    if (!bBuildModelArchiveImage(image, error)) {
        std::fprintf(stderr, "models: %s\n", error.c_str());
        return false;
    }
    const std::string archive = qel::fs::join(qel::fs::join(dataRoot, "models"), "pod.res");
    // The image is complete in memory before the file is touched, so a failed build leaves an
    // existing archive alone.
    if (!qel::fs::writeFileAtomic(archive, image.data(), image.size())) {
        std::fprintf(stderr, "models: cannot write %s\n", archive.c_str());
        return false;
    }
    return true;
}
