// The player page's controls, put before the player's program: a recording opened from a file chosen
// or dropped on the page, or from the page's address (?script=ADDRESS, of the page's own site), and
// played at the film's pace (?step=MS a line, as brenix-replay --movie-step), with Pause, Play and Step.
(function () {
  var controls = document.getElementById('controls');
  var said = document.getElementById('help');
  var asked = new URLSearchParams(window.location.search);
  var playing = true;
  var steps = 0;
  var waiting = null; // resolves the program's wait for a script
  var opened = false;

  function say(text) { said.textContent = text; }
  function button(label, action) {
    var made = document.createElement('button');
    made.type = 'button';
    made.textContent = label;
    made.addEventListener('click', action);
    controls.appendChild(made);
    return made;
  }
  // A recording opened before the program asks for one waits for it; one opened while another plays
  // is refused.
  var pending = null;
  var busy = false;
  function offer(name, text) {
    if (busy) { say('A recording is playing: reload the page to play another.'); return; }
    opened = true;
    if (!waiting) { pending = { name: name, text: text }; return; }
    var give = waiting;
    waiting = null;
    busy = true;
    give({ name: name, text: text });
  }
  function openFile(file) {
    if (file) file.text().then(function (text) { offer(file.name, text); });
  }

  var chooser = document.createElement('input');
  chooser.type = 'file';
  chooser.accept = '.txt,text/plain';
  chooser.hidden = true;
  chooser.addEventListener('change', function () { openFile(chooser.files[0]); chooser.value = ''; });
  controls.appendChild(chooser);
  button('Open a recording', function () { chooser.click(); });
  function setPlaying(on) {
    playing = on;
    pause.textContent = on ? 'Pause' : 'Play';
    pause.setAttribute('aria-pressed', on ? 'false' : 'true');
  }
  var pause = button('Pause', function () { setPlaying(!playing); });
  pause.setAttribute('aria-pressed', 'false');
  // One line at a time: the film pauses, and each step shows the next picture.
  button('Step', function () {
    if (playing) setPlaying(false);
    else steps++;
  });
  document.addEventListener('dragover', function (event) { event.preventDefault(); });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    openFile(event.dataTransfer.files[0]);
  });

  // The film's pace: milliseconds a line, whole, from 10 to 60000.
  var step = asked.get('step');
  Module.brenixStepMs = /^[0-9]{1,5}$/.test(step || '') && +step >= 10 && +step <= 60000 ? +step : 100;
  Module.brenixPlayerSays = say;
  // The next recording to play, as { name, text }.
  Module.brenixNextScript = function () {
    busy = false;
    return new Promise(function (resolve) {
      waiting = resolve;
      if (pending) {
        var ready = pending;
        pending = null;
        offer(ready.name, ready.text);
        return;
      }
      var address = asked.get('script');
      asked.delete('script');
      if (address === null) {
        // What the last recording came to stays said.
        if (!opened) say('Open a recording (a replay script), or drop one on the page.');
        return;
      }
      var from = new URL(address, window.location.href);
      if (from.origin !== window.location.origin) {
        say('The recording ' + address + ' is not on this site: only its own recordings play here.');
        return;
      }
      say('Fetching ' + address + '…');
      fetch(from).then(function (response) {
        if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
        return response.text();
      }).then(function (text) { offer(address, text); }, function (error) {
        say('The recording ' + address + ' cannot be fetched: ' + error.message);
      });
    });
  };
  // Waits until the picture before the next has been up `ms` milliseconds while playing, or for a step.
  Module.brenixPlayerTurn = function (ms) {
    var due = performance.now() + ms;
    return new Promise(function (resolve) {
      var timer = setInterval(function () {
        if (!playing && steps > 0) steps--;
        else if (!playing || performance.now() < due) return;
        clearInterval(timer);
        resolve();
      }, 5);
    });
  };
})();
