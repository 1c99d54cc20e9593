// Keeps the site for use without a network: every file of the build is
// fetched into a cache when the worker installs, and the page's requests
// are answered from it first. scripts/build-web writes the list of files
// and a version made of their contents into SITE below; a new build is a
// new worker, whose cache replaces the old one whole when it takes over.
'use strict';

const SITE = null;  // {version, files: [...]}, filled in by scripts/build-web
const CACHE = `quintaro-${SITE ? SITE.version : 'unbuilt'}`;

self.addEventListener('install', (event) => {
  if (!SITE)
    return;
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(SITE.files.map((name) => new Request(name, {cache: 'reload'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('quintaro-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The site's own files from the cache; anything else (there is nothing
// else the page asks for) from the network as usual.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
    return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, {ignoreSearch: true}))
    .then((hit) => hit || fetch(request)));
});
