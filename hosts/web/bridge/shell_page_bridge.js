// The page's side of the shell pages' own calls (brenix.html, record.html; page_bridge.js lists every
// call), read before their program's code.
/* global Module, FS, UTF8ToString */
/* exported bridgePrepareFolder, bridgeOfferForgetAccounts, bridgeOfferRecordingAndPlayer,
   bridgeRecordsWithSecrets, bridgeRecordingDone */

// Puts the shipped font in the folder: the one the page came with, whatever an earlier visit left.
function bridgePrepareFolder(folder) {
    FS.writeFile(folder + '/system2.qbf', FS.readFile('/shipped/system2.qbf'));
}

// The page's control that removes the stored account file, asking first, and starts the page afresh;
// it holds the file's lock (the Web Lock named as its lock file), so that it never cuts across another
// tab's change.
function bridgeOfferForgetAccounts(path) {
    if (!Module.brenixAddControl) return;
    Module.brenixAddControl(
        'Forget the accounts in this browser',
        'Forget every account stored in this browser? The next name and password typed at the ' +
            'login become the owner\'s account.',
        async function() {
            const forget = async function() {
                // As stored now: another tab may have made the file meanwhile.
                await Module.brenixSeeStoredFile(path);
                try {
                    FS.unlink(path);
                } catch (e) {
                    // No account file: there is nothing to forget.
                }
                await Module.brenixStoreFiles();
            };
            try {
                await navigator.locks.request(path + '.lock', forget);
            } catch (e) {
                await forget(); // no locks to take here: no other tab shares the files
            }
            window.location.reload();
        });
}

function bridgeOfferRecordingAndPlayer() {
    if (!Module.brenixOfferRecording) return;
    Module.brenixOfferRecording(false);
    const replay = Module.brenixAddControl('Replay', null, function() { window.location.href = 'player.html'; });
    replay.title = 'Play a recording (a replay script) in the player page';
}

// Whether the address asks for the hidden lines' keys in the recording.
function bridgeRecordsWithSecrets() {
    return new URLSearchParams(window.location.search).get('record') === 'with-secrets';
}

// The finished recording, handed to the page to be downloaded, and then gone from memory.
// `error` is the program's text of what went wrong, or 0.
function bridgeRecordingDone(file, error) {
    const bytes = FS.readFile(file);
    FS.unlink(file);
    if (Module.brenixRecordingDone) Module.brenixRecordingDone(bytes, error ? UTF8ToString(error) : '');
}
