// The frames the web tests compare: PNG files decoded, the canvas's pixels read, and the pixels where a
// picture on the page and a frame of brenix-replay's differ.
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';

// A PNG's pixels as RGB or RGBA (8-bit RGB or RGBA as the browser writes screenshots, or the 4-bit
// palette pictures of brenix-replay; not interlaced).
export function decodePng(png) {
    let offset = 8;
    let width = 0, height = 0, channels = 0, depth = 8, palette = null;
    const compressed = [];
    while (offset < png.length) {
        const length = png.readUInt32BE(offset);
        const type = png.toString('latin1', offset + 4, offset + 8);
        const body = png.subarray(offset + 8, offset + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            depth = body[8];
            channels = { 2: 3, 3: 1, 6: 4 }[body[9]];
            assert.ok(channels && body[12] === 0 && (depth === 8 || (channels === 1 && depth <= 8)),
                      'screenshot format');
        } else if (type === 'PLTE') {
            palette = body;
        } else if (type === 'IDAT') {
            compressed.push(body);
        }
        offset += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(compressed));
    const stride = Math.ceil(width * channels * depth / 8);
    const step = Math.max(1, channels * depth / 8); // the bytes of a pixel the filters look back
    const data = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; ++i) {
            const a = i >= step ? data[y * stride + i - step] : 0;
            const b = y > 0 ? data[(y - 1) * stride + i] : 0;
            const c = i >= step && y > 0 ? data[(y - 1) * stride + i - step] : 0;
            let predicted = 0;
            if (filter === 1) predicted = a;
            else if (filter === 2) predicted = b;
            else if (filter === 3) predicted = (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            data[y * stride + i] = (row[i] + predicted) & 0xff;
        }
    }
    if (!palette) return { width, height, channels, data };
    const rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const bit = x * depth;
            const index = (data[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
            palette.copy(rgb, (y * width + x) * 3, index * 3, index * 3 + 3);
        }
    }
    return { width, height, channels: 3, data: rgb };
}

// The canvas's own pixels, as RGBA.
export async function canvasPixels(page) {
    const encoded = await page.evaluate(() => {
        const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
        return btoa(text);
    });
    return { width: 640, height: 480, channels: 4, data: Buffer.from(encoded, 'base64') };
}

// The frame pixels where a picture shown on the canvas and a frame from brenix-replay differ, but
// for the pointer's arrow drawn with its tip at `pointer` (the frames brenix-replay writes have none),
// as "x,y" (at most 20 of them).
export function framesDiffer(shown, frame, pointer = null) {
    assert.equal(`${frame.width}x${frame.height}`, '640x480', 'the frame is 640 x 480');
    const differing = [];
    for (let y = 0; y < 480 && differing.length < 20; ++y) {
        for (let x = 0; x < 640 && differing.length < 20; ++x) {
            const underArrow = pointer && x >= pointer.x && x < pointer.x + 11 && y >= pointer.y && y < pointer.y + 18;
            if (underArrow) continue;
            const i = (y * 640 + x) * shown.channels, j = (y * 640 + x) * frame.channels;
            if ([0, 1, 2].some(k => shown.data[i + k] !== frame.data[j + k])) differing.push(`${x},${y}`);
        }
    }
    return differing;
}
