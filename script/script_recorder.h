// A recorder of what the program takes, written as a replay script as the run goes, so that
// brenix-replay gives the program the same keys, mouse states and times of day at the same reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "base/secret.h"
#include "machine/input_observer.h"
#include "script/replay_script.h"

namespace brenix::script {

// The fixed character a hidden line is recorded with, unless its keys are recorded as they were.
constexpr char kSecretStandIn = '*';

class ScriptRecorder final : public machine::InputObserver {
public:
    // The script goes to `fd` (not closed here), one whole line at a time. `withSecrets`: the keys of
    // hidden lines are recorded as typed; otherwise each hidden line becomes as many kSecretStandIn as
    // its value is long, then Enter.
    ScriptRecorder(int fd, bool withSecrets);
    ~ScriptRecorder() override;
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    // Writes a line as it is (a comment, for example).
    void WriteLine(std::string line);
    // The run is over: the last input line is written.
    void Finish();
    // The first write that failed, if one did; later lines are not written.
    const std::optional<Error>& WriteError() const { return writeError_; }

    void KeyRead(machine::KeyCode key, bool secret) override;
    void KeysDropped() override;
    void HiddenLineTaken(size_t lineLength, std::optional<size_t> valueLength) override;
    void MouseCalled(uint16_t service, const machine::MouseRegisters& after) override;
    void ClockRead(const ClockTime& time) override;
    void Paused(int milliseconds) override;

private:
    enum class Kind { None, Type, Key, Mouse, Polls };

    // A new input line begins with this read: the one before it is finished and written.
    void Begin(Kind kind);
    void WritePending();
    // A hidden line left without a value (a break, or the end of the run).
    void CloseHiddenLine();
    void InputRead();

    int fd_;
    bool withSecrets_;
    std::optional<Error> writeError_;

    // The last input line, written once the next input shows that it is finished: a clock reading
    // before that must go in front of it.
    Kind kind_ = Kind::None;
    bool open_ = false;   // further reads of the same kind may still join it
    SecretString typed_;  // Type: the characters, in code page 437
    std::string keyLine_; // Key: the whole line
    script::PointerState pointer_;
    int64_t polls_ = 0;
    int64_t pausedMs_ = 0; // the program's pauses since the first read of the pending line

    bool anyInput_ = false;
    bool clockSinceInput_ = false;
    std::optional<script::PointerState> lastPointer_; // what the last mouse read gave
    bool mouseMoved_ = false;                         // a driver call that may move the pointer since

    bool hiddenOpen_ = false;  // keys of a hidden line were read and the line is not taken yet
    bool hiddenBreak_ = false; // the last of them was a break key
};

} // namespace brenix::script
