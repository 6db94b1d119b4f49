/*
 * Turns a text description of a model into submeshes of vertices and 16-bit indices, and writes
 * such a model out as the bytes of a version-3 POD. The parser hands each shape line to the
 * generator, which builds the shape at unit size in a scratch Builder, transforms it, corrects the
 * winding and only then appends it to the last submesh. The writer checks the whole model before
 * it emits the first byte. Failures come back as false with a message, and the parser puts the
 * line number in front of the generator's messages.
 */
#include "tools/qel-pod/podwrite.h"

#include "platform/fs/fs.h"
#include "platform/base/byteorder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace podw {

namespace {

void put32(std::vector<unsigned char>& out, uint32_t v) {
    qel::appendLE32(out, v);
}
// Copies the bits through memcpy, since the language does not allow a float to be read through an
// integer pointer.
void putf(std::vector<unsigned char>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}
// Writes exactly field bytes: shorter text is padded with zeros, longer text is cut without a
// terminator. bWrite therefore refuses text that would fill its field, so that at least one zero
// ends it.
void putText(std::vector<unsigned char>& out, const std::string& text, size_t field) {
    for (size_t i = 0; i < field; ++i) out.push_back(i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
}
void putZeros(std::vector<unsigned char>& out, size_t n) { out.insert(out.end(), n, 0); }

constexpr float kPi = 3.14159265358979f;

D3DVECTOR vec(float x, float y, float z) { return {x, y, z}; }
D3DVECTOR cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged, so callers can test dot(n, n) == 0 to find a normal without
// a direction.
D3DVECTOR normalised(D3DVECTOR v) {
    float l = std::sqrt(dot(v, v));
    if (l > 0) v *= 1.0f / l;
    return v;
}

// The unit shapes, before scale, turn and move.
struct Builder {
    std::vector<PodVertex> v;
    // Kept at 32 bits because a grid can outgrow 16-bit indices before bGenerate checks the limit:
    // 256 by 256 cells need 257 * 257 = 66049 vertices.
    std::vector<uint32_t> i;
    uint32_t add(D3DVECTOR p, D3DVECTOR n, float tu, float tv) {
        v.push_back({p.x, p.y, p.z, n.x, n.y, n.z, tu, tv});
        return static_cast<uint32_t>(v.size() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) { i.insert(i.end(), {a, b, c}); }
    // Splits along the a-c diagonal. The winding need not be right yet, as bGenerate orders each
    // triangle by its normals.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { tri(a, b, c), tri(a, c, d); }
    // A flat face: corners in order around it, outward normal n.
    void face(const D3DVECTOR (&p)[4], D3DVECTOR n) {
        // Each face owns its four vertices, so faces that share an edge can keep different normals
        // and texture corners there.
        uint32_t a = add(p[0], n, 0, 0), b = add(p[1], n, 1, 0), c = add(p[2], n, 1, 1), d = add(p[3], n, 0, 1);
        quad(a, b, c, d);
    }
    // A grid over (u, v) in [0,1]^2 from a surface function giving position and normal.
    template <class F>
    void grid(int nu, int nv, F surface) {
        const uint32_t base = static_cast<uint32_t>(v.size());
        // Both loops include their end value. On a closed surface the last column lies on the
        // first but carries tu = 1 instead of 0; sharing those vertices would squeeze the whole
        // texture backwards into the last cell.
        for (int b = 0; b <= nv; ++b)
            for (int a = 0; a <= nu; ++a) {
                D3DVECTOR p, n;
                const float u = float(a) / float(nu), w = float(b) / float(nv);
                surface(u, w, p, n);
                add(p, n, u, w);
            }
        for (int b = 0; b < nv; ++b)
            for (int a = 0; a < nu; ++a) {
                // Rows are nu + 1 vertices long. With nu = 16 the first cell uses 0, 1, 18 and 17:
                // two neighbours and the two next to them in the following row.
                uint32_t k = base + uint32_t(b * (nu + 1) + a);
                quad(k, k + 1, k + uint32_t(nu) + 2, k + uint32_t(nu) + 1);
            }
    }
    // A disc cap at height z facing +z (up) or -z.
    void cap(int n, float z, bool up) {
        const D3DVECTOR nrm = vec(0, 0, up ? 1.0f : -1.0f);
        // One centre and two rim vertices for each sector, 33 in all for n = 16. The order c, p, q
        // suits a cap facing +z; for one facing -z bGenerate reverses it.
        uint32_t c = add(vec(0, 0, z), nrm, 0.5f, 0.5f);
        for (int k = 0; k < n; ++k) {
            float a0 = 2 * kPi * float(k) / float(n), a1 = 2 * kPi * float(k + 1) / float(n);
            uint32_t p = add(vec(std::cos(a0), std::sin(a0), z), nrm, 0.5f + 0.5f * std::cos(a0), 0.5f - 0.5f * std::sin(a0));
            uint32_t q = add(vec(std::cos(a1), std::sin(a1), z), nrm, 0.5f + 0.5f * std::cos(a1), 0.5f - 0.5f * std::sin(a1));
            tri(c, p, q);
        }
    }
};

D3DVECTOR spherePoint(float u, float w) {
    const float theta = w * kPi, phi = u * 2 * kPi;
    // rings from the north pole (+y) down, so tv = 0 is the top of the texture
    return vec(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
}

void buildBox(Builder& b) {
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (int s = -1; s <= 1; s += 2) {
            // n picks the face, u and w are half edges along the other two axes. For axis 0 and s
            // = 1 the face centre is (0.5, 0, 0) and the first corner (0.5, -0.5, 0.5).
            D3DVECTOR n{0, 0, 0}, u{0, 0, 0}, w{0, 0, 0};
            n[axis] = float(s);
            u[(axis + 1) % 3] = h;
            w[(axis + 2) % 3] = h;
            D3DVECTOR c = n * h;
            const D3DVECTOR p[4] = {c - u + w, c + u + w, c + u - w, c - u - w};
            b.face(p, n);
        }
}

void buildWedge(Builder& b) {
    // The +z end is a horizontal edge at y = 0: a box whose top and bottom
    // slope inwards over the front half.
    const float h = 0.5f;
    // Corners 4 and 7 coincide, as do 5 and 6, so the +z end is an edge and needs no face of its
    // own.
    const D3DVECTOR c[8] = {vec(-h, -h, -h), vec(h, -h, -h), vec(h, h, -h), vec(-h, h, -h),
                            vec(-h, 0, h),   vec(h, 0, h),   vec(h, 0, h),  vec(-h, 0, h)};
    auto face = [&](int a, int bb, int cc, int d) {
        D3DVECTOR n = normalised(cross(c[bb] - c[a], c[cc] - c[a]));
        if (dot(n, n) == 0) n = normalised(cross(c[cc] - c[a], c[d] - c[a]));
        // The wedge surrounds the origin, so the sum of two opposite corners points towards the
        // face. For the back, c[0] + c[2] is (0, 0, -1) while the cross product gives (0, 0, 1),
        // so n is flipped.
        if (dot(n, c[a] + c[cc]) < 0) n = -n;  // outwards
        const D3DVECTOR p[4] = {c[a], c[bb], c[cc], c[d]};
        b.face(p, n);
    };
    face(0, 1, 2, 3);  // back
    face(3, 2, 6, 7);  // top slope
    face(1, 0, 4, 5);  // bottom slope
    // sides are triangles
    for (int side = 0; side < 2; ++side) {
        // Corners 0, 3, 4 close the -x side and 1, 2, 5 the +x side. The front corner gets tv =
        // 0.5 because its edge lies halfway up.
        const int a = side ? 1 : 0, bb = side ? 2 : 3, cc = side ? 5 : 4;
        D3DVECTOR n = vec(side ? 1.0f : -1.0f, 0, 0);
        b.tri(b.add(c[a], n, 0, 1), b.add(c[bb], n, 0, 0), b.add(c[cc], n, 1, 0.5f));
    }
}

}  // namespace

// Blends pseudo-random values from the corners of a whole-number lattice and sums three octaves.
// The result depends on the arguments alone, so a seed reproduces its shape.
float fNoise3(float x, float y, float z, uint32_t seed) {
    auto hash = [seed](int xi, int yi, int zi) {
        uint32_t h = seed * 0x9E3779B1u ^ uint32_t(xi) * 0x85EBCA77u ^ uint32_t(yi) * 0xC2B2AE3Du ^ uint32_t(zi) * 0x27D4EB2Fu;
        h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12, h *= 0x297A2D39u, h ^= h >> 15;
        // 24 bits fit a float exactly: 0 maps to -1 and 0xFFFFFF to just about 1.
        return float(h & 0xFFFFFF) / float(0x7FFFFF) - 1.0f;
    };
    // The slope is zero at 0 and 1, so neighbouring cells meet without a crease; 0.25 becomes
    // 0.15625 and 0.5 stays 0.5.
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    float total = 0, weight = 0, amp = 1;
    for (int octave = 0; octave < 3; ++octave) {
        // A plain cast would round -0.5 to 0 and merge the cells on both sides of zero, hence
        // floor.
        const int xi = int(std::floor(x)), yi = int(std::floor(y)), zi = int(std::floor(z));
        const float fx = smooth(x - float(xi)), fy = smooth(y - float(yi)), fz = smooth(z - float(zi));
        float c[2][2][2];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int d = 0; d < 2; ++d) c[a][b][d] = hash(xi + a, yi + b, zi + d);
        auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        float v = lerp(lerp(lerp(c[0][0][0], c[1][0][0], fx), lerp(c[0][1][0], c[1][1][0], fx), fy),
                       lerp(lerp(c[0][0][1], c[1][0][1], fx), lerp(c[0][1][1], c[1][1][1], fx), fy), fz);
        total += v * amp;
        weight += amp;
        amp *= 0.5f;
        x *= 2.03f, y *= 2.03f, z *= 2.03f;
    }
    // The weights 1, 0.5 and 0.25 add up to 1.75; dividing by them brings the sum back to the
    // range of one octave.
    return total / weight;
}

bool bGenerate(const Shape& s, Submesh& into, std::string& error) {
    // Applies to every kind, even to a box, which uses neither number.
    if (s.segments < 3 || s.segments > 256 || s.rings < 2 || s.rings > 256) {
        error = "segments must be 3..256 and rings 2..256";
        return false;
    }
    if (s.axis != 'x' && s.axis != 'y' && s.axis != 'z') {
        error = "axis must be x, y or z";
        return false;
    }
    // Geometry gathers here first, so a failure further down leaves the submesh as it was.
    Builder b;
    const std::string& k = s.kind;
    if (k == "box") {
        buildBox(b);
    } else if (k == "wedge") {
        buildWedge(b);
    } else if (k == "sphere" || k == "lumpy") {
        const bool lumpy = k == "lumpy";
        // Sampling by direction rather than by (u, w) gives both seam columns, and the points that
        // meet at a pole, matching radii, so the surface stays closed. With amount = 0.3 the
        // radius runs from about 0.7 to 1.3.
        auto radius = [&](const D3DVECTOR& d) {
            return lumpy ? 1.0f + s.amount * fNoise3(d.x * 1.7f + 11, d.y * 1.7f + 23, d.z * 1.7f + 37, s.seed) : 1.0f;
        };
        b.grid(s.segments, s.rings, [&](float u, float w, D3DVECTOR& p, D3DVECTOR& n) {
            const D3DVECTOR d = spherePoint(u, w);
            p = d * radius(d);
            n = d;
        });
        if (lumpy) {
            // Normals of the displaced surface from its neighbouring points.
            const float e = 0.01f;
            for (PodVertex& v : b.v) {
                // tu and tv still hold the grid's (u, w), as uvScale is applied later. w keeps
                // 0.01 away from the poles, where steps along u would all land on one point and
                // give no tangent; u may pass 0 or 1 because it is an angle.
                const float u = v.tu, w = std::min(std::max(v.tv, e), 1 - e);
                auto at = [&](float uu, float ww) {
                    const D3DVECTOR d = spherePoint(uu, ww);
                    return d * radius(d);
                };
                D3DVECTOR du = at(u + e, w) - at(u - e, w), dw = at(u, w + e) - at(u, w - e);
                D3DVECTOR n = normalised(cross(du, dw));
                const D3DVECTOR out = spherePoint(u, w);
                if (dot(n, out) < 0) n = n * -1.0f;
                if (dot(n, n) == 0) n = out;
                v.nx = n.x, v.ny = n.y, v.nz = n.z;
            }
        }
    } else if (k == "quad") {
        const D3DVECTOR p[4] = {vec(-0.5f, 0.5f, 0), vec(0.5f, 0.5f, 0), vec(0.5f, -0.5f, 0), vec(-0.5f, -0.5f, 0)};
        b.face(p, vec(0, 0, 1));
    } else if (k == "cone") {
        // The side moves out by 1 over a height of 1, so its normal has equal parts outward and
        // +z.
        const float slope = 1.0f / std::sqrt(2.0f);
        // The apex row holds segments + 1 vertices in one place, each with the normal of its own
        // angle, so one triangle of each cell has no area.
        b.grid(s.segments, 1, [&](float u, float w, D3DVECTOR& p, D3DVECTOR& n) {
            const float a = u * 2 * kPi, r = w;  // w = 0 at the apex
            p = vec(std::cos(a) * r, std::sin(a) * r, 0.5f - w);
            n = vec(std::cos(a) * slope, std::sin(a) * slope, slope);
        });
        b.cap(s.segments, -0.5f, false);
    } else if (k == "cylinder") {
        b.grid(s.segments, 1, [&](float u, float w, D3DVECTOR& p, D3DVECTOR& n) {
            const float a = u * 2 * kPi;
            p = vec(std::cos(a), std::sin(a), 0.5f - w);
            n = vec(std::cos(a), std::sin(a), 0);
        });
        b.cap(s.segments, 0.5f, true);
        b.cap(s.segments, -0.5f, false);
    } else if (k == "torus") {
        if (s.tube <= 0 || s.tube >= 1) {
            error = "tube must lie between 0 and 1";
            return false;
        }
        b.grid(s.segments, s.rings, [&](float u, float w, D3DVECTOR& p, D3DVECTOR& n) {
            // u runs around the ring and w around the tube. radial is a unit vector at right
            // angles to z, so n already has length 1.
            const float a = u * 2 * kPi, t = w * 2 * kPi;
            const D3DVECTOR radial = vec(std::cos(a), std::sin(a), 0);
            n = radial * std::cos(t) + vec(0, 0, std::sin(t));
            p = radial + n * s.tube;
        });
    } else {
        error = "unknown shape \"" + k + "\"";
        return false;
    }
    // Scale, turn, move; normals by the inverse scale.
    auto turn = [&](D3DVECTOR p) {
        // Both turns are rotations, not bare swaps of axes, which would mirror the shape. Here +z
        // goes to +x and +x to -z.
        if (s.axis == 'x') return vec(p.z, p.y, -p.x);
        if (s.axis == 'y') return vec(p.x, p.z, -p.y);
        return p;
    };
    for (PodVertex& v : b.v) {
        // Scaling comes before the turn, so size.z stretches the shape's own length whatever the
        // axis: a box with size=1,1,4 and axis=x is 4 long in x.
        D3DVECTOR p = turn(vec(v.x * s.size.x, v.y * s.size.y, v.z * s.size.z));
        // Measured after the turn and before the move, so the middle is x = 0 of the shape itself.
        // With sweep = 0.5, points at x = 2 and x = -2 both go back by 1.
        p.z -= s.sweep * std::fabs(p.x);
        p += s.at;
        // Dividing keeps normals at right angles to a stretched surface, and a negative size flips
        // them together with the points.
        D3DVECTOR n = normalised(turn(vec(v.nx / s.size.x, v.ny / s.size.y, v.nz / s.size.z)));
        v = {p.x, p.y, p.z, n.x, n.y, n.z, v.tu * s.uvScale, v.tv * s.uvScale};
    }
    const size_t base = into.vertices.size();
    // With 65536 vertices the highest index is 65535, the largest a uint16_t holds; the narrowing
    // cast below depends on this check.
    if (base + b.v.size() > 65536) {
        error = "a submesh holds at most 65536 vertices";
        return false;
    }
    // Clockwise front faces: each triangle turns so that its cross product
    // points along its vertices' normals.
    for (size_t t = 0; t + 2 < b.i.size(); t += 3) {
        const PodVertex &a = b.v[b.i[t]], &bb = b.v[b.i[t + 1]], &c = b.v[b.i[t + 2]];
        D3DVECTOR x = cross(vec(bb.x - a.x, bb.y - a.y, bb.z - a.z), vec(c.x - a.x, c.y - a.y, c.z - a.z));
        D3DVECTOR n = vec(a.nx + bb.nx + c.nx, a.ny + bb.ny + c.ny, a.nz + bb.nz + c.nz);
        // Exchanging two corners reverses the triangle. This also repairs the winding after a
        // mirroring size; triangles without area give 0 and stay as they are.
        if (dot(x, n) < 0) std::swap(b.i[t + 1], b.i[t + 2]);
    }
    into.vertices.insert(into.vertices.end(), b.v.begin(), b.v.end());
    for (uint32_t i : b.i) into.indices.push_back(static_cast<uint16_t>(base + i));
    return true;
}

// All checks and both totals come first, so a refused model leaves out untouched. Texts must be
// shorter than their fields to leave room for the closing zero.
bool bWrite(const Model& model, std::vector<unsigned char>& out, std::string& error) {
    uint32_t tv = 0, ti = 0;
    for (const Submesh& s : model.submeshes) {
        if (s.name.empty() || s.name.size() >= size_t(kPodNameSize)) {
            error = "submesh name \"" + s.name + "\" must have 1 to 31 characters";
            return false;
        }
        if (s.texture.size() >= size_t(kPodTextureFieldSize)) {
            error = "texture \"" + s.texture + "\" is longer than 12 characters";
            return false;
        }
        if (s.vertices.size() > 65536) {
            error = "submesh " + s.name + " has more than 65536 vertices";
            return false;
        }
        for (uint16_t i : s.indices)
            if (i >= s.vertices.size()) {
                error = "submesh " + s.name + " has an index beyond its vertices";
                return false;
            }
        tv += uint32_t(s.vertices.size());
        ti += uint32_t(s.indices.size());
    }
    out.clear();
    // The file header takes 60 bytes: tag 4, zeros 32, three counts 12, zeros 12. putText supplies
    // the tag's fourth byte, a zero.
    putText(out, std::string("PD3", 3), 4);
    putZeros(out, 32);
    put32(out, tv);
    put32(out, ti);
    put32(out, uint32_t(model.submeshes.size()));
    putZeros(out, 12);
    for (const Submesh& s : model.submeshes) {
        // Each submesh starts with 97 bytes, followed at once by its vertices at 32 bytes each and
        // its indices at 2. Nothing is padded, so later fields can lie at odd offsets.
        putText(out, s.name, kPodNameSize);
        put32(out, uint32_t(s.parent));
        putText(out, s.texture, kPodTextureFieldSize);
        put32(out, uint32_t(s.vertices.size()));
        put32(out, uint32_t(s.indices.size()));
        putZeros(out, 16);
        putf(out, s.attach.x), putf(out, s.attach.y), putf(out, s.attach.z);
        putZeros(out, 12);
        for (const PodVertex& v : s.vertices)
            for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv}) putf(out, f);
        // Low byte first, as in put32: 0x0102 is stored as 02 01.
        for (uint16_t i : s.indices) out.push_back(uint8_t(i)), out.push_back(uint8_t(i >> 8));
    }
    return true;
}

// The model is serialised in memory first, so one that bWrite refuses does not reach the file
// system.
bool bWriteFile(const std::string& path, const Model& model, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!bWrite(model, bytes, error)) return false;
    if (!qel::fs::writeFileAtomic(path, bytes.data(), bytes.size())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

namespace {

// Needs exactly three numbers: "1,2" stops at the missing comma and "1,2,3,4" at the final check.
// v may be partly overwritten on failure.
bool parseVector(const std::string& text, D3DVECTOR& v) {
    char* end = nullptr;
    const char* p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        v[i] = std::strtof(p, &end);
        if (end == p) return false;
        p = end;
        if (i < 2) {
            if (*p != ',') return false;
            ++p;
        }
    }
    return *p == '\0';
}

// "key=value" -> (key, value); a word without "=" has an empty value.
std::pair<std::string, std::string> splitSetting(const std::string& word) {
    const size_t eq = word.find('=');
    return {word.substr(0, eq), eq == std::string::npos ? "" : word.substr(eq + 1)};
}

// The whole text must be one decimal number, so "" and "12x" fail. out is set even then, so use it
// only after true.
bool parseInt(const std::string& text, long lo, long hi, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && out >= lo && out <= hi;
}

}  // namespace

// Adds to whatever the model already holds. On failure the submeshes and shapes of earlier lines
// stay in it.
bool bParseDescription(const std::string& text, Model& model, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // A '#' inside a word, as in A#1, does not start a comment.
        if (const size_t hash = line.find('#'); hash != std::string::npos && (hash == 0 || line[hash - 1] == ' '))
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "submesh") {
            Submesh s;
            if (!(words >> s.name)) return fail("submesh without a name");
            while (words >> word) {
                const auto [key, value] = splitSetting(word);
                long n;
                // A known key with a bad value falls through to the last branch and is reported
                // like an unknown key.
                if (key == "parent" && parseInt(value, -1, 65535, n))
                    s.parent = int(n);
                else if (key == "texture")
                    s.texture = value;
                else if (key == "attach" && parseVector(value, s.attach))
                    ;
                else
                    return fail("bad submesh setting \"" + word + "\"");
            }
            model.submeshes.push_back(std::move(s));
        } else if (word == "shape") {
            if (model.submeshes.empty()) return fail("shape before any submesh");
            Shape sh;
            if (!(words >> sh.kind)) return fail("shape without a kind");
            while (words >> word) {
                const auto [key, value] = splitSetting(word);
                long n;
                // The comma expressions below end in true so that the assigned value does not
                // decide the result; seed=0 would otherwise count as an error. The axis letter
                // itself is left to bGenerate.
                bool ok = true;
                if (key == "at")
                    ok = parseVector(value, sh.at);
                else if (key == "size")
                    ok = parseVector(value, sh.size);
                else if (key == "axis")
                    ok = value.size() == 1 && (sh.axis = value[0], true);
                else if (key == "segments")
                    ok = parseInt(value, 3, 256, n) && (sh.segments = int(n), true);
                else if (key == "rings")
                    ok = parseInt(value, 2, 256, n) && (sh.rings = int(n), true);
                else if (key == "seed")
                    ok = parseInt(value, 0, 0x7FFFFFFF, n) && (sh.seed = uint32_t(n), true);
                else if (key == "amount")
                    sh.amount = std::strtof(value.c_str(), nullptr);
                else if (key == "tube")
                    sh.tube = std::strtof(value.c_str(), nullptr);
                else if (key == "uv")
                    sh.uvScale = std::strtof(value.c_str(), nullptr);
                else if (key == "sweep")
                    sh.sweep = std::strtof(value.c_str(), nullptr);
                else
                    ok = false;
                if (!ok) return fail("bad shape setting \"" + word + "\"");
            }
            std::string why;
            // Shapes are generated as they are read, so a bad one is reported with its own line
            // number.
            if (!bGenerate(sh, model.submeshes.back(), why)) return fail(why);
        } else {
            return fail("unknown keyword \"" + word + "\"");
        }
    }
    return true;
}

}  // namespace podw
