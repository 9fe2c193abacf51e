// The page's side of every call between the program and the page (page_bridge.h is the program's),
// read before the program's own code of each page (brenix.html, record.html, player.html); what only
// the shell's pages use is in shell_page_bridge.js, what only the player uses in player_bridge.js, and
// the stored folder's code in stored_folder.js.
//
// The page's callbacks, which the page's scripts (page_module.js, player.js) set on Module; the program
// calls each that is there:
//   Module.brenixShowFrame(rgba)            shows 640 x 480 canvas pixels on the screen
//   Module.brenixShowGraphics(on)           shows the screen, or the page's text screen
//   Module.brenixTerminal(text)             adds text to the page's text screen
//   Module.brenixBell()                     sounds the PC's bell
//   Module.brenixSpeak(lines)               reads out lines of the screen's text
//   Module.brenixNote(text, stays)          shows a note below the screen (one that stays, stays)
//   Module.brenixOfferPointer()             offers the pointer pad and the trackpad choice
//   Module.brenixAddControl(label, question, action)  adds a control below the screen; the button
//   Module.brenixOfferPictureAndCopy()      adds the Picture and Copy controls
//   Module.brenixOfferRecording(recording)  adds Record (false) or Stop recording (true)
//   Module.brenixRecordingDone(bytes, error) offers the finished recording as a download
//   Module.brenixEnded(screen, code)        shows the last screen and how the program ended
//   Module.brenixHashing()                  loads the password hashing: a promise, kept once it is there
//   Module.brenixIdle(hashes)               the program waits for its first key (or the player starts):
//                                           the page fetches what it needs only later (hashes false: no
//                                           password hashing)
//   Module.brenixNextScript(name, size)     the player's next recording, placed in the program's memory:
//                                           a promise of its bytes, their count at `size`, its name at `name`
//   Module.brenixPlayerRemoveFolder(path)   removes a folder of the player's and the files in it
//   Module.brenixPlayerOpened(name)         the recording given last is a script the player plays
//   Module.brenixPlayerTurn(milliseconds)   a promise, kept once the player's clock moved so far on,
//                                           or at a step, a seek or another recording (below 0: once
//                                           the page has had its turn)
//   Module.brenixPlayerWanted()             -1, -2 (another recording) or the picture to seek to
//   Module.brenixPlayerAt(picture)          the picture on show (the one after so many input lines)
//   Module.brenixPlayerEnded(count)         the film is over: a promise of what PlayerWanted says next
//   Module.brenixStepMs                     the player's movie step, in milliseconds
//   Module.brenixPlayerSays(text)           the player's line of what it does (given before
//                                           brenixPlayerOpened: why the recording is no script)
// Set by the bridge's own JavaScript (here and in stored_folder.js), for the page's scripts:
//   Module.brenixWaitsForKey                whether the program waits for a key
//   Module.brenixStoreFiles()               stores the folder: a promise, kept when stored
//   Module.brenixSeeStoredFile(path)        brings one file as stored now: a promise
//   Module.brenixScreenText()               the screen's text, read from its pixels
//   Module.brenixKept, Module.brenixHeldLocks  the stored folder's and the locks' state
//
// The program's functions the page calls (page_exports.cpp):
//   Module._BrenixPaste(utf8)               types a paste (the text in the program's memory)
//   Module._BrenixPointerAt(x, y, width, height)  the pointer at a place of the screen, in CSS pixels
//   Module._BrenixPointerBy(dx, dy)         the pointer moved by frame pixels
//   Module._BrenixButton(button, down)      a button (0 left, 2 right) down (1) or up (0)
//   Module._BrenixScreenText()              the screen's text, in the program's memory
//   Module._BrenixPicturePng(size)          the frame on show as a 16-colour PNG, in the program's memory
//                                           (its length at `size`)
//   Module._BrenixStopRecording()           stops the recording page's recording
/* global Module, HEAPU8, UTF8ToString, stringToUTF8, lengthBytesUTF8, _malloc, _free, hashwasm */
/* exported bridgeListenForPaste, bridgeTakeLock, bridgeDropLock,
   bridgeHashingReady, bridgeArgon2id, bridgeArgon2Verify, bridgeRandomBytes */

// A paste on the screen (or the phone keyboard's input within it) is typed by the program, its text
// handed over and then wiped from the program's memory; Module.brenixScreenText reads the screen.
function bridgeListenForPaste() {
    if (Module.brenixScreenText) return;
    Module.brenixScreenText = function() { return UTF8ToString(Module._BrenixScreenText()); };
    document.getElementById('screenbox').addEventListener('paste', function(event) {
        event.preventDefault();
        const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
        const length = lengthBytesUTF8(text) + 1;
        const bytes = _malloc(length);
        stringToUTF8(text, bytes, length);
        Module._BrenixPaste(bytes);
        HEAPU8.fill(0, bytes, bytes + length);
        _free(bytes);
    });
}

// The lock of a file is the browser's lock (the Web Locks API) named as the lock file beside it would
// be: it holds across the page's tabs and windows, and the browser lets it go when the tab closes.
// Answers the lock's number once it is held; 0 when another holder kept it all of `waitMs` (0: not
// held now); -1 where the browser has no locks to give this page (no Web Locks, or site data blocked:
// then no other tab shares its files either); -2 on another failure. Once held, the file is brought
// as the page's storage has it now (Module.brenixSeeStoredFile), before the change reads it; so it is
// where no lock can be taken.
async function bridgeTakeLock(path, waitMs) {
    const see = Module.brenixSeeStoredFile || function() {};
    if (typeof navigator !== 'object' || !navigator.locks) {
        await see(path);
        return -1;
    }
    const held = Module.brenixHeldLocks || (Module.brenixHeldLocks = {next: 1, release: {}});
    const id = await new Promise(function(resolve) {
        const giveUp = waitMs > 0 ? new AbortController() : null;
        const timer = giveUp ? setTimeout(function() { giveUp.abort(); }, waitMs) : 0;
        const options = giveUp ? {signal: giveUp.signal} : {ifAvailable: true};
        navigator.locks
            .request(path + '.lock', options, function(lock) {
                clearTimeout(timer);
                if (!lock) {
                    resolve(0);
                    return undefined;
                }
                return new Promise(function(release) {
                    const number = held.next++;
                    held.release[number] = release;
                    resolve(number);
                });
            })
            .catch(function(error) {
                clearTimeout(timer);
                const name = error && error.name;
                resolve(name === 'AbortError' ? 0 : name === 'SecurityError' ? -1 : -2);
            });
    });
    if (id > 0 || id === -1) await see(path);
    return id;
}

function bridgeDropLock(id) {
    const held = Module.brenixHeldLocks;
    if (!held || !held.release[id]) return;
    const release = held.release[id];
    delete held.release[id];
    release();
}

// The page's Argon2 module (hash-wasm, loaded beside the page once it is idle, or now, when the first
// password comes before that; where it does not load, the page says so and this waits on) and the
// browser's random numbers.
async function bridgeHashingReady() {
    if (Module.brenixHashing) await Module.brenixHashing();
    return typeof hashwasm === 'object' && hashwasm && typeof hashwasm.argon2id === 'function' &&
           typeof crypto === 'object' && typeof crypto.getRandomValues === 'function';
}

async function bridgeArgon2id(out, outSize, pass, length, salt, saltBytes, passes, memoryKiB, hashBytes) {
    try {
        const hash = await hashwasm.argon2id({
            password: HEAPU8.slice(pass, pass + length),
            salt: HEAPU8.slice(salt, salt + saltBytes),
            parallelism: 1,
            iterations: passes,
            memorySize: memoryKiB,
            hashLength: hashBytes,
            outputType: 'encoded',
        });
        if (lengthBytesUTF8(hash) + 1 > outSize) return -1;
        stringToUTF8(hash, out, outSize);
        return 0;
    } catch (e) {
        return -1;
    }
}

async function bridgeArgon2Verify(hash, pass, length) {
    try {
        const matches = await hashwasm.argon2Verify({password: HEAPU8.slice(pass, pass + length), hash: hash});
        return matches ? 0 : -1;
    } catch (e) {
        return -1;
    }
}

function bridgeRandomBytes(buffer, size) {
    // getRandomValues fills at most 65536 bytes a call.
    for (let at = 0; at < size; at += 65536)
        crypto.getRandomValues(HEAPU8.subarray(buffer + at, buffer + Math.min(size, at + 65536)));
}
