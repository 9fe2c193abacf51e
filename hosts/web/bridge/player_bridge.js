// The page's side of the player's own calls (player.html; page_bridge.js lists every call), read
// before its program's code.
/* global Module, FS, HEAPU8, HEAPU32, allocateUTF8 */
/* exported bridgeWritePng, bridgePutFont, bridgeNextScript */

// The canvas's PNG of the exact pixels, written into the page's file system; 1 when written, the error
// otherwise to the console.
async function bridgeWritePng(path, pixels, width, height) {
    try {
        const canvas = new OffscreenCanvas(width, height);
        const bytes = new Uint8ClampedArray(HEAPU8.slice(pixels, pixels + width * height * 4).buffer);
        canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
        const blob = await canvas.convertToBlob({type: 'image/png'});
        FS.writeFile(path, new Uint8Array(await blob.arrayBuffer()));
        return 1;
    } catch (error) {
        console.warn('brenix: no PNG', error);
        return 0;
    }
}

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
