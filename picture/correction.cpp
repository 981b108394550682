#include "picture/correction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <opencv2/imgproc.hpp>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace varudo::imaging {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLevelDegrees = 0.1;        // a smaller skew is level to the eye and left alone
constexpr double kTextSearchDegrees = 20.0;  // text lines are looked for this far either way
constexpr int kDetectionSide = 640;          // longest side of the shrunk copy the skew is found on
constexpr int kInkContrast = 40;             // how much darker than the ground a mark must be

double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees_of(double radians) { return radians * 180.0 / kPi; }

// The picture's lightness as the darkest of its three channels, so that saturated colours
// count as marks just as dark ones do, box-averaged over `factor` x `factor` blocks. Blocks cut
// by the right and bottom edges are dropped.
#if defined(__x86_64__) || defined(__i386__)
// The darkest channel of sixteen pixels a step, as far as whole steps go with two bytes
// readable after them; returns where it stopped. At byte j the minimum of bytes j, j + 1 and
// j + 2 is taken, and the bytes where pixels start are gathered.
__attribute__((target("ssse3"))) int darkest_channels_ssse3(const uchar* p, int count, uchar* out) {
    const __m128i first = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i second = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i third = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const auto darkest = [](const uchar* at) {
        const auto load = [](const uchar* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
        return _mm_min_epu8(load(at), _mm_min_epu8(load(at + 1), load(at + 2)));
    };
    int x = 0;
    for (; x + 17 <= count; x += 16) {  // 50 bytes readable from pixel x
        const uchar* at = p + 3 * x;
        const __m128i m = _mm_or_si128(_mm_shuffle_epi8(darkest(at), first),
                                       _mm_or_si128(_mm_shuffle_epi8(darkest(at + 16), second),
                                                    _mm_shuffle_epi8(darkest(at + 32), third)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), m);
    }
    return x;
}
#endif

// The darkest channel of each of `count` pixels.
void darkest_channels(const uchar* p, int count, uchar* out) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) x = darkest_channels_ssse3(p, count, out);
#endif
    for (; x < count; ++x) out[x] = std::min({p[3 * x], p[3 * x + 1], p[3 * x + 2]});
}

cv::Mat shrunk_lightness(const cv::Mat& bgr, int factor) {
    cv::Mat out(bgr.rows / factor, bgr.cols / factor, CV_8U);
    if (out.empty()) return out;
    const int area = factor * factor;
    const int used = out.cols * factor;  // the columns of whole blocks
    cv::parallel_for_(cv::Range(0, out.rows), [&](const cv::Range& rows) {
        std::vector<int> sums(size_t(out.cols));
        std::vector<uchar> darkest(static_cast<size_t>(used));
        for (int y = rows.start; y < rows.end; ++y) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int dy = 0; dy < factor; ++dy) {
                darkest_channels(bgr.ptr<uchar>(y * factor + dy), used, darkest.data());
                const uchar* d = darkest.data();
                for (int x = 0; x < out.cols; ++x) {
                    int sum = 0;
                    for (int dx = 0; dx < factor; ++dx) sum += *d++;
                    sums[size_t(x)] += sum;
                }
            }
            uchar* o = out.ptr<uchar>(y);
            for (int x = 0; x < out.cols; ++x) o[x] = uchar((sums[size_t(x)] + area / 2) / area);
        }
    });
    return out;
}

// The lightness of the ground: the most frequent light value, or -1 when too little of the
// picture is ground to tell content from it.
int ground_level(const cv::Mat& lightness) {
    std::array<int, 256> histogram{};
    for (int y = 0; y < lightness.rows; ++y) {
        const uchar* p = lightness.ptr<uchar>(y);
        for (int x = 0; x < lightness.cols; ++x) ++histogram[p[x]];
    }
    int best = -1, best_count = 0;
    for (int v = 128; v < 256; ++v) {
        int count = 0;
        for (int d = -4; d <= 4; ++d) count += (v + d >= 0 && v + d < 256) ? histogram[size_t(v + d)] : 0;
        if (count > best_count) best = v, best_count = count;
    }
    return double(best_count) >= 0.15 * double(lightness.total()) ? best : -1;
}

// The part of the picture inside the bands that run along its edges: rows and columns at the
// edges that are mostly marks (the lid's rim, a shadow) are cut off, at most an eighth per edge.
cv::Rect inside_edge_bands(const cv::Mat& marks) {
    const auto mostly_marks = [&](const cv::Mat& line) { return cv::countNonZero(line) * 2 > int(line.total()); };
    int top = 0, bottom = marks.rows, left = 0, right = marks.cols;
    const int max_rows = marks.rows / 8, max_cols = marks.cols / 8;
    while (top < max_rows && mostly_marks(marks.row(top))) ++top;
    while (marks.rows - bottom < max_rows && mostly_marks(marks.row(bottom - 1))) --bottom;
    while (left < max_cols && mostly_marks(marks.col(left).rowRange(top, bottom))) ++left;
    while (marks.cols - right < max_cols && mostly_marks(marks.col(right - 1).rowRange(top, bottom))) --right;
    return {left, top, right - left, bottom - top};
}

// A straight edge of a block measured on the full picture.
struct EdgeFit {
    double degrees = 0.0;  // its skew, as for the whole content
    int inliers = 0;
    bool good = false;
};

// Fits v = a + b u by least squares, leaving out points far off the line; returns false when
// too few points are left.
bool robust_line(const std::vector<cv::Point2d>& points, double* slope, int* inliers, double* spread) {
    std::vector<char> used(points.size(), 1);
    double a = 0.0, b = 0.0;
    int n = 0;
    for (int round = 0; round < 4; ++round) {
        double su = 0, sv = 0, suu = 0, suv = 0;
        n = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (!used[i]) continue;
            const cv::Point2d& p = points[i];
            su += p.x, sv += p.y, suu += p.x * p.x, suv += p.x * p.y;
            ++n;
        }
        if (n < 8) return false;
        const double det = n * suu - su * su;
        if (det <= 0) return false;
        b = (n * suv - su * sv) / det;
        a = (sv - b * su) / n;
        std::vector<double> residuals;
        residuals.reserve(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            if (used[i]) residuals.push_back(std::abs(points[i].y - a - b * points[i].x));
        std::nth_element(residuals.begin(), residuals.begin() + residuals.size() / 2, residuals.end());
        const double limit = std::max(1.0, 3.0 * 1.4826 * residuals[residuals.size() / 2]);
        *spread = 1.4826 * residuals[residuals.size() / 2];
        for (size_t i = 0; i < points.size(); ++i) used[i] = std::abs(points[i].y - a - b * points[i].x) <= limit;
    }
    *slope = b;
    *inliers = n;
    return true;
}

// Measures one side of a block, from corner a to corner b (full-picture coordinates), on the
// full picture. Across the side, from outside inwards, the first place where the picture
// darkens steeply is the edge; its position is found to a fraction of a pixel from the peak of
// the smoothed lightness's slope, which does not move with the contrast of a soft edge.
EdgeFit measure_side(const cv::Mat& bgr, cv::Point2d a, cv::Point2d b, cv::Point2d centre, int ground, int factor) {
    EdgeFit fit;
    const bool across_columns = std::abs(b.x - a.x) >= std::abs(b.y - a.y);  // a side that runs sideways
    // In (u, v) terms the side runs along u and is crossed along v.
    const auto u_of = [&](cv::Point2d p) { return across_columns ? p.x : p.y; };
    const auto v_of = [&](cv::Point2d p) { return across_columns ? p.y : p.x; };
    if (u_of(a) > u_of(b)) std::swap(a, b);
    const double length = u_of(b) - u_of(a);
    if (length < 8) return fit;
    const double slope = (v_of(b) - v_of(a)) / length;
    const double mid_v = (v_of(a) + v_of(b)) / 2.0;
    const int outwards = mid_v > v_of(centre) ? 1 : -1;
    const int reach = int(3 * factor + 0.012 * length + 6);
    const int u_limit = across_columns ? bgr.cols : bgr.rows;
    const int v_limit = across_columns ? bgr.rows : bgr.cols;
    const int threshold = ground - kInkContrast;
    // Rounded corners are left out.
    const int u_first = std::max(0, int(std::ceil(u_of(a) + 0.12 * length)));
    const int u_last = std::min(u_limit - 1, int(std::floor(u_of(b) - 0.12 * length)));
    const int step = std::max(1, (u_last - u_first) / 500);
    std::vector<cv::Point2d> points;
    std::vector<double> profile(size_t(2 * reach + 1)), smooth(profile.size());
    for (int u = u_first; u <= u_last; u += step) {
        const double v0 = v_of(a) + (u - u_of(a)) * slope;
        const int outer = int(std::lround(v0)) + outwards * reach;
        // The lightness along the crossing, outside first.
        bool inside_picture = true;
        for (size_t i = 0; i < profile.size(); ++i) {
            const int v = outer - outwards * int(i);
            if (v < 0 || v >= v_limit) {
                inside_picture = false;
                break;
            }
            const uchar* p = across_columns ? bgr.ptr<uchar>(v) + 3 * u : bgr.ptr<uchar>(u) + 3 * v;
            profile[i] = std::min({p[0], p[1], p[2]});
        }
        if (!inside_picture) continue;
        const int n = int(profile.size());
        for (int i = 0; i < n; ++i) {
            const auto at = [&](int j) { return profile[size_t(std::clamp(j, 0, n - 1))]; };
            smooth[size_t(i)] = (at(i - 2) + 4 * at(i - 1) + 6 * at(i) + 4 * at(i + 1) + at(i + 2)) / 16.0;
        }
        int crossing = -1;
        for (int i = 0; i < n; ++i)
            if (smooth[size_t(i)] < threshold) {
                crossing = i;
                break;
            }
        if (crossing < 3) continue;  // no edge here, or the crossing starts inside a mark
        const auto slope_at = [&](int i) { return smooth[size_t(i - 1)] - smooth[size_t(i + 1)]; };
        int peak = -1;
        double peak_slope = 0.0;
        for (int i = std::max(2, crossing - 8); i <= std::min(n - 3, crossing + 8); ++i)
            if (slope_at(i) > peak_slope) peak = i, peak_slope = slope_at(i);
        if (peak < 0) continue;
        const double before = slope_at(peak - 1), after = slope_at(peak + 1);
        const double curvature = before - 2 * peak_slope + after;
        const double offset = curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
        const double v_edge = outer - outwards * (peak + offset);
        points.emplace_back(double(u), v_edge);
    }
    double b_fit = 0.0, spread = 0.0;
    if (!robust_line(points, &b_fit, &fit.inliers, &spread)) return fit;
    // A sideways edge with v = a + b u falls by atan(b); an upright one leans the other way.
    fit.degrees = degrees_of(across_columns ? std::atan(b_fit) : -std::atan(b_fit));
    fit.good = fit.inliers >= 20 && fit.inliers * 2 >= int(points.size()) && spread <= 1.5;
    return fit;
}

// The skew of one dominant block (its outline on the shrunk copy), measured along its sides.
Skew block_skew(const cv::Mat& bgr, const std::vector<cv::Point>& outline, int ground, int factor) {
    std::vector<cv::Point> hull;
    cv::convexHull(outline, hull);
    const cv::RotatedRect box = cv::minAreaRect(hull);
    if (box.size.area() <= 0 || cv::contourArea(hull) < 0.85 * box.size.area()) return {};  // not a rectangle
    std::array<cv::Point2f, 4> corners;
    box.points(corners.data());
    const auto full = [&](cv::Point2f p) {
        return cv::Point2d((p.x + 0.5) * factor - 0.5, (p.y + 0.5) * factor - 0.5);
    };
    const cv::Point2d centre = full(box.center);
    // The four sides are measured side by side; each reads the picture only.
    std::array<EdgeFit, 4> measured;
    cv::parallel_for_(cv::Range(0, 4), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i)
            measured[size_t(i)] =
                measure_side(bgr, full(corners[size_t(i)]), full(corners[size_t(i + 1) % 4]), centre, ground, factor);
    });
    std::vector<EdgeFit> sides;
    for (const EdgeFit& side : measured)
        if (side.good) sides.push_back(side);
    if (sides.empty()) return {};
    std::sort(sides.begin(), sides.end(), [](const EdgeFit& p, const EdgeFit& q) { return p.degrees < q.degrees; });
    // Sides that disagree belong to something that is not a rectangle seen square on.
    if (sides.back().degrees - sides.front().degrees > 1.5) return {};
    // Of three or four sides the outer ones are left out, so that one side that is not quite
    // straight (a photo's torn or uneven border) does not pull the angle.
    const size_t first = sides.size() >= 3 ? 1 : 0, end = sides.size() >= 3 ? sides.size() - 1 : sides.size();
    double weighted = 0.0;
    int weight = 0;
    for (size_t i = first; i < end; ++i) {
        weighted += sides[i].degrees * sides[i].inliers;
        weight += sides[i].inliers;
    }
    return {ContentKind::block, weighted / weight};
}

// A mark relative to the centre of the marks' picture, with its weight (how dark it is).
struct Mark {
    float x, y, weight;
};

// The marks of a picture of weights. Marks in one row share one height, which at a level angle
// would put all of them at the same place between two bins of the profile and make that angle
// look sharper or duller than its neighbours; a fixed scatter of each mark's height by less than
// a pixel takes that advantage away.
std::vector<Mark> marks_of(const cv::Mat& weights) {
    std::vector<Mark> marks;
    const float cx = float(weights.cols - 1) / 2, cy = float(weights.rows - 1) / 2;
    for (int y = 0; y < weights.rows; ++y) {
        const float* w = weights.ptr<float>(y);
        for (int x = 0; x < weights.cols; ++x) {
            if (w[x] <= 0) continue;
            const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
            const float scatter = float((hash >> 8) & 1023u) / 1024.0f - 0.5f;
            marks.push_back({float(x) - cx, float(y) - cy + scatter, w[x]});
        }
    }
    return marks;
}

// How sharply the marks fall into lines at each of `angles`: the sum of squares of the profile
// across the lines, with each mark shared between its two nearest bins so that the score
// changes smoothly with the angle. The angles are scored side by side.
std::vector<double> line_scores(const std::vector<Mark>& marks, const cv::Size& size,
                                const std::vector<double>& angles) {
    const float reach = float(std::hypot(double(size.width), double(size.height)) / 2 + 2);
    std::vector<double> scores(angles.size());
    cv::parallel_for_(cv::Range(0, int(angles.size())), [&](const cv::Range& r) {
        std::vector<float> bins;
        for (int a = r.start; a < r.end; ++a) {
            const float s = float(std::sin(radians(angles[size_t(a)]))),
                        c = float(std::cos(radians(angles[size_t(a)])));
            bins.assign(size_t(2 * reach) + 3, 0.0f);
            for (const Mark& m : marks) {
                const float v = -m.x * s + m.y * c + reach + 1;
                const int i = int(v);
                const float f = v - float(i);
                bins[size_t(i)] += m.weight * (1 - f);
                bins[size_t(i + 1)] += m.weight * f;
            }
            double score = 0.0;
            for (float b : bins) score += double(b) * b;
            scores[size_t(a)] = score;
        }
    });
    return scores;
}

// How far lines that run at `degrees` on the whole are still off: the profiles across the lines
// of the left and the right half of the marks are matched, and the shift between them over the
// distance between the halves is the angle that is left.
double drift_degrees(const std::vector<Mark>& marks, const cv::Size& size, double degrees) {
    const float s = float(std::sin(radians(degrees))), c = float(std::cos(radians(degrees)));
    const float reach = float(std::hypot(double(size.width), double(size.height)) / 2 + 2);
    std::vector<float> left(size_t(2 * reach) + 3, 0.0f), right(left.size(), 0.0f);
    double left_u = 0, left_weight = 0, right_u = 0, right_weight = 0;
    for (const Mark& m : marks) {
        const float u = m.x * c + m.y * s;
        const float v = -m.x * s + m.y * c + reach + 1;
        const int i = int(v);
        const float f = v - float(i);
        std::vector<float>& half = u < 0 ? left : right;
        half[size_t(i)] += m.weight * (1 - f);
        half[size_t(i + 1)] += m.weight * f;
        (u < 0 ? left_u : right_u) += double(u) * m.weight;
        (u < 0 ? left_weight : right_weight) += m.weight;
    }
    if (left_weight <= 0 || right_weight <= 0) return 0.0;
    const double span = right_u / right_weight - left_u / left_weight;
    if (span < 16) return 0.0;
    constexpr int kLags = 4;
    std::array<double, 2 * kLags + 1> match{};
    for (int lag = -kLags; lag <= kLags; ++lag) {
        double sum = 0;
        for (int i = kLags; i + kLags < int(left.size()); ++i) sum += double(left[size_t(i)]) * right[size_t(i + lag)];
        match[size_t(lag + kLags)] = sum;
    }
    const int best = int(std::max_element(match.begin(), match.end()) - match.begin());
    if (best == 0 || best == 2 * kLags) return 0.0;  // off by more than the lags reach: no help
    const double before = match[size_t(best - 1)], at = match[size_t(best)], after = match[size_t(best + 1)];
    const double curvature = before - 2 * at + after;
    const double shift = best - kLags + (curvature < 0 ? 0.5 * (before - after) / curvature : 0.0);
    return degrees_of(std::atan(shift / span));
}

// Whether marks (their centres, relative to the marks' picture's centre) stand in lines at
// `degrees`: taken across the lines, most centres must lie in runs of at least four close ones.
// Scattered dots and a few stamps make a sharpest angle too, but not lines.
bool in_lines(const std::vector<cv::Point2f>& centres, double degrees, double mark_height) {
    const double s = std::sin(radians(degrees)), c = std::cos(radians(degrees));
    std::vector<double> across;
    across.reserve(centres.size());
    for (const cv::Point2f& p : centres) across.push_back(-p.x * s + p.y * c);
    std::sort(across.begin(), across.end());
    const double close = std::max(1.0, 0.5 * mark_height);
    size_t in_line = 0;
    for (size_t first = 0; first < across.size();) {
        size_t last = first;
        while (last + 1 < across.size() && across[last + 1] - across[last] <= close) ++last;
        if (last - first + 1 >= 4) in_line += last - first + 1;
        first = last + 1;
    }
    return double(in_line) >= 0.8 * double(across.size());
}

// The skew of lines of text: the angle whose profile across the lines is sharpest. The whole
// range is searched in half degrees on a copy of half the size, around the best of those in
// twentieths of a degree on the full weights, with the top of the score placed between its
// neighbours; what the lines still drift across the page at that angle is then taken off.
Skew text_skew(const cv::Mat& weights, const std::vector<cv::Point2f>& centres, double mark_height) {
    cv::Mat half;
    cv::resize(weights, half, cv::Size(weights.cols / 2, weights.rows / 2), 0, 0, cv::INTER_AREA);
    std::vector<double> angles;
    for (double a = -kTextSearchDegrees; a <= kTextSearchDegrees + 1e-9; a += 0.5) angles.push_back(a);
    std::vector<double> scores = line_scores(marks_of(half), half.size(), angles);
    const size_t best = size_t(std::max_element(scores.begin(), scores.end()) - scores.begin());
    std::vector<double> sorted = scores;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    // No angle stands out: the marks do not form lines.
    if (scores[best] < 1.15 * sorted[sorted.size() / 2]) return {};
    if (best == 0 || best + 1 == angles.size()) return {};  // the lines are beyond the search
    const double coarse = angles[best];
    angles.clear();
    for (int i = -8; i <= 8; ++i) angles.push_back(coarse + 0.05 * i);
    const std::vector<Mark> marks = marks_of(weights);
    scores = line_scores(marks, weights.size(), angles);
    const size_t fine = size_t(std::max_element(scores.begin(), scores.end()) - scores.begin());
    double angle = angles[fine];
    if (fine > 0 && fine + 1 < angles.size()) {
        const double before = scores[fine - 1], at = scores[fine], after = scores[fine + 1];
        const double curvature = before - 2 * at + after;
        if (curvature < 0) angle += 0.05 * std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    for (int round = 0; round < 2; ++round) angle += std::clamp(drift_degrees(marks, weights.size(), angle), -0.5, 0.5);
    if (!in_lines(centres, angle, mark_height)) return {};
    return {ContentKind::text, angle};
}

}  // namespace

Skew find_skew(const cv::Mat& picture) {
    if (picture.empty() || picture.type() != CV_8UC3) return {};
    const int factor = std::max(1, (std::max(picture.cols, picture.rows) + kDetectionSide - 1) / kDetectionSide);
    const cv::Mat lightness = shrunk_lightness(picture, factor);
    if (lightness.rows < 8 || lightness.cols < 8) return {};
    const int ground = ground_level(lightness);
    if (ground < 0) return {};
    cv::Mat marks;
    cv::threshold(lightness, marks, ground - kInkContrast, 255, cv::THRESH_BINARY_INV);
    const cv::Rect inner = inside_edge_bands(marks);
    if (inner.width < 8 || inner.height < 8) return {};
    const cv::Mat inner_marks = marks(inner);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(inner_marks, labels, stats, centroids, 8, CV_32S);
    // Marks touching the edges are left out: bands, shadows, content cut off by the scan.
    std::vector<char> kept(size_t(count), 0);
    int total = 0, largest = 0;
    for (int i = 1; i < count; ++i) {
        const int* s = stats.ptr<int>(i);
        const bool touches = s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 ||
                             s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] == inner.width ||
                             s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] == inner.height;
        if (touches) continue;
        kept[size_t(i)] = 1;
        total += s[cv::CC_STAT_AREA];
        if (largest == 0 || s[cv::CC_STAT_AREA] > stats.at<int>(largest, cv::CC_STAT_AREA)) largest = i;
    }
    if (total < 30) return {};

    const int* big = stats.ptr<int>(largest);
    if (2 * big[cv::CC_STAT_AREA] >= total && std::min(big[cv::CC_STAT_WIDTH], big[cv::CC_STAT_HEIGHT]) >= 16) {
        cv::Mat block = labels == largest;
        std::vector<std::vector<cv::Point>> outlines;
        cv::findContours(block, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, inner.tl());
        if (outlines.empty()) return {};
        const auto outline = std::max_element(outlines.begin(), outlines.end(),
                                              [](const auto& p, const auto& q) { return p.size() < q.size(); });
        const Skew measured = block_skew(picture, *outline, ground, factor);
        if (measured.kind != ContentKind::none) return measured;
        // Not a rectangle with straight sides: lines of marks around it may still tell.
    }

    // Many small marks: every pixel of the kept marks and of the faint rims around them counts,
    // weighed by how much darker than the ground it is. Marks far taller than the usual one
    // (a photo or a drawing among the lines) are left out: their bulk would drown the lines.
    std::vector<int> heights;
    for (int i = 1; i < count; ++i)
        if (kept[size_t(i)] && stats.at<int>(i, cv::CC_STAT_AREA) >= 4)
            heights.push_back(stats.at<int>(i, cv::CC_STAT_HEIGHT));
    // A few marks (a stamp, a signature) line up along any angle that joins them.
    if (heights.size() < 12) return {};
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int mark_height = heights[heights.size() / 2];
    const int tallest = std::max(8, 4 * mark_height);
    std::vector<cv::Point2f> centres;
    const cv::Point2f middle(float(inner.width - 1) / 2, float(inner.height - 1) / 2);
    for (int i = 1; i < count; ++i) {
        if (stats.at<int>(i, cv::CC_STAT_HEIGHT) > tallest) kept[size_t(i)] = 0;
        if (kept[size_t(i)] && stats.at<int>(i, cv::CC_STAT_AREA) >= 4)
            centres.emplace_back(cv::Point2f(float(centroids.at<double>(i, 0)), float(centroids.at<double>(i, 1))) -
                                 middle);
    }
    cv::Mat near_kept(inner.size(), CV_8U);
    for (int y = 0; y < inner.height; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* k = near_kept.ptr<uchar>(y);
        for (int x = 0; x < inner.width; ++x) k[x] = kept[size_t(l[x])] ? 255 : 0;
    }
    cv::dilate(near_kept, near_kept, cv::Mat());
    cv::Mat weights(inner.size(), CV_32F);
    const int faint = ground - 10;
    for (int y = 0; y < inner.height; ++y) {
        const uchar* p = lightness.ptr<uchar>(y + inner.y) + inner.x;
        const uchar* k = near_kept.ptr<uchar>(y);
        float* w = weights.ptr<float>(y);
        for (int x = 0; x < inner.width; ++x) w[x] = k[x] && p[x] < faint ? float(faint - p[x]) : 0.0f;
    }
    return text_skew(weights, centres, mark_height);
}

cv::Mat turned_on_white(const cv::Mat& picture, double degrees) {
    const double r = radians(degrees);
    const double c = std::cos(r), s = std::sin(r);
    const int w = picture.cols, h = picture.rows;
    const int nw = std::max(1, int(std::ceil(w * std::abs(c) + h * std::abs(s) - 1e-6)));
    const int nh = std::max(1, int(std::ceil(w * std::abs(s) + h * std::abs(c) - 1e-6)));
    // The centre goes to the centre; on screen (y down) a positive angle turns counterclockwise.
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, ncx = (nw - 1) / 2.0, ncy = (nh - 1) / 2.0;
    const cv::Matx23d forward(c, s, ncx - c * cx - s * cy, -s, c, ncy + s * cx - c * cy);
    cv::Mat out;
    cv::warpAffine(picture, out, forward, cv::Size(nw, nh), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(255));
    return out;
}

float straighten_picture(cv::Mat& picture, int mode) {
    if (mode != kStraighten || picture.empty() || picture.type() != CV_8UC3) return 0.0f;
    try {
        const Skew skew = find_skew(picture);
        if (skew.kind == ContentKind::none || std::abs(skew.degrees) < kLevelDegrees) return 0.0f;
        cv::Mat turned = turned_on_white(picture, skew.degrees);
        if (turned.empty()) return 0.0f;
        picture = std::move(turned);
        return float(skew.degrees);
    } catch (const cv::Exception&) {
        return 0.0f;  // out of memory inside OpenCV: the picture stays as it was
    } catch (const std::bad_alloc&) {
        return 0.0f;
    }
}

}  // namespace varudo::imaging
