// The automatic correction: the skew it finds on pictures made here with a known skew (cards,
// soft-edged photos and text pages on a scanner's glass, with noise and the lid's grey rim), and
// the pictures it leaves alone.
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

namespace varudo::test {
namespace {

using imaging::ContentKind;
using imaging::find_skew;
using imaging::straighten_picture;

const QColor kGlass(246, 244, 242);

cv::Mat to_bgr(const QImage& image) {
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    return cv::Mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()), size_t(bgr.bytesPerLine()))
        .clone();
}

bool same_bytes(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::countNonZero(difference.reshape(1)) == 0;
}

// What a scanner adds: sensor noise and the grey rim of the lid along the top and left edges,
// which stays level whatever lies on the glass.
void as_scanned(cv::Mat& picture, unsigned seed) {
    picture(cv::Rect(0, 0, picture.cols, 18)) = cv::Scalar(150, 153, 156);
    picture(cv::Rect(0, 0, 12, picture.rows)) = cv::Scalar(168, 168, 170);
    cv::Mat noise(picture.size(), CV_16SC3), wide;
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, 5);
    picture.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(picture, CV_8UC3);
}

// A painter on a picture of the glass, turned clockwise on screen by `degrees` around the centre,
// so that what it draws centred on (0, 0) lies skewed by `degrees`.
struct TurnedPainter {
    QImage image;
    QPainter painter;
    TurnedPainter(int width, int height, double degrees) : image(width, height, QImage::Format_RGB32) {
        image.fill(kGlass);
        painter.begin(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        painter.translate(width / 2.0, height / 2.0);
        painter.rotate(degrees);
    }
    cv::Mat finish() {
        painter.end();
        return to_bgr(image);
    }
};

// An ID card with rounded corners: one solid colour, or a printed pattern of stripes, a portrait
// and lines of print on a light colour.
cv::Mat card(double degrees, int style, unsigned seed) {
    TurnedPainter t(1100, 800, degrees);
    const QRectF shape(-428, -270, 856, 540);
    QPainterPath outline;
    outline.addRoundedRect(shape, 34, 34);
    const QColor solid[] = {QColor(30, 70, 140), QColor(190, 60, 50), QColor(80, 140, 90)};
    if (style < 3) {
        t.painter.fillPath(outline, solid[style]);
    } else {
        t.painter.fillPath(outline, QColor(150, 190, 225));
        t.painter.setClipPath(outline);
        for (int i = 0; i < 6; ++i) t.painter.fillRect(QRectF(-428, -270 + 90 * i, 856, 30), QColor(110, 150, 200));
        t.painter.fillRect(QRectF(-380, -200, 220, 290), QColor(90, 80, 70));
        for (int i = 0; i < 5; ++i)
            t.painter.fillRect(QRectF(-100, -180 + 60 * i, 420 - 50 * i, 22), QColor(40, 40, 50));
    }
    cv::Mat picture = t.finish();
    as_scanned(picture, seed);
    return picture;
}

// A photo: gradient and grainy content whose border is softened by blur.
cv::Mat photo(double degrees, unsigned seed) {
    QImage content(700, 900, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-25, 25);
    for (int y = 0; y < content.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(content.scanLine(y));
        for (int x = 0; x < content.width(); ++x) {
            const int r = 60 + 110 * x / 700, g = 150 - 80 * y / 900, b = 120 + 40 * ((x / 60 + y / 80) % 2);
            const int n = grain(rng);
            line[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
        }
    }
    TurnedPainter t(1100, 1250, degrees);
    t.painter.drawImage(QPointF(-350, -450), content);
    cv::Mat picture = t.finish();
    cv::GaussianBlur(picture, picture, cv::Size(0, 0), 2.0);
    as_scanned(picture, seed);
    return picture;
}

// A page of Chinese text with lines of different lengths, drawn with a CJK font.
cv::Mat text_page(double degrees, unsigned seed) {
    TurnedPainter t(1240, 1754, degrees);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(28);
    t.painter.setFont(font);
    t.painter.setPen(QColor(25, 25, 30));
    const QString words = QStringLiteral(
        "扫描仪把证件和照片放在玻璃上一次扫描就能得到清晰的图片文件，复印时可以选择彩色或者黑白，分割保存"
        "可以把一张大图分成几张小图，每一张都能单独旋转矫正和保存。");
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> start(0, 40), length(14, 31);
    for (int line = 0; line < 26; ++line) {
        const int n = line % 7 == 6 ? 9 : length(rng);  // a short last line ends each paragraph
        t.painter.drawText(QPointF(-440, -620 + 50 * line), words.mid(start(rng), n));
    }
    cv::Mat picture = t.finish();
    as_scanned(picture, seed);
    return picture;
}

// A page of Chinese text with a photo among its lines.
cv::Mat page_with_photo(double degrees, unsigned seed) {
    TurnedPainter t(1240, 1754, degrees);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(22);
    t.painter.setFont(font);
    t.painter.setPen(QColor(30, 30, 30));
    const QString words =
        QStringLiteral("复印时可以选择彩色或者黑白，扫描后的图片可以分割保存，也可以旋转和自动矫正。");
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> start(0, 12), length(20, 26);
    for (int line = 0; line < 32; ++line) {
        const double y = -700 + 38 * line;
        const bool beside_photo = y > -400 && y < 0;
        t.painter.drawText(QPointF(-470, y), words.mid(start(rng), beside_photo ? 10 : length(rng)));
    }
    QImage content(420, 380, QImage::Format_RGB32);
    for (int y = 0; y < content.height(); ++y)
        for (int x = 0; x < content.width(); ++x)
            content.setPixel(x, y, qRgb(60 + x / 4, 160 - y / 4, 90 + int(rng() % 30)));
    t.painter.drawImage(QPointF(-20, -410), content);
    cv::Mat picture = t.finish();
    as_scanned(picture, seed);
    return picture;
}

// A page of words made of glyph-like blobs of three heights on a common base line.
cv::Mat blob_page(double degrees, unsigned seed) {
    TurnedPainter t(1240, 1754, degrees);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> glyph_width(10, 20), glyphs_in_word(2, 8), height(0, 2);
    for (int line = 0; line < 34; ++line) {
        const double base = -700 + 42 * line;
        const double end = 430 - (line % 5 == 4 ? 500 : std::uniform_int_distribution<int>(0, 120)(rng));
        for (double x = -450; x < end;) {
            for (int g = glyphs_in_word(rng); g > 0 && x < end; --g) {
                const int w = glyph_width(rng), h = 14 + 7 * height(rng);
                t.painter.fillRect(QRectF(x, base - h, w, h), QColor(20, 20, 20));
                x += w + 4;
            }
            x += 16;
        }
    }
    cv::Mat picture = t.finish();
    as_scanned(picture, seed);
    return picture;
}

struct SkewCase {
    const char* kind;
    cv::Mat (*make)(double degrees, unsigned seed);
    ContentKind found_as;  // none: either way
};

const SkewCase kKinds[] = {
    {"solid card", [](double d, unsigned s) { return card(d, int(s % 3), s); }, ContentKind::block},
    {"printed card", [](double d, unsigned s) { return card(d, 3, s); }, ContentKind::block},
    {"photo", photo, ContentKind::block},
    {"CJK text page", text_page, ContentKind::text},
    {"blob text page", blob_page, ContentKind::text},
    {"text page with a photo", page_with_photo, ContentKind::none},
};

const double kAngles[] = {-15.0, -12.6, -9.35, -6.1, -3.8, -1.45, -0.35, 0.6, 2.2, 4.75, 7.9, 11.15, 13.7, 15.0};

// Finds the skew of every picture of the set, straightens each and measures what is left.
TEST(Correction, FindsAndTurnsBackTheSkewOfCardsPhotosAndTextPages) {
    double sum = 0.0, worst = 0.0, worst_residual = 0.0;
    int count = 0;
    unsigned seed = 1;
    for (const SkewCase& kind : kKinds) {
        for (const double truth : kAngles) {
            const cv::Mat skewed = kind.make(truth, seed++);
            const imaging::Skew skew = find_skew(skewed);
            const double error = std::abs(skew.degrees - truth);
            EXPECT_NE(skew.kind, ContentKind::none) << kind.kind << " at " << truth;
            if (kind.found_as != ContentKind::none) EXPECT_EQ(skew.kind, kind.found_as) << kind.kind << " at " << truth;
            EXPECT_LE(error, 0.2) << kind.kind << " at " << truth << " found " << skew.degrees;
            sum += error;
            worst = std::max(worst, error);
            ++count;

            cv::Mat straightened = skewed;
            const float turned = straighten_picture(straightened, imaging::kStraighten);
            EXPECT_NEAR(turned, skew.degrees, 1e-4) << kind.kind << " at " << truth;
            // The output is the bounding box of the turned picture, so no content is cut.
            const double r = truth * M_PI / 180.0;
            EXPECT_NEAR(straightened.cols, skewed.cols * std::cos(r) + skewed.rows * std::abs(std::sin(r)), 1.5);
            EXPECT_NEAR(straightened.rows, skewed.cols * std::abs(std::sin(r)) + skewed.rows * std::cos(r), 1.5);
            // Measured again, the content is level.
            const imaging::Skew after = find_skew(straightened);
            EXPECT_NE(after.kind, ContentKind::none) << kind.kind << " at " << truth;
            if (kind.found_as != ContentKind::none)
                EXPECT_EQ(after.kind, kind.found_as) << kind.kind << " at " << truth;
            EXPECT_LE(std::abs(after.degrees), 0.2) << kind.kind << " at " << truth;
            worst_residual = std::max(worst_residual, std::abs(after.degrees));
        }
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
    for (const SkewCase& kind : kKinds) cases.push_back({std::string("level ") + kind.kind, kind.make(0.0, seed++)});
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
