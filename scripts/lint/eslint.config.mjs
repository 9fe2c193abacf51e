// ESLint's rules for the page's scripts (hosts/web: the .js files, the scripts inside the .html pages,
// the service worker; the EM_JS blocks of the C++ files) and the page's tests (tests/web), run by
// scripts/check-js.sh from the top of the tree with the modules it installs into the build folder.
import js from '@eslint/js';
import html from 'eslint-plugin-html';
import globals from 'globals';

// What emscripten's runtime gives the page's scripts (the pre-js files and the shell page) by name; the
// shell page makes Module itself, the pre-js files and the tests' page functions find it.
const emscripten = {
    FS: 'readonly', IDBFS: 'readonly', HEAPU8: 'readonly', HEAPU32: 'readonly',
    UTF8ToString: 'readonly', stringToUTF8: 'readonly', lengthBytesUTF8: 'readonly',
    _malloc: 'readonly', allocateUTF8: 'readonly', _free: 'readonly', hashwasm: 'readonly',
};

// The config sits two folders below the top (scripts/lint, and build/lint where it runs): its patterns
// are the tree's.
export default [
    { ignores: ['build/**', '**/node_modules/**'] },
    js.configs.recommended,
    {
        files: ['**/*.js', '**/*.js.in', '**/*.html'],
        languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: { ...globals.browser, ...emscripten } },
    },
    { files: ['**/*.js', '**/*.mjs'], languageOptions: { globals: { Module: 'writable' } } },
    {
        // The bodies of the EM_JS blocks of a C++ file, as scripts/lint/em_js_bodies.py hands them over.
        files: ['**/*.cpp'],
        languageOptions: {
            ecmaVersion: 2022, sourceType: 'script', globals: { ...globals.browser, ...emscripten, Module: 'writable' },
        },
    },
    { files: ['**/*.html'], plugins: { html } },
    {
        files: ['**/service_worker.js*'],
        languageOptions: { globals: { ...globals.serviceworker } },
    },
    {
        // The build's own step that shortens the shipped scripts' names runs in node (CommonJS).
        files: ['**/hosts/web/shorten_names.js'],
        languageOptions: { sourceType: 'commonjs', globals: { ...globals.node } },
    },
    {
        // The page's tests run in node, and hand functions to the page that run there.
        files: ['**/*.mjs'],
        languageOptions: {
            ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.node, ...globals.browser, ...emscripten },
        },
    },
    {
        rules: {
            // An unused argument often names what a callback is given; unused variables are faults.
            'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
            // A script's /* global */ comment names what it takes from the page, the runtime included.
            'no-redeclare': ['error', { builtinGlobals: false }],
        },
    },
].map(config => ({ ...config, basePath: '../..' }));
