#pragma once
// Numbers read from texts (settings values, input boxes, edit boxes), the way the program
// converts everywhere: leading blanks skipped, the leading number taken and the rest ignored,
// an empty or non-numeric text gives 0, and a number beyond the 32-bit range is clamped.
#include <QString>

namespace varudo {

int text_to_int(const QString& text);
// The leading real number of the text (digits, an optional fraction and exponent); 0 when none.
double text_to_real(const QString& text);
// A real truncated toward zero and clamped into the 32-bit range (NaN gives 0).
int truncate_to_int(double value);

}  // namespace varudo
