#pragma once
// Pictures with a known skew for the correction's test and benchmark, made the way they come
// from a scanner: cards, soft-edged photos and text pages on the glass with noise and the lid's
// grey rim; paper that fills the picture, unevenly lit, grainy and a little coloured; pages
// turned so far that their corners leave the picture; shadows along an edge and a book's spine;
// a framed photo with a few handwritten lines; text and photos mixed.
//
// Every maker takes the skew in degrees (clockwise on screen, as the correction counts it) and
// a seed that varies the content.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "picture/correction.h"

namespace varudo::test {

inline const QColor kGlass(246, 244, 242);

inline cv::Mat to_bgr(const QImage& image) {
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    return cv::Mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()), size_t(bgr.bytesPerLine()))
        .clone();
}

// What a scanner adds: sensor noise and the grey rim of the lid along the top and left edges,
// which stays level whatever lies on the glass.
inline void as_scanned(cv::Mat& picture, unsigned seed) {
    picture(cv::Rect(0, 0, picture.cols, 18)) = cv::Scalar(150, 153, 156);
    picture(cv::Rect(0, 0, 12, picture.rows)) = cv::Scalar(168, 168, 170);
    cv::Mat noise(picture.size(), CV_16SC3), wide;
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, 5);
    picture.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(picture, CV_8UC3);
}

// A painter on a picture of the glass (or of another ground), turned clockwise on screen by `degrees` around the
// centre, so that what it draws centred on (0, 0) lies skewed by `degrees`.
struct TurnedPainter {
    QImage image;
    QPainter painter;
    TurnedPainter(int width, int height, double degrees, QColor ground = kGlass)
        : image(width, height, QImage::Format_RGB32) {
        image.fill(ground);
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
inline cv::Mat card(double degrees, int style, unsigned seed) {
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

// Gradient and grainy content of a photo, in blocks of colour.
inline QImage grainy_photo(int width, int height, std::mt19937& rng) {
    QImage content(width, height, QImage::Format_RGB32);
    std::uniform_int_distribution<int> grain(-25, 25);
    for (int y = 0; y < content.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(content.scanLine(y));
        for (int x = 0; x < content.width(); ++x) {
            const int r = 60 + 110 * x / width, g = 150 - 80 * y / height, b = 120 + 40 * ((x / 60 + y / 80) % 2);
            const int n = grain(rng);
            line[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
        }
    }
    return content;
}

// A photo on the glass whose border is softened by blur.
inline cv::Mat photo(double degrees, unsigned seed) {
    std::mt19937 rng(seed);
    const QImage content = grainy_photo(700, 900, rng);
    TurnedPainter t(1100, 1250, degrees);
    t.painter.drawImage(QPointF(-350, -450), content);
    cv::Mat picture = t.finish();
    cv::GaussianBlur(picture, picture, cv::Size(0, 0), 2.0);
    as_scanned(picture, seed);
    return picture;
}

// A page of Chinese text with lines of different lengths, drawn with a CJK font.
inline cv::Mat text_page(double degrees, unsigned seed) {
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
inline cv::Mat page_with_photo(double degrees, unsigned seed) {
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
inline cv::Mat blob_page(double degrees, unsigned seed) {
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

// Lines of Chinese text filling `area` (in the painter's coordinates), each paragraph ending in
// a short line.
inline void write_lines(QPainter& painter, const QRectF& area, int pixel_size, std::mt19937& rng) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixel_size);
    painter.setFont(font);
    painter.setPen(QColor(25, 25, 30));
    const QString sentence = QStringLiteral(
        "扫描仪把证件和照片放在玻璃上一次扫描就能得到清晰的图片文件，复印时可以选择彩色或者黑白，分割保存"
        "可以把一张大图分成几张小图，每一张都能单独旋转矫正和保存。");
    const QString words = sentence + sentence + sentence;
    const int per_line = std::max(4, int(area.width() / pixel_size));
    int line = 0;
    for (double y = area.top() + pixel_size; y <= area.bottom(); y += 1.75 * pixel_size, ++line) {
        const int n = line % 6 == 5 ? per_line / 3 : per_line - int(rng() % 4);
        painter.drawText(QPointF(area.left(), y), words.mid(int(rng() % 60), n));
    }
}

// The colour of a sheet of paper (blue, green, red), never quite white nor grey.
inline cv::Vec3d paper_colour(unsigned seed) {
    const cv::Vec3d tints[] = {{214, 228, 238}, {232, 236, 226}, {224, 226, 236}, {220, 232, 232}};
    return tints[seed % 4];
}

// Paper under a scanner's lamp. `printed` is the sheet as printed on white; the paper's colour
// tints it, the light falls by `fall` levels across the picture from one side to the other
// (faster towards the far side) and by a few more towards the ends of the lamp, and the grain of
// the paper and the sensor's noise are added. Where `sheet` (0 to 1; empty for everywhere) is
// below 1, what lies behind the sheet (`behind`, blue, green, red) shows instead.
inline cv::Mat lit_paper(const cv::Mat& printed, cv::Vec3d paper, double fall, unsigned seed,
                         const cv::Mat& sheet = cv::Mat(), cv::Vec3d behind = cv::Vec3d()) {
    std::mt19937 rng(seed);
    const double towards = double(rng() % 360) * M_PI / 180.0;
    const double c = std::cos(towards), s = std::sin(towards);
    const double cx = (printed.cols - 1) / 2.0, cy = (printed.rows - 1) / 2.0;
    const double reach = std::abs(c) * cx + std::abs(s) * cy;  // the picture's half extent that way
    // The paper's fibres, a few pixels across, and its clouds; the sensor's noise pixel by pixel.
    cv::Mat fibres(printed.rows / 5 + 2, printed.cols / 5 + 2, CV_32F),
        clouds(printed.rows / 40 + 2, printed.cols / 40 + 2, CV_32F), mottle, cloudy;
    cv::RNG noise(seed);
    noise.fill(fibres, cv::RNG::NORMAL, 0, 6);
    noise.fill(clouds, cv::RNG::NORMAL, 0, 4);
    cv::resize(fibres, mottle, printed.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(clouds, cloudy, printed.size(), 0, 0, cv::INTER_CUBIC);
    mottle += cloudy;
    unsigned long long state = seed * 0x9E3779B97F4A7C15ull + 1;
    const auto grain = [&state] {  // about normal, spread 7
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const unsigned r = unsigned(state >> 32);
        return float(int(r & 255) + int((r >> 8) & 255) + int((r >> 16) & 255) + int(r >> 24) - 510) * (7.0f / 148);
    };
    const float tint[3] = {float(paper[0] / 255), float(paper[1] / 255), float(paper[2] / 255)};
    cv::Mat out(printed.size(), CV_8UC3);
    for (int y = 0; y < printed.rows; ++y) {
        const cv::Vec3b* in = printed.ptr<cv::Vec3b>(y);
        const float* m = mottle.ptr<float>(y);
        const float* on_sheet = sheet.empty() ? nullptr : sheet.ptr<float>(y);
        cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
        // Across the picture from 0 to 1 towards where the light is least; along the lamp from -1 to 1.
        const float along_0 = float(((-cx * c + (y - cy) * s) / reach + 1) / 2), along_step = float(c / reach / 2);
        const float lamp_step = float(1 / cx), f = float(fall);
        for (int x = 0; x < printed.cols; ++x) {
            const float along = along_0 + along_step * float(x), lamp = float(x) * lamp_step - 1;
            const float light = 1 - (f * (0.6f * along + 0.4f * along * along) + 16 * lamp * lamp) / 220;
            const float k = on_sheet ? on_sheet[x] : 1.0f, g = grain();
            for (int ch = 0; ch < 3; ++ch) {
                const float page = float(in[x][ch]) * tint[ch] * light + m[x];
                o[x][ch] = cv::saturate_cast<uchar>(k * page + (1 - k) * float(behind[ch]) * light + g);
            }
        }
    }
    return out;
}

// A page of text whose paper fills the picture edge to edge (a sheet scanned to its edges, or
// cropped inside its margins): lines run off the picture on every side.
inline cv::Mat paper_to_the_edges(double degrees, unsigned seed) {
    TurnedPainter t(1240, 1754, degrees, Qt::white);
    std::mt19937 rng(seed);
    write_lines(t.painter, QRectF(-720, -980, 1440, 1960), 28, rng);
    return lit_paper(t.finish(), paper_colour(seed), 20 + seed % 21, seed);
}

// The same page under a lamp far off to one side: its light falls by 60 to 80 levels across.
inline cv::Mat paper_lit_from_one_side(double degrees, unsigned seed) {
    TurnedPainter t(1240, 1754, degrees, Qt::white);
    std::mt19937 rng(seed);
    write_lines(t.painter, QRectF(-720, -980, 1440, 1960), 28, rng);
    return lit_paper(t.finish(), paper_colour(seed), 60 + seed % 21, seed);
}

// A page of text as large as the picture, turned so that its corners leave the picture, which
// shows the white lid or, with the lid open, the dark room behind it.
inline cv::Mat page_past_its_corners(double degrees, unsigned seed) {
    TurnedPainter t(1240, 1754, degrees, Qt::white);
    std::mt19937 rng(seed);
    write_lines(t.painter, QRectF(-520, -760, 1040, 1520), 26, rng);
    const cv::Mat printed = t.finish();
    TurnedPainter outline(1240, 1754, degrees, Qt::black);
    outline.painter.fillRect(QRectF(-620, -877, 1240, 1754), Qt::white);
    cv::Mat sheet;
    cv::cvtColor(outline.finish(), sheet, cv::COLOR_BGR2GRAY);
    sheet.convertTo(sheet, CV_32F, 1 / 255.0);
    const cv::Vec3d behind = seed % 2 ? cv::Vec3d(252, 252, 252) : cv::Vec3d(34, 32, 30);
    return lit_paper(printed, paper_colour(seed), 20 + seed % 21, seed, sheet, behind);
}

// Darkens `picture` by `shade` (0 to 1 of the light taken away) at every pixel.
template <class Shade>
void darken(cv::Mat& picture, Shade shade) {
    for (int y = 0; y < picture.rows; ++y) {
        cv::Vec3b* p = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < picture.cols; ++x) {
            const double k = 1 - shade(x, y);
            for (int ch = 0; ch < 3; ++ch) p[x][ch] = cv::saturate_cast<uchar>(p[x][ch] * k);
        }
    }
}

// A page to the edges with the dark shadow of a gap under the lid along one of the picture's
// edges, which stays level whatever lies on the glass.
inline cv::Mat page_with_a_shadowed_edge(double degrees, unsigned seed) {
    cv::Mat picture = paper_to_the_edges(degrees, seed);
    const int side = int(seed % 4), w = picture.cols, h = picture.rows;
    darken(picture, [&](int x, int y) {
        const int d = side == 0 ? x : side == 1 ? w - 1 - x : side == 2 ? y : h - 1 - y;
        return 0.85 * std::exp(-d / 45.0);
    });
    return picture;
}

// An open book lying turned on the glass: two pages of text to the picture's edges, and the
// shadow of the spine between them, turned with them.
inline cv::Mat open_book(double degrees, unsigned seed) {
    TurnedPainter t(1700, 1200, degrees, Qt::white);
    std::mt19937 rng(seed);
    write_lines(t.painter, QRectF(-800, -600, 700, 1200), 24, rng);
    write_lines(t.painter, QRectF(100, -600, 700, 1200), 24, rng);
    cv::Mat picture = lit_paper(t.finish(), paper_colour(seed), 20 + seed % 21, seed);
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    const double cx = (picture.cols - 1) / 2.0, cy = (picture.rows - 1) / 2.0;
    darken(picture, [&](int x, int y) {
        const double across = (x - cx) * c + (y - cy) * s;  // from the spine, along the pages
        return 0.8 * std::exp(-across * across / (60.0 * 60.0));
    });
    return picture;
}

// A few words of handwriting along a base line from `start` that runs `slant` degrees off the
// painter's level and wanders a little: loops of different sizes joined into words.
inline void handwrite(QPainter& painter, QPointF start, double length, double slant, std::mt19937& rng) {
    painter.setPen(QPen(QColor(30, 40, 110), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    std::uniform_real_distribution<double> unit(0, 1);
    const double slope = std::tan(slant * M_PI / 180), phase = 6.28 * unit(rng);
    const auto base = [&](double x) { return start.y() + (x - start.x()) * slope + 2.5 * std::sin(phase + x / 45.0); };
    for (double x = start.x(); x < start.x() + length;) {
        QPainterPath word;
        word.moveTo(x, base(x));
        for (int letters = 2 + int(rng() % 5); letters > 0; --letters) {
            const double w = 14 + 12 * unit(rng), h = rng() % 5 == 0 ? 40 : 16 + 10 * unit(rng);
            word.cubicTo(x + 0.2 * w, base(x) - 1.1 * h, x + 0.9 * w, base(x) - h * (0.6 + 0.4 * unit(rng)), x + w,
                         base(x + w));
            x += w;
        }
        painter.drawPath(word);
        x += 16 + 14 * unit(rng);
    }
}

// A drawn frame on the glass around an optional photo and four handwritten lines under it.
// Each line runs `lines_off` degrees off the frame, give or take up to `wander` degrees.
inline cv::Mat framed(double degrees, bool with_photo, double lines_off, double wander, unsigned seed) {
    TurnedPainter t(1300, 1400, degrees);
    std::mt19937 rng(seed);
    t.painter.setPen(QPen(QColor(45, 40, 40), 3));
    t.painter.drawRect(QRectF(-460, -540, 920, 1080));
    if (with_photo) t.painter.drawImage(QPointF(-350, -470), grainy_photo(700, 460, rng));
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int line = 0; line < 4; ++line)
        handwrite(t.painter, QPointF(-380, 110 + 100 * line), 700 - double(rng() % 200), lines_off + wander * unit(rng),
                  rng);
    cv::Mat picture = t.finish();
    as_scanned(picture, seed);
    return picture;
}

inline cv::Mat framed_photo_with_handwriting(double degrees, unsigned seed) {
    return framed(degrees, true, 0.0, 0.6, seed);
}

// A page to the edges with a heading, text in columns and two photos.
inline cv::Mat text_and_photos(double degrees, unsigned seed) {
    TurnedPainter t(1240, 1754, degrees, Qt::white);
    std::mt19937 rng(seed);
    QFont heading(QStringLiteral("Noto Sans CJK SC"));
    heading.setPixelSize(44);
    heading.setBold(true);
    t.painter.setFont(heading);
    t.painter.setPen(QColor(20, 20, 28));
    t.painter.drawText(QPointF(-540, -760), QStringLiteral("扫描与复印的图片矫正"));
    write_lines(t.painter, QRectF(-540, -720, 520, 720), 22, rng);
    t.painter.drawImage(QPointF(20, -720), grainy_photo(520, 400, rng));
    write_lines(t.painter, QRectF(20, -300, 520, 300), 22, rng);
    t.painter.drawImage(QPointF(-540, 40), grainy_photo(1080, 380, rng));
    write_lines(t.painter, QRectF(-540, 460, 1080, 380), 22, rng);
    return lit_paper(t.finish(), paper_colour(seed), 20 + seed % 21, seed);
}

// The kinds of picture the correction is measured on.
struct SkewedKind {
    const char* name;  // for messages
    const char* tag;   // for the benchmark's ratio names
    cv::Mat (*make)(double degrees, unsigned seed);
    imaging::ContentKind found_as;  // none: either way
    bool fills_picture = false;     // paper to the picture's edges
};

inline const SkewedKind kSkewedKinds[] = {
    {"solid card", "solid-card", [](double d, unsigned s) { return card(d, int(s % 3), s); },
     imaging::ContentKind::block},
    {"printed card", "printed-card", [](double d, unsigned s) { return card(d, 3, s); }, imaging::ContentKind::block},
    {"photo", "photo", photo, imaging::ContentKind::block},
    {"CJK text page", "text-page", text_page, imaging::ContentKind::text},
    {"blob text page", "blob-page", blob_page, imaging::ContentKind::text},
    {"text page with a photo", "page-with-photo", page_with_photo, imaging::ContentKind::none},
    {"paper to the edges", "paper-to-edges", paper_to_the_edges, imaging::ContentKind::text, true},
    {"paper lit from one side", "paper-lit-from-side", paper_lit_from_one_side, imaging::ContentKind::text, true},
    {"page past its corners", "page-past-corners", page_past_its_corners, imaging::ContentKind::text, true},
    {"page with a shadowed edge", "shadowed-edge", page_with_a_shadowed_edge, imaging::ContentKind::text, true},
    {"open book", "open-book", open_book, imaging::ContentKind::text, true},
    {"framed photo with handwriting", "framed-photo", framed_photo_with_handwriting, imaging::ContentKind::block},
    {"text and photos", "text-and-photos", text_and_photos, imaging::ContentKind::none, true},
};

// Skews from -15 to 15 degrees, none of them on a round step.
inline const double kSkews[] = {-15.0, -12.6, -9.35, -6.1, -3.8, -1.45, -0.35, 0.6, 2.2, 4.75, 7.9, 11.15, 13.7, 15.0};

}  // namespace varudo::test
