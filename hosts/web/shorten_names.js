// Gives the local names of the page's program script (brenix.js), or of the scripts inside the page
// (brenix.html), the shortest names, as emscripten's optimiser does where its closure step is not
// available: they load with every first visit, and the names of their functions' parameters and
// variables are a sixth of the program's script once gzipped, a ninth of the page. Names at
// the top of the script, which the page and its controls use (Module, FS, HEAPU8 ...), and every
// property name are kept. It uses the parser and the name mangler emscripten itself ships.
// Usage: node shorten_names.js TERSER_JS SCRIPT|PAGE.html (NODE_PATH must reach acorn).
'use strict';
const fs = require('fs');
const [terserPath, script] = process.argv.slice(2);
if (!terserPath || !script) {
    console.error('usage: node shorten_names.js TERSER_JS SCRIPT|PAGE.html');
    process.exit(2);
}
const terser = require(terserPath);
const acorn = require('acorn');

// The script with short local names; what it wrote must parse again, or the page would be broken.
function shortened(code, where) {
    let tree;
    try {
        tree = terser.AST_Node.from_mozilla_ast(acorn.parse(code, { ecmaVersion: 2021 }));
    } catch (error) {
        console.error(`shorten_names.js: ${where} cannot be read as a script: ${error.message}`);
        process.exit(1);
    }
    tree.figure_out_scope();
    tree.compute_char_frequency({});
    tree.mangle_names({ toplevel: false });
    const short = tree.print_to_string({ beautify: false });
    acorn.parse(short, { ecmaVersion: 2021 });
    return short;
}

const text = fs.readFileSync(script, 'utf8');
// A page: each script written inside it (a <script> tag of no attributes).
const written = script.endsWith('.html')
    ? text.replace(/<script>([\s\S]*?)<\/script>/g, (all, code) => `<script>${shortened(code, script)}</script>`)
    : shortened(text, script);
fs.writeFileSync(script, written);
