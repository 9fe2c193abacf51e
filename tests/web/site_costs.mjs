import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// What the site costs a visitor, for the web test and first_visit.mjs: a first visit of the page up to
// its login window and on until the page is idle and its service worker keeps the site, and the
// bytes the site's server sends while an action runs.

// Opens the page at `url` in `page` (of a fresh context) and waits for the login window, then for the
// page to be idle and its service worker to control it with the site kept. Gives the time to the
// login window (ms) and the moment the page went idle (ms since the epoch, as request timings are).
export async function visitAndKeep(page, url) {
    await page.goto(url);
    // The login window's blue title bar, read from the canvas itself.
    const ms = await page.waitForFunction(() => {
        const canvas = document.getElementById('screen');
        if (!canvas || canvas.offsetParent === null) return false;
        const p = canvas.getContext('2d').getImageData(300, 110, 1, 1).data;
        return p[0] === 0 && p[1] === 0 && p[2] === 0xaa && performance.now();
    }, null, { timeout: 60000, polling: 'raf' });
    const loginMs = await ms.jsonValue();
    const idleAt = await (await page.waitForFunction(() => Module.brenixIdleAt, null, { timeout: 60000 })).jsonValue();
    // Asked again until it holds (a condition that awaits cannot be polled by waitForFunction).
    const kept = () => page.evaluate(async () => {
        if (!navigator.serviceWorker.controller) return false;
        for (const name of await caches.keys()) {
            if (name === 'brenix-recordings') continue;
            const cache = await caches.open(name);
            if (await cache.match('player.html') && await cache.match('record.html') && await cache.match('player.js')) return true;
        }
        return false;
    });
    const until = Date.now() + 60000;
    while (!(await kept())) {
        if (Date.now() > until) throw new Error('the service worker never kept the recording page and the player');
        await page.waitForTimeout(100);
    }
    return { loginMs, idleAt };
}

// What a site server (site_server.mjs, started with its log piped) sends: `during(action)` gives the
// files it sent whole while `action` ran (the page's and its service worker's requests alike, not
// those answered "not modified") and their bytes as sent, gzip -9 but for the pictures.
export function serverCosts(server, siteFolder) {
    let log = '';
    server.stderr.on('data', chunk => { log += chunk; });
    return {
        async during(action) {
            const from = log.length;
            await action();
            const files = [...log.slice(from).matchAll(/"GET \/([^ ?"]*)[^ "]* HTTP\/[0-9.]+" 200 /g)].map(found => found[1]);
            let bytes = 0;
            for (const name of files) {
                const file = path.join(siteFolder, name);
                bytes += name.endsWith('.png') ? fs.statSync(file).size
                                               : execFileSync('gzip', ['-9', '-n', '-c', file]).length;
            }
            return { bytes, files };
        },
    };
}

// Opens `other`, a page of the site at `url`, in `page` and waits until the network is quiet: gives what
// the site's server sent meanwhile (as serverCosts' `during` gives it) and the paths the page asked for.
export async function openPage(page, costs, url, other) {
    const asked = [];
    const listen = request => asked.push(new URL(request.url()).pathname.slice(1));
    page.on('request', listen);
    try {
        const taken = await costs.during(async () => {
            await page.goto(new URL(other, url).href);
            await page.waitForLoadState('networkidle');
        });
        return { taken, asked };
    } finally {
        page.off('request', listen);
    }
}
