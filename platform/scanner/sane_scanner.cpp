#include "sane_scanner.h"

#include <poll.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/bmp.h"
#include "platform/large_pages.h"
#include "platform/scanner/scan_frames.h"

namespace varudo {

namespace {

// SANE is set up on first use and shut down when the last scanner goes, before the process's
// exit handlers run: backends free state of their own in those handlers (the static objects
// of a backend written in C++), and a shutdown after them crashes inside the backend.
std::mutex sane_mutex;
int sane_scanners = 0;  // scanners alive
bool sane_ready = false;
// Set when a scanner had to leave its worker inside a driver that never returned: SANE's own
// shutdown would wait for that driver as well.
std::atomic<bool> sane_abandoned{false};

// The lock is held through sane_init, so a second scanner's worker waits for the result instead of
// initialising twice. A failure is not remembered: sane_ready stays false and the next call tries
// again.
bool ensure_sane() {
    std::lock_guard lock(sane_mutex);
    if (!sane_ready) {
        SANE_Int version = 0;
        sane_ready = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    return sane_ready;
}

void scanner_made() {
    std::lock_guard lock(sane_mutex);
    ++sane_scanners;
}

// Called once the scanner's worker is done with SANE (or left inside a driver).
void scanner_gone() {
    std::lock_guard lock(sane_mutex);
    // Clearing sane_ready further down lets a scanner made later initialise SANE afresh. With an
    // abandoned worker the flag stays set, and SANE remains up for the rest of the process.
    if (--sane_scanners > 0 || !sane_ready || sane_abandoned) return;
    sane_exit();
    sane_ready = false;
}

// A monotonic count, so changes to the wall clock cannot trigger or delay the no-data timeout. It
// is a plain integer so that the two threads can exchange it through an atomic.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const QString kNoScanner = QStringLiteral("找不到扫描仪");
const QString kCancelled = QStringLiteral("扫描已取消");
const QString kNoMemory = QStringLiteral("内存不足，无法扫描");
const QString kNoImage = QStringLiteral("扫描仪没有送出图像");
const QString kBadFormat = QStringLiteral("扫描仪送出的图像格式无法识别");
const QString kNoData = QStringLiteral("扫描仪 60 秒内没有送出数据");

// --- Device options, found by name ---------------------------------------------------------

int option_count(SANE_Handle h) {
    SANE_Int n = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &n, nullptr) != SANE_STATUS_GOOD) return 0;
    return n;
}

// The index of the active option of that name, or -1; its descriptor in `out`.
int find_option(SANE_Handle h, const char* name, const SANE_Option_Descriptor** out) {
    const int n = option_count(h);
    // Starts at 1 because option 0 is the count. An inactive option of the right name ends the
    // search with -1 and leaves `out` untouched.
    for (int i = 1; i < n; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d || !d->name || std::strcmp(d->name, name) != 0) continue;
        if (!SANE_OPTION_IS_ACTIVE(d->cap)) return -1;
        *out = d;
        return i;
    }
    return -1;
}

// Adds the demand that software can set the option. On -1 `out` may still have been filled, with a
// read-only option's descriptor, so callers have to test the index first.
int find_settable(SANE_Handle h, const char* name, const SANE_Option_Descriptor** out) {
    const int index = find_option(h, name, out);
    return index >= 0 && SANE_OPTION_IS_SETTABLE((*out)->cap) ? index : -1;
}

// Copies the list, since the descriptor belongs to the backend and may change once an option is
// set. A missing option or one without a string list gives an empty vector.
std::vector<std::string> string_choices(SANE_Handle h, const char* name) {
    std::vector<std::string> out;
    const SANE_Option_Descriptor* d = nullptr;
    if (find_option(h, name, &d) < 0 || d->type != SANE_TYPE_STRING ||
        d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list)
        return out;
    for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) out.emplace_back(*s);
    return out;
}

// Element 0 of a SANE word list is its length: {3, 100, 200, 300} gives 100, 200 and 300.
// Fixed-point words are converted to real numbers, integers are taken as they are.
std::vector<double> word_choices(const SANE_Option_Descriptor* d) {
    std::vector<double> out;
    if (d->constraint_type != SANE_CONSTRAINT_WORD_LIST || !d->constraint.word_list) return out;
    const SANE_Word n = d->constraint.word_list[0];
    for (SANE_Word i = 1; i <= n; ++i) {
        const SANE_Word w = d->constraint.word_list[i];
        out.push_back(d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w));
    }
    return out;
}

// Turns the option's constraint into plain values that stay usable after the device is closed. An
// option with neither a list nor a range keeps the default kind of ResolutionChoices.
ResolutionChoices resolution_choices(const SANE_Option_Descriptor* d) {
    ResolutionChoices c;
    auto value = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        c.kind = ResolutionChoices::list;
        c.values = word_choices(d);
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        c.kind = ResolutionChoices::range;
        c.min = value(d->constraint.range->min);
        c.max = value(d->constraint.range->max);
        c.step = value(d->constraint.range->quant);
    }
    return c;
}

bool set_string(SANE_Handle h, const char* name, const std::string& value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = find_settable(h, name, &d);
    // The option's size counts the terminating zero, so a size of 8 takes at most 7 characters.
    // Longer values are refused, not cut.
    if (index < 0 || d->type != SANE_TYPE_STRING || d->size <= 0 || value.size() >= size_t(d->size)) return false;
    // The buffer has the option's full size, not the text's, because a backend may write the value
    // it actually chose back into it. The zero fill supplies the terminator.
    std::vector<char> buffer(size_t(d->size), '\0');
    std::memcpy(buffer.data(), value.data(), value.size());
    return sane_control_option(h, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD;
}

// Sets a number option (every element of an array option) to `value` in the option's own type.
bool set_number(SANE_Handle h, const char* name, double value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = find_settable(h, name, &d);
    if (index < 0 || d->size < SANE_Int(sizeof(SANE_Word))) return false;
    SANE_Word word = 0;
    // Within what the option's type holds: a value beyond it has no word of its own.
    switch (d->type) {
    case SANE_TYPE_INT: word = SANE_Word(std::lround(std::clamp(value, -2147483648.0, 2147483647.0))); break;
    case SANE_TYPE_FIXED: word = SANE_FIX(std::clamp(value, -32768.0, 32767.0)); break;
    case SANE_TYPE_BOOL: word = value != 0 ? SANE_TRUE : SANE_FALSE; break;
    default: return false;
    }
    std::vector<SANE_Word> words(size_t(d->size) / sizeof(SANE_Word), word);
    return sane_control_option(h, index, SANE_ACTION_SET_VALUE, words.data(), nullptr) == SANE_STATUS_GOOD;
}

// Lets the option's own type decide how the text is read. Text that does not start with a number
// sets a numeric option to 0, and a boolean is on just for the four lower-case spellings below.
bool set_from_text(SANE_Handle h, const std::string& name, const std::string& text) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = find_settable(h, name.c_str(), &d);
    if (index < 0) return false;
    switch (d->type) {
    case SANE_TYPE_STRING: return set_string(h, name.c_str(), text);
    case SANE_TYPE_BOOL: {
        const bool on = text == "yes" || text == "true" || text == "1" || text == "on";
        return set_number(h, name.c_str(), on ? 1 : 0);
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: return set_number(h, name.c_str(), std::strtod(text.c_str(), nullptr));
    case SANE_TYPE_BUTTON:
        // A button carries no value; setting it is what triggers it.
        return sane_control_option(h, index, SANE_ACTION_SET_VALUE, nullptr, nullptr) == SANE_STATUS_GOOD;
    default: return false;
    }
}

// The descriptor of the resolution option: the common one, else the horizontal one.
int find_resolution(SANE_Handle h, const SANE_Option_Descriptor** d, const char** name) {
    for (const char* candidate : {SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_X_RESOLUTION}) {
        const int index = find_option(h, candidate, d);
        if (index >= 0 && ((*d)->type == SANE_TYPE_INT || (*d)->type == SANE_TYPE_FIXED)) {
            *name = candidate;
            return index;
        }
    }
    return -1;
}

// --- Scan modes ----------------------------------------------------------------------------

enum class ModeKind { colour, grey, lineart, other };

// Sorts a backend's free-form mode name by the words in it, ignoring case. Halftone and dithered
// modes are ruled out first, and a name with both colour and two-level words, such as "Color
// Lineart", counts as other, so choose_scan_mode does not pick it by kind.
ModeKind kind_of(const std::string& mode) {
    std::string s = mode;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto has = [&s](const char* word) { return s.find(word) != std::string::npos; };
    if (has("halftone") || has("dither")) return ModeKind::other;
    const bool colour = has("color") || has("colour") || has("rgb");
    const bool bw = has("lineart") || has("line art") || has("binary") || has("black & white") ||
                    has("black and white") || has("b/w") || has("b&w") || s == "bw";
    if (colour) return bw ? ModeKind::other : ModeKind::colour;
    if (bw) return ModeKind::lineart;
    if (has("gray") || has("grey")) return ModeKind::grey;
    return ModeKind::other;
}

// --- Pages ---------------------------------------------------------------------------------

struct Frame {
    SANE_Parameters p{};
    std::vector<unsigned char> data;
    // The page's own memory, when this frame is the whole page as it is handed over: the rows
    // are read straight into it, `got` of its `direct_size` bytes so far.
    PageMemory direct;
    std::size_t direct_size = 0;
    std::size_t got = 0;
};

// Guards the pixel loops: after this check a row is long enough for every sample read from it, and
// the divisor in frame_rows is positive.
bool frame_shape_ok(const SANE_Parameters& p) {
    switch (p.format) {
    case SANE_FRAME_GRAY:
    case SANE_FRAME_RGB:
    case SANE_FRAME_RED:
    case SANE_FRAME_GREEN:
    case SANE_FRAME_BLUE: break;
    default: return false;
    }
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0) return false;
    const qint64 samples = qint64(p.pixels_per_line) * (p.format == SANE_FRAME_RGB ? 3 : 1);
    // Compared in bits so that packed rows come out right: 10 one-bit grey pixels need 2 bytes,
    // while 100 RGB pixels at 8 bits need 300. Longer, padded rows are accepted.
    return qint64(p.bytes_per_line) * 8 >= samples * p.depth;
}

qint64 frame_rows(const Frame& f) {
    const qint64 received = qint64(f.direct ? f.got : f.data.size()) / f.p.bytes_per_line;
    return f.p.lines > 0 ? std::min<qint64>(f.p.lines, received) : received;
}

ScanFrame scan_frame(const Frame& f) {
    ScanFrame out;
    switch (f.p.format) {
    case SANE_FRAME_GRAY: out.format = ScanFrame::grey; break;
    case SANE_FRAME_RGB: out.format = ScanFrame::rgb; break;
    case SANE_FRAME_RED: out.format = ScanFrame::red; break;
    case SANE_FRAME_GREEN: out.format = ScanFrame::green; break;
    default: out.format = ScanFrame::blue; break;
    }
    out.depth = f.p.depth;
    out.pixels_per_line = f.p.pixels_per_line;
    out.bytes_per_line = f.p.bytes_per_line;
    out.rows = f.direct ? f.direct.get() : f.data.data();
    out.row_count = frame_rows(f);
    return out;
}

// A picture over a page's own memory, which it keeps until its last copy goes.
QImage picture_in(const PageMemory& memory, int width, int height, qsizetype bytes_per_line, QImage::Format format) {
    auto* owner = new PageMemory(memory);
    QImage picture(
        owner->get(), width, height, bytes_per_line, format, [](void* o) { delete static_cast<PageMemory*>(o); },
        owner);
    if (picture.isNull()) delete owner;
    return picture;
}

// A frame of 8-bit colour or grey that is the whole page and needs no more work.
bool page_as_it_comes(const SANE_Parameters& p, const ModeChoice& mode) {
    return p.depth == 8 && !mode.threshold &&
           (p.format == SANE_FRAME_GRAY || (p.format == SANE_FRAME_RGB && !mode.to_grey));
}

// The rows of a page of one 8-bit colour or grey frame as a picture that owns them (the frame
// gives them up); a null picture for any other page, or one that still needs to be made grey
// or black and white.
QImage rows_as_picture(std::vector<Frame>& frames, const ModeChoice& mode, int height) {
    if (frames.size() != 1 || !page_as_it_comes(frames.front().p, mode)) return {};
    Frame& f = frames.front();
    const QImage::Format format = f.p.format == SANE_FRAME_RGB ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
    if (!f.direct) {
        // The frame's own rows, kept by the picture through a pointer to their first byte.
        auto rows = std::make_shared<std::vector<unsigned char>>(std::move(f.data));
        f.direct = PageMemory(rows, rows->data());
        f.direct_size = f.got = rows->size();
    }
    return picture_in(f.direct, f.p.pixels_per_line, height, f.p.bytes_per_line, format);
}

}  // namespace

double nearest_resolution(const ResolutionChoices& c, double dpi) {
    if (dpi == 0) return 0;
    // A device that states no values of its own still takes none below 1 dpi, and none beyond
    // what a resolution option of its type holds.
    const double unstated = std::clamp(dpi, 1.0, kLargestResolution);
    switch (c.kind) {
    case ResolutionChoices::list: {
        if (c.values.empty()) return unstated;
        double best = c.values.front();
        for (double v : c.values) {
            const double d = std::abs(v - dpi), best_d = std::abs(best - dpi);
            if (d < best_d || (d == best_d && v > best)) best = v;
        }
        return best;
    }
    case ResolutionChoices::range: {
        const double lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
        double v = std::clamp(dpi, lo, hi);
        if (c.step > 0) {
            v = lo + std::round((v - lo) / c.step) * c.step;
            if (v > hi) v -= c.step;
        }
        return v;
    }
    case ResolutionChoices::any: break;
    }
    return unstated;
}

// Picks the device mode closest to the wanted pixel type and notes what must be converted
// afterwards in software. The flags depend on the pixel type alone, so they also hold when no mode
// matches and `mode` stays empty, which leaves the device in its current mode.
ModeChoice choose_scan_mode(const std::vector<std::string>& modes, int pixel_type) {
    ModeChoice choice;
    choice.to_grey = pixel_type == pixel_grey;
    choice.threshold = pixel_type == pixel_black_white;
    std::vector<ModeKind> order;
    if (pixel_type == pixel_black_white) order = {ModeKind::lineart, ModeKind::grey, ModeKind::colour};
    else if (pixel_type == pixel_grey) order = {ModeKind::grey, ModeKind::colour, ModeKind::lineart};
    else order = {ModeKind::colour, ModeKind::grey, ModeKind::lineart};
    // Each kind is tried by its standard SANE name before looser names of the same kind, and a
    // kind is exhausted before the next is considered. For grey with modes "Color" and "True
    // Gray", the second wins.
    for (ModeKind kind : order) {
        const char* standard = kind == ModeKind::colour ? SANE_VALUE_SCAN_MODE_COLOR
                               : kind == ModeKind::grey ? SANE_VALUE_SCAN_MODE_GRAY
                                                        : SANE_VALUE_SCAN_MODE_LINEART;
        if (std::find(modes.begin(), modes.end(), standard) != modes.end()) {
            choice.mode = standard;
            return choice;
        }
        for (const std::string& m : modes) {
            if (kind_of(m) == kind) {
                choice.mode = m;
                return choice;
            }
        }
    }
    return choice;
}

QString scan_failure_reason(int status) {
    switch (status) {
    case SANE_STATUS_UNSUPPORTED: return QStringLiteral("扫描仪不支持这项操作");
    case SANE_STATUS_CANCELLED: return kCancelled;
    case SANE_STATUS_DEVICE_BUSY: return QStringLiteral("扫描仪正忙");
    case SANE_STATUS_INVAL: return QStringLiteral("扫描仪的设置无效");
    // The end of a frame in sane_read is handled by the read loop, so this status gets here from
    // the start of a scan or the query of its parameters.
    case SANE_STATUS_EOF: return kNoImage;
    case SANE_STATUS_JAMMED: return QStringLiteral("扫描仪卡纸");
    case SANE_STATUS_NO_DOCS: return QStringLiteral("扫描仪中没有文档");
    case SANE_STATUS_COVER_OPEN: return QStringLiteral("扫描仪盖板未关闭");
    case SANE_STATUS_IO_ERROR: return QStringLiteral("扫描仪输入输出错误");
    case SANE_STATUS_NO_MEM: return kNoMemory;
    case SANE_STATUS_ACCESS_DENIED: return QStringLiteral("没有使用扫描仪的权限");
    default: return QStringLiteral("扫描失败");
    }
}

SaneScanner::SaneScanner(QObject* parent) : ScannerDevice(parent), watchdog_(this) {
    scanner_made();
    set_no_data_timeout(no_data_timeout_);
    connect(&watchdog_, &QTimer::timeout, this, &SaneScanner::check_no_data);
    shared_->owner = this;
    // A std::thread cannot be joined with a time limit, so the worker signals its end through a
    // promise and the destructor waits on the future.
    std::promise<void> done;
    worker_done_ = done.get_future();
    // The thread holds its own reference to the shared state and no pointer to the scanner itself.
    // That lets it be detached if a driver holds it after the scanner is gone.
    worker_ = std::thread([shared = shared_, done = std::move(done)]() mutable {
        worker_loop(shared);
        done.set_value();
    });
}

SaneScanner::~SaneScanner() {
    bool scanning = false;
    {
        std::lock_guard lock(shared_->mutex);
        // From here on no outcome can be queued to this object, because post and the wake-up in
        // run_on_worker look at `owner` under the same mutex.
        shared_->owner = nullptr;
        shared_->stopping = true;
        shared_->queue.clear();
        shared_->calls.clear();
        scanning = shared_->running_id != 0;
        if (scanning) shared_->abandon_running = true;
    }
    shared_->wake.notify_all();
    // The device is stopped from a thread of its own: a driver whose cancel never returns
    // holds that thread, not the end of the program.
    if (scanning) {
        std::thread([shared = shared_] {
            // The lock is kept during the cancel so that the worker cannot clear the handle and
            // close it meanwhile.
            std::lock_guard lock(shared->mutex);
            if (shared->active_handle) sane_cancel(static_cast<SANE_Handle>(shared->active_handle));
        }).detach();
    }
    // The wait is bounded; joining straight away would hang the program for as long as the driver
    // does.
    if (worker_done_.wait_for(shutdown_wait_) == std::future_status::ready) {
        worker_.join();
        scanner_gone();
        return;
    }
    // The worker is stuck inside the driver: it is left to the end of the process with the
    // state it shares, and SANE is not shut down under it.
    sane_abandoned = true;
    worker_.detach();
    scanner_gone();
}

void SaneScanner::set_no_data_timeout(std::chrono::milliseconds timeout) {
    no_data_timeout_ = timeout;
    // Looked at a few times within the allowed time, at most once a second.
    const auto interval = std::clamp<std::chrono::milliseconds::rep>(timeout.count() / 4, 10, 1000);
    watchdog_.setInterval(int(interval));
}

// Hands a call to the worker and returns once it has run, so the call may refer to the caller's
// locals. With `dispatch` the caller's event loop keeps running, and other slots may run before
// this returns; without it the thread simply blocks. It must not be used from the worker, which
// would wait for itself.
void SaneScanner::run_on_worker(std::function<void()> call, bool dispatch) const {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    {
        std::lock_guard lock(shared_->mutex);
        // The completion record is shared, because the worker still touches it for the
        // notification after the waiting caller may have returned. The shared state is passed as a
        // raw pointer: the worker running the call keeps it alive.
        shared_->calls.push_back([call = std::move(call), done, shared = shared_.get(), dispatch] {
            call();
            {
                std::lock_guard done_lock(done->mutex);
                done->done = true;
            }
            done->cv.notify_all();
            // Wakes the caller's event loop.
            if (dispatch) {
                // Completion is recorded before this empty event is posted. Without the event, a
                // caller that tested the flag just before it was set could sleep in
                // WaitForMoreEvents with nothing left to wake it.
                std::lock_guard lock(shared->mutex);
                if (shared->owner)
                    QMetaObject::invokeMethod(
                        shared->owner, [] {}, Qt::QueuedConnection);
            }
        });
    }
    shared_->wake.notify_one();
    auto finished = [&] {
        std::lock_guard lock(done->mutex);
        return done->done;
    };
    if (!dispatch) {
        std::unique_lock lock(done->mutex);
        done->cv.wait(lock, [&] { return done->done; });
        return;
    }
    while (!finished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Replaces the device list, also with an empty one if SANE fails. Selected and current indexes are
// not adjusted here; their users check them against the new length.
void SaneScanner::refresh() {
    std::vector<Source> found;
    // On the worker, after the scan it may be running: SANE takes one call at a time.
    run_on_worker(
        [&found] {
            if (!ensure_sane()) return;
            const SANE_Device** devices = nullptr;
            if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices) return;
            // The list ends with a null pointer and belongs to SANE, so the names are copied. An
            // entry without a name is skipped, since it could not be opened.
            for (const SANE_Device** d = devices; *d; ++d) {
                if (!(*d)->name) continue;
                const QString vendor = QString::fromUtf8((*d)->vendor ? (*d)->vendor : "").trimmed();
                const QString model = QString::fromUtf8((*d)->model ? (*d)->model : "").trimmed();
                found.push_back({(*d)->name, (vendor + QLatin1Char(' ') + model).trimmed()});
            }
        },
        true);
    listed_ = std::move(found);
}

QString SaneScanner::current_device_name() const {
    if (current_ < 0 || current_ >= int(listed_.size())) return {};
    return listed_[size_t(current_)].label;
}

QString SaneScanner::device_name_at(int index) const { return QString::fromStdString(sane_name_at(index)); }

std::string SaneScanner::sane_name_at(int index) const {
    if (index < 0 || index >= int(listed_.size())) return {};
    return listed_[size_t(index)].sane_name;
}

void SaneScanner::select(DeviceOption, int index) { selected_ = index; }

// A name set explicitly takes precedence over the index into the list. An empty result means no
// usable selection, which acquire reports as a failure.
std::string SaneScanner::selected_device() const {
    if (!selected_name_.empty()) return selected_name_;
    if (selected_ < 0 || selected_ >= int(listed_.size())) return {};
    return listed_[size_t(selected_)].sane_name;
}

// Reports the resolution the device would really use: 310 on a device offering 150, 300 and 600
// gives 300. If its choices cannot be learnt now, the requested value is returned as it stands.
int SaneScanner::x_resolution() const {
    if (x_dpi_ == 0) return 0;
    std::string device = selected_device();
    if (device.empty() && current_ >= 0 && current_ < int(listed_.size())) device = listed_[size_t(current_)].sane_name;
    if (device.empty()) return x_dpi_;
    ResolutionChoices choices;
    if (!learn_resolutions(device, &choices)) return x_dpi_;
    return int(std::lround(nearest_resolution(choices, x_dpi_)));
}

// The resolutions of a device: learnt from its last scan, else by opening it on the worker
// while it has nothing else to do.
bool SaneScanner::learn_resolutions(const std::string& device, ResolutionChoices* out) const {
    {
        std::lock_guard lock(shared_->mutex);
        const auto it = shared_->resolutions.find(device);
        if (it != shared_->resolutions.end()) {
            *out = it->second;
            return true;
        }
        // A busy worker means giving up at once, since this caller blocks and would otherwise wait
        // for a whole scan.
        if (!shared_->queue.empty() || shared_->running_id != 0) return false;
    }
    bool found = false;
    run_on_worker(
        [&, shared = shared_.get()] {
            if (!ensure_sane()) return;
            SANE_Handle h = nullptr;
            if (sane_open(device.c_str(), &h) != SANE_STATUS_GOOD || !h) return;
            const SANE_Option_Descriptor* d = nullptr;
            const char* name = nullptr;
            found = find_resolution(h, &d, &name) >= 0;
            if (found) *out = resolution_choices(d);
            sane_close(h);
            // Just successful lookups are cached; a device that could not be opened is tried again
            // at the next question.
            if (found) {
                std::lock_guard lock(shared->mutex);
                shared->resolutions[device] = *out;
            }
        },
        false);
    return found;
}

void SaneScanner::acquire(DeviceOption) {
    if (pending_id_ != 0) abandon(pending_id_);
    const quint64 id = ++next_id_;
    pending_id_ = id;
    shared_->watched_id = id;
    shared_->last_progress = now_ns();
    watchdog_.start();
    std::string device = selected_device();
    if (device.empty()) {
        post(*shared_, id, Outcome::failure(kNoScanner));
        return;
    }
    Job job{id, std::move(device), pixel_type_, x_dpi_, y_dpi_, extra_options_, hand_over_images_, page_memory_};
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(job));
    }
    shared_->wake.notify_one();
}

// Emits no signal. The worker may still be busy winding the scan down when this returns, and an
// outcome already queued is discarded by deliver because the pending id is now 0.
void SaneScanner::cancel() {
    if (pending_id_ == 0) return;
    abandon(pending_id_);
    pending_id_ = 0;
    shared_->watched_id = 0;
    watchdog_.stop();
}

bool SaneScanner::worker_idle() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.empty() && shared_->calls.empty() && shared_->running_id == 0;
}

// Takes the job out of the queue, or stops the device when it is scanning it.
void SaneScanner::abandon(quint64 id) {
    std::lock_guard lock(shared_->mutex);
    auto& queue = shared_->queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(), [id](const Job& j) { return j.id == id; }), queue.end());
    if (shared_->running_id == id) {
        shared_->abandon_running = true;
        // There is no handle yet while the device is being opened, or no longer once reading has
        // ended. The flag covers those moments: it is tested before each frame and again after the
        // device is closed.
        if (shared_->active_handle) sane_cancel(static_cast<SANE_Handle>(shared_->active_handle));
    }
}

void SaneScanner::check_no_data() {
    if (pending_id_ == 0) {
        watchdog_.stop();
        return;
    }
    const auto quiet = std::chrono::nanoseconds(now_ns() - shared_->last_progress.load());
    if (quiet < no_data_timeout_) return;
    // Cancelling comes before the signal, so a slot that starts a new scan in response does not
    // have that scan cancelled.
    cancel();
    emit acquisition_failed(kNoData);
}

void SaneScanner::note_progress(Shared& shared, quint64 id) {
    // A scan that was given up may still deliver bytes for a while; the test keeps it from
    // resetting the clock of its successor.
    if (shared.watched_id.load() == id) shared.last_progress = now_ns();
}

// Called from the worker for finished jobs and from acquire for early failures. It takes the mutex
// itself, so callers must not hold it; holding it keeps the owner from being destroyed between the
// test and the queuing.
void SaneScanner::post(Shared& shared, quint64 id, Outcome outcome) {
    std::lock_guard lock(shared.mutex);
    SaneScanner* owner = shared.owner;
    if (!owner) return;
    QMetaObject::invokeMethod(
        owner, [owner, id, outcome = std::move(outcome)] { owner->deliver(id, outcome); }, Qt::QueuedConnection);
}

void SaneScanner::deliver(quint64 id, const Outcome& outcome) {
    if (id == 0 || id != pending_id_) return;  // abandoned meanwhile
    // The state is cleared before any signal goes out, so a slot may call acquire right away
    // without its new id being wiped.
    pending_id_ = 0;
    shared_->watched_id = 0;
    watchdog_.stop();
    if (outcome.reason.isEmpty() && !outcome.image.isNull()) {
        emit image_arrived(outcome.image);
    } else if (outcome.reason.isEmpty()) {
        emit picture_arrived(outcome.page, outcome.width, outcome.height);
    } else {
        emit acquisition_failed(outcome.reason);
    }
}

void SaneScanner::worker_loop(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.stopping || !s.queue.empty() || !s.calls.empty(); });
        if (s.stopping) return;
        // Calls go ahead of queued scans, and stopping ahead of both. The lock is released while
        // work runs, so the owner can queue, cancel or shut down meanwhile.
        if (!s.calls.empty()) {
            std::function<void()> call = std::move(s.calls.front());
            s.calls.pop_front();
            lock.unlock();
            call();
            lock.lock();
            continue;
        }
        Job job = std::move(s.queue.front());
        s.queue.pop_front();
        // The id is set and the flag reset under one lock, so a cancel meant for the previous job
        // cannot strike this one.
        s.running_id = job.id;
        s.abandon_running = false;
        lock.unlock();
        Outcome outcome = run_job(s, job);
        // Posting comes before the running id is cleared: once worker_idle says true, the outcome
        // is already in the owner's event queue.
        post(s, job.id, std::move(outcome));
        lock.lock();
        s.running_id = 0;
    }
}

SaneScanner::Outcome SaneScanner::run_job(Shared& shared, const Job& job) {
    if (!ensure_sane()) return Outcome::failure(kNoScanner);
    SANE_Handle h = nullptr;
    const SANE_Status opened = sane_open(job.device.c_str(), &h);
    if (opened != SANE_STATUS_GOOD || !h) {
        // A device that is gone is reported by most backends as an invalid name or an I/O error.
        const bool gone = opened == SANE_STATUS_INVAL || opened == SANE_STATUS_IO_ERROR ||
                          opened == SANE_STATUS_UNSUPPORTED || opened == SANE_STATUS_GOOD;
        return Outcome::failure(gone ? kNoScanner : scan_failure_reason(opened));
    }
    {
        // Publishing the handle is what lets the owner's thread interrupt a blocking read with
        // sane_cancel.
        std::lock_guard lock(shared.mutex);
        shared.active_handle = h;
    }
    Outcome outcome;
    // Running out of memory while collecting a page becomes a normal failure. An exception leaving
    // the thread would end the process, and the device would stay open.
    try {
        outcome = scan_open_device(shared, h, job);
    } catch (const std::exception&) {
        outcome = Outcome::failure(kNoMemory);
    }
    {
        // Withdrawn under the lock before the close, so no other thread can cancel a handle that
        // has been closed.
        std::lock_guard lock(shared.mutex);
        shared.active_handle = nullptr;
    }
    // Every scan ends with a cancel, also after a failure: several backends hang on the next
    // open without it.
    sane_cancel(h);
    sane_close(h);
    // Cancellation overrides whatever came out, even a complete page or a driver error caused by
    // the stop.
    if (shared.abandon_running) outcome = Outcome::failure(kCancelled);
    return outcome;
}

SaneScanner::Outcome SaneScanner::scan_open_device(Shared& shared, void* handle, const Job& job) {
    const SANE_Handle h = static_cast<SANE_Handle>(handle);
    auto failed = [](const QString& reason) { return Outcome::failure(reason); };

    // Mode first: it may change which resolutions and depths the device offers.
    const ModeChoice mode = choose_scan_mode(string_choices(h, SANE_NAME_SCAN_MODE), job.pixel_type);
    if (!mode.mode.empty()) set_string(h, SANE_NAME_SCAN_MODE, mode.mode);
    if (mode.mode.empty() || kind_of(mode.mode) != ModeKind::lineart) {
        const SANE_Option_Descriptor* d = nullptr;
        if (find_settable(h, SANE_NAME_BIT_DEPTH, &d) >= 0) {
            const std::vector<double> depths = word_choices(d);
            if (std::find(depths.begin(), depths.end(), 8.0) != depths.end()) set_number(h, SANE_NAME_BIT_DEPTH, 8);
        }
    }
    const SANE_Option_Descriptor* d = nullptr;
    const char* resolution_name = nullptr;
    if (find_resolution(h, &d, &resolution_name) >= 0) {
        const ResolutionChoices choices = resolution_choices(d);
        {
            std::lock_guard lock(shared.mutex);
            shared.resolutions[job.device] = choices;
        }
        if (job.x_dpi != 0) set_number(h, resolution_name, nearest_resolution(choices, job.x_dpi));
        const SANE_Option_Descriptor* y = nullptr;
        if (job.y_dpi != 0 && find_settable(h, SANE_NAME_SCAN_Y_RESOLUTION, &y) >= 0)
            set_number(h, SANE_NAME_SCAN_Y_RESOLUTION, nearest_resolution(resolution_choices(y), job.y_dpi));
    }
    for (const auto& [name, value] : job.extra_options) set_from_text(h, name, value);

    std::vector<Frame> frames;
    std::vector<unsigned char> chunk(64 * 1024);
    for (;;) {
        if (shared.abandon_running) return failed(kCancelled);
        SANE_Status s = sane_start(h);
        if (s != SANE_STATUS_GOOD) return failed(scan_failure_reason(s));
        note_progress(shared, job.id);
        Frame frame;
        s = sane_get_parameters(h, &frame.p);
        if (s != SANE_STATUS_GOOD) return failed(scan_failure_reason(s));
        if (!frame_shape_ok(frame.p)) return failed(kBadFormat);
        const std::size_t expected = frame.p.lines > 0 ? size_t(frame.p.lines) * size_t(frame.p.bytes_per_line) : 0;
        if (job.image && job.memory && frames.empty() && frame.p.last_frame && expected > 0 &&
            page_as_it_comes(frame.p, mode)) {
            frame.direct = job.memory(expected);
            frame.direct_size = frame.direct ? expected : 0;
        }
        if (!frame.direct && expected > 0) {
            frame.data.reserve(expected);
            prefer_large_pages(frame.data.data(), frame.data.capacity());
        }
        // Where the device offers a descriptor that becomes readable with data, the worker waits
        // on it (and looks at its job between waits) and reads without blocking; otherwise
        // each read blocks until data comes or the device is stopped.
        SANE_Int select_fd = -1;
        if (sane_get_select_fd(h, &select_fd) != SANE_STATUS_GOOD || select_fd < 0) {
            select_fd = -1;
        } else {
            sane_set_io_mode(h, SANE_TRUE);
        }
        for (;;) {
            if (select_fd >= 0) {
                pollfd wait{select_fd, POLLIN, 0};
                const int ready = poll(&wait, 1, 100);
                if (shared.abandon_running) return failed(kCancelled);
                if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
                if (ready < 0 || (wait.revents & POLLNVAL)) {
                    select_fd = -1;
                    sane_set_io_mode(h, SANE_FALSE);
                }
            }
            // Into the page's own memory while it has room; what a device sends beyond the rows
            // it announced is read and dropped.
            unsigned char* into = chunk.data();
            SANE_Int room = SANE_Int(chunk.size());
            if (frame.direct && frame.got < frame.direct_size) {
                into = frame.direct.get() + frame.got;
                room = SANE_Int(std::min<std::size_t>(frame.direct_size - frame.got, std::size_t(1) << 20));
            }
            SANE_Int length = 0;
            s = sane_read(h, into, room, &length);
            if (shared.abandon_running) return failed(kCancelled);
            if (s == SANE_STATUS_EOF) break;
            if (s != SANE_STATUS_GOOD) return failed(scan_failure_reason(s));
            length = std::clamp<SANE_Int>(length, 0, room);
            if (length > 0) {
                if (!frame.direct) {
                    frame.data.insert(frame.data.end(), chunk.data(), chunk.data() + length);
                } else if (into != chunk.data()) {
                    frame.got += std::size_t(length);
                }
                note_progress(shared, job.id);
            } else if (select_fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        const bool last = frame.p.last_frame;
        frames.push_back(std::move(frame));
        if (last) break;
        if (frames.size() >= 3) return failed(kBadFormat);  // three frames make every colour
    }

    // The page takes its size from the first frame; later frames of a three-pass scan fill
    // their own colour where they reach.
    const Frame& first = frames.front();
    const int width = first.p.pixels_per_line;
    const qint64 height = frame_rows(first);
    if (height <= 0) return failed(kNoImage);
    if (height > 0x7FFFFFFF / 4 / width) return failed(kNoMemory);
    if (job.image) {
        // A page of one frame of 8-bit colour or grey that needs no more work is handed over
        // in the rows it came in: the caller writes them out as the file's rows directly.
        QImage rows = rows_as_picture(frames, mode, int(height));
        if (!rows.isNull()) return {{}, width, int(height), {}, rows};
    }
    QImage image;
    if (job.image && job.memory) {
        if (const PageMemory memory = job.memory(std::size_t(width) * 4 * std::size_t(height)))
            image = picture_in(memory, width, int(height), qsizetype(width) * 4, QImage::Format_RGB32);
    }
    if (image.isNull()) image = QImage(width, int(height), QImage::Format_RGB32);
    if (image.isNull()) return failed(kNoMemory);
    prefer_large_pages(image.bits(), size_t(image.sizeInBytes()));
    std::vector<ScanFrame> drawn;
    for (const Frame& f : frames) drawn.push_back(scan_frame(f));
    draw_frames(drawn, mode.to_grey, mode.threshold, &image);
    if (job.image) return {{}, width, int(height), {}, image};
    PictureBytes page = encode_bmp24(image);
    return {page, width, int(height), {}, {}};
}

}  // namespace varudo
