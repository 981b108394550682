#include "platform/text_number.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varudo {

namespace {

int skip_blanks(const QString& text) {
    int i = 0;
    while (i < text.size() &&
           (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n' || text[i] == u'\u3000'))
        ++i;
    return i;
}

bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

int text_to_int(const QString& text) {
    int i = skip_blanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 value = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > limit) value = limit;  // stays clamped for any number of further digits
    }
    if (negative) return int(-value);  // -limit is exactly INT_MIN
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

double text_to_real(const QString& text) {
    const int start = skip_blanks(text);
    int i = start;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    int digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        int j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            i = j;
        }
    }
    const QString number = text.mid(start, i - start);
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (ok) return value;
    // The form is valid, so the number is out of range: too large unless its exponent is
    // negative or its digits are all zero.
    const bool negative = number.startsWith(u'-');
    const qsizetype e = number.indexOf(u'e', 0, Qt::CaseInsensitive);
    const QString mantissa = number.left(e < 0 ? number.size() : e);
    const bool zero = !std::any_of(mantissa.begin(), mantissa.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (zero || (e >= 0 && number.mid(e + 1).startsWith(u'-'))) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
}

int truncate_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(std::trunc(value));
}

}  // namespace varudo
