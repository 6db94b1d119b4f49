/*
 * Draws a mesh in software into a colour buffer and hands the pixels to Bmp24Pixels for the
 * returned bytes. A first pass over the vertices finds the bounds, from which the camera distance
 * follows; a second pass projects, lights and fills the triangles of each submesh. Submeshes with
 * a bit of SUBMASK_POSITION_BITS are left out of both passes, which must agree for the framing to
 * hold. Textures come through the caller's callback and are decoded once per name. Submeshes are
 * drawn in mesh order, which matters for translucent ones, as they blend with what is already
 * there.
 */
#include "tools/qel-pod/main/render.h"

#include "platform/base/byteorder.h"

#include "tools/qel-pod/samples.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace podw {

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;  // top-down
    uint32_t at(float u, float v) const {
        // An image without pixels answers magenta, so a texture that could not be read or decoded
        // stands out.
        if (!w) return 0xFF00FF;
        // Coordinates outside 0..1 repeat the texture. The remainder of a negative number is
        // negative in C++, hence the corrections below: with w = 4, u = -0.25 gives -1 and then
        // column 3.
        int x = int(std::floor(u * float(w))) % w, y = int(std::floor(v * float(h))) % h;
        if (x < 0) x += w;
        if (y < 0) y += h;
        return rgb[size_t(y) * size_t(w) + size_t(x)];
    }
};

// Only the plain 24-bit bottom-up files the sample generator writes.
Image decode(const std::vector<unsigned char>& b) {
    Image img;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || qel::readLE16(&b[28]) != 24) return img;
    const int w = int(qel::readLE32(&b[18])), h = int(qel::readLE32(&b[22]));
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of 16.
    const size_t off = qel::readLE32(&b[10]), stride = (size_t(w) * 3 + 3) & ~size_t(3);
    // Has to precede the pixel loop, which indexes b unchecked. A negative height, which marks a
    // top-down BMP, is refused here as well.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || off + stride * size_t(h) > b.size()) return img;
    img.w = w, img.h = h;
    img.rgb.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The file stores the bottom row first and each pixel as blue, green, red; the result
            // is top-down 0xRRGGBB.
            const unsigned char* p = &b[off + size_t(h - 1 - y) * stride + size_t(x) * 3];
            img.rgb[size_t(y) * size_t(w) + size_t(x)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    return img;
}

}  // namespace

std::vector<unsigned char> RenderPicture(const cssObjMesh& mesh, int W, int H, float yaw, float pitch,
                                         const TextureSource& texture) {
    std::vector<uint32_t> colour(size_t(W) * size_t(H), 0x101828);
    std::vector<float> depth(size_t(W) * size_t(H), 0.0f);  // 1/z, 0 = far
    // Starts inside out so that the first vertex sets both corners. If no vertex is taken, lo
    // stays above hi and only the background is returned.
    D3DVECTOR lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const PodSubmesh* s : mesh.submeshes)
        if (!(s->uMask & SUBMASK_POSITION_BITS))
            for (const PodVertex& v : s->vertices)
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)},
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    if (lo.x > hi.x) return Bmp24Pixels(W, H, colour);
    const D3DVECTOR c = (lo + hi) * 0.5f;
    const D3DVECTOR e = hi - lo;
    // Half the box diagonal: no vertex lies farther from c, however the model is turned. At 2.8
    // radii the depths stay within 1.8 to 3.8 radii, and with H = 384 the focal length of 480
    // keeps the model within about 184 pixels of the centre, under the 192 available.
    const float radius = 0.5f * std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    const float dist = radius * 2.8f, focal = float(H) * 1.25f;
    const float cy = std::cos(yaw * 0.0174533f), sy = std::sin(yaw * 0.0174533f);
    const float cp = std::cos(pitch * 0.0174533f), sp = std::sin(pitch * 0.0174533f);
    // Model turned by yaw about y and pitch about x; camera on -z looking +z.
    auto view = [&](D3DVECTOR p) {
        D3DVECTOR a{p.x * cy - p.z * sy, p.y, p.x * sy + p.z * cy};
        return D3DVECTOR{a.x, a.y * cp - a.z * sp, a.y * sp + a.z * cp};
    };
    const D3DVECTOR light{-0.45f, 0.6f, -0.65f};  // towards the light, view space
    std::map<std::string, Image> images;
    for (const PodSubmesh* s : mesh.submeshes) {
        if ((s->uMask & SUBMASK_POSITION_BITS) || s->vertices.empty()) continue;
        auto found = images.find(s->acTexture);
        if (found == images.end()) {
            std::vector<unsigned char> bmp;
            // A failed lookup is stored too, as an empty Image, so the callback is not asked again
            // for that name.
            found = images.emplace(s->acTexture, texture(s->acTexture, bmp) ? decode(bmp) : Image{}).first;
        }
        const Image& img = found->second;
        const bool glow = s->uMask & (SUBMASK_GLOW | SUBMASK_GLWFIXED);
        const bool translucent = s->uMask & (SUBMASK_TRANSLUSCENT | SUBMASK_TRANSLUFIXED);
        struct P {
            float x, y, iz, u, v, k;
        };
        std::vector<P> p(s->vertices.size());
        for (size_t i = 0; i < s->vertices.size(); ++i) {
            const PodVertex& v = s->vertices[i];
            D3DVECTOR q = view(D3DVECTOR{v.x, v.y, v.z} - c);
            q.z += dist;
            const D3DVECTOR n = view(D3DVECTOR{v.nx, v.ny, v.nz});
            const float lambert = std::max(0.0f, n.x * light.x + n.y * light.y + n.z * light.z);
            // Keeps the divisions below finite when the model is a single point, where radius and
            // dist are both 0.
            const float z = std::max(q.z, 0.01f);
            p[i] = {float(W) / 2 + focal * q.x / z, float(H) / 2 - focal * q.y / z, 1 / z, v.tu, v.tv,
                    glow ? 1.0f : 0.22f + 0.9f * lambert};
        }
        for (size_t t = 0; t + 2 < s->indices.size(); t += 3) {
            const P &a = p[s->indices[t]], &b = p[s->indices[t + 1]], &d = p[s->indices[t + 2]];
            // Twice the signed area, positive for clockwise corners since screen y runs downwards.
            // Skipping zero also protects the divisions by area.
            const float area = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
            if (area <= 0) continue;  // counter-clockwise on screen: a back face
            const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, d.x})))),
                      x1 = std::min(W - 1, int(std::ceil(std::max({a.x, b.x, d.x}))));
            const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, d.y})))),
                      y1 = std::min(H - 1, int(std::ceil(std::max({a.y, b.y, d.y}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                    // Each weight is the area of the part opposite its corner, as a share of the
                    // whole; the three sum to 1 and are all non-negative inside the triangle.
                    const float w0 = ((b.x - px) * (d.y - py) - (d.x - px) * (b.y - py)) / area;
                    const float w1 = ((d.x - px) * (a.y - py) - (a.x - px) * (d.y - py)) / area;
                    const float w2 = 1 - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    const float iz = w0 * a.iz + w1 * b.iz + w2 * d.iz;
                    const size_t at = size_t(y) * size_t(W) + size_t(x);
                    if (iz <= depth[at]) continue;
                    // Only values divided by z run evenly across the screen, so u/z is blended and
                    // divided by the blended 1/z. Halfway between z = 1, u = 0 and z = 3, u = 1
                    // this gives 0.25, not 0.5.
                    const float u = (w0 * a.u * a.iz + w1 * b.u * b.iz + w2 * d.u * d.iz) / iz;
                    const float v = (w0 * a.v * a.iz + w1 * b.v * b.iz + w2 * d.v * d.iz) / iz;
                    const float k = w0 * a.k + w1 * b.k + w2 * d.k;
                    const uint32_t t0 = img.at(u, v);
                    uint32_t out = 0;
                    for (int ch = 0; ch < 3; ++ch) {
                        float val = float((t0 >> (8 * ch)) & 0xFF) * k;
                        // Takes 40% of the new value and 60% of the pixel below: 200 over 100
                        // gives 140.
                        if (translucent) val = 0.4f * val + 0.6f * float((colour[at] >> (8 * ch)) & 0xFF);
                        // The cap is needed because a fully lit surface has a factor above 1,
                        // which would spill into the next channel.
                        out |= uint32_t(std::min(255.0f, val)) << (8 * ch);
                    }
                    colour[at] = out;
                    // Translucent surfaces leave the depth alone, so later ones are tested against
                    // solid surfaces only.
                    if (!translucent) depth[at] = iz;
                }
        }
    }
    return Bmp24Pixels(W, H, colour);
}

}  // namespace podw
