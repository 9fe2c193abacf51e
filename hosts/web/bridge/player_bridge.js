// The page's side of the player's own calls (player.html; page_bridge.js lists every call), read
// before its program's code.
/* global Module, FS, HEAPU32, allocateUTF8 */
/* exported bridgePutFont, bridgeNextScript */

// The shipped font is the one the page came with, whatever an earlier visit left.
function bridgePutFont(folder) {
    FS.writeFile(folder + '/system2.qbf', FS.readFile('/shipped/system2.qbf'));
}

// Waits for the next recording; gives its text and name, each in memory of malloc's, to be freed.
async function bridgeNextScript(name) {
    const script = await Module.brenixNextScript();
    HEAPU32[name >> 2] = allocateUTF8(script.name);
    return allocateUTF8(script.text);
}
