#include "host/gui/stored_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <optional>
#include <set>
#include <span>
#include <string>

#include <sys/stat.h>

#include "host/files/bounded_file.h"
#include "host/files/replacing_file.h"

namespace vardek {

namespace fs = std::filesystem;

namespace stored_settings {

namespace {

// Eight recent paths and the window's layout take a few KiB.
constexpr std::size_t maxSettingsBytes = 1 << 20;

std::string Quoted(const fs::path& path) { return '"' + path.string() + '"'; }

// Each problem once: a file that cannot be read would otherwise be reported
// at every look.
void Report(const std::string& problem) {
    static std::set<std::string> said;
    if (said.insert(problem).second) std::cerr << "vardek: " << problem << "\n";
}

// What the user's file holds now: empty when there is none, nothing when it
// cannot be read.
std::optional<std::string> ReadUsersFile(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) return std::string();
    try {
        return ReadBoundedFile(path, maxSettingsBytes, "is too large for a settings file");
    } catch (const FileReadError& error) {
        Report("The settings file " + Quoted(path) + " " + error.what() +
               ", so the window neither reads nor changes it.");
        return std::nullopt;
    }
}

void ReportPrivateCopyProblem() {
    Report("The settings cannot be read or stored: their private copy in " +
           Quoted(QFile::encodeName(QDir::tempPath()).toStdString()) + " cannot be written.");
}

// The settings bytes in a file of a private folder, where QSettings reads
// and writes them; gone with the object.
class PrivateCopy {
public:
    explicit PrivateCopy(const std::string& bytes) : path_(folder_.filePath(QStringLiteral("Vardek.conf"))) {
        QFile file(path_);
        const auto size = static_cast<qint64>(bytes.size());
        if (!folder_.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes.data(), size) != size ||
            !file.flush()) {
            ReportPrivateCopyProblem();
            return;
        }
        file.close();
        settings_.emplace(path_, QSettings::IniFormat);
    }

    // False when the copy could not be made (said on standard error).
    bool made() const { return settings_.has_value(); }
    QSettings& settings() { return *settings_; }

    // The bytes as QSettings has written them back; nothing when it failed
    // (said on standard error).
    std::optional<std::string> Written() {
        settings_->sync();
        QFile file(path_);
        if (settings_->status() != QSettings::NoError || !file.open(QIODevice::ReadOnly)) {
            ReportPrivateCopyProblem();
            return std::nullopt;
        }
        return file.readAll().toStdString();
    }

private:
    QTemporaryDir folder_;
    QString path_;
    std::optional<QSettings> settings_;
};

// Replaced whole, beside the file: its folder is made first, as Qt did.
void WriteUsersFile(const fs::path& path, const std::string& bytes) {
    std::error_code ignored;  // a missing folder is said by the write
    fs::create_directories(path.parent_path(), ignored);
    try {
        ReplacingFile file(path, "settings file");
        file.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        file.Commit();
    } catch (const OutputFileError& error) {
        Report(error.what());
    }
}

}  // namespace

fs::path FilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = folder + '/' + QCoreApplication::organizationName() + '/' +
                         QCoreApplication::applicationName() + QStringLiteral(".conf");
    return QFile::encodeName(file).toStdString();
}

QVariantMap Read() {
    const std::optional<std::string> bytes = ReadUsersFile(FilePath());
    if (!bytes || bytes->empty()) return {};
    PrivateCopy copy(*bytes);
    if (!copy.made()) return {};
    QVariantMap values;
    for (const QString& key : copy.settings().allKeys()) values.insert(key, copy.settings().value(key));
    return values;
}

// A file that could not be read is left as it is: writing it would lose
// what it holds.
void Store(const QVariantMap& values) {
    const fs::path path = FilePath();
    const std::optional<std::string> before = ReadUsersFile(path);
    if (!before) return;
    PrivateCopy copy(*before);
    if (!copy.made()) return;
    for (auto value = values.begin(); value != values.end(); ++value) {
        copy.settings().setValue(value.key(), value.value());
    }
    const std::optional<std::string> after = copy.Written();
    if (after && *after != *before) WriteUsersFile(path, *after);
}

}  // namespace stored_settings

}  // namespace vardek
