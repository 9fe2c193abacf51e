// Every call between the program and the page it runs in: what the program asks of the page's
// scripts, and what the page may call in the program. Plain types only, so that any browser-only file
// may include it as it would a system header; page_bridge.js is the page's side of the same list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brenix::page {

// The screen and the page around it.
void ShowFrame(const uint32_t* rgba, int width, int height); // shows canvas pixels on the screen
void ShowGraphics(bool on);              // shows the screen (true) or the page's text screen
void ShowTerminalText(const char* utf8); // adds text to the page's text screen
void RingBell();                         // sounds the PC's bell
void Speak(const char* lines);           // reads out lines of the screen's text, one a line
void Note(const char* text);             // shows a note below the screen, for some seconds
void SetWaitingForKey(bool waiting);     // says whether a tap on the screen should bring up a keyboard (the
                                         // first wait lets the page fetch what it fetches once idle)
void OfferPointer();                     // offers the pointer pad and the trackpad choice
void ListenForPaste();                   // types the screen's pastes, and lets Copy read the screen

// The folder kept in the browser's database.
void OfferStore();                             // makes the page ready to store the folder (once)
void LoadFolder(const char* folder);           // mounts the stored folder and fills it; waits
void StoreFiles();                             // stores what changed in the folder; waits
void SeeStoredFile(const char* path);          // brings one file as it is stored now; waits
int TakeLock(const char* path, double waitMs); // the browser's lock for a file: see file_lock_browser
void DropLock(int id);                         // lets a lock that TakeLock gave go

// Password hashing, by the page's Argon2 module and the browser's random numbers.
bool HashingReady(); // loads the Argon2 module where it has not come yet; whether it and the random numbers
                     // are there (where it does not load, the page says so, and this waits on); waits
int Argon2id(char* out, size_t outSize, const char* pass, size_t length, const unsigned char* salt,
             size_t saltBytes, double passes, double memoryKiB, size_t hashBytes); // 0, or -1; waits
int Argon2Verify(const char* hash, const char* pass, size_t length); // 0 when it matches, else -1; waits
void RandomBytes(unsigned char* buffer, size_t size);                // fills the buffer with random bytes

// The shell's page (brenix.html and record.html).
void PrepareFolder(const char* folder);             // puts the shipped font in
void OfferForgetAccounts(const char* accountsPath); // the control that forgets the stored accounts
void OfferPictureAndCopy();                         // the Picture and Copy controls
void OfferRecordingAndPlayer();                     // the Record and Replay controls
void ProgramEnded(const char* screen, int code);    // shows the last screen and how the program ended

// The recording page (record.html).
bool RecordsWithSecrets(); // whether the address asks for the hidden lines' keys
void OfferRecording();     // the Stop recording control
void RecordingDone(const char* path, const char* error); // hands the file over as a download, removes it

// The player page (player.html).
// Waits for the next recording: its `size` bytes (a NUL among them is the script's), and its name in
// `name`, each in malloc's memory, to be freed.
char* NextScript(char** name, int* size);
// The recording given last is a script the player plays (the page tells its input lines).
void PlayerOpened(const char* name);
// Waits for the player's clock to move on so far, or a step or seek; below 0, only lets the page answer
// its events, a run going on.
void PlayerTurn(int milliseconds);
double Now(); // the page's clock, in milliseconds
// What the user asked for since the last call: -1 nothing, -2 another recording, or the picture (the
// one after so many input lines) to seek to.
int PlayerWanted();
void PlayerAt(int inputLines); // the picture on show is the one after so many input lines
// The film is over at picture `count`; waits for what comes next, as PlayerWanted says (never -1).
int PlayerEnded(int count);
int StepMs();                          // the player's movie step
void PlayerSays(const char* text);     // the player's line of what it does (before PlayerOpened: why not)
void PutFont(const char* folder);      // puts the shipped font in a folder
void RemoveFolder(const char* folder); // removes a folder the player made, and the files in it
void PlayerStarted(); // lets the page fetch what it fetches once idle (it asks for no hashing)

// What the page may call in the program (page_exports.cpp): each call goes to `to` while it is set.
struct PageCalls {
    void* to = nullptr;
    void (*paste)(void* to, const char* utf8) = nullptr; // a paste, to be typed
    void (*pointerAt)(void* to, double x, double y, double width, double height) = nullptr; // CSS pixels
    void (*pointerBy)(void* to, int dx, int dy) = nullptr;                                  // frame pixels
    void (*button)(void* to, int button, bool down) = nullptr;                              // 0 left, 2 right
    const char* (*screenText)(void* to) = nullptr; // the screen's text, kept until the next call
    const char* (*picturePng)(void* to, size_t* size) = nullptr; // the frame on show as a PNG, kept so too
};
// The shell's page sets these; `calls.to` null: the page's calls do nothing.
void AnswerPage(const PageCalls& calls);
// The recording page's Stop recording control.
void AnswerStopRecording(void (*stop)());

} // namespace brenix::page
