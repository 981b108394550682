#include "gbk.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace varudo {

namespace {

// The code page's single-byte euro sign. GB18030 has no single byte 0x80 and writes the
// euro as A2 E3, so both directions treat it apart to keep the code page's byte.
constexpr unsigned char kEuroByte = 0x80;
constexpr char32_t kEuro = 0x20AC;
constexpr char32_t kReplacement = 0xFFFD;

// One conversion descriptor per direction and thread, opened on first use and reset
// before every conversion, so that a file of many short lines costs no reopening.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    // Converts as far as it can; `in` and `out` move past what was converted.
    // Returns 0 when everything was converted, else errno (EILSEQ, EINVAL, E2BIG).
    int run(const char*& in, size_t& in_left, char*& out, size_t& out_left) {
        char* src = const_cast<char*>(in);
        const size_t r = iconv(cd_, &src, &in_left, &out, &out_left);
        const int error = r == size_t(-1) ? errno : 0;
        in = src;
        return error;
    }

private:
    iconv_t cd_;
};

Converter& encoder() {
    thread_local Converter c("GB18030", "UTF-32LE");
    return c;
}

Converter& decoder() {
    thread_local Converter c("UTF-32LE", "GB18030");
    return c;
}

void put_utf32le(std::vector<char>& out, char32_t c) {
    out.push_back(char(c & 0xFF));
    out.push_back(char((c >> 8) & 0xFF));
    out.push_back(char((c >> 16) & 0xFF));
    out.push_back(char((c >> 24) & 0xFF));
}

char32_t get_utf32le(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return char32_t(u[0]) | (char32_t(u[1]) << 8) | (char32_t(u[2]) << 16) | (char32_t(u[3]) << 24);
}

// The GB18030 bytes of the replacement character, for a character no table holds.
const QByteArray& replacement_bytes() {
    static const QByteArray bytes("\x84\x31\xA4\x37", 4);
    return bytes;
}

// Encodes one run of code points that holds no euro sign.
void encode_run(const std::vector<char>& utf32, QByteArray& out) {
    if (utf32.empty()) return;
    Converter& cd = encoder();
    if (!cd.ok()) {
        for (size_t i = 0; i < utf32.size(); i += 4) {
            const char32_t c = get_utf32le(utf32.data() + i);
            out.append(c < 0x80 ? QByteArray(1, char(c)) : replacement_bytes());
        }
        return;
    }
    cd.reset();
    // GB18030 takes at most four bytes per character (the replacement too), so the run's
    // UTF-32 length is room enough.
    const qsizetype start = out.size();
    out.resize(start + qsizetype(utf32.size()));
    const char* in = utf32.data();
    size_t in_left = utf32.size();
    char* dst = out.data() + start;
    size_t out_left = utf32.size();
    while (in_left >= 4) {
        const int error = cd.run(in, in_left, dst, out_left);
        if (error == 0 || error == E2BIG || out_left < 4) break;
        // A character without a GB18030 code (a few private-use ones): the replacement.
        in += 4;
        in_left -= 4;
        for (const char b : replacement_bytes()) *dst++ = b;
        out_left -= 4;
        cd.reset();
    }
    out.resize(dst - out.data());
}

}  // namespace

QByteArray to_gbk(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    std::vector<char> run;
    run.reserve(size_t(text.size()) * 4);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = kReplacement;  // half of a pair: no character at all
        }
        if (c == kEuro) {
            encode_run(run, out);
            run.clear();
            out.append(char(kEuroByte));
        } else {
            put_utf32le(run, c);
        }
    }
    encode_run(run, out);
    return out;
}

QString from_gbk(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QString();
    Converter& cd = decoder();
    std::vector<char32_t> chars;
    chars.reserve(size_t(bytes.size()));
    if (!cd.ok()) {
        for (const char b : bytes) chars.push_back(uchar(b) < 0x80 ? char32_t(uchar(b)) : kReplacement);
        return QString::fromUcs4(chars.data(), qsizetype(chars.size()));
    }
    cd.reset();
    // Every input byte gives at most one character.
    std::vector<char> buffer(size_t(bytes.size()) * 4 + 8);
    const char* in = bytes.constData();
    size_t in_left = size_t(bytes.size());
    while (in_left > 0) {
        char* dst = buffer.data();
        size_t out_left = buffer.size();
        const int error = cd.run(in, in_left, dst, out_left);
        for (const char* p = buffer.data(); p + 4 <= dst; p += 4) chars.push_back(get_utf32le(p));
        if (error == 0) break;
        if (error == E2BIG) continue;
        // Not a character (EILSEQ) or cut off at the end (EINVAL): one replacement for the
        // first byte, then carry on with the next byte.
        chars.push_back(uchar(*in) == kEuroByte ? kEuro : kReplacement);
        ++in;
        --in_left;
        cd.reset();
    }
    return QString::fromUcs4(chars.data(), qsizetype(chars.size()));
}

}  // namespace varudo
