// The recording page, record.html: brenix in the page as brenix.html runs it, in the same stored
// folder, with the script recorder listening from the program's start, so that what the user does is
// written as brenix-record writes it. Stopping the recording (or the program's end) hands the script to
// the page as a download; the program goes on, unrecorded. ?record=with-secrets records the keys of
// hidden lines as typed. It is the page's own program in a page of its own, which names its part.
#include <fcntl.h>
#include <page_bridge.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "accounts/account_file.h"
#include "apps/run/web_page.h"
#include "apps/web_pages.h"
#include "script/recording_heading.h"
#include "script/script_recorder.h"

namespace {

// The recording is kept out of the program's folder, in memory only, until it is downloaded.
constexpr const char* kRecordingFolder = "/recording";
constexpr const char* kRecordingPath = "/recording/brenix-recording.txt";

class Recording final : public brenix::run::PageRun {
public:
    void Started(brenix::machine::Machine& machine) override {
        const std::string accounts =
            std::string(brenix::run::kPageFolder) + "/" + std::string(brenix::kAccountsFileName);
        struct stat found {};
        const bool firstStart = ::lstat(accounts.c_str(), &found) != 0;
        const bool withSecrets = brenix::page::RecordsWithSecrets();
        ::mkdir(kRecordingFolder, 0700);
        fd_ = ::open(kRecordingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            std::fprintf(stderr, "brenix: cannot make %s: the page does not record\n", kRecordingPath);
            return;
        }
        recorder_ = std::make_unique<brenix::script::ScriptRecorder>(fd_, withSecrets);
        std::string heading = brenix::script::RecordingHeading("the Brenix page", withSecrets, firstStart);
        heading.pop_back(); // the recorder ends each line itself
        recorder_->WriteLine(std::move(heading));
        machine_ = &machine;
        machine.observer = recorder_.get();
        brenix::page::OfferRecording();
    }

    void Ended() override { Stop(); }

    // Finishes the script and hands it to the page, once.
    void Stop() {
        if (!recorder_) return;
        machine_->observer = nullptr;
        recorder_->Finish();
        std::string error;
        if (recorder_->WriteError()) error = recorder_->WriteError()->message;
        if (::close(fd_) != 0 && error.empty()) error = "the recording could not be closed";
        recorder_.reset();
        brenix::page::RecordingDone(kRecordingPath, error.empty() ? nullptr : error.c_str());
    }

private:
    int fd_ = -1;
    std::unique_ptr<brenix::script::ScriptRecorder> recorder_;
    brenix::machine::Machine* machine_ = nullptr;
};

Recording recording;

} // namespace

int RunRecordingPage() {
    // The page's control that stops the recording, while the program waits for the browser.
    brenix::page::AnswerStopRecording([] { recording.Stop(); });
    return brenix::run::RunPage(&recording);
}
