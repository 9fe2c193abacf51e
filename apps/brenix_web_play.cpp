// The player page, player.html: a recording (a replay script) played in the page as brenix-replay
// runs it, each input line shown at the film's pace (the pictures brenix-replay --movie films, one a
// movie step), in a folder of its own in memory that never touches the accounts the browser stores.
// Its end shows the frame brenix-replay --last-frame writes. A seek runs the recording again from its
// start, unseen and unpaced, up to the picture asked for. The page's controls are hosts/web/player.js.
#include <page_bridge.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "apps/run/script_run.h"
#include "apps/web_pages.h"
#include "base/secret.h"
#include "hosts/replay/replay_host.h"
#include "hosts/web/page_picture.h"
#include "script/recording_heading.h"

namespace {

using namespace brenix;

constexpr int kNothing = -1;
constexpr int kAnother = -2;

// Why a run was left before its end.
enum class Leave { No, Seek, Another };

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

    void Offer(const hosts::Frame& picture, int64_t atMs) override {
        const int index = Index(atMs);
        reached_ = index;
        if (index < target_) return;
        // The first picture, or the one a seek asked for, shows at once; the next after its time.
        if (shown_ >= 0 && index > shown_ && index > target_) {
            page::PlayerTurn(static_cast<int>(atMs - shownAtMs_));
            if (!Follow(page::PlayerWanted(), index)) return;
        }
        Show(picture);
        shownAtMs_ = atMs;
        shown_ = index;
        page::PlayerAt(index);
    }

    void Working() override {
        // The page gets its turn where the run has kept it waiting a while.
        if (page::Now() - breathedAt_ < 25) return;
        page::PlayerTurn(-1);
        breathedAt_ = page::Now();
        Follow(page::PlayerWanted(), reached_ + 1);
    }

    void Show(const hosts::Frame& picture) {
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
        // The run ends where it stands: the player goes on with what the user asked for.
        if (left_ != Leave::No) throw machine::HostStop("");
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

// A fresh folder in memory with the shipped font in it, made the current folder.
bool EnterFreshFolder(int number) {
    const std::string folder = "/play-" + std::to_string(number);
    if (::mkdir(folder.c_str(), 0700) != 0 || ::chdir(folder.c_str()) != 0) return false;
    page::PutFont(folder.c_str());
    return true;
}

// One run of the recording from its start, shown from picture `target` on; how it was left, and the
// picture a seek asked for.
struct RunOutcome {
    Leave left = Leave::No;
    int target = 0;
};

RunOutcome RunOnce(const std::string& name, const SecretString& text, bool maskedPasswords, int target,
                   int& folders) {
    Result<script::Script> script = script::ParseScript(text, name);
    if (!script) return {Leave::Another, 0};
    if (!EnterFreshFolder(++folders)) {
        page::PlayerSays("The player cannot make a folder of its own to play in.");
        return {Leave::Another, 0};
    }
    const int stepMs = page::StepMs();
    PageReel reel(stepMs, target);
    replay::ReplayOptions options;
    options.movieStepMs = stepMs;
    options.reel = &reel;
    // The host holds the whole machine, screen included: it lives on the heap. It takes a copy of the
    // script, whose keys it wipes as it gives them.
    auto host = std::make_unique<replay::ReplayHost>(std::move(script).value(), options);
    std::string trouble;
    const int status = run::RunScript(*host, name, trouble, maskedPasswords);
    const auto& last = host->LastFrame();
    if (reel.Left() == Leave::No) reel.Show(last ? *last : hosts::CaptureFrame(host->GetMachine().display));
    host.reset();
    page::RemoveFolder(("/play-" + std::to_string(folders)).c_str());
    if (reel.Left() != Leave::No) return {reel.Left(), reel.Target()};
    std::string said = "Played " + name + " to its end: exit status " + std::to_string(status) + ".";
    if (!trouble.empty()) said += " " + trouble;
    page::PlayerSays(said.c_str());
    return {Leave::No, 0};
}

// Plays one recording, again from its start at each seek, until another is opened. The text is read
// once, and wiped when read.
// NOLINTNEXTLINE(performance-unnecessary-value-param): taken whole, so that it is wiped when Play returns
void Play(const std::string& name, SecretString text, int& folders) {
    const bool maskedPasswords = script::RecordedWithMaskedPasswords(text);
    int pictures = 0;
    {
        const Result<script::Script> parsed = script::ParseScript(text, name);
        if (!parsed) {
            page::PlayerSays(parsed.error().message.c_str());
            return;
        }
        pictures =
            static_cast<int>(std::count_if(parsed->lines.begin(), parsed->lines.end(), [](const auto& line) {
                return script::GivesInput(line.command);
            }));
        page::PlayerOpened(name.c_str());
    }
    int target = page::PlayerWanted();
    if (target == kAnother) return;
    target = std::max(0, target);
    for (;;) {
        const RunOutcome outcome = RunOnce(name, text, maskedPasswords, target, folders);
        if (outcome.left == Leave::Another) return;
        if (outcome.left == Leave::Seek) {
            target = outcome.target;
            continue;
        }
        const int next = page::PlayerEnded(pictures);
        if (next == kAnother) return;
        target = next;
    }
}

} // namespace

int RunPlayerPage() {
    page::ShowGraphics(true);
    // The player needs all its files from the start: what the page fetches once idle comes now.
    page::PlayerStarted();
    int folders = 0;
    for (;;) {
        char* nameBytes = nullptr;
        int size = 0;
        // The page's strings come from its allocator, and go back to it.
        const std::unique_ptr<char, void (*)(void*)> bytes(page::NextScript(&nameBytes, &size), std::free);
        const std::unique_ptr<char, void (*)(void*)> name(nameBytes, std::free);
        const std::string scriptName = name.get();
        SecretString script{std::string_view(bytes.get(), static_cast<size_t>(size))};
        WipeBytes(bytes.get(), script.size());
        // The recordings the page gives are bounded (some 64 MB of memory at most): none can take it all.
        Play(scriptName, std::move(script), folders);
    }
}
