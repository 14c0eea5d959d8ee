# SPDX-License-Identifier: Zlib
"""The web page on phones and in any window, its sound thread, its saves and
its offline copy: checks for tests/web/web_test.py, through DevTools'
device, touch, CPU and network emulation."""
import os
import statistics
import time

from selenium.webdriver.common.keys import Keys

W, H = 480, 320
USER_DIR = '/home/web_user/.local/share/skydroppers'
SCORES = USER_DIR + '/Skydroppers Scores.dat'
EVERYONE_BEATS = ''.join('-1\r\nNobody %d\r\n' % i for i in range(1, 13))
TITLE_SHOWS = ('(function(){var s = skydroppers.screen(); if (!s) return 0;'
               ' var i = (70 * 480 + 200) * 4; return s[i] == 255 && s[i+1] == 255 && s[i+2] == 255 ? 1 : 0;})()')


def cdp(page, cmd, **args):
    return page.d.execute_cdp_cmd(cmd, args)


def device(page, w, h, dpr, touch):
    cdp(page, 'Emulation.setDeviceMetricsOverride', width=w, height=h, deviceScaleFactor=dpr, mobile=touch)
    cdp(page, 'Emulation.setTouchEmulationEnabled', enabled=touch, maxTouchPoints=5 if touch else 1)


def plain_device(page):
    cdp(page, 'Emulation.clearDeviceMetricsOverride')
    cdp(page, 'Emulation.setTouchEmulationEnabled', enabled=False)


def fresh(page, query=''):
    page.open(query)
    page.wait(TITLE_SHOWS, timeout=30)


def css_point(page, x, y):
    """CSS pixels in the viewport of logical pixel (x, y)."""
    f = page.js('return skydroppers.fit()')
    return f['left'] + (x + 0.5) * f['width'] / W, f['top'] + (y + 0.5) * f['height'] / H


def touch(page, kind, x=None, y=None):
    points = [] if x is None else [{'x': x, 'y': y, 'id': 1}]
    cdp(page, 'Input.dispatchTouchEvent', type=kind, touchPoints=points)


def tap_css(page, x, y, hold=0.08, after=0.5):
    touch(page, 'touchStart', x, y)
    time.sleep(hold)
    touch(page, 'touchEnd')
    time.sleep(after)


def tap(page, x, y, after=0.6):
    tap_css(page, *css_point(page, x, y), after=after)


def tap_element(page, element_id, after=0.6):
    r = page.js('var r = document.getElementById(arguments[0]).getBoundingClientRect();'
                'return [r.left + r.width / 2, r.top + r.height / 2];', element_id)
    tap_css(page, r[0], r[1], after=after)


def rect(page, element_id):
    return page.js('var e = document.getElementById(arguments[0]); if (!e || !e.offsetParent) return null;'
                   'var r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];', element_id)


def overlap(a, b):
    return a and b and a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def pixel(rgb, x, y):
    i = (y * W + x) * 3
    return tuple(rgb[i:i + 3])


def region(rgb, x0, y0, x1, y1):
    return b''.join(rgb[(y * W + x0) * 3:(y * W + x1) * 3] for y in range(y0, y1))


def set_scores(page, table):
    """The stored table, for the next load: this page saves nothing more."""
    page.js('Module._sky_web_suspend = function() {};'
            'Object.keys(localStorage).forEach(function(k) { localStorage.removeItem(k); });'
            'Module.FS.writeFile(arguments[0], arguments[1]); window.skySynced = false;'
            'Module.FS.syncfs(false, function(){ window.skySynced = true; });', SCORES, table)
    page.wait('window.skySynced', timeout=10)


def read_file(page, path):
    return page.js('try { return Module.FS.readFile(arguments[0], {encoding: "utf8"}); } catch (e) { return ""; }',
                   path) or ''


# ---- fit --------------------------------------------------------------------

# (name, CSS width, height, device pixel ratio, touch)
VIEWPORTS = [
    ('laptop 1280x657', 1280, 657, 1, False),
    ('laptop 1280x657 at 1.25', 1280, 657, 1.25, False),
    ('phone portrait 390x844 at 3', 390, 844, 3, True),
    ('phone landscape 844x390 at 3', 844, 390, 3, True),
    ('narrow 360x640 at 2', 360, 640, 2, True),
    ('smallest 320x568 at 2', 320, 568, 2, True),
    ('tablet 768x1024 at 2', 768, 1024, 2, True),
    ('square window 600x600 at 1', 600, 600, 1, False),
]


def fit_checks(page, shots):
    measured = []
    for name, w, h, dpr, is_touch in VIEWPORTS:
        device(page, w, h, dpr, is_touch)
        fresh(page)
        time.sleep(0.3)
        f = page.js('return skydroppers.fit()')
        bar = rect(page, 'bar')
        stage = rect(page, 'stage')
        canvas = [f['left'], f['top'], f['left'] + f['width'], f['top'] + f['height']]
        inside_w = max(0, min(canvas[2], w) - max(canvas[0], 0))
        inside_h = max(0, min(canvas[3], h) - max(canvas[1], 0))
        off = round((f['width'] * f['height'] - inside_w * inside_h) * dpr * dpr)
        sw, sh = stage[2] - stage[0], stage[3] - stage[1]
        fill = max(f['width'] / sw, f['height'] / sh)
        whole = abs(f['scale'] - round(f['scale'])) < 1e-9
        pads = [rect(page, b) for b in ('power', 'pause', 'quit')] if is_touch else []
        problems = []
        if off:
            problems.append('%d device pixels off-screen' % off)
        if overlap(canvas, bar):
            problems.append('over the bar')
        if fill < 0.85:
            problems.append('fills %.0f%%' % (100 * fill))
        if is_touch and not all(p and p[2] - p[0] >= 48 and p[3] - p[1] >= 48 and not overlap(p, canvas) and
                                p[0] >= 0 and p[2] <= w and p[3] <= sh for p in pads):
            problems.append('touch buttons %s' % pads)
        measured.append((name, fill, off, f['scale']))
        print('web: fit %s: scale %.3f device px (%s), canvas %.1fx%.1f CSS px at %.1f,%.1f, fills %.1f%% of the '
              'limiting side, %d device pixels off-screen' % (name, f['scale'], 'whole' if whole else 'not whole',
                                                              f['width'], f['height'], f['left'], f['top'],
                                                              100 * fill, off))
        check('fit %s' % name, not problems, ', '.join(problems))
        if name.startswith('phone') or name.startswith('laptop 1280x657 at'):
            page.d.save_screenshot(os.path.join(shots, 'page_%s.png' % name.split()[0 if name.startswith('laptop') else 1]))
    # Rotation: the same page re-fits.
    device(page, 390, 844, 3, True)
    before = page.js('return skydroppers.fit()')
    device(page, 844, 390, 3, True)
    time.sleep(0.3)
    after = page.js('return skydroppers.fit()')
    check('rotation re-fits', before['width'] != after['width'] and after['top'] + after['height'] <= 390 - 32 + 0.5,
          '%r then %r' % (before, after))
    plain_device(page)
    return measured


# ---- touch play, phone landscape, from the title to the name entry --------------

def caret_offset(page):
    """CSS pixels from the name field's caret (after its text) to the game's
    next letter cell."""
    return page.js(
        'var f = document.getElementById("entry"), cs = getComputedStyle(f), r = f.getBoundingClientRect();'
        'var m = document.createElement("canvas").getContext("2d"); m.font = cs.font; m.letterSpacing = cs.letterSpacing;'
        'var caret = r.left + f.clientLeft + parseFloat(cs.paddingLeft) + m.measureText(f.value).width - f.scrollLeft;'
        'var g = skydroppers.entryRect(), fit = skydroppers.fit(), cell = g[2] / f.maxLength;'
        'return caret - (fit.left + (g[0] + f.value.length * cell) * fit.width / 480);')


def touch_game(page, shots):
    device(page, 844, 390, 3, True)
    fresh(page)
    set_scores(page, EVERYONE_BEATS)
    fresh(page)
    time.sleep(1.2)
    check('the page says when sound starts', any('first tap or key' in n for n in page.js('return skydroppers.notices()')))
    page.d.save_screenshot(os.path.join(shots, 'page_phone_title.png'))
    tap(page, 60, 116, after=1.0)  # Rules
    rules = page.screen()
    tap(page, 240, 160, after=0.8)  # any tap leaves it
    check('a tap opens Rules and another leaves it', rules != page.screen() and
          pixel(page.screen(), 200, 70) == (255, 255, 255))
    check('a tap unlocks the sound', page.js('return skydroppers.audioState()') == 'running' and
          not any('first tap' in n for n in page.js('return skydroppers.notices()')))
    tap(page, 40, 80, after=1.5)  # Play
    s = page.screen()
    check('a tap on Play starts a game with four power missiles', pixel(s, 232, 301) == (0, 0, 0),
          str(pixel(s, 232, 301)))
    check('the touch buttons show in a game', page.js('return getComputedStyle(document.getElementById("touchpads"))'
                                                      '.visibility') == 'visible')
    x0, y0 = css_point(page, 40, 60)
    x1, y1 = css_point(page, 440, 60)
    touch(page, 'touchStart', x0, y0)
    time.sleep(0.3)
    left = region(page.screen(), 190, 180, 290, 228)
    for i in range(1, 11):
        touch(page, 'touchMove', x0 + (x1 - x0) * i / 10, y0)
        time.sleep(0.03)
    time.sleep(0.3)
    s = page.screen()
    touch(page, 'touchEnd')
    check('a finger drags the aim', left != region(s, 190, 180, 290, 228))
    tap(page, 300, 40, after=0.8)
    s = page.screen()
    check('a tap on the playfield spends no power missile', pixel(s, 232, 301) == (0, 0, 0), str(pixel(s, 232, 301)))
    page.d.save_screenshot(os.path.join(shots, 'page_phone_game.png'))
    tap_element(page, 'power', after=0.8)
    s = page.screen()
    check('the power-missile button fires one', pixel(s, 232, 301) != (0, 0, 0), str(pixel(s, 232, 301)))
    tap_element(page, 'pause', after=0.6)
    p1 = page.screen()
    time.sleep(0.5)
    check('the pause button pauses', p1 == page.screen())
    tap(page, 240, 160, after=0.6)
    check('a tap goes on', p1 != page.screen())
    tap_element(page, 'quit', after=0.8)  # Quit Game? No / Yes
    tap(page, 40, 116, after=1.0)  # Yes
    tap(page, 40, 80, after=1.0)  # High Score! Okay
    entry = rect(page, 'entry')
    focused = page.js('return document.activeElement && document.activeElement.id')
    check('the name entry brings up a text field over the bar', bool(entry) and focused == 'entry', str(entry))
    field = page.d.find_element('id', 'entry')
    page.js('document.getElementById("entry").blur()')
    tap_element(page, 'entry', after=0.3)
    check('a tap on the field gives it the keys again',
          page.js('return document.activeElement && document.activeElement.id') == 'entry')
    for ch in 'Tap':
        field.send_keys(ch)
        time.sleep(0.15)
    field.send_keys(Keys.BACKSPACE)
    time.sleep(0.2)
    field.send_keys('pa')
    time.sleep(0.6)
    page.d.save_screenshot(os.path.join(shots, 'page_phone_name_entry.png'))
    check('the field and the game hold the same text', field.get_attribute('value') == 'Tapa',
          field.get_attribute('value'))
    # The field's caret stands where the game puts the next letter, at
    # either of the phone's scales.
    offsets = []
    for w, h in ((844, 390), (390, 844)):
        device(page, w, h, 3, True)
        time.sleep(0.4)
        offsets.append(caret_offset(page))
    page.d.save_screenshot(os.path.join(shots, 'page_portrait_name_entry.png'))
    device(page, 844, 390, 3, True)
    time.sleep(0.4)
    check('the field\'s caret stands at the game\'s next letter', all(abs(o) < 1 for o in offsets),
          'off by %s CSS px' % ', '.join('%.2f' % o for o in offsets))
    field.send_keys(Keys.ENTER)  # the keyboard's Done
    time.sleep(1.0)
    stored = read_file(page, SCORES).split('\r\n')
    check('a name typed in the field is in the stored table', stored[1:2] == ['Tapa'], repr(stored[:4]))
    check('the field goes once the name is in', rect(page, 'entry') is None)
    tap(page, 240, 160, after=1.0)  # the table
    tap(page, 40, 80, after=1.5)  # Play Again? Yes
    s = page.screen()
    check('a tap on Yes starts the next game', pixel(s, 232, 301) == (0, 0, 0) and
          page.js('return skydroppers.frames()') > 0)
    scroll = page.js('return [window.scrollX, window.scrollY, visualViewport.scale]')
    check('no scroll or zoom on the page', scroll == [0, 0, 1], str(scroll))
    plain_device(page)


# ---- keyboard: Tab reaches the page's controls -------------------------------

def keyboard_checks(page):
    fresh(page)
    page.d.find_element('id', 'canvas').click()
    order = []
    for _ in range(4):
        page.keys(Keys.TAB, gap=0.1)
        order.append(page.js('return document.activeElement.id || document.activeElement.tagName'))
    check('Tab reaches the page\'s buttons and links', 'fullscreen' in order and 'sound' in order and 'A' in order,
          ' '.join(order))
    page.d.find_element('id', 'canvas').click()  # on the title's empty sky
    time.sleep(0.3)
    before = page.screen()
    page.keys(Keys.ARROW_DOWN, gap=0.5)
    focused = page.js('return document.activeElement.id')
    check('the canvas keeps the arrow keys', focused == 'canvas' and page.js('return window.scrollY') == 0 and
          before != page.screen(), 'focus on %r' % focused)


# ---- sound: latency, hidden page, CPU throttling --------------------------------

def sound_checks(page, bench):
    fresh(page)
    page.keys(Keys.ENTER, gap=1.5)  # the first key unlocks the sound and plays
    lat = []
    for _ in range(20):
        time.sleep(0.34)  # a shot every tenth frame
        lat.append(page.js('return skydroppers.shotLatency()') or 1)
    lat_ms = [1000 * v for v in lat]
    out = 1000 * page.js('return skydroppers.outputLatency()')
    median = statistics.median(lat_ms)
    print('web: shot to sound %.1f ms median, %.1f ms worst of 20 shots (the page\'s queue %.1f ms median, the '
          'browser\'s output latency %.1f ms)' % (median, max(lat_ms), median - out, out))
    check('shot to sound at most 40 ms (median of 20 shots)', median <= 40, '%.1f ms' % median)
    home = page.d.current_window_handle
    page.d.switch_to.new_window('tab')
    time.sleep(1.2)
    page.d.switch_to.window(home)
    state_hidden = page.js('return skydroppers.suspendedAfter()')
    drawn_hidden = page.js('return skydroppers.drawnWhileHidden()')
    time.sleep(0.5)
    state_back = page.js('return skydroppers.audioState()')
    check('a hidden page stops its sound within 100 ms', state_hidden is not None and state_hidden <= 100,
          'after %s ms' % state_hidden)
    check('nothing is drawn while hidden', drawn_hidden == 0, '%s frames' % drawn_hidden)
    check('the sound comes back when the page shows', state_back == 'running', state_back)
    for handle in page.d.window_handles:
        if handle != home:
            page.d.switch_to.window(handle)
            page.d.close()
    page.d.switch_to.window(home)
    page.keys('p', gap=0.5)  # the game paused itself while hidden
    rates = (1, 4, 6) if bench else (1, 6)
    for rate in rates:
        cdp(page, 'Emulation.setCPUThrottlingRate', rate=rate)
        # A window with gaps grows the queue: it settles again, and a second
        # window tells whether the grown queue holds.
        for window in (1, 2):
            settled = settle(page)
            g0, f0, t0 = page.js('return [skydroppers.audioGaps(), skydroppers.frames(), performance.now()]')
            time.sleep(4.0)
            g1, f1, t1 = page.js('return [skydroppers.audioGaps(), skydroppers.frames(), performance.now()]')
            queue = 1000 * page.js('return skydroppers.audioTarget()')
            print('web: CPU throttled %dx, window %d: %.1f frames/s, %d audio gaps in 4 s after %.1f s to settle, '
                  'queue %.1f ms' % (rate, window, (f1 - f0) / ((t1 - t0) / 1000), g1 - g0, settled, queue))
            if g1 == g0:
                break
        # A gap is a render quantum (128 frames) the worklet found short.
        if rate in (1, 6) or bench:
            check('no gap in the sound in 4 s at %dx' % rate, g1 - g0 == 0, '%d gaps' % (g1 - g0))
    cdp(page, 'Emulation.setCPUThrottlingRate', rate=1)


def settle(page, calm=3.0, longest=15.0):
    """Seconds until the sound's queue has gone `calm` seconds without a gap
    (it grows at each one), at most `longest`."""
    start = last = time.time()
    gaps = page.js('return skydroppers.audioGaps()')
    while time.time() - last < calm and time.time() - start < longest:
        time.sleep(0.25)
        now = page.js('return skydroppers.audioGaps()')
        if now != gaps:
            gaps, last = now, time.time()
    return time.time() - start


# ---- saves --------------------------------------------------------------------

JOURNAL_FILE = USER_DIR + '/journal-check.txt'
# Which of the two saves' IndexedDB writes complete before the page closes.
COMPLETION_ORDERS = [(), (0,), (1,), (0, 1), (1, 0)]


def journal_checks(page):
    for order in COMPLETION_ORDERS:
        fresh(page)
        page.js('skydroppers.holdSaves(true);'
                'Module.FS.writeFile(arguments[0], "save A"); skydroppers.persistNow();'
                'Module.FS.writeFile(arguments[0], "save B"); skydroppers.persistNow();', JOURNAL_FILE)
        for i in order:
            page.js('skydroppers.releaseSave(arguments[0])', i)
        time.sleep(0.4)
        fresh(page)
        got = read_file(page, JOURNAL_FILE)
        check('saves A, B, writes completed %s, closed: B is read' % (list(order) or 'none'), got == 'save B', got)


# (name, the record put in IndexedDB beside the page's own files, which it
# rewrites at every close)
DAMAGED_RECORDS = [
    ('a timestamp that is no date', '{timestamp: "yesterday", mode: 33206, contents: new Uint8Array([49])}'),
    ('no contents', '{timestamp: new Date(), mode: 33206}'),
    ('no record at all', '"garbage"'),
]


def damaged_record_checks(page):
    for name, record in DAMAGED_RECORDS:
        fresh(page)
        page.js('var path = arguments[0]; var r = indexedDB.open(arguments[1]);'
                'r.onsuccess = function() { var tx = r.result.transaction(["FILE_DATA"], "readwrite");'
                ' tx.objectStore("FILE_DATA").put(' + record + ', path);'
                ' tx.oncomplete = function() { window.skyDamaged = true; r.result.close(); }; };'
                'window.skyDamaged = false;', USER_DIR + '/damaged.dat', USER_DIR.rsplit('/', 1)[0])
        page.wait('window.skyDamaged', timeout=10)
        page.open()
        shown = page.wait(TITLE_SHOWS, timeout=20)
        notices = page.js('return skydroppers.notices()') or []
        check('a damaged IndexedDB record (%s) is left out with one line' % name,
              bool(shown) and sum('damaged' in n for n in notices) == 1, '%r' % notices)


# (name, a script run before the page's own that takes its storage away)
REFUSED_STORAGE = [
    ('IndexedDB refuses to open', 'IDBFactory.prototype.open = function() {'
                                  ' throw new DOMException("The user denied permission", "SecurityError"); };'),
    ('no IndexedDB at all', 'Object.defineProperty(window, "indexedDB", { value: undefined });'),
]


def refused_storage_checks(page):
    for name, script in REFUSED_STORAGE:
        added = cdp(page, 'Page.addScriptToEvaluateOnNewDocument', source=script)
        try:
            page.open()
            shown = page.wait(TITLE_SHOWS, timeout=20)
            time.sleep(0.5)
            page.js('skydroppers.persistNow(); skydroppers.persistNow();')  # saves that go nowhere
            time.sleep(0.5)
            notices = page.js('return skydroppers.notices()') or []
        finally:
            cdp(page, 'Page.removeScriptToEvaluateOnNewDocument', identifier=added['identifier'])
        check('storage refused (%s): the game starts and the page says once that scores will not be kept' % name,
              bool(shown) and sum('scores will not be kept' in n for n in notices) == 1, '%r' % notices)


def two_tabs(page):
    """Tab A enters ALPHA, then tab B (open all the while) enters BRAVO."""
    fresh(page)
    set_scores(page, EVERYONE_BEATS)
    fresh(page)
    a = page.d.current_window_handle
    page.d.switch_to.new_window('tab')
    b = page.d.current_window_handle
    fresh(page)

    def enter(name):
        time.sleep(1.0)
        page.keys(Keys.ENTER, gap=1.5)  # Play
        page.keys(Keys.ESCAPE, gap=0.8)
        page.keys(Keys.ARROW_DOWN, Keys.ENTER, gap=0.8)  # Quit Game? Yes
        page.keys(Keys.ENTER, gap=0.8)  # High Score! Okay
        page.keys(*name, gap=0.15)
        page.keys(Keys.ENTER, gap=1.0)
    page.d.switch_to.window(a)
    enter('Alpha')
    page.d.switch_to.window(b)
    enter('Bravo')
    time.sleep(0.5)
    names_b = read_file(page, SCORES).split('\r\n')[1::2]
    page.d.close()
    page.d.switch_to.window(a)
    time.sleep(0.5)
    names_a = read_file(page, SCORES).split('\r\n')[1::2]
    fresh(page)
    stored = read_file(page, SCORES).split('\r\n')[1::2]
    check('two tabs saving in turn keep both entries', 'Alpha' in stored and 'Bravo' in stored, repr(stored[:4]))
    check('the other tab takes the merged table', 'Alpha' in names_a and 'Bravo' in names_a and 'Alpha' in names_b,
          '%r / %r' % (names_a[:3], names_b[:3]))


# ---- offline --------------------------------------------------------------------

def offline_check(page, serve, www):
    httpd = serve(www)
    url = 'http://127.0.0.1:%d/' % httpd.server_address[1]
    page.d.get(url)
    page.wait(TITLE_SHOWS, timeout=30)
    controlled = page.wait('navigator.serviceWorker.controller !== null', timeout=15)
    if not controlled:
        page.d.get(url)
        controlled = page.wait('navigator.serviceWorker.controller !== null', timeout=15)
    page.wait('caches.keys().then(function(k){ window.skyCaches = k.length; }) && window.skyCaches', timeout=10)
    httpd.shutdown()
    httpd.server_close()
    page.d.get(url)
    shown = page.wait(TITLE_SHOWS, timeout=30)
    check('an offline reload plays from the service worker', bool(controlled) and bool(shown),
          'controlled %s, title %s' % (controlled, shown))


# ---- the loader's own messages ------------------------------------------------

def loader_checks(page, serve, www):
    """From a file, and with each of the program's files missing or cut."""
    import json
    import re
    import shutil
    import tempfile
    page.d.get('file://' + os.path.join(www, 'index.html'))
    text = page.wait('document.getElementById("message").textContent', timeout=10) or ''
    check('opened from a file, the page names scripts/web.sh', 'web server' in text and 'scripts/web.sh' in text, text)
    page_text = open(os.path.join(www, 'index.html')).read()
    files = json.loads(re.search(r'<script id="files" type="application/json">(.*?)</script>', page_text, re.S).group(1))
    for kind, damage in (('wasm', 'missing'), ('data', 'cut')):
        name = files[kind][0]
        folder = tempfile.mkdtemp(prefix='sky-www-')
        shutil.copytree(www, os.path.join(folder, 'www'))
        broken = os.path.join(folder, 'www', name)
        if damage == 'missing':
            os.remove(broken)
        else:
            with open(broken, 'r+b') as f:
                f.truncate(1000)
        httpd = serve(os.path.join(folder, 'www'))
        page.d.get('http://127.0.0.1:%d/' % httpd.server_address[1])
        text = page.wait('document.getElementById("message").textContent', timeout=20) or ''
        httpd.shutdown()
        httpd.server_close()
        shutil.rmtree(folder, ignore_errors=True)
        check('a %s %s is named in a plain message' % (damage, name.split('.')[-1]), name in text, text)


def run(page, check_, shots, serve, www, bench=False):
    global check
    check = check_
    started = time.time()
    touch_game(page, shots)
    fit_checks(page, shots)
    keyboard_checks(page)
    sound_checks(page, bench)
    journal_checks(page)
    damaged_record_checks(page)
    refused_storage_checks(page)
    two_tabs(page)
    offline_check(page, serve, www)
    loader_checks(page, serve, www)
    print('web: the phone, fit, sound, save and offline checks took %.0f s' % (time.time() - started))
