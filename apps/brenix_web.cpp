// brenix in a web page: the program's folder is kept in the browser's database, so that the accounts
// outlive a reload; the label font is shipped with the page. The page offers a way back for a browser
// whose owner's password is lost: forgetting its accounts, so that the next start enrols a new owner.
// Its record control opens the recording page (brenix_web_record.cpp) and its replay control the
// player page (brenix_web_play.cpp), the same program in pages of their own.
#include <page_bridge.h>

#include "apps/run/web_page.h"
#include "apps/web_pages.h"

int RunShellPage() {
    brenix::page::OfferRecordingAndPlayer();
    return brenix::run::RunPage(nullptr);
}
