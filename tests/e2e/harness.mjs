// Starts the web remote's server stand-in and headless Chromium for the browser tests and the screenshots.
import {spawn} from 'node:child_process';
import {EventEmitter} from 'node:events';
import readline from 'node:readline';
import {chromium} from 'playwright-core';

// Chromium reaches for outside services on its own; all of that is switched off (and the namespace has no route).
const CHROMIUM_ARGS = [
    '--no-sandbox',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-default-apps',
    '--disable-sync',
    '--disable-domain-reliability',
    '--disable-client-side-phishing-detection',
    '--disable-breakpad',
    '--metrics-recording-only',
    '--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,CertificateTransparencyComponentUpdater',
];

export class FakeServer extends EventEmitter {
    constructor(args = []) {
        super();
        const binary = process.env.CAMVELA_WEBREMOTE_FAKE;
        if (!binary)
            throw new Error('CAMVELA_WEBREMOTE_FAKE names no server program');
        this.calls = [];
        this.child = spawn(binary, args, {stdio: ['pipe', 'pipe', 'inherit']});
        this.exited = new Promise((resolve) => this.child.on('exit', resolve));
        this.ready = new Promise((resolve, reject) => {
            this.child.on('exit', (code) => reject(new Error(`server stand-in ended with ${code}`)));
            readline.createInterface({input: this.child.stdout}).on('line', (line) => {
                const listening = /^LISTENING (\d+)$/.exec(line);
                if (listening) {
                    this.base = `http://127.0.0.1:${listening[1]}`;
                    resolve(this.base);
                    return;
                }
                const call = JSON.parse(line);
                this.calls.push(call);
                this.emit('call', call);
            });
        });
    }

    mark() {
        return this.calls.length;
    }

    // The first call of `api` from position `after` on whose arguments pass `match`.
    waitCall(api, {after = 0, match = () => true, timeout = 15000} = {}) {
        const found = this.calls.slice(after).find((c) => c.api === api && match(c.args));
        if (found)
            return Promise.resolve(found);
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.off('call', listener);
                reject(new Error(`no ${api} call within ${timeout} ms; seen: `
                    + JSON.stringify(this.calls.slice(after).filter((c) => !/^get|^check/.test(c.api)))));
            }, timeout);
            const listener = (c) => {
                if (c.api === api && match(c.args)) {
                    clearTimeout(timer);
                    this.off('call', listener);
                    resolve(c);
                }
            };
            this.on('call', listener);
        });
    }

    callsOf(api, after = 0) {
        return this.calls.slice(after).filter((c) => c.api === api);
    }

    async stop() {
        this.child.stdin.end();
        await this.exited;
    }
}

export async function launchBrowser(extraArgs = []) {
    return chromium.launch({
        executablePath: process.env.CAMVELA_CHROMIUM || '/usr/lib/chromium/chromium',
        headless: true,
        args: [...CHROMIUM_ARGS, ...extraArgs],
    });
}

// A page that records every request it makes and every script error and dialog it raises.
export async function openPage(browser, options = {}) {
    const context = await browser.newContext({viewport: {width: 1400, height: 1000}, ...options});
    const page = await context.newPage();
    const record = {requests: [], failed: [], errors: [], dialogs: []};
    page.on('request', (r) => record.requests.push(r.url()));
    // A picture whose source was replaced before it arrived is aborted, which is no failure.
    page.on('requestfailed', (r) => {
        if (r.failure()?.errorText !== 'net::ERR_ABORTED')
            record.failed.push(r.url());
    });
    page.on('pageerror', (e) => record.errors.push(String(e)));
    page.on('dialog', (d) => {
        record.dialogs.push(d.message());
        d.dismiss().catch(() => {});
    });
    return {context, page, record};
}
