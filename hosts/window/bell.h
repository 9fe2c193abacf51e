// The PC speaker's bell: a short square-wave tone on the sound card. The device is opened at the first
// ring, not at start, so that a session that never rings holds no sound device and no mixing thread.
#pragma once

#include <SDL_audio.h>

namespace brenix::window {

class Speaker {
public:
    Speaker() = default;
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Rings once; silent where there is no sound device, and while a ring is still sounding.
    void Ring();
    // Lets the device go (before the sound library itself is shut down).
    void Close();

private:
    SDL_AudioDeviceID device_ = 0;
    bool unavailable_ = false;
};

} // namespace brenix::window
