// The browser remote against the real program on the offscreen platform: each action is followed to
// what reaches the camera simulator (the VISCA packets it prints) or the OBS and vMix fakes.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {launchBrowser, openPage} from './harness.mjs';
import {RealApp, SIM_ADDRESS} from './realapp.mjs';

const HOSTILE = '<img src=x onerror=alert(1)>';

let app;
let base;
let browser;

before(async () => {
    app = new RealApp();
    base = await app.start({extraCameras: [{cameratype: 0, cameraid: '127.0.0.3', cameraname: HOSTILE,
        devicename: ''}]});
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await app?.stop();
});

function assertOnlyLocal(record) {
    const outside = record.requests.filter((url) => !url.startsWith(base + '/') && !url.startsWith('data:'));
    assert.deepEqual(outside, [], 'requests that left the application');
    assert.deepEqual(record.errors, []);
    assert.deepEqual(record.dialogs, []);
}

const cameraLabel = (page, n) => page.locator(`label:has(#camera${n})`);
// Chooses a camera on the page and waits for the program's answer: it comes once the camera is
// connected, whereas a watched camera's inquiries already run before.
async function chooseCamera(page, n) {
    const [answer] = await Promise.all([
        page.waitForResponse((r) => new URL(r.url()).pathname === '/cam/connect'),
        cameraLabel(page, n).click(),
    ]);
    assert.equal((await answer.json()).status, 'OK');
}
// Commands only: the program's status inquiries (81 09 ...) run all the time.
const COMMAND = /^VISCA 81 01 /;
const visca = (hex) => new RegExp(`^VISCA ${hex}$`);
// Bootstrap ignores a close while the dialog is still fading in.
const settled = (page, id) => page.waitForFunction((i) => {
    const modal = window.jQuery('#' + i).data('bs.modal');
    return modal && modal._isShown && !modal._isTransitioning;
}, id);

async function waitCommand(hex, after) {
    return app.visca.wait(visca(hex), {after});
}

test('the theme chosen on one view is kept for every view', async () => {
    const {context, page, record} = await openPage(browser);
    await page.goto(base + '/camera?theme=light');
    assert.equal(await page.getAttribute('body', 'data-theme'), 'light');
    await page.click('#themeMenu');
    await Promise.all([page.waitForURL(`${base}/camera?theme=dark`), page.click('text=Dark Theme')]);
    assert.equal(await page.getAttribute('body', 'data-theme'), 'dark');
    for (const path of ['/', '/switcher', '/camera']) {
        await page.goto(base + path);
        assert.equal(await page.getAttribute('body', 'data-theme'), 'dark', path);
    }
    await page.goto(base + '/switcher');
    await page.click('#themeMenu');
    await Promise.all([page.waitForURL(`${base}/switcher?theme=light`), page.click('text=Light Theme')]);
    for (const path of ['/', '/camera']) {
        await page.goto(base + path);
        assert.equal(await page.getAttribute('body', 'data-theme'), 'light', path);
    }
    assertOnlyLocal(record);
    await context.close();
});

describe('camera controls reach the camera', () => {
    let context;
    let page;
    let record;

    before(async () => {
        ({context, page, record} = await openPage(browser));
        await page.goto(base + '/camera?theme=dark');
        await page.waitForFunction(() => document.querySelector('#presetBtnText1').textContent !== '');
    });
    after(async () => {
        assertOnlyLocal(record);
        await context.close();
    });

    test('the camera button connects the program to the camera', async () => {
        const mark = app.visca.mark();
        await chooseCamera(page, 1);
        // The program's first status inquiry shows it is talking to the camera.
        await app.visca.wait(/^VISCA 81 09 /, {after: mark});
        await page.waitForFunction(() => document.querySelector('#camera1').checked);
        assert.equal(await page.locator('.cam-row label.active').count(), 1);
        assert.equal(await cameraLabel(page, 1).getAttribute('title'), 'Simulator');
    });

    test('each pad button ends in its VISCA command, and the stop about half a second later', async () => {
        await page.selectOption('#panSpeed', '5');
        await page.selectOption('#tiltSpeed', '6');
        await page.selectOption('#zoomSpeed', '3');
        await page.selectOption('#focusSpeed', '2');
        const moveStop = '81 01 06 01 [0-9a-f]{2} [0-9a-f]{2} 03 03 ff';
        const cases = [
            ['Pan Right', '81 01 06 01 05 00 02 03 ff', moveStop],
            ['Pan Left', '81 01 06 01 05 00 01 03 ff', moveStop],
            ['Tilt Up', '81 01 06 01 00 06 03 01 ff', moveStop],
            ['Tilt Down', '81 01 06 01 00 06 03 02 ff', moveStop],
            ['Focus In', '81 01 04 08 32 ff', '81 01 04 08 00 ff'],
            ['Focus Out', '81 01 04 08 22 ff', '81 01 04 08 00 ff'],
            ['Zoom In', '81 01 04 07 23 ff', '81 01 04 07 00 ff'],
            ['Zoom Out', '81 01 04 07 33 ff', '81 01 04 07 00 ff'],
            ['Move Home', '81 01 06 04 ff', null],
        ];
        for (const [tooltip, command, stop] of cases) {
            const mark = app.visca.mark();
            const clicked = Date.now();
            await page.click(`.btn-ctrl[title="${tooltip}"]`);
            await waitCommand(command, mark);
            if (stop) {
                // Timed from the click: the simulator's lines may reach this process in one batch.
                const stopped = await app.visca.wait(visca(stop), {after: mark});
                const gap = stopped.t - clicked;
                assert.ok(gap >= 500 && gap < 5000, `${tooltip}: stop came ${gap} ms after the click`);
                // Nothing else moved the camera in between.
                const commands = app.visca.since(mark, COMMAND).map((l) => l.text);
                assert.deepEqual(commands.slice(0, 2), [`VISCA ${command}`, stopped.text], tooltip);
            } else {
                assert.deepEqual(app.visca.since(mark, COMMAND).map((l) => l.text), [`VISCA ${command}`]);
            }
        }
    });

    test('auto focus switches the camera between auto and manual focus', async () => {
        const wasAuto = await page.isChecked('#focusAuto');
        let mark = app.visca.mark();
        await page.click('#focusAuto');
        await waitCommand(wasAuto ? '81 01 04 38 03 ff' : '81 01 04 38 02 ff', mark);
        mark = app.visca.mark();
        await page.click('#focusAuto');
        await waitCommand(wasAuto ? '81 01 04 38 02 ff' : '81 01 04 38 03 ff', mark);
    });

    test('a preset is set with its name, its tile takes the new snapshot, and it is recalled at the preset speed',
        async () => {
            const before = await page.getAttribute('#presetBtnBack2', 'src');
            await page.check('#setPreset');
            await page.click('.preset-tile[data-preset="2"]');
            await page.waitForSelector('#presetSettingModal', {state: 'visible'});
            assert.equal(await page.inputValue('#presetNum'), '2');
            await page.fill('#presetName', 'Stage Left');
            let mark = app.visca.mark();
            await page.click('#sendSetPresetRequestBtn');
            await waitCommand('81 01 04 3f 01 02 ff', mark);
            await page.waitForSelector('#presetSettingModal', {state: 'hidden'});
            assert.equal(await page.isChecked('#callPreset'), true);
            await page.waitForFunction(() => document.querySelector('#presetBtnText2').textContent === 'Stage Left');
            // The snapshot the program fetched from the camera replaces the tile's picture.
            await page.waitForFunction((old) => {
                const img = document.querySelector('#presetBtnBack2');
                return img.getAttribute('src') !== old && img.complete && img.naturalWidth > 0;
            }, before);
            assert.match(await page.getAttribute('#presetBtnBack2', 'src'),
                new RegExp(`_type=preset&_name=${SIM_ADDRESS.replace(/\./g, '\\.')}_preset2\\.jpg&_time=\\d+`));
            assert.match(app.settings(), /Stage Left/);

            await page.selectOption('#presetSpeed', '9');
            mark = app.visca.mark();
            await page.click('.preset-tile[data-preset="2"]');
            const recall = await waitCommand('81 01 04 3f 02 02 ff', mark);
            const speed = await waitCommand('81 01 06 01 09 ff', mark);
            assert.ok(speed.t <= recall.t && app.visca.lines.indexOf(speed) < app.visca.lines.indexOf(recall),
                'the speed goes out before the recall');
            assert.equal(await page.locator('#presetSettingModal').isVisible(), false);
        });

    test('the camera settings dialog changes the program\'s camera list', async () => {
        await page.click('#camSettingBtn');
        await page.waitForSelector('#camSettingModal', {state: 'visible'});
        await page.waitForFunction(() => document.querySelector('#camera1Name').value === 'Simulator');
        assert.equal(await page.inputValue('#camera1id'), SIM_ADDRESS);
        assert.equal(await page.isChecked('#camera1ip'), true);
        assert.equal(await page.inputValue('#camera2Name'), HOSTILE);
        assert.equal(await page.inputValue('#camera2id'), '127.0.0.3');

        await page.fill('#camera1Name', 'Pulpit Left');
        await page.fill('#camera5id', '127.0.0.99');
        await page.fill('#camera5Name', 'Balcony');
        await page.click('#saveCamSettingsBtn');
        await page.waitForSelector('#camSettingModal', {state: 'hidden'});
        await page.waitForFunction(() => document.querySelector('label:has(#camera1)').title === 'Pulpit Left');

        // The program stored the list and answers with it.
        const settings = app.settings();
        assert.match(settings, /^1\\cameraname=Pulpit Left$/m);
        assert.match(settings, /^5\\cameraid=127\.0\.0\.99$/m);
        const served = (await (await fetch(`${base}/cam/settings`)).json()).camList;
        assert.deepEqual(served.slice(0, 2).map((c) => c.camName), ['Pulpit Left', HOSTILE], JSON.stringify(served));
        assert.equal(JSON.stringify(served).includes('127.0.0.99'), true, JSON.stringify(served));

        // The program let go of its camera; the page follows, and the dialog reads the list back.
        await page.waitForFunction(() => document.querySelectorAll('input[name=cameras]:checked').length === 0);
        await page.click('#camSettingBtn');
        await page.waitForFunction(() => document.querySelector('#camera5id').value === '127.0.0.99');
        assert.equal(await page.inputValue('#camera1Name'), 'Pulpit Left');
        await settled(page, 'camSettingModal');
        await page.click('#camSettingModal .modal-footer >> text=Close');
        await page.waitForSelector('#camSettingModal', {state: 'hidden'});

        // Camera 1 is still the simulator on its own ports.
        const mark = app.visca.mark();
        await chooseCamera(page, 1);
        await page.waitForFunction(() => document.querySelector('#camera1').checked);
        await page.click('.btn-ctrl[title="Zoom In"]');
        await waitCommand('81 01 04 07 2[0-9a-f] ff', mark);
    });
});

describe('switcher panels reach OBS and vMix', () => {
    let context;
    let page;
    let record;

    before(async () => {
        ({context, page, record} = await openPage(browser));
        await page.goto(base + '/switcher?theme=light');
        await page.waitForFunction(() => document.querySelectorAll('#sourceListVMix option').length === 3
            && document.querySelectorAll('#sourceListOBS option').length === 2
            && document.querySelectorAll('#transitionListOBS option').length === 3);
    });
    after(async () => {
        assertOnlyLocal(record);
        await context.close();
    });

    const sliderValue = (id) => page.evaluate((i) => Number(document.getElementById(i).value), id);
    const muted = (id) => page.evaluate((i) => document.getElementById(i).classList.contains('fa-microphone-slash'), id);
    const vmixCall = (query, after) => app.switchers.wait(new RegExp(`^VMIXCALL /api/\\?${query}$`), {after});
    const obsRequest = async (type, after, match = () => true) => {
        const pattern = new RegExp(`^OBS .*"requestType":"${type}"`);
        for (let from = after; ;) {
            const line = await app.switchers.wait(pattern, {after: from});
            const data = JSON.parse(line.text.slice(4)).d.requestData;
            if (match(data))
                return data;
            from = app.switchers.lines.indexOf(line) + 1;
        }
    };

    test('vMix lists, sliders and microphones show what vMix reports', async () => {
        assert.deepEqual(await page.$$eval('#sourceListVMix option', (os) => os.map((o) => [o.value, o.textContent])),
            [['0', 'Cam A'], ['1', 'Slides'], ['2', HOSTILE]]);
        assert.deepEqual(await page.$$eval('#previewVMix option', (os) => os.map((o) => o.textContent)),
            ['Cam A', 'Slides', HOSTILE]);
        // (v × 10^6)^(1/4): 100 → 100, 31.640625 → 75, 6.25 → 50.
        await page.selectOption('#sourceListVMix', '0');
        assert.equal(await sliderValue('sourceVolumeVMix'), 100);
        assert.equal(await sliderValue('masterVolumeVMix'), 75);
        await page.selectOption('#sourceListVMix', '1');
        assert.equal(await page.isDisabled('#sourceVolumeVMix'), true);
        await page.selectOption('#sourceListVMix', '2');
        assert.equal(await page.isDisabled('#sourceVolumeVMix'), false);
        assert.equal(await sliderValue('sourceVolumeVMix'), 50);
        assert.equal(await muted('muteVolumeVMix'), true);
        assert.equal(await muted('muteMasterVolumeVMix'), false);
        assert.equal(await page.textContent('#vmixStreamingStatus'), 'No Streaming...');
        assert.equal(await page.textContent('#vmixPlayListStatus'), 'PlayList Off...');
    });

    test('vMix controls reach vMix and the page follows its state', async () => {
        let mark = app.switchers.mark();
        await page.selectOption('#sourceListVMix', '2');
        await page.click('#muteVolumeVMix');
        await vmixCall('function=Audio&input=key-c', mark);
        await page.waitForFunction(() => document.getElementById('muteVolumeVMix').classList.contains('fa-microphone'));
        await page.click('#muteMasterVolumeVMix');
        await vmixCall('function=MasterAudio', mark);
        await page.waitForFunction(() => document.getElementById('muteMasterVolumeVMix')
            .classList.contains('fa-microphone-slash'));

        // The slider position goes out as it is.
        mark = app.switchers.mark();
        await page.locator('#sourceVolumeVMix').fill('40');
        await vmixCall('function=SetVolume&value=40&input=key-c', mark);
        await page.locator('#masterVolumeVMix').fill('60');
        await vmixCall('function=SetMasterVolume&value=60', mark);

        await page.selectOption('#transitionListVMix', '4');
        await page.click('#refreshTransitionVMix');
        await vmixCall('function=Transition3&input=0', mark);
        await page.selectOption('#transitionListVMix', '6');
        await page.click('#refreshTransitionVMix');
        await vmixCall('function=FadeToBlack', mark);
        await page.selectOption('#previewVMix', '1');
        await page.click('#setPreview');
        await vmixCall('function=PreviewInput&input=key-b', mark);

        for (const [button, query, status, text] of [
            ['#vmixStream', 'function=StartStopStreaming', '#vmixStreamingStatus', 'Streaming...'],
            ['#vmixRecord', 'function=StartStopRecording', '#vmixRecordingStatus', 'Recording...'],
            ['#vmixPlayList', 'function=StartPlayList', '#vmixPlayListStatus', 'PlayList On...'],
            ['#vmixPlayList', 'function=StopPlayList', '#vmixPlayListStatus', 'PlayList Off...']]) {
            mark = app.switchers.mark();
            await page.click(button);
            await vmixCall(query, mark);
            await page.waitForFunction(([s, t]) => document.querySelector(s).textContent === t, [status, text]);
        }
    });

    test('OBS lists, sliders in decibels, microphones, transitions and outputs', async () => {
        assert.deepEqual(await page.$$eval('#sourceListOBS option', (os) => os.map((o) => [o.value, o.textContent])),
            [['0', 'Desktop Audio'], ['1', HOSTILE]]);
        assert.deepEqual(await page.$$eval('#transitionListOBS option', (os) => os.map((o) => [o.value, o.textContent])),
            [['Cut', 'Cut'], ['Fade', 'Fade'], [HOSTILE, HOSTILE]]);
        assert.equal(await page.inputValue('#transitionListOBS'), 'Fade');
        // ((10^(d/20))^(1/4)) × 100: -20 dB → 56.2, 0 dB → 100.
        await page.selectOption('#sourceListOBS', '0');
        assert.equal(await sliderValue('sourceVolumeOBS'), 56);
        assert.equal(await muted('muteVolumeOBS'), false);
        await page.selectOption('#sourceListOBS', '1');
        assert.equal(await sliderValue('sourceVolumeOBS'), 100);
        assert.equal(await muted('muteVolumeOBS'), true);
        assert.equal(await page.textContent('#obsStreamingStatus'), 'No Streaming ...');
        assert.equal(await page.textContent('#obsRecordingStatus'), 'No Recording ...');

        await page.selectOption('#sourceListOBS', '0');
        let mark = app.switchers.mark();
        await page.locator('#sourceVolumeOBS').fill('50');
        const half = await obsRequest('SetInputVolume', mark);
        assert.equal(half.inputName, 'Desktop Audio');
        assert.ok(Math.abs(half.inputVolumeDb - 20 * Math.log10(0.5 ** 4)) < 1e-6, JSON.stringify(half));
        mark = app.switchers.mark();
        await page.locator('#sourceVolumeOBS').fill('0');
        const silent = await obsRequest('SetInputVolume', mark);
        assert.ok(silent.inputVolumeDb <= -100, JSON.stringify(silent));

        mark = app.switchers.mark();
        await page.click('#muteVolumeOBS');
        assert.equal((await obsRequest('ToggleInputMute', mark)).inputName, 'Desktop Audio');
        await page.waitForFunction(() => document.getElementById('muteVolumeOBS').classList.contains('fa-microphone-slash'));

        await page.selectOption('#transitionListOBS', 'Cut');
        assert.equal((await obsRequest('SetCurrentSceneTransition', mark)).transitionName, 'Cut');
        await page.selectOption('#transitionListOBS', HOSTILE);
        await obsRequest('SetCurrentSceneTransition', mark, (d) => d.transitionName === HOSTILE);
        await page.click('#obsStream');
        await obsRequest('(ToggleStream|StartStream)', mark);
        await page.waitForFunction(() => document.querySelector('#obsStreamingStatus').textContent === 'Streaming ...');
        await page.click('#obsRecord');
        await obsRequest('(ToggleRecord|StartRecord)', mark);
        await page.waitForFunction(() => document.querySelector('#obsRecordingStatus').textContent === 'Recording ...');
    });
});

test('names from the program, OBS and vMix show as text and run nothing', async () => {
    const {context, page, record} = await openPage(browser);
    await page.goto(base + '/?theme=dark');
    // A preset named like markup, through the page itself.
    const mark = app.visca.mark();
    await chooseCamera(page, 1);
    await page.waitForFunction(() => document.querySelector('#camera1').checked);
    await page.check('#setPreset');
    await page.click('.preset-tile[data-preset="3"]');
    await page.waitForSelector('#presetSettingModal', {state: 'visible'});
    await page.fill('#presetName', HOSTILE);
    await page.click('#sendSetPresetRequestBtn');
    await waitCommand('81 01 04 3f 01 03 ff', mark);
    await page.waitForFunction((h) => document.querySelector('#presetBtnText3').textContent === h, HOSTILE);
    await page.click('#refreshCam');
    await page.waitForFunction((h) => document.querySelector('label:has(#camera2)').title === h, HOSTILE);
    await page.waitForFunction(() => document.querySelectorAll('#sourceListVMix option').length === 3
        && document.querySelectorAll('#sourceListOBS option').length === 2);
    const hostileTexts = await page.evaluate((h) => [...document.querySelectorAll('option, span')]
        .filter((e) => e.textContent === h).length, HOSTILE);
    // Preset tile, OBS source and transition, vMix source and preview.
    assert.ok(hostileTexts >= 5, String(hostileTexts));
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(record.requests.filter((url) => url.endsWith('/x')).length, 0);
    assertOnlyLocal(record);
    await context.close();
});
