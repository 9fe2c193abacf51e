#include "hosts/web/web_host.h"

#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <emscripten/html5.h>
#include <optional>

#include "base/cp437.h"
#include "base/line_typing.h"
#include "base/local_clock.h"
#include "hosts/common/indexed_png.h"
#include "hosts/common/pointer_arrow.h"
#include "hosts/web/browser_keys.h"
#include "hosts/web/page_picture.h"
#include "machine/screen_text.h"

namespace brenix::web {
namespace {

using machine::HostAnswer;

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;
// A poll that finds nothing new waits about a display refresh before answering the same again.
constexpr int kRefreshMs = 16;
// How long the frame stays the same before its text is read out: typing, or a pointer moving over
// the desktop's status line, is heard once it pauses, not at each key or move.
constexpr double kSettleMs = 500;
constexpr int kTextRows = kHeight / 16;

EM_JS(void, JsRingBell, (), {
    if (Module.brenixBell) Module.brenixBell();
});
EM_JS(void, JsTerminalText, (const char* utf8), {
    if (Module.brenixTerminal) Module.brenixTerminal(UTF8ToString(utf8));
});
// Lines of the screen's text to be read out, one a line.
EM_JS(void, JsSpeak, (const char* utf8), {
    if (Module.brenixSpeak) Module.brenixSpeak(UTF8ToString(utf8).split('\n'));
});
// Whether the program waits for a key: a tap on the screen then brings up the phone's keyboard.
// The first wait is where the page may fetch what it needs only later.
EM_JS(void, JsWaitingForKey, (int waiting), {
    Module.brenixWaitsForKey = !!waiting;
    if (waiting && Module.brenixIdle) Module.brenixIdle();
});
// The folder kept in the browser's database (IndexedDB, in the layout of emscripten's IDBFS, so that
// what earlier visits stored still loads). Other tabs of the page store there too: a store writes only
// the files this tab changed since it last saw them stored, and removes only those it removed itself,
// so that it never puts back an older copy over another tab's file; Module.brenixSeeStoredFile brings
// one file as it is stored now. One store at a time: the page's own controls store too
// (Module.brenixStoreFiles). Where the browser keeps nothing (site data blocked), the page says so once
// and nothing is stored; a store that fails says so too, and stays said.
EM_JS(void, JsOfferStore, (), {
    if (Module.brenixStoreFiles) return;
    const kept = Module.brenixKept = {folder : null, usable : false, seen : {}};
    const noStorage = 'This browser keeps no site data for this page: an account made here is gone ' +
                      'when the page closes.';
    function tell(text) {
        if (Module.brenixNote) Module.brenixNote(text, true);
        console.warn('brenix: ' + text);
    }
    function database(callback) {
        IDBFS.getDB(kept.folder, callback);
    }
    function reason(error) {
        return String((error && (error.message || error.name)) || error || 'no reason given');
    }

    kept.refused = function(error) {
        kept.usable = false;
        console.warn('brenix: the browser keeps no site data', error);
        tell(noStorage);
    };
    // Opens the database as IDBFS does, and keeps it for IDBFS; false where the browser refuses it.
    kept.open = function(folder) {
        kept.folder = folder;
        return new Promise(function(resolve) {
            function refused(error) {
                kept.refused(error);
                resolve(false);
            }
            let request;
            try {
                request = indexedDB.open(folder, IDBFS.DB_VERSION);
            } catch (error) {
                refused(error);
                return;
            }
            request.onupgradeneeded = function(event) {
                const db = event.target.result;
                const store = db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)
                                  ? event.target.transaction.objectStore(IDBFS.DB_STORE_NAME)
                                  : db.createObjectStore(IDBFS.DB_STORE_NAME);
                if (!store.indexNames.contains('timestamp'))
                    store.createIndex('timestamp', 'timestamp', {unique : false});
            };
            request.onsuccess = function() {
                IDBFS.dbs[folder] = request.result;
                kept.usable = true;
                resolve(true);
            };
            request.onerror = function(event) {
                event.preventDefault();
                refused(request.error);
            };
        });
    };
    // What the folder holds now, each file with its time, as this tab last saw it stored.
    kept.remember = function() {
        kept.seen = {};
        IDBFS.getLocalSet(
            FS.lookupPath(kept.folder).node.mount, function(error, set) {
                if (error) return;
                Object.keys(set.entries).forEach(function(path) {
                    kept.seen[path] = set.entries[path].timestamp.getTime();
                });
            });
    };
    Module.brenixSeeStoredFile = function(path) {
        if (!kept.usable || !path.startsWith(kept.folder + '/')) return Promise.resolve();
        return new Promise(function(resolve) {
            database(function(error, db) {
                if (error) return resolve();
                try {
                    const store =
                        db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME);
                    IDBFS.loadRemoteEntry(
                        store, path, function(error, entry) {
                            try {
                                if (error) {
                                    console.warn('brenix: the stored ' + path + ' could not be read', error);
                                } else if (entry && FS.isFile(entry.mode)) {
                                    const time = entry.timestamp.getTime();
                                    const here = FS.analyzePath(path);
                                    if (!here.exists || here.object.timestamp != time ||
                                        kept.seen[path] != time)
                                        IDBFS.storeLocalEntry(path, entry, function(){});
                                    kept.seen[path] = time;
                                } else if (!entry && path in kept.seen) {
                                    // Stored once and removed by another tab since.
                                    if (FS.analyzePath(path).exists) FS.unlink(path);
                                    delete kept.seen[path];
                                }
                            } catch (e) {
                                console.warn('brenix: the stored ' + path + ' could not be brought', e);
                            }
                            resolve();
                        });
                } catch (e) {
                    resolve();
                }
            });
        });
    };
    function store() {
        return new Promise(function(resolve) {
            if (!kept.usable) return resolve();
            if (!kept.askedToKeep && navigator.storage && navigator.storage.persist) {
                kept.askedToKeep = true;
                navigator.storage.persist().catch(function(){});
            }
            function failed(error) {
                tell('Brenix: this browser did not store the last change (' + reason(error) +
                     '): it is gone when the page closes.');
                resolve();
            }
            IDBFS.getLocalSet(
                FS.lookupPath(kept.folder).node.mount, function(error, local) {
                    if (error) return failed(error);
                    database(function(error, db) {
                        if (error) return failed(error);
                        const changed = {};
                        const removed = [];
                        Object.keys(local.entries).forEach(function(path) {
                            const time = local.entries[path].timestamp.getTime();
                            if (kept.seen[path] != time) changed[path] = time;
                        });
                        Object.keys(kept.seen).forEach(function(path) {
                            if (!(path in local.entries)) removed.push(path);
                        });
                        if (!Object.keys(changed).length && !removed.length) return resolve();
                        let transaction;
                        try {
                            transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
                        } catch (e) {
                            return failed(e);
                        }
                        const objects = transaction.objectStore(IDBFS.DB_STORE_NAME);
                        let fault = null;
                        const note = function(error) {
                            if (error && !fault) fault = error;
                        };
                        Object.keys(changed).sort().forEach(function(path) {
                            IDBFS.loadLocalEntry(
                                path, function(error, entry) {
                                    if (error) return note(error);
                                    IDBFS.storeRemoteEntry(objects, path, entry, note);
                                });
                        });
                        removed.forEach(function(path) { IDBFS.removeRemoteEntry(objects, path, note); });
                        transaction.oncomplete = function() {
                            if (fault) return failed(fault);
                            Object.keys(changed).forEach(function(path) { kept.seen[path] = changed[path]; });
                            removed.forEach(function(path) { delete kept.seen[path]; });
                            resolve();
                        };
                        transaction.onerror = function(event) {
                            event.preventDefault();
                        };
                        transaction.onabort = function() {
                            failed(transaction.error || fault);
                        };
                    });
                });
        });
    }
    var last = Promise.resolve();
    Module.brenixStoreFiles = function() {
        last = last.then(store);
        return last;
    };
});
// Stores the folder, and waits until that is done.
EM_ASYNC_JS(void, JsStoreFiles, (), { await Module.brenixStoreFiles(); });
// Mounts the browser's database at `folder` and fills the folder from it.
EM_ASYNC_JS(void, JsLoadFolder, (const char* folder), {
    const path = UTF8ToString(folder);
    try {
        FS.mkdir(path);
    } catch (e) {
    }
    FS.mount(IDBFS, {}, path);
    if (!(await Module.brenixKept.open(path))) return;
    const error = await new Promise(function(resolve) { FS.syncfs(true, resolve); });
    if (error)
        Module.brenixKept.refused(error);
    else
        Module.brenixKept.remember();
});

// The screen's text as it is read out: the cells that hold a character, as the text read back from
// the frame has them, with the window frames and pictures between them left out as blanks.
std::vector<std::string> SpokenLines(const machine::Display& display) {
    std::vector<std::string> lines;
    for (int row = 1; row <= kTextRows; ++row) {
        std::string line;
        bool gap = false;
        for (int column = 1; column <= 80; ++column) {
            const int code = machine::ReadCell(display, row, column);
            if (code < 0 || code == ' ' || code == 0 || code == 255) {
                gap = !line.empty();
                continue;
            }
            if (gap) line += ' ';
            gap = false;
            AppendUtf8(line, static_cast<uint8_t>(code));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Keys the browser keeps for itself (reload, the developer tools, Ctrl+Shift+V, its paste, which
// the page types as keys): the program never sees them. Nor does it see the keyboard's Tab, which the
// page keeps for moving the focus (its key row sends Tab).
bool IsBrowserKey(const EmscriptenKeyboardEvent& event) {
    const std::string_view key = event.key;
    const bool paste = event.ctrlKey && event.shiftKey && !event.altKey && (key == "v" || key == "V");
    return (event.ctrlKey && !event.altKey && (key == "r" || key == "R")) || key == "F12" || paste;
}

// The page's host, for the page's paste and Copy control.
WebHost* pageHost = nullptr;

// A paste on the screen (or the phone keyboard's input within it) is typed by the host, its text
// handed over and then wiped from the program's memory; Module.brenixScreenText reads the screen.
EM_JS(void, JsListenForClipboard, (), {
    if (Module.brenixScreenText) return;
    Module.brenixScreenText = function() {
        return UTF8ToString(Module._BrenixScreenText());
    };
    document.getElementById('screenbox')
        .addEventListener(
            'paste', function(event) {
                event.preventDefault();
                var text = event.clipboardData ? event.clipboardData.getData('text/plain') : "";
                var length = lengthBytesUTF8(text) + 1;
                var bytes = _malloc(length);
                stringToUTF8(text, bytes, length);
                Module._BrenixPaste(bytes);
                HEAPU8.fill(0, bytes, bytes + length);
                _free(bytes);
            });
});
EM_JS(void, JsNote, (const char* text), {
    if (Module.brenixNote) Module.brenixNote(UTF8ToString(text));
});

// The page's events reach the host through these; each says whether the browser's own use of the
// event (Backspace going back, F1 opening help, the hidden input taking the text) is to be stopped.
// The screen keeps every key it is given; the phone keyboard's input keeps those that are no PC key
// (its keyboard composing a character), and the page hands over what they typed.
EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* host) {
    if (IsBrowserKey(*event)) return EM_FALSE;
    if (static_cast<WebHost*>(host)->PointerKey(event->key, event->code, event->ctrlKey != 0,
                                                event->shiftKey != 0, event->altKey != 0, true))
        return EM_TRUE;
    static_cast<WebHost*>(host)->KeyDown(event->key, event->code, event->ctrlKey != 0, event->altKey != 0);
    return EM_TRUE;
}

EM_BOOL OnPhoneKeyDown(int, const EmscriptenKeyboardEvent* event, void* host) {
    if (IsBrowserKey(*event)) return EM_FALSE;
    if (static_cast<WebHost*>(host)->PointerKey(event->key, event->code, event->ctrlKey != 0,
                                                event->shiftKey != 0, event->altKey != 0, true))
        return EM_TRUE;
    const PcKeys pressed =
        KeysFromBrowser({event->key, event->code, event->ctrlKey != 0, event->altKey != 0});
    if (pressed.keys.empty() && pressed.unknown == 0) return EM_FALSE;
    static_cast<WebHost*>(host)->KeyDown(event->key, event->code, event->ctrlKey != 0, event->altKey != 0);
    return EM_TRUE;
}

// The page's pointer controls (the pad, the trackpad choice) are offered while a host takes the pointer.
EM_JS(void, JsOfferPointer, (), {
    if (Module.brenixOfferPointer) Module.brenixOfferPointer();
});

// Only the pointer keys' releases matter (Space letting the button go): the program takes no releases.
EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* event, void* host) {
    return static_cast<WebHost*>(host)->PointerKey(event->key, event->code, event->ctrlKey != 0,
                                                   event->shiftKey != 0, event->altKey != 0, false)
               ? EM_TRUE
               : EM_FALSE;
}

// The screen lost the keyboard: Space's release goes elsewhere.
EM_BOOL OnScreenBlur(int, const EmscriptenFocusEvent*, void* host) {
    static_cast<WebHost*>(host)->KeyboardLeft();
    return EM_FALSE;
}

// The pointer keys' releases, and the focus leaving, where the keys are taken; null: no longer.
void ListenForPointerKeys(WebHost* host) {
    emscripten_set_keyup_callback("#screen", host, EM_TRUE, host != nullptr ? OnKeyUp : nullptr);
    emscripten_set_keyup_callback("#phonekeys", host, EM_TRUE, host != nullptr ? OnKeyUp : nullptr);
    emscripten_set_blur_callback("#screen", host, EM_TRUE, host != nullptr ? OnScreenBlur : nullptr);
}

} // namespace

// Keys reach the program while the screen, or the input that brings up a phone's keyboard, has the
// focus: the rest of the page keeps its keys, so the controls below the screen work from the keyboard.
WebHost::WebHost() : picture_(static_cast<size_t>(kWidth) * kHeight) {
    ListenForPointerKeys(this);
    emscripten_set_keydown_callback("#screen", this, EM_TRUE, OnKeyDown);
    emscripten_set_keydown_callback("#phonekeys", this, EM_TRUE, OnPhoneKeyDown);
    JsOfferStore();
    pageHost = this;
    JsListenForClipboard();
    JsOfferPointer();
}

WebHost::~WebHost() {
    ListenForPointerKeys(nullptr);
    emscripten_set_keydown_callback("#screen", nullptr, EM_TRUE, nullptr);
    emscripten_set_keydown_callback("#phonekeys", nullptr, EM_TRUE, nullptr);
    JsWaitingForKey(0);
    if (pageHost == this) pageHost = nullptr;
}

bool WebHost::EnterGraphicsMode() {
    graphics_ = true;
    shown_.Forget();
    spoken_.clear();
    ShowGraphics(true);
    PresentIfChanged();
    return true;
}

void WebHost::LeaveGraphicsMode() {
    graphics_ = false;
    ShowGraphics(false);
}

HostAnswer WebHost::WaitForKey() {
    PresentIfChanged();
    if (FeedTyping()) return HostAnswer::Continue;
    JsWaitingForKey(1);
    while (GetMachine().keyboard.Empty()) {
        if (FeedTyping()) break;
        Yield(kRefreshMs);
        PresentIfChanged();
        SpeakWhenSettled();
    }
    JsWaitingForKey(0);
    return HostAnswer::Continue;
}

HostAnswer WebHost::BeforeMouseRead() {
    machine::MouseDriver& mouse = GetMachine().mouse;
    // What the last read's answer drew is shown before the next wait, pointer and status line together.
    PresentIfChanged();
    SpeakWhenSettled();
    FeedTyping();
    if (buttons_.empty() && !inputSinceRead_) Yield(kRefreshMs);
    inputSinceRead_ = false;
    if (!buttons_.empty()) {
        const ButtonChange change = buttons_.front();
        buttons_.pop_front();
        mouse.MoveTo(change.x, change.y);
        mouse.SetButtons(change.left, change.right);
        inputSinceRead_ = !buttons_.empty();
    } else if (pointerSeen_) {
        mouse.MoveTo(pointerX_, pointerY_);
        // Where the driver held it (its range may be smaller than the screen): the pad's next move
        // starts where the pointer shows.
        pointerX_ = mouse.X();
        pointerY_ = mouse.Y();
    }
    return HostAnswer::Continue;
}

ClockTime WebHost::ReadClock() {
    return ReadLocalClock();
}

void WebHost::Sleep(int milliseconds) {
    PresentIfChanged();
    Yield(milliseconds > 0 ? milliseconds : 0);
    PresentIfChanged();
    SpeakWhenSettled();
}

void WebHost::Bell() {
    JsRingBell();
}

void WebHost::Note(std::string_view text) {
    JsNote(("Brenix: " + std::string(text)).c_str());
}

void WebHost::TextOutput(std::string_view cp437) {
    std::string utf8;
    for (const char c : cp437) {
        const auto code = static_cast<uint8_t>(c);
        // Control characters keep their meaning on the page's text screen.
        if (code == '\n' || code == '\r' || code == '\t') {
            utf8 += c;
        } else {
            AppendUtf8(utf8, code);
        }
    }
    JsTerminalText(utf8.c_str());
}

void WebHost::KeyDown(std::string_view key, std::string_view code, bool ctrl, bool alt) {
    const PcKeys pressed = KeysFromBrowser({key, code, ctrl, alt});
    for (const machine::KeyCode pcKey : pressed.keys) {
        GiveKey(pcKey);
    }
    for (int i = 0; i < pressed.unknown; ++i) {
        Bell();
    }
    if (!pressed.keys.empty()) inputSinceRead_ = true;
}

bool WebHost::PointerKey(std::string_view key, std::string_view code, bool ctrl, bool shift, bool alt,
                         bool down) {
    const std::optional<machine::PointerKey> which = PointerKeyOf(key, code);
    if (!which) return false;
    machine::MouseDriver& mouse = GetMachine().mouse;
    // From where the pointer stands now, as the next mouse read would find it.
    if (down && pointerSeen_) mouse.MoveTo(pointerX_, pointerY_);
    const machine::PointerKeys::Effect effect =
        down ? pointerKeys_.Press(*which, ctrl, shift, alt, mouse) : pointerKeys_.Release(*which);
    if (!effect.taken) return false;
    pointerX_ = mouse.X();
    pointerY_ = mouse.Y();
    pointerSeen_ = true;
    inputSinceRead_ = true;
    if (effect.buttonChanged)
        buttons_.push_back({pointerX_, pointerY_, leftDown_ || pointerKeys_.ButtonDown(), rightDown_});
    return true;
}

void WebHost::KeyboardLeft() {
    if (pointerKeys_.LetGo()) buttons_.push_back({pointerX_, pointerY_, leftDown_, rightDown_});
}

void WebHost::GiveKey(machine::KeyCode key) {
    typing_.Give(key, GetMachine().keyboard);
}

bool WebHost::FeedTyping() {
    if (!typing_.Feed(GetMachine().keyboard)) return false;
    inputSinceRead_ = true;
    return true;
}

void WebHost::Paste(std::string_view utf8) {
    const machine::PastedKeys pasted = machine::KeysFromPaste(utf8);
    typing_.Add(pasted);
    for (int i = 0; i < pasted.unknown; ++i) {
        Bell();
    }
    if (pasted.cut) {
        Bell();
        JsNote(
            ("Brenix: pasted text cut to " + std::to_string(kMaxLineLength) + " characters a line").c_str());
    }
}

std::string WebHost::ScreenText() {
    return machine::ScreenTextToCopy(GetMachine().display);
}

void WebHost::PointerAt(double cssX, double cssY, double cssWidth, double cssHeight) {
    if (cssWidth <= 0 || cssHeight <= 0) return;
    // A pointer off the screen (the button held, or on its way out) stays at the edge it crossed.
    const auto frameAt = [](double css, double cssSize, int size) {
        const double at = std::floor(css * size / cssSize);
        return static_cast<int>(std::clamp(at, 0.0, static_cast<double>(size - 1)));
    };
    pointerX_ = frameAt(cssX, cssWidth, kWidth);
    pointerY_ = frameAt(cssY, cssHeight, kHeight);
    pointerSeen_ = true;
    inputSinceRead_ = true;
}

void WebHost::MovePointerBy(int dx, int dy) {
    const machine::MouseDriver& mouse = GetMachine().mouse;
    const int x = pointerSeen_ ? pointerX_ : mouse.X();
    const int y = pointerSeen_ ? pointerY_ : mouse.Y();
    // Frame pixels, at their centres, so that the move is the same number of pixels everywhere.
    PointerAt(x + dx + 0.5, y + dy + 0.5, kWidth, kHeight);
}

void WebHost::Button(int button, bool down) {
    // The page numbers the buttons 0 left, 1 middle, 2 right.
    if (button != 0 && button != 2) return;
    // A press is seen where it happens before it is seen down, as a mouse is moved to a place before
    // it is clicked (a finger lands and presses at once).
    if (down) buttons_.push_back({pointerX_, pointerY_, leftDown_, rightDown_});
    (button == 0 ? leftDown_ : rightDown_) = down;
    buttons_.push_back({pointerX_, pointerY_, leftDown_, rightDown_});
    inputSinceRead_ = true;
}

void WebHost::PresentIfChanged() {
    if (!graphics_) return;
    const machine::Display& display = GetMachine().display;
    const machine::MouseDriver& mouse = GetMachine().mouse;
    const bool pointer = mouse.PointerVisible();
    if (!shown_.Differs(display, mouse)) return;
    PaintCanvasPixels(display.pixels, picture_);
    if (pointer) {
        machine::DrawArrow(picture_.data(), kWidth, mouse.X(), mouse.Y(), CanvasColour(0), CanvasColour(15));
    }
    ShowCanvasPixels(picture_.data());
    shown_.Presented(display, mouse);
    changedAtMs_ = emscripten_get_now();
    unspoken_ = true;
}

void WebHost::SpeakWhenSettled() {
    if (!graphics_ || !unspoken_ || emscripten_get_now() - changedAtMs_ < kSettleMs) return;
    unspoken_ = false;
    std::vector<std::string> lines = SpokenLines(GetMachine().display);
    std::string changed;
    for (size_t row = 0; row < lines.size(); ++row) {
        if (lines[row].empty() || (row < spoken_.size() && spoken_[row] == lines[row])) continue;
        if (!changed.empty()) changed += '\n';
        changed += lines[row];
    }
    spoken_ = std::move(lines);
    if (!changed.empty()) JsSpeak(changed.c_str());
}

void WebHost::FilesChanged() {
    JsStoreFiles();
}

void WebHost::Yield(int milliseconds) {
    emscripten_sleep(static_cast<unsigned>(milliseconds));
}

extern "C" EMSCRIPTEN_KEEPALIVE void BrenixPaste(const char* utf8) {
    if (pageHost != nullptr && utf8 != nullptr) pageHost->Paste(utf8);
}

// The page's pointer: a mouse, a pen or a finger at a place of the screen in CSS pixels (off it too),
// a move by frame pixels (the pad, the trackpad), a button (0 left, 2 right) down or up.
extern "C" EMSCRIPTEN_KEEPALIVE void BrenixPointerAt(double x, double y, double width, double height) {
    if (pageHost != nullptr) pageHost->PointerAt(x, y, width, height);
}

extern "C" EMSCRIPTEN_KEEPALIVE void BrenixPointerBy(int dx, int dy) {
    if (pageHost != nullptr) pageHost->MovePointerBy(dx, dy);
}

extern "C" EMSCRIPTEN_KEEPALIVE void BrenixButton(int button, int down) {
    if (pageHost != nullptr) pageHost->Button(button, down != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* BrenixScreenText() {
    static std::string text;
    text = pageHost != nullptr ? pageHost->ScreenText() : std::string();
    return text.c_str();
}

// The page's Picture: the frame on show, pointer included, as the 16-colour PNG the native hosts write;
// its bytes stay until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* BrenixPicturePng(size_t* size) {
    static std::string png;
    png.clear();
    if (pageHost != nullptr) {
        const machine::Machine& pc = pageHost->GetMachine();
        png = machine::IndexedPng(machine::ShownPicture(pc.display, pc.mouse));
    }
    *size = png.size();
    return png.data();
}

Status UseStoredFolder(const std::string& folder) {
    JsOfferStore();
    JsLoadFolder(folder.c_str());
    if (::chdir(folder.c_str()) != 0) return SystemError("cannot use the stored folder " + folder, errno);
    return Ok();
}

} // namespace brenix::web
