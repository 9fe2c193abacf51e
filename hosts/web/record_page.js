// The recording page's own controls, loaded before its program: a link back to the page, and at the
// recording's end, beside its download, "Copy link": a link to the player that carries the recording
// itself (player.html#rec=DATA, the script in raw DEFLATE written in base64url without padding), which
// plays in the browser it is opened in and is never sent to a site. The recording goes into the link
// as it was written, its passwords masked unless it was made with them; one made with them goes into a
// link only once the user has been told that the link carries them. A link longer than 65,536
// characters, which not every place a link is pasted takes, is refused: the file is offered instead.
(function () {
  var MOST_CHARACTERS = 65536;
  var offerRecording = Module.brenixOfferRecording;
  Module.brenixOfferRecording = function (recording) {
    offerRecording(recording);
    if (document.getElementById('back')) return;
    var back = document.createElement('a');
    back.id = 'back';
    back.href = 'brenix.html';
    back.textContent = 'Back to Brenix';
    back.style.color = '#aaf';
    document.getElementById('controls').appendChild(back);
  };

  function base64url(bytes) {
    var text = '';
    for (var at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function deflated(bytes) {
    var packed = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Response(packed).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
  }
  // The link to the player with `bytes` in it, or null where the user did not want the passwords in it.
  function linkOf(bytes) {
    var text = new TextDecoder().decode(bytes);
    var masked = /^# Passwords are not recorded:/m.test(text);
    if (!masked && !window.confirm('This recording holds the passwords typed, in the clear, and a link to it ' +
                                   'carries them to everyone who gets the link. Copy the link all the same?')) {
      return Promise.resolve(null);
    }
    return deflated(bytes).then(function (packed) {
      return new URL('player.html', window.location.href).href + '#rec=' + base64url(packed);
    });
  }

  var done = Module.brenixRecordingDone;
  var kept = null;
  Module.brenixRecordingDone = function (bytes, error) {
    done(bytes, error);
    var first = kept === null;
    kept = bytes;
    if (!first) return;
    if (typeof CompressionStream !== 'function') {
      return Module.brenixNote('Brenix: this browser cannot put a recording into a link: share the file instead');
    }
    Module.brenixAddControl('Download the recording', null, function () { done(kept, ''); });
    Module.brenixAddControl('Copy link', null, function () {
      return linkOf(kept).then(function (link) {
        if (link === null) return;
        if (link.length > MOST_CHARACTERS) {
          return Module.brenixNote('Brenix: the link would be ' + link.length + ' characters long, more than the ' +
                                   MOST_CHARACTERS + ' a link may have: share the file brenix-recording.txt instead', true);
        }
        return navigator.clipboard.writeText(link).then(function () {
          Module.brenixNote('Brenix: the link to the recording copied (' + link.length + ' characters)');
        }, function (error) {
          Module.brenixNote('Brenix: cannot copy the link: ' + error.message);
        });
      }, function (error) {
        Module.brenixNote('Brenix: cannot make a link of the recording: ' + error.message);
      });
    });
  };
})();
