// Writes the full view of the browser remote in both themes as PNG files into the given folder.
// usage: node screenshots.mjs <folder>   (CAMVELA_WEBREMOTE_FAKE names the server program)
import path from 'node:path';
import {FakeServer, launchBrowser, openPage} from './harness.mjs';

const folder = process.argv[2];
const server = new FakeServer();
const base = await server.ready;
const browser = await launchBrowser();
try {
    for (const theme of ['dark', 'light']) {
        const {context, page} = await openPage(browser, {viewport: {width: 1400, height: 1000}});
        const mark = server.mark();
        await page.goto(`${base}/?theme=${theme}`);
        await server.waitCall('getVMixStatus', {after: mark});
        await server.waitCall('getObsStatus', {after: mark});
        await page.evaluate(() => document.fonts.ready);
        const file = path.join(folder, `web-${theme}.png`);
        await page.screenshot({path: file, fullPage: true});
        console.log(`wrote ${file}`);
        await context.close();
    }
} finally {
    await browser.close();
    await server.stop();
}
