#include "hosts/window/bell.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace brenix::window {
namespace {

// A short tone, quiet enough not to startle.
constexpr int kRate = 22050;
constexpr int kHz = 800;
constexpr int kMs = 150;
constexpr int kFadeMs = 5;
constexpr int16_t kLevel = 3000;

// The sound device, or 0 where there is none. The sound library's own complaints about a missing card
// would land on the terminal: they are held back.
SDL_AudioDeviceID OpenDevice() {
    std::fflush(stderr);
    const int savedErr = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedErr >= 0 && devNull >= 0) ::dup2(devNull, STDERR_FILENO);
    SDL_AudioDeviceID device = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec wanted{};
        wanted.freq = kRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = 512;
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::fflush(stderr);
    if (savedErr >= 0) {
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
    }
    if (devNull >= 0) ::close(devNull);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    return device;
}

} // namespace

Speaker::~Speaker() {
    Close();
}

void Speaker::Close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

void Speaker::Ring() {
    if (unavailable_) return;
    if (device_ == 0) {
        device_ = OpenDevice();
        if (device_ == 0) {
            unavailable_ = true;
            return;
        }
    }
    // One ring at a time: a key held down does not queue up a long tone.
    if (SDL_GetQueuedAudioSize(device_) > 0) return;
    constexpr int kSamples = kRate * kMs / 1000;
    constexpr int kFade = kRate * kFadeMs / 1000;
    std::vector<int16_t> tone(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const bool high = (i * 2 * kHz / kRate) % 2 == 0;
        const int edge = std::min({i, kSamples - 1 - i, kFade});
        tone[i] = static_cast<int16_t>((high ? kLevel : -kLevel) * edge / kFade);
    }
    SDL_QueueAudio(device_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t)));
}

} // namespace brenix::window
