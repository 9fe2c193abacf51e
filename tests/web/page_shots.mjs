// Pictures of the page's layouts for docs/: a phone upright and on its side, each with its keyboard up
// too (the keyboard brought up with the Keyboard control, its height taken from the visible height as
// a phone's keyboard takes it: 374 of 844 upright, 190 of 390 on its side), and Full screen on a
// 1366 x 768 display. Each in CSS pixels, the login window on show.
// Usage: node page_shots.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR OUT_FOLDER
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { startSiteServer } from './site_server.mjs';

const [siteFolder, playwrightDir, outFolder] = process.argv.slice(2);
if (!siteFolder || !playwrightDir || !outFolder) {
    console.error('usage: node page_shots.mjs SITE_FOLDER PLAYWRIGHT_CORE_DIR OUT_FOLDER');
    process.exit(2);
}
const { chromium } = await import(pathToFileURL(path.resolve(playwrightDir, 'index.mjs')).href);
const { server, url } = await startSiteServer(siteFolder, 'ignore');

const phone = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const shots = [
    { name: 'page-phone-portrait.png', view: { width: 390, height: 844 }, ...phone },
    { name: 'page-phone-portrait-keyboard.png', view: { width: 390, height: 844 }, keyboard: 470, ...phone },
    { name: 'page-phone-landscape.png', view: { width: 844, height: 390 }, ...phone },
    { name: 'page-phone-landscape-keyboard.png', view: { width: 844, height: 390 }, keyboard: 200, ...phone },
    { name: 'page-fullscreen-1366x768.png', view: { width: 1366, height: 768 }, fullScreen: true },
];
const browser = await chromium.launch({ executablePath: process.env.BRENIX_CHROMIUM || '/usr/bin/chromium' });
let failed = false;
try {
    fs.mkdirSync(outFolder, { recursive: true });
    for (const shot of shots) {
        const { name, view, keyboard, fullScreen, ...device } = shot;
        const context = await browser.newContext({ viewport: view, ...device });
        const page = await context.newPage();
        await page.goto(url);
        await page.waitForFunction(() => Module.brenixWaitsForKey === true, null, { timeout: 30000 });
        if (keyboard) {
            await page.getByRole('button', { name: 'Keyboard', exact: true }).tap();
            await page.setViewportSize({ width: view.width, height: keyboard });
        }
        if (fullScreen) {
            await page.getByRole('button', { name: 'Full screen', exact: true }).click();
            await page.waitForFunction(() => document.fullscreenElement !== null);
        }
        const visible = keyboard || view.height;
        await page.waitForFunction(height => document.body.getBoundingClientRect().height === height, visible);
        await page.screenshot({ path: path.join(outFolder, name), scale: 'css' });
        console.log(`${path.join(outFolder, name)}: ${view.width} x ${visible}`);
        await context.close();
    }
} catch (error) {
    failed = true;
    console.error('page_shots.mjs:', error.stack || error.message);
} finally {
    await browser.close();
    server.kill();
}
process.exit(failed ? 1 : 0);
