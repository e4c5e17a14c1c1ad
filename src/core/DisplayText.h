#pragma once
// Text that may come from outside the program (a deep link, a server reply, a file name) is made safe to
// show before it reaches an alert or a notice: control and direction-override characters are removed
// (line breaks stay), and an overlong text is cut with an ellipsis.
#include <QString>

namespace DisplayText {

constexpr int defaultMaxLength = 400;

QString safe(const QString& text, int maxLength = defaultMaxLength);

} // namespace DisplayText
