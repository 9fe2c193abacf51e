// The player page's controls, loaded before the player's program. A recording opens from a file chosen or
// dropped on the page, from the page's address (?script=ADDRESS, of the page's own site) or from a
// link that carries it (#rec=DATA: the script in raw DEFLATE, then base64url without padding, never
// sent anywhere). It plays at the film's pace (?step=MS a line, as brenix-replay --movie-step) times
// the speed; the position bar and the keys seek, which runs the recording again from its start unseen.
// The address may ask for &at=N (open paused at the picture after line N), &speed=, &loop=1,
// &autoplay=0 (the first picture stays, a poster, until played) and &embed=1 (the screen as wide as
// the frame the page is in, taking no keys until clicked).
(function () {
  var controls = document.getElementById('controls');
  var said = document.getElementById('help');
  var bar = document.getElementById('bar');
  var canvas = document.getElementById('screen');
  var asked = new URLSearchParams(window.location.search);
  // The largest recording the player takes, in bytes and in lines: the page's memory stays within some
  // 64 MB, and opening one blocks it for less than half a second.
  var MOST_BYTES = 4000000;
  var MOST_LINES = 100000;
  var NOTHING = -1, ANOTHER = -2;
  var SPEEDS = [0.25, 0.5, 1, 1.5, 2, 4, 8];

  // The player takes no input of the PC's: no key row, no keyboard, no pointer pad, no keys' help.
  ['keyrow', 'keyboard', 'pad', 'trackpad', 'pointerkeys', 'about', 'phonekeys'].forEach(function (id) {
    var gone = document.getElementById(id);
    if (gone) gone.remove();
  });
  canvas.setAttribute('tabindex', '-1');
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-roledescription', 'recording');
  canvas.setAttribute('aria-label', 'The recording\'s screen');
  canvas.removeAttribute('aria-describedby');
  canvas.style.cursor = 'default';
  // What the player says, read out as it changes.
  said.setAttribute('role', 'status');
  said.setAttribute('aria-live', 'polite');
  function say(text) { said.textContent = text; }
  // Said before the recording given is opened: why it is no script.
  var opening = false;
  Module.brenixPlayerSays = function (text) {
    text = text.replace(/\n+$/, '');
    if (!opening) return say(text);
    opening = false;
    say(givenFromLink ? 'The link\'s recording is damaged: it is not a script: ' + text : text);
  };

  // An address's choice the player cannot take is said, with what it does instead.
  var refusedChoices = [];
  function choice(name, fits, meaning, instead) {
    var value = asked.get(name);
    if (value === null || fits(value)) return value;
    refusedChoices.push('Brenix: the address asks for ' + name + '=' + value + ', but ' + name + ' takes ' +
                        meaning + ': ' + instead + '.');
    return null;
  }
  function either(a, b) { return function (value) { return value === a || value === b; }; }
  var embed = choice('embed', either('0', '1'), '0 or 1', 'the player is shown as a page') === '1';
  var style = document.createElement('style');
  style.textContent =
    '#position { display: flex; align-items: center; gap: 6px; width: 100%; }' +
    '#position input { flex: 1; min-width: 120px; }' +
    '#where { font-variant-numeric: tabular-nums; white-space: nowrap; }' +
    '#shortcuts { margin: 0; color: #aaa; }' +
    '#screenbox:focus-within #screen { outline: none; }' +
    '#help { display: block !important; }' +
    '#bar select { font: inherit; min-height: 24px; background: #222; color: #ddd; border: 1px solid #666; }' +
    '#bar a { color: #aaf; }' +
    '.embed #screen { width: 100vw !important; height: auto !important; max-height: 100vh; }' +
    '.embed #screenbox { left: 0 !important; top: 0 !important; }' +
    '.embed #shortcuts, .embed #fill, .embed #back { display: none; }' +
    '.embed { justify-content: flex-start; overflow: auto; }';
  document.head.appendChild(style);
  if (embed) document.body.classList.add('embed');

  function element(tag, properties) {
    var made = document.createElement(tag);
    Object.keys(properties || {}).forEach(function (key) { made[key] = properties[key]; });
    return made;
  }
  function button(label, action, parent) {
    var made = element('button', { type: 'button', textContent: label });
    made.addEventListener('click', action);
    (parent || controls).appendChild(made);
    return made;
  }

  // Where the film is: the bar, the line and the film's time.
  var position = element('div', { id: 'position' });
  var slider = element('input', { type: 'range', min: '0', max: '0', step: '1', value: '0', disabled: true });
  slider.setAttribute('aria-label', 'Position in the recording');
  var where = element('span', { id: 'where', textContent: 'No recording' });
  position.appendChild(slider);
  position.appendChild(where);
  bar.insertBefore(position, bar.firstChild);

  var chooser = element('input', { type: 'file', accept: '.txt,text/plain', hidden: true });
  chooser.addEventListener('change', function () { openFile(chooser.files[0]); chooser.value = ''; });
  controls.appendChild(chooser);
  var first = controls.firstChild;
  function before(made) { controls.insertBefore(made, first); return made; }
  before(button('Open a recording', function () { chooser.click(); }));
  var pause = before(button('Pause', function () { setPlaying(!playing); }));
  pause.setAttribute('aria-pressed', 'false');
  before(button('Step', stepOnce));
  before(button('Restart', function () { seek(0); setPlaying(true); }));
  var loopButton = before(button('Loop', function () { setLoop(!loop); }));
  var speedChoice = element('select', { id: 'speed' });
  speedChoice.setAttribute('aria-label', 'Speed');
  SPEEDS.forEach(function (times) { speedChoice.appendChild(element('option', { value: String(times), textContent: times + 'x' })); });
  speedChoice.addEventListener('change', function () { setSpeed(+speedChoice.value); });
  before(speedChoice);
  var back = element('a', { id: 'back', href: 'brenix.html', textContent: 'Back to Brenix' });
  controls.appendChild(back);
  var shortcuts = element('p', { id: 'shortcuts' });
  shortcuts.textContent = 'Keys: Space plays and pauses, . steps one line, Left and Right go a second back and on, ' +
                          'Home and End go to the start and the end, f shows the player full screen.';
  bar.appendChild(shortcuts);

  // The film's pace: milliseconds a line, whole, from 10 to 60000, as brenix-replay takes them.
  var step = choice('step', function (value) { return /^[0-9]{1,5}$/.test(value) && +value >= 10 && +value <= 60000; },
                    'whole milliseconds from 10 to 60000', 'each line takes 100 ms');
  var stepMs = step !== null ? +step : 100;
  Module.brenixStepMs = stepMs;

  // An embedded player shows the recording's first picture, a poster, until played.
  var autoplay = choice('autoplay', either('0', '1'), '0 or 1',
                        embed ? 'the first picture waits to be played' : 'the recording plays when opened');
  var playing = autoplay === null ? !embed : autoplay === '1';
  var speed = 1;
  var loop = choice('loop', either('0', '1'), '0 or 1', 'the recording plays once') === '1';
  var steps = 0;
  var wanted = NOTHING;
  var startAtLine = choice('at', function (value) { return /^[0-9]{1,9}$/.test(value); }, 'a line number',
                           'the recording opens at its start');
  if (startAtLine !== null) startAtLine = +startAtLine;
  if (startAtLine !== null) playing = false;
  var recording = null; // { name, numbers (the line of each input line), lastLine }
  var at = 0;           // the picture on show: the one after `at` input lines
  var heading = 0;      // the picture the film is at, or the one a seek runs to
  var ended = false;
  var turn = null;      // the program's wait for the next picture: { resolve, due }
  var turnTimer = 0;
  var afterEnd = null;  // the program's wait once the film is over
  var seekAsked = 0;    // when the last seek was asked, for the figure Module.brenixSeekMs
  var engaged = !embed; // an embedded player takes keys only once clicked

  function setPlaying(on) {
    playing = on;
    pause.textContent = on ? 'Pause' : 'Play';
    pause.setAttribute('aria-pressed', on ? 'false' : 'true');
    if (on && ended) seek(0);
    poke();
  }
  function setLoop(on) {
    loop = on;
    loopButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (on && ended && playing) seek(0);
  }
  function setSpeed(times) {
    speed = SPEEDS.indexOf(times) >= 0 ? times : 1;
    speedChoice.value = String(speed);
    poke();
  }
  setPlaying(playing);
  setLoop(loop);
  var speedAsked = choice('speed', function (value) { return SPEEDS.indexOf(+value) >= 0 && value.trim() !== ''; },
                          'one of ' + SPEEDS.join(', '), 'the recording plays at 1x');
  setSpeed(speedAsked !== null ? +speedAsked : 1);
  refusedChoices.forEach(function (said) { Module.brenixNote(said, true); });

  function stepOnce() {
    if (playing) setPlaying(false);
    else if (!ended) { steps++; poke(); }
  }
  function pictures() { return recording ? recording.numbers.length : 0; }
  function clamp(index) { return Math.max(0, Math.min(pictures(), index)); }
  // The picture after line `line` of the script: the one after every input line up to it.
  function pictureAfterLine(line) {
    var numbers = recording.numbers, count = 0;
    while (count < numbers.length && numbers[count] <= line) ++count;
    return count;
  }
  function seek(index) {
    if (!recording) return;
    index = clamp(index);
    if (index === heading && (!ended || index === pictures()) && wanted === NOTHING) return;
    wanted = heading = index;
    seekAsked = performance.now();
    showWhere(index);
    poke();
  }
  function clock(ms) {
    var tenths = Math.floor(ms / 100);
    var seconds = Math.floor(tenths / 10);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0') + '.' + tenths % 10;
  }
  function showWhere(index) {
    if (!recording) return;
    slider.max = String(pictures());
    slider.value = String(index);
    var line = index > 0 ? recording.numbers[index - 1] : 0;
    var text = 'Line ' + line + ' of ' + recording.lastLine + ' · ' + clock(index * stepMs) + ' / ' +
               clock(pictures() * stepMs);
    where.textContent = text;
    slider.setAttribute('aria-valuetext', text);
  }
  slider.addEventListener('input', function () { seek(+slider.value); });

  // Resolves the program's waits that are due: a seek or another recording first, then the picture's
  // time while playing, or a step.
  function poke() {
    clearTimeout(turnTimer);
    if (afterEnd && wanted !== NOTHING) {
      var resume = afterEnd;
      afterEnd = null;
      ended = false;
      var next = wanted;
      wanted = NOTHING;
      if (next >= 0) say(playing ? 'Playing ' + recording.name + '.' : 'Paused: ' + recording.name + '.');
      resume(next);
      return;
    }
    if (!turn) return;
    var left = turn.due - performance.now();
    if (wanted === NOTHING && !(steps > 0 && !playing) && !(playing && left <= 0)) {
      if (playing) turnTimer = setTimeout(poke, left);
      return;
    }
    if (wanted === NOTHING && !playing) steps--;
    var done = turn.resolve;
    turn = null;
    done();
  }
  Module.brenixPlayerTurn = function (ms) {
    // A moment for the page's events while a run goes on long between pictures.
    if (ms < 0) return new Promise(function (resolve) { setTimeout(resolve, 0); });
    return new Promise(function (resolve) {
      turn = { resolve: resolve, due: performance.now() + ms / speed };
      poke();
    });
  };
  Module.brenixPlayerWanted = function () {
    var asking = wanted;
    if (asking !== ANOTHER) wanted = NOTHING;
    return asking;
  };
  // Each seek runs the recording's logins again, and their password hashing would take most of its
  // time: the hashes of one recording's run are kept, by a digest of what was hashed, and given again
  // to its later runs (a hash of the same password, which the runs never show), until another opens.
  var hashes = new Map();
  function keepHashes() {
    var argon2 = window.hashwasm;
    if (!argon2 || argon2.brenixKept || !window.crypto || !crypto.subtle) return;
    function digest(parts) {
      var text = JSON.stringify(parts, function (key, value) {
        return value instanceof Uint8Array ? Array.from(value) : value;
      });
      return crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)).then(function (sum) {
        return Array.from(new Uint8Array(sum)).join('.');
      });
    }
    function kept(parts, work) {
      return digest(parts).then(function (key) {
        if (!hashes.has(key)) hashes.set(key, work());
        return hashes.get(key);
      });
    }
    var hash = argon2.argon2id, verify = argon2.argon2Verify;
    argon2.argon2id = function (asked) {
      return kept(['hash', asked.password, asked.iterations, asked.memorySize, asked.hashLength],
                  function () { return hash(asked); });
    };
    argon2.argon2Verify = function (asked) {
      return kept(['verify', asked.password, asked.hash], function () { return verify(asked); });
    };
    argon2.brenixKept = true;
  }
  // The hashing loads when a run first needs it.
  var loadHashing = Module.brenixHashing;
  if (loadHashing) {
    Module.brenixHashing = function () {
      return Promise.resolve(loadHashing.apply(this, arguments)).then(function (ready) {
        keepHashes();
        return ready;
      });
    };
  }
  Module.brenixPlayerOpened = function (name) {
    opening = false;
    hashes.clear();
    keepHashes();
    recording = { name: name, numbers: givenInputLines, lastLine: givenLines };
    slider.disabled = false;
    ended = false;
    at = heading = 0;
    if (startAtLine !== null) {
      wanted = heading = pictureAfterLine(startAtLine);
      startAtLine = null;
      seekAsked = performance.now();
    }
    showWhere(wanted >= 0 ? wanted : 0);
    say(playing ? 'Playing ' + name + '.' : 'Paused: ' + name + '. Play (or Space) plays it.');
  };
  Module.brenixPlayerAt = function (index) {
    at = index;
    if (wanted === NOTHING && index > heading) heading = index;
    if (seekAsked && wanted === NOTHING) {
      Module.brenixSeekMs = performance.now() - seekAsked;
      seekAsked = 0;
    }
    if (wanted === NOTHING) showWhere(index);
    Module.brenixPicturesShown = (Module.brenixPicturesShown || 0) + 1;
  };
  Module.brenixPlayerEnded = function (count) {
    at = heading = count;
    ended = true;
    if (wanted === NOTHING) showWhere(count);
    return new Promise(function (resolve) {
      afterEnd = resolve;
      poke();
      // Looping, the last picture stays a second of the film before the film starts again.
      setTimeout(function () {
        if (loop && playing && afterEnd === resolve && wanted === NOTHING) seek(0);
      }, 1000 / speed);
    });
  };

  // A recording offered: played now, or as soon as the program asks for one; the one playing makes way.
  var pending = null;
  var waiting = null; // resolves the program's wait for a script
  var opened = false;
  var givenFromLink = false; // whether the recording the program has came from a link
  var givenLines = 0;        // and its number of lines
  var givenInputLines = []; // and the numbers of its lines that give input, as the program reads them
  function linesOf(bytes) {
    var lines = new TextDecoder().decode(bytes).split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    givenInputLines = [];
    lines.forEach(function (line, i) {
      var command = /^[ \t]*([^ \t\r]*)/.exec(line)[1];
      if (/^(type|key|mouse|polls)$/.test(command)) givenInputLines.push(i + 1);
    });
    return lines.length;
  }
  function offer(name, bytes, fromLink) {
    opened = true;
    pending = { name: name, bytes: bytes, fromLink: !!fromLink };
    if (waiting) {
      var give = waiting;
      waiting = null;
      var ready = pending;
      pending = null;
      givenFromLink = ready.fromLink;
      givenLines = linesOf(ready.bytes);
      opening = true;
      give(ready);
      return;
    }
    wanted = ANOTHER;
    poke();
  }
  function megabytes(bytes) { return (bytes / 1e6).toFixed(1) + ' MB'; }
  function tooLarge(name, bytes) {
    say('The recording ' + name + ' is ' + megabytes(bytes) + ' (' + bytes + ' bytes): the player plays ' +
        'recordings of at most 4 MB. Replay it with brenix-replay, or open another.');
  }
  // A recording within the sizes the player takes is played; one beyond them is refused with its size.
  function accept(name, bytes, fromLink) {
    if (bytes.length > MOST_BYTES) return tooLarge(name, bytes.length);
    var lines = 0;
    for (var at = bytes.indexOf(10); at >= 0; at = bytes.indexOf(10, at + 1)) ++lines;
    if (lines > MOST_LINES) {
      return say('The recording ' + name + ' has ' + lines + ' lines: the player plays recordings of at most ' +
                 MOST_LINES + ' lines. Replay it with brenix-replay, or open another.');
    }
    offer(name, bytes, fromLink);
  }
  function openFile(file) {
    if (!file) return;
    if (file.size > MOST_BYTES) return tooLarge(file.name, file.size);
    file.arrayBuffer().then(function (bytes) { accept(file.name, new Uint8Array(bytes)); }, function (error) {
      say('The recording ' + file.name + ' cannot be read: ' + error.message);
    });
  }
  document.addEventListener('dragover', function (event) { event.preventDefault(); });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    openFile(event.dataTransfer.files[0]);
  });

  // The bytes of a response, refused past the most the player takes, whatever its length says.
  function readAtMost(response, name) {
    var reader = response.body.getReader(), parts = [], total = 0;
    return (function more() {
      return reader.read().then(function (chunk) {
        if (chunk.done) {
          var bytes = new Uint8Array(total), offset = 0;
          parts.forEach(function (part) { bytes.set(part, offset); offset += part.length; });
          return bytes;
        }
        total += chunk.value.length;
        if (total > MOST_BYTES) {
          reader.cancel();
          throw { tooLarge: true };
        }
        parts.push(chunk.value);
        return more();
      });
    })();
  }

  // A link's recording: base64url (no padding), then raw DEFLATE, then UTF-8 text; each fault named.
  function damaged(why) { say('The link\'s recording is damaged: ' + why + '. Open the recording as a file instead.'); }
  function openLink(data) {
    if (!/^[A-Za-z0-9_-]*$/.test(data) || data.length % 4 === 1) {
      return damaged('it is not base64url text (only A to Z, a to z, 0 to 9, - and _, without =)');
    }
    var binary = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
    var packed = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) packed[i] = binary.charCodeAt(i);
    if (typeof DecompressionStream !== 'function') {
      return say('This browser cannot unpack a link\'s recording: open the recording as a file instead.');
    }
    var unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    readAtMost(new Response(unpacked), 'link').then(function (bytes) {
      try {
        new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      } catch (error) {
        return damaged('it is not a script (its text is not UTF-8)');
      }
      accept('the link\'s recording', bytes, true);
    }, function (error) {
      if (error && error.tooLarge) {
        return say('The link\'s recording is over 4 MB unpacked: the player plays recordings of at most 4 MB. ' +
                   'Open another.');
      }
      damaged('it is not DEFLATE data (RFC 1951), or it is cut short');
    });
  }

  function openAddress(address) {
    var from;
    try {
      from = new URL(address, window.location.href);
    } catch (error) {
      return say('The recording\'s address ' + address + ' is not a URL: open a recording instead.');
    }
    if (from.origin !== window.location.origin) {
      return say('The recording ' + address + ' is not on this site: only its own recordings play here.');
    }
    say('Fetching ' + address + '…');
    fetch(from).then(function (response) {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      var length = +response.headers.get('content-length');
      if (length > MOST_BYTES) throw { tooLarge: length };
      return readAtMost(response, address);
    }).then(function (bytes) { accept(address, bytes); }, function (error) {
      if (error && error.tooLarge) {
        return error.tooLarge === true ? say('The recording ' + address + ' is over 4 MB: the player plays ' +
                                             'recordings of at most 4 MB. Replay it with brenix-replay, or open another.')
                                       : tooLarge(address, error.tooLarge);
      }
      say('The recording ' + address + ' cannot be fetched: ' + error.message);
    });
  }

  // The next recording to play, placed in the program's memory (its name at `namePlace`, its bytes'
  // count at `sizePlace`; each in malloc's memory, for the program to free): a promise of its bytes.
  // The page's copy is wiped.
  var fromAddress = true;
  Module.brenixNextScript = function (namePlace, sizePlace) {
    return nextScript().then(function (script) {
      /* global HEAPU8, HEAP32, HEAPU32, allocateUTF8, _malloc, FS */
      HEAPU32[namePlace >> 2] = allocateUTF8(script.name);
      var bytes = script.bytes;
      var held = _malloc(bytes.length + 1);
      HEAPU8.set(bytes, held);
      bytes.fill(0);
      HEAP32[sizePlace >> 2] = bytes.length;
      return held;
    });
  };
  // The folder of a run that is over, and what the run wrote there (its accounts, its snaps): a seek
  // makes a run a click, and memory would fill with them.
  Module.brenixPlayerRemoveFolder = function (path) {
    try {
      FS.chdir('/');
      FS.readdir(path).forEach(function (entry) {
        if (entry !== '.' && entry !== '..') FS.unlink(path + '/' + entry);
      });
      FS.rmdir(path);
    } catch (error) {
      console.warn('brenix: the player left ' + path + ' in memory', error);
    }
  };
  function nextScript() {
    return new Promise(function (resolve) {
      if (pending) {
        var ready = pending;
        pending = null;
        wanted = NOTHING;
        givenFromLink = ready.fromLink;
        givenLines = linesOf(ready.bytes);
        opening = true;
        return resolve(ready);
      }
      waiting = resolve;
      if (!fromAddress) return;
      fromAddress = false;
      var link = /^#rec=(.*)$/.exec(window.location.hash);
      var address = asked.get('script');
      if (link) openLink(link[1]);
      else if (address !== null) openAddress(address);
      if (!link && address === null && !opened) say('Open a recording (a replay script), or drop one on the page.');
    });
  };
  // Another link pasted into the address bar plays too.
  window.addEventListener('hashchange', function () {
    var link = /^#rec=(.*)$/.exec(window.location.hash);
    if (link) openLink(link[1]);
  });

  // The keys: only where no control of the page takes them, and in an embed once it is clicked.
  document.addEventListener('pointerdown', function () { engaged = true; }, true);
  function toggleFullScreen() {
    var page = document.documentElement;
    var full = document.fullscreenElement || document.webkitFullscreenElement;
    if (full) (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    else if (page.requestFullscreen || page.webkitRequestFullscreen) {
      (page.requestFullscreen || page.webkitRequestFullscreen).call(page);
    }
  }
  document.addEventListener('keydown', function (event) {
    if (!engaged || event.ctrlKey || event.altKey || event.metaKey) return;
    var target = event.target;
    var control = target && target.closest && target.closest('button, select, a, input[type=file]');
    var second = Math.max(1, Math.round(1000 / stepMs));
    var acts = {
      ' ': function () { setPlaying(!playing); },
      '.': stepOnce,
      'ArrowLeft': function () { seek(at - second); },
      'ArrowRight': function () { seek(at + second); },
      'Home': function () { seek(0); },
      'End': function () { seek(pictures()); },
      'f': toggleFullScreen,
    };
    var act = acts[event.key];
    if (!act || (control && (event.key === ' ' || event.key === 'Enter'))) return;
    if (control && target.tagName === 'SELECT' && event.key.indexOf('Arrow') === 0) return;
    event.preventDefault();
    act();
  });
})();
