// The page's side of the player's own calls (player.html; page_bridge.js lists every call), read
// before its program's code.
/* global Module, FS, HEAPU8, HEAP32, HEAPU32, allocateUTF8, _malloc */
/* exported bridgePutFont, bridgeNextScript, bridgeRemoveFolder */

// The shipped font is the one the page came with, whatever an earlier visit left.
function bridgePutFont(folder) {
    FS.writeFile(folder + '/system2.qbf', FS.readFile('/shipped/system2.qbf'));
}

// Waits for the next recording; gives its bytes (as many as `size` says: a NUL among them is the
// script's) and its name, each in memory of malloc's, to be freed. The page's copy is wiped.
async function bridgeNextScript(name, size) {
    const script = await Module.brenixNextScript();
    HEAPU32[name >> 2] = allocateUTF8(script.name);
    const bytes = script.bytes;
    const held = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, held);
    bytes.fill(0);
    HEAP32[size >> 2] = bytes.length;
    return held;
}

// The folder of a run that is over, and what the run wrote there (its accounts, its snaps): a seek
// makes a run a click, and memory would fill with them.
function bridgeRemoveFolder(path) {
    try {
        FS.chdir('/');
        FS.readdir(path).forEach(function(entry) {
            if (entry !== '.' && entry !== '..') FS.unlink(path + '/' + entry);
        });
        FS.rmdir(path);
    } catch (error) {
        console.warn('brenix: the player left ' + path + ' in memory', error);
    }
}
