// File > Recent Images: the last eight images opened, newest first, kept in
// the settings so that they outlast the run and are shared by every vardek
// window the user has open.
#pragma once

#include <QObject>
#include <QStringList>

class QMenu;
class QWidget;

namespace vardek {

class RecentImages : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 8;

    explicit RecentImages(QWidget& parent);

    QMenu* menu() const { return menu_; }
    // Puts `path` first, once; the oldest beyond eight drops out.
    void Add(const QString& path);
    // Newest first, as the settings hold them now.
    QStringList Paths() const;

signals:
    void chosen(const QString& path);

private:
    void Rebuild();

    QMenu* menu_;
};

}  // namespace vardek
