// The page's paste, typed as keys as the window types a paste, and the screen's text for its Copy
// and Picture controls; and what else the page may call in the host (page_bridge.h's PageCalls).
#include <page_bridge.h>

#include <string>

#include "base/line_typing.h"
#include "hosts/common/indexed_png.h"
#include "hosts/web/web_host.h"
#include "machine/screen_text.h"

namespace brenix::web {

void WebHost::Paste(std::string_view utf8) {
    const hosts::PastedKeys pasted = hosts::KeysFromPaste(utf8);
    typing_.Add(pasted);
    for (int i = 0; i < pasted.unknown; ++i) {
        Bell();
    }
    if (pasted.cut) {
        Bell();
        page::Note(
            ("Brenix: pasted text cut to " + std::to_string(kMaxLineLength) + " characters a line").c_str());
    }
}

std::string WebHost::ScreenText() {
    return hosts::ScreenTextToCopy(GetMachine().display);
}

void WebHost::AnswerPage(bool on) {
    page::PageCalls calls;
    if (on) {
        calls.to = this;
        calls.paste = [](void* to, const char* utf8) { static_cast<WebHost*>(to)->Paste(utf8); };
        calls.pointerAt = [](void* to, double x, double y, double width, double height) {
            static_cast<WebHost*>(to)->PointerAt(x, y, width, height);
        };
        calls.pointerBy = [](void* to, int dx, int dy) { static_cast<WebHost*>(to)->MovePointerBy(dx, dy); };
        calls.button = [](void* to, int button, bool down) {
            static_cast<WebHost*>(to)->Button(button, down);
        };
        calls.screenText = [](void* to) {
            static std::string text;
            text = static_cast<WebHost*>(to)->ScreenText();
            return text.c_str();
        };
        // Picture: the frame on show, pointer included, as the 16-colour PNG the native hosts write.
        calls.picturePng = [](void* to, size_t* size) -> const char* {
            static std::string png;
            const machine::Machine& pc = static_cast<WebHost*>(to)->GetMachine();
            png = hosts::IndexedPng(hosts::ShownPicture(pc.display, pc.mouse));
            *size = png.size();
            return png.data();
        };
    }
    page::AnswerPage(calls);
}

} // namespace brenix::web
