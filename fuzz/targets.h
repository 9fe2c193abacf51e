// The fuzz targets' entry points, one per input surface of the shell. Each takes one input as libFuzzer
// hands it over and returns 0; a broken invariant aborts. The regression test replays the seed corpora
// and kept findings through the same functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brenix::fuzz {

// A font file's bytes drawn through DrawFontText.
int FuzzFontText(const uint8_t* data, size_t size);
// Key sequences through ReadLine.
int FuzzReadLine(const uint8_t* data, size_t size);
// Bytes run by the CPU as the mouse routine, through CallAbsolute.
int FuzzMouseCode(const uint8_t* data, size_t size);
// "accounts.dat" contents through the account file parser and, now and then, the login check.
int FuzzAccounts(const uint8_t* data, size_t size);
// Replay scripts through the script parser, and short ones through the shell on the replay host.
int FuzzReplayScript(const uint8_t* data, size_t size);
// unifont .hex sources through mkqbf's reader, and the font it builds from them.
int FuzzMkqbfHex(const uint8_t* data, size_t size);
// BDF sources through mkqbf's reader, and the font it builds from them.
int FuzzMkqbfBdf(const uint8_t* data, size_t size);
// Font files through the reader and the dump of `mkqbf --dump`.
int FuzzMkqbfDump(const uint8_t* data, size_t size);
// brenix-passwd's standard input through its line reader.
int FuzzPasswdLine(const uint8_t* data, size_t size);
// Input sequences given to the script recorder, its recording through the script parser.
int FuzzRecorder(const uint8_t* data, size_t size);

} // namespace brenix::fuzz
