/*
 * Turns numbers into label text: a value that is not finite goes to the runtime's own text form,
 * any other loses its sign, is reduced to plain digits, grouped, and given its minus back.
 */
#include "frameworks/utils/FormattingUtil.h"

#include "frameworks/core/Context.h"

#include <cmath>

#include "frameworks/utils/ClassUtil.h"
#include "frameworks/utils/Formatter.h"
#include "runtime/core/Value.h"

namespace fw {

TP_REGISTER_CLASS(fw::FormattingUtil);

FormattingUtil& FormattingUtil::instance() { return Context::current().get<FormattingUtil>(); }

std::string FormattingUtil::intWithComma(double value) const {
    if (!std::isfinite(value)) return rt::Value(value).toText();
    const double whole = std::trunc(value);
    const std::string digits = Formatter::plainText(std::fabs(whole));
    // The sign is tested after the cut, so -0.5 becomes a negative zero, which is not below 0, and
    // gets no minus.
    return (whole < 0 ? "-" : "") + Formatter::groupThousands(digits, ',');
}

std::string FormattingUtil::numberWithComma(double value) const {
    if (!std::isfinite(value)) return rt::Value(value).toText();
    // The decimal digit is taken from the number's shortest text, so that 2.3 reads as
    // "2.3" although its double lies just below.
    const std::string text = Formatter::plainText(std::fabs(value));
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    // The digit is cut off, not rounded: "0.97" gives 9. A text without a point gets 0.
    const char digit = dot == std::string::npos ? '0' : text[dot + 1];
    return (value < 0 ? "-" : "") + Formatter::groupThousands(whole, ',') + "." + digit;
}

}  // namespace fw
