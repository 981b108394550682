// The continuous scans of toolbar buttons 4 and 5: a question before every pass, the
// window disabled for the pass, every pass saved by itself, and a failed pass abandoned.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>

#include "app/colour_picker.h"
#include "platform/dialogs.h"
#include "platform/picture_box.h"
#include "platform/settings_file.h"
#include "saving_fixture.h"

namespace varudo {
namespace {

using test::SavingWindow;

// The probe and the tests tell the loop's question from other messages by comparing this whole
// text, so it must match the program's wording exactly.
const QString kAsk = QStringLiteral("是否继续扫描");
const QString kSecondSide = QStringLiteral("准备好复印第二面后请点击【确定】");

// The size travels beside the bytes, and the empty last field means the pass reports no error. The
// picture goes through encode_bmp24, which keeps each pixel's colour, so the tests can compare
// saved pages pixel by pixel.
ScriptedScanner::Result page(const QImage& image) { return {encode_bmp24(image), image.width(), image.height(), {}}; }
// No bytes, no size and an error text: a pass that fails in the scanner itself. The text comes
// back inside the message shown to the user.
ScriptedScanner::Result jam() { return {{}, 0, 0, QStringLiteral("卡纸")}; }
// Bytes that arrive as a page but are no picture.
ScriptedScanner::Result garbled(int width, int height) {
    // The error field stays empty and the size looks plausible, so the failure has to come from
    // reading the bytes and not from the scanner's report.
    return {PictureBytes("BM but no picture"), width, height, {}};
}

QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Records, at every question and every wait, whether the window took input.
struct EnabledProbe {
    std::vector<bool> at_question, in_wait;
    // This takes over both hooks, replacing handlers set before. They refer to the probe and the
    // window without owning them, so both must be alive whenever a message or a wait occurs.
    // Messages other than kAsk leave no record.
    void attach(SavingWindow& f) {
        f.tp.dialogs.on_message = [this, &f](const ScriptedDialogs::Shown& m) {
            if (m.text == kAsk) at_question.push_back(f.w->isEnabled());
        };
        f.tp.clock.on_wait = [this, &f](int) { in_wait.push_back(f.w->isEnabled()); };
    }
};

int count_of(const std::vector<QString>& texts, const QString& text) {
    return int(std::count(texts.begin(), texts.end(), text));
}

TEST(Continuous, ScanSavesEveryPassUntilTheQuestionIsCancelled) {
    for (int passes : {0, 1, 3}) {
        SCOPED_TRACE(passes);
        SavingWindow f;
        f.choose_device();
        f.set_format(format_bmp);
        std::vector<QImage> pages;
        for (int i = 0; i < passes; ++i) {
            pages.push_back(filled(30 + 10 * i, 20 + 5 * i, qRgb(40 * i, 200 - 40 * i, 90)));
            f.tp.scanner.results.push_back(page(pages.back()));
        }
        f.tp.dialogs.answers.assign(size_t(passes), true);
        f.tp.dialogs.answers.push_back(false);
        EnabledProbe probe;
        probe.attach(f);

        f.w->on_main_toolbar_click(MainToolbarButton::continuous_scan);

        EXPECT_EQ(f.tp.scanner.acquisitions, passes);
        EXPECT_EQ(f.tp.dialogs.beeps, 1);
        // Only the questions: no success message while the loop runs.
        EXPECT_EQ(f.tp.dialogs.texts(), std::vector<QString>(size_t(passes + 1), kAsk));
        for (const auto& m : f.tp.dialogs.messages) {
            EXPECT_EQ(m.buttons, Buttons::ok_cancel);
            EXPECT_EQ(m.icon, Icon::information);
        }
        EXPECT_EQ(probe.at_question, std::vector<bool>(size_t(passes + 1), true));
        EXPECT_EQ(probe.in_wait, std::vector<bool>(probe.in_wait.size(), false));
        EXPECT_GE(int(probe.in_wait.size()), passes);

        // One file and one row per pass, each holding its own page.
        const QStringList files = f.saved_files();
        ASSERT_EQ(files.size(), passes);
        ASSERT_EQ(f.rows(), passes);
        for (int i = 0; i < passes; ++i) {
            EXPECT_EQ(f.row_path(i), f.save_folder() + QLatin1Char('/') + files[i]);
            EXPECT_EQ(QImage(f.row_path(i)).convertToFormat(QImage::Format_RGB32), pages[size_t(i)]);
        }
        if (passes) EXPECT_EQ(f.w->controls().thumbnail_box->picture(), f.w->controls().preview_canvas->snapshot());
        EXPECT_EQ(f.w->scan_session().job.batch_mode, 0);
        EXPECT_EQ(f.w->scan_session().job.acquisition_pending, 0);
        EXPECT_TRUE(f.w->isEnabled());
    }
}

// The two sides of the two-sided pass: the first a coloured card with a mark, the second
// white paper with a dark mark, near-white noise (within 20 of white) and a light grey
// (45 from white) that is kept.
const QRgb kCard = qRgb(90, 120, 150), kMark = qRgb(200, 10, 10), kDark = qRgb(10, 10, 10);
// Distance is the sum over the three channels: 250 gives 3 x 5 = 15 and 240 gives 3 x 15 = 45. The
// 15 lies above the user's tolerance of 5 set in the merge test, so the noise disappears only if
// 20 is applied.
const QRgb kNearWhite = qRgb(250, 250, 250), kLightGrey = qRgb(240, 240, 240);

// The mark covers 2 to 7 in both directions, where the second side used in these tests has only
// white or near-white, so it must show through the merge unchanged.
QImage first_side(int width, int height) {
    QImage image = filled(width, height, kCard);
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x) image.setPixel(x, y, kMark);
    return image;
}

// The dark corner is tested first and wins over the noise inside it; at 60x40 it starts at x 48, y
// 30. Column 5 is not a multiple of 3, so the light grey line never meets the noise pattern.
QImage second_side(int width, int height) {
    QImage image = filled(width, height, qRgb(255, 255, 255));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x >= width - 12 && y >= height - 10) image.setPixel(x, y, kDark);
            else if (x % 3 == 0 && y % 2 == 0) image.setPixel(x, y, kNearWhite);
            else if (x == 5 && y > 10) image.setPixel(x, y, kLightGrey);
        }
    }
    return image;
}

// The second side's pixels farther than 20 from white over the first side; where the
// second side is larger, the canvas's own white shows.
QImage merged(const QImage& first, const QImage& second) {
    // The result has the second side's size. With a first side of 40x30 under a second of 64x44, a
    // white pixel at x 50 finds nothing beneath it and stays white.
    QImage out(second.size(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb s = second.pixel(x, y);
            const int from_white = (255 - qRed(s)) + (255 - qGreen(s)) + (255 - qBlue(s));
            const QRgb under = first.rect().contains(x, y) ? first.pixel(x, y) : qRgb(255, 255, 255);
            // The limit is inclusive: a distance of exactly 20 still counts as white and lets the
            // first side through.
            out.setPixel(x, y, from_white <= 20 ? under : s);
        }
    }
    return out;
}

TEST(Continuous, TwoSidedPassMergesTheSecondSideOverTheFirst) {
    const struct {
        QSize first, second;
        bool overlay;
    } cases[] = {
        {{60, 40}, {60, 40}, false},
        {{40, 30}, {64, 44}, false},  // the second side is larger
        {{60, 40}, {60, 40}, true},   // the overlay plays no part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second.width() << "x" << c.second.height() << " overlay " << c.overlay);
        SavingWindow f([](test::TestPlatform& tp) {
            write_setting_file(tp.path_of(QStringLiteral("boot.ini")), QStringLiteral("色差值"), QStringLiteral("5"));
        });
        ASSERT_EQ(f.state->colour_tolerance, 5);
        f.choose_device();
        f.set_format(format_bmp);
        f.switch_debug_on();
        if (c.overlay) {
            f.w->controls().overlay_check->setChecked(true);
            f.w->controls().transparent_colour_picker->set_colour(int(colour_rgb(90, 120, 150)));
        }
        const QImage side1 = first_side(c.first.width(), c.first.height());
        const QImage side2 = second_side(c.second.width(), c.second.height());
        f.tp.scanner.results = {page(side1), page(side2)};
        f.tp.dialogs.answers = {true, false};
        PictureBytes thumbnail_at_question;
        f.tp.dialogs.on_message = [&](const ScriptedDialogs::Shown& m) {
            if (m.text == kSecondSide) thumbnail_at_question = f.w->controls().thumbnail_box->picture();
        };

        f.w->on_main_toolbar_click(MainToolbarButton::continuous_id_scan);

        const QImage expected = merged(side1, side2);
        EXPECT_EQ(f.w->controls().preview_canvas->image().convertToFormat(QImage::Format_RGB32), expected);
        ASSERT_EQ(f.rows(), 1);
        EXPECT_EQ(QImage(f.row_path(0)).convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_EQ(thumbnail_at_question, encode_bmp24(side1));
        EXPECT_EQ(f.w->controls().thumbnail_box->picture(), f.w->controls().preview_canvas->snapshot());

        // One beep for the loop, one before the second side; nothing printed.
        EXPECT_EQ(f.tp.dialogs.log, (std::vector<QString>{"beep", "message:" + kAsk, "beep", "message:" + kSecondSide,
                                                          "message:" + kAsk}));
        EXPECT_TRUE(f.tp.printer.jobs.empty());
        // The whitening let events run once per column; the panel ends hidden on its last caption.
        EXPECT_GE(f.tp.clock.event_rounds, c.second.width());
        EXPECT_EQ(f.w->controls().processing_percent->text(), QStringLiteral("正在画入图片"));
        EXPECT_FALSE(f.w->controls().processing_panel->isVisible());

        // One page line per side, none for the merge.
        const QStringList lines = f.debug_messages();
        EXPECT_EQ(lines.filter(QStringLiteral("获取到图像")).size(), 2) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.size(), 3);

        // The tolerance stays at 20; the settings file keeps the user's 5.
        EXPECT_EQ(f.state->colour_tolerance, 20);
        EXPECT_EQ(read_setting_file(f.tp.path_of(QStringLiteral("boot.ini")), QStringLiteral("色差值")),
                  QStringLiteral("5"));
        EXPECT_EQ(f.w->scan_session().stored_page, side2);
        EXPECT_EQ(f.w->scan_session().job.batch_mode, 0);
        EXPECT_EQ(f.w->scan_session().job.continuous_id_scan, 0);
        EXPECT_EQ(f.w->scan_session().job.store_next_page, 0);
        EXPECT_EQ(f.w->scan_session().job.acquisition_pending, 0);
        EXPECT_TRUE(f.w->isEnabled());
    }
}

TEST(Continuous, AllWhiteSecondSideLeavesTheFirstSideAlone) {
    SavingWindow f;
    f.choose_device();
    f.set_format(format_png);
    const QImage side1 = first_side(30, 20);
    // The second side is (252, 253, 255), at distance 3 + 2 + 0 = 5 from white, so every pixel of
    // it gives way to the first side.
    f.tp.scanner.results = {page(side1), page(filled(30, 20, qRgb(252, 253, 255)))};
    f.tp.dialogs.answers = {true, false};
    f.w->on_main_toolbar_click(MainToolbarButton::continuous_id_scan);
    EXPECT_EQ(f.w->controls().preview_canvas->image().convertToFormat(QImage::Format_RGB32), side1);
    ASSERT_EQ(f.rows(), 1);
    EXPECT_EQ(QImage(f.row_path(0)).convertToFormat(QImage::Format_RGB32), side1);
}

TEST(Continuous, FailedScanPassIsAbandonedAndTheLoopAsksAgain) {
    SavingWindow f;
    f.choose_device();
    f.set_format(format_bmp);
    const QImage a = filled(20, 10, qRgb(10, 100, 200)), b = filled(24, 12, qRgb(200, 100, 10));
    f.tp.scanner.results = {page(a), jam(), page(b)};
    f.tp.dialogs.answers = {true, true, true, false};
    EnabledProbe probe;
    probe.attach(f);

    f.w->on_main_toolbar_click(MainToolbarButton::continuous_scan);

    EXPECT_EQ(f.tp.scanner.acquisitions, 3);
    EXPECT_EQ(count_of(f.tp.dialogs.texts(), kAsk), 4);
    EXPECT_EQ(probe.at_question, std::vector<bool>(4, true));
    // The failure was told to the user between the second and third question.
    const auto& log = f.tp.dialogs.log;
    std::vector<QString> between;
    int asks = 0;
    for (const QString& entry : log) {
        if (entry == "message:" + kAsk) ++asks;
        else if (asks == 2 && entry.startsWith(QStringLiteral("message:"))) between.push_back(entry);
    }
    ASSERT_EQ(between.size(), 1u);
    EXPECT_TRUE(between[0].contains(QStringLiteral("卡纸"))) << between[0].toStdString();

    // The two good passes are saved, nothing for the failed one.
    ASSERT_EQ(f.rows(), 2);
    EXPECT_EQ(f.saved_files().size(), 2);
    EXPECT_EQ(QImage(f.row_path(0)).convertToFormat(QImage::Format_RGB32), a);
    EXPECT_EQ(QImage(f.row_path(1)).convertToFormat(QImage::Format_RGB32), b);
    EXPECT_EQ(f.row_number(1), QStringLiteral("2"));
    EXPECT_EQ(f.w->scan_session().job.batch_mode, 0);
    EXPECT_EQ(f.w->scan_session().job.acquisition_pending, 0);
    EXPECT_TRUE(f.w->isEnabled());
}

TEST(Continuous, FailedTwoSidedPassIsAbandonedAtEitherSide) {
    const QImage side1 = first_side(40, 30), side2 = second_side(40, 30);
    const QString jammed = QStringLiteral("扫描失败：卡纸");
    const QString unreadable = QStringLiteral("扫描失败：扫描到的图像无法读取");
    const struct {
        const char* name;
        std::deque<ScriptedScanner::Result> results;
        int second_side_questions;
        QString failure;
    } cases[] = {
        {"first side jammed", {jam(), page(side1), page(side2)}, 1, jammed},
        {"second side jammed", {page(side1), jam(), page(side1), page(side2)}, 2, jammed},
        {"first side does not decode", {garbled(40, 30), page(side1), page(side2)}, 1, unreadable},
        {"second side does not decode", {page(side1), garbled(40, 30), page(side1), page(side2)}, 2, unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavingWindow f;
        f.choose_device();
        f.set_format(format_bmp);
        f.tp.scanner.results = c.results;
        f.tp.dialogs.answers = {true, true, false};
        EnabledProbe probe;
        probe.attach(f);

        f.w->on_main_toolbar_click(MainToolbarButton::continuous_id_scan);

        const auto texts = f.tp.dialogs.texts();
        EXPECT_EQ(count_of(texts, kAsk), 3);
        EXPECT_EQ(count_of(texts, kSecondSide), c.second_side_questions);
        EXPECT_EQ(probe.at_question, std::vector<bool>(3, true));
        std::vector<QString> errors;
        for (const auto& m : f.tp.dialogs.messages) {
            if (m.icon == Icon::error) errors.push_back(m.text);
        }
        EXPECT_EQ(errors, std::vector<QString>{c.failure});
        // The failure is told before the loop asks again, and only the second, complete
        // pass is saved.
        const auto failure_at = std::find(texts.begin(), texts.end(), c.failure);
        ASSERT_NE(failure_at, texts.end());
        EXPECT_EQ(count_of(std::vector<QString>(failure_at, texts.end()), kAsk), 2);
        ASSERT_EQ(f.rows(), 1);
        EXPECT_EQ(f.saved_files().size(), 1);
        EXPECT_EQ(QImage(f.row_path(0)).convertToFormat(QImage::Format_RGB32), merged(side1, side2));
        EXPECT_EQ(f.state->colour_tolerance, 20);
        EXPECT_EQ(f.w->scan_session().job.store_next_page, 0);
        EXPECT_EQ(f.w->scan_session().job.acquisition_pending, 0);
        EXPECT_EQ(f.w->scan_session().job.continuous_id_scan, 0);
        EXPECT_FALSE(f.w->controls().processing_panel->isVisible());
        EXPECT_TRUE(f.w->isEnabled());
    }
}

}  // namespace
}  // namespace varudo
