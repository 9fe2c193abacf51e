// How long the player page takes to seek: the time from a seek asked on the position bar to the
// picture on show (Module.brenixSeekMs), for recordings of 1,000 and 10,000 lines: each seek from the
// recording's start to its end, which runs the whole recording, the start sought again between them. In headless Chromium
// on the site's own build; prints the first seek (which hashes the login's passwords, kept for the
// seeks after it) and the median of the others.
// Usage: node bench/player_seek.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR [NATIVE_BIN, unused]   (make bench-web)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSiteServer } from '../tests/web/site_server.mjs';

const [siteFolder, playwrightDir] = process.argv.slice(2);
if (!siteFolder || !playwrightDir || process.argv.includes('--help')) {
    console.error('usage: node bench/player_seek.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR');
    process.exit(process.argv.includes('--help') ? 0 : 2);
}
const { chromium } = await import(path.resolve(playwrightDir, 'index.mjs'));

// A first start and the desktop, then the pointer moved over it a line at a time: `count` lines.
function recording(count) {
    const lines = ['type owner', 'key Enter', 'type sesame42', 'key Enter', 'type sesame42', 'key Enter',
                   'mouse 225 360 left', 'mouse 320 240'];
    for (let i = 0; lines.length < count; ++i) lines.push(`mouse ${100 + (i * 7) % 440} ${100 + (i * 3) % 280}`);
    return lines.join('\n') + '\n';
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brenix-player-bench-'));
process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
const site = path.join(folder, 'site');
fs.cpSync(siteFolder, site, { recursive: true });
const sizes = [1000, 10000];
for (const count of sizes) fs.writeFileSync(path.join(site, `lines-${count}.txt`), recording(count));

const { server, url } = await startSiteServer(site, 'ignore');
const browser = await chromium.launch({ executablePath: process.env.BRENIX_CHROMIUM || '/usr/bin/chromium',
                                        args: ['--no-sandbox'] });
try {
    const page = await browser.newPage();
    for (const count of sizes) {
        await page.goto(new URL(`player.html?script=lines-${count}.txt&autoplay=0`, url).href);
        await page.waitForFunction(() => Module.brenixPicturesShown > 0, null, { timeout: 60000 });
        const figures = [];
        for (let i = 0; i < 20; ++i) {
            const to = i % 2 ? 'start' : 'end';
            const ms = await page.evaluate(async where => {
                const bar = document.querySelector('#position input');
                Module.brenixSeekMs = undefined;
                bar.value = where === 'end' ? bar.max : '0';
                bar.dispatchEvent(new Event('input'));
                while (Module.brenixSeekMs === undefined) await new Promise(resolve => setTimeout(resolve, 1));
                return Module.brenixSeekMs;
            }, to);
            if (to === 'end') figures.push(ms);
        }
        const firstMs = figures.shift();
        figures.sort((a, b) => a - b);
        console.log(`seek in a ${count}-line recording: median ${figures[4].toFixed(1)} ms ` +
                    `(fastest ${figures[0].toFixed(1)}, slowest ${figures[8].toFixed(1)}; ` +
                    `the first, with the login's hashing, ${firstMs.toFixed(1)})`);
    }
} finally {
    await browser.close();
    server.kill();
}
