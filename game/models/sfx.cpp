/*
 * Reads and writes the companion files of a model, an .sfx ini file and an .adi marker file, found
 * by the model's name in one folder, and applies what they hold to mesh sets and objects. The
 * loading steps open the .sfx through pOpenSfx, work on the CIniFile in memory and give it back
 * with CloseIniFile. The flags in g_Settings.Object choose whether a step writes, reads or does
 * both; where both are set, writing comes first, so the read sees the fresh values. Markers are
 * multiplied by the object's scale when read and divided by it when written, and
 * vPlaceDamageDecals relies on that, so vReadADI has to run before it.
 */
#include "game/models/sfx.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "game/foundation/IniFile.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/models/effects.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/submask.h"
#include "game/shell/config/profilefile.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"

namespace {
// Applied before ReadModelLines puts "SUBNAME " in front, so a returned line can reach 31 + 8 = 39
// characters.
constexpr size_t kModelLineLimit = 31;

// An absent key and an empty value both come back as an empty string, so callers can't tell them
// apart.
std::string sValue(CIniFile& file, const char* section, const char* key) {
    const std::string* v = file.pGetValue(section, key);
    return v ? *v : std::string();
}

// Names are compared without regard to case and the first match wins. The index is valid for both
// ppKeyNames and aKeys, and any erase makes it stale.
int iFindSection(const CIniFile& file, const char* section) {
    for (size_t i = 0; i < file.ppKeyNames.size(); ++i)
        if (strcasecmp(file.ppKeyNames[i].c_str(), section) == 0) return static_cast<int>(i);
    return -1;
}

// The key <model name><index> of a model of the instance.
std::string sModelSection(const cssModel& model, int index) { return std::string(model.acName) + std::to_string(index); }
}  // namespace

// Separators, a drive colon and ".." are refused because the name is pasted into a path below the
// companion folder. The ".." test matches anywhere, so "A..B" is refused as well.
bool bIsPlainCompanionName(const char* name) {
    if (!name || !*name) return false;
    if (std::strpbrk(name, "/\\:")) return false;
    return std::strstr(name, "..") == nullptr;
}

const char* pcModelsFxFolder() {
    return g_Settings.modelsfx_directory[0] ? g_Settings.modelsfx_directory : "qeldata\\modelsfx";
}

// An empty result means the name was refused, and callers have to test for it. With no folder
// configured, "SHIP01" and ".sfx" give "qeldata\modelsfx\SHIP01.sfx".
std::string sCompanionPath(const char* name, const char* extension) {
    if (!bIsPlainCompanionName(name)) {
        StuffOut("Companion file name refused [%s]", name ? name : "");
        return std::string();
    }
    return std::string(pcModelsFxFolder()) + "\\" + name + extension;
}

// --- model lines -------------------------------------------------------------------

std::vector<std::string> ReadModelLines(CIniFile& file) {
    std::vector<std::string> lines;
    for (int n = 0;; ++n) {
        std::string v = sValue(file, kSfxModelsData, ("MODEL" + std::to_string(n)).c_str());
        // The first missing, empty or one-character value ends the list, so a gap in the numbering
        // hides the lines after it: with MODEL0 and MODEL2 only, MODEL0 alone is read.
        if (v.size() <= 1) break;
        if (v.size() > kModelLineLimit) v.resize(kModelLineLimit);
        // A line that loads a file also gets the merge by subname. The test runs on the shortened
        // text, so a LOAD beyond the length limit has no effect.
        if (v.find("LOAD ") != std::string::npos) v = "SUBNAME " + v;
        lines.push_back(std::move(v));
    }
    return lines;
}

// Keywords are searched for as case-sensitive substrings, so their order in the line does not
// matter. A null or empty line gives the default result.
SfxModelLine ParseModelLine(const char* line) {
    SfxModelLine r;
    if (!line || !*line) return r;
    if (const char* at = std::strstr(line, "LOAD")) {
        const char* p = at + 4;
        while (*p == ' ' || *p == '\t') ++p;
        const char* dot = std::strchr(p, '.');
        // The name ends at the first blank after its first dot, which lets it contain spaces:
        // "LOAD MY SHIP.POD TEXTURE" gives "MY SHIP.POD". Without a dot, the rest of the line is
        // taken.
        const char* end = dot ? dot : p + std::strlen(p);
        while (*end && *end != ' ' && *end != '\t') ++end;
        r.file.assign(p, static_cast<size_t>(end - p));
        if (r.file.size() > 127) r.file.resize(127);
        if (bIsPlainCompanionName(r.file.c_str())) {
            r.bLoad = true;
        } else {
            // LOAD with no name after it loads nothing but does not count as refused; bRefused is
            // kept for a name that was given and turned down.
            r.bRefused = !r.file.empty();
            StuffOut("Model line file refused [%s]", r.file.c_str());
            r.file.clear();
        }
    }
    r.bOriginal = std::strstr(line, "ORIGINAL") != nullptr;
    r.bStrip = std::strstr(line, "NOSFX") != nullptr;
    r.bSubname = std::strstr(line, "SUBNAME") != nullptr;
    r.bTexture = std::strstr(line, "TEXTURE") != nullptr;
    return r;
}

// The fallback is returned for an absent or empty value only. Text that is not a number goes
// through atoi and reads as 0, which callers treat as a given index.
int iReadIndexKey(CIniFile& file, const char* key, int missing) {
    const std::string v = sValue(file, kSfxModelsData, key);
    if (v.empty()) return missing;
    return std::atoi(v.c_str());
}

// --- [Meshes Effects] --------------------------------------------------------------

uint32_t uMeshesEffectsBits(const char* value) {
    uint32_t bits = 0;
    if (!value) return 0;
    for (int b = 0; b < 25; ++b) {
        const char* name = pcGetMaskName(1u << b);
        // Each of the low 25 bits is set when its name occurs anywhere in the value, so the names
        // may stand in any order and with any separator. Unnamed bits are skipped, since an empty
        // name would match every value.
        if (name && *name && std::strstr(value, name)) bits |= 1u << b;
    }
    return bits;
}

std::string sMeshesEffectsValue(uint32_t mask) {
    // Zero has to leave here: the loop below looks for the highest set bit and would never end
    // without one.
    if (mask == 0) return "SUBMASK_NONE";
    uint32_t top = 1u << 31;
    while (!(mask & top)) top >>= 1;
    std::string v = pcGetMaskName(top);
    // Only the highest bit is written, so a mask with several bits is not stored whole. These two
    // get the extra name only when they are the sole bit, as the comparison is with the entire
    // mask.
    if (mask == SUBMASK_TRANSLUSCENT || mask == SUBMASK_SPRITE) v += " SUBMASK_UVANIM";
    return v;
}

void vReadMeshesEffects(CIniFile& file, cssObjMesh& set) {
    for (PodSubmesh* s : set.submeshes) {
        std::string v = sValue(file, kSfxMeshesEffects, s->acName);
        if (v.size() > 511) v.resize(511);
        // Bits are only added. A submesh with no entry keeps its mask, and an entry cannot clear a
        // bit the set already has.
        s->uMask |= uMeshesEffectsBits(v.c_str());
    }
}

void vWriteMeshesEffects(CIniFile& file, const cssObjMesh& set) {
    vEraseSection(file, kSfxAllMeshesEffects);
    const std::pair<uint32_t, int> kinds[] = {{SUBMASK_GLOW, MESHALIAS_GLOW},     {SUBMASK_TRANSLUSCENT, MESHALIAS_TRANSLUSCENT},
                                              {SUBMASK_UVANIM, MESHALIAS_UV},     {SUBMASK_ANIM, MESHALIAS_TRANSFORM},
                                              {SUBMASK_BILLBOARD, MESHALIAS_BILLBOARD}, {SUBMASK_LIGHT, MESHALIAS_LIGHT}};
    char line[cssMeshAlias::kLineSize];
    for (const auto& [bit, type] : kinds) {
        // The alias exists only to supply the template line of its type; it has no mesh and is
        // destroyed at the end of the pass.
        std::unique_ptr<cssMeshAlias> a(cssMeshAlias::pCreate(type, nullptr, 0, 0));
        if (a && a->pGetTemplateLine(line)) file.bSetValue(kSfxAnimationsParameters, pcGetMaskName(bit), line, true);
    }
    // Erased before refilling, so entries of submeshes that are no longer in the set do not
    // linger.
    vEraseSection(file, kSfxMeshesEffects);
    for (const PodSubmesh* s : set.submeshes)
        file.bSetValue(kSfxMeshesEffects, s->acName, sMeshesEffectsValue(s->uMask).c_str(), true);
}

// --- effect sections -----------------------------------------------------------------

int bReadAliasSections(CIniFile& file, cssObject& object) {
    for (int i = 0; i < object.iModels(); ++i) {
        cssModel* model = object.pGetModel(i);
        // The index is part of the section name, so two models of the same name in one instance
        // have separate sections, and moving a model in the list changes the section it reads.
        const std::string section = sModelSection(*model, i);
        if (iFindSection(file, section.c_str()) < 0) continue;
        for (cssMeshAlias* a : model->effects) {
            if (!a->pMesh) continue;
            for (int n = 0;; ++n) {
                // Lines are numbered per mesh name, from <mesh name>0 upward, and parsed in that
                // order until the first gap. Aliases whose meshes share a name each receive the
                // same lines.
                const std::string key = std::string(a->pMesh->acName) + std::to_string(n);
                const std::string v = sValue(file, section.c_str(), key.c_str());
                if (v.size() < 2) break;
                a->bParseLine(v.c_str());
            }
        }
    }
    return 1;
}

// Does the work of bReadAliasSections through ProfileFile, straight from the file on disk, so
// changes held only in a CIniFile are not seen here.
int bReadAliasSectionsAsIni(const char* path, cssObject& object) {
    ProfileFile profile(path, "rb", 1);
    if (!profile.file) return 1;  // a missing file reads as empty
    for (int i = 0; i < object.iModels(); ++i) {
        cssModel* model = object.pGetModel(i);
        const std::string section = sModelSection(*model, i);
        char** lines = profile.ppReadSection(section.c_str());
        if (!lines) continue;
        int count = 0;
        while (lines[count]) ++count;
        for (cssMeshAlias* a : model->effects) {
            if (!a->pMesh) continue;
            // There cannot be more numbered keys than lines in the section, so the line count
            // bounds the search.
            for (int n = 0; n + 1 <= count; ++n) {
                const std::string key = std::string(a->pMesh->acName) + std::to_string(n);
                const char* v = ProfileFile::pFindValue(key.c_str(), lines);
                if (!v) break;
                // A line's carriage return is not part of the value.
                std::string value(v);
                while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
                a->bParseLine(value.c_str());
            }
        }
        // The list from ppReadSection is released here for each model; the breaks above leave only
        // the inner loop and so still reach this.
        ProfileFile::vFreeList(lines);
    }
    return 1;
}

int bRegenerateAliasSections(CIniFile& file, const cssObject& object) {
    const cssModel* first = object.pGetModel(0);
    // The first model decides for the whole instance: if it has no effects, nothing is erased and
    // 0 tells the caller not to write the file.
    if (!first || first->effects.empty()) return 0;
    char line[cssMeshAlias::kLineSize];
    for (int j = 0; j < object.iModels(); ++j) {
        const cssModel* model = object.pGetModel(j);
        const std::string section = sModelSection(*model, j);
        vEraseSection(file, section.c_str());
        for (cssMeshAlias* a : model->effects) {
            if (!a->pMesh) continue;
            // The request counter is zeroed before the lines are fetched, so they start from the
            // first, and again afterwards, so the alias is not left partway through. iRequestMax
            // caps the number of lines.
            a->uiRequest = 0;
            int n = 0;
            while (n < a->iRequestMax && a->pGetCurrentLine(line)) {
                file.bSetValue(section.c_str(), (std::string(a->pMesh->acName) + std::to_string(n)).c_str(), line, true);
                ++n;
            }
            a->uiRequest = 0;
        }
    }
    return 1;
}

// --- ini text ---------------------------------------------------------------------

void vEraseSection(CIniFile& file, const char* section) {
    const int i = iFindSection(file, section);
    if (i < 0) return;
    // aKeys and ppKeyNames are parallel lists, so both lose the same position and iKeyCount
    // follows. Erasing from one alone would give every later section the wrong keys.
    file.aKeys.erase(file.aKeys.begin() + i);
    file.ppKeyNames.erase(file.ppKeyNames.begin() + i);
    file.iKeyCount = static_cast<int>(file.aKeys.size());
}

std::string sIniText(const CIniFile& file) {
    std::string text;
    for (size_t i = 0; i < file.aKeys.size() && i < file.ppKeyNames.size(); ++i) {
        // A nameless section at the very start is written without a header, so its keys stay above
        // the first "[...]" line.
        if (!file.ppKeyNames[i].empty() || !text.empty()) text += "[" + file.ppKeyNames[i] + "]\r\n";
        const IniKey& k = file.aKeys[i];
        for (size_t j = 0; j < k.names.size() && j < k.values.size(); ++j)
            text += k.names[j] + "=" + k.values[j] + "\r\n";
    }
    return text;
}

bool bWriteIniFile(const CIniFile& file, const std::string& path) {
    if (path.empty()) return false;
    return qel::fs::writeFileAtomic(qel::fs::resolve(path), sIniText(file));
}

// --- .adi -------------------------------------------------------------------------

bool bParseADI(const char* text, size_t size, const D3DVECTOR& scale, cssNavigationData& out) {
    // The text holds the added marker count and the chain count, then for each chain a length, a
    // type and length + 1 markers. Everything is collected in a local and moved out at the end, so
    // a refused text leaves the caller's data as it was.
    cssStream s;
    if (!text || !s.bOpenBuffer(0, text, size, STREAM_SEPARATORS)) return false;
    cssNavigationData d;
    int32_t chains = 0;
    s >> d.iAddedMarkers >> chains;
    if (s.bFailed() || chains < 0 || chains > kAdiMaxChains) return false;
    int total = 0;
    for (int i = 0; i < chains; ++i) {
        int32_t length = 0, type = 0;
        s >> length >> type;
        // A negative length would hold no marker: refused with the rest.
        if (s.bFailed() || length < 0 || length >= kAdiMaxMarkers - total) return false;
        // The check above guarantees length + 1 <= kAdiMaxMarkers - total, so neither the sum nor
        // the allocation below can pass the limit, whatever count the file states.
        total += length + 1;
        std::vector<D3DVECTOR> markers(static_cast<size_t>(length) + 1);
        for (D3DVECTOR& m : markers) {
            s >> m;
            m = D3DVECTOR{m.x * scale.x, m.y * scale.y, m.z * scale.z};
        }
        if (s.bFailed()) return false;
        d.chains.push_back(std::move(markers));
        d.lengths.push_back(length);
        d.types.push_back(type);
    }
    out = std::move(d);
    return true;
}

std::string sWriteADI(const cssNavigationData& data, const D3DVECTOR& scale) {
    cssStream s(4096);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    // Undoes the scaling done on reading. An axis with scale 0 cannot be divided back, so its
    // coordinate is written unchanged.
    auto div = [](float v, float k) { return k != 0.0f ? v / k : v; };
    s << " iAddedMarkers: " << data.iAddedMarkers << "\n";
    s << " NbrNavChains: " << static_cast<int32_t>(data.chains.size()) << "\n";
    for (size_t i = 0; i < data.chains.size(); ++i) {
        // The stored length is one less than the number of markers, matching bParseADI: a chain of
        // 3 markers is written as 2.
        s << "  NbrNavs: " << static_cast<int32_t>(data.chains[i].size()) - 1 << "\n";
        s << "   piNavMarkersType: " << (i < data.types.size() ? data.types[i] : 0) << "\n";
        for (const D3DVECTOR& m : data.chains[i])
            s << "     pprNavMarkers: " << D3DVECTOR{div(m.x, scale.x), div(m.y, scale.y), div(m.z, scale.z)} << "\n";
    }
    std::string text(s.pcGetData() ? s.pcGetData() : "", static_cast<size_t>(s.iGetLength()));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

namespace {
// A companion file is optional: only one that is there (a pipe, device,
// folder or link of the name counts) but could not be used is named.
bool bCompanionPresent(const std::string& real) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // present.
    return std::filesystem::exists(std::filesystem::symlink_status(real, ec));
}
}  // namespace

void vReadADI(cssObject& object) {
    // Markers the object already has are never replaced; the file is read only into an existing,
    // empty navigation record.
    if (!object.pNavigation || !object.pNavigation->chains.empty()) return;
    const std::string path = sCompanionPath(object.acName, ".adi");
    if (path.empty()) return;
    std::string text;
    const std::string real = CompanionLookupScope::sResolve(path);
    // The limit is 1 << 22 = 4194304 bytes, the 4 MB named in the warning.
    if (!qel::fs::readTextFile(real, text, 1u << 22)) {
        if (bCompanionPresent(real))
            DataWarning(path.c_str(), "marker file %s: unreadable, not a file or over 4 MB; no markers", path.c_str());
        return;
    }
    if (!bParseADI(text.data(), text.size(), object.rScale, *object.pNavigation))
        DataWarning(path.c_str(), "marker file %s: refused (cut short or counts out of bounds); no markers",
                    path.c_str());
    else
        object.bOwnsMarkers = 1;
}

bool bWriteADI(const cssObject& object) {
    const std::string path = sCompanionPath(object.acName, ".adi");
    if (path.empty() || !object.pNavigation) return false;
    return qel::fs::writeFileAtomic(qel::fs::resolve(path), sWriteADI(*object.pNavigation, object.rScale));
}

// --- the steps of loading --------------------------------------------------------

CIniFile* pOpenSfx(const char* name) {
    // Returns null for a refused name. Otherwise the file may be one that was not loaded, which
    // callers can still fill and write; they have to hand it back with CloseIniFile.
    const std::string path = sCompanionPath(name, ".sfx");
    if (path.empty()) return nullptr;
    CIniFile* file = CompanionLookupScope::pOpenIni(path);
    if (file && !file->bLoaded && bCompanionPresent(file->szPath))
        DataWarning(path.c_str(), "model settings %s: unreadable or not a file; the model loads without them",
                    path.c_str());
    return file;
}

std::vector<std::string> ReadInstanceModelLines(const char* name) {
    const auto& o = g_Settings.Object;
    if (!o.flag_write_obj_file && !o.flag_read_obj_file) return {};
    CIniFile* file = pOpenSfx(name);
    if (!file) return {};
    if (o.flag_write_obj_file) {
        // The old model lines are dropped and the template becomes MODEL0. With the read flag also
        // set, the lines returned below are therefore the template's, even if the write to disk
        // failed.
        vEraseSection(*file, kSfxModelsData);
        file->bSetValue(kSfxModelsData, "MODEL0", kSfxModelTemplate, true);
        if (!bWriteIniFile(*file, file->szPath)) StuffOut("Could not write [%s]", file->szPath);
    }
    std::vector<std::string> lines;
    if (o.flag_read_obj_file) lines = ReadModelLines(*file);
    CloseIniFile(file);
    return lines;
}

void vReadRefAndBoxModels(cssObject& object) {
    CIniFile* file = pOpenSfx(object.acName);
    if (!file) return;
    const int ref = iReadIndexKey(*file, "RefModelIndex", -1);
    // A value no index would use, to keep "no key" apart from a given 0 or -1. Without the key,
    // boxes are still made from another model; a given index out of range ends the step with no
    // boxes.
    constexpr int kMissing = INT32_MIN;
    const int box = iReadIndexKey(*file, "BoxModelIndex", kMissing);
    CloseIniFile(file);
    // Takes model i out of the list (the ones after it move down).
    auto take = [&object](int i) {
        std::unique_ptr<cssModel> m = std::move(object.models[static_cast<size_t>(i)]);
        object.models.erase(object.models.begin() + i);
        // An empty entry is added at the end so that the vector keeps its length while iModelCount
        // drops by one.
        object.models.emplace_back();
        --object.iModelCount;
        return m;
    };
    // Bounds by the model count, which counts the lines that built nothing
    // too; an index naming such a line takes its empty entry out and leaves
    // the instance without that model (the flag says whether one is there).
    if (ref >= 0 && ref < object.iModelCount && object.iModelCount >= 2) {
        // RefModelIndex counts from 0 and is taken out first, so the box index below applies to
        // the shortened list.
        object.pRefModel = take(ref);
        object.bHasRefModel = object.pRefModel ? 1 : 0;
    }
    if (box != kMissing) {  // a value was given
        // The count is the one left after the reference model went out. With two models and a
        // valid reference index only one remains, so any given box index returns here and the last
        // model stays in the list.
        if (box < 1 || box > object.iModelCount || object.iModelCount < 2) return;  // no box model, no boxes
        // BoxModelIndex counts from 1. With four models, RefModelIndex 1 removes the second and
        // leaves three; BoxModelIndex 2 then takes entry 1, which was the third model at first.
        object.pBoxModel = take(box - 1);
        object.bHasBoxModel = object.pBoxModel ? 1 : 0;
    }
    vMakeOrientedBoxes(object);
}

void vMakeOrientedBoxes(cssObject& object) {
    // The box model is preferred, then the reference model, then the first model in the list.
    const cssModel* model = object.pBoxModel ? object.pBoxModel.get()
                            : object.pRefModel ? object.pRefModel.get()
                                               : object.pGetModel(0);
    if (!model) return;
    std::vector<stcOrientedBox> boxes;
    for (const cssModelLevel* level : model->levels)
        for (const cssMesh* mesh : level->meshes) {
            // One box is fitted per mesh of every level, in level and mesh order. If there are no
            // meshes, the object keeps the boxes it had.
            boxes.emplace_back();
            vFitOrientedBox(boxes.back(), *mesh);
        }
    if (boxes.empty()) return;
    object.pBoxes = std::make_shared<std::vector<stcOrientedBox>>(std::move(boxes));
    object.bOwnsBoxes = 1;
}

void vMakeDebrisPieces(cssObject& object, const cssObjMesh& set) {
    auto make = [&object](const std::vector<cssObjMesh*>& children, bool first) {
        auto list = std::make_shared<std::vector<std::unique_ptr<cssObject>>>();
        for (const cssObjMesh* child : children) {
            if (!child) continue;
            auto piece = std::make_unique<cssObject>(*child, object.rScale, object.pStates);
            vReadADI(*piece);
            if (first) {
                // Set after vReadADI, so it replaces the count from the piece's own marker file.
                // Pieces of the second list keep theirs.
                piece->pNavigation->iAddedMarkers = 5;
                bool hides = false;
                // A piece with no chain of type 0, which includes one with no chains at all, is
                // reported.
                for (int32_t type : piece->pNavigation->types) hides |= type == 0;
                if (!hides) PrintDebrisNoHiding("%s", piece->acName);
            }
            list->push_back(std::move(piece));
        }
        return list;
    };
    // Pieces already on the object are kept; only a missing or empty list is filled. Null children
    // are skipped, so the list can be shorter than the set's.
    if (!set.children.empty() && (!object.pChildren || object.pChildren->empty())) {
        object.pChildren = make(set.children, true);
        object.bOwnsChildren = 1;
    }
    if (!set.children2.empty() && (!object.pChildren2 || object.pChildren2->empty())) {
        object.pChildren2 = make(set.children2, false);
        object.bOwnsChildren2 = 1;
    }
}

void vMeshSetCompanionSteps(cssObjMesh& set) {
    const auto& o = g_Settings.Object;
    if (!o.flag_write_pod_file && !o.flag_read_pod_file) return;
    CIniFile* file = pOpenSfx(set.acName);
    if (!file) return;
    if (o.flag_write_pod_file) {
        vWriteMeshesEffects(*file, set);
        if (!bWriteIniFile(*file, file->szPath)) StuffOut("Could not write [%s]", file->szPath);
    }
    // After a write this reads back the values just set in memory. As reading only adds bits, the
    // set loses none of its masks.
    if (o.flag_read_pod_file) vReadMeshesEffects(*file, set);
    CloseIniFile(file);
}

void vObjectCompanionSteps(cssObject& object) {
    const auto& o = g_Settings.Object;
    if (!o.flag_write_obj_file && !o.flag_read_obj_file) return;
    CIniFile* file = pOpenSfx(object.acName);
    if (!file) return;
    // The file is written only if the sections were regenerated. This has to come before the read,
    // because the ini variant below reads the file from disk and would otherwise see the old text.
    if (o.flag_write_obj_file && bRegenerateAliasSections(*file, object) && !bWriteIniFile(*file, file->szPath))
        StuffOut("Could not write [%s]", file->szPath);
    if (o.flag_read_obj_file) {
        if (o.flag_read_as_ini)
            bReadAliasSectionsAsIni(file->szPath, object);
        else
            bReadAliasSections(*file, object);
    }
    CloseIniFile(file);
}

// Moves the set's first three submeshes to the first marker of the first non-empty chain of type
// 1. The vertices are changed in place, so running it twice on one set would resize and shift them
// again.
void vPlaceDamageDecals(const cssObject& object, cssObjMesh& set) {
    const cssNavigationData* nav = object.pNavigation.get();
    if (!nav || nav->chains.empty() || set.submeshes.size() < 3) return;
    if (strcasecmp(set.submeshes[0]->acName, "HOLE01@S01") != 0) return;
    const std::vector<D3DVECTOR>* chain = nullptr;
    for (size_t i = 0; i < nav->chains.size() && i < nav->types.size(); ++i)
        if (nav->types[i] == 1 && !nav->chains[i].empty()) {
            chain = &nav->chains[i];
            break;
        }
    if (!chain) return;
    const D3DVECTOR p = chain->front();
    const D3DVECTOR s = object.rScale;
    // Each axis is divided by its scale below, so a zero scale leaves the set untouched.
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) return;
    const float factors[3] = {2.25f, 3.0f, 1.5f};
    for (int k = 0; k < 3; ++k) {
        PodSubmesh* sub = set.submeshes[static_cast<size_t>(k)];
        const float f = factors[k];
        for (PodVertex& v : sub->vertices) {
            // Marker positions are already scaled while the vertices are not, so both terms are
            // divided by the scale. With scale 2, marker 10, vertex 1 and factor 2.25 this gives 5
            // + 1.125 = 6.125; multiplied by 2 it is 12.25, the marker plus 2.25, so the decal's
            // size does not depend on the object's scale.
            v.x = p.x / s.x + (v.x / s.x) * f;
            v.y = p.y / s.y + (v.y / s.y) * f;
            v.z = p.z / s.z + (v.z / s.z) * f;
            // The second and third submeshes get small extra offsets, divided by the scale so that
            // they too are the same distance at any object scale.
            if (k == 1) v.y -= 0.01f / s.y;
            if (k == 2) {
                v.z -= 0.75f / s.z;
                v.x += 0.42f / s.x;
            }
        }
        // The centre depends on the vertices just moved, so it is worked out again once all of
        // them are in place.
        sub->vCalcCentre();
    }
}
