// Recolouring a picture in the window: the modes, the processing panel and its percentage,
// and one round of events after every column.
#include <QLabel>

#include "scan/recolour_core.h"
#include "scan_window.h"

namespace varudo::test {
namespace {

// Notes what the panel shows each time the recolouring lets events run.
class PanelWatch : public ScriptedClock {
public:
    // The window is kept by reference, so each note reads its live widgets at that moment; the
    // window has to be alive whenever events are run through this clock.
    explicit PanelWatch(MainWindow& w) : w_(w) {}
    // One entry per round of events, in order, so entry x - 1 belongs to column x.
    std::vector<QString> captions;
    int shown_rounds = 0;
    // Reads the panel before passing the call on, so the caption noted is the one set ahead of
    // this round; the base call still counts the round.
    void process_events() override {
        captions.push_back(w_.controls().processing_percent->text());
        if (w_.controls().processing_panel->isVisible()) ++shown_rounds;
        ScriptedClock::process_events();
    }

private:
    MainWindow& w_;
};

const QRgb W = qRgb(255, 255, 255);
const QRgb G240 = qRgb(240, 240, 240);  // 45 from white
const QRgb G250 = qRgb(250, 250, 250);  // 15 from white
const QRgb E20 = qRgb(255, 255, 235);   // exactly 20 from white
const QRgb C = qRgb(200, 30, 90);
// 5 + 4 + 0 = 9 from C, but 50 + 221 + 165 = 436 from white, so a tolerance of 20 pulls it onto C
// and never onto white.
const QRgb NC = qRgb(205, 34, 90);

TEST(Recolour, PullsTheColoursCloseToTheTargetOntoIt) {
    struct Case {
        const char* name;
        Colour colour;
        RecolourTarget target;
        int tolerance;
        bool png;
        std::vector<QRgb> result;
    };
    // Six bands over the 12 columns used below. E20 sits on the limit and still becomes white at
    // tolerance 20, so the limit is inclusive, while G240 at 45 stays.
    const std::vector<QRgb> page = {W, G240, G250, E20, NC, C};
    const Colour c = colour_rgb(200, 30, 90);
    const Case cases[] = {
        {"white whatever the colour", c, RecolourTarget::white, 20, false, {W, G240, W, W, NC, C}},
        {"white with colour 0", 0, RecolourTarget::white, 20, false, {W, G240, W, W, NC, C}},
        {"the colour pulls onto it", c, RecolourTarget::colour, 20, false, {W, G240, G250, E20, C, C}},
        {"tolerance 0 changes nothing", 0, RecolourTarget::white, 0, false, page},
        {"a picture that is not a BMP file", c, RecolourTarget::white, 20, true, {W, G240, W, W, NC, C}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScanWindow s;
        s.state->colour_tolerance = k.tolerance;
        const QImage picture = banded_picture(12, 5, page);
        const PictureBytes bytes = k.png ? png_of(picture) : encode_bmp24(picture);
        const PictureBytes copy = bytes;
        // The window may have run events while starting, so the check below counts the difference.
        const int rounds_before = s.tp.clock.event_rounds;
        const PictureBytes result = s.w().recolour_picture(bytes, k.colour, k.target);
        // The caller's bytes must stay as they were; the recoloured picture comes back as the
        // result.
        EXPECT_EQ(bytes, copy);
        const QImage out = load_picture(result);
        ASSERT_EQ(out.size(), QSize(12, 5));
        EXPECT_EQ(bands_of(out, 6), k.result);
        // One round for each of the 12 columns, also when tolerance 0 leaves the picture
        // unchanged.
        EXPECT_EQ(s.tp.clock.event_rounds - rounds_before, 12);
    }
}

TEST(Recolour, PanelShowsThePercentageAfterEveryColumnAndHidesAtTheEnd) {
    struct Case {
        int width;
        std::vector<std::pair<int, const char*>> captions;  // after column x (1-based)
    };
    // The percentage is rounded to the nearest whole number with halves going up: 1 of 8 is 12.5
    // and shows 13%, 10 of 2000 is 0.5 and shows 1%. So 1999 of 2000, 99.95, already shows 100%
    // one column early.
    const Case cases[] = {
        {1, {{1, "100%"}}},
        {4, {{1, "25%"}, {2, "50%"}, {3, "75%"}, {4, "100%"}}},
        {8, {{1, "13%"}, {3, "38%"}, {8, "100%"}}},
        {2000, {{1, "0%"}, {10, "1%"}, {1000, "50%"}, {1999, "100%"}, {2000, "100%"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ScanWindow s;
        PanelWatch watch(s.w());
        // The watch takes the clock's place after the window has started, so it sees the rounds of
        // the recolouring alone.
        s.state->platform.clock = &watch;
        s.state->colour_tolerance = 20;
        // A stale caption shows up in the first note if the recolouring runs events before setting
        // its own.
        s.w().controls().processing_percent->setText(QStringLiteral("left over"));
        s.w().recolour_picture(encode_bmp24(banded_picture(c.width, 3, {G250})), 0, RecolourTarget::white);

        // One round per column, each with the panel shown and the caption of that column.
        ASSERT_EQ(watch.captions.size(), size_t(c.width));
        EXPECT_EQ(watch.shown_rounds, c.width);
        for (const auto& [column, caption] : c.captions) {
            EXPECT_EQ(watch.captions[size_t(column - 1)], QString::fromUtf8(caption)) << "column " << column;
        }
        EXPECT_FALSE(s.w().controls().processing_panel->isVisible());
        // Hiding the panel leaves its last caption in place.
        EXPECT_EQ(s.w().controls().processing_percent->text(), QStringLiteral("100%"));
    }
}

TEST(Recolour, PictureThatDoesNotDecodeFlashesThePanelAndGivesNothing) {
    ScanWindow s;
    PanelWatch watch(s.w());
    s.state->platform.clock = &watch;
    s.state->colour_tolerance = 20;
    // Empty bytes, and bytes with the BMP signature but no usable header behind it.
    for (const PictureBytes& broken : {PictureBytes(), PictureBytes("BM not really")}) {
        // Starting from 100% shows that the caption is put back to 0% even though no column is
        // ever reached.
        s.w().controls().processing_percent->setText(QStringLiteral("100%"));
        EXPECT_TRUE(s.w().recolour_picture(broken, 0, RecolourTarget::white).isEmpty());
        EXPECT_TRUE(watch.captions.empty());
        EXPECT_EQ(s.w().controls().processing_percent->text(), QStringLiteral("0%"));
        EXPECT_FALSE(s.w().controls().processing_panel->isVisible());
    }
}

}  // namespace
}  // namespace varudo::test
