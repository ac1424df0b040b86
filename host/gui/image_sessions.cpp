#include "host/gui/image_sessions.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>

#include "host/gui/stored_settings.h"

namespace vardek {

namespace image_sessions {

namespace {

namespace fs = std::filesystem;

const QString settingsKey = QStringLiteral("imageSessions");

// The same image however it was named on the way in.
QString Key(const fs::path& image) {
    std::error_code ignored;  // a path that cannot be made absolute stays as given
    fs::path absolute = fs::absolute(image, ignored);
    if (absolute.empty()) absolute = image;
    return QString::fromStdString(absolute.lexically_normal().string());
}

QString KindName(Breakpoint::Kind kind) {
    switch (kind) {
        case Breakpoint::Kind::Code: return QStringLiteral("code");
        case Breakpoint::Kind::Source: return QStringLiteral("source");
        case Breakpoint::Kind::Watch: return QStringLiteral("watch");
    }
    return {};
}

struct ButtonName {
    BellPin pin;
    const char* name;
};
constexpr ButtonName buttonNames[] = {{BellPin::P1_7, "p1.7"}, {BellPin::P3_2, "p3.2"}, {BellPin::Rst, "rst"}};

QString StoredButton(BellPin pin) {
    for (const ButtonName& button : buttonNames)
        if (button.pin == pin) return QString::fromLatin1(button.name);
    return {};
}

// A session stored before the button was remembered has it on P1.7; the
// designed machine has no reset pin.
std::optional<BellPin> RecalledButton(const QVariant& stored, MachineModel model) {
    if (!stored.isValid()) return BellPin::P1_7;
    for (const ButtonName& button : buttonNames) {
        if (stored.toString() != QString::fromLatin1(button.name)) continue;
        if (button.pin == BellPin::Rst && model != MachineModel::At89c2051) return std::nullopt;
        return button.pin;
    }
    return std::nullopt;
}

QVariantMap Stored(const Breakpoint& breakpoint) {
    QVariantMap stored{{QStringLiteral("kind"), KindName(breakpoint.kind)},
                       {QStringLiteral("enabled"), breakpoint.enabled}};
    switch (breakpoint.kind) {
        case Breakpoint::Kind::Code: stored.insert(QStringLiteral("address"), breakpoint.addresses.front()); break;
        case Breakpoint::Kind::Source:
            stored.insert(QStringLiteral("file"), QString::fromStdString(breakpoint.file));
            stored.insert(QStringLiteral("line"), breakpoint.requestedLine);
            break;
        case Breakpoint::Kind::Watch: stored.insert(QStringLiteral("address"), breakpoint.dataAddress); break;
    }
    return stored;
}

// A number the settings hold, if it is one from `low` to `high`.
std::optional<std::uint32_t> NumberIn(const QVariant& value, std::uint32_t low, std::uint32_t high) {
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    if (!ok || number < low || number > high) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

std::optional<Breakpoint> Recalled(const QVariantMap& stored) {
    const QString kind = stored.value(QStringLiteral("kind")).toString();
    std::optional<Breakpoint> breakpoint;
    if (kind == KindName(Breakpoint::Kind::Code)) {
        if (auto address = NumberIn(stored.value(QStringLiteral("address")), 0, 0xFFFF)) {
            breakpoint = Breakpoint::AtCode(static_cast<std::uint16_t>(*address));
        }
    } else if (kind == KindName(Breakpoint::Kind::Source)) {
        const QString file = stored.value(QStringLiteral("file")).toString();
        const auto line = NumberIn(stored.value(QStringLiteral("line")), 1, 0xFFFFFFFF);
        if (!file.isEmpty() && line) breakpoint = Breakpoint::AtLine(file.toStdString(), *line);
    } else if (kind == KindName(Breakpoint::Kind::Watch)) {
        if (auto address = NumberIn(stored.value(QStringLiteral("address")), 0, 0xFF)) {
            breakpoint = Breakpoint::Watching(static_cast<std::uint8_t>(*address));
        }
    }
    if (breakpoint) breakpoint->enabled = stored.value(QStringLiteral("enabled"), true).toBool();
    return breakpoint;
}

std::optional<Session> RecalledSession(const QVariantMap& stored) {
    Session session;
    const QString model = stored.value(QStringLiteral("model")).toString();
    if (model == QStringLiteral("at89c2051")) {
        session.model = MachineModel::At89c2051;
    } else if (model != QStringLiteral("designed")) {
        return std::nullopt;
    }
    const auto crystal = NumberIn(stored.value(QStringLiteral("crystalHz")), minCrystalHz, maxCrystalHz);
    if (!crystal) return std::nullopt;
    session.crystalHz = *crystal;
    const auto button = RecalledButton(stored.value(QStringLiteral("button")), session.model);
    if (!button) return std::nullopt;
    session.button = *button;
    const QVariantList breakpoints = stored.value(QStringLiteral("breakpoints")).toList();
    for (const QVariant& breakpoint : breakpoints.mid(0, static_cast<qsizetype>(maxBreakpoints))) {
        if (auto recalled = Recalled(breakpoint.toMap())) session.breakpoints.push_back(*recalled);
    }
    return session;
}

QVariantList StoredSessions() { return stored_settings::Read().value(settingsKey).toList(); }

}  // namespace

void Remember(const fs::path& image, const Debugger& debugger, const MachineSetup& setup) {
    if (image.empty()) return;
    const QString key = Key(image);
    QVariantList breakpoints;
    for (const Breakpoint& breakpoint : debugger.Breakpoints()) {
        if (breakpoints.size() == static_cast<qsizetype>(maxBreakpoints)) break;
        breakpoints.append(Stored(breakpoint));
    }
    QVariantList sessions{
        QVariantMap{{QStringLiteral("image"), key},
                    {QStringLiteral("model"),
                     setup.model == MachineModel::At89c2051 ? QStringLiteral("at89c2051") : QStringLiteral("designed")},
                    {QStringLiteral("crystalHz"), setup.crystalHz},
                    {QStringLiteral("button"), StoredButton(setup.button)},
                    {QStringLiteral("breakpoints"), breakpoints}}};
    for (const QVariant& older : StoredSessions()) {
        if (sessions.size() == capacity) break;
        if (older.toMap().value(QStringLiteral("image")).toString() != key) sessions.append(older);
    }
    stored_settings::Store({{settingsKey, sessions}});
}

std::optional<Session> Recall(const fs::path& image) {
    if (image.empty()) return std::nullopt;
    const QString key = Key(image);
    for (const QVariant& stored : StoredSessions()) {
        const QVariantMap session = stored.toMap();
        if (session.value(QStringLiteral("image")).toString() == key) return RecalledSession(session);
    }
    return std::nullopt;
}

std::vector<std::string> RestoreBreakpoints(Debugger& debugger, const Session& session) {
    std::vector<int> old;
    for (const Breakpoint& breakpoint : debugger.Breakpoints()) old.push_back(breakpoint.number);
    std::vector<int> disabled;
    std::vector<std::string> refusals;
    const auto placed = debugger.ReplaceBreakpoints(old, session.breakpoints);
    for (std::size_t index = 0; index < placed.size(); ++index) {
        if (!placed[index].breakpoint) {
            refusals.push_back(placed[index].refusal);
        } else if (!session.breakpoints[index].enabled) {
            disabled.push_back(placed[index].breakpoint->number);
        }
    }
    for (int number : disabled) debugger.EnableBreakpoint(number, false);
    return refusals;
}

}  // namespace image_sessions

}  // namespace vardek
