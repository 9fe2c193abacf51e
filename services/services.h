// The run-time services the shell is written against: the graphics screen, the text console and its
// line editor, the clock, record files, the program's data items and the end of the program.
//
// Every service that can fail takes the place of its call as a defaulted last argument, so that the
// run-time error report can name the failing call.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "base/secret.h"

namespace brenix {

using CallSite = std::source_location;

// The one graphics mode the shell asks for: 640 x 480 in 16 colours.
constexpr int kScreenMode640x480 = 12;

// The colour numbers of the graphics mode, by the standard palette's names.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

enum class DrawMode { Line, Box, FilledBox };

// A 16-bit pixel mask for lines; all bits set is solid.
using LineStyle = int16_t;
constexpr LineStyle kSolid = -1;

enum class TextEnding { None, LineEnd, NextZone };

void ClearScreen(CallSite site = CallSite::current());
void SetScreenMode(int mode, CallSite site = CallSite::current());
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour, LineStyle style, DrawMode mode,
              CallSite site = CallSite::current());
void SetTextCursor(int16_t row, int16_t column, CallSite site = CallSite::current());
void WriteText(std::string_view text, TextEnding ending);
void WriteNumber(int16_t n, TextEnding ending);
// The typed line's value, in a string that wipes itself: a hidden line is a password.
SecretString ReadLine(std::string_view prompt, bool hidden, CallSite site = CallSite::current());
std::string TimeOfDay();
// A pause of the program's own.
void Pause(int milliseconds);
// Drops every key typed ahead.
void ClearKeyboard();
void OpenRecordFile(std::string_view name, int fileNumber, int recordLength,
                    CallSite site = CallSite::current());
int16_t ReadRecord(int fileNumber, int32_t recordNumber, CallSite site = CallSite::current());
// Tells the host that the program wrote, replaced or created a file in its folder.
void FilesChanged();
// Tells the user something beside the screen, through the host (machine::Host::Note).
void WriteNote(std::string_view text);
std::string ReadDataItem(CallSite site = CallSite::current());
void RestoreData();
[[noreturn]] void EndProgram();

// Runs the bytes of `code` as a real-mode machine routine, entered by a far call at the address of its
// first byte with the addresses of the four variables on the stack (the first deepest); the variables
// are read before and written back after the call. Interrupt 0x33 reaches the mouse driver. A routine
// the machine cannot run (an unknown instruction or interrupt, no return) is "Illegal function call".
void CallAbsolute(const std::string& code, int16_t& a, int16_t& b, int16_t& c, int16_t& d,
                  CallSite site = CallSite::current());

// The run-time errors, each with its message.
enum class RunError {
    IllegalFunctionCall,
    Overflow,
    OutOfMemory,
    OutOfData,
    BadFileNameOrNumber,
    FileAlreadyOpen,
    DeviceUnavailable,
    BadFileName,
    TooManyFiles,
    BadRecordNumber,
    PermissionDenied,
    PathFileAccessError,
    PathNotFound,
};

std::string_view ErrorMessage(RunError error);

// Writes the error report on the current screen, waits for a key and ends the program.
[[noreturn]] void RaiseError(RunError error, CallSite site = CallSite::current());

} // namespace brenix
