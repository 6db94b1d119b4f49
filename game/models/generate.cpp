/*
 * Builds mesh sets in code, either flat effect models or a field of stars, and can reduce a set to
 * an MD5 text for comparison. The small helpers make a named submesh, fill its vertices and
 * indices and correct bad sheet counts. The effect builder picks a shape by type, registers its
 * textures, then works out centres, attach points and totals before the companion step. The star
 * builder places big stars first and small ones after, taking its draws from the shared random
 * stream, so the number and order of those draws are part of its result. It also writes directions
 * back into the caller's star types, which changes what a later build with the same array draws.
 */
#include "game/models/generate.h"

#include <cstdio>
#include <cstring>

#include "game/foundation/md5.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/models/pod.h"
#include "game/models/sfx.h"
#include "game/models/submask.h"
#include "game/shell/config/settings.h"
#include "platform/base/byteorder.h"
#include "platform/math/detm.h"

namespace {
constexpr const char* kSource = "game/models/generate.cpp";
// Half the side of a square whose corners lie at distance 1 from its centre: 0.7071 squared,
// twice, is 1.
constexpr float kCos45 = 0.70710677f;
// Two triangles, 0-1-3 and 3-2-0, share the diagonal from corner 0 to corner 3. Corners must
// therefore come in rows (0 and 1, then 2 and 3), not in a walk around the edge.
constexpr uint16_t kQuadIndices[6] = {0, 1, 3, 3, 2, 0};
// Never-ending direction draws stop here (a lightning band no star can take).
constexpr int kMaxDirectionAttempts = 100000;

// The first matching bit wins, so a mask with both the translucent and the glow bit gives '#'. The
// character becomes part of the submesh name.
char cGeneratedToken(uint32_t mask) {
    if (mask & SUBMASK_TRANSLUSCENT) return '#';
    if (mask & SUBMASK_SPRITE) return '@';
    if (mask & SUBMASK_GLOW) return '*';
    return '_';
}

struct Corner {
    float x, y, z, u, v;
};

// Appends an empty submesh to the set and returns it for filling. Names too long for their fields
// are cut, and a null texture becomes an empty name. The submesh keeps a pointer to the set, so
// the set must not move while that pointer is in use.
PodSubmesh* pNewSubmesh(cssObjMesh& set, const char* name, const char* texture, uint32_t mask) {
    auto* s = new PodSubmesh;
    std::snprintf(s->acName, sizeof s->acName, "%s", name);
    std::snprintf(s->acTexture, sizeof s->acTexture, "%s", texture ? texture : "");
    s->uMask = mask;
    s->pOwner = &set;
    set.submeshes.push_back(s);
    return s;
}

void vAddVertex(PodSubmesh& s, float x, float y, float z, float u, float v, const D3DVECTOR& n) {
    PodVertex p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.nx = n.x;
    p.ny = n.y;
    p.nz = n.z;
    p.tu = u;
    p.tv = v;
    s.vertices.push_back(p);
}

// The indices are replaced but the vertices are appended, so the submesh must be empty: indices 0
// to 3 would otherwise point at older vertices.
void vQuad(PodSubmesh& s, const Corner (&c)[4], const D3DVECTOR& normal) {
    for (const Corner& k : c) vAddVertex(s, k.x, k.y, k.z, k.u, k.v, normal);
    s.indices.assign(kQuadIndices, kQuadIndices + 6);
}

// Keeps sheet counts at 1 or more because callers divide by them; a bad count is logged and the
// build goes on.
int iSheet(int value, const char* what, const char* name) {
    if (value >= 1) return value;
    WarningMessage(kSource, __LINE__, ERR_MESSAGE, 0, "Generated model [%s]: %s %d read as 1", name, what, value);
    return 1;
}

bool bBegins(const char* s, const char* prefix) { return strncasecmp(s, prefix, std::strlen(prefix)) == 0; }

// Passes the load flags through on a 32-bit display and drops them to 0 at any other depth.
int iFlags32(int flags) { return g_Settings.Video.bit_depth == 32 ? flags : 0; }
}  // namespace

void vGeneratedPrefix(char (&out)[32], const char* source) {
    // Stops at the first digit, at the end of the text or at 31 characters, which leaves room for
    // the terminator. "IMPACT2" gives "IMPACT"; a source that begins with a digit gives an empty
    // prefix.
    size_t n = 0;
    while (source[n] && !(source[n] >= '0' && source[n] <= '9') && n + 1 < sizeof out) ++n;
    std::memcpy(out, source, n);
    out[n] = 0;
}

bool bGenerateMeshSet(cssObjMesh& set, const char* sourceName, const char* texture, int type, uint32_t flags, int F,
                      int R, const GeneratedSheets* sheets) {
    TraceOut(kSource, __LINE__, 1);
    // Refused types return before the set is touched.
    if (type < 0 || type >= GENERATED_TYPE_COUNT) return false;
    std::snprintf(set.acName, sizeof set.acName, "%s", sourceName);
    set.iReduction = 1;
    const char token = cGeneratedToken(flags);
    char prefix[32];
    vGeneratedPrefix(prefix, sourceName);
    const bool sprite = (flags & SUBMASK_SPRITE) != 0;
    const D3DVECTOR normal{0, 0, 1};
    char name[64];
    int loadFlags = sprite ? 2 : iFlags32(4);
    // Type 0 counts as a sheet when both counts are nonzero; otherwise it shows the whole texture.
    // Types 3, 5 and 6 work out their texture coordinates in their own cases.
    const bool sheet = type == 0 ? (F != 0 && R != 0) : (type == 1 || type == 2 || type == 4 || type == 7);
    if (sheet) {
        F = iSheet(F, "frame count", sourceName);
        R = iSheet(R, "row count", sourceName);
    }
    // A row holds F / R frames, so one cell is R / F wide and 1 / R high. With 16 frames in 4 rows
    // both are 0.25; with 8 frames in 2 rows the cell is 0.25 by 0.5.
    const float u = sheet ? float(R) / float(F) : 1.0f;
    const float v = sheet ? 1.0f / float(R) : 1.0f;
    const float c = kCos45;
    switch (type) {
        case 0: {
            if (sheet)
                std::snprintf(name, sizeof name, "%.4s01%c", prefix, token);
            else
                std::snprintf(name, sizeof name, "%s%c", sourceName, token);
            // Ring textures that are not sprites get flag 4 here even on a 16-bit display, where
            // iFlags32 would have given 0.
            if (!sprite && bBegins(texture, "RING") && g_Settings.Video.voodoo_card == 0) loadFlags = 4;
            PodSubmesh* s = pNewSubmesh(set, name, texture, flags);
            vQuad(*s, {{c, c, 0, u, 0}, {-c, c, 0, 0, 0}, {c, -c, 0, u, v}, {-c, -c, 0, 0, v}}, normal);
            Pod_iAddTexture(texture, loadFlags);
            break;
        }
        case 1:
        case 2: {
            // Type 1 has its corners at distance 1 from the origin; type 2 has its edges there, so
            // it is about 1.41 times as wide. Both lie in the y = 0 plane.
            const float k = type == 1 ? c : 1.0f;
            std::snprintf(name, sizeof name, "%s01%c", prefix, token);
            PodSubmesh* s = pNewSubmesh(set, name, texture, flags);
            vQuad(*s, {{k, 0, k, u, v}, {-k, 0, k, u, 0}, {k, 0, -k, 0, v}, {-k, 0, -k, 0, 0}}, normal);
            Pod_iAddTexture(texture, loadFlags);
            break;
        }
        case 3: {
            GeneratedSheets none;
            const GeneratedSheets& g = sheets ? *sheets : none;
            std::snprintf(name, sizeof name, "%s01%c", prefix, token);
            for (int q = 0; q < 4; ++q) {
                // Quads 0 to 3 use sheet records 0, 1, 2 and 2: the last two quads share the third
                // record.
                const int at = q == 0 ? 0 : (q == 1 ? 1 : 2);
                const int f = iSheet(g.iFrames[at], "frame count", sourceName);
                const int r = iSheet(g.iRows[at], "row count", sourceName);
                const float qu = float(r) / float(f), qv = 1.0f / float(r);
                char quadName[64];
                std::snprintf(quadName, sizeof quadName, "%s", name);
                // ...01, ...02, ...03, ...04: the first digit other than 0 raised.
                for (char* p = quadName; *p; ++p)
                    if (*p >= '1' && *p <= '9') {
                        *p = static_cast<char>(*p + q);
                        break;
                    }
                const char* tex = q == 0 ? texture : g.acTexture2;
                PodSubmesh* s = pNewSubmesh(set, quadName, tex, flags);
                // The first quad lies flat in the y = 0 plane with its normal up; the other three
                // stand in the z = 0 plane, one over the other.
                if (q == 0)
                    vQuad(*s, {{1, 0, 1, qu, qv}, {-1, 0, 1, qu, 0}, {1, 0, -1, 0, qv}, {-1, 0, -1, 0, 0}},
                          D3DVECTOR{0, 1, 0});
                else
                    vQuad(*s, {{1, 1, 0, qu, qv}, {-1, 1, 0, qu, 0}, {1, -1, 0, 0, qv}, {-1, -1, 0, 0, 0}}, normal);
                Pod_iAddTexture(tex, q == 0 ? loadFlags : iFlags32(4));
            }
            break;
        }
        case 4:
        case 7: {
            // The 32 cards have the same geometry and differ in the number in their names, 01 to
            // 32. They share one texture, so it is registered once after the loop.
            for (int q = 1; q <= 32; ++q) {
                std::snprintf(name, sizeof name, "%s%02d%cS01", prefix, q, token);
                PodSubmesh* s = pNewSubmesh(set, name, texture, flags);
                vQuad(*s, {{c, c, 0, u, 0}, {-c, c, 0, 0, 0}, {c, -c, 0, u, u}, {-c, -c, 0, 0, u}}, normal);
            }
            Pod_iAddTexture(texture, loadFlags);
            break;
        }
        case 5:
        case 6: {
            const float w = type == 5 ? 0.125f : 0.01f;
            std::snprintf(name, sizeof name, "%s%c", sourceName, token);
            PodSubmesh* s = pNewSubmesh(set, name, texture, flags);
            // Two thin triangles cross at right angles along the z axis, one in the x = 0 plane
            // and one in the y = 0 plane. Both run from a base of width 2w at the origin to a tip
            // at z = 1.
            const float p[6][3] = {{0, w, 0}, {0, 0, 1}, {0, -w, 0}, {w, 0, 0}, {0, 0, 1}, {-w, 0, 0}};
            // Both triangles use the same three texture points, hence i % 3 below. The strip is 2w
            // wide: 0.25 of the texture for type 5 and 0.02 for type 6.
            const float t[3][2] = {{0, 0}, {w, 1}, {2 * w, 0}};
            for (int i = 0; i < 6; ++i) vAddVertex(*s, p[i][0], p[i][1], p[i][2], t[i % 3][0], t[i % 3][1], normal);
            for (uint16_t i = 0; i < 6; ++i) s->indices.push_back(i);
            Pod_iAddTexture(texture, sprite ? 10 : (g_Settings.Video.bit_depth == 32 ? 12 : 8));
            break;
        }
        default: break;
    }
    // The centre has to be calculated before it is copied as the attach point. Type 6 attaches at
    // the origin instead, which is the base of its streak.
    for (PodSubmesh* s : set.submeshes) {
        s->vCalcCentre();
        s->rAttach = type == 6 ? D3DVECTOR{0, 0, 0} : s->rCentre;
    }
    set.vComputeTotals();
    // The set's ".sfx" [Meshes Effects] lines, as for a loaded model: written
    // and read as the settings ask (reading may add mask bits).
    vMeshSetCompanionSteps(set);
    return true;
}

namespace {
// Cuts -1 to 1 into four bands, with each limit belonging to the upper one: 0.5 gives 0, 0.2 gives
// 1, -0.5 gives 2 and -0.7 gives 3.
int iBand(float c) {
    if (c >= 0.5f) return 0;
    if (c >= 0.0f) return 1;
    if (c >= -0.5f) return 2;
    return 3;
}

D3DVECTOR rCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    D3DVECTOR out;
    rCrossProduct(out, a, b);
    return out;
}
}  // namespace

void vGenerateStarField(cssObjMesh& set, const char* name, StarType (&types)[kStarTypeCount], int stars,
                        uint32_t flags) {
    TraceOut(kSource, __LINE__, 1);
    std::snprintf(set.acName, sizeof set.acName, "%s", name);
    set.iReduction = 1;
    if (stars < 0) stars = 0;
    int left[kStarTypeCount] = {};
    // For big types the weight is a count, cut to a whole number: 2.9 places two stars, and a
    // value below 1 places none.
    for (int t = kFirstBigStarType; t < kStarTypeCount; ++t) left[t] = static_cast<int>(types[t].fWeight);
    int nameCounter[2] = {1, 1};  // stars, lightning
    const int textureFlags = iFlags32(4);
    for (int k = 0; k < stars; ++k) {
        // Type.
        int type = -1;
        // Takes the lowest big type that still has stars left, so big stars come out in type
        // order. They count towards the total: if `stars` is smaller than their sum, the later
        // ones are not built.
        for (int t = kFirstBigStarType; t < kStarTypeCount && type < 0; ++t)
            if (left[t] > 0) {
                type = t;
                --left[t];
            }
        if (type < 0) {
            type = 0;
            // Three draws are made whatever the outcome, and the highest type that passes wins.
            // With weights of 0.3, types 3, 2 and 1 get about 30, 21 and 15 percent and type 0 the
            // remaining 34. The weight of type 0 is not read. Leaving the loop early would change
            // the draws that follow.
            for (int j = 1; j <= 3; ++j)
                if (fGetRandomFloat(0.0f, 1.0f) <= types[j].fWeight) type = j;
        }
        StarType& st = types[type];
        const bool big = type >= kFirstBigStarType;
        const bool last = big && left[type] == 0;
        const bool lightning = st.bLightning != 0;
        // Direction.
        float e, a;
        // A stored direction applies to the last star of a big type and needs both angles; it
        // makes no draws. Since -1 marks an unset angle, exactly -1 radian cannot be stored.
        if (last && st.fAzimuth != -1.0f && st.fElevation != -1.0f) {
            e = st.fElevation;
            a = st.fAzimuth;
        } else {
            // Evenly drawn elevations would crowd stars at the poles, so draws are rejected in
            // proportion. The limit works out as 0.707 times |cos e|: about 0.71 at the horizon
            // and 0.35 at 60 degrees. Each attempt draws an elevation and then p, so retries also
            // move the random stream. An iRandom value of 32767 scales to about 6.2832, a full
            // turn.
            for (int attempt = 0;; ++attempt) {
                e = lightning ? fGetRandomFloat(st.fLightningElevationMin, st.fLightningElevationMax)
                              : static_cast<float>(iRandom()) * 0.00019175345f;
                const float s = detm::sinf(e);
                const float p = static_cast<float>(iRandom()) / 32767.0f;
                const float limit = detm::sqrtf((2.0f / detm::kPi) * (1.0f - s * s)) / detm::sqrtf(4.0f / detm::kPi);
                if (p <= limit) break;
                // Near the poles the limit is almost 0, and a narrow lightning band there could
                // loop for ever. On giving up, the star keeps the last elevation drawn.
                if (attempt >= kMaxDirectionAttempts) {
                    WarningMessage(kSource, __LINE__, ERR_MESSAGE, 0,
                                   "Star field [%s]: star type %d finds no direction in its elevation band", name, type);
                    break;
                }
            }
            // Equal bounds give lightning no spread in azimuth; its drawn bolts differ in
            // elevation.
            a = lightning ? fGetRandomFloat(st.fLightningAzimuth, st.fLightningAzimuth)
                          : static_cast<float>(iRandom()) * 0.00019175345f;
            // Storing the angles makes the next build with these types take the fixed branch
            // above. That build makes fewer draws, so equal seeds give equal fields only if the
            // star types also start out equal.
            if (last) {
                st.fAzimuth = a;
                st.fElevation = e;
            }
        }
        const float ce = detm::cosf(e);
        // Elevation 0 and azimuth 0 point along +z, to (0, 0, 1); a positive elevation raises the
        // star towards +y.
        D3DVECTOR d{-ce * detm::sinf(a), detm::sinf(e), ce * detm::cosf(a)};
        if (!bIsNullVector(d)) fNormalize(d);
        // Billboard frame facing the origin.
        D3DVECTOR w{-d.x, -d.y, -d.z};
        if (bIsNullVector(w))
            w = D3DVECTOR{0, 0, 1};
        else
            fNormalize(w);
        D3DVECTOR uAxis = rCross(D3DVECTOR{0, 1, 0}, w);
        D3DVECTOR vAxis;
        const float uLength = detm::sqrtf(uAxis.x * uAxis.x + uAxis.y * uAxis.y + uAxis.z * uAxis.z);
        // Straight up or down, w is parallel to the y axis and the cross product vanishes. The z
        // axis then serves as the reference, which avoids normalizing a zero vector.
        if (uLength < 0.0001f) {
            vAxis = rCross(w, D3DVECTOR{0, 0, 1});
            uAxis = rCross(vAxis, w);
        } else {
            vAxis = rCross(w, uAxis);
        }
        fNormalize(uAxis);
        // fSize is in hundredths of the sphere's radius: 10 gives an offset of about 0.0707 along
        // each axis.
        const float size = kCos45 * st.fSize * 0.01f;
        auto place = [&](PodSubmesh& s, float x, float y, float tu, float tv) {
            vAddVertex(s, d.x + x * uAxis.x + y * vAxis.x, d.y + x * uAxis.y + y * vAxis.y,
                       d.z + x * uAxis.z + y * vAxis.z, tu, tv, w);
        };
        auto* s = new PodSubmesh;
        s->pOwner = &set;
        std::snprintf(s->acTexture, sizeof s->acTexture, "%s", st.acTexture);
        if (!big) {
            place(*s, 0.0f, 0.8660254f * size, 0.5f, 0.13397449f);
            place(*s, -size, -size, 0.0f, 1.0f);
            place(*s, size, -size, 1.0f, 1.0f);
            s->indices = {0, 1, 2};
        } else {
            const int rows = iSheet(st.iRows, "row count", name);
            // Whole-number division: 8 frames in 2 rows give 4 cells, each 0.25 wide and 0.5 high.
            // Fewer frames than rows would give 0, which iSheet raises to 1 before the division
            // below.
            const int cells = iSheet(st.iFrames / rows, "frames per row", name);
            const float cu = 1.0f / static_cast<float>(cells), cv = 1.0f / static_cast<float>(rows);
            place(*s, size, size, cu, 0.0f);
            place(*s, -size, size, 0.0f, 0.0f);
            place(*s, size, -size, cu, cv);
            place(*s, -size, -size, 0.0f, cv);
            s->indices.assign(kQuadIndices, kQuadIndices + 6);
        }
        Pod_iAddTexture(st.acTexture, textureFlags);
        if (!big) {
            // The sector comes from the triangle's tip, not its centre, so a star on a border is
            // filed where its tip lies. Two sides, four rows and four columns allow 32 sector
            // names, which many stars share.
            const PodVertex& p = s->vertices[0];
            const int side = p.z >= 0.0f ? 0 : 1, row = iBand(p.y), column = iBand(p.x);
            std::snprintf(s->acTypeName, sizeof s->acTypeName, "S%d%d%d", side, row, column);
            std::snprintf(s->acName, sizeof s->acName, "S%d%d%d`", side, row, column);
            // Small stars use this fixed mask; the caller's `flags` reach big stars alone.
            s->uMask = SUBMASK_SORTFIRST | SUBMASK_TRANSLUFIXED | SUBMASK_ZBUFFEROFF;
        } else {
            int& counter = nameCounter[lightning ? 1 : 0];
            // The first number is the type's place among those that have stars, counted separately
            // for stars and lightning. The second counts down, because left[type] was already
            // lowered: three stars of the first type are STAR03, STAR02 and STAR01.
            std::snprintf(s->acName, sizeof s->acName, lightning ? "LTNG%d%d#S01" : "STAR%d%d#S01", counter - 1,
                          left[type] + 1);
            // Moves on only after a type's last star, so a type without stars uses up no number.
            if (last) ++counter;
            s->uMask = flags | SUBMASK_TRANSLUSCENT | SUBMASK_UVANIM;
        }
        set.submeshes.push_back(s);
    }
    set.vComputeTotals();
}

namespace {
void vDigestWord(MD5Context& ctx, uint32_t v) {
    uint8_t b[4];
    qel::writeLE32(b, v);
    MD5_vUpdate(&ctx, b, 4);
}

// Hashes the bit pattern, not the value, so the smallest rounding difference changes the digest,
// and 0 and -0 count as different.
void vDigestFloat(MD5Context& ctx, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    vDigestWord(ctx, bits);
}

// The length goes in first so that neighbouring texts cannot run together: "AB" then "C" differs
// from "A" then "BC". Bytes after the terminator are left out, and a text that fills its field
// needs no terminator.
void vDigestText(MD5Context& ctx, const char* text, size_t size) {
    const size_t n = strnlen(text, size);
    vDigestWord(ctx, static_cast<uint32_t>(n));
    MD5_vUpdate(&ctx, text, n);
}
}  // namespace

// Submeshes are hashed in list order, so the same geometry in another order gives another digest.
// Counts precede the vertex and index lists to mark where each ends. The set's own name, its
// centres and its attach points are not covered. Changing the order or width of a field changes
// every digest, including those the tests hold.
void vMeshSetDigest(const cssObjMesh& set, char (&hex)[33]) {
    MD5Context ctx;
    MD5_vInit(&ctx);
    vDigestWord(ctx, static_cast<uint32_t>(set.submeshes.size()));
    for (const PodSubmesh* s : set.submeshes) {
        vDigestText(ctx, s->acName, sizeof s->acName);
        vDigestText(ctx, s->acTypeName, sizeof s->acTypeName);
        vDigestText(ctx, s->acTexture, sizeof s->acTexture);
        vDigestWord(ctx, s->uMask);
        vDigestWord(ctx, static_cast<uint32_t>(s->vertices.size()));
        for (const PodVertex& v : s->vertices)
            for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv}) vDigestFloat(ctx, f);
        vDigestWord(ctx, static_cast<uint32_t>(s->indices.size()));
        for (uint16_t i : s->indices) {
            // Low byte first, so the result does not depend on the machine's byte order.
            const uint8_t b[2] = {uint8_t(i), uint8_t(i >> 8)};
            MD5_vUpdate(&ctx, b, 2);
        }
    }
    uint8_t digest[16];
    MD5_vFinal(digest, &ctx);
    MD5_vToHex(digest, hex);
}
