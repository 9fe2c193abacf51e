#!/usr/bin/env bash
# Fails when ESLint finds a fault in a script of the tree: every .js, .mjs and .html file git keeps or
# would add (the page's scripts, the scripts inside its pages, the web tests), every .js.in template
# (its @NAME@ stand-ins filled first) and the EM_JS blocks of every .cpp file, by the rules of
# scripts/lint/eslint.config.mjs. ESLint comes from npm at the versions scripts/lint/package-lock.json
# pins, into build/lint (npm's cache there too). Usage: scripts/check-js.sh [--help]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,6s/^# //p' "$0"
    exit 0
fi
if ! command -v npm >/dev/null; then
    echo "check-js: npm is missing: install Debian's npm (bash scripts/install-deps.sh test)" >&2
    exit 2
fi

# The pinned packages, brought again only when the pinned files change (npm ci refuses anything else).
lint=build/lint
mkdir -p "$lint"
if ! cmp -s scripts/lint/package-lock.json "$lint/package-lock.json" || [ ! -x "$lint/node_modules/.bin/eslint" ]; then
    cp scripts/lint/package.json scripts/lint/package-lock.json "$lint/"
    if ! log=$(cd "$lint" && npm ci --no-audit --no-fund --cache "$PWD/npm-cache" 2>&1); then
        printf '%s\n' "$log" >&2
        rm -f "$lint/package-lock.json"
        echo "check-js: npm could not install the pinned ESLint (above) into $lint" >&2
        exit 2
    fi
fi
cp scripts/lint/eslint.config.mjs "$lint/" # beside the modules it imports
eslint=("$lint/node_modules/.bin/eslint" --config "$lint/eslint.config.mjs" --max-warnings 0)

scripts=()
templates=()
blocks=()
while IFS= read -r file; do
    [ -f "$file" ] || continue
    case $file in
    *.js.in) templates+=("$file") ;;
    *.cpp) if grep -Eq '^(EM_JS|EM_ASYNC_JS)\(' "$file"; then blocks+=("$file"); fi ;;
    *) scripts+=("$file") ;;
    esac
done < <(git ls-files --cached --others --exclude-standard -- '*.js' '*.mjs' '*.html' '*.js.in' '*.cpp')

status=0
[ ${#scripts[@]} -eq 0 ] || "${eslint[@]}" -- "${scripts[@]}" || status=1
for file in "${templates[@]}"; do
    # A list stand-in ([@NAME@]) becomes an empty list, any other a name.
    sed 's/\[@[A-Z_]*@\]/[]/g; s/@[A-Z_]*@/x/g' "$file" | "${eslint[@]}" --stdin --stdin-filename "$file" || status=1
done
for file in "${blocks[@]}"; do
    # Each block a function of its name, on its own lines of the file.
    python3 scripts/lint/em_js_bodies.py "$file" | "${eslint[@]}" --stdin --stdin-filename "$file" || status=1
done
if [ $status -ne 0 ]; then
    echo "check-js: ESLint $("${eslint[0]}" --version) found the faults above; fix them" \
        "(for a false alarm only: '// eslint-disable-next-line RULE -- why' above the line)" >&2
    exit 1
fi
echo "check-js: $((${#scripts[@]} + ${#templates[@]})) scripts and the EM_JS blocks of ${#blocks[@]} C++ files pass ESLint"
