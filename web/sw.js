// SPDX-License-Identifier: Zlib
// The page's service worker: keeps every file the page needs, so that a
// reload without a network still plays. The program's files carry their
// content's hash in their names, and each build has its own cache, so an
// old build's files never mix with a new one's. The page itself is asked of
// the network first (a new build shows at once), and comes from the cache
// when there is none.
'use strict';
var CACHE = 'skydroppers-@VERSION@';
var FILES = [@FILES@];

self.addEventListener('install', function(e) {
  e.waitUntil(caches.open(CACHE).then(function(c) { return c.addAll(FILES); }).then(function() {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function(e) {
  e.waitUntil(caches.keys().then(function(keys) {
    return Promise.all(keys.filter(function(k) { return k.indexOf('skydroppers-') === 0 && k !== CACHE; })
      .map(function(k) { return caches.delete(k); }));
  }).then(function() { return self.clients.claim(); }));
});

self.addEventListener('fetch', function(e) {
  var req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  if (req.mode === 'navigate') {
    e.respondWith(fetch(req).catch(function() {
      return caches.open(CACHE).then(function(c) { return c.match('./', { ignoreSearch: true }); });
    }));
    return;
  }
  e.respondWith(caches.open(CACHE).then(function(c) {
    return c.match(req, { ignoreSearch: true }).then(function(hit) { return hit || fetch(req); });
  }));
});
