// The page's offline copy. The build writes its own id into CONVOY_BUILD (a hash of every file
// listed here), so a new build is a new worker with a cache of its own: it fills that cache
// with all the files at once, takes over only once no page of the old build is open, and then
// drops the old build's cache. A page is served by the worker it was opened under for as long
// as it lives (none claims a page opened before it), so it never gets files of two builds.
const CONVOY_BUILD = '@CONVOY_BUILD@';
const CACHE = 'convoy-' + CONVOY_BUILD;
const FILES = [@CONVOY_FILES@];

self.addEventListener('install', (event) => {
  // Past the HTTP cache: the files as the host has them now.
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('convoy-') && k !== CACHE).map((k) => caches.delete(k)))));
});

// The build's own files from its cache (the page's query string is the game's options, not
// another file); anything else from the network as usual.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(request)));
});
