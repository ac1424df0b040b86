// The window's settings file: changes keep every other key, in Qt's own
// format; only a regular file of bounded size is read, and nothing else is
// ever replaced; the window starts and closes whatever stands there.
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "tests/host/host_fixture.h"
#include "host/gui/stored_settings.h"
#include "tests/support/no_display.h"

namespace vardek {

namespace {

namespace fs = std::filesystem;

// This process's settings in a folder of the test's own while it lives.
class OwnSettingsFolder {
public:
    OwnSettingsFolder() : previous_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString(folder_.path().string())));
    }
    ~OwnSettingsFolder() { qputenv("XDG_CONFIG_HOME", previous_); }
    OwnSettingsFolder(const OwnSettingsFolder&) = delete;
    OwnSettingsFolder& operator=(const OwnSettingsFolder&) = delete;

    const fs::path& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
    QByteArray previous_;
};

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

std::vector<std::string> NamesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

const QByteArray someGeometry("\x01\xd9\x00\xff\x20", 5);

}  // namespace

TEST(StoredSettings, AChangeKeepsEveryOtherKeyInQtsOwnFormat) {
    const OwnSettingsFolder settings;
    const fs::path file = stored_settings::FilePath();
    EXPECT_EQ(file, settings.path() / "vardek" / "Vardek.conf");
    EXPECT_TRUE(stored_settings::Read().isEmpty());  // no file, nor its folder, yet

    stored_settings::Store({{"followImageChanges", false}});
    {
        QSettings qt(Q(file), QSettings::IniFormat);
        EXPECT_EQ(qt.value("followImageChanges").toString(), "false");
        qt.setValue("editor/font", "Mono 11");
        qt.setValue("recentImages", QStringList{"/a.ihx", "/b, c.ihx"});
    }
    stored_settings::Store({{"window/geometry", someGeometry}, {"followImageChanges", true}});

    const QVariantMap stored = stored_settings::Read();
    EXPECT_EQ(stored.value("editor/font").toString(), "Mono 11");
    EXPECT_EQ(stored.value("recentImages").toStringList(), (QStringList{"/a.ihx", "/b, c.ihx"}));
    EXPECT_TRUE(stored.value("followImageChanges").toBool());
    EXPECT_EQ(stored.value("window/geometry").toByteArray(), someGeometry);
    const QSettings qt(Q(file), QSettings::IniFormat);  // what an older vardek reads
    EXPECT_EQ(qt.value("window/geometry").toByteArray(), someGeometry);
    EXPECT_EQ(NamesBelow(settings.path()),
              (std::vector<std::string>{(settings.path() / "vardek").string(), file.string()}));
}

// Each case puts something in the settings file's place and names it as the
// message does.
struct Occupant {
    const char* name;
    std::function<bool(const fs::path& file)> make;  // false: cannot be made here
    const char* problem;
};

class SettingsFileOccupant : public ::testing::TestWithParam<Occupant> {};

TEST_P(SettingsFileOccupant, IsNeitherReadNorReplacedAndSaidOnce) {
    const Occupant& occupant = GetParam();
    const OwnSettingsFolder settings;
    const fs::path file = stored_settings::FilePath();
    fs::create_directories(file.parent_path());
    if (!occupant.make(file)) GTEST_SKIP() << "mknod needs root";
    const std::vector<std::string> before = NamesBelow(settings.path());
    const auto type = fs::status(file).type();

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(stored_settings::Read().isEmpty());
    stored_settings::Store({{"followImageChanges", false}});
    EXPECT_TRUE(stored_settings::Read().isEmpty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vardek: The settings file \"" + file.string() + "\" " +
                                                            occupant.problem +
                                                            ", so the window neither reads nor changes it.\n");
    EXPECT_EQ(NamesBelow(settings.path()), before);
    EXPECT_EQ(fs::status(file).type(), type);
}

INSTANTIATE_TEST_SUITE_P(
    Places, SettingsFileOccupant,
    ::testing::Values(Occupant{"Fifo", [](const fs::path& file) { return ::mkfifo(file.c_str(), 0644) == 0; },
                               "is not a regular file"},
                      Occupant{"Folder", [](const fs::path& file) { return fs::create_directory(file); },
                               "is a directory, not a file"},
                      // A node of the kernel's always-full device, like /dev/full, that
                      // a fault here could replace without harm.
                      Occupant{"LinkToADevice",
                               [](const fs::path& file) {
                                   fs::create_symlink("../full", file);
                                   return ::mknod((file.parent_path().parent_path() / "full").c_str(), S_IFCHR | 0666,
                                                  makedev(1, 7)) == 0;
                               },
                               "is not a regular file"},
                      Occupant{"TooLarge",
                               [](const fs::path& file) {
                                   std::ofstream(file)
                                       << "[General]\nrecentImages=" << std::string(1 << 20, 'x') << "\n";
                                   return true;
                               },
                               "is too large for a settings file (1048600 bytes)"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The whole program, its window closing as soon as it is up (the debug
// adapter's input ends at once): a FIFO as the settings file used to hold
// the window back for ever, and a link to a device had the device
// replaced by a file of settings.
TEST(StoredSettings, TheWindowComesAndGoesWhateverStandsInTheSettingsFilesPlace) {
    for (const bool fifo : {true, false}) {
        TemporaryFolder home;
        const fs::path file = home.path() / "config" / "vardek" / "Vardek.conf";
        fs::create_directories(file.parent_path());
        const fs::path device = home.path() / "full";
        if (fifo) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        } else {
            if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "mknod needs root";
            fs::create_symlink(device, file);
        }
        const test_support::Outcome outcome =
            no_display::Run({"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy", "HOME=" + home.path().string(),
                             "XDG_CONFIG_HOME=" + (home.path() / "config").string()},
                            {VARDEK_PROGRAM, "--dap", "--window"});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.out;
        std::istringstream lines(outcome.out);
        std::vector<std::string> ours;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("vardek:")) ours.push_back(line);
        }
        EXPECT_EQ(ours, std::vector<std::string>{"vardek: The settings file \"" + file.string() +
                                                 "\" is not a regular file, so the window neither reads nor "
                                                 "changes it."});
        EXPECT_TRUE(fifo ? fs::is_fifo(file) : fs::is_symlink(file) && fs::is_character_file(device));
    }
}

}  // namespace vardek
