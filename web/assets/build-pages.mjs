// Builds the browser remote's resource tree: both themes of every view from one template each, the
// shared script and style, the pinned libraries from node_modules, and the .qrc that lists them all.
// usage: node build-pages.mjs <web/assets> <node_modules> <pictures folder> <output folder>
import fs from 'node:fs';
import path from 'node:path';

const [srcDir, modulesDir, picturesDir, outDir] = process.argv.slice(2);
if (!outDir) {
    console.error('usage: node build-pages.mjs <web/assets> <node_modules> <pictures folder> <output folder>');
    process.exit(2);
}

function fail(message) {
    console.error(`build-pages: ${message}`);
    process.exit(1);
}

// The pages are written against these exact versions; a different install must not slip in.
const libraries = {
    'jquery': '3.5.1',
    'popper.js': '1.16.0',
    'bootstrap': '4.5.2',
    'font-awesome': '4.7.0',
};
for (const [name, version] of Object.entries(libraries)) {
    const manifest = path.join(modulesDir, name, 'package.json');
    if (!fs.existsSync(manifest))
        fail(`${manifest} is missing: run scripts/setup.sh (npm ci) once`);
    const found = JSON.parse(fs.readFileSync(manifest, 'utf8')).version;
    if (found !== version)
        fail(`${name} ${found} is installed, the pages need ${version}: run npm ci`);
}

const vendor = {
    jqueryJs: `jquery-${libraries['jquery']}.min.js`,
    popperJs: `popper-${libraries['popper.js']}.min.js`,
    bootstrapJs: `bootstrap-${libraries['bootstrap']}.min.js`,
    bootstrapCss: `bootstrap-${libraries['bootstrap']}.min.css`,
    fontAwesomeCss: `font-awesome-${libraries['font-awesome']}.min.css`,
};

const themes = {
    dark: {
        theme: 'dark', text: 'dark', bodyClass: 'bg-dark theme-dark', navbarClass: 'navbar-dark bg-dark',
        modalClass: 'bg-dark text-white', closeClass: 'text-white', btnClass: 'btn-secondary',
        logo: 'camvela-logo-dark.png', defaultPicture: 'default.png',
    },
    light: {
        theme: 'light', text: 'light', bodyClass: 'bg-light theme-light', navbarClass: 'navbar-light bg-light',
        modalClass: 'bg-light', closeClass: '', btnClass: 'btn-outline-secondary',
        logo: 'camvela-logo-light.png', defaultPicture: 'default-light.png',
    },
};
const views = {
    both: {activeBoth: ' active', activeCamera: '', activeSwitcher: ''},
    camera: {activeBoth: '', activeCamera: ' active', activeSwitcher: ''},
    switcher: {activeBoth: '', activeCamera: '', activeSwitcher: ' active'},
};

const pagesDir = path.join(srcDir, 'pages');

function expand(text, vars, depth = 0) {
    if (depth > 4)
        fail('partials nest too deep');
    text = text.replace(/\{\{> ([\w-]+)\}\}\n?/g, (_, name) => {
        const file = path.join(pagesDir, 'parts', `${name}.html`);
        if (!fs.existsSync(file))
            fail(`no partial ${name}`);
        return expand(fs.readFileSync(file, 'utf8'), vars, depth + 1);
    });
    text = text.replace(/\{\{#repeat (\d+)\}\}\n([\s\S]*?)\{\{\/repeat\}\}\n/g, (_, count, body) => {
        let out = '';
        for (let n = 1; n <= Number(count); ++n) {
            out += expand(body, {...vars, n: String(n), activeFirst: n === 1 ? ' active' : '',
                checkedFirst: n === 1 ? ' checked' : ''}, depth + 1);
        }
        return out;
    });
    text = text.replace(/\{\{options (\d+) (\d+)\}\}/g, (_, from, to) => {
        let out = '';
        for (let v = Number(from); v <= Number(to); ++v)
            out += `<option value="${v}"${v === Number(from) ? ' selected' : ''}>${v}</option>`;
        return out;
    });
    return text.replace(/\{\{(\w+)\}\}/g, (whole, name) => {
        if (!(name in vars))
            fail(`unknown placeholder ${whole}`);
        return vars[name];
    });
}

function write(relative, content) {
    const file = path.join(outDir, 'html', relative);
    fs.mkdirSync(path.dirname(file), {recursive: true});
    // Unchanged files keep their time stamps, so rcc only rebuilds what moved.
    if (fs.existsSync(file) && Buffer.compare(fs.readFileSync(file), Buffer.from(content)) === 0)
        return;
    fs.writeFileSync(file, content);
}

const files = [];
for (const [themeName, themeVars] of Object.entries(themes)) {
    for (const [viewName, viewVars] of Object.entries(views)) {
        const template = fs.readFileSync(path.join(pagesDir, `${viewName}.html`), 'utf8');
        const relative = `${themeName}/${themeName}-${viewName}.html`;
        write(relative, expand(template, {...themeVars, ...viewVars, ...vendor}));
        files.push(relative);
    }
}

// Asked for before any other file when the remote has a password, so it carries its own style and script.
write('login.html', fs.readFileSync(path.join(pagesDir, 'login.html')));
files.push('login.html');
write('js/script.js', fs.readFileSync(path.join(srcDir, 'js', 'script.js')));
write('css/style.css', fs.readFileSync(path.join(srcDir, 'css', 'style.css')));
files.push('js/script.js', 'css/style.css');

// Source maps are not shipped, so their references go too (a browser's tools would ask for them).
function library(relative) {
    return fs.readFileSync(path.join(modulesDir, relative), 'utf8').replace(/\n?\/[/*]# sourceMappingURL=\S+( \*\/)?\s*$/, '\n');
}
write(`js/${vendor.jqueryJs}`, library('jquery/dist/jquery.min.js'));
write(`js/${vendor.popperJs}`, library('popper.js/dist/umd/popper.min.js'));
write(`js/${vendor.bootstrapJs}`, library('bootstrap/dist/js/bootstrap.min.js'));
write(`css/${vendor.bootstrapCss}`, library('bootstrap/dist/css/bootstrap.min.css'));

// The asset routes serve no fonts, so the icon font travels inside its style sheet.
const font = fs.readFileSync(path.join(modulesDir, 'font-awesome/fonts/fontawesome-webfont.woff2')).toString('base64');
const fontFace = "@font-face{font-family:'FontAwesome';src:url(data:font/woff2;base64," + font
    + ") format('woff2');font-weight:normal;font-style:normal}";
const awesome = library('font-awesome/css/font-awesome.min.css');
const embedded = awesome.replace(/@font-face\{[^}]*\}/, fontFace);
if (embedded === awesome || /url\(['"]?\.\.\/fonts/.test(embedded))
    fail('the icon font could not be embedded');
write(`css/${vendor.fontAwesomeCss}`, embedded);
files.push(`js/${vendor.jqueryJs}`, `js/${vendor.popperJs}`, `js/${vendor.bootstrapJs}`,
    `css/${vendor.bootstrapCss}`, `css/${vendor.fontAwesomeCss}`);

const pictures = ['favicon.png', 'default.png', 'default-light.png', 'camvela-logo-dark.png', 'camvela-logo-light.png'];
let qrc = '<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/camvela-assets/html">\n';
for (const relative of files)
    qrc += `    <file alias="${relative}">html/${relative}</file>\n`;
for (const picture of pictures) {
    const file = path.resolve(picturesDir, picture);
    if (!fs.existsSync(file))
        fail(`picture ${file} is missing`);
    qrc += `    <file alias="assets/${picture}">${file}</file>\n`;
}
qrc += '</qresource>\n</RCC>\n';
fs.writeFileSync(path.join(outDir, 'camvela_web.qrc'), qrc);
