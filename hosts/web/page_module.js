// The page's Module (after page_input.js): how the program's files load and what the page says when
// they do not, the service worker that keeps them, and the page's callbacks that the program calls
// (hosts/web/bridge/page_bridge.js lists them).
/* global bar, cannotStart, canvas, context, controls, fitCanvas, focusTyping, httpStatus, image */
/* global mustBeServed, notes, openedAsFile, pad, pageFiles, screenBox, speech, statusLine, stopped, text */
/* global textPane, trackpadButton, whyNotLoaded, _malloc, _free, HEAPU8, HEAPU32 */
/* exported Module */
var audio = null;

// Once the program waits for its first key, the page has the files it needs first: a service worker
// keeps them and those of the recording page and the player for the next visit, offline too, and a
// newer build's worker may take over (its files are used at the next load).
function keepForOffline() {
  if (!('serviceWorker' in navigator) || openedAsFile) return;
  navigator.serviceWorker.register('service-worker.js').then(function (registration) {
    function takeOver(worker) { if (worker) worker.postMessage('take-over'); }
    function whenInstalled(worker) {
      if (!worker) return;
      worker.addEventListener('statechange', function () { if (worker.state === 'installed') takeOver(worker); });
    }
    takeOver(registration.waiting);
    whenInstalled(registration.installing);
    registration.addEventListener('updatefound', function () { whenInstalled(registration.installing); });
  }).catch(function (error) { console.warn('brenix: the page cannot be kept for offline use', error); });
}

// The password hashing (argon2.umd.min.js) is needed first when a password is checked or made: it
// loads once the program waits for its first key and the page is idle, or when the program asks for
// it, whichever comes first. Where it does not load, the page says so and the program waits.
var hashing = null;
function loadHashing() {
  if (!hashing) hashing = new Promise(function (resolve) {
    var name = 'argon2.umd.min.js';
    var script = document.createElement('script');
    script.src = name;
    script.onload = function () { if (window.hashwasm) resolve(true); else cannotStart(name, 'it could not be run'); };
    script.onerror = function () { whyNotLoaded(name); };
    document.body.appendChild(script);
  });
  return hashing;
}

// What the page needs only later, fetched once the page is idle after it has shown the program: the
// tab's icon (the browser would fetch it before the program), the password hashing (the player checks
// no password: it asks for none) and the service worker.
var idle = false;
function whenIdle(hashes) {
  if (idle) return;
  idle = true;
  Module.brenixIdleAt = performance.timeOrigin + performance.now(); // for the measures of the first visit
  (window.requestIdleCallback || setTimeout)(function () {
    var icon = document.createElement('link');
    icon.rel = 'icon';
    icon.href = 'icon-32.png';
    icon.sizes = '32x32';
    document.head.appendChild(icon);
    if (hashes !== false) loadHashing();
    keepForOffline();
  });
}

var Module = {
  brenixHashing: loadHashing,
  brenixIdle: whenIdle,
  locateFile: function (path, prefix) {
    pageFiles[path.split('.').pop()] = path;
    return prefix + path;
  },
  // The program's WebAssembly, loaded as emscripten would, but a failure named on the page.
  instantiateWasm: function (imports, receive) {
    var name = pageFiles.wasm;
    fetch(name, { credentials: 'same-origin' }).then(function (response) {
      if (!response.ok) return cannotStart(name, httpStatus(response));
      var streamed = typeof WebAssembly.instantiateStreaming === 'function'
        ? WebAssembly.instantiateStreaming(response.clone(), imports) : Promise.reject(null);
      return streamed.catch(function () {
        return response.arrayBuffer().then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
      }).then(function (made) { receive(made.instance, made.module); }, function (error) {
        cannotStart(name, 'it could not be run: ' + (error && error.message || error));
      });
    }, function () { cannotStart(name, 'no answer from the site', true); });
    return {};
  },
  brenixShowFrame: function (rgba) {
    image.data.set(rgba);
    context.putImageData(image, 0, 0);
  },
  brenixShowGraphics: function (on) {
    statusLine.style.display = 'none';
    screenBox.style.display = on ? 'block' : 'none';
    bar.style.display = on ? 'flex' : 'none';
    textPane.style.display = on ? 'none' : 'flex';
    fitCanvas();
    if (on) { text.textContent = ''; canvas.focus({ preventScroll: true }); }
  },
  brenixTerminal: function (utf8) { text.textContent += utf8; },
  // The lines of the screen's text that changed, read out in turn; the log keeps the last few.
  brenixSpeak: function (lines) {
    var said = document.createElement('div');
    lines.forEach(function (line) {
      var row = document.createElement('div');
      row.textContent = line;
      said.appendChild(row);
    });
    speech.appendChild(said);
    while (speech.childElementCount > 20) speech.removeChild(speech.firstElementChild);
  },
  // A control of the program's outside the screen: a button that asks `question` (where there is
  // one) before `action`.
  brenixAddControl: function (label, question, action) {
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.addEventListener('click', function () {
      if (question && !window.confirm(question)) return;
      button.disabled = true;
      Promise.resolve(action()).finally(function () { button.disabled = false; focusTyping(); });
    });
    controls.appendChild(button);
    fitCanvas();
    return button;
  },
  // Recording runs the program again from its start, as a replay starts, in the recording page
  // (record.html, loaded only when used); its passwords go into the recording only when the
  // address asks for them (?record=with-secrets). Stopping it offers the script as a download.
  brenixOfferRecording: function (recording) {
    var record = Module.brenixAddControl(recording ? 'Stop recording' : 'Record', null, function () {
      if (recording) {
        recording = false;
        Module._BrenixStopRecording();
        record.textContent = 'Record again';
        record.setAttribute('aria-pressed', 'false');
        return;
      }
      if (!window.confirm('Start Brenix again from its start and record what you do there? Stop the ' +
                          'recording to save it as a replay script.')) return;
      var address = new URL('record.html', window.location.href);
      var asked = new URLSearchParams(window.location.search).get('record');
      if (asked) address.searchParams.set('record', asked);
      window.location.href = address.href;
    });
    record.setAttribute('aria-pressed', recording ? 'true' : 'false');
  },
  // A note, said and shown below the screen, a line of its own: each for some seconds (the same
  // note again shows again for as long, once), the last few at a time; one that `stays` stays.
  brenixNote: function (note, stays) {
    Module.brenixSpeak([note]);
    var line = Array.from(notes.children).find(function (shown) { return shown.textContent === note; });
    if (!line) {
      line = document.createElement('div');
      line.textContent = note;
      notes.appendChild(line);
    }
    clearTimeout(line.brenixTimer);
    if (stays) line.className = 'stays';
    if (line.className !== 'stays') {
      line.brenixTimer = setTimeout(function () { line.remove(); fitCanvas(); }, 8000);
      var passing = notes.querySelectorAll('div:not(.stays)');
      for (var i = 0; i < passing.length - 4; ++i) passing[i].remove();
    }
    fitCanvas();
  },
  // Picture saves the frame on show, pointer included, as a 640 x 480 16-colour PNG, as the window
  // writes and names its pictures; Copy puts the screen's text, read from its pixels, on the clipboard.
  brenixOfferPictureAndCopy: function () {
    Module.brenixAddControl('Picture', null, function () {
      return new Promise(function (resolve) {
        var size = _malloc(4);
        var at = Module._BrenixPicturePng(size);
        var bytes = HEAPU8.slice(at, at + HEAPU32[size >> 2]);
        _free(size);
        (function (png) {
          var now = new Date();
          var two = function (n) { return String(n).padStart(2, '0'); };
          var link = document.createElement('a');
          link.href = URL.createObjectURL(png);
          link.download = 'brenix-' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) + '-' +
                          two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds()) + '.png';
          document.body.appendChild(link);
          link.click();
          link.remove();
          setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
          resolve();
        })(new Blob([bytes], { type: 'image/png' }));
      });
    });
    Module.brenixAddControl('Copy', null, function () {
      return navigator.clipboard.writeText(Module.brenixScreenText()).then(function () {
        Module.brenixNote('Brenix: the screen\'s text copied');
      }, function (error) { Module.brenixNote('Brenix: cannot copy the screen\'s text: ' + error.message); });
    });
  },
  // The pad and the trackpad choice, on a touch screen, while the program takes the pointer.
  brenixOfferPointer: function () {
    if (navigator.maxTouchPoints > 0) pad.hidden = trackpadButton.hidden = false;
    fitCanvas();
  },
  brenixRecordingDone: function (bytes, error) {
    if (error) console.warn('brenix: the recording was cut short: ' + error);
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    link.download = 'brenix-recording.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
  },
  brenixBell: function () {
    try {
      if (!audio) audio = new (window.AudioContext || window.webkitAudioContext)();
      var tone = audio.createOscillator();
      var level = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      var now = audio.currentTime;
      level.gain.setValueAtTime(0.08, now);
      level.gain.setValueAtTime(0.08, now + 0.145);
      level.gain.linearRampToValueAtTime(0, now + 0.15);
      tone.connect(level).connect(audio.destination);
      tone.start(now);
      tone.stop(now + 0.15);
    } catch (e) { /* no sound on this page: the bell stays silent */ }
  },
  brenixEnded: function (screen, code) {
    screenBox.style.display = 'none';
    bar.style.display = 'none';
    statusLine.style.display = 'none';
    textPane.style.display = 'flex';
    text.textContent = screen;
    document.getElementById('endline').textContent =
      'The program ended' + (code ? ' (exit code ' + code + ').' : '.');
    document.getElementById('ended').style.display = 'block';
    document.getElementById('again').focus();
  },
  print: function (line) { console.log(line); },
  printErr: function (line) { console.warn(line); },
  setStatus: function (message) { if (message && !openedAsFile && !stopped) statusLine.textContent = message; },
  onAbort: function (what) {
    if (stopped) return; // the page has said what is missing
    statusLine.style.display = 'block';
    statusLine.textContent = openedAsFile ? mustBeServed : 'Brenix stopped: ' + what;
  }
};
document.getElementById('again').addEventListener('click', function () { window.location.reload(); });
