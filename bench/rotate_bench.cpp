// The editor's rotation of a whole A4 page at 300 dpi (2480 x 3508) by 30 degrees beside
// OpenCV's warpAffine with nearest-neighbour sampling into the same bounding box, on the same
// number of threads: first on every CPU the process may use, then pinned to one.
// Run by hand: ./rotate_bench [rounds]; prints medians in milliseconds and the ratios.
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "bench_support.h"
#include "platform/bmp.h"
#include "tools/bmp_rotation.h"

namespace {

using varudo::bench::median;
using varudo::bench::time_ms;

// A scanned sheet: nearly white paper with lines of dark "text", as a 24-bit BMP.
varudo::PictureBytes scanned_sheet(int width, int height) {
    varudo::PictureBytes bmp = varudo::new_bmp24(width, height);
    std::mt19937 random(2480);
    const int row = varudo::bmp24_row_bytes(width);
    for (int y = 0; y < height; ++y) {
        auto* p = reinterpret_cast<unsigned char*>(bmp.data() + 54 + qint64(y) * row);
        const bool text_line = (y / 40) % 2 == 1 && y % 40 < 28;
        for (int x = 0; x < width; ++x, p += 3) {
            const bool ink = text_line && (x / 18) % 3 != 2 && random() % 4 != 0;
            const unsigned char v = ink ? 30 + random() % 40 : 235 + random() % 20;
            p[0] = p[1] = p[2] = v;
        }
        std::memset(p, 0, size_t(row - 3 * width));
    }
    return bmp;
}

int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

// Medians of `rounds` interleaved rounds; returns ours / OpenCV's.
double compare(const varudo::PictureBytes& page, int rounds, const char* label) {
    const int threads = usable_cpus();
    cv::setNumThreads(threads);
    const int w = 2480, h = 3508;
    const int row = varudo::bmp24_row_bytes(w);
    // OpenCV's picture is the same rows, top row first as it expects.
    cv::Mat src(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) std::memcpy(src.ptr(y), page.constData() + 54 + qint64(h - 1 - y) * row, size_t(3 * w));

    const varudo::PictureBytes turned = varudo::rotate_bmp(page, 30.0f, 0xFF);
    std::int32_t nw, nh;
    std::memcpy(&nw, turned.constData() + 18, 4);
    std::memcpy(&nh, turned.constData() + 22, 4);
    // Counterclockwise on screen about the centre, moved into the middle of the box.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(w / 2.0f, h / 2.0f), 30.0, 1.0);
    m.at<double>(0, 2) += nw / 2.0 - w / 2.0;
    m.at<double>(1, 2) += nh / 2.0 - h / 2.0;

    std::vector<double> ours, theirs;
    for (int i = 0; i < rounds + 1; ++i) {
        // Both make a new picture each round, as the editor does.
        varudo::PictureBytes out;
        const double a = time_ms([&] { out = varudo::rotate_bmp(page, 30.0f, 0xFF); });
        cv::Mat dst;
        const double b = time_ms([&] {
            cv::warpAffine(src, dst, m, cv::Size(nw, nh), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                           cv::Scalar(255, 255, 255));
        });
        if (out.isEmpty() || dst.empty()) std::abort();
        if (i == 0) continue;  // first touch of the allocator and OpenCV's pool
        ours.push_back(a);
        theirs.push_back(b);
    }
    const double mine = median(ours), cv_ms = median(theirs);
    std::printf("%s (%d threads): rotate_bmp %.2f ms, warpAffine nearest %.2f ms, output %dx%d\n", label, threads, mine,
                cv_ms, nw, nh);
    return mine / cv_ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const varudo::PictureBytes page = scanned_sheet(2480, 3508);

    const double all = compare(page, rounds, "all cores");

    // Pinned to the first CPU this process may use; threads made from here on inherit it.
    cpu_set_t set, one;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
    const double single = compare(page, rounds, "one core");

    std::printf("ratio rotate-all-cores %.2f target 1.5\n", all);
    std::printf("ratio rotate-one-core %.2f target 1.5\n", single);
    return 0;
}
