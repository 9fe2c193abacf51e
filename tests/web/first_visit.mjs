// Measures the page's first visit, as the figures of the web build are kept: each file the page
// loads before it is idle (waiting for its first key), raw and gzip -9, then what it fetches once idle
// (the password hashing, the service worker and the pages it keeps), and the time from the start of
// the load to the login window drawn on the canvas, over LOADS loads in fresh browser profiles (min
// and median). Then, after a first visit of the page, what opening the player and the recording page
// takes from the network (gzipped, as the page's server sends it).
// Usage: node first_visit.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR [LOADS]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startSiteServer } from './site_server.mjs';
import { openPage, serverCosts, visitAndKeep } from './site_costs.mjs';

const [siteFolder, playwrightDir, loadsArg] = process.argv.slice(2);
if (!siteFolder || !playwrightDir) {
    console.error('usage: node first_visit.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR [LOADS]');
    process.exit(2);
}
const loads = Number(loadsArg || 5);
const { chromium } = await import(path.join(playwrightDir, 'index.mjs'));

const { server, url } = await startSiteServer(siteFolder, 'pipe');
const costs = serverCosts(server, siteFolder);

const browser = await chromium.launch({ executablePath: process.env.BRENIX_CHROMIUM || '/usr/bin/chromium' });
const times = [];
const first = new Set();
const later = new Set();
const opened = {};
try {
    for (let i = 0; i < loads; ++i) {
        const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        const requests = [];
        context.on('request', request => requests.push(request));
        const page = await context.newPage();
        const pageRequests = [];
        page.on('request', request => pageRequests.push(new URL(request.url()).pathname.slice(1)));
        const { loginMs, idleAt } = await visitAndKeep(page, url);
        times.push(loginMs);
        await page.waitForLoadState('networkidle');
        for (const request of requests) {
            const name = new URL(request.url()).pathname.slice(1);
            if (!fs.existsSync(path.join(siteFolder, name))) continue;
            (request.timing().startTime < idleAt ? first : later).add(name);
        }
        if (i === 0) {
            const ofThePage = [...pageRequests]; // as the page loaded them, before the others open
            for (const other of ['player.html', 'record.html']) {
                const { taken, asked: seen } = await openPage(page, costs, url, other);
                // Its own files: those it loads that the page itself had not, first or once idle.
                taken.own = [...new Set(seen)].filter(name => fs.existsSync(path.join(siteFolder, name)) &&
                                                         !ofThePage.includes(name));
                opened[other] = taken;
                await page.goto(url);
            }
        }
        await context.close();
    }
} finally {
    await browser.close();
    server.kill();
}

function table(title, names) {
    let raw = 0;
    let packed = 0;
    console.log(`${title.padEnd(24)}       raw   gzip -9`);
    for (const name of [...names].sort()) {
        const body = fs.readFileSync(path.join(siteFolder, name));
        const gz = execFileSync('gzip', ['-9', '-n', '-c', path.join(siteFolder, name)]).length;
        raw += body.length;
        packed += gz;
        console.log(`${name.padEnd(24)} ${String(body.length).padStart(9)} ${String(gz).padStart(9)}`);
    }
    console.log(`${'all'.padEnd(24)} ${String(raw).padStart(9)} ${String(packed).padStart(9)}` +
                `  (${(packed / 1024).toFixed(1)} KiB gzipped)\n`);
}
table('the first visit', first);
table('then, once idle', [...later].filter(name => !first.has(name)));
times.sort((a, b) => a - b);
console.log(`to the login window (${loads} loads): min ${times[0].toFixed(0)} ms, ` +
            `median ${times[Math.floor(times.length / 2)].toFixed(0)} ms`);
for (const [name, taken] of Object.entries(opened)) {
    const own = taken.own.reduce((sum, file) =>
        sum + execFileSync('gzip', ['-9', '-n', '-c', path.join(siteFolder, file)]).length, 0);
    console.log(`${name} opened after the page: its own files ${taken.own.join(', ')} ${own} bytes gzipped ` +
                `(${(own / 1024).toFixed(1)} KiB); from the network with the site kept: ${taken.bytes} bytes` +
                `${taken.files.length ? ' (' + taken.files.join(', ') + ')' : ''}`);
}
