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
        const __m128i m = _mm_or_si128(
            _mm_shuffle_epi8(darkest(at), first),
            _mm_or_si128(_mm_shuffle_epi8(darkest(at + 16), second), _mm_shuffle_epi8(darkest(at + 32), third)));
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

// The light of the paper across the shrunk picture: a smooth surface (a quadratic in x and y)
// fitted to how light each tile is where it is lightest, leaving out the tiles far off it (a
// photo, a shadow, what shows beyond a page's edge). A scanner's lamp lights a sheet unevenly
// and paper spreads over many levels; measured against the surface, ink stands out alike all
// over the page, and the paper comes back to one level.
class PaperLight {
public:
    PaperLight() = default;

    explicit PaperLight(const cv::Mat& lightness) : half_w_(lightness.cols / 2.0), half_h_(lightness.rows / 2.0) {
        constexpr int kTile = 16;
        struct Tile {
            double x, y, level;
        };
        std::vector<Tile> tiles;
        for (int y = 0; y + kTile / 2 <= lightness.rows; y += kTile)
            for (int x = 0; x + kTile / 2 <= lightness.cols; x += kTile) {
                const cv::Rect r = cv::Rect(x, y, kTile, kTile) & cv::Rect(0, 0, lightness.cols, lightness.rows);
                std::array<int, 256> histogram{};
                for (int v = r.y; v < r.y + r.height; ++v) {
                    const uchar* p = lightness.ptr<uchar>(v) + r.x;
                    for (int u = 0; u < r.width; ++u) ++histogram[p[u]];
                }
                // Where it is lightest: text covers a fifth of a tile at most, and grain the lightest few pixels.
                int level = 0;
                for (int below = 0; level < 255 && (below += histogram[size_t(level)]) <= r.area() * 4 / 5;) ++level;
                tiles.push_back({unit_x(r.x + (r.width - 1) / 2.0), unit_y(r.y + (r.height - 1) / 2.0), double(level)});
            }
        if (tiles.size() < 12) return;
        // The fit starts from the tiles around the level most of them share (paper, or the glass),
        // within about what uneven light spreads paper over; photos, shadows and what is lighter
        // than the paper (the lid beyond a sheet's edge) start out left out.
        std::array<int, 256> histogram{};
        for (const Tile& t : tiles) ++histogram[size_t(t.level)];
        int common = 0, common_count = -1;
        for (int v = 0; v < 256; ++v) {
            int count = 0;
            for (int d = -15; d <= 15; ++d) count += v + d >= 0 && v + d < 256 ? histogram[size_t(v + d)] : 0;
            if (count > common_count) common = v, common_count = count;
        }
        std::vector<char> used(tiles.size());
        for (size_t i = 0; i < tiles.size(); ++i) used[i] = std::abs(tiles[i].level - common) <= 15;
        const auto terms = [](double x, double y) { return std::array<double, 6>{1, x, y, x * x, x * y, y * y}; };
        size_t inliers = 0;
        for (int round = 0; round < 8; ++round) {
            cv::Matx<double, 6, 6> normal = cv::Matx<double, 6, 6>::zeros();
            cv::Vec<double, 6> right = cv::Vec<double, 6>::all(0);
            inliers = 0;
            for (size_t i = 0; i < tiles.size(); ++i) {
                if (!used[i]) continue;
                const auto t = terms(tiles[i].x, tiles[i].y);
                for (int a = 0; a < 6; ++a) {
                    right[a] += t[size_t(a)] * tiles[i].level;
                    for (int b = 0; b < 6; ++b) normal(a, b) += t[size_t(a)] * t[size_t(b)];
                }
                ++inliers;
            }
            if (inliers < 12) return;
            cv::Vec<double, 6> solved;
            if (!cv::solve(normal, right, solved, cv::DECOMP_SVD)) return;
            for (int a = 0; a < 6; ++a) c_[size_t(a)] = solved[a];
            std::vector<double> residuals;
            for (size_t i = 0; i < tiles.size(); ++i)
                if (used[i]) residuals.push_back(std::abs(tiles[i].level - level_unit(tiles[i].x, tiles[i].y)));
            const auto middle = residuals.begin() + long(residuals.size() / 2);
            std::nth_element(residuals.begin(), middle, residuals.end());
            const double limit = std::max(6.0, 3.0 * 1.4826 * *middle);
            for (size_t i = 0; i < tiles.size(); ++i)
                used[i] = std::abs(tiles[i].level - level_unit(tiles[i].x, tiles[i].y)) <= limit;
        }
        // Too little of the picture is paper to know its light by.
        if (inliers * 4 < tiles.size()) return;
        // The surface counts where it was fitted: beyond the paper it may run off anywhere.
        double lowest = 255, highest = 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (!used[i]) continue;
            const double v = level_unit(tiles[i].x, tiles[i].y);
            lowest = std::min(lowest, v), highest = std::max(highest, v);
        }
        top_ = std::min(255.0, highest);
        // Light this even is left as it is, and so is what no paper could be lit like.
        even_ = highest - lowest < 8 || highest - lowest > 120;
    }

    // Whether the paper is lit evenly enough to be taken as one level.
    bool even() const { return even_; }

    // The level of the paper where it is lightest, which the evened lightness gives it all over.
    int level() const { return int(std::lround(top_)); }

    // How much darker the paper is at (x, y) of the shrunk picture than where it is lightest.
    double shade(double x, double y) const { return even_ ? 0.0 : top_ - level_unit(unit_x(x), unit_y(y)); }

    // The lightness with the paper's shading taken out.
    cv::Mat evened(const cv::Mat& lightness) const {
        if (even_) return lightness;
        cv::Mat out(lightness.size(), CV_8U);
        for (int y = 0; y < lightness.rows; ++y) {
            const uchar* p = lightness.ptr<uchar>(y);
            uchar* o = out.ptr<uchar>(y);
            // Along a row the shade is a quadratic in x.
            const double v = unit_y(y), a = top_ - (c_[0] + c_[2] * v + c_[5] * v * v), b = -(c_[1] + c_[4] * v),
                         q = -c_[3];
            for (int x = 0; x < lightness.cols; ++x) {
                const double u = unit_x(x);
                o[x] = cv::saturate_cast<uchar>(p[x] + a + (b + q * u) * u);
            }
        }
        return out;
    }

private:
    double unit_x(double x) const { return (x - half_w_) / half_w_; }
    double unit_y(double y) const { return (y - half_h_) / half_h_; }
    double level_unit(double x, double y) const {
        return c_[0] + c_[1] * x + c_[2] * y + c_[3] * x * x + c_[4] * x * y + c_[5] * y * y;
    }

    double half_w_ = 1, half_h_ = 1;
    std::array<double, 6> c_{};
    double top_ = 0;
    bool even_ = true;
};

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
// darkens steeply (and stays dark for `body` places) is the edge; its position is found to a
// fraction of a pixel from the peak of the smoothed lightness's slope, which does not move with
// the contrast of a soft edge. The ground is taken where the paper is lit as it is there.
EdgeFit measure_side(const cv::Mat& bgr, cv::Point2d a, cv::Point2d b, cv::Point2d centre, int ground,
                     const PaperLight& light, int factor, int body) {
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
    // Rounded corners are left out.
    const int u_first = std::max(0, int(std::ceil(u_of(a) + 0.12 * length)));
    const int u_last = std::min(u_limit - 1, int(std::floor(u_of(b) - 0.12 * length)));
    const int step = std::max(1, (u_last - u_first) / 500);
    std::vector<cv::Point2d> points;
    std::vector<double> profile(size_t(2 * reach + 1)), smooth(profile.size());
    for (int u = u_first; u <= u_last; u += step) {
        const double v0 = v_of(a) + (u - u_of(a)) * slope;
        const int outer = int(std::lround(v0)) + outwards * reach;
        // The ground where the paper is lit as it is here.
        const auto shrunk = [&](double full) { return (full + 0.5) / factor - 0.5; };
        const double shade = across_columns ? light.shade(shrunk(u), shrunk(v0)) : light.shade(shrunk(v0), shrunk(u));
        const double threshold = ground - kInkContrast - shade;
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
        // The first place that is dark for `body` places on (a block's inside rather than a line of
        // text that touches it), or with no body asked for, the first dark place.
        int crossing = -1;
        for (int i = 0, dark = 0; i < n && crossing < 0; ++i) {
            dark = smooth[size_t(i)] < threshold ? dark + 1 : 0;
            if (dark >= body) crossing = i - dark + 1;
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
Skew block_skew(const cv::Mat& bgr, const std::vector<cv::Point>& outline, int ground, const PaperLight& light,
                int factor) {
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
    const auto measure = [&](int body) {
        cv::parallel_for_(cv::Range(0, 4), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i)
                measured[size_t(i)] = measure_side(bgr, full(corners[size_t(i)]), full(corners[size_t(i + 1) % 4]),
                                                   centre, ground, light, factor, body);
        });
    };
    std::vector<EdgeFit> sides;
    const auto keep_good = [&] {
        sides.clear();
        for (const EdgeFit& side : measured)
            if (side.good) sides.push_back(side);
    };
    measure(1);
    keep_good();
    // Lines of text that touch the block hide its sides from outside: its sides are then
    // looked for where its solid inside starts.
    if (sides.size() < 2) {
        measure(std::max(4, 2 * factor));
        keep_good();
    }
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
    // The sides kept tell the angle to within how much they differ.
    const double spread = sides[end - 1].degrees - sides[first].degrees;
    return {ContentKind::block, weighted / weight, std::max(0.01, spread / 2)};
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

// A piece of one line of marks: where it lies, and how the height of its marks across the lines
// goes with their place along them (weighed sums about the piece's own means).
struct LinePiece {
    double u = 0, v = 0;  // its middle, along and across the lines
    double suu = 0, suv = 0;
    double slope() const { return suv / suu; }
};

// The lines of marks at `degrees`, followed one by one. Across the lines the profile falls into
// bands, a line each; along a band its marks fall into pieces where they lie more than a gap
// apart (the gutter between columns, the margin beside a photo). Every piece keeps its own
// height, so that lines of columns side by side whose heights differ do not pull the angle
// towards joining them, as one profile over the whole width does.
std::vector<LinePiece> line_pieces(const std::vector<Mark>& marks, const cv::Size& size, double degrees,
                                   double mark_height) {
    const float s = float(std::sin(radians(degrees))), c = float(std::cos(radians(degrees)));
    const float reach = float(std::hypot(double(size.width), double(size.height)) / 2 + 2);
    const size_t bins = size_t(2 * reach) + 3;
    std::vector<float> profile(bins, 0.0f), smooth(bins, 0.0f);
    std::vector<cv::Point2f> along_across(marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        const Mark& m = marks[i];
        along_across[i] = {m.x * c + m.y * s, -m.x * s + m.y * c + reach + 1};
        profile[size_t(along_across[i].y)] += m.weight;
    }
    for (size_t b = 1; b + 1 < bins; ++b) smooth[b] = (profile[b - 1] + 2 * profile[b] + profile[b + 1]) / 4;
    const float floor = 0.08f * *std::max_element(smooth.begin(), smooth.end());
    std::vector<int> band(bins, -1);
    int bands = 0;
    for (size_t b = 0; b < bins; ++b)
        if (smooth[b] > floor) band[b] = b > 0 && band[b - 1] >= 0 ? band[b - 1] : bands++;
    // The marks band by band, and in each band the places along it where marks are, so that the
    // pieces are told apart by the gaps between places without sorting the marks.
    std::vector<int> starts(size_t(bands) + 1, 0), order;
    for (size_t i = 0; i < marks.size(); ++i)
        if (const int b = band[size_t(along_across[i].y)]; b >= 0) ++starts[size_t(b) + 1];
    for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    order.resize(size_t(starts.back()));
    {
        std::vector<int> next(starts.begin(), starts.end() - 1);
        for (size_t i = 0; i < marks.size(); ++i)
            if (const int b = band[size_t(along_across[i].y)]; b >= 0) order[size_t(next[size_t(b)]++)] = int(i);
    }
    const int gap = int(std::max(3.0, 1.5 * mark_height)), shortest = int(4 * mark_height);
    const size_t places = bins;  // along the lines the marks reach as far as across them
    std::vector<int> piece_at(places, -1);
    std::vector<LinePiece> pieces;
    struct Sums {
        double w = 0, u = 0, v = 0, uu = 0, uv = 0;
    };
    std::vector<Sums> sums;
    const auto place = [&](int i) { return size_t(along_across[size_t(i)].x + reach + 1); };
    for (int b = 0; b < bands; ++b) {
        const int first = starts[size_t(b)], end = starts[size_t(b) + 1];
        if (end - first < 8) continue;
        size_t low = places, high = 0;
        for (int k = first; k < end; ++k) {
            const size_t at = place(order[size_t(k)]);
            piece_at[at] = 0;
            low = std::min(low, at), high = std::max(high, at);
        }
        // Places one gap or less apart belong to one piece.
        sums.clear();
        size_t last_mark = low;
        for (size_t at = low; at <= high; ++at) {
            if (piece_at[at] < 0) continue;
            if (at - last_mark > size_t(gap) || sums.empty()) sums.emplace_back();
            piece_at[at] = int(sums.size()) - 1;
            last_mark = at;
        }
        for (int k = first; k < end; ++k) {
            const int i = order[size_t(k)];
            const cv::Point2f& p = along_across[size_t(i)];
            const size_t at = place(i);
            Sums& t = sums[size_t(piece_at[at])];
            const double w = marks[size_t(i)].weight, u = p.x, v = p.y;
            t.w += w, t.u += w * u, t.v += w * v, t.uu += w * u * u, t.uv += w * u * v;
        }
        for (size_t at = low; at <= high; ++at) piece_at[at] = -1;
        for (const Sums& t : sums) {
            if (t.w <= 0) continue;
            LinePiece piece;
            piece.u = t.u / t.w, piece.v = t.v / t.w;
            piece.suu = t.uu - t.u * piece.u, piece.suv = t.uv - t.u * piece.v;
            // A piece shorter than a few marks tells little of its direction: its spread along
            // the line is that of an even run of `shortest` places at least.
            if (piece.suu < t.w * double(shortest) * shortest / 12.0) continue;
            pieces.push_back(piece);
        }
    }
    return pieces;
}

// What pieces of lines say together: how far they run off the angle they were followed at, and
// how far that may be off, from how much the single pieces differ.
struct LineFit {
    bool found = false;
    double degrees = 0.0;
    double uncertainty = 0.0;
};

template <class Chosen>
LineFit fit_lines(const std::vector<LinePiece>& pieces, Chosen chosen) {
    double suu = 0, suv = 0, squares = 0;
    int count = 0;
    for (const LinePiece& p : pieces)
        if (chosen(p)) suu += p.suu, suv += p.suv, squares += p.suu * p.suu, ++count;
    if (count < 3 || suu <= 0) return {};
    const double slope = suv / suu;
    double spread = 0;
    for (const LinePiece& p : pieces)
        if (chosen(p)) spread += p.suu * (p.slope() - slope) * (p.slope() - slope);
    spread /= suu;
    const double pieces_worth = suu * suu / squares;  // as many equal pieces would tell as much
    return {true, degrees_of(std::atan(slope)), degrees_of(std::atan(std::sqrt(spread / pieces_worth)))};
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
// tenths of a degree on the full weights, with the top of the score placed between its
// neighbours; what the lines followed piece by piece still run off that angle is then taken
// off. Kind none when the marks do not stand in lines or the halves of the page disagree.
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
    for (int i = -4; i <= 4; ++i) angles.push_back(coarse + 0.1 * i);
    const std::vector<Mark> marks = marks_of(weights);
    scores = line_scores(marks, weights.size(), angles);
    const size_t fine = size_t(std::max_element(scores.begin(), scores.end()) - scores.begin());
    double angle = angles[fine];
    if (fine > 0 && fine + 1 < angles.size()) {
        const double before = scores[fine - 1], at = scores[fine], after = scores[fine + 1];
        const double curvature = before - 2 * at + after;
        if (curvature < 0) angle += 0.1 * std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    // The lines followed one by one take off what the profile leaves; followed again at the
    // angle found, what they tell is what is left, and how much the pieces differ.
    LineFit first = fit_lines(line_pieces(marks, weights.size(), angle, mark_height), [](auto&) { return true; });
    if (first.found) angle += std::clamp(first.degrees, -0.5, 0.5);
    if (!in_lines(centres, angle, mark_height)) return {};
    const std::vector<LinePiece> pieces = line_pieces(marks, weights.size(), angle, mark_height);
    const LineFit all = fit_lines(pieces, [](auto&) { return true; });
    if (!all.found) return {};
    angle += std::clamp(all.degrees, -0.1, 0.1);
    // The halves of the page, side by side and one above the other, must tell the same.
    double weight = 0, middle_u = 0, middle_v = 0;
    for (const LinePiece& p : pieces) weight += p.suu, middle_u += p.suu * p.u, middle_v += p.suu * p.v;
    middle_u /= weight, middle_v /= weight;
    const auto halves_agree = [&](const LineFit& one, const LineFit& other) {
        return !one.found || !other.found ||
               std::abs(one.degrees - other.degrees) <=
                   std::max(0.2, 3 * std::hypot(one.uncertainty, other.uncertainty));
    };
    if (!halves_agree(fit_lines(pieces, [&](const LinePiece& p) { return p.u < middle_u; }),
                      fit_lines(pieces, [&](const LinePiece& p) { return p.u >= middle_u; })) ||
        !halves_agree(fit_lines(pieces, [&](const LinePiece& p) { return p.v < middle_v; }),
                      fit_lines(pieces, [&](const LinePiece& p) { return p.v >= middle_v; })))
        return {};
    return {ContentKind::text, angle, all.uncertainty};
}

// The skew of the lines of the kept marks (components of `labels` within `inner` of the shrunk
// lightness), kind none when they do not stand in lines.
Skew lines_skew(const cv::Mat& lightness, const cv::Rect& inner, const cv::Mat& labels, const cv::Mat& stats,
                const cv::Mat& centroids, std::vector<char> kept, int ground) {
    const int count = stats.rows;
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

}  // namespace

Skew find_skew(const cv::Mat& picture) {
    if (picture.empty() || picture.type() != CV_8UC3) return {};
    const int factor = std::max(1, (std::max(picture.cols, picture.rows) + kDetectionSide - 1) / kDetectionSide);
    const cv::Mat shrunk = shrunk_lightness(picture, factor);
    if (shrunk.rows < 8 || shrunk.cols < 8) return {};
    const PaperLight light(shrunk);
    const cv::Mat lightness = light.evened(shrunk);
    // Paper that is not one level is the ground wherever it is; what is lighter than it (the lid
    // beyond its edges) is no content.
    const int ground = light.even() ? ground_level(lightness) : light.level();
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

    // One dominant rectangle: most of the marks, or a frame around most of them.
    const int* big = stats.ptr<int>(largest);
    const cv::Rect big_box(big[cv::CC_STAT_LEFT], big[cv::CC_STAT_TOP], big[cv::CC_STAT_WIDTH],
                           big[cv::CC_STAT_HEIGHT]);
    int enclosed = 0;
    for (int i = 1; i < count; ++i)
        if (kept[size_t(i)] && i != largest &&
            big_box.contains(cv::Point(int(centroids.at<double>(i, 0)), int(centroids.at<double>(i, 1)))))
            enclosed += stats.at<int>(i, cv::CC_STAT_AREA);
    const int others = total - big[cv::CC_STAT_AREA];
    const bool sizeable = std::min(big[cv::CC_STAT_WIDTH], big[cv::CC_STAT_HEIGHT]) >= 16;
    const auto rectangle_skew = [&] {
        const cv::Mat shape = labels == largest;
        const auto measured = [&](const cv::Mat& mask) {
            std::vector<std::vector<cv::Point>> outlines;
            cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, inner.tl());
            if (outlines.empty()) return Skew{};
            const auto outline = std::max_element(outlines.begin(), outlines.end(),
                                                  [](const auto& p, const auto& q) { return p.size() < q.size(); });
            return block_skew(picture, *outline, ground, light, factor);
        };
        Skew skew = measured(shape);
        if (skew.kind != ContentKind::none) return skew;
        // Lines of text that touch a photo join it into one mark: without its thin parts the
        // photo's own outline is left.
        cv::Mat solid;
        cv::morphologyEx(shape, solid, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
        return cv::countNonZero(solid) * 2 > cv::countNonZero(shape) ? measured(solid) : Skew{};
    };
    const bool leads = 2 * big[cv::CC_STAT_AREA] >= total || (others > 0 && 5 * enclosed >= 4 * others);
    // The largest mark, when it is a rectangle (a card, a photo, a frame): leading the marks, it
    // tells the skew; among them, it is held against what the lines tell.
    const int long_side = std::max(big[cv::CC_STAT_WIDTH], big[cv::CC_STAT_HEIGHT]);
    const Skew rectangle =
        sizeable && (leads || long_side <= 6 * std::min(big[cv::CC_STAT_WIDTH], big[cv::CC_STAT_HEIGHT]))
            ? rectangle_skew()
            : Skew{};
    Skew block;
    if (leads && rectangle.kind != ContentKind::none) {
        block = rectangle;
        // A rectangle's lines are looked for among the other marks, to be held against it.
        kept[size_t(largest)] = 0;
    }
    // Not a rectangle with straight sides: lines of marks around it may still tell.
    const Skew text = lines_skew(lightness, inner, labels, stats, centroids, kept, ground);
    // Evidence of two kinds must agree to within what they can be measured to.
    const auto agree = [](const Skew& one, const Skew& other) {
        return std::abs(one.degrees - other.degrees) <=
               std::max(0.2, 3 * std::hypot(one.uncertainty, other.uncertainty));
    };
    if (block.kind == ContentKind::none) {
        // A rectangle among the lines (a photo on the page) that lies otherwise than they do
        // would be turned further from level by turning the lines level.
        if (text.kind != ContentKind::none && rectangle.kind != ContentKind::none && !agree(rectangle, text)) return {};
        return text;
    }
    if (text.kind == ContentKind::none) return block;
    return agree(block, text) ? block : Skew{};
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
        // A turn by less than the measurement can tell might leave the content further from level.
        if (skew.kind == ContentKind::none || std::abs(skew.degrees) < std::max(kLevelDegrees, 2 * skew.uncertainty))
            return 0.0f;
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
