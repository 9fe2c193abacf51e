// The page's screen (the first of the page's scripts, which brenix.html, record.html and player.html
// share; the build puts them into the page, without comment lines and indentation, where shell.html
// names them): its parts, the line that says why the program cannot start, the choices the page
// remembers, and the screen fitted to the window.
/* global Module */
/* exported canvas, context, image, screenBox, phoneKeys, textPane, text, statusLine, bar, controls */
/* exported speech, notes, openedAsFile, mustBeServed, stopped, pageFiles, cannotStart, httpStatus */
/* exported whyNotLoaded, remembered, remember, fillsDisplay, body, fitCanvas */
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
