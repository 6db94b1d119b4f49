// OpenAL, loaded when a program first calls it (platform/base/loaded_library.h):
// the sound, music, movie and voice libraries call it, and most programs of
// the build never play a sound. Every OpenAL function they call is defined
// here, with OpenAL's own declaration; a function missing here fails the link
// by its name, so add it to the list. Where the library cannot be loaded, no
// device opens, as where a machine has no sound device; asking for the
// current context does not load it.
#include "platform/base/loaded_library.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace {

constinit qel::LoadedLibrary s_openAlLibrary("libopenal.so.1", "the sound library");

}  // namespace

#define QEL_AL_FORWARD(ret, name, params, args) QEL_LOADED_FUNCTION(s_openAlLibrary, ret, name, params, args)

QEL_AL_FORWARD(void, alBufferData, (ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei freq), (buffer, format, data, size, freq))
QEL_AL_FORWARD(void, alDeleteBuffers, (ALsizei n, const ALuint* buffers), (n, buffers))
QEL_AL_FORWARD(void, alDeleteSources, (ALsizei n, const ALuint* sources), (n, sources))
QEL_AL_FORWARD(void, alDistanceModel, (ALenum distanceModel), (distanceModel))
QEL_AL_FORWARD(void, alDopplerFactor, (ALfloat value), (value))
QEL_AL_FORWARD(void, alGenBuffers, (ALsizei n, ALuint* buffers), (n, buffers))
QEL_AL_FORWARD(void, alGenSources, (ALsizei n, ALuint* sources), (n, sources))
QEL_AL_FORWARD(ALenum, alGetError, (), ())
QEL_AL_FORWARD(void, alGetSourcei, (ALuint source, ALenum param, ALint* value), (source, param, value))
QEL_AL_FORWARD(void, alListener3f, (ALenum param, ALfloat value1, ALfloat value2, ALfloat value3), (param, value1, value2, value3))
QEL_AL_FORWARD(void, alListenerfv, (ALenum param, const ALfloat* values), (param, values))
QEL_AL_FORWARD(void, alSource3f, (ALuint source, ALenum param, ALfloat value1, ALfloat value2, ALfloat value3), (source, param, value1, value2, value3))
QEL_AL_FORWARD(void, alSourcePause, (ALuint source), (source))
QEL_AL_FORWARD(void, alSourcePlay, (ALuint source), (source))
QEL_AL_FORWARD(void, alSourceQueueBuffers, (ALuint source, ALsizei nb, const ALuint* buffers), (source, nb, buffers))
QEL_AL_FORWARD(void, alSourceStop, (ALuint source), (source))
QEL_AL_FORWARD(void, alSourceUnqueueBuffers, (ALuint source, ALsizei nb, ALuint* buffers), (source, nb, buffers))
QEL_AL_FORWARD(void, alSourcef, (ALuint source, ALenum param, ALfloat value), (source, param, value))
QEL_AL_FORWARD(void, alSourcei, (ALuint source, ALenum param, ALint value), (source, param, value))
QEL_AL_FORWARD(void, alSpeedOfSound, (ALfloat value), (value))
QEL_AL_FORWARD(ALCboolean, alcCaptureCloseDevice, (ALCdevice* device), (device))
QEL_AL_FORWARD(void, alcCaptureSamples, (ALCdevice* device, ALCvoid* buffer, ALCsizei samples), (device, buffer, samples))
QEL_AL_FORWARD(void, alcCaptureStart, (ALCdevice* device), (device))
QEL_AL_FORWARD(void, alcCaptureStop, (ALCdevice* device), (device))
QEL_AL_FORWARD(ALCboolean, alcCloseDevice, (ALCdevice* device), (device))
QEL_AL_FORWARD(ALCcontext*, alcCreateContext, (ALCdevice* device, const ALCint* attrlist), (device, attrlist))
QEL_AL_FORWARD(void, alcDestroyContext, (ALCcontext* context), (context))
QEL_AL_FORWARD(void, alcGetIntegerv, (ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values), (device, param, size, values))
QEL_AL_FORWARD(void*, alcGetProcAddress, (ALCdevice* device, const ALCchar* funcname), (device, funcname))
QEL_AL_FORWARD(ALCboolean, alcIsExtensionPresent, (ALCdevice* device, const ALCchar* extname), (device, extname))
QEL_AL_FORWARD(ALCboolean, alcMakeContextCurrent, (ALCcontext* context), (context))
#undef QEL_AL_FORWARD

extern "C" ALCdevice* alcOpenDevice(const ALCchar* devicename) {
    if (!s_openAlLibrary.bLoad()) return nullptr;
    static const auto loaded = QEL_LOADED_POINTER(s_openAlLibrary, alcOpenDevice);
    return loaded(devicename);
}

extern "C" ALCdevice* alcCaptureOpenDevice(const ALCchar* devicename, ALCuint frequency, ALCenum format,
                                           ALCsizei buffersize) {
    if (!s_openAlLibrary.bLoad()) return nullptr;
    static const auto loaded = QEL_LOADED_POINTER(s_openAlLibrary, alcCaptureOpenDevice);
    return loaded(devicename, frequency, format, buffersize);
}

extern "C" ALCcontext* alcGetCurrentContext(void) {
    if (!s_openAlLibrary.bLoadTried() || !s_openAlLibrary.bLoad()) return nullptr;
    static const auto loaded = QEL_LOADED_POINTER(s_openAlLibrary, alcGetCurrentContext);
    return loaded();
}
