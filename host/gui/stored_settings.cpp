#include "stored_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include <sys/stat.h>

#include "bounded_file.h"
#include "replacing_file.h"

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
        Report("The settings file " + Quoted(path) + " " + error.what() + ", so the window neither reads nor changes it.");
        return std::nullopt;
    }
}

// The settings bytes in a file of a private folder, where QSettings reads
// and writes them; gone with the object.
class PrivateCopy {
public:
    // Nothing when the copy cannot be made (said on standard error).
    static std::unique_ptr<PrivateCopy> Of(const std::string& bytes) {
        auto copy = std::unique_ptr<PrivateCopy>(new PrivateCopy);
        QFile file(copy->path_);
        if (!copy->folder_.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
            !file.flush()) {
            Report("The settings cannot be read or stored: no private copy of them can be made in " +
                   Quoted(QFile::encodeName(QDir::tempPath()).toStdString()) + ".");
            return nullptr;
        }
        file.close();
        copy->settings_.emplace(copy->path_, QSettings::IniFormat);
        return copy;
    }

    QSettings& settings() { return *settings_; }

    // The bytes as QSettings has written them back; nothing when it failed.
    std::optional<std::string> Written() {
        settings_->sync();
        QFile file(path_);
        if (settings_->status() != QSettings::NoError || !file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll().toStdString();
    }

private:
    PrivateCopy() : path_(folder_.filePath(QStringLiteral("Vardek.conf"))) {}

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
    const std::unique_ptr<PrivateCopy> copy = PrivateCopy::Of(*bytes);
    if (!copy) return {};
    QVariantMap values;
    for (const QString& key : copy->settings().allKeys()) values.insert(key, copy->settings().value(key));
    return values;
}

// A file that could not be read is left as it is: writing it would lose
// what it holds.
void Store(const QVariantMap& values) {
    const fs::path path = FilePath();
    const std::optional<std::string> before = ReadUsersFile(path);
    if (!before) return;
    const std::unique_ptr<PrivateCopy> copy = PrivateCopy::Of(*before);
    if (!copy) return;
    for (auto value = values.begin(); value != values.end(); ++value) copy->settings().setValue(value.key(), value.value());
    const std::optional<std::string> after = copy->Written();
    if (!after) {
        Report("The settings cannot be stored: Qt could not write them in their private copy.");
        return;
    }
    if (*after != *before) WriteUsersFile(path, *after);
}

}  // namespace stored_settings
