// What the site costs a visitor, for the web test and first_visit.mjs: a first visit of the page up to
// its login window and on until the page is idle and its service worker keeps the site, and the
// bytes an action takes from the network (not from the service worker's cache).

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
    await page.waitForFunction(async () => {
        if (!navigator.serviceWorker.controller) return false;
        const names = await caches.keys();
        for (const name of names) {
            if (name === 'brenix-recordings') continue;
            const cache = await caches.open(name);
            if (await cache.match('player.html') && await cache.match('record.html') && await cache.match('player.js')) return true;
        }
        return false;
    }, null, { timeout: 60000, polling: 100 });
    return { loginMs, idleAt };
}

// The bytes (as sent, compressed) and the files that `action` takes from the network in `context`, the
// service worker's own fetches included, once the network is quiet again.
export async function networkBytes(context, action) {
    const finished = [];
    const listen = request => finished.push(request);
    context.on('requestfinished', listen);
    // The service worker's requests may be told late: only those begun since the action began count.
    const began = Date.now();
    try {
        await action();
        for (const page of context.pages()) await page.waitForLoadState('networkidle');
    } finally {
        context.off('requestfinished', listen);
    }
    let bytes = 0;
    const files = [];
    for (const request of finished) {
        if (request.timing().startTime < began) continue;
        const response = await request.response();
        if (!response || response.fromServiceWorker()) continue;
        const sizes = await request.sizes();
        bytes += sizes.responseBodySize;
        if (sizes.responseBodySize > 0) files.push(new URL(request.url()).pathname.slice(1));
    }
    return { bytes, files };
}
