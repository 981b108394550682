// The automatic correction of a whole A4 page at 300 dpi (2480 x 3508: text, a table, a stamp
// and a photograph, skewed a few degrees) beside one bilinear warpAffine of that page into the
// same bounding box, the least any correction has to do. The two run interleaved round by round,
// on all cores and then, as a process of its own, pinned to one core.
// Run by hand: ./correct_bench [runs]; prints medians in milliseconds and the ratios.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "picture/correction.h"

namespace {

using varudo::bench::median;
using varudo::bench::time_ms;

constexpr double kSkew = 3.4;

// The page as it comes from a scanner when it lies a little turned on the glass.
cv::Mat skewed_page() {
    const QImage level = varudo::bench::realistic_page(300);
    QImage image(level.size(), QImage::Format_RGB32);
    image.fill(QColor(250, 250, 248));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(image.width() / 2.0, image.height() / 2.0);
    painter.rotate(kSkew);
    painter.scale(0.94, 0.94);  // the whole sheet stays on the glass
    painter.drawImage(QPointF(-level.width() / 2.0, -level.height() / 2.0), level);
    painter.end();
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    return cv::Mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()), size_t(bgr.bytesPerLine()))
        .clone();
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
    const int runs = varudo::bench::runs_from(argc, argv, 15);
    cv::setNumThreads(varudo::usable_cores());
    const cv::Mat page = skewed_page();
    const varudo::imaging::Skew skew = varudo::imaging::find_skew(page);
    const Medians m = run(page, runs, skew.degrees);
    std::printf("correct_bench (%s, %d threads): %d x %d page skewed %.2f degrees, found %.4f (kind %d), %d runs\n",
                varudo::bench::cores_tag(), cv::getNumThreads(), page.cols, page.rows, kSkew, skew.degrees,
                int(skew.kind), runs);
    std::printf("  medians in ms: correction %8.2f  warpAffine %8.2f  finding the skew %8.2f\n", m.correction, m.warp,
                m.detection);
    varudo::bench::ratio("correct-a4", m.correction / m.warp, 2);
    return varudo::bench::then_on_one_core(argv, 0);
}
