#include "host/gui/memory_map_pane.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace vardek {

namespace {

QColor ColourOf(RamUse use) {
    switch (use) {
    case RamUse::Free: return Qt::white;
    case RamUse::RegisterBank: return QColor(0x9e, 0xc5, 0xe8);
    case RamUse::BitRegisters: return QColor(0xc9, 0xb3, 0xe6);
    case RamUse::Data: return QColor(0x8f, 0xd1, 0x9e);
    case RamUse::Bits: return QColor(0xe6, 0xb3, 0xd8);
    case RamUse::Overlay: return QColor(0xb8, 0xe0, 0x8f);
    case RamUse::Idata: return QColor(0x8f, 0xd1, 0xc8);
    case RamUse::Stack: return QColor(0xf2, 0xc1, 0x7c);
    case RamUse::Absolute: return QColor(0xcc, 0xcc, 0x88);
    }
    return Qt::white;
}

QString Grouped(unsigned value) { return QLocale(QLocale::English).toString(value); }

// Each use in the RAM summary, with its colour's square before its name and count.
QString LegendEntry(RamUse use, unsigned bytes) {
    return QStringLiteral("<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;</span>&nbsp;%2 %3")
        .arg(ColourOf(use).name(), QString::fromUtf8(RamUseName(use)))
        .arg(bytes);
}

}  // namespace

// The internal RAM, 16 bytes a row, each byte coloured by its use, SP marked.
class RamGrid : public QWidget {
public:
    explicit RamGrid(QWidget* parent) : QWidget(parent) { setMinimumHeight(8 * 14); }
    void Show(const std::optional<MemoryMap>& map, unsigned ramTop, std::optional<std::uint8_t> sp) {
        map_ = map;
        ramTop_ = ramTop;
        sp_ = sp;
        update();
    }
    QSize sizeHint() const override { return {16 * 22, 8 * 16}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int rows = static_cast<int>(ramTop_ + 1) / 16;
        const double w = width() / 16.0;
        const double h = height() / static_cast<double>(std::max(rows, 1));
        for (unsigned address = 0; address <= ramTop_; ++address) {
            const QRectF cell((address % 16) * w, (address / 16) * h, w - 1, h - 1);
            painter.fillRect(cell, map_ ? ColourOf(map_->ram[address]) : palette().window().color());
            painter.setPen(palette().mid().color());
            painter.drawRect(cell);
            if (sp_ && address <= *sp_ && map_ && map_->ram[address] == RamUse::Stack)
                painter.fillRect(cell.adjusted(0, h / 2, 0, 0), QColor(0xd9, 0x6c, 0x1e));
        }
    }

private:
    std::optional<MemoryMap> map_;
    unsigned ramTop_ = 0x7F;
    std::optional<std::uint8_t> sp_;
};

MemoryMapPane::MemoryMapPane(QWidget* parent)
    : QWidget(parent),
      summary_(new QLabel(this)),
      legend_(new QLabel(this)),
      stack_(new QLabel(this)),
      code_(new QLabel(this)),
      grid_(new RamGrid(this)),
      functions_(new QTableWidget(0, 3, this)) {
    auto* layout = new QVBoxLayout(this);
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);
    layout->addWidget(grid_);
    legend_->setWordWrap(true);
    legend_->setTextFormat(Qt::RichText);
    layout->addWidget(legend_);
    layout->addWidget(stack_);
    layout->addWidget(code_);
    functions_->setHorizontalHeaderLabels({tr("Function"), tr("Address"), tr("Bytes")});
    functions_->verticalHeader()->hide();
    functions_->horizontalHeader()->setStretchLastSection(true);
    functions_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(functions_, 1);
    ShowMap(std::nullopt, tr("No image has run yet."), 0x7F);
}

void MemoryMapPane::ShowMap(const std::optional<MemoryMap>& map, const QString& problem, unsigned ramTop) {
    map_ = map;
    ramTop_ = ramTop;
    functions_->setRowCount(0);
    if (!map_) {
        summary_->setText(problem);
        legend_->clear();
        code_->clear();
        stack_->clear();
        grid_->Show(std::nullopt, ramTop_, sp_);
        return;
    }
    QStringList uses;
    QStringList legend;
    for (RamUse use : {RamUse::RegisterBank, RamUse::Bits, RamUse::Data, RamUse::Overlay, RamUse::Idata,
                       RamUse::Absolute, RamUse::Stack, RamUse::Free}) {
        unsigned bytes = 0;
        for (unsigned address = 0; address <= ramTop_; ++address) bytes += map_->ram[address] == use ? 1 : 0;
        if (bytes > 0) uses << QStringLiteral("%1 %2").arg(QString::fromUtf8(RamUseName(use))).arg(bytes);
        if (bytes > 0) legend << LegendEntry(use, bytes);
    }
    summary_->setText(tr("Internal RAM, %1 bytes: %2").arg(ramTop_ + 1).arg(uses.join(QStringLiteral(", "))));
    legend_->setText(legend.join(QStringLiteral("&nbsp;&nbsp; ")));
    if (map_->codeBytes && map_->codeRoom && *map_->codeRoom > 0) {
        code_->setText(tr("Code: %1 of %2 bytes (%3 %)")
                           .arg(Grouped(*map_->codeBytes), Grouped(*map_->codeRoom))
                           .arg(100.0 * *map_->codeBytes / *map_->codeRoom, 0, 'f', 1));
    } else {
        code_->setText(tr("Code: the summary does not say."));
    }
    for (const CodeFunction& function : map_->functions) {
        const int row = functions_->rowCount();
        functions_->insertRow(row);
        functions_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(function.name)));
        functions_->setItem(row, 1, new QTableWidgetItem(QStringLiteral("0x%1").arg(function.address, 4, 16, QLatin1Char('0'))));
        functions_->setItem(row, 2, new QTableWidgetItem(Grouped(function.bytes)));
    }
    UpdateStackText();
}

void MemoryMapPane::ShowStackPointer(std::uint8_t sp, std::uint8_t deepest) {
    if (sp_ == sp && deepest_ == deepest) return;
    sp_ = sp;
    deepest_ = deepest;
    UpdateStackText();
}

void MemoryMapPane::UpdateStackText() {
    grid_->Show(map_, ramTop_, sp_);
    if (!map_) return;
    QString text = tr("Stack from 0x%1, %2 bytes").arg(map_->stackStart, 2, 16, QLatin1Char('0')).arg(map_->stackBytes);
    if (sp_) {
        const int left = static_cast<int>(ramTop_) - deepest_;
        text += tr("; SP 0x%1, deepest 0x%2 since reset").arg(*sp_, 2, 16, QLatin1Char('0')).arg(deepest_, 2, 16, QLatin1Char('0'));
        text += left >= 0 ? tr(", %1 bytes left to the top of RAM").arg(left) : tr(", past the top of RAM");
    }
    stack_->setText(text);
}

QString MemoryMapPane::SummaryText() const { return summary_->text() + QLatin1Char('\n') + code_->text(); }
QString MemoryMapPane::StackText() const { return stack_->text(); }
int MemoryMapPane::FunctionRows() const { return functions_->rowCount(); }

}  // namespace vardek
