// The About box: icon, version line, ownership line and OK.
#pragma once

#include <QDialog>

namespace vardek {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace vardek
