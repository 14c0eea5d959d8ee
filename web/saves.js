// SPDX-License-Identifier: Zlib
// The page's saved files (linked with --js-library, beside page.js): the
// per-user folder in IndexedDB, damaged records left out, a journal in
// localStorage for saves the page closed on, and other tabs told through a
// BroadcastChannel. Sky.saves in page.js.
var SkySavesLibrary = {
  $SkySaves__deps: ['$FS', '$IDBFS', '$PATH'],
  $SkySaves: {
  folder: '/home/web_user/.local/share',
  JOURNAL: 'skydroppers-save:',
  mounted: null,
  channel: null,
  held: null,        // the test hook's held writes, in call order
  sent: {},          // the bytes last sent to or taken from other tabs, per file

  init: function() {
    var s = SkySaves;
    if (window.BroadcastChannel) {
      s.channel = new BroadcastChannel('skydroppers-saves');
      s.channel.onmessage = function(e) { s.received(e.data); };
    }
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().then(function(kept) {
        if (!kept) console.info('skydroppers: the browser may clear the saved scores when space runs short');
      }, function() {});
    }
  },

  refused: function(why) {
    if (Sky.said.storage) return;
    Sky.said.storage = true;
    console.error('skydroppers: the browser keeps no saved files (' + why + ')');
    Sky.say('storage', 'This browser keeps no saved files here: scores will not be kept.');
  },

  // Before the program starts: the folder from IndexedDB, with any record
  // that is no file's (damaged) taken out first, then what the journal
  // holds of saves that had not reached IndexedDB.
  mount: function() {
    var s = SkySaves;
    FS.mkdirTree(s.folder);
    try {
      if (!window.indexedDB) throw new Error('no IndexedDB');
      FS.mount(IDBFS, {}, s.folder);
    } catch (e) {
      s.refused(e.message || e);
      return;
    }
    addRunDependency('user-files');
    var done = function() { s.applyJournal(); removeRunDependency('user-files'); };
    s.clean(function(ok) {
      if (!ok) { done(); return; }
      try {
        FS.syncfs(true, function(err) {
          if (err) s.damaged(err);
          else s.mounted = s.folder;
          done();
        });
      } catch (e) {
        s.damaged(e);
        done();
      }
    });
  },

  damaged: function(why) {
    console.error('skydroppers: the saved files could not be read (' + (why && why.message || why) + ')');
    Sky.say('saves', 'Saved files in this browser were damaged and are left out; the game starts without them.');
  },

  // Takes out every record IDBFS could not read back; false when the
  // database itself cannot be opened.
  clean: function(then) {
    var s = SkySaves;
    IDBFS.getDB(s.folder, function(err, db) {
      if (err) { s.refused(err.message || err); then(false); return; }
      var bad = 0;
      try {
        var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var store = tx.objectStore(IDBFS.DB_STORE_NAME);
        store.openCursor().onsuccess = function(e) {
          var cursor = e.target.result;
          if (!cursor) return;
          var v = cursor.value;
          var ok = v && typeof v === 'object' && v.timestamp instanceof Date && !isNaN(v.timestamp.getTime()) &&
            typeof v.mode === 'number' && (FS.isDir(v.mode) || (FS.isFile(v.mode) && v.contents instanceof Uint8Array)) &&
            typeof cursor.key === 'string' && cursor.key.indexOf(s.folder + '/') === 0;
          if (!ok) { cursor.delete(); ++bad; }
          cursor.continue();
        };
        tx.oncomplete = function() { if (bad) s.damaged(bad + ' damaged record' + (bad > 1 ? 's' : '')); then(true); };
        tx.onerror = tx.onabort = function() { s.damaged(tx.error); then(false); };
      } catch (e) {
        s.damaged(e);
        then(false);
      }
    });
  },

  // A save that had not reached IndexedDB when the page went is in
  // localStorage; unless IndexedDB has a later one (another tab's), it
  // is what this start reads.
  applyJournal: function() {
    var s = SkySaves, keys = [];
    try {
      for (var i = 0; i < localStorage.length; ++i)
        if (localStorage.key(i).indexOf(s.JOURNAL) === 0) keys.push(localStorage.key(i));
    } catch (e) { return; }
    keys.forEach(function(key) {
      try {
        var entry = JSON.parse(localStorage.getItem(key)), path = key.substring(s.JOURNAL.length), known = null;
        try { known = FS.stat(path).mtime.getTime(); } catch (e) {}
        if (known === null || entry.time >= known) s.writeFile(path, s.bytes(entry.data), entry.time);
        else localStorage.removeItem(key);
      } catch (e) {
        console.error('skydroppers: a save left in localStorage was not applied (' + e + ')');
        localStorage.removeItem(key);
      }
    });
    if (keys.length && s.mounted) s.persist();
  },

  bytes: function(text) {
    var b = new Uint8Array(text.length);
    for (var j = 0; j < b.length; ++j) b[j] = text.charCodeAt(j) & 255;
    return b;
  },

  text: function(bytes) {
    var t = '';
    for (var i = 0; i < bytes.length; i += 0x8000) t += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return t;
  },

  writeFile: function(path, bytes, time) {
    FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
    FS.writeFile(path, bytes);
    FS.utime(path, time, time);
  },

  files: function() {
    var s = SkySaves, files = [];
    var walk = function(dir) {
      FS.readdir(dir).forEach(function(name) {
        if (name === '.' || name === '..') return;
        var path = PATH.join2(dir, name), st = FS.stat(path);
        if (FS.isDir(st.mode)) {
          files.push([path, { timestamp: st.mtime, mode: st.mode }]);
          walk(path);
        } else if (FS.isFile(st.mode)) {
          files.push([path, { timestamp: st.mtime, mode: st.mode, contents: FS.readFile(path) }]);
        }
      });
    };
    walk(s.mounted);
    return files;
  },

  // After every save of the program. The files go to localStorage at
  // once (the journal), then to IndexedDB in one transaction, which
  // takes the folder as it is when it runs: so a write that runs late
  // still writes the newest files, and a journal entry is removed only
  // by a write that put those very bytes into IndexedDB.
  persist: function() {
    var s = SkySaves;
    if (!s.mounted) return;
    var files;
    try { files = s.files(); } catch (e) { console.error('skydroppers: ' + e); return; }
    try {
      files.forEach(function(f) {
        if (!f[1].contents) return;
        localStorage.setItem(s.JOURNAL + f[0], JSON.stringify({ time: f[1].timestamp.getTime(),
                                                                 data: s.text(f[1].contents) }));
      });
    } catch (e) {}  // no localStorage: IndexedDB alone
    s.tell(files);
    var write = function() { s.write(); };
    if (s.held) s.held.push(write); else write();
  },

  write: function() {
    var s = SkySaves, db = IDBFS.dbs[s.mounted];
    var said = function(e) { console.error('skydroppers: the browser did not keep the saved files: ' + e); };
    var files;
    try { files = s.files(); } catch (e) { said(e); return; }
    if (!db) { FS.syncfs(false, function(err) { if (err) said(err); }); return; }
    try {
      var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      var store = tx.objectStore(IDBFS.DB_STORE_NAME);
      files.forEach(function(f) { store.put(f[1], f[0]); });
      tx.oncomplete = function() {
        files.forEach(function(f) {
          var key = s.JOURNAL + f[0];
          try {
            var entry = JSON.parse(localStorage.getItem(key));
            if (entry && entry.data === s.text(f[1].contents || new Uint8Array(0)))
              localStorage.removeItem(key);
          } catch (e) {}
        });
      };
      tx.onerror = function() { said(tx.error); };
    } catch (e) {
      said(e);
    }
  },

  // Other tabs: the files this save changed.
  tell: function(files) {
    var s = SkySaves;
    // A save made in answer to another tab's is not told back.
    if (!s.channel || s.answering) return;
    var changed = [];
    files.forEach(function(f) {
      if (!f[1].contents) return;
      var text = s.text(f[1].contents);
      if (s.sent[f[0]] === text) return;
      s.sent[f[0]] = text;
      changed.push([f[0], f[1].timestamp.getTime(), text]);
    });
    if (changed.length) s.channel.postMessage(changed);
  },

  // Another tab saved: its files go into this tab's folder, and the
  // program saves at once, which merges them with its own table.
  received: function(changed) {
    var s = SkySaves;
    if (!s.mounted || ABORT || !Array.isArray(changed)) return;
    changed.forEach(function(c) {
      if (typeof c[0] !== 'string' || c[0].indexOf(s.mounted + '/') !== 0 || typeof c[2] !== 'string') return;
      s.sent[c[0]] = c[2];
      try { s.writeFile(c[0], s.bytes(c[2]), c[1]); } catch (e) {}
    });
    s.answering = true;
    try {
      if (Module._sky_web_saved_elsewhere) Module._sky_web_saved_elsewhere();
    } finally {
      s.answering = false;
    }
  }
  }
};

autoAddDeps(SkySavesLibrary, '$SkySaves');
mergeInto(LibraryManager.library, SkySavesLibrary);
