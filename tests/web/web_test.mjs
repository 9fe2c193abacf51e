// The web page driven as a user would, in headless Chromium: the first login enrols the owner, the
// account outlives a reload (a wrong password is refused, the right one let in), forgetting the
// accounts lets the next pair enrol a new owner, GO! ends the program with the page's end line, and the
// page opened as a file says that it must be served. Usage: node web_test.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';

const [siteFolder, playwrightDir] = process.argv.slice(2);
if (!siteFolder || !playwrightDir) {
    console.error('usage: node web_test.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR');
    process.exit(2);
}
const { chromium } = await import(path.join(playwrightDir, 'index.mjs'));
const here = path.dirname(fileURLToPath(import.meta.url));
const chromiumPath = process.env.BRENIX_CHROMIUM || '/usr/bin/chromium';

// The palette's colours the checks look for, as the canvas shows them.
const BLUE = [0x00, 0x00, 0xaa];       // the login window's title bar
const DARK_GREY = [0x55, 0x55, 0x55];  // the desktop
const LIGHT_GREY = [0xaa, 0xaa, 0xaa]; // the taskbar
const WHITE = [0xff, 0xff, 0xff];

function startServer() {
    const server = spawn('python3', [path.join(here, '../../hosts/web/serve.py'), '--port', '0', siteFolder],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve, reject) => {
        let out = '';
        server.stdout.on('data', chunk => {
            out += chunk;
            const found = out.match(/http:\/\/127\.0\.0\.1:\d+\/brenix\.html/);
            if (found) resolve({ server, url: found[0] });
        });
        server.on('exit', code => reject(new Error(`the server ended (${code}): ${out}`)));
    });
}

// A PNG's pixels (8-bit RGB or RGBA, not interlaced, as the browser writes screenshots).
function decodePng(png) {
    let offset = 8;
    let width = 0, height = 0, channels = 0;
    const compressed = [];
    while (offset < png.length) {
        const length = png.readUInt32BE(offset);
        const type = png.toString('latin1', offset + 4, offset + 8);
        const body = png.subarray(offset + 8, offset + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            assert.equal(body[8], 8, 'screenshot depth');
            channels = { 2: 3, 6: 4 }[body[9]];
            assert.ok(channels && body[12] === 0, 'screenshot format');
        } else if (type === 'IDAT') {
            compressed.push(body);
        }
        offset += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(compressed));
    const stride = width * channels;
    const data = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? data[y * stride + i - channels] : 0;
            const b = y > 0 ? data[(y - 1) * stride + i] : 0;
            const c = i >= channels && y > 0 ? data[(y - 1) * stride + i - channels] : 0;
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
    return { width, channels, data };
}

// The canvas as the user sees it: a screenshot of the canvas element.
async function screenshot(page) {
    return decodePng(await page.locator('#screen').screenshot());
}

// The colour of frame pixel (x, y), the screenshot holding the frame at a whole scale.
function pixel(shot, x, y) {
    const scale = shot.width / 640;
    const i = (Math.floor(y * scale) * shot.width + Math.floor(x * scale)) * shot.channels;
    return [shot.data[i], shot.data[i + 1], shot.data[i + 2]];
}

// The frame pixels of a box in a colour: white text written there shows as such pixels.
function matching(shot, left, top, right, bottom, colour) {
    const found = [];
    for (let y = top; y <= bottom; ++y) {
        for (let x = left; x <= right; ++x) {
            const p = pixel(shot, x, y);
            if (p.every((c, k) => c === colour[k])) found.push(`${x},${y}`);
        }
    }
    return found;
}

async function waitFor(what, check, timeoutMs = 20000) {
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
        const shot = await screenshot(page);
        return pixel(shot, 300, 110).every((c, k) => c === BLUE[k]);
    });
}

async function isDesktop(page) {
    const shot = await screenshot(page);
    const same = (p, colour) => p.every((c, k) => c === colour[k]);
    return same(pixel(shot, 320, 240), DARK_GREY) && same(pixel(shot, 320, 465), LIGHT_GREY);
}

async function clickFrame(page, x, y) {
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + (x + 0.5) * box.width / 640, box.y + (y + 0.5) * box.height / 480);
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

const { server, url } = await startServer();
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
let failed = false;
try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
    const page = await context.newPage();
    page.on('pageerror', error => console.error('page error:', error.message));
    let downloaded = 0;
    page.on('response', response => {
        downloaded += Number(response.headers()['content-length'] || 0);
    });

    // First visit: the login window, and the first pair enrolled as the owner's account.
    const started = Date.now();
    await page.goto(url);
    await waitForLogin(page);
    const loadMs = Date.now() - started;
    const firstVisitBytes = downloaded;
    const shot = await screenshot(page);
    assert.equal(shot.width, 1280, 'the frame is shown at the largest whole scale that fits (2)');
    await logIn(page, 'owner', 'sesame42', { firstStart: true });
    await page.waitForTimeout(3000); // the password's hash is made and the account stored
    await clickFrame(page, 225, 360);
    await waitFor('the desktop', () => isDesktop(page));

    // The status line follows the pointer: its text changes as the pointer moves.
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.move(box.x + 100 * 2, box.y + 200 * 2);
    await page.waitForTimeout(300);
    const before = await screenshot(page);
    assert.ok(matching(before, 0, 0, 300, 15, WHITE).length > 0, 'the status line is written');
    await page.mouse.move(box.x + 500 * 2, box.y + 300 * 2);
    await page.waitForTimeout(300);
    const after = await screenshot(page);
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

    // A reload keeps the account: a wrong password is refused, the right one let in.
    await page.reload();
    await waitForLogin(page);
    await logIn(page, 'owner', 'sesame43'); // a pair that a first start would enrol
    await page.waitForTimeout(3500);
    await clickFrame(page, 225, 360);
    await page.waitForTimeout(1000);
    assert.equal(await isDesktop(page), false, 'a wrong password after a reload is refused');
    await logIn(page, 'owner', 'sesame42');
    await page.waitForTimeout(3000);
    await clickFrame(page, 225, 360);
    await waitFor('the desktop after the reload', () => isDesktop(page));

    // Forgetting the accounts in this browser, once confirmed, starts the page afresh, and the next
    // pair typed is enrolled as the new owner's account: the old password is no longer needed.
    const forget = page.getByRole('button', { name: 'Forget the accounts in this browser' });
    page.once('dialog', dialog => dialog.dismiss());
    await forget.click();
    await page.waitForTimeout(500);
    assert.equal(await isDesktop(page), true, 'a forgetting that is not confirmed changes nothing');
    page.once('dialog', dialog => dialog.accept());
    await Promise.all([page.waitForEvent('load'), forget.click()]);
    await waitForLogin(page);
    await logIn(page, 'newowner', 'open sesame', { firstStart: true });
    await page.waitForTimeout(3000);
    await clickFrame(page, 225, 360);
    await waitFor('the desktop of the newly enrolled owner', () => isDesktop(page));

    // GO! ends the program: the text screen and the end line with its button.
    await clickFrame(page, 40, 465);
    await page.locator('#endline').waitFor({ state: 'visible', timeout: 20000 });
    assert.match(await page.locator('#endline').textContent(), /The program ended/);
    assert.equal(await page.locator('#again').isVisible(), true);

    // The page opened as a file cannot load its parts: it says that it must be served.
    const filePage = await context.newPage();
    await filePage.goto('file://' + path.resolve(siteFolder, 'brenix.html'));
    await filePage.waitForTimeout(2000);
    const fileStatus = await filePage.locator('#status').textContent();
    assert.match(fileStatus, /must be served/, 'the page opened as a file says why it cannot start');
    assert.match(fileStatus, /make serve-web/, 'and how to serve it');
    await filePage.close();

    console.log(`load to the login window: ${loadMs} ms; downloaded on the first visit: ` +
                `${(firstVisitBytes / 1024).toFixed(0)} KiB`);
    console.log('web test passed');
} catch (error) {
    failed = true;
    console.error('web test FAILED:', error.message);
    // What the page showed when it failed, for whoever looks into it.
    const shotPath = process.env.BRENIX_FAIL_SHOT || 'web-test-failure.png';
    try { await browser.contexts()[0].pages()[0].screenshot({ path: shotPath }); } catch { /* no page */ }
} finally {
    await browser.close();
    server.kill();
}
process.exit(failed ? 1 : 0);
