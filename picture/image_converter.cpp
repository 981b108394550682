#include "picture/image_converter.h"

#include "platform/bmp.h"
#include "platform/large_pages.h"
#include "platform/parallel.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace varudo {

namespace {

// The loops that touch every byte of a page (channel order, PNG row filters) are written
// so that the compiler turns them into vector code, which GCC does at its higher level.
#if defined(__GNUC__) && !defined(__clang__)
#define VARUDO_VECTOR_LOOPS __attribute__((optimize("O3")))
#else
#define VARUDO_VECTOR_LOOPS
#endif

int be16(const uchar* p) { return p[0] << 8 | p[1]; }

void put32be(uchar* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (8 * (3 - i)));
}
void append32be(QByteArray& out, quint32 v) {
    uchar b[4];
    put32be(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

#if defined(__x86_64__) || defined(__i386__)
// Rows into red, green, blue order sixteen bytes at a time; returns the pixels done. The
// last few pixels are left to the plain loop, so no load or store reaches past a row.
__attribute__((target("ssse3"))) int copy_rgb_ssse3(const uchar* s, int width, int pixel_bytes, uchar* out) {
    int x = 0;
    if (pixel_bytes == 4) {
        // Blue, green, red, unused: four pixels in, twelve bytes out.
        const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
        for (; x + 6 <= width; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
        }
    } else {
        // Blue, green, red: five pixels in, fifteen bytes out.
        const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
        for (; x + 6 <= width; x += 5) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
        }
    }
    return x;
}
#endif

// Copies one row into red, green, blue order.
VARUDO_VECTOR_LOOPS void copy_rgb(const PixelRows& rows, int y, uchar* out) {
    const uchar* s = rows.row(y);
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && (rows.pixel_bytes == 4 || rows.bgr)) x = copy_rgb_ssse3(s, rows.width, rows.pixel_bytes, out);
#endif
    if (rows.pixel_bytes == 4) {
        for (; x < rows.width; ++x) {
            out[3 * x] = s[4 * x + 2];
            out[3 * x + 1] = s[4 * x + 1];
            out[3 * x + 2] = s[4 * x];
        }
        return;
    }
    const int n = rows.width * 3;
    if (!rows.bgr) {
        std::memcpy(out, s, size_t(n));
        return;
    }
    for (int i = 3 * x; i < n; i += 3) {
        out[i] = s[i + 2];
        out[i + 1] = s[i + 1];
        out[i + 2] = s[i];
    }
}

// The number of horizontal bands a picture is cut into for `threads`, each band at least
// `min_rows` high.
int band_count(int height, int threads, int min_rows) {
    return std::clamp(height / std::max(min_rows, 1), 1, std::max(threads, 1));
}

// ---- JPEG ----

// A band of rows as an image Qt's encoder takes without converting each pixel: the rows
// themselves when they are already red, green, blue and top-down, else a copy in that order.
QImage rgb_band(const PixelRows& rows, int y0, int y1) {
    if (!rows.bgr && rows.pixel_bytes == 3 && rows.stride > 0)
        return QImage(rows.row(y0), rows.width, y1 - y0, rows.stride, QImage::Format_RGB888);
    QImage band(rows.width, y1 - y0, QImage::Format_RGB888);
    if (band.isNull()) return band;
    for (int y = y0; y < y1; ++y) copy_rgb(rows, y, band.scanLine(y - y0));
    return band;
}

// Qt's encoder on one band of rows.
bool encode_jpeg_rows(const PixelRows& rows, int y0, int y1, int quality, QByteArray& out) {
    const QImage band = rgb_band(rows, y0, y1);
    if (band.isNull()) return false;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(band);
}

// Where the parts of an encoded band lie.
struct JpegLayout {
    qsizetype height_at = 0;  // the frame's 16-bit height
    qsizetype scan_at = 0;    // the start-of-scan marker
    qsizetype data_at = 0;    // the entropy-coded data after the scan header
    int mcu_width = 0;
    int mcu_height = 0;
};

// Reads the markers of a baseline file with one scan and no restart markers.
bool read_layout(const QByteArray& file, JpegLayout& out) {
    const auto* p = reinterpret_cast<const uchar*>(file.constData());
    const qsizetype size = file.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8 || p[size - 2] != 0xFF || p[size - 1] != 0xD9) return false;
    bool frame = false;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (p[pos] != 0xFF) return false;
        const int marker = p[pos + 1];
        const int length = be16(p + pos + 2);
        if (length < 2 || pos + 2 + length > size) return false;
        if (marker == 0xC0) {
            if (length < 8) return false;
            const int components = p[pos + 9];
            if (components < 1 || length < 8 + 3 * components) return false;
            int hmax = 1;
            int vmax = 1;
            for (int c = 0; c < components; ++c) {
                hmax = std::max(hmax, p[pos + 11 + 3 * c] >> 4);
                vmax = std::max(vmax, p[pos + 11 + 3 * c] & 0x0F);
            }
            out.height_at = pos + 5;
            out.mcu_width = components == 1 ? 8 : 8 * hmax;
            out.mcu_height = components == 1 ? 8 : 8 * vmax;
            frame = true;
        } else if ((marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
                   marker == 0xDD) {
            return false;  // not baseline, or restart markers already in use
        } else if (marker == 0xDA) {
            out.scan_at = pos;
            out.data_at = pos + 2 + length;
            return frame && out.data_at <= size - 2;
        }
        pos += 2 + length;
    }
    return false;
}

// Joins bands encoded alike into one file as they come, front to back: the bands' coded
// data follow one another, separated by restart markers, which start the coding afresh
// exactly as a new band does. The file's header is the first band's, given the whole
// picture's height and the restart interval.
class BandJoiner {
public:
    BandJoiner(JpegSink& sink, int width, int height, int band_rows)
        : sink_(sink), width_(width), height_(height), band_rows_(band_rows) {}

    // False when the band is not encoded like the first, or the sink fails.
    bool add(QByteArray band) {
        JpegLayout layout;
        if (!read_layout(band, layout)) return false;
        if (count_ == 0) {
            if (band_rows_ % layout.mcu_height != 0) return false;
            const qint64 per_row = (width_ + layout.mcu_width - 1) / layout.mcu_width;
            const qint64 interval = per_row * (band_rows_ / layout.mcu_height);
            if (interval < 1 || interval > 0xFFFF || height_ > 0xFFFF) return false;
            first_ = layout;
            header_ = band.left(layout.data_at);
            QByteArray head = band.left(layout.scan_at);
            head[layout.height_at] = char(height_ >> 8);
            head[layout.height_at + 1] = char(height_ & 0xFF);
            const char restart[6] = {char(0xFF), char(0xDD), 0, 4, char(interval >> 8), char(interval & 0xFF)};
            head.append(restart, 6);
            head.append(band.constData() + layout.scan_at, layout.data_at - layout.scan_at);
            if (!sink_.put(head.constData(), head.size())) return false;
        } else {
            // Same tables and settings: only the frame height may differ.
            if (layout.data_at != first_.data_at || layout.height_at != first_.height_at) return false;
            const qsizetype after_height = first_.height_at + 2;
            if (std::memcmp(band.constData(), header_.constData(), size_t(first_.height_at)) != 0 ||
                std::memcmp(band.constData() + after_height, header_.constData() + after_height,
                            size_t(first_.data_at - after_height)) != 0)
                return false;
            const char marker[2] = {char(0xFF), char(0xD0 + ((count_ - 1) & 7))};
            if (!sink_.put(marker, 2)) return false;
        }
        ++count_;
        const qsizetype size = band.size() - first_.data_at - 2;
        return sink_.put(std::move(band), first_.data_at, size);
    }

    bool finish() {
        const char end[2] = {char(0xFF), char(0xD9)};
        return count_ > 0 && sink_.put(end, 2);
    }

private:
    JpegSink& sink_;
    const int width_;
    const int height_;
    const int band_rows_;
    int count_ = 0;
    JpegLayout first_;
    QByteArray header_;  // the first band's markers up to its coded data
};

// Bands are whole multiples of 16 rows, the tallest block row the encoder uses, and there
// are several for each thread, so that the file's front is ready to go out while the rest
// is still being encoded.
int jpeg_band_rows(int height, int threads) {
    const int bands = std::clamp(height / 64, 1, std::max(16, 4 * std::max(threads, 1)));
    return ((height + bands - 1) / bands + 15) / 16 * 16;
}

// The bands encoded by `threads` workers, taken in order, and handed to the joiner in
// order as soon as each and those before it are done; false when a band fails or does not
// join, or the sink fails (the workers then stop at their next band).
bool encode_bands_in_order(const PixelRows& rows, int quality, int threads, int band_rows, BandJoiner& joiner) {
    const int count = (rows.height + band_rows - 1) / band_rows;
    const auto encode_band = [&](int i, QByteArray& out) {
        try {
            const int y0 = i * band_rows;
            return encode_jpeg_rows(rows, y0, std::min(rows.height, y0 + band_rows), quality, out);
        } catch (...) {
            return false;  // out of memory
        }
    };
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) {
            QByteArray band;
            if (!encode_band(i, band) || !joiner.add(std::move(band))) return false;
        }
        return joiner.finish();
    }

    enum : char { pending, done, failed };
    std::vector<QByteArray> bands(static_cast<size_t>(count));
    std::vector<char> state(static_cast<size_t>(count), pending);
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    const auto work = [&] {
        for (int i = next++; i < count && !stop; i = next++) {
            QByteArray band;
            const bool ok = encode_band(i, band);
            const std::lock_guard<std::mutex> hold(lock);
            bands[size_t(i)] = std::move(band);
            state[size_t(i)] = ok ? done : failed;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    try {
        for (int t = 0; t < std::min(threads, count); ++t) workers.emplace_back(work);
    } catch (...) {}
    if (workers.empty()) return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        QByteArray band;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return state[size_t(i)] != pending; });
            ok = state[size_t(i)] == done;
            band = std::move(bands[size_t(i)]);
        }
        try {
            ok = ok && joiner.add(std::move(band));
        } catch (...) {
            ok = false;  // out of memory; the workers are stopped and joined all the same
        }
    }
    stop = true;
    for (std::thread& t : workers) t.join();
    return ok && joiner.finish();
}

// A JPEG file collected in memory: the pieces are kept as they come (the bands' coded data
// in the bands' own buffers) and copied once into the file at the end.
class MemorySink : public JpegSink {
public:
    bool put(const char* data, qsizetype size) override { return put(QByteArray(data, size), 0, size); }
    bool put(QByteArray block, qsizetype from, qsizetype size) override {
        pieces_.push_back(Piece{std::move(block), from, size});
        total_ += size;
        return true;
    }
    bool restart() override {
        pieces_.clear();
        total_ = 0;
        return true;
    }
    PictureBytes take() {
        PictureBytes out(total_, Qt::Uninitialized);
        char* at = out.data();
        for (const Piece& piece : pieces_) {
            std::memcpy(at, piece.block.constData() + piece.from, size_t(piece.size));
            at += piece.size;
        }
        restart();
        return out;
    }

private:
    struct Piece {
        QByteArray block;
        qsizetype from;
        qsizetype size;
    };
    std::vector<Piece> pieces_;
    qsizetype total_ = 0;
};

// ---- PNG ----

// Deflate level and row filters of the PNG writer: adaptive filters (each row takes the
// filter whose output has the smallest sum of magnitudes) and a fast deflate level give
// files about as small as the default settings at a fraction of the time.
constexpr int kPngLevel = 3;

VARUDO_VECTOR_LOOPS inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

#if defined(__x86_64__) || defined(__i386__)
// The four filters of bytes [i, i + 8) in 16-bit lanes: sub, up, average and Paeth.
struct Filtered8 {
    __m128i sub, up, avg, paeth;
};

__attribute__((target("ssse3"))) inline Filtered8 filters8(const uchar* cur, const uchar* up, int i) {
    const __m128i zero = _mm_setzero_si128();
    const auto load = [&](const uchar* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    const __m128i x = load(cur + i), a = load(cur + i - 3), b = load(up + i), c = load(up + i - 3);
    const __m128i pa = _mm_abs_epi16(_mm_sub_epi16(b, c));
    const __m128i pb = _mm_abs_epi16(_mm_sub_epi16(a, c));
    const __m128i pc = _mm_abs_epi16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    // a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
    const __m128i take_a =
        _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
    const __m128i take_b = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    const __m128i b_or_c = _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, c));
    const __m128i predictor = _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, b_or_c));
    return {_mm_sub_epi16(x, a), _mm_sub_epi16(x, b), _mm_sub_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)),
            _mm_sub_epi16(x, predictor)};
}

// Sixteen filtered bytes from two halves of 16-bit lanes, each taken modulo 256.
__attribute__((target("ssse3"))) inline __m128i bytes16(__m128i low, __m128i high) {
    const __m128i mask = _mm_set1_epi16(0xFF);
    return _mm_packus_epi16(_mm_and_si128(low, mask), _mm_and_si128(high, mask));
}

// Adds the magnitudes of sixteen filtered bytes (as signed bytes) to `sum`.
__attribute__((target("ssse3"))) inline __m128i add_magnitudes(__m128i sum, __m128i bytes) {
    return _mm_add_epi64(sum, _mm_sad_epu8(_mm_abs_epi8(bytes), _mm_setzero_si128()));
}

__attribute__((target("ssse3"))) quint64 sum_of(__m128i v) {
    return quint64(_mm_cvtsi128_si64(v)) + quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// The four filters of bytes [3, n) sixteen at a time into the scratch rows, with their
// magnitudes (and those of the unfiltered bytes) added up; returns where it stopped.
__attribute__((target("ssse3"))) int filter_row_ssse3(const uchar* cur, const uchar* up, int n, uchar* const rows[4],
                                                      quint64 sums[5]) {
    __m128i none = _mm_setzero_si128(), sub = none, upf = none, avg = none, pth = none;
    int i = 3;
    for (; i + 16 <= n; i += 16) {
        const Filtered8 lo = filters8(cur, up, i);
        const Filtered8 hi = filters8(cur, up, i + 8);
        const __m128i bytes[4] = {bytes16(lo.sub, hi.sub), bytes16(lo.up, hi.up), bytes16(lo.avg, hi.avg),
                                  bytes16(lo.paeth, hi.paeth)};
        for (int f = 0; f < 4; ++f) _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[f] + i), bytes[f]);
        none = add_magnitudes(none, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i)));
        sub = add_magnitudes(sub, bytes[0]);
        upf = add_magnitudes(upf, bytes[1]);
        avg = add_magnitudes(avg, bytes[2]);
        pth = add_magnitudes(pth, bytes[3]);
    }
    sums[0] += sum_of(none);
    sums[1] += sum_of(sub);
    sums[2] += sum_of(upf);
    sums[3] += sum_of(avg);
    sums[4] += sum_of(pth);
    return i;
}
#endif

inline quint64 magnitude_of(uchar v) { return quint64(std::abs(int(static_cast<signed char>(v)))); }

// Filters one row of n bytes (3 per pixel) against the row above; out gets the filter type
// and n filtered bytes; scratch holds 4 * n bytes. Each row takes the filter whose output
// has the smallest sum of magnitudes, the first of them on a tie.
void filter_row(const uchar* cur, const uchar* up, int n, uchar* scratch, uchar* out) {
    uchar* const rows[4] = {scratch, scratch + n, scratch + 2 * n, scratch + 3 * n};
    quint64 sums[5] = {};
    const auto one = [&](int i, int a, int b, int c) {
        const uchar x = cur[i];
        rows[0][i] = uchar(x - a);
        rows[1][i] = uchar(x - b);
        rows[2][i] = uchar(x - ((a + b) >> 1));
        rows[3][i] = uchar(x - paeth(a, b, c));
        sums[0] += magnitude_of(x);
        for (int f = 0; f < 4; ++f) sums[f + 1] += magnitude_of(rows[f][i]);
    };
    int i = 0;
    for (; i < 3 && i < n; ++i) one(i, 0, up[i], 0);
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && n > 3) i = filter_row_ssse3(cur, up, n, rows, sums);
#endif
    for (; i < n; ++i) one(i, cur[i - 3], up[i], up[i - 3]);
    const uchar* candidates[5] = {cur, rows[0], rows[1], rows[2], rows[3]};
    int best = 0;
    for (int f = 1; f < 5; ++f) {
        if (sums[f] < sums[best]) best = f;
    }
    out[0] = uchar(best);
    std::memcpy(out + 1, candidates[best], size_t(n));
}

// One band of rows as an IDAT chunk of raw deflate data, ended by a flush to a byte
// boundary (or, for the last band, the end of the stream). The first band's chunk begins
// with the zlib header.
struct PngBand {
    QByteArray chunk;
    uLong adler = 1;
    qint64 length = 0;  // filtered bytes that went in
};

bool encode_png_band(const PixelRows& rows, int y0, int y1, bool first, bool last, PngBand& band) {
    const int n = rows.width * 3;
    const size_t bytes = size_t(n);
    std::vector<uchar> above(bytes, 0), cur(bytes), scratch(bytes * 4), filtered(bytes + 1);
    if (y0 > 0) copy_rgb(rows, y0 - 1, above.data());
    z_stream z{};
    if (deflateInit2(&z, kPngLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const uLong input = uLong(n + 1) * uLong(y1 - y0);
    const qsizetype capacity = qsizetype(deflateBound(&z, input)) + 64;
    band.chunk = QByteArray(8 + capacity + 4, Qt::Uninitialized);
    auto* base = reinterpret_cast<uchar*>(band.chunk.data());
    std::memcpy(base + 4, "IDAT", 4);
    qsizetype header = 0;
    if (first) {
        base[8] = 0x78;  // deflate, 32K window
        base[9] = 0x5E;  // fast level, no dictionary
        header = 2;
    }
    z.next_out = base + 8 + header;
    z.avail_out = uInt(capacity - header);
    band.adler = adler32(0L, Z_NULL, 0);
    bool ok = true;
    for (int y = y0; y < y1 && ok; ++y) {
        copy_rgb(rows, y, cur.data());
        filter_row(cur.data(), above.data(), n, scratch.data(), filtered.data());
        band.adler = adler32(band.adler, filtered.data(), uInt(n + 1));
        z.next_in = filtered.data();
        z.avail_in = uInt(n + 1);
        const int flush = y + 1 < y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        const int rc = deflate(&z, flush);
        ok = z.avail_in == 0 && (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) &&
             (flush != Z_FINISH || rc == Z_STREAM_END);
        std::swap(cur, above);
    }
    ok = ok && z.avail_out > 0;  // the flush went out whole
    const qsizetype data = qsizetype(z.total_out) + header;
    deflateEnd(&z);
    if (!ok || data > 0x7FFFFFFF) return false;
    band.length = qint64(input);
    put32be(base, quint32(data));
    put32be(base + 8 + data, quint32(crc32(0L, base + 4, uInt(4 + data))));
    band.chunk.truncate(8 + data + 4);
    return true;
}

// In one piece: every row filtered into one buffer, compressed whole as one zlib stream by
// libdeflate, which at its fastest level gives files about as small as zlib's default level
// in less time than zlib's fastest. The stream goes straight into one IDAT chunk appended to
// `out`; false when memory runs out or the stream would not fit one chunk.
constexpr int kPngWholeLevel = 1;

// A page-sized buffer in large pages where the system gives them, which spares tens of
// thousands of page faults.
struct LargeBuffer {
    uchar* data = nullptr;
    explicit LargeBuffer(size_t size) {
        constexpr size_t kLargePage = size_t(2) << 20;
        const size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
        void* p = nullptr;
        if (posix_memalign(&p, kLargePage, rounded) != 0) throw std::bad_alloc();
        prefer_large_pages(p, rounded);
        data = static_cast<uchar*>(p);
    }
    ~LargeBuffer() { std::free(data); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
};

bool append_png_stream_whole(const PixelRows& rows, QByteArray& out) {
    try {
        const size_t n = size_t(rows.width) * 3;
        const size_t size = (n + 1) * size_t(rows.height);
        LargeBuffer filtered(size);
        std::vector<uchar> above(n, 0), cur(n), scratch(n * 4);
        for (int y = 0; y < rows.height; ++y) {
            copy_rgb(rows, y, cur.data());
            filter_row(cur.data(), above.data(), int(n), scratch.data(), filtered.data + size_t(y) * (n + 1));
            std::swap(cur, above);
        }
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(kPngWholeLevel);
        if (!compressor) return false;
        const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
        const qsizetype at = out.size();
        size_t length = 0;
        if (bound <= 0x7FFFFFFF) {
            out.resize(at + 8 + qsizetype(bound) + 4);
            auto* chunk = reinterpret_cast<uchar*>(out.data()) + at;
            length = libdeflate_zlib_compress(compressor, filtered.data, size, chunk + 8, bound);
            if (length > 0) {
                put32be(chunk, quint32(length));
                std::memcpy(chunk + 4, "IDAT", 4);
                put32be(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, 4 + length));
                out.truncate(at + 8 + qsizetype(length) + 4);
            }
        }
        libdeflate_free_compressor(compressor);
        if (length == 0) out.truncate(at);
        return length > 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void append_chunk(QByteArray& out, const char* type, const QByteArray& data) {
    append32be(out, quint32(data.size()));
    QByteArray body = QByteArray(type, 4) + data;
    out.append(body);
    append32be(out, quint32(crc32(0L, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// ---- writing the file ----

// A picture file's pixels, decoded or, for an uncompressed 24-bit BMP, read in place.
class DecodedPicture {
public:
    // Empty when the bytes are not a picture.
    static DecodedPicture from_bytes(QByteArray bytes);
    bool empty() const { return rows_.height == 0; }
    const PixelRows& rows() const { return rows_; }

private:
    QByteArray file_;
    QImage image_;
    PixelRows rows_;
};

std::atomic<int> temp_counter{0};

// Reads a whole file; a large one in parts side by side, which brings its pages in and
// copies them several times faster than one read.
bool read_whole_file(const QString& path, int threads, QByteArray& out) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        out = QByteArray(qsizetype(info.st_size), Qt::Uninitialized);
        const qsizetype size = out.size();
        const int parts = int(std::clamp<qsizetype>(size / (4 << 20), 1, std::max(threads, 1)));
        char* data = out.data();
        ok = run_parts(parts, [&](int i) {
            qsizetype at = size * i / parts;
            const qsizetype end = size * (i + 1) / parts;
            while (at < end) {
                const ssize_t n = ::pread(fd, data + at, size_t(end - at), off_t(at));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;  // a read error, or the file became shorter
                at += n;
            }
            return true;
        });
    }
    ::close(fd);
    return ok;
}

// A new file for `target`, written under a hidden name of our own in the target's folder and
// given the target name by `commit` once it is whole and on the disk; until then, and after
// any failure, it is removed again. Pieces put from the front are sent to the disk as they
// come, so that the sync at the end finds little left to write.
class NewFile : public JpegSink {
public:
    explicit NewFile(const QString& target)
        : name_(QFile::encodeName(target)), folder_(QFile::encodeName(QFileInfo(target).path())) {
        // Creating the file is the test that the folder exists and takes new files.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temp_ = folder_ + "/.varudo-" + QByteArray::number(qint64(::getpid())) + "-" +
                    QByteArray::number(temp_counter.fetch_add(1)) + ".part";
            fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
    }
    ~NewFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.constData());
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool opened() const { return fd_ >= 0; }

    using JpegSink::put;
    bool put(const char* data, qsizetype size) override {
        if (fd_ < 0 || !ok_) return false;
        while (size > 0 && ok_) {
            const ssize_t n = ::pwrite(fd_, data, size_t(size), off_t(end_));
            if (n < 0 && errno == EINTR) continue;
            ok_ = n > 0;  // else a full disk, or the file size limit
            if (n > 0) {
                data += n;
                size -= n;
                end_ += n;
            }
        }
        // Write-back of the whole pages written since the last start, in runs of some size.
        constexpr qint64 kPage = 4096;
        constexpr qint64 kRun = qint64(256) << 10;
        const qint64 whole = end_ / kPage * kPage;
        if (ok_ && whole - started_ >= kRun) {
            ::sync_file_range(fd_, off_t(started_), off_t(whole - started_), SYNC_FILE_RANGE_WRITE);
            started_ = whole;
        }
        return ok_;
    }

    bool restart() override {
        if (fd_ < 0 || !ok_) return false;
        ok_ = ::ftruncate(fd_, 0) == 0;
        end_ = started_ = 0;
        return ok_;
    }

    // The bytes at their places in the file, a large file in parts side by side: the pages a
    // new file needs are found several times faster that way than by one writer.
    bool write_whole(const QByteArray& bytes, int threads) {
        if (fd_ < 0 || !ok_) return false;
        const qsizetype size = bytes.size();
        const int parts = int(std::clamp<qsizetype>(size / (1 << 20), 1, std::max(threads, 1)));
        ok_ = run_parts(parts, [&](int i) {
            qsizetype at = size * i / parts;
            const qsizetype end = size * (i + 1) / parts;
            while (at < end) {
                const ssize_t n = ::pwrite(fd_, bytes.constData() + at, size_t(end - at), off_t(at));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;  // a full disk, or the file size limit
                at += n;
            }
            return true;
        });
        end_ = size;
        return ok_;
    }

    // The file synced and given the target name, only when no file has it, and the name
    // synced too; a ConvertResult.
    int commit() {
        if (fd_ < 0) return convert_folder_unusable;
        bool written = ok_ && ::fsync(fd_) == 0;
        written = ::close(fd_) == 0 && written;
        fd_ = -1;
        int result = convert_ok;
        if (!written) {
            result = convert_encode_failed;
        } else if (::renameat2(AT_FDCWD, temp_.constData(), AT_FDCWD, name_.constData(), RENAME_NOREPLACE) == 0) {
            return sync_folder();
        } else if (errno == EEXIST) {
            result = convert_target_exists;
        } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP) {
            // The file system cannot rename without replacing: a second name, then the first removed.
            if (::link(temp_.constData(), name_.constData()) != 0)
                result = errno == EEXIST ? convert_target_exists : convert_folder_unusable;
        } else {
            result = convert_folder_unusable;
        }
        ::unlink(temp_.constData());
        return result == convert_ok ? sync_folder() : result;
    }

private:
    // The new name is an entry of the folder, which reaches the disk on its own schedule: until
    // the folder is synced, a power cut can still lose the name of a file reported as saved.
    // A file system that cannot sync a folder (EINVAL) keeps its names in its own way.
    int sync_folder() const {
        const int fd = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return convert_folder_unusable;
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
        ::close(fd);
        return synced ? convert_ok : convert_folder_unusable;
    }

    const QByteArray name_;
    const QByteArray folder_;
    QByteArray temp_;
    int fd_ = -1;
    bool ok_ = true;
    qint64 end_ = 0;      // where the next piece goes
    qint64 started_ = 0;  // write-back was started for the bytes before this
};

DecodedPicture DecodedPicture::from_bytes(QByteArray bytes) {
    DecodedPicture picture;
    const qsizetype size = bytes.size();
    // An uncompressed 24-bit BMP is used in place, without decoding; its rows are counted
    // in ints here.
    Bmp24View bmp;
    if (read_bmp24(bytes, Bmp24Form::any, &bmp) == Bmp24Fault::none && bmp.width <= 0x7FFFFFFF / 3 &&
        bmp.rows <= 0x7FFFFFFF) {
        picture.file_ = std::move(bytes);
        const auto* pixels = reinterpret_cast<const uchar*>(picture.file_.constData()) + bmp.pixel_offset;
        picture.rows_.width = bmp.width;
        picture.rows_.height = int(bmp.rows);
        picture.rows_.bgr = true;
        if (bmp.bottom_up) {
            picture.rows_.top = pixels + bmp.row_bytes * (bmp.rows - 1);
            picture.rows_.stride = -qsizetype(bmp.row_bytes);
        } else {
            picture.rows_.top = pixels;
            picture.rows_.stride = qsizetype(bmp.row_bytes);
        }
        return picture;
    }
    QImage decoded;
    if (size == 0 || !decoded.loadFromData(bytes) || decoded.isNull()) return picture;
    picture.image_ = decoded.convertToFormat(QImage::Format_RGB888);
    picture.rows_ = rows_of(picture.image_);
    return picture;
}

}  // namespace

PixelRows rows_of(const QImage& image) {
    PixelRows rows;
    const QImage::Format format = image.format();
    if (image.isNull() ||
        (format != QImage::Format_RGB888 && format != QImage::Format_BGR888 && format != QImage::Format_RGB32))
        return rows;
    rows.top = image.constBits();
    rows.stride = image.bytesPerLine();
    rows.width = image.width();
    rows.height = image.height();
    // RGB32 lies in memory as blue, green, red and the unused byte.
    rows.bgr = format != QImage::Format_RGB888;
    rows.pixel_bytes = format == QImage::Format_RGB32 ? 4 : 3;
    return rows;
}

bool encode_jpeg_to(const PixelRows& rows, int quality, int threads, JpegSink& sink) {
    if (rows.height < 1 || rows.width < 1) return false;
    quality = std::clamp(quality, 1, 100);
    try {
        const int band_rows = jpeg_band_rows(rows.height, threads);
        if (band_rows < rows.height) {
            BandJoiner joiner(sink, rows.width, rows.height, band_rows);
            if (encode_bands_in_order(rows, quality, threads, band_rows, joiner)) return true;
        }
        // One piece: a picture of a single band, or bands that would not join.
        QByteArray whole;
        if (!sink.restart() || !encode_jpeg_rows(rows, 0, rows.height, quality, whole)) return false;
        const qsizetype size = whole.size();
        return sink.put(std::move(whole), 0, size);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

PictureBytes encode_jpeg(const PixelRows& rows, int quality, int threads) {
    MemorySink sink;
    if (!encode_jpeg_to(rows, quality, threads, sink)) return {};
    return sink.take();
}

PictureBytes encode_png24(const PixelRows& rows, int threads) {
    if (rows.height < 1 || rows.width < 1 || rows.width > 0x7FFFFFFF / 3 - 1) return {};
    const int count = band_count(rows.height, threads, 64);
    PictureBytes out;
    out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    auto* h = reinterpret_cast<uchar*>(header.data());
    put32be(h, quint32(rows.width));
    put32be(h + 4, quint32(rows.height));
    h[8] = 8;  // bits per channel
    h[9] = 2;  // red, green, blue
    append_chunk(out, "IHDR", header);

    if (count == 1) {
        // One thread: the whole stream at once.
        if (!append_png_stream_whole(rows, out)) return {};
        append_chunk(out, "IEND", QByteArray());
        return out;
    }

    std::vector<PngBand> bands(static_cast<size_t>(count));
    const bool ok = run_parts(count, [&](int i) {
        const int y0 = int(qint64(rows.height) * i / count);
        const int y1 = int(qint64(rows.height) * (i + 1) / count);
        return encode_png_band(rows, y0, y1, i == 0, i == count - 1, bands[size_t(i)]);
    });
    if (!ok) return {};
    uLong adler = bands[0].adler;
    for (size_t i = 1; i < bands.size(); ++i) adler = adler32_combine(adler, bands[i].adler, z_off_t(bands[i].length));

    qsizetype total = out.size() + 16 + 12;
    for (const PngBand& band : bands) total += band.chunk.size();
    out.reserve(total);
    for (const PngBand& band : bands) out.append(band.chunk);
    QByteArray check(4, '\0');
    put32be(reinterpret_cast<uchar*>(check.data()), quint32(adler));
    append_chunk(out, "IDAT", check);
    append_chunk(out, "IEND", QByteArray());
    return out;
}

PictureBytes encode_bmp(const PixelRows& rows) {
    PictureBytes out = new_bmp24(rows.width, rows.height);
    if (out.isEmpty()) return {};
    auto* p = reinterpret_cast<uchar*>(out.data());
    const qint64 row = bmp24_row_bytes64(rows.width);
    const int n = rows.width * 3;
    for (int y = 0; y < rows.height; ++y) {
        uchar* dst = p + 54 + qint64(rows.height - 1 - y) * row;
        const uchar* src = rows.row(y);
        if (rows.pixel_bytes == 4) {
            for (int x = 0; x < rows.width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
        } else if (rows.bgr) {
            std::memcpy(dst, src, size_t(n));
        } else {
            for (int i = 0; i < n; i += 3) {
                dst[i] = src[i + 2];
                dst[i + 1] = src[i + 1];
                dst[i + 2] = src[i];
            }
        }
        std::memset(dst + n, 0, size_t(row - n));
    }
    return out;
}

ImageConverter::ImageConverter() : ImageConverter(std::min(usable_cores(), 8)) {}

ImageConverter::ImageConverter(int threads) : threads_(std::max(threads, 1)) {}

// Each conversion encodes into the new file with `encode(rows, file)`, which answers false
// when the encoding or a write failed.
template <typename Encode>
int ImageConverter::convert(const QString& source, const QString& target, Encode encode) {
    QByteArray bytes;
    if (!read_whole_file(source, threads_, bytes)) return convert_source_unreadable;
    const DecodedPicture picture = DecodedPicture::from_bytes(std::move(bytes));
    if (picture.empty()) return convert_source_unreadable;
    NewFile file(target);
    if (!file.opened()) return convert_folder_unusable;
    if (!encode(picture.rows(), file)) return convert_encode_failed;
    return file.commit();
}

template <typename Encode>
int ImageConverter::convert(const PendingSource& source, const QString& target, Encode encode) {
    // The source's write goes on beside the encoding and the new file's write; it is waited
    // for in every case, and the new file takes its name only when the source was written
    // whole.
    DecodedPicture decoded;
    QImage converted;
    PixelRows rows = rows_of(source.picture);
    if (source.picture.isNull()) {
        decoded = DecodedPicture::from_bytes(source.bytes);
        rows = decoded.rows();
    } else if (rows.height == 0) {
        converted = source.picture.convertToFormat(QImage::Format_RGB32);
        rows = rows_of(converted);
    }
    NewFile file(target);
    const bool encoded = rows.height > 0 && file.opened() && encode(rows, file);
    if (!source.written()) return convert_temp_unwritable;
    if (rows.height == 0) return convert_source_unreadable;
    if (!file.opened()) return convert_folder_unusable;
    if (!encoded) return convert_encode_failed;
    return file.commit();
}

namespace {

// The three encodings into a new file.
auto jpeg_into(int quality, int threads) {
    return [=](const PixelRows& rows, NewFile& file) { return encode_jpeg_to(rows, quality, threads, file); };
}
auto bmp_into(int threads) {
    return [=](const PixelRows& rows, NewFile& file) {
        const PictureBytes bytes = encode_bmp(rows);
        return !bytes.isEmpty() && file.write_whole(bytes, threads);
    };
}
auto png_into(int threads) {
    return [=](const PixelRows& rows, NewFile& file) {
        const PictureBytes bytes = encode_png24(rows, threads);
        return !bytes.isEmpty() && file.write_whole(bytes, threads);
    };
}

}  // namespace

int ImageConverter::to_jpeg(const PendingSource& source, const QString& target, int quality) {
    return convert(source, target, jpeg_into(quality, threads_));
}

int ImageConverter::to_bmp(const PendingSource& source, const QString& target) {
    return convert(source, target, bmp_into(threads_));
}

int ImageConverter::to_png(const PendingSource& source, const QString& target, int bits_per_pixel) {
    if (bits_per_pixel != 24) {
        source.written();
        return convert_encode_failed;
    }
    return convert(source, target, png_into(threads_));
}

int ImageConverter::to_jpeg(const QString& source, const QString& target, int quality) {
    return convert(source, target, jpeg_into(quality, threads_));
}

int ImageConverter::to_bmp(const QString& source, const QString& target) {
    return convert(source, target, bmp_into(threads_));
}

int ImageConverter::to_png(const QString& source, const QString& target, int bits_per_pixel) {
    if (bits_per_pixel != 24) return convert_encode_failed;
    return convert(source, target, png_into(threads_));
}

}  // namespace varudo
