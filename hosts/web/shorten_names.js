// Gives the local names of the page's program script (brenix.js) the shortest names, as emscripten's
// optimiser does where its closure step is not available: the script loads with every first visit,
// and the names of its functions' parameters and variables are a sixth of it once gzipped. Names at
// the top of the script, which the page and its controls use (Module, FS, HEAPU8 ...), and every
// property name are kept. It uses the parser and the name mangler emscripten itself ships.
// Usage: node shorten_names.js TERSER_JS SCRIPT (NODE_PATH must reach acorn).
'use strict';
const fs = require('fs');
const [terserPath, script] = process.argv.slice(2);
if (!terserPath || !script) {
    console.error('usage: node shorten_names.js TERSER_JS SCRIPT');
    process.exit(2);
}
const terser = require(terserPath);
const acorn = require('acorn');
const code = fs.readFileSync(script, 'utf8');
let tree;
try {
    tree = terser.AST_Node.from_mozilla_ast(acorn.parse(code, { ecmaVersion: 2021 }));
} catch (error) {
    console.error(`shorten_names.js: ${script} cannot be read as a script: ${error.message}`);
    process.exit(1);
}
tree.figure_out_scope();
tree.compute_char_frequency({});
tree.mangle_names({ toplevel: false });
const shortened = tree.print_to_string({ beautify: false });
// What it wrote must parse again, or the page would be broken.
acorn.parse(shortened, { ecmaVersion: 2021 });
fs.writeFileSync(script, shortened);
