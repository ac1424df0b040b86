#include "host/gui/lock_panes.h"

#include <QEvent>
#include <QLabel>
#include <QStatusBar>

#include "host/gui/string_table.h"

namespace vardek {

namespace {

constexpr int refreshMilliseconds = 500;

// As wide as its text and a little more, whether it shows the text or not.
QLabel* AddPane(QStatusBar& bar, const char* objectName, const QString& text) {
    auto* pane = new QLabel(text);
    pane->setObjectName(QString::fromUtf8(objectName));
    pane->setAlignment(Qt::AlignCenter);
    pane->setMinimumWidth(pane->sizeHint().width() + 8);
    pane->clear();
    bar.addPermanentWidget(pane);
    return pane;
}

}  // namespace

LockPanes::LockPanes(QStatusBar& bar, QWidget& keys) : QObject(&bar) {
    const auto pane = [&bar](const char* objectName, const char* text) {
        const QString shown = QString::fromUtf8(text);
        return Pane{AddPane(bar, objectName, shown), shown};
    };
    panes = {pane("capsLockPane", text::capsIndicator), pane("numLockPane", text::numIndicator),
             pane("scrollLockPane", text::scrollIndicator)};
    if (!reader.Read()) return;  // nothing to show but blanks
    Refresh();
    keys.installEventFilter(this);
    connect(&timer, &QTimer::timeout, this, &LockPanes::Refresh);
    timer.start(refreshMilliseconds);
}

void LockPanes::Show(const KeyboardLocks& locks) {
    const std::array<bool, 3> on = {locks.caps, locks.num, locks.scroll};
    for (std::size_t i = 0; i < panes.size(); ++i) panes[i].label->setText(on[i] ? panes[i].text : QString());
}

void LockPanes::Refresh() { Show(reader.Read().value_or(KeyboardLocks{})); }

// A lock key changes its LED on its press or on its release.
bool LockPanes::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) Refresh();
    return false;
}

}  // namespace vardek
