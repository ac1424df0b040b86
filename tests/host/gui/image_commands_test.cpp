// Choosing the image that runs: File > Open Image..., a dropped file, the
// recent images, a refused image, the running image's file followed through
// rewrites, and the window's layout kept across runs.
#include <QDataStream>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/gui/elided_label.h"
#include "tests/host/gui/gui_fixture.h"
#include "tests/host/host_fixture.h"
#include "host/gui/image_commands.h"
#include "host/gui/recent_images.h"
#include "host/gui/stored_settings.h"
#include "host/gui/window_layout.h"

namespace vardek {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// MOV R1,#mark; NOPs; SJMP $: once it has run, R1 tells which image it is
// and pc rests at the SJMP.
Bytes MarkedImage(std::uint8_t mark, std::size_t length = 64) {
    // The zero fill is the run of NOPs. The length must be at least 4: any shorter and the jump at
    // the end would overlap the MOV or index outside the image.
    Bytes image(length, 0x00);
    image[0] = 0x79, image[1] = mark;
    // The offset 0xFE is -2, counted from the address after this two-byte jump, so it lands on
    // itself. In the default 64 bytes the jump sits at 62, in an image of 100 bytes at 98.
    image[length - 2] = 0x80, image[length - 1] = 0xFE;
    return image;
}

// Data records of 16 bytes, then the end record.
std::string IntelHex(const Bytes& bytes) {
    std::string text;
    char record[64];
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const std::size_t count = std::min<std::size_t>(16, bytes.size() - at);
        // The checksum covers the count and both address bytes as well as the data; the record
        // type is 00 and adds nothing. The four-digit address field holds for images up to 64 KB.
        unsigned sum = static_cast<unsigned>(count + (at >> 8) + (at & 0xFF));
        std::snprintf(record, sizeof record, ":%02X%04X00", static_cast<unsigned>(count), static_cast<unsigned>(at));
        text += record;
        for (std::size_t i = at; i < at + count; ++i) {
            std::snprintf(record, sizeof record, "%02X", bytes[i]);
            text += record;
            sum += bytes[i];
        }
        // The last byte brings the sum of the record to 0 modulo 256. The first record of
        // MarkedImage(0x5A) sums to 0x10 + 0x79 + 0x5A = 0xE3, so it ends in 1D. The outer mask
        // turns 0x100 into 00 when the sum is already a multiple of 256.
        std::snprintf(record, sizeof record, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += record;
    }
    return text + ":00000001FF\n";
}

// Replaces the file unless `mode` is std::ios::app, which adds to its end. The stream is a
// temporary, so the file is written out and closed by the time this returns, and a test can time
// the reload from there.
void WriteFile(const fs::path& path, const std::string& content, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(path, std::ios::binary | mode) << content;
}

// Both halves matter: R1 shows that the MOV ran, and pc 62 that the NOPs are behind it. It fits
// images of the default 64 bytes alone; for another length the test must compare pc with length -
// 2 itself.
bool Runs(std::uint8_t mark) { return machine.iram[1] == mark && machine.pc == 62; }

// Reads the tool tip of the pane, not the label's own text. Tests that expect more to follow
// compare the start of it, with rfind(..., 0) == 0.
QString MessageShown() { return Frame().statusBar()->findChild<ElidedLabel*>("messagePane")->toolTip(); }

// Null while the frame has no such box, which is itself a result: a failed reload of a followed
// file must leave it null.
QMessageBox* RefusalBox() { return Frame().findChild<QMessageBox*>("imageRefusal"); }

QMenu* RecentMenu() { return Frame().findChild<QMenu*>("recentImagesMenu"); }

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// The folder is a member, so it exists before SetUp() builds the frame and outlasts TearDown():
// the frame never follows a file in a folder already destroyed.
class ImageCommandsTest : public WindowTest {
protected:

    // The name picks the format: Intel HEX for .ihx, the raw bytes for any other ending. Writing a
    // name a second time rewrites the file in place, which is how the follow tests change a
    // running image.
    fs::path WriteImage(const std::string& name, const Bytes& image) {
        const fs::path path = folder.path() / name;
        WriteFile(path, name.ends_with(".ihx") ? IntelHex(image) : std::string(image.begin(), image.end()));
        return path;
    }
    // Opens the image and waits for its first slice.
    void OpenAndRun(const fs::path& path, std::uint8_t mark) {
        // The wait turns the event loop, and the machine runs meanwhile. A failed ASSERT leaves
        // this helper but not the test that called it, so later checks still run and may fail in
        // its wake.
        Frame().images().Open(Q(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Runs(mark); }, 2000));
    }

    TemporaryFolder folder;
};

}  // namespace

TEST_F(ImageCommandsTest, OpenImageRunsTheChosenFileFromResetAndSaysSo) {
    const fs::path image = WriteImage("doorbell.ihx", MarkedImage(0x5A));
    QTest::qWait(100);         // the counting loop has counted
    Frame().activateWindow();  // Ctrl+O belongs to the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    bool chose = false;
    // The timer has to be set before the key click: the click does not return until the modal
    // dialog is closed, so the choice is made from inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        chose = true;
        dialog->selectFile(Q(image));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog keeps its override protected
    });
    QTest::keyClick(&View(), Qt::Key_O, Qt::ControlModifier);
    // An ASSERT inside the lambda ends just the lambda. This flag is what stops the test when no
    // file dialog came up.
    ASSERT_TRUE(chose);
    // The marked image never touches R0, so the 0 left by the reset stays, whereas the counting
    // loop had been raising it.
    EXPECT_EQ(machine.iram[0], 0);  // reset: R0 counts no more
    EXPECT_TRUE(QTest::qWaitFor([] { return Runs(0x5A); }, 2000));
    EXPECT_EQ(MessageShown().toStdString().rfind("Loaded doorbell.ihx: 64 bytes", 0), 0u)
        << MessageShown().toStdString();
    EXPECT_EQ(Frame().windowTitle(), "Vardek");
    EXPECT_EQ(RecentImages(Frame()).Paths(), QStringList{Q(image)});
    // The dialog's own history stays out of the user's configuration.
    const fs::path config = stored_settings::FilePath().parent_path().parent_path();
    EXPECT_FALSE(fs::exists(config / "QtProject.conf"));
}

// The button is a bit of P1 that reads 0 while pressed. Opening an image starts the machine from
// reset, so the press has to be carried over into the fresh state although no new key event
// arrives.
TEST_F(ImageCommandsTest, AKeyHeldThroughAnOpenStillHoldsTheButton) {
    QTest::keyPress(&View(), Qt::Key_A);
    OpenAndRun(WriteImage("fw.bin", MarkedImage(0x33)), 0x33);
    EXPECT_TRUE(ButtonPressed());
    QTest::keyRelease(&View(), Qt::Key_A);
    EXPECT_TRUE(QTest::qWaitFor([] { return !ButtonPressed(); }, 1000));
}

TEST_F(ImageCommandsTest, OneDroppedLocalFileIsOpenedAndOtherDragsAreRefused) {
    const fs::path image = WriteImage("dropped.ihx", MarkedImage(0x44));
    const auto mimeOf = [](const QList<QUrl>& urls) {
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    };
    // The events go to the frame, so the point is given in the frame's coordinates, though it lies
    // over the view, where a user would drop the file.
    const QPoint inView = View().mapTo(&Frame(), View().rect().center());
    struct Drag {
        const char* what;
        QList<QUrl> urls;
        bool accepted;
    };
    const Drag drags[] = {
        {"two files", {QUrl::fromLocalFile(Q(image)), QUrl::fromLocalFile(Q(image))}, false},
        {"a web address", {QUrl("https://example.org/fw.ihx")}, false},
        {"one file", {QUrl::fromLocalFile(Q(image))}, true},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.what);
        // A drag event does not own its data. This pointer is declared before both events and so
        // outlives them.
        const std::unique_ptr<QMimeData> data(mimeOf(drag.urls));
        QDragEnterEvent enter(inView, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &enter);
        EXPECT_EQ(enter.isAccepted(), drag.accepted);
        // Qt delivers a drop only where the drag was accepted, so a refused one ends here. As the
        // good drag comes last, the image that runs below can only come from it.
        if (!drag.accepted) continue;
        QDropEvent drop(inView, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return Runs(0x44); }, 2000));
}

TEST_F(ImageCommandsTest, RecentImagesKeepTheLastEightNewestFirstAndOpenThem) {
    std::vector<fs::path> images;
    // Nine images with marks 0x10 to 0x18, and one more below, make ten: two above the limit, so
    // fw0 and fw1 must fall off the list.
    for (int i = 0; i < 9; ++i) images.push_back(WriteImage("fw" + std::to_string(i) + ".bin", MarkedImage(0x10 + i)));
    images.push_back(WriteImage("R&D.bin", MarkedImage(0x20)));
    for (const fs::path& image : images) Frame().images().Open(Q(image));

    QStringList newestFirst;
    for (auto image = images.rbegin(); newestFirst.size() < 8; ++image) newestFirst << Q(*image);
    EXPECT_EQ(RecentImages(Frame()).Paths(), newestFirst);  // what the next run reads

    // Stands in for opening the menu, which the test never pops up.
    emit RecentMenu()->aboutToShow();
    const QList<QAction*> items = RecentMenu()->actions();
    ASSERT_EQ(items.size(), 8);
    // A single & marks the shortcut digit, while an & in a file name must be doubled to show as
    // itself. The status tip holds the plain path, with no doubling.
    EXPECT_TRUE(items[0]->text().startsWith("&1 ")) << items[0]->text().toStdString();
    EXPECT_TRUE(items[0]->text().endsWith("R&&D.bin")) << items[0]->text().toStdString();
    EXPECT_EQ(items[0]->statusTip(), Q(images.back()));
    EXPECT_TRUE(items[7]->text().startsWith("&8 "));

    // Item 0 is R&D.bin and item 1 is fw8.bin, so item 2 is fw7.bin, with mark 0x17. Opening it
    // moves it to the front, and the list stays at eight.
    items[2]->trigger();  // fw7.bin
    EXPECT_TRUE(QTest::qWaitFor([] { return Runs(0x17); }, 2000));
    EXPECT_EQ(RecentImages(Frame()).Paths().front(), Q(images[7]));
    EXPECT_EQ(RecentImages(Frame()).Paths().size(), 8);
}

TEST_F(ImageCommandsTest, ARefusedImageIsExplainedInABoxAndOnStderrAndTheOldImageRuns) {
    const fs::path good = WriteImage("good.ihx", MarkedImage(0x66));
    OpenAndRun(good, 0x66);
    const QString before = MessageShown();
    // The first record sums to 0x01 + 0x42 = 0x43, which calls for the checksum 0xBD. It carries
    // 0xBE, one too many, and is otherwise well formed.
    const fs::path bad = folder.Write("bad.ihx", ":0100000042BE\n:00000001FF\n");
    const std::string reason =
        "The firmware image \"" + bad.string() + "\" is malformed at line 1: bad checksum 0xBE, expected 0xBD.";

    testing::internal::CaptureStderr();
    Frame().images().Open(Q(bad));
    const std::string printed = testing::internal::GetCapturedStderr();  // the offscreen platform may add its own
    EXPECT_EQ(printed.rfind("vardek: " + reason + "\n", 0), 0u) << printed;
    QMessageBox* box = RefusalBox();
    // The box is there as soon as Open() returns, with no turn of the event loop between, so
    // showing it does not block the caller.
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text().toStdString(), reason);
    EXPECT_EQ(box->windowTitle(), "Vardek");
    QTest::qWait(100);  // the emulator goes on meanwhile
    EXPECT_TRUE(Runs(0x66));
    EXPECT_EQ(MessageShown(), before);
    EXPECT_EQ(RecentImages(Frame()).Paths(), QStringList{Q(good)});
    box->close();
}

// At start-up the image given is refused before the window exists; the
// window shows why once it runs.
TEST_F(ImageCommandsTest, AnImageRefusedAtStartUpIsExplainedOnceTheWindowRuns) {
    // A bare window, apart from the fixture's frame, so that the refusal can be handed in at
    // construction. RefusalBox() searches the frame, hence the direct lookups here. The window is
    // declared before the commands and so outlives them.
    QMainWindow window;
    FirmwareImage fallback;
    fallback.statusText = "Image not loaded: running the built-in doorbell";
    fallback.refusal = "The firmware image \"/fw/x.ihx\" does not exist.";
    const ImageCommands commands(window, fallback, [](const FirmwareImage&) { return std::string(); });
    EXPECT_EQ(commands.message(), "Image not loaded: running the built-in doorbell");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<QMessageBox*>("imageRefusal") != nullptr; }, 1000));
    EXPECT_EQ(window.findChild<QMessageBox*>("imageRefusal")->text(),
              "The firmware image \"/fw/x.ihx\" does not exist.");
}

class FollowTest : public ImageCommandsTest {
protected:
    // Waits for the next message; how long it took from `since`.
    std::chrono::milliseconds NextMessage(QSignalSpy& messages, std::chrono::steady_clock::time_point since) {
        // Returns at once if the spy already holds a message, so a test must clear it before
        // waiting for another. On a timeout the time returned is about 3 seconds, which fails the
        // callers' 500 ms limit too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 3000));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    }
    QString Last(const QSignalSpy& messages) {
        // With no message this gives an empty text, so a comparison fails in place of a read past
        // the end of the list.
        return messages.isEmpty() ? QString() : messages.last().at(0).toString();
    }
};

// Intel HEX cut short does not parse, so a half image cannot even be taken
// for a whole one: it must never be run or reported.
TEST_F(FollowTest, AnImageRewrittenInPiecesReloadsOnceWhenWhole) {
    const fs::path image = WriteImage("fw.ihx", MarkedImage(0x71));
    OpenAndRun(image, 0x71);
    // Made after the image has been opened, so the message about the opening is not counted.
    QSignalSpy messages(&Frame().images(), &ImageCommands::messageChanged);

    const std::string next = IntelHex(MarkedImage(0x72));
    // The text is four records of 44 characters and an end record of 12, 188 in all, so the pieces
    // are 62, 62 and 64 long. The first two cuts fall inside a record, and the last piece takes
    // what the division leaves over.
    const std::size_t third = next.size() / 3;
    WriteFile(image, next.substr(0, third));
    for (const std::string& piece : {next.substr(third, third), next.substr(2 * third)}) {
        QTest::qWait(40);
        EXPECT_TRUE(Runs(0x71));
        WriteFile(image, piece, std::ios::app);
    }
    const auto written = std::chrono::steady_clock::now();
    EXPECT_LT(NextMessage(messages, written), 500ms);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Last(messages), "Reloaded fw.ihx: 64 bytes");
    EXPECT_TRUE(QTest::qWaitFor([] { return Runs(0x72); }, 1000));
    EXPECT_EQ(MessageShown().toStdString().rfind("Reloaded fw.ihx: 64 bytes", 0), 0u);
    // Half a second of quiet, to catch a second reload set off by the same series of writes.
    QTest::qWait(500);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(FollowTest, AnImageReplacedByRenameIsReloaded) {
    const fs::path image = WriteImage("fw.bin", MarkedImage(0x73));
    OpenAndRun(image, 0x73);
    QSignalSpy messages(&Frame().images(), &ImageCommands::messageChanged);
    // The length differs so that the new file can be told from the old by its message and by where
    // pc rests: 98, which Runs() would not accept. The rename puts another file under the name
    // without writing to the old one.
    const fs::path fresh = WriteImage(".fw.bin.new", MarkedImage(0x74, 100));
    fs::rename(fresh, image);
    EXPECT_LT(NextMessage(messages, std::chrono::steady_clock::now()), 500ms);
    EXPECT_EQ(Last(messages), "Reloaded fw.bin: 100 bytes");
    EXPECT_TRUE(QTest::qWaitFor([] { return machine.iram[1] == 0x74 && machine.pc == 98; }, 1000));

    // The new file is followed in turn.
    messages.clear();
    WriteImage("fw.bin", MarkedImage(0x75));
    EXPECT_LT(NextMessage(messages, std::chrono::steady_clock::now()), 500ms);
    EXPECT_TRUE(QTest::qWaitFor([] { return Runs(0x75); }, 1000));
}

TEST_F(FollowTest, AnImageThatNeverParsesLeavesTheOldOneRunningAndSaysWhy) {
    const fs::path image = WriteImage("fw.ihx", MarkedImage(0x76));
    OpenAndRun(image, 0x76);
    QSignalSpy messages(&Frame().images(), &ImageCommands::messageChanged);
    // Two records of 44 characters make 88. Both have good checksums, so the missing end record is
    // the one thing wrong.
    WriteFile(image, IntelHex(MarkedImage(0x77)).substr(0, 88));  // two whole records, no end record
    NextMessage(messages, std::chrono::steady_clock::now());
    EXPECT_EQ(Last(messages).toStdString(),
              "Kept the running image: The firmware image \"" + image.string() +
                  "\" is malformed: it ends without an end-of-file record, so it may be cut short.");
    EXPECT_EQ(RefusalBox(), nullptr);  // no box in the way of the next build
    // A file that stays bad must be reported once, not again and again.
    QTest::qWait(400);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(Runs(0x76));
}

TEST_F(FollowTest, FollowingIsOnByDefaultAndOffLeavesChangesAlone) {
    QAction* follow = Frame().images().followAction();
    EXPECT_TRUE(follow->isChecked());
    const fs::path image = WriteImage("fw.bin", MarkedImage(0x78));
    OpenAndRun(image, 0x78);
    QSignalSpy messages(&Frame().images(), &ImageCommands::messageChanged);

    follow->setChecked(false);
    // The switch is stored at once, not at exit. The fallback is true, so a missing entry would
    // fail here and not pass for off.
    EXPECT_FALSE(stored_settings::Read().value("followImageChanges", true).toBool());
    WriteImage("fw.bin", MarkedImage(0x79));
    // Longer than the 500 ms within which the other tests expect a reload, so silence means that
    // the change was left alone.
    QTest::qWait(600);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(Runs(0x78));

    follow->setChecked(true);  // the change made meanwhile is taken up
    EXPECT_LT(NextMessage(messages, std::chrono::steady_clock::now()), 500ms);
    EXPECT_TRUE(QTest::qWaitFor([] { return Runs(0x79); }, 1000));
}

class WindowLayoutTest : public WindowTest {};

TEST_F(WindowLayoutTest, IsKeptOnCloseAndPutBackOnlyWhenStored) {
    auto* layout = Frame().findChild<WindowLayout*>();
    ASSERT_NE(layout, nullptr);
    EXPECT_FALSE(layout->Restore());  // no settings yet: the first size stays

    const QSize first = Frame().size();
    // An odd change of size, so that the size put back later cannot be mistaken for the first one.
    Frame().resize(first + QSize(37, 23));
    const QList<QDockWidget*> docks = Frame().findChildren<QDockWidget*>();
    ASSERT_FALSE(docks.isEmpty());
    for (QDockWidget* dock : docks) EXPECT_FALSE(dock->objectName().isEmpty());  // what the stored state knows them by
    docks.front()->show();
    QApplication::processEvents();
    QCloseEvent close;
    // Sending the event runs the frame's close handling without QWidget::close(), so the window
    // stays up and can be restored below.
    QApplication::sendEvent(&Frame(), &close);  // what closing does before the window goes
    const QVariantMap stored = stored_settings::Read();
    EXPECT_TRUE(stored.contains("window/geometry"));
    EXPECT_TRUE(stored.contains("window/state"));

    // Both the size and the dock are undone first; otherwise the checks below would pass even if
    // Restore() did nothing.
    Frame().resize(first);
    docks.front()->hide();
    QApplication::processEvents();
    EXPECT_TRUE(layout->Restore());
    QApplication::processEvents();
    EXPECT_EQ(Frame().size(), first + QSize(37, 23));
    EXPECT_TRUE(docks.front()->isVisible());
}

// A record as QWidget::saveGeometry() writes it (version 3), with the frame
// and the window both at `normal`.
QByteArray GeometryRecord(const QRect& normal, bool maximized) {
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    // The stream version fixes how a QRect is written: four 32-bit numbers, 16 bytes. With four of
    // them the record comes to 66 bytes. The order and width of the fields are the format, so
    // changing one breaks the record.
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << normal << normal << qint32(0) << quint8(maximized)
           << quint8(0) << qint32(Frame().screen()->geometry().width()) << normal;
    return record;
}

// Each one Qt would take: a window of its least size, or one put back far
// off the screen as soon as it is no longer maximized.
TEST_F(WindowLayoutTest, AStoredGeometryThatDoesNotFitTheScreensGivesWayToTheFirstSize) {
    auto* layout = Frame().findChild<WindowLayout*>();
    ASSERT_NE(layout, nullptr);
    const QRect first = Frame().normalGeometry();
    const QRect screen = Frame().screen()->availableGeometry();
    // If Qt's record had another size, the made-up ones could be refused for their form alone, and
    // the cases below would prove nothing about geometry.
    ASSERT_EQ(GeometryRecord(first, false).size(), Frame().saveGeometry().size());  // the record as Qt writes it

    // Built from its corners, which stay just under the largest 32-bit int, 2147483647; the width,
    // 1073741177, fits as well.
    const QRect huge(QPoint(1 << 30, 1 << 30), QPoint(2147483000, 2147483000));
    const std::vector<std::pair<const char*, QByteArray>> records = {
        {"cut short", Frame().saveGeometry().left(13)},
        {"maximized, huge", GeometryRecord(huge, true)},
        {"smaller than the window can be", GeometryRecord(QRect(first.topLeft(), QSize(5, 5)), false)},
    };
    for (const auto& [name, record] : records) {
        SCOPED_TRACE(name);
        stored_settings::Store({{"window/geometry", record}});
        // A refusal must also leave the window as it was: not maximized, at its first size and
        // wholly on the screen.
        EXPECT_FALSE(layout->Restore());
        QApplication::processEvents();
        EXPECT_FALSE(Frame().isMaximized());
        EXPECT_EQ(Frame().size(), first.size());
        EXPECT_TRUE(screen.contains(Frame().geometry())) << Frame().geometry().x() << "," << Frame().geometry().y();
    }

    // The left and top edges move by 10, the right by 30 and the bottom by 20, so the window grows
    // by 20 by 10. This shows that the same kind of record is taken when its geometry fits.
    stored_settings::Store({{"window/geometry", GeometryRecord(first.adjusted(10, 10, 30, 20), false)}});
    EXPECT_TRUE(layout->Restore());  // one that fits is taken
    QApplication::processEvents();
    EXPECT_EQ(Frame().size(), first.size() + QSize(20, 10));
}

}  // namespace vardek
