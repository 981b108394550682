// The automatic correction: the skew it finds and the skew it leaves on pictures made here with
// a known skew (skewed_pictures.h: cards, photos and text pages on a scanner's glass; paper to
// the picture's edges, unevenly lit, grainy and coloured; pages past their corners, shadows, an
// open book, a framed photo with handwriting, text with photos), the pictures it leaves alone,
// and those whose evidence disagrees, which it leaves as they are rather than turn them wrong.
#include "picture/correction.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "skewed_pictures.h"

namespace varudo::test {
namespace {

using imaging::ContentKind;
using imaging::find_skew;
using imaging::straighten_picture;

bool same_bytes(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::countNonZero(difference.reshape(1)) == 0;
}

// The skews the test goes through; a sanitizer build, many times slower, takes every other one.
std::vector<double> skews_to_try() {
    std::vector<double> skews(std::begin(kSkews), std::end(kSkews));
#if defined(__SANITIZE_ADDRESS__)
    for (size_t i = 1; i < skews.size(); ++i) skews.erase(skews.begin() + long(i));
#endif
    return skews;
}

// Finds the skew of every picture of the set, straightens each and measures what is left: the
// skew found against the one the picture was made with, and the skew left after the turn the
// correction made. Prints the table of what is left, kind by kind.
TEST(Correction, FindsAndTurnsBackTheSkewOfEveryKindOfPicture) {
    double sum = 0.0, worst = 0.0, worst_residual = 0.0;
    int count = 0;
    unsigned seed = 1;
    const std::vector<double> skews = skews_to_try();
    for (const SkewedKind& kind : kSkewedKinds) {
        double left_sum = 0.0, left_worst = 0.0;
        int kind_count = 0;
        // The pictures of a kind are made side by side: making them takes longer than measuring.
        std::vector<cv::Mat> made(skews.size());
        cv::parallel_for_(cv::Range(0, int(skews.size())), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) made[size_t(i)] = kind.make(skews[size_t(i)], seed + unsigned(i));
        });
        seed += unsigned(skews.size());
        for (size_t i = 0; i < skews.size(); ++i) {
            const double truth = skews[i];
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(truth));
            const cv::Mat& skewed = made[i];
            const imaging::Skew skew = find_skew(skewed);
            const double error = std::abs(skew.degrees - truth);
            EXPECT_NE(skew.kind, ContentKind::none);
            if (kind.found_as != ContentKind::none) EXPECT_EQ(skew.kind, kind.found_as);
            EXPECT_LE(error, 0.2) << "found " << skew.degrees;
            sum += error;
            worst = std::max(worst, error);
            ++count;

            cv::Mat straightened = skewed;
            const float turned = straighten_picture(straightened, imaging::kStraighten);
            EXPECT_NEAR(turned, skew.degrees, 1e-4);
            // What the turn left, never more than the picture came with.
            const double left = std::abs(truth - double(turned));
            EXPECT_LE(left, std::abs(truth) + 1e-9) << "turned " << turned;
            left_sum += left;
            left_worst = std::max(left_worst, left);
            ++kind_count;
            // The output is the bounding box of the turned picture, so no content is cut.
            const double r = double(turned) * M_PI / 180.0;
            EXPECT_NEAR(straightened.cols, skewed.cols * std::cos(r) + skewed.rows * std::abs(std::sin(r)), 1.5);
            EXPECT_NEAR(straightened.rows, skewed.cols * std::abs(std::sin(r)) + skewed.rows * std::cos(r), 1.5);
            // Measured again, the content is level. A sheet that filled the picture now lies turned
            // on white with its content level, which may be taken either way: left as it is.
            const imaging::Skew after = find_skew(straightened);
            if (!kind.fills_picture) EXPECT_NE(after.kind, ContentKind::none);
            if (kind.found_as != ContentKind::none && after.kind != ContentKind::none)
                EXPECT_EQ(after.kind, kind.found_as);
            EXPECT_LE(std::abs(after.degrees), 0.2);
            worst_residual = std::max(worst_residual, std::abs(after.degrees));
        }
        const double left_mean = left_sum / kind_count;
        std::printf("%-32s skew left after the correction: mean %.4f, worst %.4f degrees over %d pictures\n", kind.name,
                    left_mean, left_worst, kind_count);
        EXPECT_LE(left_mean, 0.05) << kind.name;
        EXPECT_LE(left_worst, 0.2) << kind.name;
    }
    const double mean = sum / count;
    std::printf("skew error over %d pictures: mean %.4f, worst %.4f degrees; worst residual after straightening %.4f\n",
                count, mean, worst, worst_residual);
    EXPECT_LE(mean, 0.05);
    EXPECT_LE(worst, 0.2);
}

// Level content of every kind comes back byte for byte, and so does every picture with no
// content to measure.
TEST(Correction, LeavesLevelContentAndPicturesWithoutContentExactlyAsTheyAre) {
    struct Case {
        std::string name;
        cv::Mat picture;
    };
    std::vector<Case> cases;
    unsigned seed = 500;
    for (const SkewedKind& kind : kSkewedKinds)
        cases.push_back({std::string("level ") + kind.name, kind.make(0.0, seed++)});
    cv::Mat noisy_glass(900, 700, CV_8UC3, cv::Scalar(242, 244, 246));
    as_scanned(noisy_glass, 7);
    cv::Mat random_noise(300, 400, CV_8UC3);
    cv::randu(random_noise, 0, 256);
    cv::Mat line_to_the_edges(600, 800, CV_8UC3, cv::Scalar::all(255));
    cv::line(line_to_the_edges, {0, 100}, {799, 180}, cv::Scalar::all(0), 5);  // a mark cut off by the scan
    cv::Mat scattered_dots(800, 600, CV_8UC3, cv::Scalar::all(250));
    std::mt19937 rng(11);
    for (int i = 0; i < 40; ++i)
        cv::circle(scattered_dots, {50 + int(rng() % 500), 50 + int(rng() % 700)}, 6, cv::Scalar::all(20), cv::FILLED);
    cv::Mat two_stamps(600, 800, CV_8UC3, cv::Scalar::all(250));
    cv::circle(two_stamps, {200, 250}, 40, cv::Scalar(40, 40, 200), cv::FILLED);
    cv::circle(two_stamps, {600, 300}, 40, cv::Scalar(40, 40, 200), cv::FILLED);
    cv::Mat full_frame(700, 500, CV_8UC3, cv::Scalar(40, 120, 200));
    cv::Mat thin_wide(3, 20000, CV_8UC3, cv::Scalar::all(255)), thin_tall(20000, 3, CV_8UC3, cv::Scalar::all(255));
    thin_wide.col(5000).setTo(cv::Scalar::all(0));
    thin_tall.row(5000).setTo(cv::Scalar::all(0));
    cv::Mat long_strip(60, 20000, CV_8UC3, cv::Scalar::all(250));
    cv::line(long_strip, {100, 20}, {19900, 40}, cv::Scalar::all(0), 3);
    const std::vector<Case> plain = {
        {"white", cv::Mat(800, 600, CV_8UC3, cv::Scalar::all(255))},
        {"black", cv::Mat(800, 600, CV_8UC3, cv::Scalar::all(0))},
        {"mid grey", cv::Mat(500, 500, CV_8UC3, cv::Scalar::all(128))},
        {"one colour", cv::Mat(400, 640, CV_8UC3, cv::Scalar(30, 200, 90))},
        {"glass with noise and the lid's rim", noisy_glass},
        {"random noise", random_noise},
        {"a mark touching the edges", line_to_the_edges},
        {"a photo filling the frame", full_frame},
        {"scattered dots", scattered_dots},
        {"two round stamps", two_stamps},
        {"1 x 1", cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0))},
        {"2 x 3", cv::Mat(3, 2, CV_8UC3, cv::Scalar(10, 20, 30))},
        {"7 x 5 with a dot",
         [] {
             cv::Mat m(5, 7, CV_8UC3, cv::Scalar::all(255));
             m.at<cv::Vec3b>(2, 3) = cv::Vec3b(0, 0, 0);
             return m;
         }()},
        {"3 x 20000", thin_wide},
        {"20000 x 3", thin_tall},
        {"a 20000 x 60 strip", long_strip},
    };
    cases.insert(cases.end(), plain.begin(), plain.end());
    for (const Case& c : cases) {
        cv::Mat picture = c.picture.clone();
        EXPECT_EQ(straighten_picture(picture, imaging::kStraighten), 0.0f) << c.name;
        EXPECT_TRUE(same_bytes(picture, c.picture)) << c.name;
    }
}

// An open book whose two pages lie at skews of their own.
cv::Mat book_of_two_skews(double left, double right, unsigned seed) {
    TurnedPainter t(1700, 1200, left, Qt::white);
    std::mt19937 rng(seed);
    write_lines(t.painter, QRectF(-800, -560, 700, 1120), 24, rng);
    t.painter.rotate(right - left);
    write_lines(t.painter, QRectF(100, -560, 700, 1120), 24, rng);
    return lit_paper(t.finish(), paper_colour(seed), 30, seed);
}

// A photo laid on a page of text, the two turned by different angles.
cv::Mat photo_on_a_page(double page, double photo, unsigned seed) {
    TurnedPainter t(1240, 1754, page, Qt::white);
    std::mt19937 rng(seed);
    write_lines(t.painter, QRectF(-520, -760, 1040, 1520), 26, rng);
    t.painter.rotate(photo - page);
    t.painter.drawImage(QPointF(-300, -250), grainy_photo(600, 500, rng));
    return lit_paper(t.finish(), paper_colour(seed), 25, seed);
}

// Where two kinds of evidence disagree by more than they can be measured to, the picture is
// left exactly as it is: a turn by either would leave some of the content further from level
// than it came.
TEST(Correction, LeavesThePictureAsItIsWhereItsEvidenceDisagrees) {
    struct Case {
        const char* name;
        cv::Mat picture;
    };
    const Case cases[] = {
        {"a frame at 4 degrees around handwriting 1.5 degrees off it", framed(4.0, false, -1.5, 0.0, 31)},
        {"a frame at -7 degrees around a photo and handwriting 1 degree off it", framed(-7.0, true, 1.0, 0.0, 32)},
        {"an open book with its pages at 2 and -1.5 degrees", book_of_two_skews(2.0, -1.5, 33)},
        {"an open book with its pages at -6 and -4.5 degrees", book_of_two_skews(-6.0, -4.5, 34)},
        {"a photo at -2 degrees on a page at 2 degrees", photo_on_a_page(2.0, -2.0, 35)},
        {"a photo at 5 degrees on a page at -3 degrees", photo_on_a_page(-3.0, 5.0, 36)},
    };
    for (const Case& c : cases) {
        cv::Mat picture = c.picture.clone();
        EXPECT_EQ(straighten_picture(picture, imaging::kStraighten), 0.0f) << c.name;
        EXPECT_TRUE(same_bytes(picture, c.picture)) << c.name;
    }
}

// A frame at 0.3 degrees around a few handwritten lines that run at -0.165 degrees: turning by
// the lines would leave the frame 0.465 degrees off; the frame may be straightened, or the
// picture left as it is.
TEST(Correction, NeverTurnsAFrameFurtherFromLevelByTheHandwritingInIt) {
    for (unsigned seed : {41u, 42u, 43u}) {
        const cv::Mat skewed = framed(0.3, false, -0.465, 0.0, seed);
        cv::Mat picture = skewed.clone();
        const float turned = straighten_picture(picture, imaging::kStraighten);
        EXPECT_LE(std::abs(0.3 - turned), 0.3) << seed << ": turned by " << turned;
        if (turned == 0.0f) EXPECT_TRUE(same_bytes(picture, skewed)) << seed;
    }
}

TEST(Correction, OtherModesAndOtherPixelFormsLeaveThePicture) {
    const cv::Mat skewed = card(6.0, 0, 3);
    for (int mode : {0, 2, -1, 99}) {
        cv::Mat picture = skewed.clone();
        EXPECT_EQ(straighten_picture(picture, mode), 0.0f) << mode;
        EXPECT_TRUE(same_bytes(picture, skewed)) << mode;
    }
    cv::Mat grey;
    cv::cvtColor(skewed, grey, cv::COLOR_BGR2GRAY);
    const cv::Mat kept = grey.clone();
    EXPECT_EQ(straighten_picture(grey, imaging::kStraighten), 0.0f);
    EXPECT_TRUE(same_bytes(grey, kept));
    cv::Mat empty;
    EXPECT_EQ(straighten_picture(empty, imaging::kStraighten), 0.0f);
    EXPECT_TRUE(empty.empty());
}

// A card in a corner of its picture, placed so that when level it reaches past the picture's
// edge: turned back, all of it is still there, with white where the turned picture does not reach.
TEST(Correction, TurnsBackOnWhiteWithoutCuttingTheContent) {
    for (const double truth : {-12.0, 12.0}) {
        TurnedPainter t(1000, 700, truth);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(-520, truth > 0 ? -200 : 60, 220, 140), 12, 12);
        t.painter.fillPath(outline, QColor(0, 0, 200));
        const cv::Mat skewed = t.finish();
        const auto blue_of = [](const cv::Mat& m) {
            cv::Mat blue;
            cv::inRange(m, cv::Scalar(150, 0, 0), cv::Scalar(255, 60, 60), blue);
            return blue;
        };
        cv::Mat straightened = skewed.clone();
        EXPECT_NEAR(straighten_picture(straightened, imaging::kStraighten), truth, 0.2);
        const cv::Mat blue = blue_of(straightened);
        EXPECT_NEAR(cv::countNonZero(blue), cv::countNonZero(blue_of(skewed)), 0.01 * cv::countNonZero(blue_of(skewed)))
            << truth;
        // Level now: the card covers as many rows as it is high.
        cv::Mat rows_with_blue;
        cv::reduce(blue, rows_with_blue, 1, cv::REDUCE_MAX);
        EXPECT_NEAR(cv::countNonZero(rows_with_blue), 140, 3) << truth;
        for (const cv::Point corner :
             {cv::Point(0, 0), cv::Point(straightened.cols - 1, 0), cv::Point(0, straightened.rows - 1),
              cv::Point(straightened.cols - 1, straightened.rows - 1)})
            EXPECT_EQ(straightened.at<cv::Vec3b>(corner), cv::Vec3b(255, 255, 255)) << truth;
    }
}

}  // namespace
}  // namespace varudo::test
