// The browser's keyboard events of the page's screen, handed to the web host.
#pragma once

namespace brenix::web {

class WebHost;

// Hands the keys of the screen, and of the input that brings up a phone's keyboard, to `host`; null:
// no longer.
void ListenForInput(WebHost* host);

} // namespace brenix::web
