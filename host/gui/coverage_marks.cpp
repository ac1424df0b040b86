#include "host/gui/coverage_marks.h"

#include "host/text/count_text.h"

namespace vardek::coverage_marks {

QString RanText(std::uint64_t times) {
    if (times == 0) return QStringLiteral("never ran");
    if (times == 1) return QStringLiteral("ran 1 time");
    return QStringLiteral("ran %1 times").arg(QString::fromStdString(CountText(times)));
}

}  // namespace vardek::coverage_marks
