// The fixed-function pipeline of the 3D device in OpenGL 3.3 shaders:
// transforms and the viewport's clip volume, lights and materials, texture
// stages, alpha test, fog, blending, depth and culling with the device's
// pixel and winding conventions. Internal to platform/gfx.
#pragma once

#include "platform/gfx/backend.h"

#include <memory>

namespace qel::gfx::detail {

// A linked program of the two shaders (the current GL context's); 0, with the
// compiler's or linker's log on standard error, when they do not build.
unsigned buildProgram(const char* vertexShader, const char* fragmentShader);

class GLPipeline {
public:
    GLPipeline();
    ~GLPipeline();
    GLPipeline(const GLPipeline&) = delete;
    GLPipeline& operator=(const GLPipeline&) = delete;

    // False when the shaders did not build (then draws do nothing).
    bool ok() const;
    void draw(SurfaceStore& target, SurfaceStore* z, const DrawState& state, const DrawCall& call);

    // Most lights one draw takes into account (the first ones of the viewport).
    static constexpr int kMaxLights = 32;
    // Texture stages evaluated by the shader (stages beyond end the cascade).
    static constexpr int kStages = 2;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qel::gfx::detail
