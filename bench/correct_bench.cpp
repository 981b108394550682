// The automatic correction of a whole A4 page at 300 dpi (2480 x 3508: lines of Chinese text and
// a photo, skewed a few degrees) beside one bilinear warpAffine of that page into the same
// bounding box, the least any correction has to do. The two run interleaved round by round, on
// all cores and then pinned to one core.
// Run by hand: ./correct_bench [runs]; prints medians in milliseconds and the ratios.
#include <sched.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_support.h"
#include "picture/correction.h"

namespace {

using varudo::bench::median;
using varudo::bench::time_ms;

constexpr double kSkew = 3.4;

cv::Mat a4_page() {
    const int width = 2480, height = 3508;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(247, 246, 243));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(width / 2.0, height / 2.0);
    painter.rotate(kSkew);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(42);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 34));
    const QString words = QStringLiteral(
        "扫描仪把证件和照片放在玻璃上一次扫描就能得到清晰的图片文件，复印时可以选择彩色或者黑白，分割保存"
        "可以把一张大图分成几张小图，每一张都能单独旋转矫正和保存。");
    std::mt19937 rng(3508);
    std::uniform_int_distribution<int> start(0, 30), length(24, 40);
    for (int line = 0; line < 52; ++line) {
        const double y = -1450 + 62 * line;
        if (y > -700 && y < 100) {
            painter.drawText(QPointF(-980, y), words.mid(start(rng), 14));  // beside the photo
            continue;
        }
        painter.drawText(QPointF(-980, y), words.mid(start(rng), line % 6 == 5 ? 12 : length(rng)));
    }
    QImage photo(900, 760, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int n = int(rng() % 40) - 20;
            row[x] = qRgb(std::clamp(70 + x / 8 + n, 0, 255), std::clamp(150 - y / 8 + n, 0, 255),
                          std::clamp(110 + n, 0, 255));
        }
    }
    painter.drawImage(QPointF(-60, -740), photo);
    painter.end();
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    cv::Mat page(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()), size_t(bgr.bytesPerLine()));
    cv::Mat noisy, noise(page.size(), CV_16SC3);
    cv::RNG(2480).fill(noise, cv::RNG::NORMAL, 0, 4);
    page.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(page, CV_8UC3);
    return page.clone();
}

struct Medians {
    double correction, warp, detection;
};

Medians run(const cv::Mat& page, int runs, double angle) {
    // The plain warp of the page by the angle the correction turns it by, into the same box:
    // turned_on_white is that one cv::warpAffine call.
    std::vector<double> correction, warp, detection;
    volatile double sink = 0;
    for (int i = 0; i < runs; ++i) {
        // Each makes a new picture, as a correction has to.
        warp.push_back(time_ms([&] { sink = varudo::imaging::turned_on_white(page, angle).cols; }));
        correction.push_back(time_ms([&] {
            cv::Mat picture = page;  // replaced by the straightened picture; the page stays
            sink = varudo::imaging::straighten_picture(picture, varudo::imaging::kStraighten);
        }));
        detection.push_back(time_ms([&] { sink = varudo::imaging::find_skew(page).degrees; }));
    }
    return {median(correction), median(warp), median(detection)};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const cv::Mat page = a4_page();
    const varudo::imaging::Skew skew = varudo::imaging::find_skew(page);
    std::printf("correct_bench: %d x %d page skewed %.2f degrees, found %.4f (kind %d), %d runs, medians in ms\n",
                page.cols, page.rows, kSkew, skew.degrees, int(skew.kind), runs);

    const Medians all = run(page, runs, skew.degrees);
    std::printf("  all cores (%2d threads): correction %8.2f  warpAffine %8.2f  finding the skew %8.2f\n",
                cv::getNumThreads(), all.correction, all.warp, all.detection);

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    cv::setNumThreads(1);
    const Medians single = run(page, runs, skew.degrees);
    std::printf("  one core  (%2d thread):  correction %8.2f  warpAffine %8.2f  finding the skew %8.2f\n",
                cv::getNumThreads(), single.correction, single.warp, single.detection);

    std::printf("ratio correct-a4 %.2f target 2\n", all.correction / all.warp);
    std::printf("ratio correct-a4-1core %.2f target 2\n", single.correction / single.warp);
    return 0;
}
