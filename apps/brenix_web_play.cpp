// The player page, player.html: a recording (a replay script) played in the page as brenix-replay
// runs it, each input line shown at the film's pace (the pictures brenix-replay --movie films, one a
// movie step), in a folder of its own in memory that never touches the accounts the browser stores.
// Its end shows the frame brenix-replay --last-frame writes. A seek runs the recording again from its
// start, unseen and unpaced, up to the picture asked for. The page's controls are hosts/web/player.js.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apps/recording_heading.h"
#include "apps/script_run.h"
#include "base/secret.h"
#include "hosts/replay/replay_host.h"
#include "hosts/web/page_picture.h"

namespace {

using namespace brenix;

// Waits for the next recording; gives its bytes (`size` of them: a NUL among them is the script's) and
// its name, each in memory of malloc's, to be freed.
EM_ASYNC_JS(char*, JsNextScript, (char** name, int* size), {
    const script = await Module.brenixNextScript();
    HEAPU32[name >> 2] = allocateUTF8(script.name);
    const bytes = script.bytes;
    const held = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, held);
    bytes.fill(0);
    HEAP32[size >> 2] = bytes.length;
    return held;
});

// Waits until the picture on show has been up `milliseconds` of the film while playing, or until the
// user steps, seeks or opens another recording.
EM_ASYNC_JS(void, JsTurn, (int milliseconds), { await Module.brenixPlayerTurn(milliseconds); });
// Lets the page answer its events, the run going on after.
EM_ASYNC_JS(void, JsBreathe, (), { await Module.brenixPlayerBreathe(); });
// What the user asked for since the last call: kNothing, kAnother, or the picture to seek to.
EM_JS(int, JsWanted, (), { return Module.brenixPlayerWanted(); });
// The run has ended at picture `count` (the film's end); waits for what comes next, as JsWanted says.
EM_ASYNC_JS(int, JsAfterEnd, (int count), { return await Module.brenixPlayerEnded(count); });

EM_JS(int, JsStepMs, (), { return Module.brenixStepMs; });

EM_JS(void, JsSay, (const char* text), {
    if (Module.brenixPlayerSays) Module.brenixPlayerSays(UTF8ToString(text));
});

// The recording is no script the player can play: `text` says why.
EM_JS(void, JsRefused, (const char* text), { Module.brenixPlayerRefused(UTF8ToString(text)); });

// The recording opened: the script's line number of each input line, and its number of lines.
EM_JS(void, JsOpened, (const char* name, const int* lines, int count, int lastLine), {
    Module.brenixPlayerOpened(UTF8ToString(name), HEAP32.slice(lines >> 2, (lines >> 2) + count), lastLine);
});
// The picture on show is the one after `inputLines` input lines.
EM_JS(void, JsAt, (int inputLines), { Module.brenixPlayerAt(inputLines); });

constexpr int kNothing = -1;
constexpr int kAnother = -2;

// Why a run was left before its end.
enum class Leave { No, Seek, Another };

// Ends the run where it stands: the player goes on with what the user asked for.
class LeaveRun : public machine::HostStop {
public:
    LeaveRun() : machine::HostStop("left for a seek") {}
};

// The film shown on the page's screen: each picture once the one before has been up its movie steps,
// and none before the picture a seek asked for, which the run comes to unpaced.
class PageReel final : public replay::Reel {
public:
    PageReel(int stepMs, int target) : stepMs_(stepMs), target_(target) {}

    bool Wants(int64_t atMs) override {
        reached_ = Index(atMs);
        if (reached_ >= target_) return true;
        Working();
        return false;
    }

    void Offer(const machine::Frame& picture, int64_t atMs) override {
        const int index = Index(atMs);
        reached_ = index;
        if (index < target_) return;
        // The first picture, or the one a seek asked for, shows at once; the next after its time.
        if (shown_ >= 0 && index > shown_ && index > target_) {
            JsTurn(static_cast<int>(atMs - shownAtMs_));
            if (!Follow(JsWanted(), index)) return;
        }
        Show(picture);
        shownAtMs_ = atMs;
        shown_ = index;
        JsAt(index);
    }

    void Working() override {
        // The page gets its turn where the run has kept it waiting a while.
        const double now = emscripten_get_now();
        if (now - breathedAt_ < 25) return;
        JsBreathe();
        breathedAt_ = emscripten_get_now();
        Follow(JsWanted(), reached_ + 1);
    }

    void Show(const machine::Frame& picture) {
        web::PaintCanvasPixels(picture, pixels_);
        web::ShowCanvasPixels(pixels_.data());
    }

    Leave Left() const { return left_; }
    int Target() const { return target_; }

private:
    int Index(int64_t atMs) const { return static_cast<int>(atMs / stepMs_); }

    // Carries out what the user asked for, `index` being the next picture the run can show: another
    // recording, or a picture already passed, leaves the run; true where that picture is to show.
    bool Follow(int wanted, int index) {
        if (wanted == kNothing) return true;
        left_ = wanted == kAnother ? Leave::Another : wanted < index ? Leave::Seek : Leave::No;
        if (wanted != kAnother) target_ = wanted;
        if (left_ != Leave::No) throw LeaveRun();
        return wanted == index;
    }

    int stepMs_;
    int target_;
    int shown_ = -1;   // the picture on show
    int reached_ = -1; // the last picture the run came to, shown or not
    int64_t shownAtMs_ = 0;
    Leave left_ = Leave::No;
    double breathedAt_ = 0;
    std::vector<uint32_t> pixels_;
};

EM_JS(void, JsPutFont, (const char* folder),
      { FS.writeFile(UTF8ToString(folder) + '/system2.qbf', FS.readFile('/shipped/system2.qbf')); });

// A fresh folder in memory with the shipped font in it, made the current folder.
bool EnterFreshFolder(int number) {
    const std::string folder = "/play-" + std::to_string(number);
    if (::mkdir(folder.c_str(), 0700) != 0 || ::chdir(folder.c_str()) != 0) return false;
    JsPutFont(folder.c_str());
    return true;
}

// The folder of a run that is over, and what the run wrote there (its accounts, its snaps): a seek
// makes a run a click, and memory would fill with them.
EM_JS(void, JsRemoveFolder, (const char* folder), {
    const path = UTF8ToString(folder);
    FS.chdir('/');
    try {
        FS.readdir(path).forEach(function(entry) {
            if (entry != '.' && entry != '..') FS.unlink(path + '/' + entry);
        });
        FS.rmdir(path);
    } catch (error) {
        console.warn('brenix: the player left ' + path + ' in memory', error);
    }
});

// The script's line number of each of its input lines, in order.
std::vector<int> InputLineNumbers(const replay::Script& script) {
    std::vector<int> numbers;
    for (const replay::ScriptLine& line : script.lines) {
        if (replay::GivesInput(line.command)) numbers.push_back(line.number);
    }
    return numbers;
}

int LineCount(std::string_view text) {
    int count = 0;
    for (const char ch : text)
        count += ch == '\n' ? 1 : 0;
    return count + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// One run of the recording from its start, shown from picture `target` on; how it was left, and the
// picture a seek asked for.
struct RunOutcome {
    Leave left = Leave::No;
    int target = 0;
};

RunOutcome RunOnce(const std::string& name, const replay::Script& script, bool maskedPasswords, int target,
                   int& folders) {
    if (!EnterFreshFolder(++folders)) {
        JsSay("The player cannot make a folder of its own to play in.");
        return {Leave::Another, 0};
    }
    const int stepMs = JsStepMs();
    PageReel reel(stepMs, target);
    replay::ReplayOptions options;
    options.movieStepMs = stepMs;
    options.reel = &reel;
    // The host holds the whole machine, screen included: it lives on the heap. It takes a copy of the
    // script, whose keys it wipes as it gives them.
    auto host = std::make_unique<replay::ReplayHost>(replay::Script(script), options);
    std::string trouble;
    const int status = replay::RunScript(*host, name, trouble, maskedPasswords);
    const auto& last = host->LastFrame();
    if (reel.Left() == Leave::No) reel.Show(last ? *last : machine::CaptureFrame(host->GetMachine().display));
    host.reset();
    JsRemoveFolder(("/play-" + std::to_string(folders)).c_str());
    if (reel.Left() != Leave::No) return {reel.Left(), reel.Target()};
    std::string said = "Played " + name + " to its end: exit status " + std::to_string(status) + ".";
    if (!trouble.empty()) said += " " + trouble;
    while (!said.empty() && said.back() == '\n')
        said.pop_back();
    JsSay(said.c_str());
    return {Leave::No, 0};
}

// Plays one recording, again from its start at each seek, until another is opened. The text is read
// once, and wiped when read.
void Play(const std::string& name, SecretString text, int& folders) {
    const bool maskedPasswords = record::RecordedWithMaskedPasswords(text);
    const int lastLine = LineCount(text);
    Result<replay::Script> parsed = replay::ParseScript(text, name);
    text.Wipe();
    if (!parsed) {
        JsRefused(parsed.error().message.c_str());
        return;
    }
    const replay::Script script = std::move(parsed).value();
    const std::vector<int> numbers = InputLineNumbers(script);
    const int pictures = static_cast<int>(numbers.size());
    JsOpened(name.c_str(), numbers.data(), pictures, lastLine);
    int target = JsWanted();
    if (target == kAnother) return;
    target = std::max(0, target);
    for (;;) {
        const RunOutcome outcome = RunOnce(name, script, maskedPasswords, target, folders);
        if (outcome.left == Leave::Another) return;
        if (outcome.left == Leave::Seek) {
            target = outcome.target;
            continue;
        }
        const int next = JsAfterEnd(pictures);
        if (next == kAnother) return;
        target = next;
    }
}

} // namespace

int main() {
    web::ShowGraphics(true);
    int folders = 0;
    for (;;) {
        char* name = nullptr;
        int size = 0;
        char* bytes = JsNextScript(&name, &size);
        const std::string scriptName = name;
        std::free(name);
        SecretString script{std::string_view(bytes, static_cast<size_t>(size))};
        WipeBytes(bytes, script.size());
        std::free(bytes);
        try {
            Play(scriptName, std::move(script), folders);
        } catch (const std::bad_alloc&) {
            JsSay(("The player ran out of memory playing " + scriptName + ": open a smaller recording.")
                      .c_str());
        }
    }
}
