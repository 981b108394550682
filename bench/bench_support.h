#pragma once
// What the benchmarks share: timing, medians, the page they measure on, the run pinned to
// one core and the `ratio <name> <value> target <limit>` lines that end every benchmark.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/image_converter.h"

namespace varudo::bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The value below which `share` (0 to 1) of the values lie, the nearest one taken.
inline double quantile(std::vector<double> v, double share) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::lround(std::clamp(share, 0.0, 1.0) * double(v.size() - 1)))];
}

template <class F>
double time_ms(F&& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

// "1core" when the process may run on one core only, else "allcores": the suffix of every
// ratio name, so that the two runs of a benchmark print distinct lines.
inline const char* cores_tag() { return usable_cores() == 1 ? "1core" : "allcores"; }

// The ratio lines, kept until the end of the run.
inline std::vector<std::string>& ratio_lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void ratio(const std::string& name, double value, double limit) {
    char line[256];
    std::snprintf(line, sizeof line, "ratio %s-%s %.2f target %g", name.c_str(), cores_tag(), value, limit);
    ratio_lines().push_back(line);
}

inline void print_ratios() {
    for (const std::string& line : ratio_lines()) std::printf("%s\n", line.c_str());
    ratio_lines().clear();
    std::fflush(stdout);
}

// The number of runs from the first argument, else `fallback`.
inline int runs_from(int argc, char** argv, int fallback, int least = 3) {
    return argc > 1 ? std::max(least, std::atoi(argv[1])) : fallback;
}

// Pauses of the save benchmark; VARUDO_BENCH_PAUSE_MS shortens them when trying things out.
inline int pause_ms() {
    const QByteArray v = qgetenv("VARUDO_BENCH_PAUSE_MS");
    return v.isEmpty() ? 2000 : std::max(0, v.toInt());
}

// The ratio lines of the run are printed; after the run on all cores, the same benchmark once more as a process of its
// own pinned to one core (threads, Qt's pool and the encoders' helpers included). The pinned copy runs with
// VARUDO_BENCH_ONE_CORE set and does not start another one. Returns the exit code to leave with.
inline int then_on_one_core(char** argv, int code) {
    print_ratios();
    if (qEnvironmentVariableIsSet("VARUDO_BENCH_ONE_CORE") || usable_cores() == 1) return code;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return code;
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    const pid_t child = fork();
    if (child < 0) return code ? code : 1;
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        setenv("VARUDO_BENCH_ONE_CORE", "1", 1);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    const int child_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return code ? code : child_code;
}

// Cheap, repeatable noise for the page.
struct Noise {
    quint64 s;
    explicit Noise(quint64 seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    quint32 next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return quint32(s >> 32);
    }
    // Roughly normal, mean 0, spread about `amount`.
    int grain(int amount) {
        const quint32 r = next();
        const int sum = int(r & 0xFF) + int((r >> 8) & 0xFF) + int((r >> 16) & 0xFF) + int(r >> 24) - 510;
        return sum * amount / 148;
    }
};

// An A4 page as a scanner gives it at `dpi` (300: 2480 x 3508, 600: 4960 x 7016): off-white
// paper with a slow shading and sensor noise, a heading and paragraphs of anti-aliased Chinese
// and Latin text, a ruled table, a red stamp and a photograph with grain.
inline QImage realistic_page(int dpi) {
    const double s = dpi / 300.0;
    const int width = int(std::lround(2480 * s));
    const int height = int(std::lround(3508 * s));
    QImage page(width, height, QImage::Format_RGB32);
    {
        QPainter p(&page);
        QLinearGradient paper(0, 0, width, height);
        paper.setColorAt(0, QColor(246, 244, 238));
        paper.setColorAt(1, QColor(238, 236, 229));
        p.fillRect(page.rect(), paper);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const auto px = [s](double v) { return int(std::lround(v * s)); };

        QFont heading(QStringLiteral("Noto Sans CJK SC"));
        heading.setPixelSize(px(64));
        heading.setBold(true);
        p.setFont(heading);
        p.setPen(QColor(20, 20, 28));
        p.drawText(px(200), px(260), QStringLiteral("扫描与复印测试页 Scan Test Sheet 2024"));

        QFont body(QStringLiteral("Noto Serif CJK SC"));
        body.setPixelSize(px(38));
        p.setFont(body);
        p.setPen(QColor(28, 28, 34));
        const QString lines[] = {
            QStringLiteral("本页用于检查扫描仪的分辨率、色彩与文字的清晰度，请放平后再扫描。"),
            QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789 (A4, 300 dpi)."),
            QStringLiteral("复印件的页边距应当与原件相同；表格中的细线不应断开或变粗。"),
            QStringLiteral("Invoice No. 2024-0105-0903, total ¥ 12,480.00, paid by bank transfer."),
        };
        for (int line = 0; line < 22; ++line) p.drawText(px(200), px(380 + line * 56), lines[line % 4]);

        // A ruled table with a header row and figures in its cells.
        const int tx = px(200), ty = px(1680), cw = px(520), rh = px(70);
        p.setPen(QPen(QColor(40, 40, 48), std::max(1.0, 2.5 * s)));
        for (int r = 0; r <= 9; ++r) p.drawLine(tx, ty + r * rh, tx + 4 * cw, ty + r * rh);
        for (int c = 0; c <= 4; ++c) p.drawLine(tx + c * cw, ty, tx + c * cw, ty + 9 * rh);
        body.setPixelSize(px(32));
        p.setFont(body);
        const QString header[] = {QStringLiteral("品名 Item"), QStringLiteral("数量 Qty"), QStringLiteral("单价 Price"),
                                  QStringLiteral("金额 Amount")};
        for (int c = 0; c < 4; ++c) p.drawText(tx + c * cw + px(20), ty + px(48), header[c]);
        for (int r = 1; r < 9; ++r)
            for (int c = 0; c < 4; ++c)
                p.drawText(tx + c * cw + px(20), ty + r * rh + px(48),
                           c == 0 ? QStringLiteral("打印纸 A4-%1").arg(r)
                                  : QString::number((r * 37 + c * 113) % 997 + 0.5 * c));

        // The stamp: a red ring, a star and its text, a little faded.
        const QPointF centre(px(1850), px(2650));
        p.setPen(QPen(QColor(200, 30, 36, 210), 9 * s));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, px(230), px(230));
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double r = (i % 2 ? 0.38 : 1.0) * px(70);
            const QPointF at = centre + QPointF(std::cos(a) * r, std::sin(a) * r);
            if (i == 0) star.moveTo(at);
            else star.lineTo(at);
        }
        star.closeSubpath();
        p.fillPath(star, QColor(200, 30, 36, 210));
        QFont seal(QStringLiteral("Noto Sans CJK SC"));
        seal.setPixelSize(px(44));
        seal.setBold(true);
        p.setFont(seal);
        p.setPen(QColor(200, 30, 36, 210));
        p.drawText(QRectF(centre.x() - px(200), centre.y() + px(80), px(400), px(70)), Qt::AlignCenter,
                   QStringLiteral("财务专用章"));

        // The photograph: a sky, a hill and a sun, with grain added below.
        const QRect photo(px(200), px(2400), px(1300), px(900));
        QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
        sky.setColorAt(0, QColor(90, 140, 200));
        sky.setColorAt(1, QColor(200, 215, 225));
        p.fillRect(photo, sky);
        QRadialGradient sun(photo.topLeft() + QPointF(px(950), px(220)), px(160));
        sun.setColorAt(0, QColor(255, 240, 190));
        sun.setColorAt(1, QColor(255, 240, 190, 0));
        p.fillRect(photo, sun);
        QPainterPath hill;
        hill.moveTo(photo.bottomLeft());
        hill.cubicTo(photo.left() + px(400), photo.top() + px(350), photo.left() + px(800), photo.top() + px(750),
                     photo.right(), photo.top() + px(500));
        hill.lineTo(photo.bottomRight());
        hill.closeSubpath();
        QLinearGradient grass(photo.topLeft(), photo.bottomLeft());
        grass.setColorAt(0, QColor(70, 120, 50));
        grass.setColorAt(1, QColor(30, 70, 30));
        p.fillPath(hill, grass);
    }
    // Sensor noise over the sheet, stronger grain in the photograph.
    const QRect photo(int(200 * s), int(2400 * s), int(1300 * s), int(900 * s));
    Noise noise{quint64(dpi)};
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        const bool in_photo_rows = y >= photo.top() && y <= photo.bottom();
        for (int x = 0; x < width; ++x) {
            const int amount = in_photo_rows && x >= photo.left() && x <= photo.right() ? 14 : 3;
            const int n = noise.grain(amount);
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n + noise.grain(1), 0, 255));
        }
    }
    return page;
}

}  // namespace varudo::bench
