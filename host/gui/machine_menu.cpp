/*
 * Fills the menu with three groups of choices and turns a pick into a change of the running
 * machine. A model goes through the debug session, which starts the image again; a crystal or a
 * bell pin goes straight to the run. After a pick the checks are set again from the run's setup,
 * so that they show what the machine has and not what was clicked. Signals carry the change to the
 * rest of the window; a refused or unchanged model sends none.
 */
#include "host/gui/machine_menu.h"

#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>

#include "core/machine.h"
#include "host/gui/string_table.h"
#include "host/run/live_debug_session.h"
#include "host/run/machine_run.h"

namespace vardek {

namespace {

// `hz` is both what the run is given and what ShowSetup compares with the setup's crystal, so a
// frequency that is not in the table leaves every crystal unchecked.
struct CrystalChoice {
    const char* text;
    std::uint32_t hz;
};
constexpr CrystalChoice crystalChoices[] = {
    {"Crystal &12 MHz", 12'000'000},
    {"Crystal 11.0&592 MHz", 11'059'200},
    {"Crystal &24 MHz", 24'000'000},
};

// A QActionGroup is exclusive by default, so checking one action unchecks the one checked before
// it. The menu owns the action.
QAction* AddChoice(QMenu& menu, QActionGroup& group, const QString& text, const char* statusTip) {
    QAction* action = menu.addAction(text);
    action->setCheckable(true);
    action->setStatusTip(QString::fromUtf8(statusTip));
    group.addAction(action);
    return action;
}

}  // namespace

// As a child of the menu this object is deleted with it. ShowSetup at the end reads the run's
// setup, so the machine must have one by then.
MachineMenu::MachineMenu(QMenu& menu, MachineRun& run, LiveDebugSession& session, QWidget& dialogParent)
    : QObject(&menu), run_(run), session_(session), dialogParent_(dialogParent) {
    auto* models = new QActionGroup(this);
    designedAction_ = AddChoice(menu, *models, QStringLiteral("&Designed Machine"),
                                "Run on the designed machine: one step per instruction, no interrupts; resets");
    partAction_ = AddChoice(menu, *models, QStringLiteral("&AT89C2051"),
                            "Run on the AT89C2051: machine cycles of its crystal, interrupts; resets");
    // `triggered` comes from a pick and not from setChecked, so ShowSetup can move the checks
    // without starting another change.
    connect(designedAction_, &QAction::triggered, this, [this] { ChooseModel(MachineModel::Designed); });
    connect(partAction_, &QAction::triggered, this, [this] { ChooseModel(MachineModel::At89c2051); });

    menu.addSeparator();
    crystals_ = new QActionGroup(this);
    for (const CrystalChoice& choice : crystalChoices) {
        QAction* action = AddChoice(menu, *crystals_, QString::fromUtf8(choice.text),
                                    "The AT89C2051's crystal; the firmware runs on");
        action->setData(choice.hz);
        connect(action, &QAction::triggered, this, [this, hz = choice.hz] { ChooseCrystal(hz); });
    }

    menu.addSeparator();
    auto* pins = new QActionGroup(this);
    p17Action_ = AddChoice(menu, *pins, QStringLiteral("Bell Button on P1.&7"), "Keys pull P1.7 low");
    p32Action_ = AddChoice(menu, *pins, QStringLiteral("Bell Button on P3.&2 (INT0)"),
                           "Keys pull P3.2, the external interrupt 0 pin, low");
    rstAction_ =
        AddChoice(menu, *pins, QStringLiteral("Bell Button on &RST"),
                  "Keys hold the AT89C2051's reset pin; letting go starts the firmware again with its RAM kept");
    connect(p17Action_, &QAction::triggered, this, [this] { ChoosePin(BellPin::P1_7); });
    connect(p32Action_, &QAction::triggered, this, [this] { ChoosePin(BellPin::P3_2); });
    connect(rstAction_, &QAction::triggered, this, [this] { ChoosePin(BellPin::Rst); });
    ShowSetup();
}

// A model the image does not fit is refused, and the machine runs on as it
// was. The debugger restarts with the machine, so that its step count and
// stop begin at the reset. The designed machine has no reset pin: a button
// on it moves to P1.7.
void MachineMenu::ChooseModel(MachineModel model) {
    MachineSetup setup = run_.setup();
    // Picking the model that already runs must not reset it.
    if (setup.model != model) {
        const FirmwareImage& image = session_.debugger().Image();
        if (const std::string refusal = ImageRefusal(image.bytes.size(), model); !refusal.empty()) {
            QMessageBox::warning(&dialogParent_, QString::fromUtf8(text::appName), QString::fromStdString(refusal));
        } else {
            setup.model = model;
            if (model == MachineModel::Designed && setup.button == BellPin::Rst) setup.button = BellPin::P1_7;
            session_.Start(image, setup);
            emit setupChanged();
        }
    }
    // Qt has checked the clicked action by now; after a refusal this puts the check back on the
    // running model.
    ShowSetup();
}

void MachineMenu::ChooseCrystal(std::uint32_t crystalHz) {
    run_.ChangeCrystal(crystalHz);
    ShowSetup();
    // The same signal as for a new model: its receivers cannot tell the two apart, so the logic
    // dock's history begins afresh here too.
    emit setupChanged();
}

void MachineMenu::ChoosePin(BellPin pin) {
    run_.ChangeBellPin(pin);
    ShowSetup();
    emit bellPinChanged();
}

void MachineMenu::ShowSetup() {
    const MachineSetup& setup = run_.setup();
    const bool part = setup.model == MachineModel::At89c2051;
    (part ? partAction_ : designedAction_)->setChecked(true);
    // On the designed machine the crystals are greyed but one keeps its check, since the setup
    // carries the crystal along for a later switch to the part.
    for (QAction* crystal : crystals_->actions()) {
        crystal->setEnabled(part);
        crystal->setChecked(crystal->data().toUInt() == setup.crystalHz);
    }
    rstAction_->setEnabled(part);
    QAction* const button = setup.button == BellPin::P1_7   ? p17Action_
                            : setup.button == BellPin::P3_2 ? p32Action_
                                                            : rstAction_;
    button->setChecked(true);
}

MachinePane::MachinePane(const MachineRun& run, QWidget* parent) : QLabel(parent), run_(run) {
    setObjectName(QStringLiteral("machinePane"));
    Refresh();
}

// The pane does not watch the run; whoever changes the setup has to have this called.
void MachinePane::Refresh() { setText(QString::fromStdString(MachineDescription(run_.setup()))); }

}  // namespace vardek
