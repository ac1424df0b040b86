#include "string_table.h"

#include <QAction>
#include <QString>

void ApplyCommandText(QAction& action, const char* promptAndTip) {
    const QString whole = QString::fromUtf8(promptAndTip);
    const qsizetype split = whole.indexOf(u'\n');
    action.setStatusTip(whole.left(split));
    action.setToolTip(split < 0 ? QString() : whole.mid(split + 1));
}
