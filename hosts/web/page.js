// The page's own script, shared by brenix.html, record.html and player.html: the screen fitted to the
// window, its keys, pointer and phone keyboard, the controls below it, and the Module object of the
// page's callbacks that the program calls (hosts/web/bridge/page_bridge.js lists them). The build puts
// it into the page itself, without comment lines and indentation, where shell.html names it.
/* exported Module */
var canvas = document.getElementById('screen');
var context = canvas.getContext('2d');
var image = context.createImageData(640, 480);
var screenBox = document.getElementById('screenbox');
var phoneKeys = document.getElementById('phonekeys');
var textPane = document.getElementById('textscreen');
var text = document.getElementById('text');
var statusLine = document.getElementById('status');
var bar = document.getElementById('bar');
var controls = document.getElementById('controls');
var speech = document.getElementById('speech');
var notes = document.getElementById('notes');
// Opened as a file, the browser refuses to load the page's own files: say what to do instead.
var openedAsFile = window.location.protocol === 'file:';
var mustBeServed = 'This page must be served to the browser, not opened as a file: ' +
                   'run "make serve-web" and open the address it prints.';
if (openedAsFile) statusLine.textContent = mustBeServed;
var audio = null;

// A file of the page that did not load is named on the page, in place of the screen, and stays said:
// no later progress line or run-time report takes its place.
var stopped = false;
var pageFiles = {}; // the program's files, by kind (wasm, data), as its loader asks for them
function cannotStart(name, why, network) {
  if (stopped || openedAsFile) return;
  stopped = true;
  screenBox.style.display = 'none';
  bar.style.display = 'none';
  textPane.style.display = 'none';
  statusLine.style.display = 'block';
  statusLine.setAttribute('role', 'alert');
  statusLine.textContent = 'Brenix cannot start: ' + name + ' did not load (' + why + '). ' +
    (network ? 'Check the connection and reload the page.'
             : 'Reload the page; if it stays, the site is missing a file.');
}
function httpStatus(response) { return (response.status + ' ' + response.statusText).trim(); }
// Why a file the browser could not load failed: asked of the site again, for its answer.
function whyNotLoaded(name) {
  fetch(name, { cache: 'no-store' }).then(function (response) {
    cannotStart(name, response.ok ? 'it could not be read' : httpStatus(response));
  }, function () { cannotStart(name, 'no answer from the site', true); });
}
// The data file's loader reports its failure as an error of the page only.
window.addEventListener('error', function (event) {
  var name = pageFiles.data;
  if (name && !Module.calledRun && String(event.message).indexOf(name) >= 0) whyNotLoaded(name);
});

// What the page remembers of its choices (nothing where the browser keeps no site data).
function remembered(name) { try { return localStorage.getItem(name); } catch (e) { return null; } }
function remember(name, value) { try { localStorage.setItem(name, value); } catch (e) { /* not kept */ } }
var fillsDisplay = remembered('brenix-fill') === 'fill';
var body = document.body;
// Each frame pixel the same whole number of device pixels: the largest that fits, where that is 2 or
// more (or 1 at a ratio of 1 or less); else (a phone, a small window, full screen on a small
// display, or the choice to fill it) the size that fits, each frame pixel the nearest device pixels.
function scaleFor(width, height, full) {
  var ratio = window.devicePixelRatio || 1;
  var fit = Math.min(width / 640, height / 480);
  var whole = Math.floor(fit * ratio + 1e-9);
  if (full ? whole >= 2 && !fillsDisplay : whole >= Math.min(2, ratio)) return whole / ratio;
  return Math.max(fit, 0.25);
}
// The controls below the screen, beside it, or in one row, whichever leaves the screen largest; the
// height is the visible one (a phone's keyboard takes the rest).
function fitCanvas() {
  var view = window.visualViewport;
  var width = document.documentElement.clientWidth;
  var height = view ? view.height : window.innerHeight;
  var full = body.classList.contains('full');
  var best = 0, chosen = '';
  body.style.height = height + 'px';
  body.style.transform = view && view.offsetTop ? 'translateY(' + view.offsetTop + 'px)' : '';
  (full || bar.style.display !== 'flex' ? [''] : ['', 'beside', 'row']).forEach(function (kind) {
    body.classList.toggle('beside', kind === 'beside');
    body.classList.toggle('row', kind === 'row');
    var beside = kind === 'beside';
    var scale = scaleFor(width - (beside ? bar.offsetWidth + 8 : 0),
                         height - (beside || full ? 0 : bar.offsetHeight + notes.offsetHeight), full);
    if (scale > best) { best = scale; chosen = kind; }
  });
  body.classList.toggle('beside', chosen === 'beside');
  body.classList.toggle('row', chosen === 'row');
  bar.style.maxHeight = chosen === 'beside' ? height - notes.offsetHeight + 'px' : '';
  var ratio = window.devicePixelRatio || 1;
  canvas.style.width = Math.round(640 * best * ratio) / ratio + 'px';
  canvas.style.height = Math.round(480 * best * ratio) / ratio + 'px';
  // Its corner at a whole CSS pixel that is a whole device pixel too (every 2 at a ratio of 1.5), or
  // its edges come out blended with the page.
  for (var step = 1; step < 16 && Math.abs(step * ratio - Math.round(step * ratio)) > 1e-6; ++step);
  if (step === 16) step = 1;
  screenBox.style.left = screenBox.style.top = '';
  var at = canvas.getBoundingClientRect();
  screenBox.style.left = Math.round(at.left / step) * step - at.left + 'px';
  screenBox.style.top = Math.round(at.top / step) * step - at.top + 'px';
}
window.addEventListener('resize', fitCanvas);
if (window.visualViewport) {
  window.visualViewport.addEventListener('resize', fitCanvas);
  window.visualViewport.addEventListener('scroll', fitCanvas);
}
fitCanvas();
canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });

// Keys go to the screen, or to the input that brings up the phone's keyboard, whichever last had
// the focus; the keyboard's Tab moves the focus on, as everywhere on the page.
var typingInto = canvas;
function focusTyping() { typingInto.focus({ preventScroll: true }); }
canvas.addEventListener('focus', function () { typingInto = canvas; });
phoneKeys.addEventListener('focus', function () { typingInto = phoneKeys; keyboardButton.setAttribute('aria-pressed', 'true'); });
phoneKeys.addEventListener('blur', function () { keyboardButton.setAttribute('aria-pressed', 'false'); });
screenBox.addEventListener('keydown', function (event) {
  if (event.key === 'Tab' && event.isTrusted && !event.ctrlKey && !event.altKey) event.stopPropagation();
}, true);
// A key as the keyboard would give it, to the screen.
function pressKey(key, ctrl) {
  canvas.dispatchEvent(new KeyboardEvent('keydown', { key: key, ctrlKey: !!ctrl, bubbles: true, cancelable: true }));
}
document.getElementById('keyrow').addEventListener('click', function (event) {
  var button = event.target.closest('button');
  if (!button) return;
  pressKey(button.dataset.key, button.dataset.ctrl);
  focusTyping();
});
// A tap on a key leaves the focus, and so the phone's keyboard, where it is.
document.getElementById('keyrow').addEventListener('pointerdown', function (event) { event.preventDefault(); });

// What the phone's keyboard types: each character a key press, Enter and Backspace those keys. The
// input gives the text back at once; what its keyboard composes comes when the composing ends.
function typeText(typed) {
  Array.from((typed || '').normalize('NFC')).forEach(function (ch) {
    pressKey(ch === '\n' || ch === '\r' ? 'Enter' : ch);
  });
}
var composing = false;
phoneKeys.addEventListener('compositionstart', function () { composing = true; });
phoneKeys.addEventListener('compositionend', function (event) {
  composing = false;
  phoneKeys.value = '';
  typeText(event.data);
});
phoneKeys.addEventListener('beforeinput', function (event) {
  if (composing || event.isComposing || !event.cancelable) return;
  var kind = event.inputType;
  if (kind === 'insertLineBreak' || kind === 'insertParagraph') pressKey('Enter');
  else if (kind === 'deleteContentBackward') pressKey('Backspace');
  else if (kind === 'deleteContentForward') pressKey('Delete');
  else if (kind.indexOf('insert') === 0) typeText(event.data || (event.dataTransfer && event.dataTransfer.getData('text/plain')));
  else return;
  event.preventDefault();
});
phoneKeys.addEventListener('input', function (event) {
  if (composing || event.isComposing) return;
  var typed = phoneKeys.value;
  phoneKeys.value = '';
  typeText(typed);
});

// The pointer: a mouse, a pen or a finger, its presses captured by the screen, so that a button let
// go anywhere (off the screen, the page or the browser) is let go; off the screen it stays at the
// edge it crossed. A finger is the left button where it lands, or, as a trackpad, moves the pointer
// by its own motion (a frame pixel a CSS pixel) and a tap clicks where the pointer is.
var held = 0; // the buttons the program was told are down: 1 left, 2 right
var finger = null; // the trackpad's finger: where it was last taken, and whether it moved
var trackpadButton = document.getElementById('trackpad');
var trackpad = remembered('brenix-touch') === 'trackpad';
function useTrackpad(on) {
  trackpad = on;
  trackpadButton.setAttribute('aria-pressed', on ? 'true' : 'false');
}
useTrackpad(trackpad);
trackpadButton.addEventListener('click', function () {
  useTrackpad(!trackpad);
  remember('brenix-touch', trackpad ? 'trackpad' : 'direct');
  focusTyping();
});
function click() { Module._BrenixButton(0, 1); Module._BrenixButton(0, 0); }
function aim(event) {
  var type = event.type;
  if (type === 'pointerdown') finger = { x: event.clientX, y: event.clientY, moved: false };
  if (!finger) return;
  var dx = Math.round(event.clientX - finger.x), dy = Math.round(event.clientY - finger.y);
  if (type === 'pointermove' && (finger.moved || Math.hypot(dx, dy) >= 8)) {
    finger.moved = true;
    finger.x += dx;
    finger.y += dy;
    Module._BrenixPointerBy(dx, dy);
  } else if (type !== 'pointermove' && type !== 'pointerdown') {
    if (type === 'pointerup' && !finger.moved) click();
    finger = null;
  }
}
function onPointer(event) {
  if (!Module._BrenixPointerAt || !event.isPrimary) return;
  var type = event.type;
  if (type === 'pointerdown') {
    event.preventDefault();
    canvas.setPointerCapture(event.pointerId);
    if (event.pointerType !== 'touch') canvas.focus({ preventScroll: true });
  }
  // A tap while the program waits for a key brings up the phone's keyboard.
  if (type === 'pointerup' && event.pointerType === 'touch') {
    (Module.brenixWaitsForKey ? phoneKeys : canvas).focus({ preventScroll: true });
  }
  if (event.pointerType === 'touch' && trackpad) return aim(event);
  // A press taken away (the browser's own gesture, another window) lets the buttons go where it was.
  var lost = type === 'pointercancel' || type === 'lostpointercapture';
  var box = canvas.getBoundingClientRect();
  if (!lost) Module._BrenixPointerAt(event.clientX - box.left, event.clientY - box.top, box.width, box.height);
  var buttons = lost ? 0 : event.buttons & 3;
  [1, 2].forEach(function (bit) {
    if ((buttons & bit) !== (held & bit)) Module._BrenixButton(bit - 1 ? 2 : 0, buttons & bit ? 1 : 0);
  });
  held = buttons;
}
['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'lostpointercapture', 'pointerleave']
  .forEach(function (type) { canvas.addEventListener(type, onPointer); });

// The pointer pad, for a finger that cannot aim: 8 frame pixels a press, again while held, and a
// click; from the keyboard too. A tap on it leaves the focus where it is.
var pad = document.getElementById('pad');
var padTimer = 0;
function padPress(button) {
  var move = button.dataset.move;
  if (move) Module._BrenixPointerBy.apply(null, move.split(' ').map(Number));
  else click();
}
pad.addEventListener('pointerdown', function (event) {
  var button = event.target.closest('button');
  if (!button) return;
  event.preventDefault();
  padPress(button);
  if (button.dataset.move) padTimer = setTimeout(function again() { padPress(button); padTimer = setTimeout(again, 60); }, 400);
});
['pointerup', 'pointercancel', 'pointerout'].forEach(function (type) {
  pad.addEventListener(type, function () { clearTimeout(padTimer); });
});
pad.addEventListener('click', function (event) {
  var button = event.target.closest('button');
  if (!button) return;
  if (!event.detail) padPress(button);
  focusTyping();
});
var keyboardButton = document.getElementById('keyboard');
// A tap on Keyboard leaves the focus where it is: the keyboard goes away on a second tap.
keyboardButton.addEventListener('pointerdown', function (event) { event.preventDefault(); });
keyboardButton.addEventListener('click', function () {
  if (document.activeElement === phoneKeys) canvas.focus({ preventScroll: true });
  else phoneKeys.focus({ preventScroll: true });
});

// Full screen shows the screen alone: Controls shows the controls over it, and hides them again.
var fullscreenButton = document.getElementById('fullscreen');
var more = document.getElementById('more');
var fillButton = document.getElementById('fill');
var page = document.documentElement;
function fullscreenElement() { return document.fullscreenElement || document.webkitFullscreenElement; }
function showBar(on) {
  body.classList.toggle('showbar', on);
  more.setAttribute('aria-expanded', on ? 'true' : 'false');
}
more.addEventListener('click', function () {
  showBar(!body.classList.contains('showbar'));
  if (!body.classList.contains('showbar')) focusTyping();
});
fillButton.setAttribute('aria-pressed', fillsDisplay ? 'true' : 'false');
fillButton.addEventListener('click', function () {
  fillsDisplay = !fillsDisplay;
  remember('brenix-fill', fillsDisplay ? 'fill' : 'whole');
  fillButton.setAttribute('aria-pressed', fillsDisplay ? 'true' : 'false');
  fitCanvas();
  focusTyping();
});
if (document.fullscreenEnabled || document.webkitFullscreenEnabled) {
  fullscreenButton.hidden = false;
  fullscreenButton.addEventListener('click', function () {
    if (fullscreenElement()) (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    else (page.requestFullscreen || page.webkitRequestFullscreen).call(page);
  });
  ['fullscreenchange', 'webkitfullscreenchange'].forEach(function (name) {
    document.addEventListener(name, function () {
      var full = !!fullscreenElement();
      fullscreenButton.setAttribute('aria-pressed', full ? 'true' : 'false');
      body.classList.toggle('full', full);
      showBar(false);
      fitCanvas();
      focusTyping();
    });
  });
}

// Once the program runs, the page has all its files: a service worker keeps them for the next visit,
// offline too, and a newer build's worker may take over (its files are used at the next load).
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

var Module = {
  // The password hashing (argon2.umd.min.js) loads beside the program; the program waits for it,
  // and does not start where it did not load (the page says so).
  brenixSodiumReady: new Promise(function (resolve) {
    var script = document.getElementById('argon2');
    function settled() {
      if (window.hashwasm) return resolve(true);
      if (window.brenixArgon2 === 'loaded') cannotStart(script.getAttribute('src'), 'it could not be run');
      else whyNotLoaded(script.getAttribute('src'));
      resolve(false);
    }
    if (window.brenixArgon2) settled();
    else {
      script.addEventListener('load', settled);
      script.addEventListener('error', settled);
    }
  }),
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
  onRuntimeInitialized: keepForOffline,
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
  // Picture saves the frame on show, pointer included, as a 640 x 480 PNG named as the window names
  // its pictures; Copy puts the screen's text, read from its pixels, on the clipboard.
  brenixOfferPictureAndCopy: function () {
    Module.brenixAddControl('Picture', null, function () {
      return new Promise(function (resolve) {
        canvas.toBlob(function (png) {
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
        }, 'image/png');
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
