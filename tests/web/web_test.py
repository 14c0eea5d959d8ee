#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The web build in headless Chromium, driven by selenium.

    web_test.py --www build-web/www --native build [--shots DIR] [--bench]

Serves the page on 127.0.0.1 (a free port), compares its screens with the
desktop build's (tests/web/reference_frames.cpp and the game's own
--screenshot), plays it with real key and mouse input, listens to what
reaches Web Audio, and checks that scores and settings survive a reload.
Prints one "check NAME: passed" or "check NAME: FAILED (why)" line per
check and ends with status 1 when any failed. --bench also prints the
sizes, the load time and the frame rate.
"""
import argparse
import array
import base64
import gzip
import http.server
import os
import shutil
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_phone  # noqa: E402

W, H = 480, 320
USER_DIR = '/home/web_user/.local/share/skydroppers'
SCORES = USER_DIR + '/Skydroppers Scores.dat'
SETTINGS = USER_DIR + '/settings.ini'

results = []


def check(name, ok, detail=''):
    results.append(ok)
    print('check %s: %s%s' % (name, 'passed' if ok else 'FAILED', (' (%s)' % detail) if detail else ''), flush=True)
    return ok


def read_bmp_rgb(path):
    """RGB bytes, top row first, of a 24-bit uncompressed BMP."""
    with open(path, 'rb') as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], 'little')
    w = int.from_bytes(data[18:22], 'little', signed=True)
    h = int.from_bytes(data[22:26], 'little', signed=True)
    bits = int.from_bytes(data[28:30], 'little')
    assert bits == 24, path
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        src = y if h < 0 else abs(h) - 1 - y
        row = data[offset + src * stride: offset + src * stride + w * 3]
        rows.append(bgr_to_rgb(row))
    return b''.join(rows)


def bgr_to_rgb(row):
    out = bytearray(len(row))
    out[0::3] = row[2::3]
    out[1::3] = row[1::3]
    out[2::3] = row[0::3]
    return bytes(out)


def rgba_to_rgb(rgba):
    out = bytearray(len(rgba) // 4 * 3)
    out[0::3] = rgba[0::4]
    out[1::3] = rgba[1::4]
    out[2::3] = rgba[2::4]
    return bytes(out)


def differing_pixels(a, b):
    n = 0
    first = None
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            n += 1
            if first is None:
                first = (i // 3 % W, i // 3 // W)
    return n, first


def save_png_of(rgb, path):
    """A plain PNG of the logical frame, for looking at."""
    import struct
    import zlib
    raw = b''.join(b'\x00' + rgb[y * W * 3:(y + 1) * W * 3] for y in range(H))

    def chunk(kind, body):
        c = struct.pack('>I', len(body)) + kind + body
        return c + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = lambda *a, **k: Quiet(*a, directory=folder, **k)
    httpd = socketserver.ThreadingTCPServer(('127.0.0.1', 0), handler)
    httpd.daemon_threads = True
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


class Page:
    def __init__(self, url, profile):
        opts = webdriver.ChromeOptions()
        for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=1100,900',
                  '--user-data-dir=' + profile, '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-default-apps', '--disable-sync'):
            opts.add_argument(a)
        opts.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        self.d = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=opts)
        self.url = url
        self.log = []

    def js(self, code, *args):
        return self.d.execute_script(code, *args)

    def open(self, query=''):
        self.d.get(self.url + query)

    def wait(self, code, timeout=20.0, step=0.05):
        end = time.time() + timeout
        while time.time() < end:
            try:
                v = self.js('return ' + code)
            except Exception:  # the page's code has not arrived yet
                v = None
            if v:
                return v
            time.sleep(step)
        return None

    def ready(self):
        return self.wait('window.skydroppers && window.skydroppers.frames() > 0')

    def screen(self):
        b = self.js('return skydroppers.screenBase64()')
        return rgba_to_rgb(base64.b64decode(b)) if b else None

    def settled(self, timeout=15.0):
        """The frame once two looks 0.4 s apart agree (the fades are done)."""
        end = time.time() + timeout
        last = self.screen()
        while time.time() < end:
            time.sleep(0.4)
            now = self.screen()
            if now == last:
                return now
            last = now
        return last

    def keys(self, *keys, gap=0.25):
        for k in keys:
            ActionChains(self.d).send_keys(k).perform()
            time.sleep(gap)

    def canvas_point(self, x, y):
        """Moves the real pointer over logical pixel (x, y) of the canvas."""
        c = self.d.find_element(By.ID, 'canvas')
        r = self.js('var r = arguments[0].getBoundingClientRect(); return [r.width, r.height];', c)
        sx, sy = r[0] / W, r[1] / H
        ActionChains(self.d).move_to_element_with_offset(c, int((x + 0.5) * sx - r[0] / 2),
                                                         int((y + 0.5) * sy - r[1] / 2)).perform()

    def click(self):
        ActionChains(self.d).click().perform()

    def console(self):
        out = self.d.get_log('browser')
        self.log += out
        return out

    def quit(self):
        self.d.quit()


def pixel(rgb, x, y):
    i = (y * W + x) * 3
    return tuple(rgb[i:i + 3])


def region(rgb, x0, y0, x1, y1):
    return b''.join(rgb[(y * W + x0) * 3:(y * W + x1) * 3] for y in range(y0, y1))


def run_native(args, native, work):
    env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy', SKY_MIDI_DRIVER='null',
               XDG_DATA_HOME=os.path.join(work, 'share'), SKY_DATA_DIR=os.path.join(native, 'data'))
    subprocess.run(args, cwd=work, env=env, check=True, stdout=subprocess.DEVNULL, timeout=300)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--www', required=True)
    ap.add_argument('--native', required=True)
    ap.add_argument('--shots', default='')
    ap.add_argument('--frames', type=int, default=300)
    ap.add_argument('--bench', action='store_true')
    ap.add_argument('--bench-only', action='store_true', help='the benchmark alone, no checks')
    ap.add_argument('--phone-only', action='store_true', help='only the phone, fit, sound, save and offline checks')
    a = ap.parse_args()
    native = os.path.abspath(a.native)
    work = tempfile.mkdtemp(prefix='sky-web-')
    shots = a.shots or os.path.join(work, 'shots')
    os.makedirs(shots, exist_ok=True)
    seed = 3

    # The desktop build's screens and frames.
    ref, native_hashes = {}, []
    native_run = (lambda *args: None) if a.bench_only or a.phone_only else run_native
    native_run([os.path.join(native, 'web_reference'), 'screens', work], native, work)
    native_run([os.path.join(native, 'web_reference'), 'frames', str(a.frames), str(seed),
                os.path.join(work, 'hashes.txt')], native, work)
    native_run([os.path.join(native, 'skydroppers'), '--autopilot', '--frames', '1', '--seed', str(seed),
                '--unpaced', '--screenshot', os.path.join(work, 'one.bmp')], native, work)
    if not a.bench_only and not a.phone_only:
        ref = {n: read_bmp_rgb(os.path.join(work, n + '.bmp')) for n in ('title', 'rules', 'scoring', 'one')}
        native_hashes = [int(l) for l in open(os.path.join(work, 'hashes.txt'))]

    httpd = serve(os.path.abspath(a.www))
    url = 'http://127.0.0.1:%d/' % httpd.server_address[1]
    page = Page(url, os.path.join(work, 'profile'))
    try:
        if not a.bench_only and not a.phone_only:
            play(page, ref, native_hashes, shots, seed, a)
        if not a.bench_only:
            web_phone.run(page, check, shots, serve, os.path.abspath(a.www), a.bench)
        if a.bench or a.bench_only:
            bench(page, a.www)
    finally:
        page.quit()
        httpd.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    failed = results.count(False)
    print('web: %d checks passed, %d failed' % (results.count(True), failed))
    return 1 if failed else 0


def compare_screen(name, got, want, shots):
    if got is None:
        return check(name, False, 'no frame')
    save_png_of(got, os.path.join(shots, 'web_' + name.replace(' ', '_') + '.png'))
    n, first = differing_pixels(got, want)
    return check(name + ' screen matches the desktop build', n == 0,
                 '%d pixels differ, the first at %s' % (n, first) if n else '')


# The page's output, chunk by chunk as the engine mixes it (the export's
# first call replaces it with the module's own function: wrapped again then).
CAPTURE = '''
  var take = Module._plug_web_render; window.skyCapture = [];
  var wrap = function(n) {
    var at = take(n);
    if (Module._plug_web_render !== wrap) { take = Module._plug_web_render; Module._plug_web_render = wrap; }
    if (at && window.skyCapture) window.skyCapture.push(HEAP16.slice(at >> 1, (at >> 1) + n * 2));
    return at;
  };
  Module._plug_web_render = wrap;'''
TAKE_CAPTURE = '''
  var parts = window.skyCapture || [], n = 0;
  window.skyCapture = null;
  parts.forEach(function(c) { n += c.length; });
  var all = new Int16Array(n), at = 0;
  parts.forEach(function(c) { all.set(c, at); at += c.length; });
  var u = new Uint8Array(all.buffer), s = '';
  for (var i = 0; i < u.length; i += 8192) s += String.fromCharCode.apply(null, u.subarray(i, i + 8192));
  return btoa(s);'''


def compare_title_music(page, www):
    """The title's first second of output against oggdec's decoding of its
    recording: from its first sample, at its level, without a gap."""
    got = array.array('h', base64.b64decode(page.js(TAKE_CAPTURE) or ''))
    want = array.array('h', subprocess.run(['oggdec', '-Q', '-R', '-b', '16', '-o', '-',
                                            os.path.join(www, 'music', 'open.ogg')],
                                           check=True, capture_output=True).stdout)
    # Silence the page sent before the music's first sound, in samples.
    late = next((i for i, v in enumerate(got) if v), len(got))
    lead = next((i for i, v in enumerate(want) if v), len(want))
    heard = got[late:late + 2 * 44100]
    apart = max((abs(x - y) for x, y in zip(heard, want[lead:])), default=None)
    return check('the title music leaves the page sample for sample as its recording decodes',
                 len(heard) >= 2 * 22050 and apart is not None and apart <= 2 and late < 2 * 44100,
                 '%d frames compared, at most %s apart, first sound after %d frames' %
                 (len(heard) // 2, apart, late // 2))


def play(page, ref, native_hashes, shots, seed, a):
    # ---- loading and the title menu -------------------------------------
    page.open()
    t = page.wait('(function(){var s = skydroppers.screen(); if (!s) return 0;'
                  ' var i = (70 * 480 + 200) * 4; return s[i] == 255 && s[i+1] == 255 && s[i+2] == 255'
                  ' ? performance.now() : 0;})()', timeout=30, step=0.02)
    check('title menu shows', bool(t), 'after %.0f ms' % t if t else 'never')
    print('web: the title menu showed %.0f ms after navigation (the game pauses 1000 ms at start-up)' % (t or -1))
    check('no audio before a gesture', page.js('return skydroppers.audioState()') != 'running' and
          page.js('return skydroppers.musicPeak()') == 0)
    compare_screen('title', page.settled(), ref['title'], shots)

    # ---- Rules, Scoring (keys as the reference presses them) ------------
    page.js(CAPTURE)
    page.keys(Keys.ARROW_DOWN)  # the first gesture: the audio starts
    time.sleep(1.0)
    peak = page.js('return skydroppers.musicPeak()')
    heard = page.js('return skydroppers.audioPeak()')
    check('music plays after the first key, through the effects\' output',
          page.js('return skydroppers.audioState()') == 'running' and peak > 0.01 and heard >= peak,
          'music peak %.3f, output peak %.3f' % (peak, heard))
    compare_title_music(page, a.www)
    page.keys(Keys.ENTER)
    compare_screen('rules', page.settled(), ref['rules'], shots)
    page.keys(Keys.ENTER)
    time.sleep(0.5)
    page.keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ENTER)
    compare_screen('scoring', page.settled(), ref['scoring'], shots)
    page.d.save_screenshot(os.path.join(shots, 'page_scoring.png'))

    # ---- a game ----------------------------------------------------------
    page.keys(Keys.ENTER)
    time.sleep(0.5)
    page.keys(Keys.ENTER)  # Play
    page.js('skydroppers.muteMusic(true)')  # the shots alone in the output
    time.sleep(1.5)
    s = page.screen()
    check('a game starts with four power missiles', pixel(s, 232, 301) == (0, 0, 0), str(pixel(s, 232, 301)))
    page.keys(' ')
    time.sleep(0.6)
    s = page.screen()
    check('Space fires a power missile', pixel(s, 232, 301) != (0, 0, 0), str(pixel(s, 232, 301)))
    page.canvas_point(40, 60)
    time.sleep(0.5)
    left = region(page.screen(), 180, 230, 300, 296)
    page.canvas_point(440, 60)
    page.click()
    time.sleep(0.6)
    s = page.screen()
    right = region(s, 180, 230, 300, 296)
    check('the pointer aims the cannon', left != right)
    check('a click fires a power missile', pixel(s, 232, 306) != (0, 0, 0), str(pixel(s, 232, 306)))
    save_png_of(s, os.path.join(shots, 'web_game.png'))
    time.sleep(1.0)
    peak = page.js('return skydroppers.audioPeak()')
    check('shots reach Web Audio', peak > 0.02, 'peak %.3f' % peak)
    page.js('skydroppers.muteMusic(false)')
    page.d.save_screenshot(os.path.join(shots, 'page_game.png'))

    page.keys(Keys.ESCAPE)
    time.sleep(0.8)
    d1 = page.screen()
    time.sleep(0.5)
    d2 = page.screen()
    save_png_of(d2, os.path.join(shots, 'web_quit_dialog.png'))
    check('Escape opens the quit dialog and holds the game', d1 == d2 and d1 != s)
    page.keys(Keys.ENTER)  # No
    time.sleep(0.8)
    g1 = page.screen()
    time.sleep(0.3)
    check('No resumes the game', g1 != page.screen())
    page.keys('p')
    time.sleep(0.6)
    p1 = page.screen()
    time.sleep(0.5)
    p2 = page.screen()
    save_png_of(p2, os.path.join(shots, 'web_paused.png'))
    check('P pauses the game', p1 == p2)
    page.keys('p')
    time.sleep(0.5)
    check('P again resumes it', p2 != page.screen())

    # ---- the autopilot, frame by frame against the desktop build ----------
    page.open('?autopilot&frames=1&seed=%d&unpaced' % seed)
    page.wait('skydroppers.done()', timeout=30)
    compare_screen('autopilot frame 1', page.screen(), ref['one'], shots)
    page.open('?autopilot&frames=%d&seed=%d&unpaced' % (a.frames, seed))
    done = page.wait('skydroppers.done()', timeout=60)
    hashes = page.js('return skydroppers.frameHashes()') or []
    web_hashes = hashes[-len(native_hashes):]
    first = next((i for i, (x, y) in enumerate(zip(web_hashes, native_hashes)) if x != y), None)
    same = bool(done) and len(web_hashes) == len(native_hashes) and first is None
    check('%d autopilot frames match the desktop build frame by frame' % len(native_hashes), same,
          'first differing frame %s of %d' % (None if first is None else first + 1, len(web_hashes)))

    # ---- a shared link's own parameters are not the program's options -----
    page.open('?fbclid=IwAR0share&utm_source=chat&utm_medium=link')
    shown = page.wait(web_phone.TITLE_SHOWS, timeout=15)
    check('a link with other parameters shows the title menu', bool(shown) and not page.js('return skydroppers.done()'))

    # ---- saves survive a reload -------------------------------------------
    # A table every score beats, so the name entry comes.
    table = ''.join('-1\r\nNobody %d\r\n' % i for i in range(1, 13))
    page.open()
    page.ready()
    web_phone.set_scores(page, table)
    page.wait('window.skySynced', timeout=10)
    page.open()
    page.ready()
    time.sleep(1.5)
    page.keys(Keys.ENTER, gap=1.5)  # Play
    page.keys('m', gap=1.0)  # sound off
    peak = page.js('return skydroppers.musicPeak()')
    check('M turns the music off', peak == 0, 'peak %.3f' % peak)
    page.keys(Keys.ESCAPE, gap=0.8)
    page.keys(Keys.ARROW_DOWN, Keys.ENTER, gap=0.8)  # Quit Game? Yes
    page.keys(Keys.ENTER, gap=0.8)  # High Score! Okay
    for ch in 'Webber':
        page.keys(ch, gap=0.15)
    page.keys(Keys.ENTER, gap=1.0)
    save_png_of(page.screen(), os.path.join(shots, 'web_table.png'))
    page.keys(Keys.ENTER, gap=0.8)  # the table; "Play Again?" stays unanswered
    ended = not page.js('return skydroppers.done()')
    show_console(page)
    page.open()  # a reload while the game still runs: the page saves as it goes
    page.ready()
    time.sleep(0.5)
    scores = page.js('try { return Module.FS.readFile(arguments[0], {encoding: "utf8"}); } catch (e) { return ""; }',
                     SCORES) or ''
    print('web: user folder ' + repr(page.js('try { return Module.FS.readdir(arguments[0]).join(" ") + " / " + Module.FS.stat(arguments[0] + "/settings.ini").mode; } catch (e) { return "errno " + e.errno; }', USER_DIR)))
    settings = page.js('try { return Module.FS.readFile(arguments[0], {encoding: "utf8"}); } catch (e) { return ""; }',
                       SETTINGS) or ''
    check('a high score entered survives a reload', bool(ended) and 'Webber' in scores.split('\r\n')[1:2],
          scores[:40].replace('\r\n', '|'))
    time.sleep(1.5)
    page.keys(Keys.ENTER, gap=1.5)  # Play, with sound off
    peak = max(page.js('return skydroppers.audioPeak()'), page.js('return skydroppers.musicPeak()'))
    check('sound off stays off after a reload', peak == 0, 'settings %r, peak %.3f' % (settings, peak))

    # ---- damaged files in IndexedDB get the defaults ----------------------
    r = page.js('try { Module.FS.writeFile(arguments[0], "\\x00\\xff garbage\\n[x");'
                'Module.FS.writeFile(arguments[1], "12x\\r\\n\\x01\\x02"); } catch (e) { return "errno " + e.errno; }'
                'window.skySynced = false; Module.FS.syncfs(false, function(){ window.skySynced = true; });'
                'return "";', SETTINGS, SCORES)
    if r:
        print('web: writing the damaged files: ' + r)
    page.wait('window.skySynced', timeout=10)
    page.open()
    t = page.wait('(function(){var s = skydroppers.screen(); if (!s) return 0;'
                  ' var i = (70 * 480 + 200) * 4; return s[i] == 255 && s[i+1] == 255 ? 1 : 0;})()', timeout=20)
    page.keys(Keys.ARROW_DOWN, gap=1.5)
    peak = page.js('return skydroppers.musicPeak()')
    check('damaged saved files give the defaults', bool(t) and peak > 0.01, 'music peak %.3f' % peak)
    show_console(page)


def show_console(page):
    for e in page.console():
        if 'skydroppers' in e['message'] or e['level'] == 'SEVERE':
            print('web: console: %s %s' % (e['level'], e['message'][:200]))


def bench(page, www):
    print('web: benchmark')
    sizes = {}
    for name in ('skydroppers.wasm', 'skydroppers.js', 'skydroppers.data', 'index.html'):
        raw = open(os.path.join(www, name), 'rb').read()
        sizes[name] = (len(raw), len(gzip.compress(raw, 9)))
    music = 0
    # Each piece once: the hashed copy the page fetches has the same bytes.
    for name in sorted(n for n in os.listdir(os.path.join(www, 'music')) if n.count('.') == 1):
        raw = open(os.path.join(www, 'music', name), 'rb').read()
        music += len(gzip.compress(raw, 9))
        print('web: size music/%s %d bytes' % (name, len(raw)))
    for name, (raw, gz) in sizes.items():
        print('web: size %s %d bytes, %d gzip' % (name, raw, gz))
    core = sum(gz for _, gz in sizes.values())
    print('web: size without music %d bytes gzip (limit 700 kB); music %d bytes gzip (limit 1.5 MB)' % (core, music))
    loads = []
    for _ in range(5):
        page.open()
        t = page.wait('(function(){var s = skydroppers.screen(); if (!s) return 0;'
                      ' var i = (70 * 480 + 200) * 4; return s[i] == 255 && s[i+1] == 255 && s[i+2] == 255'
                      ' ? performance.now() : 0;})()', timeout=30, step=0.01)
        first = page.js('return performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd')
        loads.append((t, first))
    print('web: title menu after %s ms (page ready after %s ms)' %
          (', '.join('%.0f' % l[0] for l in loads), ', '.join('%.0f' % l[1] for l in loads)))
    page.open('?autopilot&frames=100000&seed=3')
    page.ready()
    time.sleep(1.0)
    rates = []
    f0, b0, t0 = page.js('return [skydroppers.frames(), skydroppers.busySeconds(), performance.now()]')
    start = (f0, b0, t0)
    for _ in range(20):
        time.sleep(1.0)
        f1, b1, t1 = page.js('return [skydroppers.frames(), skydroppers.busySeconds(), performance.now()]')
        rates.append((f1 - f0) / ((t1 - t0) / 1000))
        f0, b0, t0 = f1, b1, t1
    busy_ms = (b0 - start[1]) * 1000 / max(1, f0 - start[0])
    print('web: autopilot %.2f fps median over 20 s (min %.2f, max %.2f); main thread %.2f ms per frame' %
          (statistics.median(rates), min(rates), max(rates), busy_ms))


if __name__ == '__main__':
    sys.exit(main())
