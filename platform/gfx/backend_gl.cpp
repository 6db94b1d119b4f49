// OpenGL 3.3 core backend: surfaces are textures with framebuffers, Z buffers
// are depth-stencil renderbuffers attached to the render target when used.
// The context comes from EGL surfaceless (no display) or from the SDL window.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/gfx/backend.h"
#include "platform/gfx/gl_pipeline.h"
#include "platform/gfx/present_hooks.h"
#include "platform/window/window.h"

#include "platform/base/strings.h"
#include "platform/sdl/sdl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

namespace qel::gfx::detail {

namespace {

// One EGL context for the process, made on first use and kept.
struct EglContext {
    bool tried = false;
    bool ok = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

EglContext& eglContext() {
    static EglContext c;
    return c;
}

bool makeEgl() {
    EglContext& c = eglContext();
    if (c.tried) {
        if (c.ok) eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context);
        return c.ok;
    }
    c.tried = true;
    const char* exts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!exts || !std::strstr(exts, "EGL_MESA_platform_surfaceless")) return false;
    c.display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (c.display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(c.display, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(c.display, configAttribs, &config, 1, &count) || count < 1) config = nullptr;
    const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    c.context = eglCreateContext(c.display, config, EGL_NO_CONTEXT, ctxAttribs);
    if (c.context == EGL_NO_CONTEXT) return false;
    if (!eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context)) return false;
    c.ok = true;
    return true;
}

void toGlRect(const SurfaceStore& s, const RECT& r, GLint& x0, GLint& y0, GLint& x1, GLint& y1) {
    x0 = r.left;
    x1 = r.right;
    y0 = static_cast<GLint>(s.height) - r.bottom;
    y1 = static_cast<GLint>(s.height) - r.top;
}

// Lays a texture over a framebuffer 1:1, leaving out the pixels that a mask
// marks: the GDI layer (mask: the layer's alpha) and keyed blits (mask: a
// second texture that marks the pixels outside the colour key).
class Compositor {
public:
    ~Compositor() {
        if (program_) glDeleteProgram(program_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (scratch_) glDeleteTextures(1, &scratch_);
    }
    // Draws the rectangle `src` (pixels, top-down) of the w x h texture `tex`
    // at (x, y) of the target (top-down). A null mask takes tex's alpha;
    // keepAlpha leaves the target's alpha as it is.
    void draw(SurfaceStore& target, GLuint tex, GLuint mask, int w, int h, RECT src, LONG x, LONG y, bool keepAlpha) {
        if (!ready()) return;
        const float W = static_cast<float>(target.width), H = static_cast<float>(target.height);
        const LONG rw = src.right - src.left, rh = src.bottom - src.top;
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, keepAlpha ? GL_FALSE : GL_TRUE);
        glUseProgram(program_);
        // Target rectangle in clip space (GL rows run bottom-up).
        glUniform4f(uDst_, 2.0f * x / W - 1.0f, 1.0f - 2.0f * y / H, 2.0f * (x + rw) / W - 1.0f,
                    1.0f - 2.0f * (y + rh) / H);
        glUniform4f(uSrc_, static_cast<float>(src.left) / w, static_cast<float>(src.top) / h,
                    static_cast<float>(src.right) / w, static_cast<float>(src.bottom) / h);
        glUniform1i(uUseMask_, mask ? 1 : 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, mask);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // A texture of at least w x h for the pixels of one composite.
    GLuint scratch(int w, int h, int& tw, int& th) {
        if (!scratch_ || w > scratchW_ || h > scratchH_) {
            if (!scratch_) glGenTextures(1, &scratch_);
            scratchW_ = std::max(w, scratchW_);
            scratchH_ = std::max(h, scratchH_);
            glBindTexture(GL_TEXTURE_2D, scratch_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scratchW_, scratchH_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        tw = scratchW_;
        th = scratchH_;
        return scratch_;
    }

private:
    bool ready() {
        if (tried_) return program_ != 0;
        tried_ = true;
        static const char* kVs = R"(#version 330 core
uniform vec4 uDst;
uniform vec4 uSrc;
out vec2 vUV;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(mix(uDst.x, uDst.z, c.x), mix(uDst.y, uDst.w, c.y), 0.0, 1.0);
    vUV = vec2(mix(uSrc.x, uSrc.z, c.x), mix(uSrc.y, uSrc.w, c.y));
})";
        static const char* kFs = R"(#version 330 core
uniform sampler2D uTex;
uniform sampler2D uMask;
uniform int uUseMask;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 c = texture(uTex, vUV);
    float m = uUseMask != 0 ? texture(uMask, vUV).r : c.a;
    if (m < 0.5) discard;
    oColor = c;
})";
        GLuint p = buildProgram(kVs, kFs);
        if (!p) return false;
        program_ = p;
        uDst_ = glGetUniformLocation(p, "uDst");
        uSrc_ = glGetUniformLocation(p, "uSrc");
        uUseMask_ = glGetUniformLocation(p, "uUseMask");
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "uTex"), 0);
        glUniform1i(glGetUniformLocation(p, "uMask"), 1);
        glUseProgram(0);
        glGenVertexArrays(1, &vao_);
        return true;
    }
    bool tried_ = false;
    GLuint program_ = 0, vao_ = 0, scratch_ = 0;
    GLint uDst_ = -1, uSrc_ = -1, uUseMask_ = -1;
    int scratchW_ = 0, scratchH_ = 0;
};

GLuint makeTexture(GLint internal, int w, int h, GLenum format, const void* data) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, data);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

class GLBackend final : public Backend {
public:
    explicit GLBackend(BackendKind k) : kind_(k) {}
    ~GLBackend() override {
        pipeline_.reset();
        if (sdlContext_) SDL_GL_DeleteContext(sdlContext_);
    }
    BackendKind kind() const override { return kind_; }

    HRESULT attachWindow(HWND hwnd) override {
        if (kind_ != BackendKind::Sdl) return DD_OK;
        SDL_Window* w = qel::window::sdlWindow(hwnd);
        if (!w) return DDERR_NOHWND;
        if (!sdlContext_) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            sdlContext_ = SDL_GL_CreateContext(w);
            if (!sdlContext_) return DDERR_NO3D;
        }
        if (SDL_GL_MakeCurrent(w, sdlContext_) != 0) return DDERR_NO3D;
        if (window_ != w) notifyContextCreated(w, sdlContext_);
        window_ = w;
        return DD_OK;
    }

    void displayMode(const ModeSpec& mode, bool exclusive) override {
        if (kind_ != BackendKind::Sdl || !window_) return;
        if (exclusive) {
            SDL_DisplayMode m{};
            m.w = static_cast<int>(mode.width);
            m.h = static_cast<int>(mode.height);
            m.refresh_rate = static_cast<int>(mode.refresh);
            m.format = mode.bpp == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
            SDL_SetWindowSize(window_, m.w, m.h);
            SDL_SetWindowDisplayMode(window_, &m);
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
        } else {
            SDL_SetWindowFullscreen(window_, 0);
        }
    }

    void surfaceCreated(SurfaceStore& s, bool renderable) override {
        if (s.isZ) {
            glGenRenderbuffers(1, &s.depthRb);
            glBindRenderbuffer(GL_RENDERBUFFER, s.depthRb);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(s.width),
                                  static_cast<GLsizei>(s.height));
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            return;
        }
        // The windowed primary of the SDL backend is the window itself.
        if (kind_ == BackendKind::Sdl && s.isPrimary && !renderable) return;
        glGenTextures(1, &s.colorTex);
        glBindTexture(GL_TEXTURE_2D, s.colorTex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &s.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.colorTex, 0);
        glClearColor(0, 0, 0, 0);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void surfaceDestroyed(SurfaceStore& s) override {
        if (s.keyColorTex) glDeleteTextures(1, &s.keyColorTex);
        if (s.keyMaskTex) glDeleteTextures(1, &s.keyMaskTex);
        s.keyColorTex = s.keyMaskTex = 0;
        if (s.fbo) glDeleteFramebuffers(1, &s.fbo);
        if (s.colorTex) glDeleteTextures(1, &s.colorTex);
        if (s.depthRb) glDeleteRenderbuffers(1, &s.depthRb);
        s.fbo = s.colorTex = s.depthRb = 0;
    }

    void clear(SurfaceStore* target, SurfaceStore* z, const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color,
               float depth, DWORD stencil) override {
        if (!target || !target->fbo) {
            Backend::clear(target, z, rects, flags, color, depth, stencil);
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  z && z->depthRb ? z->depthRb : 0);
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
        if ((flags & D3DCLEAR_ZBUFFER) && z) mask |= GL_DEPTH_BUFFER_BIT;
        if ((flags & D3DCLEAR_STENCIL) && z) mask |= GL_STENCIL_BUFFER_BIT;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     ((color >> 24) & 0xFF) / 255.0f);
        glClearDepth(depth);
        glClearStencil(static_cast<GLint>(stencil));
        glEnable(GL_SCISSOR_TEST);
        for (const RECT& r : rects) {
            GLint x0, y0, x1, y1;
            toGlRect(*target, r, x0, y0, x1, y1);
            glScissor(x0, y0, x1 - x0, y1 - y0);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target->gpuDirty = true;
        ++target->contentStamp;
        if ((flags & D3DCLEAR_ZBUFFER) && z)
            for (const RECT& r : rects) cpuFillZ(*z, r, depth);
    }

    void blt(SurfaceStore& dst, RECT d, SurfaceStore& src, RECT s) override {
        if (src.fbo == 0) {
            // Source on the CPU only: push its pixels first.
            if (dst.fbo == 0 && !(kind_ == BackendKind::Sdl && dst.isPrimary)) {
                Backend::blt(dst, d, src, s);
                return;
            }
            download(dst);
            Backend::blt(dst, d, src, s);
            upload(dst);
            return;
        }
        GLint sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1;
        toGlRect(src, s, sx0, sy0, sx1, sy1);
        if (kind_ == BackendKind::Sdl && dst.isPrimary && dst.fbo == 0) {
            // Onto the window: the destination is in screen coordinates.
            if (!window_) return;
            int wx = 0, wy = 0, ww = 0, wh = 0;
            SDL_GetWindowPosition(window_, &wx, &wy);
            SDL_GL_GetDrawableSize(window_, &ww, &wh);
            RECT c{d.left - wx, d.top - wy, d.right - wx, d.bottom - wy};
            glBindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(sx0, sy0, sx1, sy1, c.left, wh - c.bottom, c.right, wh - c.top, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return;
        }
        if (dst.fbo == 0) {
            download(src);
            Backend::blt(dst, d, src, s);
            return;
        }
        toGlRect(dst, d, dx0, dy0, dx1, dy1);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
        glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        dst.gpuDirty = true;
        dst.mipsDirty = true;
        ++dst.contentStamp;
    }

    bool gpuResident(const SurfaceStore& s) const override { return s.fbo != 0; }

    void compositeLayer(SurfaceStore& dst, uint8_t* layer, RECT r) override {
        if (!dst.fbo) return;
        const size_t row = static_cast<size_t>(dst.width) * 4;
        if (dst.bpp != 32 || (dst.format.dwFlags & DDPF_RGB) == 0 || dst.format.dwRBitMask != 0x00FF0000u ||
            dst.format.dwGBitMask != 0x0000FF00u || dst.format.dwBBitMask != 0x000000FFu) {
            // The surface keeps fewer bits: bring what was drawn to the
            // colours the surface's own pixels would give.
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) {
                    uint8_t* p = layer + y * row + static_cast<size_t>(x) * 4;
                    if (!p[3]) continue;
                    const uint32_t v = packColor(dst, (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
                    uint8_t bytes[4];
                    std::memcpy(bytes, &v, 4);
                    const D3DCOLOR c = unpackColor(dst, bytes);
                    p[0] = static_cast<uint8_t>(c >> 16);
                    p[1] = static_cast<uint8_t>(c >> 8);
                    p[2] = static_cast<uint8_t>(c);
                }
        }
        const int w = r.right - r.left, h = r.bottom - r.top;
        int tw = 0, th = 0;
        GLuint tex = compositor_.scratch(w, h, tw, th);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(dst.width));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                        layer + r.top * row + static_cast<size_t>(r.left) * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Drawn pixels keep the alpha a surface with alpha had (as drawing
        // on its pixels does); a surface without alpha shows them opaque.
        // (The layer's alpha is its mask: 255 where drawn.)
        const bool keepAlpha = (dst.format.dwFlags & DDPF_ALPHAPIXELS) != 0;
        compositor_.draw(dst, tex, 0, tw, th, RECT{0, 0, w, h}, r.left, r.top, keepAlpha);
        dst.gpuDirty = true;
        dst.mipsDirty = true;
        ++dst.contentStamp;
    }

    void keyedBlt(SurfaceStore& dst, LONG x, LONG y, SurfaceStore& src, RECT r) override {
        if (!dst.fbo) {
            download(src);
            download(dst);
            cpuKeyedBlt(dst, x, y, src, r);
            upload(dst);
            return;
        }
        // The source as two textures (its colours as the destination will
        // show them, and where it lies outside the key), made again only
        // when the source, its key or the destination's format changed.
        const uint64_t signature = (uint64_t(src.srcKey.dwColorSpaceLowValue) * 0x9E3779B97F4A7C15ull) ^
                                   (uint64_t(src.srcKey.dwColorSpaceHighValue) << 1) ^
                                   (uint64_t(dst.bpp) << 56) ^ (uint64_t(dst.format.dwRBitMask) << 24) ^
                                   dst.format.dwGBitMask ^ (uint64_t(dst.format.dwFlags) << 40);
        if (!src.keyColorTex || src.keyStamp != src.contentStamp || src.keySignature != signature) {
            download(src);
            const int w = static_cast<int>(src.width), h = static_cast<int>(src.height), sb = static_cast<int>(src.bpp / 8);
            std::vector<uint8_t> color(static_cast<size_t>(w) * h * 4), mask(static_cast<size_t>(w) * h);
            for (int j = 0; j < h; ++j) {
                const uint8_t* sp = src.pixels.data() + static_cast<size_t>(j) * src.pitch;
                for (int i = 0; i < w; ++i, sp += sb) {
                    const size_t at = static_cast<size_t>(j) * w + i;
                    if (inColorKey(src, sp)) continue;
                    mask[at] = 255;
                    const D3DCOLOR c = keyedCopyColor(dst, src, sp);
                    color[at * 4 + 0] = static_cast<uint8_t>(c >> 16);
                    color[at * 4 + 1] = static_cast<uint8_t>(c >> 8);
                    color[at * 4 + 2] = static_cast<uint8_t>(c);
                    color[at * 4 + 3] = static_cast<uint8_t>(c >> 24);
                }
            }
            if (src.keyColorTex) glDeleteTextures(1, &src.keyColorTex);
            if (src.keyMaskTex) glDeleteTextures(1, &src.keyMaskTex);
            src.keyColorTex = makeTexture(GL_RGBA8, w, h, GL_RGBA, color.data());
            src.keyMaskTex = makeTexture(GL_R8, w, h, GL_RED, mask.data());
            src.keyStamp = src.contentStamp;
            src.keySignature = signature;
        }
        compositor_.draw(dst, src.keyColorTex, src.keyMaskTex, static_cast<int>(src.width),
                         static_cast<int>(src.height), r, x, y, false);
        dst.gpuDirty = true;
        dst.mipsDirty = true;
        ++dst.contentStamp;
    }

    void fill(SurfaceStore& dst, RECT d, D3DCOLOR packed) override {
        if (!dst.fbo) {
            Backend::fill(dst, d, packed);
            return;
        }
        std::vector<RECT> rects{d};
        D3DCOLOR color = packed;
        if (dst.bpp == 16) {
            uint8_t bytes[2] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8)};
            color = unpackColor(dst, bytes);
        }
        clear(&dst, nullptr, rects, D3DCLEAR_TARGET, color, 1.0f, 0);
    }

    void present(SurfaceStore& primary, const RECT* screenRect) override {
        if (kind_ == BackendKind::Sdl) {
            if (!window_) return;
            // A primary with a framebuffer (full screen: the flipping chain)
            // shows it whole, whether a flip or a blit filled it; the
            // windowed primary is the window itself and already holds it.
            if (primary.fbo) {
                int ww = 0, wh = 0;
                SDL_GL_GetDrawableSize(window_, &ww, &wh);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, primary.fbo);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                glBlitFramebuffer(0, 0, static_cast<GLint>(primary.width), static_cast<GLint>(primary.height), 0, 0,
                                  ww, wh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
            notifyBeforeSwap();
            SDL_GL_SwapWindow(window_);
        } else {
            glFlush();
        }
        record("Present");
    }

    void download(SurfaceStore& s) override {
        if (!s.fbo || !s.gpuDirty) return;
        std::vector<uint8_t> rgba(static_cast<size_t>(s.width) * s.height * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height), GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        int bytes = static_cast<int>(s.bpp / 8);
        for (DWORD y = 0; y < s.height; ++y) {
            const uint8_t* src = rgba.data() + static_cast<size_t>(s.height - 1 - y) * s.width * 4;
            uint8_t* dst = s.pixels.data() + static_cast<size_t>(y) * s.pitch;
            for (DWORD x = 0; x < s.width; ++x) {
                const uint8_t* p = src + x * 4;
                D3DCOLOR c = (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[0]) << 16) |
                             (static_cast<uint32_t>(p[1]) << 8) | p[2];
                uint32_t v = packColor(s, c);
                if (bytes == 2) {
                    dst[x * 2] = static_cast<uint8_t>(v);
                    dst[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
                } else {
                    std::memcpy(dst + x * 4, &v, 4);
                }
            }
        }
        s.gpuDirty = false;
    }

    void upload(SurfaceStore& s) override {
        if (!s.colorTex) return;
        std::vector<uint8_t> rgba(static_cast<size_t>(s.width) * s.height * 4);
        int bytes = static_cast<int>(s.bpp / 8);
        for (DWORD y = 0; y < s.height; ++y) {
            uint8_t* dst = rgba.data() + static_cast<size_t>(s.height - 1 - y) * s.width * 4;
            const uint8_t* src = s.pixels.data() + static_cast<size_t>(y) * s.pitch;
            for (DWORD x = 0; x < s.width; ++x) {
                D3DCOLOR c = unpackColor(s, src + x * bytes);
                dst[x * 4 + 0] = static_cast<uint8_t>(c >> 16);
                dst[x * 4 + 1] = static_cast<uint8_t>(c >> 8);
                dst[x * 4 + 2] = static_cast<uint8_t>(c);
                dst[x * 4 + 3] = static_cast<uint8_t>(c >> 24);
            }
        }
        glBindTexture(GL_TEXTURE_2D, s.colorTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height), GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        s.gpuDirty = false;
        s.mipsDirty = true;
        ++s.contentStamp;
    }

    void draw(SurfaceStore& target, SurfaceStore* z, const DrawState& state, const DrawCall& call) override {
        if (!pipeline_) pipeline_ = std::make_unique<GLPipeline>();
        pipeline_->draw(target, z, state, call);
        ++target.contentStamp;
    }

private:
    Compositor compositor_;
    std::unique_ptr<GLPipeline> pipeline_;
    BackendKind kind_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext sdlContext_ = nullptr;  // the SDL backend's own context
};

}  // namespace

bool probeEgl() { return makeEgl(); }
bool eglMade() { return eglContext().ok; }

std::shared_ptr<Backend> makeGLBackend(BackendKind kind) {
    if (kind == BackendKind::Egl) {
        if (!makeEgl()) return nullptr;
    }
    return std::make_shared<GLBackend>(kind);
}

void sdlDisplayModes(std::vector<std::pair<DWORD, DWORD>>& sizes, ModeSpec& desktop) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        std::pair<DWORD, DWORD> sz{static_cast<DWORD>(m.w), static_cast<DWORD>(m.h)};
        if (std::find(sizes.begin(), sizes.end(), sz) == sizes.end()) sizes.push_back(sz);
    }
    SDL_DisplayMode d;
    if (SDL_GetDesktopDisplayMode(0, &d) == 0) {
        int bpp = static_cast<int>(SDL_BITSPERPIXEL(d.format));
        desktop = ModeSpec{static_cast<DWORD>(d.w), static_cast<DWORD>(d.h), bpp <= 16 ? 16u : 32u,
                           static_cast<DWORD>(d.refresh_rate)};
    }
}

}  // namespace qel::gfx::detail
