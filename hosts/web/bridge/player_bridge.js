// The page's side of the player's own calls (player.html; page_bridge.js lists every call), read
// before its program's code.
/* global Module, FS */
/* exported bridgePutFont, bridgeNextScript */

// The shipped font is the one the page came with, whatever an earlier visit left.
function bridgePutFont(folder) {
    FS.writeFile(folder + '/system2.qbf', FS.readFile('/shipped/system2.qbf'));
}

// Waits for the next recording; gives its bytes (as many as `size` says: a NUL among them is the
// script's) and its name, each in memory of malloc's, to be freed (player.js places them).
async function bridgeNextScript(name, size) {
    return await Module.brenixNextScript(name, size);
}
