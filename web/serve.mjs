// Serves the browser build to this machine (make web): node web/serve.mjs DIR [PORT].
// 127.0.0.1 is a secure context, so the page's service worker runs as on an https host.
import process from 'node:process';

import { serve } from './smoke/lib/server.mjs';

const [dir = 'build-web', port = '8080'] = process.argv.slice(2);
const server = await serve(dir, { port: Number(port) });
console.log(`Convoy Rush in the browser: ${server.url}  (Ctrl+C stops the server)`);
