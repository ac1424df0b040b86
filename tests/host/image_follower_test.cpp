// Following the running image's file: a change is taken up once the file
// has been quiet for the settle time and parses, exactly once, and a file
// that never parses leaves the running image alone and says why.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/image/image_file.h"
#include "host/image/image_follower.h"

namespace vardek {

namespace {

using namespace std::chrono_literals;
using Kind = FollowOutcome::Kind;

// LJMP 0x0123, then the end record.
const std::string wholeHex = ":03000000020123D7\n:00000001FF\n";
const std::vector<std::uint8_t> wholeImage = {0x02, 0x01, 0x23};

// One file whose content and state the test sets. Each write moves its
// modification time on; a rename brings another inode.
class FakeFiles final : public ImageFileAccess {
public:
    void Write(const std::string& content) {
        content_ = content;
        stamp_.exists = true;
        stamp_.size = content.size();
        stamp_.modifiedNs += 1000;
        stamp_.changedNs = stamp_.modifiedNs;
    }
    void RenameOver(const std::string& content) {
        content_ = content;
        stamp_.size = content.size();
        ++stamp_.inode;
        stamp_.changedNs += 1000;
    }
    void Remove() { stamp_.exists = false; }
    const FileStamp& stamp() const { return stamp_; }

    FileStamp Stamp(const std::filesystem::path&) override { return stamp_.exists ? stamp_ : FileStamp{}; }
    FirmwareImage Load(const std::filesystem::path& path) override {
        ++loads;
        if (!stamp_.exists) throw ImageFileError("The firmware image \"" + path.string() + "\" does not exist.");
        FirmwareImage image;
        image.bytes = DecodeIntelHex(content_, path);
        if (duringLoad) std::exchange(duringLoad, nullptr)();
        return image;
    }

    int loads = 0;
    std::function<void()> duringLoad;  // once, as if a writer went on meanwhile

private:
    std::string content_;
    FileStamp stamp_{true, 1, 1, 0, 0, 0};
};

class ImageFollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        files.Write(wholeHex);
        follower.Follow("/fw/doorbell.ihx", files.stamp());
    }
    FollowOutcome CheckAt(std::chrono::milliseconds t) { return follower.Check(start + t); }
    // Checks every 50 ms, as the window does while a change settles, up to
    // `until`; the first outcome other than None and when it came.
    std::pair<FollowOutcome, std::chrono::milliseconds> FirstOutcome(std::chrono::milliseconds from,
                                                                     std::chrono::milliseconds until) {
        for (auto t = from; t <= until; t += 50ms) {
            FollowOutcome outcome = CheckAt(t);
            if (outcome.kind != Kind::None) return {outcome, t};
        }
        return {};
    }

    FakeFiles files;
    ImageFollower follower{files};
    const ImageFollower::TimePoint start{};
};

TEST_F(ImageFollowerTest, AnUnchangedFileIsNeverRead) {
    for (auto t = 0ms; t < 2s; t += 50ms) EXPECT_EQ(CheckAt(t).kind, Kind::None);
    EXPECT_FALSE(follower.Settling());
    EXPECT_EQ(files.loads, 0);
}

// The halves do not parse; they are never read, since the file was never
// quiet while it held one.
TEST_F(ImageFollowerTest, AFileWrittenInPiecesIsReloadedOnceWhenQuiet) {
    const std::string pieces[] = {wholeHex.substr(0, 7), wholeHex.substr(0, 20), wholeHex};
    auto t = 0ms;
    for (const std::string& piece : pieces) {
        files.Write(piece);
        EXPECT_EQ(CheckAt(t).kind, Kind::None);
        EXPECT_TRUE(follower.Settling());
        EXPECT_EQ(CheckAt(t + 150ms).kind, Kind::None);
        t += 150ms;
    }
    const auto lastWrite = t - 150ms;
    EXPECT_EQ(CheckAt(lastWrite + ImageFollower::defaultSettleTime - 1ms).kind, Kind::None);

    const FollowOutcome reload = CheckAt(lastWrite + ImageFollower::defaultSettleTime);
    EXPECT_EQ(reload.kind, Kind::Reload);
    EXPECT_EQ(reload.image.bytes, wholeImage);
    EXPECT_EQ(reload.image.statusText, "Reloaded doorbell.ihx: 3 bytes");
    EXPECT_EQ(files.loads, 1);
    EXPECT_FALSE(follower.Settling());
    EXPECT_EQ(CheckAt(5s).kind, Kind::None);
    EXPECT_EQ(files.loads, 1);
}

// A build that writes a new file and renames it over the old one can leave
// size and modification time as they were; the new inode still tells.
TEST_F(ImageFollowerTest, AFileReplacedByRenameIsReloaded) {
    files.RenameOver(wholeHex);
    EXPECT_EQ(CheckAt(0ms).kind, Kind::None);
    const auto [outcome, at] = FirstOutcome(50ms, 1s);
    EXPECT_EQ(outcome.kind, Kind::Reload);
    EXPECT_LE(at, 250ms);
    EXPECT_EQ(outcome.image.bytes, wholeImage);
}

TEST_F(ImageFollowerTest, AFileThatNeverParsesKeepsTheOldImageAndSaysWhyOnce) {
    files.Write(wholeHex.substr(0, 18));  // no end record
    CheckAt(0ms);
    const auto [refused, at] = FirstOutcome(50ms, 1s);
    EXPECT_EQ(refused.kind, Kind::KeepOld);
    EXPECT_NE(refused.problem.find("\"/fw/doorbell.ihx\" is malformed"), std::string::npos) << refused.problem;
    EXPECT_NE(refused.problem.find("end-of-file record"), std::string::npos) << refused.problem;
    EXPECT_FALSE(follower.Settling());
    EXPECT_EQ(FirstOutcome(at + 50ms, 5s).first.kind, Kind::None);  // said once, read once
    EXPECT_EQ(files.loads, 1);

    files.Write(wholeHex);  // the build is fixed
    CheckAt(6s);
    EXPECT_EQ(FirstOutcome(6s, 7s).first.kind, Kind::Reload);
}

TEST_F(ImageFollowerTest, AFileChangedWhileItIsReadIsReadAgainOnceQuiet) {
    files.Write(wholeHex);
    files.duringLoad = [this] { files.Write(wholeHex + "\n"); };
    CheckAt(0ms);
    EXPECT_EQ(CheckAt(200ms).kind, Kind::None);  // read, but changed meanwhile
    EXPECT_TRUE(follower.Settling());
    EXPECT_EQ(CheckAt(399ms).kind, Kind::None);
    EXPECT_EQ(CheckAt(400ms).kind, Kind::Reload);
    EXPECT_EQ(files.loads, 2);
}

TEST_F(ImageFollowerTest, ARemovedFileSaysSoAndIsReloadedWhenItComesBack) {
    files.Remove();
    CheckAt(0ms);
    const FollowOutcome gone = FirstOutcome(50ms, 1s).first;
    EXPECT_EQ(gone.kind, Kind::KeepOld);
    EXPECT_NE(gone.problem.find("does not exist"), std::string::npos) << gone.problem;

    files.Write(wholeHex);
    CheckAt(2s);
    EXPECT_EQ(FirstOutcome(2s, 3s).first.kind, Kind::Reload);
}

TEST_F(ImageFollowerTest, NothingIsFollowedAfterStop) {
    follower.Stop();
    files.Write(wholeHex);
    EXPECT_EQ(FirstOutcome(0ms, 2s).first.kind, Kind::None);
    EXPECT_EQ(files.loads, 0);
}

}  // namespace

}  // namespace vardek
