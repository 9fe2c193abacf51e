// The page's own server (scripts/serve.py) on a free port of localhost, serving `folder`, as the web
// scripts start it: resolves with the process and the page's address once the server has said it.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export function startSiteServer(folder, stderr = 'inherit') {
    const server = spawn('python3', [path.join(here, '../../scripts/serve.py'), '--port', '0', folder],
                         { stdio: ['ignore', 'pipe', stderr] });
    return new Promise((resolve, reject) => {
        let out = '';
        server.stdout.on('data', chunk => {
            out += chunk;
            const found = out.match(/http:\/\/127\.0\.0\.1:\d+\/brenix\.html/);
            if (found) resolve({ server, url: found[0] });
        });
        server.on('exit', code => reject(new Error(`the server ended (${code}): ${out}`)));
    });
}
