// OpenGL 3.3 core backend: surfaces are textures with framebuffers, Z buffers
// are depth-stencil renderbuffers attached to the render target when used.
// The context comes from EGL surfaceless (no display) or from the SDL window.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/gfx/backend.h"
#include "platform/gfx/gl_pipeline.h"
#include "platform/gfx/present_hooks.h"
#include "platform/window/window.h"

#include "platform/base/strings.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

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
            if (!screenRect && primary.fbo) {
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
    }

    void draw(SurfaceStore& target, SurfaceStore* z, const DrawState& state, const DrawCall& call) override {
        if (!pipeline_) pipeline_ = std::make_unique<GLPipeline>();
        pipeline_->draw(target, z, state, call);
    }

private:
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
