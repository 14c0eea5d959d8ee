// SPDX-License-Identifier: Zlib
// The page around the program (linked with --js-library): the canvas and
// its fit to the screen, touch, the name-entry text field, the one
// AudioContext (effects and music mixed by the engine, played through an
// AudioWorklet), the recordings of the music fetched for the engine, the
// saved files (saves.js) and the test hooks (window.skydroppers). The program reaches it through the sky_page_*,
// sky_audio_*, sky_music_* and sky_saves_* functions below; all of its state
// is in Sky.
var SkyPageLibrary = {
  $Sky__deps: ['$FS', '$IDBFS', '$PATH', '$SkySaves'],
  $Sky__postset: 'Sky.init();',
  $Sky: {
    W: 480, H: 320,
    canvas: null, stage: null, ctx2d: null,
    frame: null,        // [address, width, height] of the last frame presented
    drawQueued: false,
    drawn: 0,           // frames put on the canvas (only while the page shows)
    scale: 1,           // device pixels per game pixel
    touchDevice: false,
    touchAims: false,   // a finger aims (a game runs) or taps click
    touchId: null,
    entry: null,        // the name entry's text field while it shows
    entryText: '',
    audio: null,        // the page's one AudioContext
    unlocked: false,
    effects: null,
    notices: {},
    said: {},           // what the page has said once
    saves: null,        // saves.js
    ended: false,
    // Effects: the engine mixes CHUNK frames at a time on this thread and
    // posts them to the worklet, which plays them on the audio thread.
    // The queue ahead of the worklet is kept between LOWEST_QUEUE and
    // HIGHEST_QUEUE frames, starting from FIRST_QUEUE (see played).
    CHUNK: 128,
    QUANTUM: 128,       // frames the worklet plays a call
    LOWEST_QUEUE: 256,
    FIRST_QUEUE: 512,
    HIGHEST_QUEUE: 8192,
    QUEUE_WINDOW: 2000,
    GAP_MEMORY: 8000,
    LONGEST_MEMORY: 32000,
    // Touch buttons: at least 48 CSS px, with room around them.
    TOUCH_ROOM: 64,

    init: function() {
      Sky.canvas = Module.canvas || document.getElementById('canvas');
      Sky.stage = document.getElementById('stage');
      Sky.touchDevice = (navigator.maxTouchPoints || 0) > 0 ||
        (window.matchMedia && matchMedia('(pointer: coarse)').matches);
      if (Sky.touchDevice) document.documentElement.classList.add('touch');
      ['resize', 'orientationchange'].forEach(function(t) { window.addEventListener(t, Sky.fit); });
      document.addEventListener('fullscreenchange', Sky.fit);
      if (window.visualViewport) visualViewport.addEventListener('resize', Sky.fit);
      // A click on the game gives it the keys (the program's own mouse
      // handler keeps the browser from doing so).
      if (Sky.canvas) Sky.canvas.addEventListener('pointerdown', function() { Sky.canvas.focus({ preventScroll: true }); });
      if (Sky.stage) {
        ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(t) {
          Sky.stage.addEventListener(t, Sky.onTouch, { passive: false });
        });
        // No double-tap zoom, no long-press menu on the stage.
        Sky.stage.addEventListener('dblclick', function(e) { e.preventDefault(); });
        Sky.stage.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      }
      Sky.button('fullscreen', function() { Sky.toggleFullscreen(); });
      Sky.button('sound', function() { Sky.key(109); });   // the game's M key
      Sky.button('power', function() { Sky.key(32); });    // Space: a power missile
      Sky.button('pause', function() { Sky.key(112); });   // P
      Sky.button('quit', function() { Sky.key(27); });     // Escape: "Quit Game?"
      ['pointerup', 'touchend', 'keydown', 'click'].forEach(function(t) {
        window.addEventListener(t, Sky.unlockAudio, true);
      });
      document.addEventListener('visibilitychange', Sky.visibility);
      Sky.saves = SkySaves;
      Sky.saves.init();
      addOnPreRun(Sky.saves.mount);
      Sky.hooks();
      Sky.fit();
    },

    // A page button: works with a tap, a click or the keyboard, and gives
    // the keys back to the game afterwards.
    button: function(id, action) {
      var b = document.getElementById(id);
      if (!b) return;
      b.addEventListener('click', function(e) {
        action();
        if (!b.classList.contains('touchpad') && Sky.canvas) Sky.canvas.focus();
      });
      if (b.classList.contains('touchpad')) {
        b.addEventListener('touchstart', function(e) { e.preventDefault(); e.stopPropagation(); Sky.unlockAudio(); action(); },
                           { passive: false });
        b.addEventListener('touchend', function(e) { e.preventDefault(); e.stopPropagation(); }, { passive: false });
      }
    },

    key: function(code) {
      if (Module._sky_web_push_key && !ABORT) Module._sky_web_push_key(code);
    },

    // One line in the page's bar for each thing worth saying; null removes it.
    say: function(kind, text) {
      if (text) Sky.notices[kind] = text; else delete Sky.notices[kind];
      var line = document.getElementById('notice');
      if (!line) return;
      var all = Object.keys(Sky.notices).map(function(k) { return Sky.notices[k]; });
      line.textContent = all.length ? all.join(' \u00b7 ') : Sky.touchDevice ? line.dataset.touchHint : line.dataset.hint;
      line.title = line.textContent;
    },

    // ---- fit -------------------------------------------------------------

    // The scale in device pixels: the largest whole factor when it fills at
    // least 85% of the limiting side, else the largest factor that fits.
    pickScale: function(w, h, dpr) {
      var limit = Math.min(Math.floor(w * dpr) / Sky.W, Math.floor(h * dpr) / Sky.H);
      var whole = Math.floor(limit);
      return whole >= 1 && whole >= 0.85 * limit ? whole : limit;
    },

    fit: function() {
      var c = Sky.canvas, s = Sky.stage;
      if (!c || !s) return;
      var dpr = window.devicePixelRatio || 1;
      var aw = s.clientWidth, ah = s.clientHeight, room = Sky.touchDevice ? Sky.TOUCH_ROOM : 0;
      var scale = Sky.pickScale(aw, ah, dpr);
      var place = 'side';
      if (room) {
        var w0 = Sky.W * scale / dpr, h0 = Sky.H * scale / dpr;
        if ((aw - w0) / 2 >= room) place = 'side';
        else if (ah - h0 >= room) place = 'below';
        else if (aw / ah > Sky.W / Sky.H) { scale = Sky.pickScale(aw - 2 * room, ah, dpr); place = 'side'; }
        else { scale = Sky.pickScale(aw, ah - room, dpr); place = 'below'; }
      }
      var w = Sky.W * scale / dpr, h = Sky.H * scale / dpr;
      var free = place === 'below' && room ? ah - room : ah;
      // Whole device pixels from the stage's corner, so a whole factor stays whole.
      var left = Math.max(0, Math.round((aw - w) / 2 * dpr) / dpr);
      var top = Math.max(0, Math.round((free - h) / 2 * dpr) / dpr);
      c.style.width = w + 'px';
      c.style.height = h + 'px';
      c.style.left = left + 'px';
      c.style.top = top + 'px';
      Sky.scale = scale;
      Sky.place = place;
      var pad = document.getElementById('touchpads');
      if (pad) pad.className = place;
      Sky.placeEntry();
    },

    toggleFullscreen: function() {
      if (document.fullscreenElement) document.exitFullscreen();
      else if (document.documentElement.requestFullscreen)
        document.documentElement.requestFullscreen().catch(function() {});
    },

    // ---- frames ----------------------------------------------------------

    // Frames go to the canvas at the browser's next paint: none while the
    // page is hidden, and at most one per paint.
    putFrame: function(at, w, h) {
      Sky.frame = [at, w, h];
      Sky.topUp();  // a frame's work is the longest the sound waits for this thread
      if (!Sky.drawQueued) {
        Sky.drawQueued = true;
        requestAnimationFrame(Sky.draw);
      }
    },

    draw: function() {
      Sky.drawQueued = false;
      var f = Sky.frame, c = Sky.canvas;
      if (!f || !c) return;
      if (c.width != f[1] || c.height != f[2]) { c.width = f[1]; c.height = f[2]; Sky.ctx2d = null; }
      if (!Sky.ctx2d) Sky.ctx2d = c.getContext('2d', { alpha: false });
      Sky.ctx2d.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, f[0], f[1] * f[2] * 4), f[1], f[2]), 0, 0);
      Sky.drawn++;
    },

    // ---- touch -----------------------------------------------------------

    onTouch: function(e) {
      if (e.target === Sky.entry) return;  // a tap on the name's field brings up the keyboard
      e.preventDefault();  // no scroll, zoom, swipe back or mouse events made up from it
      var t = null, phase;
      // One finger steers; one lifted where the stage did not see it is forgotten.
      if (e.type === 'touchstart' && Sky.touchId !== null) {
        var still = false;
        for (var n = 0; n < e.touches.length; ++n) still = still || e.touches[n].identifier === Sky.touchId;
        var fresh = false;
        for (var m = 0; m < e.changedTouches.length; ++m) fresh = fresh || e.changedTouches[m].identifier === Sky.touchId;
        if (!still || fresh) Sky.touchId = null;
      }
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var c = e.changedTouches[i];
        if (e.type === 'touchstart' ? Sky.touchId === null : c.identifier === Sky.touchId) { t = c; break; }
      }
      if (!t) return;
      if (e.type === 'touchstart') { Sky.touchId = t.identifier; phase = 0; }
      else if (e.type === 'touchmove') phase = 1;
      else { Sky.touchId = null; phase = 2; }
      var r = Sky.canvas.getBoundingClientRect();
      if (!r.width || !r.height || !Module._sky_web_touch || ABORT) return;
      Module._sky_web_touch(phase, Math.floor((t.clientX - r.left) * Sky.W / r.width),
                            Math.floor((t.clientY - r.top) * Sky.H / r.height));
    },

    setTouchAims: function(on) {
      Sky.touchAims = !!on;
      var pad = document.getElementById('touchpads');
      if (pad) pad.style.visibility = on ? 'visible' : 'hidden';
    },

    // ---- the name entry's text field ---------------------------------------

    showEntry: function(x, y, w, h, text, maxLen, settled) {
      var f = Sky.entry;
      if (!f) {
        f = Sky.entry = document.getElementById('entry');
        if (!f) return;
        f.addEventListener('input', Sky.entryInput);
        f.addEventListener('keydown', Sky.entryKey);
        f.form && f.form.addEventListener('submit', function(e) { e.preventDefault(); Sky.key(13); });
      }
      f.maxLength = maxLen;
      Sky.entryRect = [x, y, w, h];
      // The game takes one key a pass: only once it has taken them all is
      // its text the one to show.
      if (settled && f.value !== text) f.value = text;
      if (settled) Sky.entryText = text;
      if (f.style.display !== 'block') {
        f.style.display = 'block';
        Sky.placeEntry();
        f.focus({ preventScroll: true });
      }
    },

    hideEntry: function() {
      var f = Sky.entry;
      if (!f || f.style.display !== 'block') return;
      f.style.display = 'none';
      f.blur();
      if (Sky.canvas) Sky.canvas.focus({ preventScroll: true });
    },

    placeEntry: function() {
      var f = Sky.entry, r = Sky.entryRect, c = Sky.canvas;
      if (!f || !r || f.style.display !== 'block') return;
      var k = parseFloat(c.style.width) / Sky.W, cell = r[2] / Math.max(1, f.maxLength) * k;
      var size = Math.max(16, r[3] * k * 0.6);  // 16 px and up: no zoom on focus
      f.style.left = (parseFloat(c.style.left) + r[0] * k) + 'px';
      f.style.top = (parseFloat(c.style.top) + r[1] * k) + 'px';
      f.style.width = (r[2] * k + cell) + 'px';  // a cell more: a caret after the last letter needs no scroll
      f.style.height = (r[3] * k) + 'px';
      f.style.fontSize = size + 'px';
      // The field's own letters are hidden; its caret steps one of the
      // game's letter cells a character, so it stands where the game puts
      // the next letter, at any scale.
      var m = Sky.measure || (Sky.measure = document.createElement('canvas').getContext('2d'));
      m.font = size + 'px ' + getComputedStyle(f).fontFamily;
      f.style.letterSpacing = (cell - m.measureText('M').width) + 'px';
    },

    // What the field holds now, as keys for the game: backspaces back to
    // where it and the game's text part, then the new characters.
    entryInput: function() {
      var f = Sky.entry, was = Sky.entryText, now = f.value;
      var same = 0;
      while (same < was.length && same < now.length && was[same] === now[same]) ++same;
      for (var i = same; i < was.length; ++i) Sky.key(8);
      for (var j = same; j < now.length; ++j) Sky.key(now.charCodeAt(j) & 255);
      Sky.entryText = now;
    },

    entryKey: function(e) {
      if (e.key === 'Enter') { e.preventDefault(); Sky.key(13); }
      else if (e.key === 'Escape') { e.preventDefault(); Sky.key(27); }
      else if (e.key === 'Backspace' && Sky.entry.value === '') Sky.key(8);
    },

    // A key the page's own controls take rather than the game.
    keyForPage: function() {
      var a = document.activeElement;
      return !!a && /^(INPUT|BUTTON|A|TEXTAREA|SELECT)$/.test(a.tagName);
    },

    // ---- sound -----------------------------------------------------------

    audioContext: function(rate) {
      var ctx = Sky.audio;
      if (ctx && rate && ctx.sampleRate != rate && ctx.state !== 'running') {
        ctx.close();
        ctx = null;
      }
      if (!ctx) {
        var Ctx = window.AudioContext || window.webkitAudioContext;
        ctx = Sky.audio = new Ctx({ sampleRate: rate || 44100, latencyHint: 'interactive' });
        if (typeof ctx.resume !== 'function') Sky.audioFailed();
        if (ctx.state !== 'running') Sky.say('sound', 'Sound starts at the first tap or key.');
        ctx.onstatechange = function() {
          if (ctx.state !== 'running') return;
          Sky.unlocked = true;
          Sky.say('sound', null);
          if (Sky.effects) Sky.effects.grace = performance.now() + 1500;
          Sky.topUp();
        };
      }
      return ctx;
    },

    // Browsers start audio only in answer to the player.
    unlockAudio: function() {
      var ctx = Sky.audio;
      if (!ctx || ctx.state === 'running' || document.visibilityState === 'hidden') return;
      ctx.resume().then(function() { if (ctx.state !== 'running') Sky.audioFailed(); }, Sky.audioFailed);
    },

    audioFailed: function() {
      if (Sky.unlocked || Sky.said.audio) return;
      Sky.said.audio = true;
      Sky.say('sound', 'The browser did not let the page play sound; the game goes on without it.');
    },

    // Hidden: the sound stops at once (the game pauses itself), and starts
    // again when the page shows.
    visibility: function() {
      var ctx = Sky.audio;
      if (document.visibilityState === 'hidden') {
        Sky.hiddenAt = performance.now();
        Sky.drawnAtHiding = Sky.drawn;
        if (ctx && ctx.state === 'running')
          ctx.suspend().then(function() { Sky.suspendedAfter = performance.now() - Sky.hiddenAt; });
      } else {
        Sky.drawnWhileHidden = Sky.drawn - (Sky.drawnAtHiding || 0);
        if (ctx && Sky.unlocked) ctx.resume();
      }
    },

    // The worklet: plays the chunks it is sent ({pcm, first}), in order.
    // After every render quantum it reports the frames it has taken, the
    // quanta it found short (gaps), what it held before that quantum, and
    // what it held ahead of the last chunk marked `first` when that came, so
    // the page tops up as soon as the browser has drawn on the queue and
    // knows how long a chunk really waited.
    WORKLET: "class SkyOutput extends AudioWorkletProcessor {\n" +
      "  constructor(o) { super(); this.ch = o.processorOptions.channels; this.q = []; this.at = 0;\n" +
      "    this.held = 0; this.taken = 0; this.gaps = 0; this.ahead = 0; this.live = false;\n" +
      "    this.port.onmessage = (e) => { const m = e.data;\n" +
      "      if (m === null) { this.live = false; this.q = []; this.at = 0; this.held = 0; return; }\n" +
      "      if (m.first) this.ahead = this.held;\n" +
      "      this.q.push(m.pcm); this.held += m.pcm.length / this.ch; this.live = true; }; }\n" +
      "  process(inputs, outputs) {\n" +
      "    const out = outputs[0], n = out[0].length, ch = this.ch, before = this.held; let i = 0;\n" +
      "    while (i < n && this.q.length) {\n" +
      "      const c = this.q[0], frames = c.length / ch, m = Math.min(n - i, frames - this.at);\n" +
      "      for (let k = 0; k < out.length; ++k) {\n" +
      "        const d = out[k], s = Math.min(k, ch - 1);\n" +
      "        for (let j = 0; j < m; ++j) d[i + j] = c[(this.at + j) * ch + s] / 32768; }\n" +
      "      i += m; this.at += m;\n" +
      "      if (this.at >= frames) { this.q.shift(); this.at = 0; } }\n" +
      "    if (i < n) { for (const d of out) d.fill(0, i); if (this.live) ++this.gaps; }\n" +
      "    this.taken += i; this.held -= i;\n" +
      "    if (this.live) this.port.postMessage([this.taken, this.gaps, before, this.ahead, currentFrame + n]);\n" +
      "    return true; } }\n" +
      "registerProcessor('sky-output', SkyOutput);\n",

    openEffects: function(rate, channels) {
      var ctx = Sky.audioContext(rate);
      if (Sky.effects) Sky.closeEffects();
      var fx = Sky.effects = { channels: channels, node: null, port: null, running: false, posted: 0, taken: 0,
                               gaps: 0, target: Sky.FIRST_QUEUE, low: Infinity, since: 0, short: false, gapAt: -1e9, memory: Sky.GAP_MEMORY, mixedAt: -1e9, peaks: [], ahead: 0,
                               rate: ctx.sampleRate };
      if (ctx.audioWorklet && window.AudioWorkletNode) {
        var url = URL.createObjectURL(new Blob([Sky.WORKLET], { type: 'application/javascript' }));
        ctx.audioWorklet.addModule(url).then(function() {
          if (Sky.effects !== fx) return;
          fx.node = new AudioWorkletNode(ctx, 'sky-output', { numberOfInputs: 0, numberOfOutputs: 1,
            outputChannelCount: [channels], processorOptions: { channels: channels } });
          fx.port = fx.node.port;
          fx.port.onmessage = function(e) { var d = e.data; Sky.played(fx, d[0], d[1], d[2], d[3], d[4]); };
          if (fx.running) Sky.startEffects();
        }).catch(function(e) { console.error('skydroppers: no sound effects: ' + e); });
      } else {
        // No worklet (a page served without https from another machine):
        // the same queue, played by a ScriptProcessorNode on this thread.
        var node = ctx.createScriptProcessor(1024, 0, channels), queue = [], at = 0, held = 0, ahead = 0;
        fx.node = node;
        fx.port = { postMessage: function(m) {
          if (m === null) { queue = []; at = 0; held = 0; return; }
          if (m.first) ahead = held;
          queue.push(m.pcm);
          held += m.pcm.length / channels;
        } };
        node.onaudioprocess = function(ev) {
          var out = ev.outputBuffer, n = out.length, i = 0, before = held;
          while (i < n && queue.length) {
            var c = queue[0], frames = c.length / channels, m = Math.min(n - i, frames - at);
            for (var k = 0; k < channels; ++k) {
              var d = out.getChannelData(k);
              for (var j = 0; j < m; ++j) d[i + j] = c[(at + j) * channels + k] / 32768;
            }
            i += m; at += m;
            if (at >= frames) { queue.shift(); at = 0; }
          }
          for (var k2 = 0; k2 < channels; ++k2) out.getChannelData(k2).fill(0, i);
          held -= i;
          Sky.played(fx, fx.taken + i, fx.gaps + (i < n && fx.running ? 1 : 0), before - n + Sky.QUANTUM, ahead);
        };
      }
      return ctx.sampleRate;
    },

    startEffects: function() {
      var fx = Sky.effects;
      if (!fx) return;
      fx.running = true;
      if (!fx.node || fx.connected) return;
      fx.node.connect(Sky.audio.destination);
      fx.connected = true;
      fx.grace = performance.now() + 1500;
      Sky.topUp();
      if (!Sky.timer) Sky.timer = setInterval(Sky.topUp, 5);
    },

    stopEffects: function() {
      var fx = Sky.effects;
      if (!fx) return;
      fx.running = false;
      if (fx.port) fx.port.postMessage(null);
      fx.posted = fx.taken;
      if (fx.node && fx.connected) fx.node.disconnect();
      fx.connected = false;
    },

    closeEffects: function() {
      Sky.stopEffects();
      if (Sky.effects && Sky.effects.node) Sky.effects.node.onaudioprocess = null;
      Sky.effects = null;
    },

    // The queue's length follows what the browser and this thread need. A
    // run of quanta the worklet found short grows it by what they missed
    // and two chunks more. After each QUEUE_WINDOW ms without a gap it gives
    // back half of what the worklet never touched in that time (it always
    // held that much more than its next quantum), but only once GAP_MEMORY
    // ms have passed since the last gap (twice as long after each gap that
    // came within that time, half as long after one that came later). So it
    // settles just above the output's own bursts (the browser renders
    // several quanta at a time) on an idle machine, above what the longest
    // stalls of a slow one need, and comes back down once they end.
    played: function(fx, taken, gaps, before, ahead, clock) {
      var now = performance.now();
      fx.taken = taken;
      fx.clock = clock;
      fx.ahead = ahead;  // the frames the worklet held when it reported (shotLatency)
      if (gaps > fx.gaps) {
        // While the page starts, a gap says nothing of the queue.
        if (now >= (fx.grace || 0)) {
          if (!fx.short) {
            var again = now - fx.gapAt < fx.memory;
            fx.memory = again ? Math.min(Sky.LONGEST_MEMORY, 2 * fx.memory) : Math.max(Sky.GAP_MEMORY, fx.memory / 2);
            fx.target += 2 * Sky.CHUNK;
          }
          fx.target = Math.min(Sky.HIGHEST_QUEUE, fx.target + (gaps - fx.gaps) * Sky.QUANTUM);
          fx.gapAt = now;
        }
        fx.short = true;
        fx.gaps = gaps;
        fx.low = Infinity;
        fx.since = now;
      } else {
        fx.short = false;
        fx.low = Math.min(fx.low, before);
        if (now - fx.since >= Sky.QUEUE_WINDOW) {
          var spare = fx.low - Sky.QUANTUM;
          if (now - fx.gapAt >= fx.memory)
            fx.target = Math.max(Sky.LOWEST_QUEUE, fx.target - Math.round(spare / 2 / Sky.CHUNK) * Sky.CHUNK);
          fx.low = Infinity;
          fx.since = now;
        }
      }
      Sky.topUp();
    },

    // Mixes chunks until the worklet holds its queue's worth. Runs from the
    // worklet's reports, a timer, every wait of the program and every frame
    // it shows: while it runs frames back to back no report comes through,
    // so what the worklet has taken since its last one is read off the
    // context's clock.
    topUp: function() {
      var fx = Sky.effects, ctx = Sky.audio;
      if (!fx || !fx.running || !fx.port || !ctx || ctx.state !== 'running' || !Module._plug_web_render || ABORT) return;
      var ch = fx.channels, now = performance.now();
      var since = fx.clock === undefined ? 0 : Math.max(0, Math.round(ctx.currentTime * fx.rate) - fx.clock);
      var taken = Math.min(fx.posted, fx.taken + since);
      while (fx.posted - taken < fx.target) {
        // The chunk that takes in what the program started while the page
        // mixed nothing: the first one after a pause of a millisecond.
        var first = now - fx.mixedAt > 1;
        fx.mixedAt = now;
        var at = Module._plug_web_render(Sky.CHUNK) >> 1;
        if (!at) return;
        var chunk = HEAP16.slice(at, at + Sky.CHUNK * ch), peak = 0;
        for (var i = 0; i < chunk.length; ++i) { var v = chunk[i] < 0 ? -chunk[i] : chunk[i]; if (v > peak) peak = v; }
        fx.posted += Sky.CHUNK;
        fx.peaks.push([now, peak / 32768]);
        fx.port.postMessage({ pcm: chunk, first: first }, [chunk.buffer]);
      }
      while (fx.peaks.length && fx.peaks[0][0] < now - 1000) fx.peaks.shift();
    },

    // ---- music from recordings ---------------------------------------------

    // The recordings' bytes, fetched once each (the first piece comes with
    // the page), handed to the program, whose sound engine plays them as
    // streams through the same output as the effects.
    fetchMusic: function(id, url) {
      url = (Module.skyRenamed && Module.skyRenamed[url]) || url;
      var have = Module.skyFiles && Module.skyFiles[url];
      (have ? Promise.resolve(have) : fetch(url).then(function(r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.arrayBuffer();
      })).then(function(bytes) {
        if (ABORT) return;
        if (Module.skyFiles) Module.skyFiles[url] = bytes;
        var at = Module._sky_web_music_buffer(id, bytes.byteLength);
        if (!at) return;  // closed meanwhile
        HEAPU8.set(new Uint8Array(bytes), at);
        Module._sky_web_music_loaded(id);
      }).catch(function(e) {
        var why = e && e.message ? e.message : String(e);
        if (!Sky.said['music ' + url]) console.error('skydroppers: no music: ' + url + ' does not play (' + why + ')');
        Sky.said['music ' + url] = true;
        if (!ABORT) Module._sky_web_music_failed(id);
      });
    },

    // ---- hooks for tests and tools ----------------------------------------

    hooks: function() {
      var live = function() { return typeof Module.asm === 'object' && !!Module.calledRun; };
      var h = window.skydroppers = window.skydroppers || {};
      h.frames = function() { return live() ? Module._sky_web_presented() : 0; };
      h.drawn = function() { return Sky.drawn; };
      h.screen = function() {
        if (!live()) return null;
        var at = Module._sky_web_frame();
        if (!at) return null;
        var n = Module._sky_web_frame_width() * Module._sky_web_frame_height() * 4;
        return new Uint8Array(HEAPU8.buffer, at, n).slice();
      };
      h.screenBase64 = function() {
        var bytes = h.screen();
        return bytes ? btoa(Sky.saves.text(bytes)) : null;
      };
      h.frameHashes = function() {
        if (!live()) return [];
        var n = Module._sky_web_frame_hash_count(), at = Module._sky_web_frame_hashes() >> 2;
        return Array.from(HEAPU32.subarray(at, at + n));
      };
      h.audioPeak = function() {
        var fx = Sky.effects;
        if (!fx) return 0;
        var now = performance.now(), peak = 0;
        fx.peaks.forEach(function(p) { if (p[0] >= now - 1000 && p[1] > peak) peak = p[1]; });
        return peak;
      };
      // The loudest sample of the music mixed in the last quarter second (0..1).
      h.musicPeak = function() { return live() ? Module._sky_web_music_peak(0.25) : 0; };
      // The music kept out of the output (true) or let in again.
      h.muteMusic = function(on) { if (live()) Module._sky_web_music_mute(on ? 1 : 0); };
      // Seconds from a sound's start in the mixer to its leaving the page:
      // the worklet's queue when its chunk was sent, plus the output's delay.
      // What a sound started since the page's last top-up waits before it
      // leaves the page: it is mixed into the next top-up's first chunk,
      // which waits for the frames the worklet held when it came, then for
      // the output's own delay.
      h.shotLatency = function() {
        var fx = Sky.effects, ctx = Sky.audio;
        return fx && ctx ? fx.ahead / fx.rate + (ctx.outputLatency || ctx.baseLatency || 0) : null;
      };
      h.audioTarget = function() { var fx = Sky.effects; return fx ? fx.target / fx.rate : 0; };
      h.outputLatency = function() { var c = Sky.audio; return c ? c.outputLatency || c.baseLatency || 0 : 0; };
      h.audioGaps = function() { return Sky.effects ? Sky.effects.gaps : 0; };
      h.busySeconds = function() { return live() ? Module._sky_web_busy_seconds() : 0; };
      h.audioState = function() { return Sky.audio ? Sky.audio.state : 'none'; };
      // The rectangle (game pixels) the program's name entry types into.
      h.entryRect = function() { return Sky.entryRect || null; };
      h.fit = function() {
        var r = Sky.canvas.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height, scale: Sky.scale,
                 dpr: window.devicePixelRatio || 1, place: Sky.place };
      };
      // Milliseconds from the page's last hiding to its sound's stop.
      h.suspendedAfter = function() { return Sky.suspendedAfter === undefined ? null : Sky.suspendedAfter; };
      h.drawnWhileHidden = function() { return Sky.drawnWhileHidden === undefined ? null : Sky.drawnWhileHidden; };
      h.persistNow = function() { Sky.saves.persist(); };
      h.notices = function() { return Object.keys(Sky.notices).map(function(k) { return Sky.notices[k]; }); };
      // Saves' IndexedDB writes wait until released (in any order).
      h.holdSaves = function(on) {
        var held = Sky.saves.held;
        Sky.saves.held = on ? [] : null;
        return held ? held.length : 0;
      };
      h.releaseSave = function(i) { var w = Sky.saves.held && Sky.saves.held[i]; if (w) { Sky.saves.held[i] = null; w(); } };
      h.done = function() { return Sky.ended; };
    }
  },

  sky_page_put_frame: function(rgba, w, h) { Sky.putFrame(rgba, w, h); },
  sky_page_toggle_fullscreen: function() { Sky.toggleFullscreen(); },
  sky_page_fullscreen: function() { return document.fullscreenElement ? 1 : 0; },
  sky_page_scale: function() { return Math.max(1, Math.floor(Sky.scale)); },
  sky_page_has_focus: function() { return document.hasFocus() ? 1 : 0; },
  sky_page_set_title: function(title) { document.title = UTF8ToString(title); },
  sky_page_key_for_page: function() { return Sky.keyForPage() ? 1 : 0; },
  sky_page_set_touch_aims: function(on) { Sky.setTouchAims(on); },
  sky_page_show_entry: function(x, y, w, h, text, maxLen, settled) {
    Sky.showEntry(x, y, w, h, UTF8ToString(text), maxLen, settled);
  },
  sky_page_hide_entry: function() { Sky.hideEntry(); },
  // Before each wait of the program: the sound's queue is topped up.
  sky_page_yielding: function() { Sky.topUp(); },
  // A page may be reloaded or closed at any moment: it says so first with
  // these events, and the program saves what it keeps.
  sky_page_watch_suspend: function() {
    var suspend = function() { if (!ABORT && Module._sky_web_suspend) Module._sky_web_suspend(); };
    document.addEventListener('visibilitychange', function() {
      if (document.visibilityState === 'hidden') suspend();
    });
    window.addEventListener('pagehide', suspend);
  },
  sky_page_ended: function() { Sky.ended = true; },

  sky_audio_available: function() { return (window.AudioContext || window.webkitAudioContext) ? 1 : 0; },
  sky_audio_open: function(rate, channels) {
    try {
      return Sky.openEffects(rate, channels);
    } catch (e) {
      console.error('plug-web: no audio: ' + e);
      return 0;
    }
  },
  sky_audio_start: function() { Sky.startEffects(); },
  sky_audio_stop: function() { Sky.stopEffects(); },
  sky_audio_close: function() { Sky.closeEffects(); },

  sky_music_fetch: function(id, url) { Sky.fetchMusic(id, UTF8ToString(url)); },

  sky_saves_persist: function() { Sky.saves.persist(); }
};

autoAddDeps(SkyPageLibrary, '$Sky');
mergeInto(LibraryManager.library, SkyPageLibrary);
