// Closing the main window while a job waits for its page: the waits return, the handlers
// unwind, no further question is asked, nothing is printed or saved, and the run ends.
#include <QTimer>

#include "scan_window.h"

namespace varudo::test {
namespace {

TEST(ClosingDuringAJob, EveryWaitingJobEndsWhenTheWindowCloses) {
    struct Case {
        const char* name;
        MainToolbarButton button;
    };
    const Case cases[] = {{"two-sided copy waiting for its second side", MainToolbarButton::id_copy},
                          {"continuous scan waiting for its page", MainToolbarButton::continuous_scan},
                          {"continuous two-sided scan waiting for a side", MainToolbarButton::continuous_id_scan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWindow s;
        s.choose_device();
        // The device delivers the first page when told to, and nothing after it.
        s.queue(banded_picture(8, 6, {0xFF000000}));
        s.tp.scanner.hold = true;
        s.tp.clock.on_wait = [&](int n) {
            if (n == 3) s.window->close();
        };
        s.click(c.button);
        s.tp.scanner.deliver();
        s.dispatch();

        EXPECT_TRUE(s.state->closing);
        EXPECT_FALSE(s.window->isVisible());
        EXPECT_LE(s.tp.clock.waits, 4) << "a wait went on after the window closed";
        EXPECT_TRUE(s.tp.printer.jobs.empty());
        EXPECT_EQ(s.flags(), kAllFlagsClear);
        // No question comes after the window has closed.
        size_t questions = 0;
        for (const auto& m : s.tp.dialogs.messages) questions += m.text == QStringLiteral("是否继续扫描");
        EXPECT_LE(questions, 1u);
    }
}

}  // namespace
}  // namespace varudo::test
