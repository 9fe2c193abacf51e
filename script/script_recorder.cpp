#include "script/script_recorder.h"

#include <algorithm>

#include "base/atomic_file.h"

namespace brenix::script {
namespace {

namespace keys = machine::keys;

// A type line is ended here and the next begun, so that its buffer never grows (and never leaves a
// copy of what it held behind).
constexpr size_t kMaxTypeRun = 200;

// The time of day `ms` milliseconds into the day, rounded up to the hundredth.
ClockTime ClockAt(int64_t ms) {
    ms = (ms % kMsPerDay + kMsPerDay) % kMsPerDay;
    return ClockTimeAt((ms + 9) / 10 * 10);
}

} // namespace

ScriptRecorder::ScriptRecorder(int fd, bool withSecrets) : fd_(fd), withSecrets_(withSecrets) {
    typed_.reserve(kMaxTypeRun);
}

ScriptRecorder::~ScriptRecorder() = default;

void ScriptRecorder::WriteLine(std::string line) {
    // It may hold a password typed with --with-secrets.
    SecretString held = TakeSecret(line);
    held += '\n';
    if (!writeError_) {
        if (Status written = WriteAll(fd_, held); !written) writeError_ = written.error();
    }
}

void ScriptRecorder::WritePending() {
    switch (kind_) {
    case Kind::None: break;
    case Kind::Type:
        WriteLine(script::TypeLine(typed_));
        typed_.Wipe();
        typed_.reserve(kMaxTypeRun);
        break;
    case Kind::Key: WriteLine(keyLine_); break;
    case Kind::Mouse: WriteLine(script::MouseLine(pointer_)); break;
    case Kind::Polls: WriteLine(script::PollsLine(polls_)); break;
    }
    kind_ = Kind::None;
    open_ = false;
}

void ScriptRecorder::Begin(Kind kind) {
    WritePending();
    kind_ = kind;
    open_ = true;
    pausedMs_ = 0;
    polls_ = 0;
}

void ScriptRecorder::InputRead() {
    anyInput_ = true;
    clockSinceInput_ = false;
}

void ScriptRecorder::CloseHiddenLine() {
    if (!hiddenOpen_) return;
    hiddenOpen_ = false;
    // A break ends the line without a value; any other end (the window closed) leaves nothing to replay.
    if (hiddenBreak_) {
        Begin(Kind::Key);
        keyLine_ = *script::KeyLine(keys::kCtrlBreak);
    }
    hiddenBreak_ = false;
}

void ScriptRecorder::KeyRead(machine::KeyCode key, bool secret) {
    if (secret && !withSecrets_) {
        // Nothing of the key is kept but whether it breaks the line off.
        if (!hiddenOpen_) WritePending();
        hiddenOpen_ = true;
        hiddenBreak_ = key == keys::kCtrlC || key == keys::kCtrlBreak;
        InputRead();
        return;
    }
    CloseHiddenLine();
    InputRead();
    if (script::TypesAsText(key)) {
        if (kind_ != Kind::Type || !open_ || typed_.size() >= kMaxTypeRun) Begin(Kind::Type);
        typed_ += static_cast<char>(key);
        return;
    }
    if (const std::optional<std::string> line = script::KeyLine(key)) {
        Begin(Kind::Key);
        keyLine_ = *line;
        return;
    }
    WritePending();
    WriteLine("# here the program read a key that scripts cannot give (code " + std::to_string(key) + ")");
}

void ScriptRecorder::KeysDropped() {
    // Keys of one type line go into the buffer together: none may follow a drop in the same line.
    open_ = open_ && kind_ != Kind::Type;
}

void ScriptRecorder::HiddenLineTaken(size_t lineLength, std::optional<size_t> valueLength) {
    if (withSecrets_) return; // its keys went into the script as they were read
    hiddenOpen_ = false;
    hiddenBreak_ = false;
    // A line as long as the one typed, so that it shows as many *: leading blanks (which the value
    // drops) and stand-ins for the value; a refused line ends in a comma, so that it is refused too.
    std::string standIn;
    if (valueLength) {
        standIn = std::string(lineLength - std::min(lineLength, *valueLength), ' ') +
                  std::string(*valueLength, kSecretStandIn);
    } else if (lineLength > 0) {
        standIn = std::string(lineLength - 1, kSecretStandIn) + ",";
    } else {
        standIn = ",";
    }
    for (size_t at = 0; at < standIn.size(); at += kMaxTypeRun) {
        Begin(Kind::Type);
        typed_.assign(standIn, at, kMaxTypeRun);
    }
    Begin(Kind::Key);
    keyLine_ = *script::KeyLine(keys::kEnter);
}

void ScriptRecorder::MouseCalled(uint16_t service, const machine::MouseRegisters& after) {
    constexpr uint16_t kStatus = 3;
    if (service != kStatus) {
        // A reset or a new range may move the pointer: the next read says where it is.
        mouseMoved_ = true;
        return;
    }
    CloseHiddenLine();
    InputRead();
    const script::PointerState now{static_cast<int16_t>(after.cx), static_cast<int16_t>(after.dx),
                                   (after.bx & 1) != 0, (after.bx & 2) != 0};
    const bool unchanged = lastPointer_ && *lastPointer_ == now && !mouseMoved_;
    lastPointer_ = now;
    mouseMoved_ = false;
    if (unchanged) {
        if (kind_ == Kind::Polls && open_ && polls_ < script::kMaxPolls) {
            ++polls_;
            return;
        }
        Begin(Kind::Polls);
        polls_ = 1;
        return;
    }
    Begin(Kind::Mouse);
    pointer_ = now;
}

void ScriptRecorder::ClockRead(const ClockTime& time) {
    if (clockSinceInput_) return; // a replay reads the first time of the gap on, moved by the pauses
    clockSinceInput_ = true;
    if (!anyInput_) {
        WriteLine("# here the program read the clock before its first input (" +
                  script::ClockLine(time).substr(6) + "); a replay reads its own time there");
        return;
    }
    if (kind_ == Kind::None) return;
    // The replay carries the clock line out as it takes the pending line, at that line's first read:
    // the pauses since then run the replay's clock on to the time read here.
    WriteLine(script::ClockLine(ClockAt(MsOfDay(time) - pausedMs_)));
    WritePending();
}

void ScriptRecorder::Paused(int milliseconds) {
    if (milliseconds > 0) pausedMs_ += milliseconds;
}

void ScriptRecorder::Finish() {
    CloseHiddenLine();
    WritePending();
}

} // namespace brenix::script
