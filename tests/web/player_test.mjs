// The player page in headless Chromium, as one who is sent a recording uses it: ?at=N opens paused at
// the frame brenix-replay makes of the script's first N lines, and the position bar seeks to the same
// frames, pixel for pixel (the pointer's arrow aside: brenix-replay's frames have none), for several N
// of demo/road.txt; Home and End go to its start and its end. A link that carries the recording (#rec=,
// raw DEFLATE and base64url, made here) plays to the frame brenix-replay --last-frame writes; a damaged
// link says what is wrong with it, a recording too large its size, a NUL brenix-replay's words, an
// address that is no URL that it is none. The page takes no input of the PC's, says what it does in a
// live region and links back to the page; embedded, it waits at its first picture, fits the width it
// is given and takes no keys until clicked. The recording page's Copy link carries the recording it
// downloaded, warns before it carries passwords, and refuses a link too long.
// Usage: node player_test.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR NATIVE_BIN
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { canvasPixels, decodePng, framesDiffer } from './frames.mjs';
import { startSiteServer } from './site_server.mjs';

const [siteFolder, playwrightDir, nativeBin] = process.argv.slice(2);
if (!siteFolder || !playwrightDir || !nativeBin) {
    console.error('usage: node player_test.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR NATIVE_BIN');
    process.exit(2);
}
const { chromium } = await import(path.join(playwrightDir, 'index.mjs'));
const here = path.dirname(fileURLToPath(import.meta.url));
const chromiumPath = process.env.BRENIX_CHROMIUM || '/usr/bin/chromium';
const road = fs.readFileSync(path.join(here, '../../demo/road.txt'), 'utf8');

// The test's folder, removed when it ends, however it ends: the site's copy with the recording beside
// it, and brenix-replay's runs.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brenix-player-test-'));
process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
const site = path.join(folder, 'site');
fs.cpSync(siteFolder, site, { recursive: true });
fs.writeFileSync(path.join(site, 'road.txt'), road);

// brenix-replay's frame at the end of `script`, run as a user runs it: in a folder of its own with the
// label font, a plain environment.
function lastFrame(script, name) {
    const run = path.join(folder, name);
    fs.mkdirSync(run);
    fs.copyFileSync(path.join(nativeBin, 'system2.qbf'), path.join(run, 'system2.qbf'));
    fs.writeFileSync(path.join(run, 'script.txt'), script);
    const ran = spawnSync(path.join(nativeBin, 'brenix-replay'), ['--last-frame', 'last.png', 'script.txt'],
                          { cwd: run, env: { PATH: process.env.PATH, HOME: run }, timeout: 120000 });
    assert.ok(ran.status === 0 || ran.status === 3, `brenix-replay on ${name} ended with ${ran.status}: ${ran.stderr}`);
    return decodePng(fs.readFileSync(path.join(run, 'last.png')));
}

// Where the script's pointer stands after its first `count` lines (the arrow the page draws there): the
// middle of the screen, where the mouse driver puts it, before any mouse line.
function pointerAfter(lines, count) {
    let pointer = { x: 320, y: 240 };
    for (const line of lines.slice(0, count)) {
        const mouse = /^mouse (-?\d+) (-?\d+)/.exec(line);
        if (mouse) pointer = { x: +mouse[1], y: +mouse[2] };
    }
    return pointer;
}

const base64url = bytes => Buffer.from(bytes).toString('base64url');
const link = bytes => 'player.html#rec=' + base64url(deflateRawSync(Buffer.from(bytes)));

const { server, url } = await startSiteServer(site);
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
let failed = false;
let page = null;
try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
    page = await context.newPage();
    page.on('pageerror', error => console.error('page error:', error.message));
    const said = () => page.locator('#help').textContent();
    const waitForSaid = async (pattern, what) => {
        try {
            await page.waitForFunction(source => new RegExp(source).test(document.getElementById('help').textContent),
                                       pattern.source, { timeout: 60000 });
        } catch {
            throw new Error(`${what}: the player never said ${pattern}; it says: ${await said()}`);
        }
    };
    const position = () => page.locator('#position input');
    // Waits until the player shows picture `index`, the bar standing there.
    const shows = async index => {
        try {
            await page.waitForFunction(
                value => Module.brenixSeekMs !== undefined && document.querySelector('#position input').value === value,
                String(index), { timeout: 60000 });
        } catch {
            throw new Error(`the player never showed picture ${index}; it is at ` +
                            `${await position().inputValue()} (${await page.locator('#where').textContent()}), ` +
                            `and says: ${await said()}`);
        }
    };

    // ?at=N: paused at the frame after line N, as brenix-replay makes it of the script's first N lines;
    // the bar then seeks to the others.
    const lines = road.split('\n');
    const inputLines = lines.map((line, i) => /^(type|key|mouse|polls) /.test(line) ? i + 1 : 0).filter(Boolean);
    const cases = [5, 9, 14, 17, 22];
    await page.goto(new URL(`player.html?script=road.txt&at=${cases[0]}`, url).href);
    for (const [k, count] of cases.entries()) {
        const picture = inputLines.filter(number => number <= count).length;
        if (k > 0) {
            await page.evaluate(() => { Module.brenixSeekMs = undefined; });
            await position().fill(String(picture));
        }
        await shows(picture);
        const expected = lastFrame(lines.slice(0, count).join('\n') + '\n', `first-${count}`);
        const differing = framesDiffer(await canvasPixels(page), expected, pointerAfter(lines, count));
        assert.deepEqual(differing, [], `the frame after line ${count} is brenix-replay's of the first ${count} lines`);
        assert.match(await page.locator('#where').textContent(), new RegExp(`^Line ${inputLines[picture - 1]} of 25 `),
                     'the bar says the line');
        if (k === 0) {
            assert.equal(await page.getByRole('button', { name: 'Play', exact: true }).getAttribute('aria-pressed'),
                         'true', '?at= opens paused');
        }
    }
    // The keys: Home goes to the first picture, End plays to the end, which is brenix-replay's last frame.
    await page.evaluate(() => { Module.brenixSeekMs = undefined; });
    await page.keyboard.press('Home');
    await shows(0);
    await page.keyboard.press('End');
    await waitForSaid(/^Played road\.txt to its end: exit status 0\.$/, 'End');
    const wholeRoad = lastFrame(road, 'whole');
    assert.deepEqual(framesDiffer(await canvasPixels(page), wholeRoad), [],
                     'End shows the frame brenix-replay --last-frame writes');
    // A recording larger than the player takes is refused with its size, and the player goes on.
    await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(4000001)], 'large.txt'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    assert.equal(await said(), 'The recording large.txt is 4.0 MB (4000001 bytes): the player plays recordings ' +
                               'of at most 4 MB. Replay it with brenix-replay, or open another.');

    // A NUL in a script is refused with brenix-replay's own words.
    const nulScript = 'type ab\n\0\nkey Enter\n';
    const nulRun = path.join(folder, 'nul');
    fs.mkdirSync(nulRun);
    fs.writeFileSync(path.join(nulRun, 'nul.txt'), nulScript);
    const refused = spawnSync(path.join(nativeBin, 'brenix-replay'), ['nul.txt'],
                              { cwd: nulRun, env: { PATH: process.env.PATH, HOME: nulRun }, timeout: 120000 });
    assert.equal(refused.status, 2, `brenix-replay takes the NUL: ${refused.stderr}`);
    const nativeWords = String(refused.stderr).split('\n')[0].replace(/^brenix-replay: /, '');
    await page.evaluate(text => {
        const data = new DataTransfer();
        data.items.add(new File([text], 'nul.txt'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, nulScript);
    await waitForSaid(/^nul\.txt:2: /, 'the NUL');
    assert.equal(await said(), nativeWords, 'the NUL is refused as brenix-replay refuses it');

    // The page as a player: no PC keys, its messages heard, a way back to the page.
    assert.equal(await page.locator('#keyrow, #keyboard').count(), 0, 'no key row and no Keyboard control');
    assert.equal(await page.locator('#help').getAttribute('aria-live'), 'polite', 'the player\'s messages are heard');
    assert.equal(await page.getByRole('link', { name: 'Back to Brenix' }).getAttribute('href'), 'brenix.html');

    // A damaged link says which of its layers is wrong, and the player goes on.
    const damaged = [
        { data: '#rec=not*base64', says: /it is not base64url text/ },
        { data: '#rec=' + base64url(Buffer.from('plain text, never deflated')), says: /it is not DEFLATE data/ },
        { data: link(Buffer.from([0x74, 0x79, 0x70, 0x65, 0x20, 0xff, 0x0a])).slice(11), says: /it is not a script \(its text is not UTF-8\)/ },
        { data: link('hop 3\n').slice(11), says: /it is not a script: the link's recording:1: unknown command "hop"/ },
    ];
    for (const { data, says } of damaged) {
        await page.evaluate(hash => { window.location.hash = hash; }, data);
        await waitForSaid(new RegExp('^The link\'s recording is damaged: ' + says.source), `the link ${data}`);
    }
    await page.evaluate(() => { window.location.hash = ''; });

    // A link the test makes plays, never fetched from the site, to brenix-replay's last frame.
    const fetched = [];
    page.on('request', request => fetched.push(request.url()));
    await page.goto(new URL(link(road).replace('player.html', 'player.html?step=10'), url).href);
    await waitForSaid(/to its end/, 'the link of demo/road.txt');
    assert.match(await said(), /^Played the link's recording to its end: exit status 0\.$/);
    assert.deepEqual(framesDiffer(await canvasPixels(page), wholeRoad), [],
                     'the link plays to the frame brenix-replay --last-frame writes');
    assert.deepEqual(fetched.filter(address => address.includes('rec=') || address.endsWith('road.txt')), [],
                     'the recording never leaves the browser');

    // An embed, as the README gives it: the first picture until played, as wide as the page it is in,
    // and no keys until clicked.
    fs.writeFileSync(path.join(site, 'embed.html'),
                     '<!doctype html><body style="margin: 0"><div style="width: 500px">' +
                     '<iframe src="player.html?script=road.txt&embed=1" title="Brenix" allow="fullscreen" ' +
                     'style="width: 100%; aspect-ratio: 640 / 560; border: 0"></iframe></div></body>');
    await page.goto(new URL('embed.html', url).href);
    const embedded = page.frameLocator('iframe');
    const inner = page.frames()[1];
    await inner.waitForFunction(() => window.Module && Module.brenixPicturesShown > 0, null, { timeout: 60000 });
    assert.equal(await embedded.getByRole('button', { name: 'Play', exact: true }).getAttribute('aria-pressed'),
                 'true', 'an embed waits at its first picture');
    assert.equal(Math.round((await embedded.locator('#screen').boundingBox()).width), 500,
                 'an embed is as wide as the page gives it');
    await inner.evaluate(() => document.body.focus());
    await page.keyboard.press('End');
    assert.equal(await embedded.locator('#position input').inputValue(), '0', 'an embed takes no keys unclicked');
    await embedded.locator('#screen').click();
    await page.keyboard.press('End');
    await inner.waitForFunction(() => /to its end/.test(document.getElementById('help').textContent), null,
                                { timeout: 60000 });

    // An address that is no URL is named, and the player goes on to open what it is given.
    await page.goto(new URL('player.html?script=http://[', url).href);
    await waitForSaid(/is not a URL/, 'the address that is no URL');
    assert.equal(await said(), 'The recording\'s address http://[ is not a URL: open a recording instead.');

    // The recording page's end: "Copy link" puts a link on the clipboard that carries the recording as
    // it was downloaded; one with the passwords in it is copied only once the user has been warned;
    // one too long for a link is refused, with the file offered instead.
    const own = await browser.newContext({ viewport: { width: 1400, height: 1000 }, acceptDownloads: true });
    await own.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
    try {
        for (const withSecrets of [false, true]) {
            page = await own.newPage();
            page.on('pageerror', error => console.error('page error:', error.message));
            await page.goto(new URL(withSecrets ? 'record.html?record=with-secrets' : 'record.html', url).href);
            assert.equal(await page.getByRole('link', { name: 'Back to Brenix' }).getAttribute('href'), 'brenix.html');
            const stop = page.getByRole('button', { name: 'Stop recording', exact: true });
            await stop.waitFor();
            const [download] = await Promise.all([page.waitForEvent('download'), stop.click()]);
            const downloaded = fs.readFileSync(await download.path());
            await page.evaluate(() => navigator.clipboard.writeText(''));
            let asked = '';
            page.once('dialog', dialog => { asked = dialog.message(); dialog.dismiss(); });
            await page.getByRole('button', { name: 'Copy link', exact: true }).click();
            if (withSecrets) {
                await page.waitForFunction(() => !document.querySelector('#controls button:disabled'));
                assert.match(asked, /holds the passwords typed, in the clear, and a link to it carries them/);
                assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '',
                             'a link with the passwords is not copied where the user says no');
                continue;
            }
            await page.locator('#notes', { hasText: 'the link to the recording copied' }).waitFor();
            const copied = await page.evaluate(() => navigator.clipboard.readText());
            const [address, data] = copied.split('#rec=');
            assert.equal(address, new URL('player.html', url).href);
            assert.deepEqual(inflateRawSync(Buffer.from(data, 'base64url')), downloaded,
                             'the link carries the recording as it was downloaded');
            // A recording that makes a link over 65,536 characters.
            await page.evaluate(() => {
                const noise = new Uint8Array(60000);
                crypto.getRandomValues(noise);
                const text = '# Passwords are not recorded: noise\n# ' + btoa(String.fromCharCode(...noise)) + '\n';
                Module.brenixRecordingDone(new TextEncoder().encode(text), '');
            });
            await page.getByRole('button', { name: 'Copy link', exact: true }).click();
            await page.locator('#notes', { hasText: 'share the file brenix-recording.txt instead' }).waitFor();
            assert.match(await page.locator('#notes').innerText(),
                         /the link would be \d{5,} characters long, more than the 65536 a link may have/);
            await page.close();
        }
    } finally {
        await own.close();
    }
} catch (error) {
    failed = true;
    console.error('player test FAILED:', error.stack || error.message);
    const shotPath = process.env.BRENIX_FAIL_SHOT || 'player-test-failure.png';
    try { await page.screenshot({ path: shotPath }); } catch { /* no page */ }
} finally {
    await browser.close();
    server.kill();
}
if (!failed) console.log('player test passed');
process.exit(failed ? 1 : 0);
