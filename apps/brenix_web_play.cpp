// The player page, player.html: a recording (a replay script) played in the page as brenix-replay
// runs it, each input line shown at the film's pace (the pictures brenix-replay --movie films, one a
// movie step), in a folder of its own in memory that never touches the accounts the browser stores.
// Its end shows the frame brenix-replay --last-frame writes. The page's controls are hosts/web/player.js.
#include <page_bridge.h>
#include <unistd.h>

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

// The film shown on the page's screen: each picture once the one before has been up its movie steps.
class PageReel final : public replay::Reel {
public:
    explicit PageReel(std::string name) : name_(std::move(name)) {}

    void Offer(const hosts::Frame& picture, int64_t atMs) override {
        page::PlayerTurn(static_cast<int>(atMs - shownAtMs_));
        Show(picture);
        shownAtMs_ = atMs;
        page::PlayerSays(("Playing " + name_ + ": picture " + std::to_string(++shown_) + ".").c_str());
    }

    void Show(const hosts::Frame& picture) {
        web::PaintCanvasPixels(picture, pixels_);
        web::ShowCanvasPixels(pixels_.data());
    }

private:
    std::string name_;
    int shown_ = 0;
    int64_t shownAtMs_ = 0;
    std::vector<uint32_t> pixels_;
};

// A fresh folder in memory with the shipped font in it, made the current folder.
bool EnterFreshFolder(int number) {
    const std::string folder = "/play-" + std::to_string(number);
    if (::mkdir(folder.c_str(), 0700) != 0 || ::chdir(folder.c_str()) != 0) return false;
    page::PutFont(folder.c_str());
    return true;
}

// Plays one recording to its end and says how it ended.
void Play(const std::string& name, SecretString text, int number) {
    const bool maskedPasswords = script::RecordedWithMaskedPasswords(text);
    Result<script::Script> script = script::ParseScript(text, name);
    text.Wipe();
    if (!script) {
        page::PlayerSays(script.error().message.c_str());
        return;
    }
    if (!EnterFreshFolder(number)) {
        page::PlayerSays("The player cannot make a folder of its own to play in.");
        return;
    }
    PageReel reel(name);
    replay::ReplayOptions options;
    options.movieStepMs = page::StepMs();
    options.reel = &reel;
    // The host holds the whole machine, screen included: it lives on the heap.
    auto host = std::make_unique<replay::ReplayHost>(std::move(script).value(), options);
    std::string trouble;
    const int status = run::RunScript(*host, "brenix-replay", trouble, maskedPasswords);
    const auto& last = host->LastFrame();
    reel.Show(last ? *last : hosts::CaptureFrame(host->GetMachine().display));
    std::string said = "Played " + name + " to its end: exit status " + std::to_string(status) + ".";
    if (!trouble.empty()) said += " " + trouble;
    page::PlayerSays(said.c_str());
}

} // namespace

int RunPlayerPage() {
    page::ShowGraphics(true);
    // The player needs all its files from the start: what the page fetches once idle comes now.
    page::PlayerStarted();
    try {
        for (int number = 1;; ++number) {
            char* nameBytes = nullptr;
            // The page's strings come from its allocator, and go back to it.
            const std::unique_ptr<char, void (*)(void*)> text(page::NextScript(&nameBytes), std::free);
            const std::unique_ptr<char, void (*)(void*)> name(nameBytes, std::free);
            const std::string scriptName = name.get();
            SecretString script{std::string_view(text.get())};
            WipeBytes(text.get(), script.size());
            Play(scriptName, std::move(script), number);
        }
    } catch (const std::exception&) {
        // Out of memory, say: what the page shows says so, where an escape would end it silently.
        page::PlayerSays("The player stopped: the page ran out of memory. Reload it to play again.");
        return 1;
    }
}
