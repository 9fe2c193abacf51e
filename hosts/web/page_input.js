// The page's input (after page_screen.js): the keys of the screen and of the phone's keyboard, the
// pointer, the pointer pad, and the Keyboard, Full screen and Fill the display controls.
/* global Module, body, canvas, fillsDisplay: writable, fitCanvas, phoneKeys, remember, remembered */
/* global screenBox */
/* exported click, focusTyping, pad, trackpadButton */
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
