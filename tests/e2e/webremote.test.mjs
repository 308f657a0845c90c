// The browser remote in headless Chromium against the real web front and resource tree on loopback,
// with a stand-in for the API handlers that prints every call it gets (webremotefake.cpp). What the
// controls do to the camera, OBS and vMix is followed against the real program in realapp.test.mjs.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import os from 'node:os';
import {FakeServer, launchBrowser, openPage} from './harness.mjs';

const HOSTILE = '<img src=x onerror=alert(1)>';

const CAMERA_IDS = ['camSettingBtn', 'refreshCam', 'setPreset', 'callPreset', 'focusAuto', 'panSpeed', 'tiltSpeed',
    'zoomSpeed', 'focusSpeed', 'presetSpeed', 'camSettingModal', 'presetSettingModal', 'presetName', 'presetNum',
    'useCapturedImage', 'useUploadedImage', 'chooseImage', 'presetImagePreview', 'sendSetPresetRequestBtn',
    ...[1, 2, 3, 4, 5, 6, 7, 8].flatMap((n) => [`camera${n}`, `camera${n}ip`, `camera${n}usb`, `camera${n}Name`,
        `camera${n}id`, `camera${n}usbdev`]),
    ...[1, 2, 3, 4, 5, 6].flatMap((n) => [`presetBtnText${n}`, `presetBtnBack${n}`])];
const SWITCHER_IDS = ['toggleObs', 'toggleVmix', 'obsWrapper', 'vmixWrapper', 'obsSettingBtn', 'sourceListOBS',
    'refreshSourceOBS', 'sourceVolumeOBS', 'muteVolumeOBS', 'transitionListOBS', 'refreshTransitionOBS', 'obsStream',
    'obsStreamingStatus', 'obsRecord', 'obsRecordingStatus', 'vmixSettingBtn', 'sourceListVMix', 'refreshSourceVMix',
    'sourceVolumeVMix', 'muteVolumeVMix', 'masterVolumeVMix', 'muteMasterVolumeVMix', 'previewVMix', 'setPreview',
    'transitionListVMix', 'refreshTransitionVMix', 'vmixStream', 'vmixRecord', 'vmixPlayList', 'vmixStreamingStatus',
    'vmixRecordingStatus', 'vmixPlayListStatus', 'obsSettingModal', 'obsIPAddr', 'obsPortNum', 'obsPassword',
    'vmixSettingModal', 'vmixIPAddr', 'vmixPortNum', 'vmixUsername', 'vmixPassword'];

let fake;
let base;
let browser;

before(async () => {
    fake = new FakeServer();
    base = await fake.ready;
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await fake?.stop();
});

// Opens a view and waits until the page has its first camera and switcher answers.
async function open(path, server = fake) {
    const opened = await openPage(browser);
    const mark = server.mark();
    await opened.page.goto(server.base + path);
    await server.waitCall('getCurrentCamInfo', {after: mark});
    await server.waitCall('getObsStatus', {after: mark});
    await server.waitCall('getVMixStatus', {after: mark});
    return opened;
}

function assertOnlyLocal(record, server = fake) {
    const outside = record.requests.filter((url) => !url.startsWith(server.base + '/') && !url.startsWith('data:'));
    assert.deepEqual(outside, [], 'requests that left the application');
    assert.deepEqual(record.failed.filter((url) => !/\/cam\/|\/obs\/|\/vmix\//.test(url)), []);
    assert.deepEqual(record.errors, []);
}

const cameraLabel = (page, n) => page.locator(`label:has(#camera${n})`);

describe('every view in both themes', () => {
    for (const theme of ['dark', 'light']) {
        for (const [path, view, camera, switcher] of [['/', 'Full View', true, true],
            ['/camera', 'Camera View', true, false], ['/switcher', 'Switcher View', false, true]]) {
            test(`${view} ${theme} loads everything from the application`, async () => {
                const {context, page, record} = await open(`${path}?theme=${theme}`);
                assert.equal(await page.title(), 'Camvela');
                assert.equal(await page.getAttribute('body', 'data-theme'), theme);
                assert.equal((await page.textContent('.nav-item.active')).trim(), view);
                assert.equal((await page.textContent('footer')).trim(), 'Camvela App Web Interface');
                assert.match(await page.getAttribute('.navbar-brand img', 'src'), new RegExp(`camvela-logo-${theme}`));
                for (const id of CAMERA_IDS)
                    assert.equal(await page.locator(`#${id}`).count(), camera ? 1 : 0, id);
                for (const id of SWITCHER_IDS)
                    assert.equal(await page.locator(`#${id}`).count(), switcher ? 1 : 0, id);
                // The pinned libraries, and the icon font from inside its style sheet.
                const libs = await page.evaluate(async () => {
                    await document.fonts.ready;
                    return {
                        jquery: window.jQuery.fn.jquery,
                        bootstrap: window.jQuery.fn.modal.Constructor.VERSION,
                        popper: typeof window.Popper,
                        iconFont: document.fonts.check('16px FontAwesome'),
                        logoWidth: document.querySelector('.navbar-brand img').naturalWidth,
                    };
                });
                assert.deepEqual(libs, {jquery: '3.5.1', bootstrap: '4.5.2', popper: 'function', iconFont: true,
                    logoWidth: 410});
                assertOnlyLocal(record);
                await context.close();
            });
        }
    }
});

describe('camera controls', () => {
    let context;
    let page;
    let record;

    before(async () => {
        ({context, page, record} = await open('/camera?theme=dark'));
    });
    after(async () => {
        assertOnlyLocal(record);
        await context.close();
    });

    test('with no camera selected no button is checked and the tiles carry the server names', async () => {
        assert.equal(await page.locator('input[name=cameras]:checked').count(), 0);
        assert.equal(await page.locator('.cam-row label.active').count(), 0);
        for (let n = 1; n <= 6; ++n)
            assert.equal(await page.textContent(`#presetBtnText${n}`), `Preset${n}`);
        // A preset stored with no camera is refused: the dialog stays and says why.
        await page.check('#setPreset');
        await page.click('.preset-tile[data-preset="1"]');
        await page.waitForSelector('#presetSettingModal', {state: 'visible'});
        const mark = fake.mark();
        await page.click('#sendSetPresetRequestBtn');
        await fake.waitCall('setPreset', {after: mark});
        await page.waitForSelector('#presetSettingError', {state: 'visible'});
        assert.equal(await page.textContent('#presetSettingError'), 'No camera connected');
        assert.equal(await page.isVisible('#presetSettingModal'), true);
        // Bootstrap ignores a close while the dialog is still fading in.
        await page.waitForFunction(() => {
            const modal = window.jQuery('#presetSettingModal').data('bs.modal');
            return modal && modal._isShown && !modal._isTransitioning;
        });
        await page.click('#presetSettingModal .modal-footer >> text=Close');
        await page.waitForSelector('#presetSettingModal', {state: 'hidden'});
        await page.check('#callPreset');
    });

    test('camera buttons connect their slot and the page follows the server', async () => {
        const mark = fake.mark();
        await cameraLabel(page, 3).click();
        assert.deepEqual((await fake.waitCall('connectCam', {after: mark})).args, [2]);
        await fake.waitCall('getCurrentCamInfo', {after: fake.mark()});
        await page.waitForFunction(() => document.querySelector('#camera3').checked);
        assert.equal(await page.locator('.cam-row label.active').count(), 1);
        // The camera's own preset names replace the placeholders.
        await page.waitForFunction(() => document.querySelector('#presetBtnText1').textContent === '1');
    });

    test('the page offers only what the chosen camera can do', async () => {
        // Camera 3 is on USB: no auto focus; the pad still drives it.
        await page.waitForFunction(() => document.querySelector('#camera3').checked);
        await page.waitForFunction(() => document.querySelector('#focusAuto').disabled);
        assert.equal(await page.getAttribute('.btn-ctrl[title="Zoom In"]', 'aria-disabled'), 'false');
        const mark = fake.mark();
        await page.click('.btn-ctrl[title="Zoom In"]');
        assert.equal((await fake.waitCall('controlCam', {after: mark})).args[0], 7);
    });

    test('camera buttons carry a light with its words and the switchers\' tally', async () => {
        const light = (n) => page.evaluate((k) => {
            const label = document.querySelector(`label:has(#camera${k})`);
            const mark = label.querySelector('.cam-light');
            return {mark: mark ? mark.textContent : null, words: mark ? mark.title : null,
                program: label.classList.contains('tally-program'), preview: label.classList.contains('tally-preview')};
        }, n);
        await page.waitForFunction(() => document.querySelector('label:has(#camera1) .cam-light'));
        assert.deepEqual(await light(1), {mark: '\u25CF', words: 'Connected, on program', program: true, preview: false});
        assert.deepEqual(await light(2),
            {mark: '\u25B2', words: 'Not responding, on preview', program: false, preview: true});
        assert.deepEqual(await light(3), {mark: '', words: 'Not configured', program: false, preview: false});
        assert.deepEqual(await light(4), {mark: '\u25CB', words: 'Not connected', program: false, preview: false});
    });

    test('a preset is set with its name through the dialog and recalled with the preset speed', async () => {
        await cameraLabel(page, 1).click();
        await page.waitForFunction(() => document.querySelector('#presetBtnText1').textContent === '1'
            && document.querySelector('#camera1').checked);
        const before = await page.getAttribute('#presetBtnBack2', 'src');
        assert.equal(await page.evaluate(() => document.querySelector('#presetBtnBack2').naturalWidth), 256);

        await page.check('#setPreset');
        await page.click('.preset-tile[data-preset="2"]');
        await page.waitForSelector('#presetSettingModal', {state: 'visible'});
        assert.equal(await page.inputValue('#presetName'), '2');
        assert.equal(await page.inputValue('#presetNum'), '2');
        // A space must arrive as a space, not as the "+" of form encoding.
        await page.fill('#presetName', 'Stage Left');
        let mark = fake.mark();
        await page.click('#sendSetPresetRequestBtn');
        assert.deepEqual((await fake.waitCall('setPreset', {after: mark})).args, ['Stage Left', 2, false]);
        await page.waitForSelector('#presetSettingModal', {state: 'hidden'});
        assert.equal(await page.isChecked('#callPreset'), true);

        // The stored snapshot replaces the default picture once the server reports it downloaded.
        await page.waitForFunction(() => document.querySelector('#presetBtnText2').textContent === 'Stage Left');
        await page.waitForFunction(() => {
            const img = document.querySelector('#presetBtnBack2');
            return img.complete && img.naturalWidth === 64;
        });
        assert.notEqual(await page.getAttribute('#presetBtnBack2', 'src'), before);
        assert.match(await page.getAttribute('#presetBtnBack2', 'src'), /_type=preset&_name=127\.0\.0\.11_preset2\.jpg&_time=\d+/);

        await page.selectOption('#presetSpeed', '9');
        mark = fake.mark();
        await page.click('.preset-tile[data-preset="2"]');
        assert.deepEqual((await fake.waitCall('recallPreset', {after: mark})).args, [2, 9]);
        assert.equal(await page.locator('#presetSettingModal').isVisible(), false);
    });

    test('the camera settings dialog shows the list and saves it back', async () => {
        await page.click('#camSettingBtn');
        await page.waitForSelector('#camSettingModal', {state: 'visible'});
        await page.waitForFunction(() => document.querySelector('#camera1Name').value === 'Camera 1');
        assert.equal(await page.inputValue('#camera1id'), '127.0.0.11');
        assert.equal(await page.isChecked('#camera1ip'), true);
        assert.equal(await page.isChecked('#camera3usb'), true);
        assert.equal(await page.inputValue('#camera3id'), '0.0.0.0');
        assert.equal(await page.inputValue('#camera3usbdev'), 'USB PTZ Cam');
        assert.equal(await page.inputValue('#camera2Name'), HOSTILE);
        assert.equal(await page.inputValue('#camera1transport'), 'tcp');
        assert.equal(await page.inputValue('#camera5transport'), 'udp');
        assert.equal(await cameraLabel(page, 1).getAttribute('title'), 'Camera 1');

        await page.fill('#camera1Name', 'Pulpit Left');
        await page.fill('#camera5id', '127.0.0.99');
        await page.check('#camera4usb');
        await page.selectOption('#camera4usbdev', 'USB PTZ Cam');
        await page.selectOption('#camera6transport', 'udpraw');
        const mark = fake.mark();
        await page.click('#saveCamSettingsBtn');
        const saved = await fake.waitCall('saveCameraSettings', {after: mark});
        await page.waitForSelector('#camSettingModal', {state: 'hidden'});
        const json = saved.args[0].replace(/%5B/g, '[').replace(/%5D/g, ']').replace(/%3A/g, ':').replace(/%2C/g, ',');
        const list = JSON.parse(json);
        assert.equal(list.length, 8);
        assert.deepEqual(list[0], {isUsb: false, name: 'Pulpit Left', camId: '127.0.0.11', transport: 'tcp'});
        assert.deepEqual(list[2], {isUsb: true, name: 'Desk', camId: 'USB PTZ Cam', transport: 'tcp'});
        assert.deepEqual(list[3], {isUsb: true, name: 'Camera 4', camId: 'USB PTZ Cam', transport: 'tcp'});
        assert.deepEqual(list[4], {isUsb: false, name: 'Camera 5', camId: '127.0.0.99', transport: 'udp'});
        assert.deepEqual(list[5], {isUsb: false, name: 'Camera 6', camId: '127.0.0.16', transport: 'udpraw'});
        assert.equal(await cameraLabel(page, 1).getAttribute('title'), 'Pulpit Left');

        // The server forgot its current camera; the page follows, and the dialog reads the saved list back.
        await page.waitForFunction(() => document.querySelectorAll('input[name=cameras]:checked').length === 0);
        await page.click('#camSettingBtn');
        await page.waitForFunction(() => document.querySelector('#camera4id').value === '0.0.0.0');
        assert.equal(await page.isChecked('#camera4usb'), true);
        assert.equal(await page.inputValue('#camera5id'), '127.0.0.99');
        assert.equal(await page.inputValue('#camera6transport'), 'udpraw');
        await page.click('#camSettingModal .modal-footer >> text=Close');
        await page.waitForSelector('#camSettingModal', {state: 'hidden'});
    });

    test('ONVIF and serial cameras keep their fields through the dialog; a password goes out only when typed', async () => {
        await page.click('#camSettingBtn');
        await page.waitForSelector('#camSettingModal', {state: 'visible'});
        await page.waitForFunction(() => document.querySelector('#camera7onvif').checked);
        assert.equal(await page.inputValue('#camera7onvifPort'), '8899');
        assert.equal(await page.inputValue('#camera7onvifUser'), 'admin');
        assert.equal(await page.inputValue('#camera7onvifPassword'), '');
        assert.equal(await page.inputValue('#camera8transport'), 'serial');
        const save = async () => {
            const mark = fake.mark();
            await page.click('#saveCamSettingsBtn');
            const saved = await fake.waitCall('saveCameraSettings', {after: mark});
            await page.waitForSelector('#camSettingModal', {state: 'hidden'});
            return JSON.parse(decodeURIComponent(saved.args[0]));
        };
        let list = await save();
        assert.deepEqual(list[6], {isUsb: false, name: 'Camera 7', camId: '127.0.0.17', transport: 'tcp',
            protocol: 'onvif', onvifPort: 8899, onvifUser: 'admin'});
        assert.deepEqual(list[7], {isUsb: false, name: 'Camera 8', camId: '/dev/ttyUSB0', transport: 'serial',
            serialAddress: 2, serialBaud: 38400});

        await page.click('#camSettingBtn');
        await page.waitForFunction(() => document.querySelector('#camera7onvif').checked);
        await page.fill('#camera7onvifPassword', 'secret 1');
        list = await save();
        assert.equal(list[6].onvifPassword, 'secret 1');
    });
});

describe('switcher panels', () => {
    let context;
    let page;
    let record;

    before(async () => {
        ({context, page, record} = await open('/switcher?theme=light'));
    });
    after(async () => {
        assertOnlyLocal(record);
        await context.close();
    });

    test('vMix settings dialog reads the settings without a password and saves them', async () => {
        await page.click('#vmixSettingBtn');
        await page.waitForSelector('#vmixSettingModal', {state: 'visible'});
        await page.waitForFunction(() => document.querySelector('#vmixIPAddr').value === '127.0.0.5');
        assert.equal(await page.inputValue('#vmixPortNum'), '8088');
        assert.equal(await page.inputValue('#vmixUsername'), 'operator');
        assert.equal(await page.inputValue('#vmixPassword'), '');
        assert.equal(await page.getAttribute('#vmixPassword', 'type'), 'password');
        await page.fill('#vmixIPAddr', '127.0.0.7');
        await page.fill('#vmixPassword', 'pw');
        const mark = fake.mark();
        await page.click('#vmixSaveReconnectBtn');
        assert.deepEqual((await fake.waitCall('vmixSaveReconnect', {after: mark})).args, ['127.0.0.7', 8088, 'operator', 'pw']);
        await page.waitForSelector('#vmixSettingModal', {state: 'hidden'});
    });

    test('OBS settings dialog round trip', async () => {
        await page.click('#obsSettingBtn');
        await page.waitForSelector('#obsSettingModal', {state: 'visible'});
        await page.waitForFunction(() => document.querySelector('#obsIPAddr').value === '127.0.0.6');
        assert.equal(await page.inputValue('#obsPortNum'), '4444');
        await page.fill('#obsPortNum', '4455');
        await page.fill('#obsPassword', 'secret');
        const mark = fake.mark();
        await page.click('#obsSaveReconnectBtn');
        assert.deepEqual((await fake.waitCall('obsSaveReconnect', {after: mark})).args, ['127.0.0.6', 4455, 'secret']);
        await page.waitForSelector('#obsSettingModal', {state: 'hidden'});
    });

    test('the panel check boxes hide and show the panels', async () => {
        await page.uncheck('#toggleObs');
        assert.equal(await page.isVisible('#obsWrapper'), false);
        assert.equal(await page.isVisible('#vmixWrapper'), true);
        await page.uncheck('#toggleVmix');
        assert.equal(await page.isVisible('#vmixWrapper'), false);
        await page.check('#toggleObs');
        assert.equal(await page.isVisible('#obsWrapper'), true);
    });
});

test('names from the server show as text and run nothing', async () => {
    // A server of its own: the other tests change the names it hands out.
    const server = new FakeServer();
    await server.ready;
    const {context, page, record} = await open('/?theme=dark', server);
    const mark = server.mark();
    await cameraLabel(page, 1).click();
    await server.waitCall('connectCam', {after: mark});
    await page.waitForFunction((h) => document.querySelector('#presetBtnText3').textContent === h, HOSTILE);
    await page.click('#refreshCam');
    await server.waitCall('getCameraSettings', {after: mark});
    await page.waitForFunction((h) => document.querySelector('label:has(#camera2)').title === h, HOSTILE);
    assert.equal(await page.$$eval('#camera2usbdev option', (os) => os[1].textContent), HOSTILE);
    await page.click('#refreshSourceOBS');
    await page.click('#refreshSourceVMix');
    const hostileTexts = await page.evaluate((h) => [...document.querySelectorAll('option, span')]
        .filter((e) => e.textContent === h).length, HOSTILE);
    // Preset tile, OBS source and transition, vMix source and preview, camera dialog's USB list.
    assert.ok(hostileTexts >= 6, String(hostileTexts));
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.deepEqual(record.dialogs, []);
    assert.equal(record.requests.filter((url) => url.endsWith('/x')).length, 0);
    assertOnlyLocal(record, server);
    await context.close();
    await server.stop();
});

test('the other theme of each view acts the same: preset dialog OK and the vMix toggles', async () => {
    const camera = await open('/camera?theme=light');
    let page = camera.page;
    let mark = fake.mark();
    await cameraLabel(page, 2).click();
    await fake.waitCall('connectCam', {after: mark});
    await page.check('#setPreset');
    await page.click('.preset-tile[data-preset="5"]');
    await page.waitForSelector('#presetSettingModal', {state: 'visible'});
    await page.fill('#presetName', 'Wide');
    mark = fake.mark();
    await page.click('#sendSetPresetRequestBtn');
    assert.deepEqual((await fake.waitCall('setPreset', {after: mark})).args, ['Wide', 5, false]);
    await page.waitForSelector('#presetSettingModal', {state: 'hidden'});
    assert.equal(await page.isChecked('#callPreset'), true);
    assertOnlyLocal(camera.record);
    await camera.context.close();

    const switcher = await open('/switcher?theme=dark');
    page = switcher.page;
    for (const [button, api] of [['#vmixStream', 'vmixToggleStreaming'], ['#vmixRecord', 'vmixToggleRecording'],
        ['#vmixPlayList', 'vmixTogglePlayList']]) {
        mark = fake.mark();
        await page.click(button);
        await fake.waitCall(api, {after: mark});
    }
    assertOnlyLocal(switcher.record);
    await switcher.context.close();
});

// A page of another site aims at the remote through the machine's name, which Chromium does not treat
// as trustworthy: no Sec-Fetch-* headers, and no Origin on most loads. Each way of loading asks for
// its own preset number. Against a remote that does not require the key, several ways recall their
// preset; with the key required (the default), none does. Names resolve to loopback only (the
// namespace has nothing else); the attacking pages come from this test's own server.
describe('another site cannot act through the operator\'s browser', () => {
    const WAYS = ['img', 'script', 'stylesheet', 'prefetch', 'preload', 'iframe', 'form', 'fetchNoCors', 'fetchCors',
        'xhr', 'video', 'audio', 'object', 'embed', 'inputImage', 'frameRefresh'];
    const presetOf = (way) => WAYS.indexOf(way) + 1;
    let foreignBrowser;
    let host;

    function attackPage(target) {
        const url = (way) => `${target}/cam/recallPreset?presetNum=${presetOf(way)}&callSpeed=1&way=${way}`;
        return `<!DOCTYPE html><html><head>
<link rel="stylesheet" href="${url('stylesheet')}">
<link rel="prefetch" href="${url('prefetch')}">
<link rel="preload" as="image" href="${url('preload')}">
<script src="${url('script')}"></script>
</head><body>
<img src="${url('img')}">
<iframe src="${url('iframe')}"></iframe>
<iframe name="sink"></iframe>
<form id="f" method="GET" action="${target}/cam/recallPreset" target="sink">
<input name="presetNum" value="${presetOf('form')}"><input name="callSpeed" value="1"><input name="way" value="form">
</form>
<video src="${url('video')}"></video><audio src="${url('audio')}"></audio>
<object data="${url('object')}"></object><embed src="${url('embed')}">
<input type="image" src="${url('inputImage')}">
<iframe srcdoc="<meta http-equiv='refresh' content='0;url=${url('frameRefresh')}'>"></iframe>
<script>
document.getElementById('f').submit();
fetch('${url('fetchNoCors')}', {mode: 'no-cors'}).catch(() => {});
fetch('${url('fetchCors')}').catch(() => {});
const x = new XMLHttpRequest(); x.open('GET', '${url('xhr')}'); x.send();
</script></body></html>`;
    }

    before(async () => {
        host = os.hostname().toLowerCase();
        foreignBrowser = await launchBrowser(
            [`--host-resolver-rules=MAP evil.test 127.0.0.1, MAP ${host} 127.0.0.1`]);
    });

    after(async () => {
        await foreignBrowser?.close();
    });

    // Loads the attacking page and waits until every way's request has ended one way or another;
    // returns the presets the remote recalled meanwhile and the picture's request headers.
    async function attack(server, pageHost) {
        const port = new URL(server.base).port;
        const attacker = http.createServer((req, res) => {
            res.writeHead(200, {'Content-Type': 'text/html'});
            res.end(attackPage(`http://${host}:${port}`));
        });
        await new Promise((resolve) => attacker.listen(0, '127.0.0.1', resolve));
        const context = await foreignBrowser.newContext();
        const page = await context.newPage();
        const ended = new Map();
        let imgHeaders = null;
        let timer;
        const allEnded = new Promise((resolve) => {
            timer = setTimeout(resolve, 30000);
            const end = (r, how) => {
                const url = new URL(r.url());
                const way = url.searchParams.get('way');
                if (!way || url.pathname !== '/cam/recallPreset')
                    return;
                ended.set(way, how);
                if (way === 'img')
                    imgHeaders = r.headers();
                if (WAYS.every((w) => ended.has(w)))
                    resolve();
            };
            page.on('requestfinished', (r) => end(r, 'answered'));
            page.on('requestfailed', (r) => end(r, r.failure()?.errorText));
        });
        const mark = server.mark();
        await page.goto(`http://${pageHost}:${attacker.address().port}/`);
        await allEnded;
        clearTimeout(timer);
        // Every call the remote handled before this one has been read from its output.
        const probe = server.mark();
        await fetch(`${server.base}/cam/getCurrentCamInfo`);
        await server.waitCall('getCurrentCamInfo', {after: probe});
        await context.close();
        await new Promise((resolve) => attacker.close(resolve));
        assert.deepEqual(WAYS.filter((w) => !ended.has(w)), [], 'ways whose request never went out');
        const recalled = server.callsOf('recallPreset', mark).map((c) => c.args[0]);
        return {recalled: WAYS.filter((w) => recalled.includes(presetOf(w))), imgHeaders};
    }

    for (const [label, pageHost] of [['another site', () => 'evil.test'], ['another port of this machine', () => host]]) {
        test(`${label}: no way of loading an acting route moves the camera`, async (t) => {
            // Without the key, what a picture, a frame or a no-cors fetch did before.
            const open = new FakeServer(['--key-not-required']);
            await open.ready;
            const without = await attack(open, pageHost());
            await open.stop();
            t.diagnostic(`acted without the key: ${without.recalled.join(', ')}`);
            assert.ok(without.recalled.length >= 10, `only ${without.recalled.join(', ')} acted without the key`);
            // Nothing in them that the guard could tell apart from the operator's own tools.
            assert.equal(without.imgHeaders['sec-fetch-site'], undefined);
            assert.equal(without.imgHeaders['origin'], undefined);

            const guarded = new FakeServer();
            await guarded.ready;
            const withKey = await attack(guarded, pageHost());
            await guarded.stop();
            assert.deepEqual(withKey.recalled, []);
        });
    }
});
