// The device's fixed-function pipeline in one shader program. Conventions of
// the device that the shaders reproduce:
// - row vectors: a point is p x World x View x Projection;
// - the viewport's clip volume: x from dvClipX to dvClipX + dvClipWidth maps
//   onto the viewport's columns, y from dvClipY down to dvClipY - dvClipHeight
//   onto its rows (top to bottom), z from dvMinZ to dvMaxZ onto 0..1;
// - pixel centres lie on integer screen coordinates and a pixel whose centre
//   lies on a left or top edge belongs to the primitive, one on a right or
//   bottom edge does not;
// - pre-transformed vertices are screen pixels, depth and 1/w; the viewport
//   only clips them;
// - CULLMODE refers to the winding on the screen (y down); flat shading takes
//   the first vertex's colours.
// The framebuffer's rows run bottom-up: the vertex shader mirrors y, and
// texture rows are stored the same way (t = 1 - v).
#define GL_GLEXT_PROTOTYPES 1
#include "platform/gfx/gl_pipeline.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace qel::gfx::detail {

namespace {

// Matrices arrive in row-vector storage, so GLSL's uProj * (uView * (uWorld * p)) equals the
// device's p x World x View x Projection. Untransformed points go from the clip volume to pixels
// and then to GL clip space. With clipX -1, clipWidth 2 and a 640 wide viewport at 0, a clip.x of
// 0 with w 1 gives pixel 320. Pre-transformed points get w back as 1 / rhw, which keeps texture
// interpolation perspective correct; an rhw of zero or less is taken as w 1.
const char* kVertexShader = R"GLSL(
#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aDiffuse;
layout(location = 3) in vec4 aSpecular;
layout(location = 4) in vec2 aTex0;
layout(location = 5) in vec2 aTex1;

uniform int uTransformed;   // 1: pre-transformed (XYZRHW)
uniform int uLighting;      // 1: light the vertex
uniform int uHasNormal, uHasDiffuse, uHasSpecular;
uniform int uColorVertex;
uniform mat4 uWorld, uView, uProj;   // uploaded as stored: GLSL sees the transpose
uniform vec2 uTarget;                // render target size in pixels
uniform vec4 uVpRect;                // x, y, width, height
uniform vec4 uVpClip;                // clipX, clipY, clipWidth, clipHeight
uniform vec2 uVpZ;                   // minZ, maxZ
uniform vec4 uAmbient;
uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;
uniform float uMatPower;
uniform int uLightCount;
uniform int uLightType[32];
uniform vec4 uLightColor[32];
uniform vec3 uLightPos[32];
uniform vec3 uLightDir[32];
uniform vec4 uLightAtt[32];          // a0, a1, a2, range
uniform vec4 uLightSpot[32];         // cos(theta/2), cos(phi/2), falloff, specular on
uniform int uFogVertex;              // 1: linear vertex fog from the light states
uniform vec2 uFogRange;              // start, end

out vec4 vDiffuse;
out vec4 vSpecular;
flat out vec4 fDiffuse;
flat out vec4 fSpecular;
out vec2 vTex0;
out vec2 vTex1;
out float vFog;
out float vDepth;

// Pixel centres of the device lie on integers; a small pull towards the top
// left gives its fill rule whatever the GL's tie breaking is.
const float kEdgeBias = 1.0 / 128.0;

vec4 screenToClip(vec3 s, float w) {
    float x = (s.x + 0.5 - kEdgeBias) / uTarget.x * 2.0 - 1.0;
    float y = 1.0 - (s.y + 0.5 - kEdgeBias) / uTarget.y * 2.0;
    float z = s.z * 2.0 - 1.0;
    return vec4(x * w, y * w, z * w, w);
}

void main() {
    vec4 diffuse = uHasDiffuse != 0 ? aDiffuse : vec4(1.0);
    vec4 specular = uHasSpecular != 0 ? aSpecular : vec4(0.0);
    vFog = 1.0;
    if (uTransformed != 0) {
        float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;
        gl_Position = screenToClip(aPos.xyz, w);
        vDepth = aPos.z;
        if (uHasSpecular != 0) vFog = specular.a;
    } else {
        vec4 world = uWorld * vec4(aPos.xyz, 1.0);
        vec4 eye = uView * world;
        vec4 clip = uProj * eye;
        // Viewport clip volume into screen pixels, kept homogeneous.
        float w = clip.w;
        float sx = uVpRect.x * w + (clip.x - uVpClip.x * w) / uVpClip.z * uVpRect.z;
        float sy = uVpRect.y * w + (uVpClip.y * w - clip.y) / uVpClip.w * uVpRect.w;
        float sz = (clip.z - uVpZ.x * w) / (uVpZ.y - uVpZ.x);
        float ax = (sx + (0.5 - kEdgeBias) * w) / uTarget.x * 2.0 - w;
        float ay = w - (sy + (0.5 - kEdgeBias) * w) / uTarget.y * 2.0;
        gl_Position = vec4(ax, ay, sz * 2.0 - w, w);
        vDepth = w != 0.0 ? sz / w : 0.0;
        if (uFogVertex != 0) {
            float d = eye.z;
            vFog = clamp((uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0);
        }
        if (uLighting != 0 && uHasNormal != 0) {
            mat3 w3 = mat3(uWorld);
            vec3 P = world.xyz;
            vec3 N = aNormal;
            N = w3 * N;
            float nl = length(N);
            if (nl > 0.0) N /= nl;
            // The eye's position: the inverse of the view's translation.
            mat3 v3 = mat3(uView);
            vec3 eyePos = -(transpose(v3) * uView[3].xyz);
            vec3 V = normalize(eyePos - P);
            vec4 mDiffuse = (uColorVertex != 0 && uHasDiffuse != 0) ? aDiffuse : uMatDiffuse;
            vec4 mSpecular = (uColorVertex != 0 && uHasSpecular != 0) ? aSpecular : uMatSpecular;
            vec3 dsum = vec3(0.0);
            vec3 ssum = vec3(0.0);
            vec3 origin = uWorld[3].xyz;
            for (int i = 0; i < uLightCount; ++i) {
                vec3 L;
                float att = 1.0;
                float spot = 1.0;
                int type = uLightType[i];
                if (type == 3) {
                    L = -normalize(uLightDir[i]);
                } else if (type == 4) {
                    L = normalize(uLightPos[i] - origin);
                } else {
                    vec3 toLight = uLightPos[i] - P;
                    float d = length(toLight);
                    if (d > uLightAtt[i].w) continue;
                    L = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);
                    float denom = uLightAtt[i].x + uLightAtt[i].y * d + uLightAtt[i].z * d * d;
                    att = denom > 0.0 ? 1.0 / denom : 1.0;
                    if (type == 2) {
                        float rho = dot(normalize(uLightDir[i]), -L);
                        float cosTheta = uLightSpot[i].x, cosPhi = uLightSpot[i].y;
                        if (rho > cosTheta) spot = 1.0;
                        else if (rho <= cosPhi) spot = 0.0;
                        else spot = pow((rho - cosPhi) / max(cosTheta - cosPhi, 1e-6), uLightSpot[i].z);
                    }
                }
                float ndl = max(dot(N, L), 0.0);
                dsum += uLightColor[i].rgb * ndl * att * spot;
                if (uLightSpot[i].w != 0.0 && uMatPower > 0.0 && ndl > 0.0) {
                    vec3 H = normalize(V + L);
                    ssum += uLightColor[i].rgb * pow(max(dot(N, H), 0.0), uMatPower) * att * spot;
                }
            }
            vec3 c = uMatEmissive.rgb + uAmbient.rgb * uMatAmbient.rgb + dsum * mDiffuse.rgb;
            diffuse = vec4(clamp(c, 0.0, 1.0), clamp(mDiffuse.a, 0.0, 1.0));
            specular = vec4(clamp(ssum * mSpecular.rgb, 0.0, 1.0), 0.0);
        }
    }
    vDiffuse = diffuse;
    vSpecular = specular;
    fDiffuse = diffuse;
    fSpecular = specular;
    vTex0 = vec2(aTex0.x, 1.0 - aTex0.y);
    vTex1 = vec2(aTex1.x, 1.0 - aTex1.y);
}
)GLSL";

// Stages run in order, each result becoming the next one's current colour; specular, alpha test
// and fog follow in that order. An argument's low four bits choose the source, 16 inverts it and
// 32 spreads its alpha, so 18 is one minus the texel. The two texture calls use constant indices
// because GLSL 3.30 allows no other indexing of sampler arrays. Alpha is rounded to 0..255 before
// the compare: 0.5 becomes 128. The key matches within half a step of 1/255.
const char* kFragmentShader = R"GLSL(
#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
flat in vec4 fDiffuse;
flat in vec4 fSpecular;
in vec2 vTex0;
in vec2 vTex1;
in float vFog;
in float vDepth;
out vec4 outColor;

uniform int uFlat;
uniform sampler2D uTex[2];
uniform int uHasTex[2];
uniform int uColorOp[2], uColorArg1[2], uColorArg2[2];
uniform int uAlphaOp[2], uAlphaArg1[2], uAlphaArg2[2];
uniform int uTexIndex[2];
uniform vec4 uFactor;
uniform int uSpecularEnable;
uniform int uFog;            // 0 none, 1 vertex, 2 table linear
uniform vec3 uFogColor;
uniform vec2 uTableFog;      // start, end (depth 0..1)
uniform int uAlphaTest;      // compare function, 0 off
uniform float uAlphaRef;
uniform int uColorKey;       // 1: texels of stage 0 equal to the key are transparent
uniform vec3 uKeyColor;

vec4 texel(int i) {
    if (uHasTex[i] == 0) return vec4(1.0);
    vec2 tc = uTexIndex[i] == 1 ? vTex1 : vTex0;
    return i == 0 ? texture(uTex[0], tc) : texture(uTex[1], tc);
}

vec4 arg(int a, vec4 diffuse, vec4 current, vec4 tex, vec4 specular) {
    int sel = a & 15;
    vec4 v;
    if (sel == 0) v = diffuse;
    else if (sel == 1) v = current;
    else if (sel == 2) v = tex;
    else if (sel == 3) v = uFactor;
    else v = specular;
    if ((a & 16) != 0) v = vec4(1.0) - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 op(int o, vec4 a1, vec4 a2, vec4 diffuse, vec4 current, vec4 tex) {
    if (o == 2) return a1;
    if (o == 3) return a2;
    if (o == 4) return a1 * a2;
    if (o == 5) return a1 * a2 * 2.0;
    if (o == 6) return a1 * a2 * 4.0;
    if (o == 7) return a1 + a2;
    if (o == 8) return a1 + a2 - 0.5;
    if (o == 9) return (a1 + a2 - 0.5) * 2.0;
    if (o == 10) return a1 - a2;
    if (o == 11) return a1 + a2 - a1 * a2;
    if (o == 12) return mix(a2, a1, diffuse.a);
    if (o == 13) return mix(a2, a1, tex.a);
    if (o == 14) return mix(a2, a1, uFactor.a);
    if (o == 15) return a1 + a2 * (1.0 - tex.a);
    if (o == 16) return mix(a2, a1, current.a);
    if (o == 17) return a1;
    if (o == 18) return vec4(a1.rgb + a1.a * a2.rgb, a1.a);
    if (o == 19) return vec4(a1.rgb * a2.rgb + a1.a, a1.a);
    if (o == 20) return vec4((1.0 - a1.a) * a2.rgb + a1.rgb, a1.a);
    if (o == 21) return vec4((vec3(1.0) - a1.rgb) * a2.rgb + a1.a, a1.a);
    if (o == 24) return vec4(clamp(dot((a1.rgb - 0.5) * 2.0, (a2.rgb - 0.5) * 2.0), 0.0, 1.0));
    return current;
}

bool compare(int f, float a, float b) {
    if (f == 1) return false;
    if (f == 2) return a < b;
    if (f == 3) return a == b;
    if (f == 4) return a <= b;
    if (f == 5) return a > b;
    if (f == 6) return a != b;
    if (f == 7) return a >= b;
    return true;
}

void main() {
    vec4 diffuse = uFlat != 0 ? fDiffuse : vDiffuse;
    vec4 specular = uFlat != 0 ? fSpecular : vSpecular;
    vec4 current = diffuse;
    for (int i = 0; i < 2; ++i) {
        if (uColorOp[i] == 1) break;
        vec4 t = texel(i);
        if (i == 0 && uColorKey != 0 && uHasTex[0] != 0 && all(lessThan(abs(t.rgb - uKeyColor), vec3(0.5 / 255.0))))
            discard;
        vec4 c1 = arg(uColorArg1[i], diffuse, current, t, specular);
        vec4 c2 = arg(uColorArg2[i], diffuse, current, t, specular);
        vec3 rgb = clamp(op(uColorOp[i], c1, c2, diffuse, current, t).rgb, 0.0, 1.0);
        float alpha = current.a;
        if (uAlphaOp[i] != 1) {
            vec4 x1 = arg(uAlphaArg1[i], diffuse, current, t, specular);
            vec4 x2 = arg(uAlphaArg2[i], diffuse, current, t, specular);
            alpha = clamp(op(uAlphaOp[i], x1, x2, diffuse, current, t).a, 0.0, 1.0);
        }
        current = vec4(rgb, alpha);
    }
    if (uSpecularEnable != 0) current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);
    if (uAlphaTest != 0 && !compare(uAlphaTest, floor(current.a * 255.0 + 0.5), uAlphaRef)) discard;
    float f = 1.0;
    if (uFog == 1) f = vFog;
    else if (uFog == 2) f = clamp((uTableFog.y - vDepth) / max(uTableFog.y - uTableFog.x, 1e-6), 0.0, 1.0);
    current.rgb = mix(uFogColor, current.rgb, f);
    outColor = current;
}
)GLSL";

// Returns 0 on failure, which GL never uses as a shader name, so callers can test the result
// directly. The failed shader is deleted here and the caller owns only a compiled one. The log is
// cut to the buffer's size, terminator included.
GLuint compile(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "gfx: shader does not compile: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Float states are stored as their bit pattern in an integer state value. Copying the bits turns
// 0x3F800000 into 1.0, whereas a numeric cast would give 1065353216. memcpy does this without
// breaking the aliasing rules.
float asFloat(D3DSTATEVALUE v) {
    DWORD bits = static_cast<DWORD>(v);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Splits a packed colour with alpha in the top byte, then red, green and blue, into RGBA floats
// from 0 to 1. For example 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void colorOf(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// The same state value can need a different GL factor on each side of the equation, hence the
// source flag. An unknown value falls back to one for the source and zero for the destination,
// which together simply replace the target's colour.
GLenum blendFactor(D3DSTATEVALUE b, bool source) {
    switch (b) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return source ? GL_SRC_ALPHA_SATURATE : GL_ONE;
        // The two BOTH modes describe both factors through the source state alone. This function
        // sees one side at a time, so draw() overrides the destination factor when the source
        // state holds one of them.
        case D3DBLEND_BOTHSRCALPHA: return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_BOTHINVSRCALPHA: return source ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
        default: return source ? GL_ONE : GL_ZERO;
    }
}

// Used for the depth test. The alpha test does not come through here: its function number goes to
// the fragment shader, whose compare() follows the same numbering. An unknown value passes
// everything, in both places.
GLenum compareFunc(D3DSTATEVALUE f) {
    switch (f) {
        case D3DCMP_NEVER: return GL_NEVER;
        case D3DCMP_LESS: return GL_LESS;
        case D3DCMP_EQUAL: return GL_EQUAL;
        case D3DCMP_LESSEQUAL: return GL_LEQUAL;
        case D3DCMP_GREATER: return GL_GREATER;
        case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// An unknown or unset mode repeats. The same table serves U and V although the vertex shader turns
// v into 1 - v, because each of these modes is symmetric under that flip.
GLint addressMode(D3DSTATEVALUE a) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

// Only the mode needs translating: the counts in a draw call are vertices or indices, as GL
// expects, not primitives. Anything not listed is drawn as separate triangles.
GLenum primitiveMode(D3DPRIMITIVETYPE t) {
    switch (t) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
        default: return GL_TRIANGLES;
    }
}

}  // namespace

// Owns the GL objects that live as long as the pipeline. They all stay zero when the program could
// not be built, and a non-zero program means that the others were generated too.
struct GLPipeline::Impl {
    GLuint program = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;
    // One sampler object per stage. Filters and address modes live here rather than in the
    // texture, so one texture can be bound to two stages with different settings.
    GLuint samplers[kStages] = {};

    // Locations by the address of the literal name (every name below is a
    // literal; arrays are set whole from their first element).
    mutable std::unordered_map<const char*, GLint> locations;
    // The map hashes the pointer, not the characters, so a name built in a reused buffer would
    // fetch the location of an earlier name. Equal literals at two addresses only cost a second
    // entry. A location of -1, for a uniform the linker dropped, is cached as well, and GL ignores
    // writes to it. Entries stay valid because the program is linked once and not replaced.
    GLint loc(const char* name) const {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        GLint l = glGetUniformLocation(program, name);
        locations.emplace(name, l);
        return l;
    }
    // The setters write to whichever program is current, so they may be called only after
    // glUseProgram has selected this one.
    void set1iv(const char* n, int count, const GLint* v) const { glUniform1iv(loc(n), count, v); }
    void set1i(const char* n, int v) const { glUniform1i(loc(n), v); }
    void set1f(const char* n, float v) const { glUniform1f(loc(n), v); }
    void set2f(const char* n, float a, float b) const { glUniform2f(loc(n), a, b); }
    void set4f(const char* n, float a, float b, float c, float d) const { glUniform4f(loc(n), a, b, c, d); }
    void set4v(const char* n, const float* v) const { glUniform4fv(loc(n), 1, v); }
    // Sends the sixteen floats from _11 on without transposing. Each stored row becomes a GLSL
    // column, so the translation in _41 to _43 is what the shader reads as uWorld[3].xyz.
    void setMatrix(const char* n, const D3DMATRIX& m) const { glUniformMatrix4fv(loc(n), 1, GL_FALSE, &m._11); }
};

// Compiles both shaders before testing either, so one run reports the errors of both. It returns a
// linked program that the caller must delete, or 0 after cleaning up whatever was created. A GL
// context must be current.
GLuint buildProgram(const char* vertexShader, const char* fragmentShader) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentShader);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it together with the program. After
    // this, deleting the program is the only cleanup left, on the failure path as well.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        std::fprintf(stderr, "gfx: shader program does not link: %s\n", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Needs a current GL context. If the program cannot be built, the constructor returns without
// throwing and leaves all names zero; callers find out through ok(), and draw() then does nothing.
GLPipeline::GLPipeline() : impl_(std::make_unique<Impl>()) {
    GLuint p = buildProgram(kVertexShader, kFragmentShader);
    if (!p) return;
    impl_->program = p;
    glGenVertexArrays(1, &impl_->vao);
    glGenBuffers(1, &impl_->vbo);
    glGenBuffers(1, &impl_->ebo);
    glGenSamplers(kStages, impl_->samplers);
}

// The context that owns these objects must still be current. Without a program nothing else was
// generated, so there is nothing to release.
GLPipeline::~GLPipeline() {
    if (!impl_->program) return;
    glDeleteSamplers(kStages, impl_->samplers);
    glDeleteBuffers(1, &impl_->ebo);
    glDeleteBuffers(1, &impl_->vbo);
    glDeleteVertexArrays(1, &impl_->vao);
    glDeleteProgram(impl_->program);
}

bool GLPipeline::ok() const { return impl_->program != 0; }

// Translates the whole device state into GL state and uniforms for each call, uploads the
// vertices, draws, and puts back neutral GL state. Nothing is assumed to survive from the previous
// draw except the cached uniform locations and the objects in Impl. The caller keeps ownership of
// the surfaces and of the vertex and index memory.
void GLPipeline::draw(SurfaceStore& target, SurfaceStore* z, const DrawState& st, const DrawCall& call) {
    Impl& I = *impl_;
    // Without a program or a framebuffer the call is dropped before any GL state or dirty flag
    // changes.
    if (!I.program || !target.fbo) return;
    const D3DSTATEVALUE* rs = st.rs;
    const DWORD fvf = call.fvf;
    const bool transformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const bool hasNormal = (fvf & D3DFVF_NORMAL) != 0;
    const bool hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0;
    const bool hasSpecular = (fvf & D3DFVF_SPECULAR) != 0;
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;

    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    // The attachment is remembered by the target's framebuffer, not by this call. Attaching 0 when
    // there is no depth surface removes the one that an earlier draw may have left there.
    const bool depth = z && z->depthRb;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth ? z->depthRb : 0);
    // The GL viewport covers the whole target because the vertex shader has already applied the
    // device's viewport. Setting the smaller rectangle here would apply it twice.
    glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));

    // The viewport clips everything (pre-transformed vertices included).
    const D3DVIEWPORT2& vp = st.viewport;
    glEnable(GL_SCISSOR_TEST);
    // GL counts scissor rows from the bottom. On a target 480 high, a viewport at y 100 with
    // height 200 starts at 480 - 300 = 180. The subtraction is signed, so a viewport reaching
    // below the target gives a negative start instead of a huge one.
    glScissor(static_cast<GLint>(vp.dwX), static_cast<GLint>(target.height) - static_cast<GLint>(vp.dwY + vp.dwHeight),
              static_cast<GLsizei>(vp.dwWidth), static_cast<GLsizei>(vp.dwHeight));

    // Depth.
    if (depth && rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE) {
        // GL writes depth only while the test is enabled, so the test stays on even for a compare
        // function that passes everything. The write state is then controlled separately through
        // the mask.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(compareFunc(rs[D3DRENDERSTATE_ZFUNC]));
        glDepthMask(rs[D3DRENDERSTATE_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    // Blending (others drawing into the same context, such as the dialog
    // view, may leave their own equation and stencil set).
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_STENCIL_TEST);
    if (rs[D3DRENDERSTATE_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        GLenum src = blendFactor(rs[D3DRENDERSTATE_SRCBLEND], true);
        GLenum dst = blendFactor(rs[D3DRENDERSTATE_DESTBLEND], false);
        // Completes the BOTH modes: the source state fixes both factors, and whatever DESTBLEND
        // holds is ignored.
        if (rs[D3DRENDERSTATE_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) dst = GL_ONE_MINUS_SRC_ALPHA;
        if (rs[D3DRENDERSTATE_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) dst = GL_SRC_ALPHA;
        glBlendFunc(src, dst);
    } else {
        glDisable(GL_BLEND);
    }
    // Culling: the image keeps its orientation (row 0 at the top in both), so
    // a winding seen on the screen is the same winding for GL.
    glFrontFace(GL_CCW);
    // The state names the winding to remove. Counter-clockwise is the front face, so removing
    // clockwise triangles means culling GL's back faces, and removing counter-clockwise ones means
    // culling the front.
    switch (rs[D3DRENDERSTATE_CULLMODE]) {
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        case D3DCULL_CCW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        default:
            glDisable(GL_CULL_FACE);
    }
    switch (rs[D3DRENDERSTATE_FILLMODE]) {
        case D3DFILL_POINT: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
        case D3DFILL_WIREFRAME: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
        default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // GL's default takes flat colours from the last vertex, while the device takes them from the
    // first.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // From here on the setters reach this program; moving one above this line would write to
    // another program or raise a GL error.
    glUseProgram(I.program);
    I.set1i("uTransformed", transformed ? 1 : 0);
    // Pre-transformed vertices are never lit, and neither are vertices without a normal or calls
    // flagged against lighting. Such vertices keep their own diffuse and specular colours.
    const bool lighting = !transformed && hasNormal && !(call.flags & D3DDP_DONOTLIGHT);
    I.set1i("uLighting", lighting ? 1 : 0);
    I.set1i("uHasNormal", hasNormal ? 1 : 0);
    // An unlit vertex without colours is white.
    I.set1i("uHasDiffuse", hasDiffuse ? 1 : 0);
    I.set1i("uHasSpecular", hasSpecular ? 1 : 0);
    I.set1i("uColorVertex", st.ls[D3DLIGHTSTATE_COLORVERTEX] ? 1 : 0);
    I.setMatrix("uWorld", st.world);
    I.setMatrix("uView", st.view);
    I.setMatrix("uProj", st.projection);
    I.set2f("uTarget", static_cast<float>(target.width), static_cast<float>(target.height));
    I.set4f("uVpRect", static_cast<float>(vp.dwX), static_cast<float>(vp.dwY), static_cast<float>(vp.dwWidth),
            static_cast<float>(vp.dwHeight));
    // The shader divides by these extents, so zero must not reach it. The fallback of 2 is the
    // span from -1 to 1.
    const float clipW = vp.dvClipWidth != 0.0f ? vp.dvClipWidth : 2.0f;
    const float clipH = vp.dvClipHeight != 0.0f ? vp.dvClipHeight : 2.0f;
    I.set4f("uVpClip", vp.dvClipX, vp.dvClipY, clipW, clipH);
    // An empty or reversed depth range would divide by zero or flip the depth. It is replaced by a
    // range of length 1: a minimum and maximum of 0 become 0 and 1.
    I.set2f("uVpZ", vp.dvMinZ, vp.dvMaxZ > vp.dvMinZ ? vp.dvMaxZ : vp.dvMinZ + 1.0f);
    float c[4];
    colorOf(static_cast<D3DCOLOR>(st.ls[D3DLIGHTSTATE_AMBIENT]), c);
    I.set4v("uAmbient", c);
    const D3DMATERIAL& m = st.material;
    I.set4f("uMatDiffuse", m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
    I.set4f("uMatAmbient", m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
    I.set4f("uMatSpecular", m.specular.r, m.specular.g, m.specular.b, m.specular.a);
    I.set4f("uMatEmissive", m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a);
    I.set1f("uMatPower", m.power);
    // Lights past the limit are ignored, the earliest in the list being kept. The shader's arrays
    // hold 32 entries, so kMaxLights must not be raised above that without enlarging them too.
    const int lights = std::min<int>(static_cast<int>(st.lights.size()), kMaxLights);
    I.set1i("uLightCount", lights);
    if (lights > 0) {
        GLint types[kMaxLights];
        float colors[kMaxLights][4], pos[kMaxLights][3], dir[kMaxLights][3], att[kMaxLights][4], spot[kMaxLights][4];
        // Regroups the lights from one structure each into one packed array per property, so that
        // each uniform array can be sent in a single call.
        for (int i = 0; i < lights; ++i) {
            const D3DLIGHT2& l = st.lights[static_cast<size_t>(i)];
            types[i] = static_cast<GLint>(l.dltType);
            const float c4[4] = {l.dcvColor.r, l.dcvColor.g, l.dcvColor.b, l.dcvColor.a};
            std::memcpy(colors[i], c4, sizeof c4);
            const float p3[3] = {l.dvPosition.x, l.dvPosition.y, l.dvPosition.z};
            std::memcpy(pos[i], p3, sizeof p3);
            const float d3[3] = {l.dvDirection.x, l.dvDirection.y, l.dvDirection.z};
            std::memcpy(dir[i], d3, sizeof d3);
            const float a4[4] = {l.dvAttenuation0, l.dvAttenuation1, l.dvAttenuation2, l.dvRange};
            std::memcpy(att[i], a4, sizeof a4);
            // The cone angles are full widths in radians. The shader compares cosines, where a
            // larger value means a smaller angle. An outer cone of 120 degrees gives cos(60
            // degrees) = 0.5, so a vertex whose dot product is 0.4 gets no light.
            const float s4[4] = {std::cos(l.dvTheta * 0.5f), std::cos(l.dvPhi * 0.5f), l.dvFalloff,
                                 (l.dwFlags & D3DLIGHT_NO_SPECULAR) ? 0.0f : 1.0f};
            std::memcpy(spot[i], s4, sizeof s4);
        }
        I.set1iv("uLightType", lights, types);
        glUniform4fv(I.loc("uLightColor"), lights, &colors[0][0]);
        glUniform3fv(I.loc("uLightPos"), lights, &pos[0][0]);
        glUniform3fv(I.loc("uLightDir"), lights, &dir[0][0]);
        glUniform4fv(I.loc("uLightAtt"), lights, &att[0][0]);
        glUniform4fv(I.loc("uLightSpot"), lights, &spot[0][0]);
    }

    // Fog: vertex fog from the light states, or table fog on depth.
    int fog = 0;
    // Linear table fog wins over vertex fog. Otherwise pre-transformed vertices need a specular
    // colour, since its alpha carries their fog factor, and the others need the linear fog light
    // state. With neither, fog stays 0 and the colour is left unchanged.
    if (rs[D3DRENDERSTATE_FOGENABLE]) {
        if (rs[D3DRENDERSTATE_FOGTABLEMODE] == D3DFOG_LINEAR)
            fog = 2;
        else if (transformed ? hasSpecular : st.ls[D3DLIGHTSTATE_FOGMODE] == D3DFOG_LINEAR)
            fog = 1;
    }
    I.set1i("uFogVertex", (!transformed && st.ls[D3DLIGHTSTATE_FOGMODE] == D3DFOG_LINEAR) ? 1 : 0);
    // These distances are eye-space z, while the table range below is depth from 0 to 1. With
    // start 10 and end 50, a vertex at 20 gets (50 - 20) / 40 = 0.75, so three quarters of its own
    // colour remains.
    I.set2f("uFogRange", asFloat(st.ls[D3DLIGHTSTATE_FOGSTART]), asFloat(st.ls[D3DLIGHTSTATE_FOGEND]));
    I.set1i("uFog", fog);
    colorOf(static_cast<D3DCOLOR>(rs[D3DRENDERSTATE_FOGCOLOR]), c);
    glUniform3f(I.loc("uFogColor"), c[0], c[1], c[2]);
    I.set2f("uTableFog", asFloat(rs[D3DRENDERSTATE_FOGTABLESTART]), asFloat(rs[D3DRENDERSTATE_FOGTABLEEND]));
    I.set1i("uFlat", rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0);
    colorOf(static_cast<D3DCOLOR>(rs[D3DRENDERSTATE_TEXTUREFACTOR]), c);
    I.set4v("uFactor", c);
    I.set1i("uSpecularEnable", rs[D3DRENDERSTATE_SPECULARENABLE] ? 1 : 0);
    // Zero switches the test off in the shader; any other value is the compare function's own
    // number. The reference keeps its low byte because the shader compares alpha on the 0..255
    // scale.
    I.set1i("uAlphaTest", rs[D3DRENDERSTATE_ALPHATESTENABLE] ? static_cast<int>(rs[D3DRENDERSTATE_ALPHAFUNC]) : 0);
    I.set1f("uAlphaRef", static_cast<float>(rs[D3DRENDERSTATE_ALPHAREF] & 0xFF));

    // Texture stages.
    GLint colorOp[kStages], colorArg1[kStages], colorArg2[kStages], alphaOp[kStages], alphaArg1[kStages],
        alphaArg2[kStages], texIndex[kStages], hasTex[kStages], units[kStages];
    bool ended = false;
    for (int i = 0; i < kStages; ++i) {
        const D3DSTATEVALUE* t = st.tss[i];
        // The first disabled stage ends the chain: if stage 0 is disabled, stage 1 is sent as
        // disabled too, whatever its own state says.
        colorOp[i] = ended ? static_cast<GLint>(D3DTOP_DISABLE) : static_cast<GLint>(t[D3DTSS_COLOROP]);
        if (colorOp[i] == D3DTOP_DISABLE) ended = true;
        colorArg1[i] = static_cast<GLint>(t[D3DTSS_COLORARG1]);
        colorArg2[i] = static_cast<GLint>(t[D3DTSS_COLORARG2]);
        alphaOp[i] = static_cast<GLint>(t[D3DTSS_ALPHAOP]);
        alphaArg1[i] = static_cast<GLint>(t[D3DTSS_ALPHAARG1]);
        alphaArg2[i] = static_cast<GLint>(t[D3DTSS_ALPHAARG2]);
        // Only the low 16 bits are the index. Set 1 is used only when the vertices really carry
        // two sets; every other case reads set 0.
        texIndex[i] = (t[D3DTSS_TEXCOORDINDEX] & 0xFFFF) == 1 && texCount >= 2 ? 1 : 0;
        SurfaceStore* tex = st.textures[i];
        // Vertices without texture coordinates count as untextured, and the shader then uses white
        // as the texel.
        const bool has = tex && tex->colorTex && texCount > 0;
        hasTex[i] = has ? 1 : 0;
        units[i] = i;
        // Selects the unit for glBindTexture and for glGenerateMipmap further down. glBindSampler
        // names its unit itself.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, has ? tex->colorTex : 0);
        GLuint smp = I.samplers[i];
        glBindSampler(static_cast<GLuint>(i), smp);
        glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, addressMode(t[D3DTSS_ADDRESSU]));
        glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, addressMode(t[D3DTSS_ADDRESSV]));
        float border[4];
        colorOf(static_cast<D3DCOLOR>(t[D3DTSS_BORDERCOLOR]), border);
        glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
        glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, t[D3DTSS_MAGFILTER] == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR);
        const bool pointMin = t[D3DTSS_MINFILTER] == D3DTFN_POINT;
        // This filter without mip levels stays in force unless the conditions below hold. A mip
        // filter on a texture lacking its smaller levels would make it incomplete, and sampling
        // would not return its image.
        GLint minFilter = pointMin ? GL_NEAREST : GL_LINEAR;
        // A mip-map chain samples the GPU's smaller levels, made from the top
        // level whenever it changed.
        if (has && tex->mipmapped && t[D3DTSS_MIPFILTER] != D3DTFP_NONE && t[D3DTSS_MIPFILTER] != 0) {
            // Levels are rebuilt only when a draw really samples them. Clearing the flag lets
            // later draws, or a second stage using the same texture, skip the work. It acts on the
            // texture bound just above.
            if (tex->mipsDirty) {
                glGenerateMipmap(GL_TEXTURE_2D);
                tex->mipsDirty = false;
            }
            const bool linearMip = t[D3DTSS_MIPFILTER] == D3DTFP_LINEAR;
            minFilter = pointMin ? (linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                 : (linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
        }
        glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minFilter);
    }
    I.set1iv("uColorOp", kStages, colorOp);
    I.set1iv("uColorArg1", kStages, colorArg1);
    I.set1iv("uColorArg2", kStages, colorArg2);
    I.set1iv("uAlphaOp", kStages, alphaOp);
    I.set1iv("uAlphaArg1", kStages, alphaArg1);
    I.set1iv("uAlphaArg2", kStages, alphaArg2);
    I.set1iv("uTexIndex", kStages, texIndex);
    I.set1iv("uHasTex", kStages, hasTex);
    I.set1iv("uTex", kStages, units);
    // Colour key of stage 0's texture.
    SurfaceStore* key = st.textures[0];
    const bool keyed = rs[D3DRENDERSTATE_COLORKEYENABLE] && key && key->hasSrcKey;
    I.set1i("uColorKey", keyed ? 1 : 0);
    if (keyed) {
        // The key is a raw pixel value in the surface's own format. Its bytes go through
        // unpackColor so that it can be compared with sampled colours. Only the low end of the key
        // range is used, so one colour is transparent, not a span.
        uint8_t px[4] = {};
        uint32_t v = key->srcKey.dwColorSpaceLowValue;
        std::memcpy(px, &v, 4);
        colorOf(unpackColor(*key, px), c);
        glUniform3f(I.loc("uKeyColor"), c[0], c[1], c[2]);
    }

    // Vertices as they lie in memory.
    glBindVertexArray(I.vao);
    glBindBuffer(GL_ARRAY_BUFFER, I.vbo);
    // Each draw gives the buffer a new store, so GL need not wait for an earlier draw still
    // reading the old one. The stride is widened before multiplying, so that on a 64-bit build a
    // large batch does not wrap at 32 bits.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(call.stride) * call.vertexCount, call.vertices,
                 GL_STREAM_DRAW);
    // The vertex array object remembers enabled attributes between draws. One left on from a
    // richer format would read with an old offset and stride.
    for (GLuint a = 0; a < 6; ++a) glDisableVertexAttribArray(a);
    const GLsizei stride = static_cast<GLsizei>(call.stride);
    // Walks through one vertex in the fixed order of the format: position, normal, reserved word,
    // diffuse, specular, texture coordinates. Position, normal and one texture set lie at 0, 12
    // and 24. The blocks below must keep this order, since each adds its size for the next.
    uintptr_t off = 0;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, transformed ? 4 : 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(off));
    off += transformed ? 16 : 12;
    if (hasNormal) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(off));
        off += 12;
    }
    // The reserved word is skipped, not read. After a three-float position it moves diffuse from
    // offset 12 to 16.
    if (fvf & D3DFVF_RESERVED1) off += 4;
    if (hasDiffuse) {
        glEnableVertexAttribArray(2);
        // A packed colour lies in memory as blue, green, red, alpha on a little-endian machine.
        // GL_BGRA puts the channels back in order, and normalizing maps 0..255 onto 0..1.
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(off));
        off += 4;
    }
    if (hasSpecular) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(off));
        off += 4;
    }
    // The shader has two coordinate inputs, so further sets are left unread. They come last in the
    // vertex, so skipping them shifts no other offset.
    for (DWORD t = 0; t < texCount && t < 2; ++t) {
        glEnableVertexAttribArray(4 + t);
        glVertexAttribPointer(4 + t, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(off));
        off += 8;
    }
    // A disabled attribute reads a constant held by the context, which other drawing may have
    // changed. Missing diffuse and specular need no such value because the shader substitutes its
    // own.
    if (texCount < 2) glVertexAttrib2f(5, 0.0f, 0.0f);
    if (texCount < 1) glVertexAttrib2f(4, 0.0f, 0.0f);
    if (!hasNormal) glVertexAttrib3f(1, 0.0f, 0.0f, 1.0f);
    const GLenum mode = primitiveMode(call.type);
    if (call.indices) {
        // The index buffer binding is part of the vertex array object, so it must be made while
        // that object is bound. The null pointer in the draw call then means offset 0 in this
        // buffer.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, I.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(call.indexCount * sizeof(WORD)), call.indices,
                     GL_STREAM_DRAW);
        glDrawElements(mode, static_cast<GLsizei>(call.indexCount), GL_UNSIGNED_SHORT, nullptr);
    } else {
        glDrawArrays(mode, 0, static_cast<GLsizei>(call.vertexCount));
    }
    glBindVertexArray(0);
    // A sampler left on a unit would override the filters and address modes of any texture that
    // other code binds there.
    for (int i = 0; i < kStages; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(static_cast<GLuint>(i), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Clearing the depth buffer obeys this mask, so leaving it off would make a later depth clear
    // have no effect.
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target.gpuDirty = true;
    // If this target is later sampled as a mip-mapped texture, its smaller levels are rebuilt from
    // the new image first.
    target.mipsDirty = true;
}

}  // namespace qel::gfx::detail
