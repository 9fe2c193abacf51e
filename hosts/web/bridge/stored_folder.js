// The page's side of the calls for the folder kept in the browser's database (page_bridge.js lists
// every call), read before each page's program.
/* global Module, FS, IDBFS */
/* exported bridgeOfferStore, bridgeLoadFolder */

// The folder kept in the browser's database (IndexedDB, in the layout of emscripten's IDBFS, so that
// what earlier visits stored still loads). Other tabs of the page store there too: a store writes only
// the files this tab changed since it last saw them stored, and removes only those it removed itself,
// so that it never puts back an older copy over another tab's file; Module.brenixSeeStoredFile brings
// one file as it is stored now. One store at a time: the page's own controls store too
// (Module.brenixStoreFiles). Where the browser keeps nothing (site data blocked), the page says so once
// and nothing is stored; a store that fails says so too, and stays said.
function bridgeOfferStore() {
    if (Module.brenixStoreFiles) return;
    const kept = Module.brenixKept = {folder: null, usable: false, seen: {}};
    const noStorage = 'This browser keeps no site data for this page: an account made here is gone ' +
                      'when the page closes.';
    function tell(text) {
        if (Module.brenixNote) Module.brenixNote(text, true);
        console.warn('brenix: ' + text);
    }
    function database(callback) {
        IDBFS.getDB(kept.folder, callback);
    }
    function reason(error) {
        return String((error && (error.message || error.name)) || error || 'no reason given');
    }

    kept.refused = function(error) {
        kept.usable = false;
        console.warn('brenix: the browser keeps no site data', error);
        tell(noStorage);
    };
    // Opens the database as IDBFS does, and keeps it for IDBFS; false where the browser refuses it.
    kept.open = function(folder) {
        kept.folder = folder;
        return new Promise(function(resolve) {
            function refused(error) {
                kept.refused(error);
                resolve(false);
            }
            let request;
            try {
                request = indexedDB.open(folder, IDBFS.DB_VERSION);
            } catch (error) {
                refused(error);
                return;
            }
            request.onupgradeneeded = function(event) {
                const db = event.target.result;
                const store = db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)
                                  ? event.target.transaction.objectStore(IDBFS.DB_STORE_NAME)
                                  : db.createObjectStore(IDBFS.DB_STORE_NAME);
                if (!store.indexNames.contains('timestamp'))
                    store.createIndex('timestamp', 'timestamp', {unique: false});
            };
            request.onsuccess = function() {
                IDBFS.dbs[folder] = request.result;
                kept.usable = true;
                resolve(true);
            };
            request.onerror = function(event) {
                event.preventDefault();
                refused(request.error);
            };
        });
    };
    // What the folder holds now, each file with its time, as this tab last saw it stored.
    kept.remember = function() {
        kept.seen = {};
        IDBFS.getLocalSet(FS.lookupPath(kept.folder).node.mount, function(error, set) {
            if (error) return;
            Object.keys(set.entries).forEach(function(path) {
                kept.seen[path] = set.entries[path].timestamp.getTime();
            });
        });
    };
    Module.brenixSeeStoredFile = function(path) {
        if (!kept.usable || !path.startsWith(kept.folder + '/')) return Promise.resolve();
        return new Promise(function(resolve) {
            database(function(error, db) {
                if (error) return resolve();
                try {
                    const store = db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME);
                    IDBFS.loadRemoteEntry(store, path, function(loadError, entry) {
                        try {
                            if (loadError) {
                                console.warn('brenix: the stored ' + path + ' could not be read', loadError);
                            } else if (entry && FS.isFile(entry.mode)) {
                                const time = entry.timestamp.getTime();
                                const here = FS.analyzePath(path);
                                if (!here.exists || here.object.timestamp !== time || kept.seen[path] !== time)
                                    IDBFS.storeLocalEntry(path, entry, function() {});
                                kept.seen[path] = time;
                            } else if (!entry && path in kept.seen) {
                                // Stored once and removed by another tab since.
                                if (FS.analyzePath(path).exists) FS.unlink(path);
                                delete kept.seen[path];
                            }
                        } catch (e) {
                            console.warn('brenix: the stored ' + path + ' could not be brought', e);
                        }
                        resolve();
                    });
                } catch (e) {
                    resolve();
                }
            });
        });
    };
    function store() {
        return new Promise(function(resolve) {
            if (!kept.usable) return resolve();
            if (!kept.askedToKeep && navigator.storage && navigator.storage.persist) {
                kept.askedToKeep = true;
                navigator.storage.persist().catch(function() {});
            }
            function failed(error) {
                tell('Brenix: this browser did not store the last change (' + reason(error) +
                     '): it is gone when the page closes.');
                resolve();
            }
            IDBFS.getLocalSet(FS.lookupPath(kept.folder).node.mount, function(error, local) {
                if (error) return failed(error);
                database(function(dbError, db) {
                    if (dbError) return failed(dbError);
                    const changed = {};
                    const removed = [];
                    Object.keys(local.entries).forEach(function(path) {
                        const time = local.entries[path].timestamp.getTime();
                        if (kept.seen[path] !== time) changed[path] = time;
                    });
                    Object.keys(kept.seen).forEach(function(path) {
                        if (!(path in local.entries)) removed.push(path);
                    });
                    if (!Object.keys(changed).length && !removed.length) return resolve();
                    let transaction;
                    try {
                        transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
                    } catch (e) {
                        return failed(e);
                    }
                    const objects = transaction.objectStore(IDBFS.DB_STORE_NAME);
                    let fault = null;
                    const note = function(noteError) {
                        if (noteError && !fault) fault = noteError;
                    };
                    Object.keys(changed).sort().forEach(function(path) {
                        IDBFS.loadLocalEntry(path, function(loadError, entry) {
                            if (loadError) return note(loadError);
                            IDBFS.storeRemoteEntry(objects, path, entry, note);
                        });
                    });
                    removed.forEach(function(path) { IDBFS.removeRemoteEntry(objects, path, note); });
                    transaction.oncomplete = function() {
                        if (fault) return failed(fault);
                        Object.keys(changed).forEach(function(path) { kept.seen[path] = changed[path]; });
                        removed.forEach(function(path) { delete kept.seen[path]; });
                        resolve();
                    };
                    transaction.onerror = function(event) {
                        event.preventDefault();
                    };
                    transaction.onabort = function() {
                        failed(transaction.error || fault);
                    };
                });
            });
        });
    }
    let last = Promise.resolve();
    Module.brenixStoreFiles = function() {
        last = last.then(store);
        return last;
    };
}

// Mounts the browser's database at `path` and fills the folder from it.
async function bridgeLoadFolder(path) {
    try {
        FS.mkdir(path);
    } catch (e) {
        // There already.
    }
    FS.mount(IDBFS, {}, path);
    if (!(await Module.brenixKept.open(path))) return;
    const error = await new Promise(function(resolve) { FS.syncfs(true, resolve); });
    if (error)
        Module.brenixKept.refused(error);
    else
        Module.brenixKept.remember();
}
