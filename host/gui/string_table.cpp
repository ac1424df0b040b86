#include "host/gui/string_table.h"

#include <QAction>
#include <QString>

namespace vardek {

void ApplyCommandText(QAction& action, const char* promptAndTip) {
    const QString whole = QString::fromUtf8(promptAndTip);
    const qsizetype split = whole.indexOf(u'\n');
    action.setStatusTip(whole.left(split));
    action.setToolTip(split < 0 ? QString() : whole.mid(split + 1));
}

}  // namespace vardek
