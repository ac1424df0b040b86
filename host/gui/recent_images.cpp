#include "host/gui/recent_images.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "host/gui/stored_settings.h"

namespace vardek {

namespace {

const QString settingsKey = QStringLiteral("recentImages");

// The path as the menu shows it: the home folder as "~", and every "&"
// doubled so that none is taken for a mnemonic.
QString MenuText(int number, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    const QString home = QDir::homePath();
    if (shown.startsWith(home + QLatin1Char('/'))) shown = QLatin1Char('~') + shown.mid(home.size());
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QStringLiteral("&%1 %2").arg(number).arg(shown);
}

}  // namespace

RecentImages::RecentImages(QWidget& parent)
    : QObject(&parent), menu_(new QMenu(QStringLiteral("Recent &Images"), &parent)) {
    menu_->setObjectName(QStringLiteral("recentImagesMenu"));
    // Another window may have opened an image meanwhile.
    connect(menu_, &QMenu::aboutToShow, this, &RecentImages::Rebuild);
    Rebuild();
}

// A settings file edited by hand may hold anything: empty entries are
// dropped and only the first eight are read.
QStringList RecentImages::Paths() const {
    QStringList paths;
    for (const QString& path : stored_settings::Read().value(settingsKey).toStringList()) {
        if (!path.isEmpty() && !paths.contains(path)) paths << path;
        if (paths.size() == capacity) break;
    }
    return paths;
}

void RecentImages::Add(const QString& path) {
    QStringList paths = Paths();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    stored_settings::Store({{settingsKey, paths.mid(0, capacity)}});
    Rebuild();
}

// The old items go later: one of them may be the item being triggered.
void RecentImages::Rebuild() {
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    const QStringList paths = Paths();
    for (int i = 0; i < paths.size(); ++i) {
        auto* item = new QAction(MenuText(i + 1, paths[i]), menu_);
        menu_->addAction(item);
        item->setStatusTip(paths[i]);
        connect(item, &QAction::triggered, this, [this, path = paths[i]] { emit chosen(path); });
    }
    menu_->menuAction()->setEnabled(!paths.isEmpty());
}

}  // namespace vardek
