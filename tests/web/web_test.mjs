// The web page driven as a user would, in headless Chromium. On a desktop: the first login enrols the
// owner, keys reach the screen while it has the focus and Tab leaves it for the controls below, which
// work from the keyboard; the live region says the prompts, the refusal and the status line once it
// settles; the account outlives a reload, offline too (the service worker); forgetting the accounts
// lets the next pair enrol a new owner; GO! ends the program; the page is installable; opened as a
// file it says that it must be served. On a phone (touch only, no key pressed): a first start typed
// with the phone's keyboard and the key row, the desktop, the status line following the finger, GO!.
// Account files move between the page and the native programs: one from brenix-passwd logs in on the
// page, one the page wrote logs in with brenix-replay. A session recorded in the page replays with
// brenix-replay, and in the player page, to the frame the page showed; the player plays demo/road.txt
// to the frame brenix-replay --last-frame writes, and one line at a time. A paste types as the
// window's paste does, Copy puts the screen's text on the clipboard, Picture saves the frame on show as
// a 16-colour PNG. The three pages run one program: after the page, the player and the recording page
// take almost nothing from the network, and the player plays offline a recording it fetched once; a
// login typed before the password hashing has loaded waits for it.
// Usage: node web_test.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR NATIVE_BIN
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { canvasPixels, decodePng, framesDiffer } from './frames.mjs';
import { openPage, serverCosts, visitAndKeep } from './site_costs.mjs';
import { startSiteServer } from './site_server.mjs';

const [siteFolder, playwrightDir, nativeBin] = process.argv.slice(2);
if (!siteFolder || !playwrightDir || !nativeBin) {
    console.error('usage: node web_test.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR NATIVE_BIN');
    process.exit(2);
}
const { chromium } = await import(path.join(playwrightDir, 'index.mjs'));
const here = path.dirname(fileURLToPath(import.meta.url));
const chromiumPath = process.env.BRENIX_CHROMIUM || '/usr/bin/chromium';
// The page's own Argon2 module, which runs in node too: it makes a hash of another cost.
const hashwasm = createRequire(import.meta.url)(path.resolve(siteFolder, 'argon2.umd.min.js'));

// The palette's colours the checks look for, as the canvas shows them.
const BLUE = [0x00, 0x00, 0xaa];       // the login window's title bar
const DARK_GREY = [0x55, 0x55, 0x55];  // the desktop
const LIGHT_GREY = [0xaa, 0xaa, 0xaa]; // the taskbar
const WHITE = [0xff, 0xff, 0xff];
// A hash as the native library writes it: Argon2id at today's cost, a 16-byte salt, a 32-byte hash.
const STORED_HASH = /^\$argon2id\$v=19\$m=65536,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$/;

function startServer(folder = siteFolder) {
    return startSiteServer(folder);
}

// The canvas as the user sees it: a screenshot of the canvas element.
async function screenshot(page) {
    return decodePng(await page.locator('#screen').screenshot());
}

// The colour of frame pixel (x, y), sampled at its centre in the screenshot of the canvas.
function pixel(shot, x, y) {
    const scale = shot.width / 640;
    const i = (Math.floor((y + 0.5) * scale) * shot.width + Math.floor((x + 0.5) * scale)) * shot.channels;
    return [shot.data[i], shot.data[i + 1], shot.data[i + 2]];
}

const same = (p, colour) => p.every((c, k) => c === colour[k]);

// The frame pixels of a box in a colour: white text written there shows as such pixels.
function matching(shot, left, top, right, bottom, colour) {
    const found = [];
    for (let y = top; y <= bottom; ++y) {
        for (let x = left; x <= right; ++x) {
            if (same(pixel(shot, x, y), colour)) found.push(`${x},${y}`);
        }
    }
    return found;
}

// The text cells of a row (1-based) that are white all over: the line's block cursor.
function whiteCells(shot, row) {
    const cells = [];
    for (let column = 1; column <= 80; ++column) {
        const left = (column - 1) * 8, top = (row - 1) * 16;
        if (matching(shot, left, top, left + 7, top + 15, WHITE).length === 128) cells.push(column);
    }
    return cells;
}

async function waitFor(what, check, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
        if (await check()) return;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise(resolve => setTimeout(resolve, 100));
    }
}

async function waitForLogin(page) {
    await waitFor('the login window', async () => {
        if (!(await page.locator('#screen').isVisible())) return false;
        return same(pixel(await screenshot(page), 300, 110), BLUE);
    });
}

async function isDesktop(page) {
    const shot = await screenshot(page);
    return same(pixel(shot, 320, 240), DARK_GREY) && same(pixel(shot, 320, 465), LIGHT_GREY);
}

// What the live region has said, one line an entry.
async function spoken(page) {
    return page.evaluate(() => Array.from(document.querySelectorAll('#speech > div'), said => said.innerText));
}

// Waits until the live region has said a line that `test` takes (a string it holds, or a pattern).
async function waitForSpoken(page, test, timeoutMs = 30000) {
    const source = typeof test === 'string' ? test.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') : test.source;
    try {
        await page.waitForFunction(pattern => new RegExp(pattern).test(document.getElementById('speech').innerText),
                                   source, { timeout: timeoutMs });
    } catch (error) {
        throw new Error(`the live region never said ${test}; it said: ${JSON.stringify(await spoken(page))}`);
    }
}

function frameToPage(box, x, y) {
    return { x: box.x + (x + 0.5) * box.width / 640, y: box.y + (y + 0.5) * box.height / 480 };
}

async function clickFrame(page, x, y) {
    const at = frameToPage(await page.locator('#screen').boundingBox(), x, y);
    await page.mouse.click(at.x, at.y);
}

async function tapFrame(page, x, y) {
    const at = frameToPage(await page.locator('#screen').boundingBox(), x, y);
    await page.touchscreen.tap(at.x, at.y);
}

async function logIn(page, name, password, { firstStart = false } = {}) {
    await page.keyboard.type(name);
    await page.keyboard.press('Enter');
    await page.keyboard.type(password);
    await page.keyboard.press('Enter');
    if (firstStart) { // the first start asks for the password once more
        await page.keyboard.type(password);
        await page.keyboard.press('Enter');
    }
}

// The account file in the page's folder, as the browser stores it.
async function readPageAccounts(page) {
    return Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/brenix/accounts.dat'))));
}

async function writePageAccounts(page, bytes) {
    await page.evaluate(async data => {
        FS.writeFile('/brenix/accounts.dat', new Uint8Array(data));
        await Module.brenixStoreFiles();
    }, Array.from(bytes));
}

// A native program run as a user runs it: in its own folder, with a plain environment.
function runNative(program, args, folder, input) {
    const result = spawnSync(path.join(nativeBin, program), args,
                             { cwd: folder, input, env: { PATH: process.env.PATH, HOME: folder }, timeout: 120000 });
    return { status: result.status, stdout: String(result.stdout), stderr: String(result.stderr) };
}

// The test's fresh folders, all removed when it ends, however it ends.
const freshFolders = [];
process.on('exit', () => {
    for (const folder of freshFolders) fs.rmSync(folder, { recursive: true, force: true });
});

function freshFolder() {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brenix-web-test-'));
    freshFolders.push(folder);
    return folder;
}

// accounts.dat as brenix-passwd writes it for one account.
function passwdAccounts(name, password) {
    const folder = freshFolder();
    const ran = runNative('brenix-passwd', [name], folder, password + '\n');
    assert.equal(ran.status, 0, `brenix-passwd ${name} failed: ${ran.stderr}`);
    return fs.readFileSync(path.join(folder, 'accounts.dat'));
}

// Whether brenix-replay, with the label font and `accounts`, lets the pair in: the line it shows after
// the password.
function nativeLogIn(accounts, name, password) {
    const folder = freshFolder();
    fs.writeFileSync(path.join(folder, 'accounts.dat'), accounts);
    fs.copyFileSync(path.join(nativeBin, 'system2.qbf'), path.join(folder, 'system2.qbf'));
    fs.writeFileSync(path.join(folder, 'login.txt'),
                     `type ${name}\nkey Enter\ntype ${password}\nkey Enter\ntext after.txt\n`);
    const ran = runNative('brenix-replay', ['login.txt'], folder, '');
    assert.equal(ran.status, 3, `brenix-replay ended with ${ran.status}: ${ran.stderr}`);
    return fs.readFileSync(path.join(folder, 'after.txt'), 'utf8');
}

const hashOf = accounts => String(accounts).trim().split(':').slice(1).join(':');

const { server, url } = await startServer();
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
let failed = false;
let lastPage = null;
function watch(page) {
    lastPage = page;
    page.on('pageerror', error => console.error('page error:', error.message));
    return page;
}

// Each way an account file comes to the page: it lets its pair in or not, and the page keeps the hash
// or brings it to today's cost.
const accountFiles = [
    {
        what: 'an accounts.dat from brenix-passwd',
        make: async () => passwdAccounts('passwduser', 'sesame 42'),
        name: 'passwduser', password: 'sesame 42', admitted: true, rehashed: false,
    },
    {
        what: 'a hash of another cost (3 passes)',
        make: async () => Buffer.from('costly:' + await hashwasm.argon2id({
            password: 'open sesame', salt: randomBytes(16), parallelism: 1, iterations: 3,
            memorySize: 65536, hashLength: 32, outputType: 'encoded' }) + '\n'),
        name: 'costly', password: 'open sesame', admitted: true, rehashed: true,
    },
    {
        what: 'a damaged hash',
        make: async () => Buffer.from('damaged:$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$bm90IGEgaGFzaA!\n'),
        name: 'damaged', password: 'anything', admitted: false, rehashed: false,
        note: 'Brenix: accounts.dat holds 1 damaged line, which no login can use: brenix-passwd --list shows it',
    },
];

try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
    const page = watch(await context.newPage());
    const responses = [];
    page.on('response', response => responses.push(response));

    // First visit: the login window, and the first pair enrolled as the owner's account.
    const started = Date.now();
    await page.goto(url);
    await waitForLogin(page);
    const loadMs = Date.now() - started;
    // What the page needs before its first key stays small: the recording page, the player and the
    // password hashing come once the page is idle (waiting for that key).
    const idleAt = await (await page.waitForFunction(() => Module.brenixIdleAt, null, { timeout: 30000 })).jsonValue();
    const firstVisitBytes = responses.filter(response => response.request().timing().startTime < idleAt)
        .reduce((sum, response) => sum + Number(response.headers()['content-length'] || 0), 0);
    assert.ok(firstVisitBytes <= 120 * 1024, `the first visit downloads ${firstVisitBytes} bytes, more than 120 KiB`);
    const shot = await screenshot(page);
    assert.equal(shot.width, 1280, 'the frame is shown at the largest whole scale that fits (2)');
    await waitForSpoken(page, 'Login Name ?');
    assert.equal(await page.getByRole('application', { name: /Welcome to Brenix/ }).count(), 1,
                 'the screen is named with the login window\'s title');

    // Keys reach the shell while the screen has the focus. The key row's Tab sends Tab (the cursor
    // moves to the next multiple of 8) and gives the focus back to the screen; Escape erases the line.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the screen has the focus');
    const cursorAt = async () => whiteCells(await screenshot(page), 12);
    const [typingAt] = await cursorAt();
    assert.ok(typingAt > 20, `the login line shows its cursor (${typingAt})`);
    await page.keyboard.press('Tab');
    const focused = [await page.evaluate(() => document.activeElement.textContent)];
    assert.equal(focused[0], 'Esc', 'Tab leaves the screen for the key row');
    assert.deepEqual(await cursorAt(), [typingAt], 'the keyboard\'s Tab is not typed into the line');
    while (focused.length < 20 && !focused.includes('Forget the accounts in this browser')) {
        await page.keyboard.press('Tab');
        focused.push(await page.evaluate(() => document.activeElement.textContent));
    }
    for (const control of ['Tab', 'Keyboard', 'Full screen', 'Forget the accounts in this browser'])
        assert.ok(focused.includes(control), `Tab reaches "${control}" (it reached ${focused.join(', ')})`);
    let asked = '';
    page.once('dialog', dialog => { asked = dialog.message(); dialog.dismiss(); });
    await page.keyboard.press('Enter');
    await waitFor('the question of the forgetting', () => asked !== '');
    assert.match(asked, /Forget every account/, 'Enter on the focused control works it');
    await page.getByRole('button', { name: 'Tab', exact: true }).focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen',
                 'the key row gives the focus back to the screen');
    await waitFor('the cursor after the key row\'s Tab', async () => (await cursorAt())[0] > typingAt);
    await page.keyboard.press('Escape');
    await waitFor('the erased line', async () => (await cursorAt())[0] === typingAt);
    // The Keyboard control, from the keyboard: the input for a phone's keyboard takes the keys then.
    await page.getByRole('button', { name: 'Keyboard', exact: true }).focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'phonekeys', 'Keyboard brings up the input');
    await page.keyboard.press('x');
    await waitFor('the x typed through the input', async () => (await cursorAt())[0] === typingAt + 1);
    await page.keyboard.press('Escape');
    await waitFor('the line erased through the input', async () => (await cursorAt())[0] === typingAt);
    // Full screen, from the keyboard: the screen alone, its keys going to it (to the input on it here,
    // the last to take them), at the largest whole factor that fits (2 here) or filling the display
    // where that is chosen; Tab reaches Controls, which shows the controls over the screen, and Full
    // screen there comes back.
    const fullScreen = page.getByRole('button', { name: 'Full screen', exact: true });
    const screenHeight = async () => (await page.locator('#screen').boundingBox()).height;
    await fullScreen.focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.fullscreenElement !== null && document.activeElement.id === 'phonekeys');
    assert.equal(await page.locator('#bar').isVisible(), false, 'full screen shows the screen alone');
    assert.equal(await screenHeight(), 960, 'full screen at the whole factor that fits');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Controls', 'Tab reaches Controls');
    await page.keyboard.press('Enter');
    const fill = page.getByRole('button', { name: 'Fill the display', exact: true });
    for (const [pressed, height] of [['true', 1000], ['false', 960]]) {
        await fill.click();
        assert.equal(await fill.getAttribute('aria-pressed'), pressed, 'Fill the display says whether it fills');
        assert.equal(await screenHeight(), height, `Fill the display pressed ${pressed}: the screen ${height} high`);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'phonekeys', 'Fill gives the keys back');
    }
    await fullScreen.click();
    await page.waitForFunction(() => document.fullscreenElement === null && document.activeElement.id === 'phonekeys');
    await clickFrame(page, 320, 20);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'a click gives the screen the keys');

    await logIn(page, 'owner', 'sesame42', { firstStart: true });
    await waitForSpoken(page, 'Password Accepted... Click ok to continue.');
    const written = await readPageAccounts(page);
    assert.match(hashOf(written), STORED_HASH, 'the page writes the hash as the native library does');
    await clickFrame(page, 225, 360);
    await waitFor('the desktop', () => isDesktop(page));

    // The status line follows the pointer: its text changes as the pointer moves. The live region
    // says it once the pointer rests, not at each move on the way.
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.move(box.x + 100 * 2, box.y + 200 * 2);
    await waitForSpoken(page, /MOUSE STATUS= 100 200/);
    const before = await screenshot(page);
    assert.ok(matching(before, 0, 0, 300, 15, WHITE).length > 0, 'the status line is written');
    const saidBefore = (await spoken(page)).length;
    await page.mouse.move(box.x + 500 * 2, box.y + 300 * 2, { steps: 20 });
    await waitForSpoken(page, /MOUSE STATUS= 500 300/);
    const after = await screenshot(page);
    assert.deepEqual((await spoken(page)).slice(saidBefore), ['MOUSE STATUS= 500 300'],
                     'the live region says where the pointer came to rest, once');
    // "MOUSE STATUS=" stays, the numbers after it change.
    const statusBefore = matching(before, 0, 0, 300, 15, WHITE);
    const statusAfter = matching(after, 0, 0, 300, 15, WHITE);
    const label = pixels => pixels.filter(p => Number(p.split(',')[0]) < 13 * 8).join(' ');
    assert.equal(label(statusBefore), label(statusAfter), 'the status line keeps its label');
    assert.ok(label(statusBefore).length > 0, 'the status line has its label');
    assert.notEqual(statusBefore.join(' '), statusAfter.join(' '),
                    'the status line shows where the pointer went');
    // The pointer is drawn over the frame where the mouse is: white inside the arrow.
    assert.deepEqual(pixel(after, 501, 303), WHITE, 'the pointer shows where the mouse is');

    // A reload keeps the account: a wrong password is refused (the live region says so), the right one
    // let in.
    await page.reload();
    await waitForLogin(page);
    await logIn(page, 'owner', 'sesame43'); // a pair that a first start would enrol
    await waitForSpoken(page, 'Access denied... Try again.');
    assert.equal(await isDesktop(page), false, 'a wrong password after a reload is refused');
    await logIn(page, 'owner', 'sesame42');
    await waitForSpoken(page, 'Password Accepted... Click ok to continue.');
    await clickFrame(page, 225, 360);
    await waitFor('the desktop after the reload', () => isDesktop(page));

    // Offline, the service worker has the page's files: a reload shows the login window, and the
    // account stored in the browser still logs in.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
    await context.setOffline(true);
    await page.reload();
    await waitForLogin(page);
    await logIn(page, 'owner', 'sesame42');
    await waitForSpoken(page, 'Password Accepted... Click ok to continue.');
    await clickFrame(page, 225, 360);
    await waitFor('the desktop, offline', () => isDesktop(page));
    await context.setOffline(false);

    // Forgetting the accounts in this browser, once confirmed, starts the page afresh, and the next
    // pair typed is enrolled as the new owner's account: the old password is no longer needed.
    const forget = page.getByRole('button', { name: 'Forget the accounts in this browser' });
    page.once('dialog', dialog => dialog.dismiss());
    await forget.click();
    assert.equal(await isDesktop(page), true, 'a forgetting that is not confirmed changes nothing');
    page.once('dialog', dialog => dialog.accept());
    await Promise.all([page.waitForEvent('load'), forget.click()]);
    await waitForLogin(page);
    await page.locator('#screen').focus();
    await logIn(page, 'newowner', 'open sesame', { firstStart: true });
    await waitForSpoken(page, 'Password Accepted... Click ok to continue.');
    await clickFrame(page, 225, 360);
    await waitFor('the desktop of the newly enrolled owner', () => isDesktop(page));

    // GO! ends the program: the text screen and the end line with its button.
    await clickFrame(page, 40, 465);
    await page.locator('#endline').waitFor({ state: 'visible', timeout: 20000 });
    assert.match(await page.locator('#endline').textContent(), /The program ended/);
    assert.equal(await page.locator('#again').isVisible(), true);

    // The page opened as a file cannot load its parts: it says that it must be served.
    const filePage = watch(await context.newPage());
    await filePage.goto('file://' + path.resolve(siteFolder, 'brenix.html'));
    await filePage.waitForFunction(() => /must be served/.test(document.getElementById('status').textContent));
    assert.match(await filePage.locator('#status').textContent(), /make serve-web/, 'and how to serve it');
    await filePage.close();
    await context.close();

    // The page written by the page logs in with the native programs.
    assert.match(nativeLogIn(written, 'owner', 'sesame42'), /Password Accepted/,
                 'an account the page wrote logs in with brenix-replay');

    // The page can be installed: its manifest, with the icons drawn from the login window.
    const profile = freshFolder();
    const installing = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath });
    try {
        const installPage = watch(installing.pages()[0] || await installing.newPage());
        await installPage.goto(url);
        await waitForLogin(installPage);
        const cdp = await installing.newCDPSession(installPage);
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, [], 'Chromium can install the page');
        const manifest = await installPage.evaluate(async () => (await fetch('brenix.webmanifest')).json());
        assert.equal(manifest.name, 'Brenix');
        assert.equal(manifest.display, 'standalone');
        for (const icon of manifest.icons) {
            const png = decodePng(fs.readFileSync(path.join(siteFolder, icon.src)));
            assert.equal(`${png.width}x${png.height}`, icon.sizes, `${icon.src} is as large as the manifest says`);
            // The login window's blue title bar, a sixth of the way down the window centred in the icon.
            const i = (Math.floor(png.height * 88 / 439) * png.width + png.width / 2) * png.channels;
            const [r, g, b] = png.data.subarray(i, i + 3);
            assert.ok(b > 0x80 && r < 0x40 && g < 0x40, `${icon.src} shows the login window (${r},${g},${b})`);
        }
        assert.deepEqual(manifest.icons.map(icon => icon.sizes).sort(), ['192x192', '512x512']);
    } finally {
        await installing.close();
    }

    // A phone, touched only: a first start typed with the phone's keyboard (the hidden input takes
    // what it types, composing included, and keeps none of it) and the key row.
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                             isMobile: true, hasTouch: true });
    const phonePage = watch(await phone.newPage());
    await phonePage.goto(url);
    await waitForLogin(phonePage);
    const screenBox = await phonePage.locator('#screen').boundingBox();
    assert.ok(Math.abs(screenBox.width - 390) < 1 && Math.abs(screenBox.height - 292.5) < 1,
              `the screen fits the phone's width (${screenBox.width} x ${screenBox.height})`);
    const keyRow = phonePage.locator('#keyrow button');
    assert.equal(await keyRow.count(), 11, 'the key row has Esc, Tab, the arrows, Home, End, Ins, Del, Ctrl+C');
    for (const key of await keyRow.all()) {
        const at = await key.boundingBox();
        assert.ok(at.height >= 44 && at.y + at.height <= 844, `${await key.textContent()} is a key a finger hits`);
    }
    const input = phonePage.locator('#phonekeys');
    for (const [attribute, value] of [['type', 'text'], ['autocomplete', 'off'], ['autocorrect', 'off'],
                                      ['autocapitalize', 'off'], ['spellcheck', 'false']])
        assert.equal(await input.getAttribute(attribute), value, `the hidden input has ${attribute}="${value}"`);
    await phonePage.evaluate(() => {
        window.bells = 0;
        const ring = Module.brenixBell;
        Module.brenixBell = () => { ++window.bells; ring(); };
    });
    await waitFor('the program waiting for a key', () => phonePage.evaluate(() => Module.brenixWaitsForKey));
    await tapFrame(phonePage, 320, 200);
    await waitFor('the phone keyboard\'s input', async () =>
        (await phonePage.evaluate(() => document.activeElement.id)) === 'phonekeys');
    const cdp = await phone.newCDPSession(phonePage);
    const typeOnPhone = async text => {
        await phonePage.keyboard.insertText(text);
        assert.equal(await input.inputValue(), '', 'the hidden input keeps nothing of what was typed');
    };
    const composeOnPhone = async (steps, text) => {
        for (const step of steps)
            await cdp.send('Input.imeSetComposition', { text: step, selectionStart: step.length, selectionEnd: step.length });
        await cdp.send('Input.insertText', { text });
        assert.equal(await input.inputValue(), '', 'the hidden input keeps nothing of what was composed');
    };
    const tapKey = name => phonePage.getByRole('button', { name, exact: true }).tap();
    await typeOnPhone('wner');
    await tapKey('Home');
    await tapKey('Ins');
    await typeOnPhone('o');
    await tapKey('End');
    await typeOnPhone('X');
    await tapKey('Left');
    await tapKey('Del');
    await typeOnPhone('€'); // no character of code page 437: dropped, with the bell
    await waitFor('the bell for €', () => phonePage.evaluate(() => window.bells === 1));
    assert.equal(await phonePage.evaluate(() => document.activeElement.id), 'phonekeys',
                 'the key row leaves the phone keyboard up');
    await typeOnPhone('\n');
    await waitForSpoken(phonePage, 'Login Name ? owner');
    for (let i = 0; i < 2; ++i) { // the password, and again
        await typeOnPhone('s');
        await composeOnPhone(['e', 'é'], 'é');
        await typeOnPhone('same42\n');
    }
    await waitForSpoken(phonePage, 'Password Accepted... Click ok to continue.');
    await phonePage.screenshot({ path: 'phone-layout.png' });
    await tapFrame(phonePage, 225, 360);
    await waitFor('the desktop on the phone', () => isDesktop(phonePage));

    // The pointer follows the finger over the desktop, and the status line with it.
    const start = frameToPage(screenBox, 300, 300);
    const end = frameToPage(screenBox, 100, 150);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [start] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [end] });
    await waitForSpoken(phonePage, /MOUSE STATUS= (9[89]|10[012]) 1(4[89]|5[012])$/m);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await tapFrame(phonePage, 40, 465);
    await phonePage.locator('#endline').waitFor({ state: 'visible', timeout: 20000 });
    assert.match(await phonePage.locator('#endline').textContent(), /The program ended/);
    await phone.close();

    // A press on the screen is the screen's until it is let go, wherever that is: released beside the
    // screen or outside the browser's window, the button is up when the pointer comes back over GO!.
    // The pointer leaving the screen stays at the edge it crossed, as in the window: a flick off the
    // bottom right reads 638 478 (the desktop's range), and a drag off the right keeps its x at 638.
    {
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        const desk = watch(await own.newPage());
        await desk.goto(url);
        await waitForLogin(desk);
        await logIn(desk, 'owner', 'sesame42', { firstStart: true });
        await waitForSpoken(desk, 'Password Accepted... Click ok to continue.');
        await clickFrame(desk, 225, 360);
        await waitFor('the desktop', () => isDesktop(desk));
        const box = await desk.locator('#screen').boundingBox();
        const moveTo = async (x, y, steps = 1) => {
            const at = frameToPage(box, x, y);
            await desk.mouse.move(at.x, at.y, { steps });
        };
        await moveTo(500, 300);
        await waitForSpoken(desk, /MOUSE STATUS= 500 300$/m);
        await desk.mouse.move(box.x + box.width + 40, box.y + box.height + 40);
        await waitForSpoken(desk, /MOUSE STATUS= 638 478$/m);
        const releases = [
            { where: 'beside the screen', x: box.x + box.width + 30, y: box.y + 11, held: /MOUSE STATUS= 638 5$/m },
            { where: 'outside the browser window', x: -40, y: -40, held: /MOUSE STATUS= 0 0$/m },
        ];
        for (const [i, release] of releases.entries()) {
            await moveTo(300, 200);
            await desk.mouse.down();
            await desk.mouse.move(release.x, release.y, { steps: 5 });
            await waitForSpoken(desk, release.held);
            await desk.mouse.up();
            await moveTo(30 + i, 465, 10); // over GO!, which ends the program while the left button is down
            await waitForSpoken(desk, new RegExp(`MOUSE STATUS= ${30 + i} 465$`, 'm'));
            assert.equal(await desk.locator('#endline').isVisible(), false,
                         `a press let go ${release.where} is let go: GO! passed over leaves the program running`);
            assert.ok(await isDesktop(desk), `the desktop stays after a press let go ${release.where}`);
        }
        await desk.mouse.click(frameToPage(box, 40, 465).x, frameToPage(box, 40, 465).y);
        await desk.locator('#endline').waitFor({ state: 'visible', timeout: 20000 });
        await own.close();
    }

    // Every frame pixel the same whole number of device pixels, at device-pixel ratios of 1.5 and 1.25
    // (the largest whole factor that fits, 2): each frame pixel of the login window a block of 2 x 2
    // device pixels of the page's screenshot, all in its colour (so every stripe is 2 pixels wide).
    for (const view of [{ width: 1280, height: 720, ratio: 1.5 }, { width: 1536, height: 864, ratio: 1.25 }]) {
        const own = await browser.newContext({ viewport: { width: view.width, height: view.height },
                                               deviceScaleFactor: view.ratio });
        const dense = watch(await own.newPage());
        await dense.goto(url);
        await waitForLogin(dense);
        const what = `${view.width} x ${view.height} at ${view.ratio}`;
        const box = await dense.locator('#screen').boundingBox();
        assert.deepEqual([box.width, box.height].map(css => Math.round(css * view.ratio)), [1280, 960],
                         `${what}: the screen is 1280 x 960 device pixels`);
        let shot, frame;
        do { // the frame as it stays the same over the screenshot
            frame = await canvasPixels(dense);
            shot = decodePng(await dense.screenshot());
        } while (framesDiffer(await canvasPixels(dense), frame).length > 0);
        // The frame pixels that are not a block of 2 x 2 device pixels of their colour, with the frame's
        // corner at device pixel (left, top) of the screenshot (at most 10 of them).
        const uneven = (left, top) => {
            const found = [];
            for (let y = 0; y < 480 && found.length < 10; ++y) {
                for (let x = 0; x < 640 && found.length < 10; ++x) {
                    const want = frame.data.subarray((y * 640 + x) * 4, (y * 640 + x) * 4 + 3);
                    for (let d = 0; d < 4; ++d) {
                        const i = ((top + 2 * y + (d >> 1)) * shot.width + left + 2 * x + (d & 1)) * shot.channels;
                        if ([0, 1, 2].some(k => shot.data[i + k] !== want[k])) { found.push(`${x},${y}`); break; }
                    }
                }
            }
            return found;
        };
        const [left, top] = [box.x * view.ratio, box.y * view.ratio];
        assert.ok(Number.isInteger(left) && Number.isInteger(top), `${what}: the screen's corner (${left}, ${top}) is a device pixel`);
        assert.deepEqual(uneven(left, top), [], `${what}: frame pixels not shown as a block of 2 x 2 device pixels`);
        await own.close();
    }

    // A phone on its side shows the screen at least as large as upright, its controls beside it; with
    // its keyboard up (a visible height of 470 of 844), the screen stays whole, in view and as wide.
    {
        const sizes = {};
        for (const [turn, width, height] of [['upright', 390, 844], ['on its side', 844, 390]]) {
            const own = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 3, isMobile: true,
                                                   hasTouch: true });
            const held = watch(await own.newPage());
            await held.goto(url);
            await waitForLogin(held);
            sizes[turn] = await held.locator('#screen').boundingBox();
            const bar = await held.locator('#bar').boundingBox();
            assert.ok(bar.y >= 0 && bar.y + bar.height <= height + 1, `${turn}: the controls are in view`);
            if (turn === 'upright') {
                await held.setViewportSize({ width, height: 470 });
                await waitFor('the screen fitted to the visible height', async () =>
                    (await held.evaluate(() => document.body.getBoundingClientRect().height)) === 470);
                const up = await held.locator('#screen').boundingBox();
                assert.ok(up.y >= 0 && up.y + up.height <= 470 && up.width >= sizes[turn].width - 1,
                          `the keyboard up: the screen whole and in view (${JSON.stringify(up)})`);
                assert.ok((await held.getByRole('button', { name: 'Esc', exact: true }).boundingBox()).y + 44 <= 470,
                          'the keyboard up: the key row in view');
            }
            await own.close();
        }
        assert.ok(sizes['on its side'].width >= sizes.upright.width,
                  `on its side the screen is ${sizes['on its side'].width} wide, upright ${sizes.upright.width}`);
        assert.ok(sizes['on its side'].x + sizes['on its side'].width <= 844 - 100, 'on its side the controls are beside it');
    }

    // A finger that aims: the pointer pad moves the pointer 8 pixels a press, held to the screen, and
    // clicks where it is; the trackpad moves it by the finger's motion, a frame pixel a CSS pixel, and
    // a tap clicks where it is, not where the finger is; the page keeps the trackpad chosen.
    {
        const own = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                                               hasTouch: true });
        const touch = watch(await own.newPage());
        await touch.goto(url);
        await waitForLogin(touch);
        await logIn(touch, 'owner', 'sesame42', { firstStart: true });
        await waitForSpoken(touch, 'Password Accepted... Click ok to continue.');
        await tapFrame(touch, 225, 360);
        await waitFor('the desktop', () => isDesktop(touch));
        const box = await touch.locator('#screen').boundingBox();
        const status = async () => {
            const said = (await spoken(touch)).join('\n').match(/MOUSE STATUS= (\d+) (\d+)$/gm);
            return said ? said[said.length - 1].match(/(\d+) (\d+)/).slice(1).map(Number) : null;
        };
        const pointerAt = async (x, y) => waitForSpoken(touch, new RegExp(`MOUSE STATUS= ${x} ${y}$`, 'm'));
        await tapFrame(touch, 300, 200); // direct touch, the default: the pointer where the finger is
        await waitForSpoken(touch, /MOUSE STATUS= (29[89]|30[012]) (19[89]|20[012])$/m);
        let [x, y] = await status();
        const pad = name => touch.getByRole('button', { name, exact: true });
        for (const [name, dx, dy] of [['Pointer down', 0, 8], ['Pointer right', 8, 0], ['Pointer right', 8, 0],
                                      ['Pointer up', 0, -8], ['Pointer left', -8, 0]]) {
            await pad(name).tap();
            [x, y] = [x + dx, y + dy];
            await pointerAt(x, y);
        }
        for (let i = 0; i < 60; ++i) await pad('Pointer down').tap();
        await pointerAt(x, 478);
        assert.equal(await touch.evaluate(() => document.activeElement.id), 'screen', 'the pad leaves the focus on the screen');
        const trackpad = pad('Trackpad');
        assert.equal(await trackpad.getAttribute('aria-pressed'), 'false', 'direct touch is the default');
        await trackpad.tap();
        await touch.reload();
        await waitForLogin(touch);
        assert.equal(await touch.locator('#trackpad').getAttribute('aria-pressed'), 'true', 'the page keeps the trackpad');
        await logIn(touch, 'owner', 'sesame42');
        await waitForSpoken(touch, 'Password Accepted... Click ok to continue.');
        // The pointer starts where the driver puts it; the Ok button is clicked from the pad.
        const cdp = await own.newCDPSession(touch);
        const drag = async (from, dx, dy) => {
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [from] });
            for (let step = 1; step <= 4; ++step)
                await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove',
                                                             touchPoints: [{ x: from.x + dx * step / 4, y: from.y + dy * step / 4 }] });
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        };
        for (let i = 0; i < 15; ++i) await pad('Pointer down').tap(); // from 320 240 to Ok's row (360)
        for (let i = 0; i < 12; ++i) await pad('Pointer left').tap();
        await pad('Click').tap();
        await waitFor('the desktop, Ok clicked from the pad', () => isDesktop(touch));
        await tapFrame(touch, 600, 100); // a tap clicks where the pointer is: the desktop's status line says
        await pointerAt(224, 360);
        await drag(frameToPage(box, 500, 100), -60, 40);
        await pointerAt(164, 400);
        await drag(frameToPage(box, 500, 100), -200, 100); // held at the screen's left edge
        await pointerAt(0, 478);
        await drag(frameToPage(box, 300, 100), 30, -13); // over GO!
        await pointerAt(30, 465);
        await tapFrame(touch, 500, 100);
        await touch.locator('#endline').waitFor({ state: 'visible', timeout: 20000 });
        await own.close();
    }

    // The controls that open nothing give the keys back to the screen: typing after Picture, Copy and
    // Full screen reaches the login line.
    {
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 }, acceptDownloads: true });
        await own.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
        const typing = watch(await own.newPage());
        await typing.goto(url);
        await waitForLogin(typing);
        let typed = '';
        for (const control of ['Picture', 'Copy', 'Full screen']) {
            const button = typing.getByRole('button', { name: control, exact: true });
            if (control === 'Picture') await Promise.all([typing.waitForEvent('download'), button.click()]);
            else await button.click();
            if (control === 'Full screen') await typing.waitForFunction(() => document.fullscreenElement !== null);
            await waitFor(`the focus back on the screen after ${control}`, () =>
                typing.evaluate(() => document.activeElement.id === 'screen'));
            typed += control[0].toLowerCase();
            await typing.keyboard.type(control[0].toLowerCase());
            await waitForSpoken(typing, `Login Name ? ${typed}`);
        }
        await own.close();
    }

    // The page records: the record control opens the recording page, which runs the program from its
    // start; what the user does there is offered as a replay script when the recording stops, its
    // password masked, and brenix-replay and the player page play it to the frame the page showed.
    {
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 }, acceptDownloads: true });
        const recordPage = watch(await own.newPage());
        await recordPage.goto(url);
        await waitForLogin(recordPage);
        recordPage.once('dialog', dialog => dialog.accept());
        await Promise.all([recordPage.waitForURL(/record\.html/),
                           recordPage.getByRole('button', { name: 'Record', exact: true }).click()]);
        await waitForLogin(recordPage);
        const stop = recordPage.getByRole('button', { name: 'Stop recording', exact: true });
        assert.equal(await stop.getAttribute('aria-pressed'), 'true', 'the recording page says it records');
        await recordPage.locator('#screen').focus();
        await logIn(recordPage, 'recorder', 'rec pass', { firstStart: true });
        await waitForSpoken(recordPage, 'Password Accepted... Click ok to continue.');
        await clickFrame(recordPage, 225, 360);
        await waitFor('the desktop while recording', () => isDesktop(recordPage));
        const restAt = frameToPage(await recordPage.locator('#screen').boundingBox(), 500, 300);
        await recordPage.mouse.move(restAt.x, restAt.y, { steps: 5 });
        await waitForSpoken(recordPage, /MOUSE STATUS= 500 300/);
        const shown = await canvasPixels(recordPage);
        const [download] = await Promise.all([recordPage.waitForEvent('download'), stop.click()]);
        assert.equal(download.suggestedFilename(), 'brenix-recording.txt');
        const folder = freshFolder();
        await download.saveAs(path.join(folder, 'recording.txt'));
        // The player plays it too, to the frame the recording page showed.
        await recordPage.goto(new URL('player.html?step=10', url).href);
        await recordPage.locator('input[type=file]').setInputFiles(path.join(folder, 'recording.txt'));
        await recordPage.waitForFunction(() => /to its end/.test(document.getElementById('help').textContent),
                                         null, { timeout: 60000 });
        assert.match(await recordPage.locator('#help').textContent(), /exit status 3\. .*the script ran out/,
                     'the recording ends where it was stopped, the program waiting for input');
        assert.deepEqual(framesDiffer(shown, await canvasPixels(recordPage), { x: 500, y: 300 }), [],
                         'the player plays the page\'s recording to the frame the page showed');
        await own.close();
        const script = fs.readFileSync(path.join(folder, 'recording.txt'), 'utf8');
        assert.match(script, /^# Recorded by the Brenix page, from a first start: the folder had no accounts\.dat\.\n/,
                     'the recording opens with the comments brenix-record writes');
        assert.match(script, /# Passwords are not recorded/, 'and says that the passwords are not in it');
        assert.ok(!script.includes('rec pass'), 'the password typed is not in the recording');
        assert.match(script, /^type \*{8}$/m, 'the hidden line is recorded as as many *');
        fs.copyFileSync(path.join(nativeBin, 'system2.qbf'), path.join(folder, 'system2.qbf'));
        const ran = runNative('brenix-replay', ['--last-frame', 'last.png', 'recording.txt'], folder, '');
        assert.equal(ran.status, 3, `brenix-replay of the page's recording ended with ${ran.status}: ${ran.stderr}`);
        const last = decodePng(fs.readFileSync(path.join(folder, 'last.png')));
        // The canvas shows the pointer over the frame; the last frame has none.
        const differing = framesDiffer(shown, last, { x: 500, y: 300 });
        assert.deepEqual(differing, [], 'the page\'s recording replays with brenix-replay to the frame the page showed');
    }

    // The player plays a recording beside it on the site (?script=road.txt) at the film's pace, in a
    // folder of its own, and its end is the frame brenix-replay --last-frame writes, pixel for pixel;
    // a recording made in the page plays there too, chosen as a file.
    {
        const road = path.join(here, '../../demo/road.txt');
        const nativeFolder = freshFolder();
        fs.copyFileSync(path.join(nativeBin, 'system2.qbf'), path.join(nativeFolder, 'system2.qbf'));
        const ran = runNative('brenix-replay', ['--last-frame', 'last.png', road], nativeFolder, '');
        assert.equal(ran.status, 0, `brenix-replay of demo/road.txt ended with ${ran.status}: ${ran.stderr}`);
        const expected = decodePng(fs.readFileSync(path.join(nativeFolder, 'last.png')));
        fs.copyFileSync(road, path.join(siteFolder, 'road.txt'));
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        try {
            const playPage = watch(await own.newPage());
            await playPage.goto(url);
            await waitForLogin(playPage); // the page's own folder, with no account in it
            // The service worker keeps the player once it is opened (it is not part of the first visit).
            await playPage.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
            await Promise.all([playPage.waitForURL(/player\.html/),
                               playPage.getByRole('button', { name: 'Replay', exact: true }).click()]);
            await playPage.goto(new URL('player.html?script=road.txt', url).href);
            await playPage.waitForFunction(() => /to its end/.test(document.getElementById('help').textContent),
                                           null, { timeout: 60000 });
            assert.match(await playPage.locator('#help').textContent(), /Played road\.txt to its end: exit status 0\.$/);
            assert.deepEqual(framesDiffer(await canvasPixels(playPage), expected), [],
                             'the player ends on the frame brenix-replay --last-frame writes');
            // Nothing of the replay went into the browser's stored folder: its first start is still to come.
            assert.equal(await playPage.evaluate(() => FS.analyzePath('/brenix/accounts.dat').exists), false);
            // One line at a time: at a minute a line the film stays at its first picture until stepped;
            // the first step pauses it, and each one after shows the next picture.
            const said = pattern => playPage.waitForFunction(
                source => new RegExp(source).test(document.getElementById('help').textContent), pattern.source);
            // Offline now: the player, kept since it was opened, plays a file dropped on it.
            await own.setOffline(true);
            // The recording dropped on the page this time.
            await playPage.goto(new URL('player.html?step=60000', url).href);
            await playPage.evaluate(text => {
                const data = new DataTransfer();
                data.items.add(new File([text], 'road.txt', { type: 'text/plain' }));
                document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
            }, fs.readFileSync(road, 'utf8'));
            await said(/^Playing road\.txt\.$/);
            const atPicture = index => playPage.waitForFunction(
                value => window.Module.brenixPicturesShown > 0 &&
                         document.querySelector('#position input').value === value, String(index));
            await atPicture(0);
            const step = playPage.getByRole('button', { name: 'Step', exact: true });
            await step.click();
            assert.equal(await playPage.getByRole('button', { name: 'Play', exact: true }).getAttribute('aria-pressed'),
                         'true', 'a step pauses the film');
            const first = await canvasPixels(playPage);
            await step.click();
            await atPicture(1);
            await step.click();
            await atPicture(2);
            assert.notDeepEqual(framesDiffer(await canvasPixels(playPage), first), [],
                                'the steps show the film\'s next pictures');
        } finally {
            await own.close();
            fs.rmSync(path.join(siteFolder, 'road.txt'));
        }
    }

    // One program for the three pages: after a first visit of the page, the player and the recording
    // page load no program of their own and take almost nothing from the network (the service worker
    // kept them once the page was idle); offline, the player plays a recording it has fetched once,
    // and says so of one it never fetched.
    {
        const road = path.join(here, '../../demo/road.txt');
        const nativeFolder = freshFolder();
        fs.copyFileSync(path.join(nativeBin, 'system2.qbf'), path.join(nativeFolder, 'system2.qbf'));
        const ran = runNative('brenix-replay', ['--last-frame', 'last.png', road], nativeFolder, '');
        assert.equal(ran.status, 0, `brenix-replay of demo/road.txt ended with ${ran.status}: ${ran.stderr}`);
        const expected = decodePng(fs.readFileSync(path.join(nativeFolder, 'last.png')));
        fs.copyFileSync(road, path.join(siteFolder, 'seen-once.txt'));
        const served = await startSiteServer(siteFolder, 'pipe');
        const costs = serverCosts(served.server, siteFolder);
        const url = served.url;
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        try {
            const onePage = watch(await own.newPage());
            await visitAndKeep(onePage, url);
            for (const other of ['player.html?step=10', 'record.html']) {
                const { taken, asked: loaded } = await openPage(onePage, costs, url, other);
                assert.ok(taken.bytes <= 15 * 1024, `opening ${other} after the page takes ${taken.bytes} bytes ` +
                          `from the network (${taken.files.join(', ')}), more than 15 KiB`);
                assert.deepEqual(loaded.filter(name => name.endsWith('.wasm')), ['brenix.wasm'],
                                 `${other} runs the page's own program`);
            }
            const played = async address => {
                await onePage.goto(new URL(address, url).href);
                await onePage.waitForFunction(() => /to its end|cannot be fetched/.test(document.getElementById('help').textContent),
                                              null, { timeout: 60000 });
                return onePage.locator('#help').textContent();
            };
            assert.match(await played('player.html?step=10&script=seen-once.txt'),
                         /^Played seen-once\.txt to its end: exit status 0\.$/);
            fs.rmSync(path.join(siteFolder, 'seen-once.txt'));
            await own.setOffline(true);
            assert.match(await played('player.html?step=10&script=seen-once.txt'),
                         /^Played seen-once\.txt to its end: exit status 0\.$/, 'offline, the player plays what it fetched once');
            assert.deepEqual(framesDiffer(await canvasPixels(onePage), expected), [],
                             'to the frame brenix-replay --last-frame writes');
            assert.match(await played('player.html?script=never-seen.txt'), /^The recording never-seen\.txt cannot be fetched/,
                         'and says so of a recording it never fetched');
        } finally {
            await own.close();
            served.server.kill();
            fs.rmSync(path.join(siteFolder, 'seen-once.txt'), { force: true });
        }
    }

    // The password hashing loads once the page is idle: a login typed before it has come waits for it.
    {
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        try {
            const earlyPage = watch(await own.newPage());
            let release;
            const held = new Promise(resolve => { release = resolve; });
            let asked = false;
            await earlyPage.route('**/argon2.umd.min.js', async route => {
                asked = true;
                await held;
                await route.continue();
            });
            await earlyPage.goto(url);
            await waitForLogin(earlyPage);
            await logIn(earlyPage, 'early', 'before hashing', { firstStart: true });
            await waitFor('the page asking for its password hashing', async () => asked);
            assert.equal(await earlyPage.evaluate(() => typeof window.hashwasm), 'undefined', 'the hashing is held back');
            release();
            await waitForSpoken(earlyPage, 'Password Accepted... Click ok to continue.');
            assert.match(nativeLogIn(await readPageAccounts(earlyPage), 'early', 'before hashing'), /Password Accepted/,
                         'the account made before the hashing came is the one typed');
        } finally {
            await own.close();
        }
    }

    // The page's clipboard and picture: a paste on the screen types its text as keys (code page 437, a
    // character it lacks dropped with the bell, a line end as Enter), into the hidden line too, a line
    // longer than the 255 characters a line holds cut with the bell and a note; Copy puts the screen's
    // text on the clipboard; Picture saves the frame on show, pointer included, as a 640 x 480 PNG.
    {
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 }, acceptDownloads: true });
        await own.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
        const clipPage = watch(await own.newPage());
        await clipPage.goto(url);
        await waitForLogin(clipPage);
        await clipPage.evaluate(() => {
            window.bells = 0;
            const ring = Module.brenixBell;
            Module.brenixBell = () => { ++window.bells; ring(); };
        });
        const paste = text => clipPage.evaluate(pasted => {
            const data = new DataTransfer();
            data.setData('text/plain', pasted);
            document.getElementById('screen').dispatchEvent(
                new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        }, text);
        const cursorAt = async () => whiteCells(await screenshot(clipPage), 12)[0];
        const typingAt = await cursorAt();
        await paste('x'.repeat(300));
        await waitForSpoken(clipPage, 'Brenix: pasted text cut to 255 characters a line');
        // A second note while the first is on show comes below it: neither is lost under the other.
        await clipPage.evaluate(() => Module.brenixNote('a second note'));
        assert.deepEqual((await clipPage.locator('#notes').innerText()).split('\n'),
                         ['Brenix: pasted text cut to 255 characters a line', 'a second note'],
                         'the notes below the screen show both');
        await clipPage.keyboard.press('Escape'); // after what the paste types
        await waitFor('the line erased after the paste', async () => (await cursorAt()) === typingAt);
        await clipPage.evaluate(() => { window.bells = 0; });
        await paste('paster\r\n');
        await waitForSpoken(clipPage, 'Login Name ? paster');
        for (let i = 0; i < 2; ++i) await paste('pässwörd€\n'); // the first start asks twice
        await waitForSpoken(clipPage, 'Password Accepted... Click ok to continue.');
        assert.equal(await clipPage.evaluate(() => window.bells), 2, 'each € is dropped with the bell');
        assert.match(nativeLogIn(await readPageAccounts(clipPage), 'paster', 'pässwörd'), /Password Accepted/,
                     'the pasted password, without the €, is the account\'s');

        await clipPage.getByRole('button', { name: 'Copy', exact: true }).click();
        await waitForSpoken(clipPage, 'Brenix: the screen\'s text copied');
        const copied = await clipPage.evaluate(() => navigator.clipboard.readText());
        assert.match(copied, /Login Name \? paster\n/, `Copy puts the screen's text on the clipboard: ${copied}`);
        assert.match(copied, /Password Accepted\.\.\. Click ok to continue\./);
        // The window's frame, its edges and labels are no characters: blanks, not ?.
        assert.doesNotMatch(copied.replace(/(Login Name|Password) \? /g, ''), /\?/,
                            `only the prompts' ? are copied: ${copied}`);

        const shown = await canvasPixels(clipPage);
        const [picture] = await Promise.all([clipPage.waitForEvent('download'),
                                             clipPage.getByRole('button', { name: 'Picture', exact: true }).click()]);
        assert.match(picture.suggestedFilename(), /^brenix-\d{8}-\d{6}\.png$/);
        const folder = freshFolder();
        await picture.saveAs(path.join(folder, 'picture.png'));
        const png = fs.readFileSync(path.join(folder, 'picture.png'));
        // A 16-colour picture, as the native hosts write theirs: a palette of 16 entries, 4 bits a pixel.
        assert.equal(png.toString('latin1', 12, 16), 'IHDR');
        assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [640, 480, 4, 3],
                         'Picture saves a 640 x 480 indexed PNG of 4 bits a pixel');
        assert.equal(png.toString('latin1', 37, 41), 'PLTE');
        assert.equal(png.readUInt32BE(33), 48, 'its palette has the 16 colours');
        assert.ok(png.length < 8000, `the picture takes ${png.length} bytes, more than a 16-colour one (RGBA: 9.6 KB)`);
        assert.deepEqual(framesDiffer(shown, decodePng(png)), [], 'Picture saves the frame the screen shows');
        await own.close();
    }

    // Account files from elsewhere, each in a browser of its own: the page's first start, the file
    // stored in its folder, a reload, and the pair typed.
    for (const kind of accountFiles) {
        const accounts = await kind.make();
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        const accountPage = watch(await own.newPage());
        await accountPage.goto(url);
        await waitForLogin(accountPage);
        await writePageAccounts(accountPage, accounts);
        await accountPage.reload();
        await waitForLogin(accountPage);
        // A damaged line is named below the screen as the login starts, before anything is typed.
        if (kind.note) await accountPage.locator('#notes', { hasText: kind.note }).waitFor({ timeout: 20000 });
        await logIn(accountPage, kind.name, kind.password);
        await waitForSpoken(accountPage, kind.admitted ? 'Password Accepted' : 'Access denied... Try again.');
        const kept = await readPageAccounts(accountPage);
        if (!kind.admitted) { // the key row's Ctrl+C breaks off the prompt, and a key ends the program
            await accountPage.getByRole('button', { name: 'Ctrl+C', exact: true }).click();
            await waitForSpoken(accountPage, 'Hit any key to return to system');
            await accountPage.getByRole('button', { name: 'Esc', exact: true }).click();
            await accountPage.locator('#endline').waitFor({ state: 'visible', timeout: 20000 });
        }
        await own.close();
        if (!kind.rehashed) {
            assert.deepEqual(kept, accounts, `${kind.what}: the page keeps the file as it is`);
            continue;
        }
        assert.notEqual(hashOf(kept), hashOf(accounts), `${kind.what}: the page makes a new hash`);
        assert.match(hashOf(kept), STORED_HASH, `${kind.what}: the new hash is at today's cost`);
        assert.match(nativeLogIn(kept, kind.name, kind.password), /Password Accepted/,
                     `${kind.what}: the hash the page made logs in with brenix-replay`);
    }

    // Two tabs of one browser at a first start share one account file: a change in one holds the
    // file's lock across the tabs (the other waits for it, and says so when it is held too long), and
    // reads the file as stored before it checks and stores; so the second pair typed for a first start
    // is told that an owner exists, and the owner's pair logs in there without a reload.
    {
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        const first = watch(await own.newPage());
        const second = watch(await own.newPage());
        for (const tab of [first, second]) {
            await tab.goto(url);
            await waitForLogin(tab);
        }
        await first.evaluate(() => new Promise(held => navigator.locks.request('/brenix/accounts.dat.lock', () =>
            new Promise(release => { window.releaseLock = release; held(); }))));
        await logIn(second, 'bob', 'bob pass', { firstStart: true });
        await waitForSpoken(second, 'Accounts being changed. Nothing stored.');
        await first.evaluate(() => window.releaseLock());
        await logIn(first, 'alice', 'alice pass', { firstStart: true });
        await waitForSpoken(first, 'Password Accepted... Click ok to continue.');
        await logIn(second, 'bob', 'bob pass', { firstStart: true });
        await waitForSpoken(second, 'An owner\'s account exists now. Log in.');
        assert.ok(!(await spoken(second)).some(said => said.includes('Password Accepted')), 'bob is not let in');
        await logIn(second, 'alice', 'alice pass');
        await waitForSpoken(second, 'Password Accepted... Click ok to continue.');
        const third = watch(await own.newPage());
        await third.goto(url);
        await waitForLogin(third);
        const stored = String(await readPageAccounts(third)).split('\n').filter(line => line !== '');
        assert.deepEqual(stored.map(line => line.split(':')[0]), ['alice'], 'the stored file holds one owner');
        await own.close();
    }

    // A browser that keeps no site data for the page (Chromium with all cookies blocked, as its
    // settings block them: IndexedDB refuses the page) says so before anything is typed, and keeps
    // saying so after a first start that the page could not store.
    {
        const profile = freshFolder();
        fs.mkdirSync(path.join(profile, 'Default'));
        fs.writeFileSync(path.join(profile, 'Default', 'Preferences'),
                         JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }));
        const blocked = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath,
                                                                          viewport: { width: 1400, height: 1000 } });
        try {
            const blockedPage = watch(blocked.pages()[0] || await blocked.newPage());
            await blockedPage.goto(url);
            await waitForLogin(blockedPage);
            const noStorage = 'This browser keeps no site data for this page: an account made here is gone ' +
                              'when the page closes.';
            assert.equal(await blockedPage.locator('#notes').innerText(), noStorage, 'the page says it keeps nothing');
            assert.ok(await blockedPage.locator('#notes').isVisible(), 'and the note is on show');
            await waitForSpoken(blockedPage, noStorage);
            await logIn(blockedPage, 'owner', 'sesame42', { firstStart: true });
            await waitForSpoken(blockedPage, 'Password Accepted... Click ok to continue.');
            assert.equal(await blockedPage.locator('#notes').innerText(), noStorage, 'the note stays');
        } finally {
            await blocked.close();
            fs.rmSync(profile, { recursive: true, force: true });
        }
    }

    // A site with one of the page's files missing: the page names the file, before anything is
    // typed, and says what to do; no progress line or run-time report comes after it, and keys typed
    // then bring no error report either.
    for (const missing of ['argon2.umd.min.js', 'brenix.wasm', 'brenix.data']) {
        const broken = freshFolder();
        fs.cpSync(siteFolder, broken, { recursive: true, filter: from => path.basename(from) !== missing });
        const served = await startServer(broken);
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        try {
            const brokenPage = watch(await own.newPage());
            const errors = [];
            brokenPage.on('pageerror', error => errors.push(error.message));
            await brokenPage.goto(served.url);
            const expected = `Brenix cannot start: ${missing} did not load (404 File not found). Reload the ` +
                             'page; if it stays, the site is missing a file.';
            await brokenPage.waitForFunction(text => document.getElementById('status').textContent === text,
                                             expected, { timeout: 30000 }).catch(async () => {
                throw new Error(`with ${missing} missing the page says ` +
                                JSON.stringify(await brokenPage.locator('#status').textContent()));
            });
            // Whatever else loads settles: the other files, and the program where it runs.
            await brokenPage.waitForLoadState('networkidle');
            if (missing.endsWith('.js')) await brokenPage.waitForFunction(() => Module.calledRun === true);
            await brokenPage.keyboard.type('owner\nsesame42\n');
            await brokenPage.waitForLoadState('networkidle');
            assert.equal(await brokenPage.locator('#status').textContent(), expected, `${missing}: the line stays`);
            assert.ok(await brokenPage.locator('#status').isVisible(), `${missing}: and is on show`);
            assert.equal(await brokenPage.locator('#screen').isVisible(), false, `${missing}: no screen is shown`);
            assert.deepEqual(errors.filter(error => !error.includes(missing)), [], `${missing}: no other error`);
        } finally {
            await own.close();
            served.server.kill();
            fs.rmSync(broken, { recursive: true, force: true });
        }
    }

    // Keys alone, no mouse and no touch: the whole road of a first start, Ok, the desktop and GO!, with
    // the pointer keys for the buttons (Ctrl+Shift with the arrows moves the pointer 8 pixels, with
    // Space holds the left button), as the README gives the road; the page gives the screen the focus.
    {
        const own = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
        try {
            const keysPage = watch(await own.newPage());
            await keysPage.goto(url);
            await waitForLogin(keysPage);
            assert.equal(await keysPage.evaluate(() => document.activeElement.id), 'screen',
                         'the screen has the keyboard from the start');
            const pointerKey = async (key, count = 1) => {
                for (let i = 0; i < count; ++i) await keysPage.keyboard.press(`Control+Shift+${key}`);
            };
            // From anywhere, the bottom left corner: the range ends there, whatever more is pressed.
            const toTheCorner = async () => {
                await pointerKey('ArrowLeft', 90);
                await pointerKey('ArrowDown', 70);
            };
            // Pointer keys in the typed name are no keys of the program's: Ctrl+Left would move the
            // cursor to the start of the word, Space would type blanks.
            await keysPage.keyboard.type('own');
            await pointerKey('ArrowLeft', 50);
            await pointerKey('Space', 50);
            await keysPage.keyboard.type('er');
            await keysPage.keyboard.press('Enter');
            await waitForSpoken(keysPage, 'Name Accepted');
            assert.match(await keysPage.evaluate(() => Module.brenixScreenText()), /Login Name \? owner$/m,
                         'the pointer keys typed nothing into the name');
            await keysPage.keyboard.type('sesame42');
            await keysPage.keyboard.press('Enter');
            await keysPage.keyboard.type('sesame42');
            await keysPage.keyboard.press('Enter');
            await waitForSpoken(keysPage, 'Password Accepted... Click ok to continue.');
            // Ok: from the corner, 15 steps up and 25 right (200 358).
            await toTheCorner();
            await pointerKey('ArrowUp', 15);
            await pointerKey('ArrowRight', 25);
            await pointerKey('Space');
            await waitFor('the desktop, from the keys alone', () => isDesktop(keysPage));
            await waitForSpoken(keysPage, /MOUSE STATUS= 200 358$/m);
            // The far corner: the status line reads 638 478, as in the window, and one step back is 630.
            await pointerKey('ArrowRight', 90);
            await pointerKey('ArrowDown', 70);
            await waitForSpoken(keysPage, /MOUSE STATUS= 638 478$/m);
            await pointerKey('ArrowLeft');
            await waitForSpoken(keysPage, /MOUSE STATUS= 630 478$/m);
            // GO!: from the bottom left corner, one step up and two right (16 470).
            await toTheCorner();
            await pointerKey('ArrowUp');
            await pointerKey('ArrowRight', 2);
            await pointerKey('Space');
            await keysPage.locator('#endline').waitFor({ state: 'visible', timeout: 20000 });
            assert.equal(await keysPage.locator('#endline').textContent(), 'The program ended.',
                         'GO! from the keys ends the program with exit code 0');
        } finally {
            await own.close();
        }
    }

    console.log(`load to the login window: ${loadMs} ms; downloaded on the first visit: ` +
                `${(firstVisitBytes / 1024).toFixed(0)} KiB`);
    console.log('web test passed');
} catch (error) {
    failed = true;
    console.error('web test FAILED:', error.stack || error.message);
    // What the page showed when it failed, for whoever looks into it.
    const shotPath = process.env.BRENIX_FAIL_SHOT || 'web-test-failure.png';
    try { await lastPage.screenshot({ path: shotPath }); } catch { /* no page */ }
} finally {
    await browser.close();
    server.kill();
}
process.exit(failed ? 1 : 0);
