// The automatic correction of a whole A4 page at 300 dpi (2480 x 3508: text, a table, a stamp
// and a photograph, skewed a few degrees) beside one bilinear warpAffine of that page into the
// same bounding box, the least any correction has to do. The two run interleaved round by round,
// on all cores and then, as a process of its own, pinned to one core.
// Beside the speed, the accuracy: the skew the correction leaves on the test's kinds of picture
// (cards and photos on the glass, text pages on the glass and filling the picture, pages past
// their corners, shadows, an open book, a framed photo with handwriting, text with photos), each
// made at skews from -15 to 15 degrees, as the mean of what is left per kind.
// Run by hand: ./correct_bench [runs]; prints medians in milliseconds and the ratios.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "picture/correction.h"
#include "tests/picture/skewed_pictures.h"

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

// The mean skew left after the correction on each kind of picture, one ratio line each.
void residual_table() {
    std::printf("  skew left after the correction, degrees (mean, worst, pictures turned further from level):\n");
    unsigned seed = 1;
    for (const varudo::test::SkewedKind& kind : varudo::test::kSkewedKinds) {
        double sum = 0, worst = 0;
        int count = 0, worse = 0;
        for (const double truth : varudo::test::kSkews) {
            cv::Mat picture = kind.make(truth, seed++);
            const double left =
                std::abs(truth - varudo::imaging::straighten_picture(picture, varudo::imaging::kStraighten));
            sum += left, worst = std::max(worst, left), worse += left > std::abs(truth) + 1e-9, ++count;
        }
        std::printf("  %-32s %.4f %.4f %d\n", kind.name, sum / count, worst, worse);
        char line[160];
        std::snprintf(line, sizeof line, "ratio correct-residual-mean-%s %.4f target 0.05", kind.tag, sum / count);
        varudo::bench::ratio_lines().push_back(line);
    }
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
    // What is left does not depend on the cores: it is measured in the run on all of them.
    if (!qEnvironmentVariableIsSet("VARUDO_BENCH_ONE_CORE")) residual_table();
    return varudo::bench::then_on_one_core(argv, 0);
}
