// Measures the page's first visit, as the figures of the web build are kept: each file the page
// loads (raw and gzip -9), and the time from the start of the load to the login window drawn on the
// canvas, over five loads in fresh browser profiles (min and median).
// Usage: node first_visit.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR [LOADS]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startSiteServer } from './site_server.mjs';

const [siteFolder, playwrightDir, loadsArg] = process.argv.slice(2);
if (!siteFolder || !playwrightDir) {
    console.error('usage: node first_visit.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR [LOADS]');
    process.exit(2);
}
const loads = Number(loadsArg || 5);
const { chromium } = await import(path.join(playwrightDir, 'index.mjs'));

const { server, url } = await startSiteServer(siteFolder, 'ignore');

const browser = await chromium.launch({ executablePath: process.env.BRENIX_CHROMIUM || '/usr/bin/chromium' });
const times = [];
const files = new Set();
try {
    for (let i = 0; i < loads; ++i) {
        const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        context.on('request', request => {
            const name = new URL(request.url()).pathname.slice(1);
            if (fs.existsSync(path.join(siteFolder, name))) files.add(name);
        });
        const page = await context.newPage();
        await page.goto(url);
        // The login window's blue title bar, read from the canvas itself.
        const ms = await page.waitForFunction(() => {
            const canvas = document.getElementById('screen');
            if (!canvas || canvas.offsetParent === null) return false;
            const p = canvas.getContext('2d').getImageData(300, 110, 1, 1).data;
            return p[0] === 0 && p[1] === 0 && p[2] === 0xaa && performance.now();
        }, null, { timeout: 60000, polling: 'raf' });
        times.push(await ms.jsonValue());
        // What the service worker keeps for offline use is part of the first visit too.
        await page.evaluate(async () => {
            if (!('serviceWorker' in navigator) || !(await navigator.serviceWorker.getRegistration())) return;
            await navigator.serviceWorker.ready;
            while (!navigator.serviceWorker.controller) await new Promise(resolve => setTimeout(resolve, 50));
        });
        await context.close();
    }
} finally {
    await browser.close();
    server.kill();
}

let raw = 0;
let packed = 0;
console.log('file                          raw    gzip -9');
for (const name of [...files].sort()) {
    const body = fs.readFileSync(path.join(siteFolder, name));
    const gz = execFileSync('gzip', ['-9', '-n', '-c', path.join(siteFolder, name)]).length;
    raw += body.length;
    packed += gz;
    console.log(`${name.padEnd(24)} ${String(body.length).padStart(9)} ${String(gz).padStart(9)}`);
}
console.log(`${'all'.padEnd(24)} ${String(raw).padStart(9)} ${String(packed).padStart(9)}` +
            `  (${(packed / 1024).toFixed(1)} KiB gzipped)`);
times.sort((a, b) => a - b);
console.log(`to the login window (${loads} loads): min ${times[0].toFixed(0)} ms, ` +
            `median ${times[Math.floor(times.length / 2)].toFixed(0)} ms`);
