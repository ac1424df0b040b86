#include "host/gui/pins_pane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/machine_state.h"
#include "core/pins.h"
#include "host/gui/table_cells.h"

namespace vardek {

namespace {

constexpr double mostVolts = 5.0;
constexpr int slidersStepsPerVolt = 100;  // the slider moves by 0.01 V

bool OnThePart() { return machine.model != MachineModel::Designed; }

QString VoltsText(double volts) { return QString::number(volts, 'f', 2); }

QString DriveText(const PinView& pin) {
    if (pin.volts) return VoltsText(*pin.volts) + QStringLiteral(" V");
    switch (pin.drive) {
    case OutsideDrive::Low:
        return QStringLiteral("0");
    case OutsideDrive::High:
        return QStringLiteral("1");
    case OutsideDrive::None:
        break;
    }
    return QStringLiteral("none");
}

QString ReadsText(const PinView& pin) {
    return pin.floating ? QStringLiteral("1, floating") : QString(pin.level ? u'1' : u'0');
}

OutsideDrive NextDrive(const PinView& pin) {
    if (pin.volts) return OutsideDrive::None;
    switch (pin.drive) {
    case OutsideDrive::None:
        return OutsideDrive::Low;
    case OutsideDrive::Low:
        return OutsideDrive::High;
    case OutsideDrive::High:
        break;
    }
    return OutsideDrive::None;
}

// The analog input a pin is, AIN0 for P1.0 and AIN1 for P1.1.
std::optional<unsigned> AnalogIndex(PortPin pin) {
    if (pin.port == 1 && pin.bit < 2) return pin.bit;
    return std::nullopt;
}

}  // namespace

PinsPane::PinsPane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent),
      designedNote_(new QLabel(
          QStringLiteral("The pins are the AT89C2051's: on the designed machine nothing drives them from outside."),
          this)),
      table_(Table({QStringLiteral("Pin"), QStringLiteral("Function"), QStringLiteral("Latch"),
                    QStringLiteral("Outside"), QStringLiteral("Reads"), QStringLiteral("Volts")},
                   this)) {
    setObjectName(QStringLiteral("pinsPane"));
    designedNote_->setWordWrap(true);
    designedNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setToolTip(QStringLiteral("Click a pin's Outside cell to drive it: none, 0, 1, none again"));
    QVBoxLayout* layout = PlainColumn(this);
    layout->addWidget(designedNote_);
    layout->addWidget(table_);
    const std::vector<PinView> pins = ViewPins();
    table_->setRowCount(static_cast<int>(pins.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const PortPin pin = pins[static_cast<std::size_t>(row)].pin;
        if (const auto index = AnalogIndex(pin)) table_->setCellWidget(row, voltsColumn, VoltsEditor(*index));
    }
    // Columns as wide as the widest texts they take, the dock as wide as they.
    FillRow(*table_, 0, {QStringLiteral("P1.0"), QStringLiteral("AIN0"), {}, QStringLiteral("5.00 V"),
                         QStringLiteral("1, floating")});
    table_->resizeColumnsToContents();
    table_->setColumnWidth(voltsColumn, voltsTyped_[0]->parentWidget()->sizeHint().width());
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == driveColumn) ToggleDrive(row);
    });
}

// A field to type the level in and a slider to drag it, 0.00 to 5.00 V.
QWidget* PinsPane::VoltsEditor(unsigned index) {
    auto* editor = new QWidget;
    auto* row = new QHBoxLayout(editor);
    row->setContentsMargins(0, 0, 0, 0);
    auto* typed = new QLineEdit(editor);
    typed->setObjectName(QStringLiteral("voltsTyped%1").arg(index));
    typed->setPlaceholderText(QStringLiteral("volts"));
    typed->setToolTip(QStringLiteral("A level from 0.00 to 5.00 V on AIN%1; Enter sets it").arg(index));
    typed->setMaximumWidth(typed->fontMetrics().horizontalAdvance(QStringLiteral("0.000 V")) + 12);
    auto* dragged = new QSlider(Qt::Horizontal, editor);
    dragged->setRange(0, static_cast<int>(mostVolts * slidersStepsPerVolt));
    dragged->setToolTip(typed->toolTip());
    row->addWidget(typed);
    row->addWidget(dragged, 1);
    connect(typed, &QLineEdit::returnPressed, this, [this, index] { SetVolts(index, voltsTyped_[index]->text()); });
    connect(dragged, &QSlider::valueChanged, this, [this, index](int steps) {
        SetAnalogInput(index, static_cast<double>(steps) / slidersStepsPerVolt);
        emit changed();
    });
    voltsTyped_[index] = typed;
    voltsDragged_[index] = dragged;
    return editor;
}

void PinsPane::ToggleDrive(int row) {
    const std::vector<PinView> pins = ViewPins();
    if (!OnThePart() || row < 0 || row >= static_cast<int>(pins.size())) return;
    const PinView& pin = pins[static_cast<std::size_t>(row)];
    if (const auto index = AnalogIndex(pin.pin); index && pin.volts) SetAnalogInput(*index, std::nullopt);
    DrivePin(pin.pin, NextDrive(pin));
    emit changed();
}

bool PinsPane::SetVolts(unsigned index, const QString& typed) {
    bool number = false;
    const QString text = typed.trimmed().remove(QRegularExpression(QStringLiteral("\\s*[vV]$")));
    const double volts = text.toDouble(&number);
    if (!number || !std::isfinite(volts) || volts < 0 || volts > mostVolts) {
        emit message(QStringLiteral("'%1' is no level for AIN%2: give 0.00 to 5.00 V.").arg(typed).arg(index));
        return false;
    }
    SetAnalogInput(index, volts);
    emit changed();
    return true;
}

void PinsPane::Refresh(bool) {
    const bool part = OnThePart();
    designedNote_->setVisible(!part);
    table_->setVisible(part);
    if (!part) return;
    const std::vector<PinView> pins = ViewPins();
    bool changed = false;
    for (int row = 0; row < static_cast<int>(pins.size()) && row < table_->rowCount(); ++row) {
        const PinView& pin = pins[static_cast<std::size_t>(row)];
        changed = FillRow(*table_, row,
                          {QString::fromStdString(PinName(pin.pin)), QString::fromLatin1(PinFunction(pin.pin)),
                           QString(pin.latch ? u'1' : u'0'), DriveText(pin), ReadsText(pin)}) ||
                  changed;
        if (const auto index = AnalogIndex(pin.pin)) ShowVolts(*index, pin.volts);
    }
    if (changed) table_->resizeColumnsToContents();
}

QSize PinsPane::sizeHint() const {
    const int width = table_->horizontalHeader()->length() + table_->verticalScrollBar()->sizeHint().width() +
                      2 * table_->frameWidth() + 8;
    return {width, QWidget::sizeHint().height()};
}

// The level set, in the field unless it is being typed in, and on the slider.
void PinsPane::ShowVolts(unsigned index, std::optional<double> volts) {
    QLineEdit& typed = *voltsTyped_[index];
    const QString text = volts ? VoltsText(*volts) : QString();
    if (!typed.hasFocus() && typed.text() != text) typed.setText(text);
    QSlider& dragged = *voltsDragged_[index];
    const int steps = volts ? static_cast<int>(std::lround(*volts * slidersStepsPerVolt)) : 0;
    if (dragged.value() != steps && !dragged.isSliderDown()) {
        const QSignalBlocker quiet(dragged);
        dragged.setValue(steps);
    }
}

}  // namespace vardek
