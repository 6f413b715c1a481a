// PNG captures: the options refused before anything runs, and which frame lands in which file.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/options.hpp"
#include "host/png_capture.hpp"
#include "host/session.hpp"
#include "pc/pc.hpp"
#include "png_reading.hpp"
#include "program/startup/run_sequence.hpp"
#include "support/frame_digest.hpp"
#include "support/golden.hpp"
#include "support/program_run.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of one test's own: the process id keeps parallel test processes apart and the test's
// name keeps tests of one process apart. It has to be made inside a running test, since
// current_test_info() is null outside one. The destructor also runs when an ASSERT leaves the test
// early, so the files go either way.
struct TempFolder {
    fs::path path = fs::temp_directory_path() /
                    ("glimsa-png-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

// Waits for the start of the next retrace, bit 3 of port 3DAh. The first loop lets a retrace
// already in progress end; without it two calls in a row could both return in the same retrace,
// and the frame numbers the tests count on would slip.
void waitRetrace() {
    while (pc::in8(0x3DA) & 8) {
    }
    while (!(pc::in8(0x3DA) & 8)) {
    }
}

TEST(CaptureOptions, BadFrameNumbersAndUnwritablePlacesAreRefusedBeforeTheRun) {
    struct Case {
        std::vector<std::string> screenshots;
        std::string frames;
    };
    // The first five rows fail on the text itself: zero, not a number, negative, no colon, no file
    // name. The next two have a good frame number and a bad place. In the last, /proc/version is a
    // file, so no folder can be made under it.
    const Case cases[] = {
        {{"0:a.png"}, ""},
        {{"x:a.png"}, ""},
        {{"-3:a.png"}, ""},
        {{"12"}, ""},
        {{"12:"}, ""},
        {{"3:/nonexistent-folder/a.png"}, ""},
        {{"3:/tmp"}, ""},  // a folder, not a file
        {{}, "/proc/version/frames"},
    };
    for (const Case& c : cases) {
        host::MachineOptions options;
        options.noGus = true;
        options.screenshots = c.screenshots;
        options.framesDir = c.frames;
        // The session is constructed and not run, so the exception has to come from the
        // constructor.
        EXPECT_THROW(host::Session{options}, host::OptionError)
            << (c.screenshots.empty() ? c.frames : c.screenshots.front());
    }
}

// A write made after retrace N belongs to frame N, which lasts until retrace N + 1. The program
// ends before a fourth retrace, so frame 3 has to be saved without one.
TEST(FrameCapture, FrameNIsThePictureAfterRetraceNAndTheLastOneIsKept) {
    TempFolder temp;
    const fs::path shot = temp.path / "two.png";
    const fs::path frames = temp.path / "frames" / "deeper";
    // Frame 2 comes up in the run and frame 9 does not, which gives one screenshot written and one
    // left over. The frames folder is two levels deep with neither level there yet.
    host::FrameCapture capture({"2:" + shot.string(), "9:" + (temp.path / "nine.png").string()},
                               frames.string());
    EXPECT_FALSE(fs::exists(temp.path / "frames"));  // checked, nothing made yet
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1.reset();
    machine::Machine m(config);
    host::RetraceTap tap(m, /*soundOnThisThread=*/false);
    capture.attach(tap);
    EXPECT_TRUE(fs::is_directory(frames));  // made before the run
    m.run([] {
        pc::biosSetVideoMode(0x13);
        waitRetrace();                   // retrace 1
        pc::writeMemory(0xA000, 0, 15);  // frame 1: white at (0, 0)
        waitRetrace();                   // retrace 2
        pc::writeMemory(0xA000, 0, 4);   // frame 2: dark red
        waitRetrace();                   // retrace 3
        pc::biosSetVideoMode(0x03);      // frame 3: text, black
    });
    // Standard error is caught around finish() alone, so the warning about the frame that was not
    // reached has to come from there. It is a warning and no failure: finish() still returns true.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(capture.finish(tap));
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("nine.png"), std::string::npos) << warning;
    EXPECT_FALSE(fs::exists(temp.path / "nine.png"));

    const auto first = hosttest::readPng(frames / "frame-00001.png");
    const auto second = hosttest::readPng(frames / "frame-00002.png");
    const auto third = hosttest::readPng(frames / "frame-00003.png");
    const auto screenshot = hosttest::readPng(shot);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(third.empty());
    ASSERT_FALSE(screenshot.empty());
    EXPECT_FALSE(fs::exists(frames / "frame-00000.png"));
    EXPECT_FALSE(fs::exists(frames / "frame-00004.png"));
    EXPECT_EQ(first[0], 0xFFFFFFu);
    // Pixels are stored row by row, 320 to a row, so index 320 is the first pixel of the second
    // row. The 200 lines of mode 13h fill 400 rows this way.
    EXPECT_EQ(first[320], 0xFFFFFFu);  // row 0 is scanned twice
    EXPECT_EQ(first[1], 0u);
    EXPECT_EQ(second[0], 0xAA0000u);
    // One picture taken by both captures: the screenshot of frame 2 must equal the file of frame
    // 2.
    EXPECT_EQ(screenshot, second);
    EXPECT_EQ(third, std::vector<std::uint32_t>(320 * 400, 0u));
}

}  // namespace

namespace {

// The frames of the whole show without keys: up to the retrace after the scroller's last pass.
constexpr std::uint64_t kShowFrames = 4356;

// The folder's files, by name.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no set order. The frame numbers are padded with
    // zeros, so sorting by name also sorts by frame.
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const fs::path& file) {
    // Binary mode and stream buffer iterators keep the bytes as they are, with no white space
    // skipped. A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole show with the card and --frames, as the glimsa command runs it headless.
void recordShowFrames(const fs::path& folder) {
    host::MachineOptions options;
    options.headless = true;
    options.framesDir = folder.string();
    host::Session session(options);
    // A failed ASSERT returns from this helper and not from the test that called it, and it needs
    // a void function.
    ASSERT_EQ(session.run(startup::glimsaMain), 0);
}

TEST(FrameCapture, TheWholeShowGivesEveryFrameWithTheRecordedPicturesAndTheSameBytesEachRun) {
    TempFolder temp;
    const fs::path first = temp.path / "first";
    const fs::path second = temp.path / "second";
    recordShowFrames(first);
    recordShowFrames(second);

    const std::vector<std::string> names = filesIn(first);
    // The count is checked first because the loop below indexes names by frame. Frames count from
    // 1 and the list from 0: frame 12 is names[11], "frame-00012.png".
    ASSERT_EQ(names.size(), kShowFrames);
    testsupport::FrameDigest digest;
    for (std::uint64_t frame = 1; frame <= kShowFrames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05llu.png",
                      static_cast<unsigned long long>(frame));
        ASSERT_EQ(names[frame - 1], name);
        const auto pixels = hosttest::readPng(first / name);
        ASSERT_FALSE(pixels.empty()) << name;
        digest.add(frame, pixels);
    }
    // The same pixels as the pictures the VGA composes (the show's own test records them).
    EXPECT_GOLDEN("show_pictures.txt", digest.text());

    // With equal lists of names, both paths exist for each comparison below. That one is of file
    // bytes, not pixels, so the encoder's output has to repeat exactly too.
    ASSERT_EQ(filesIn(second), names);
    for (const std::string& name : names) {
        ASSERT_EQ(contents(first / name), contents(second / name)) << name;
    }
}

}  // namespace

namespace {

TEST(PngEncoding, APaletteImageOfTheColoursUsedThatDecodesToTheSamePixels) {
    machine::IndexedFrame frame;
    for (std::size_t i = 0; i < frame.indices.size(); ++i) {
        // 7 and 13 share no factor, so the indices run through all of 0 to 12 (0, 7, 1, 8, 2 and
        // so on) and neighbouring pixels differ.
        frame.indices[i] = static_cast<std::uint8_t>(i * 7 % 13);
    }
    for (unsigned c = 0; c < 256; ++c) {
        // The thirteen entries in use are all different colours, such as 0x804020 for 0 and
        // 0x814223 for 1, so a mixed-up index shows in the decoded pixels.
        frame.palette[c] = 0x010203u * c ^ 0x804020u;
    }
    std::vector<std::uint8_t> bytes;
    host::encodePng(frame, bytes);
    TempFolder temp;
    const fs::path file = temp.path / "picture.png";
    ASSERT_TRUE(host::writeFileBytes(file.string(), bytes));

    png_image image{};
    // libpng's simplified reader needs the version set before the call. The call reads the header,
    // which is enough for the format and the number of colours; png_image_free() then releases the
    // reader, as the pixels are not read through it.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    EXPECT_NE(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
    EXPECT_EQ(image.colormap_entries, 13u);  // colours 0 to 12
    png_image_free(&image);
    machine::Frame rgb;
    frame.toRgb(rgb);
    EXPECT_EQ(hosttest::readPng(file), rgb.pixels);

    std::vector<std::uint8_t> again;
    host::encodePng(frame, again);
    EXPECT_EQ(again, bytes);
}

TEST(FrameCapture, AFrameFileThatCannotBeWrittenEndsTheRunWithStatusOne) {
    TempFolder temp;
    const fs::path frames = temp.path / "frames";
    // A folder of that name makes the write fail even for root, whom file permissions would not
    // stop.
    fs::create_directories(frames / "frame-00002.png");  // a folder where the file should go
    host::FrameCapture capture({}, frames.string());
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1.reset();
    machine::Machine m(config);
    host::RetraceTap tap(m, /*soundOnThisThread=*/false);
    capture.attach(tap);
    testing::internal::CaptureStderr();
    const int status = m.run([] {
        pc::biosSetVideoMode(0x13);
        // Far more retraces than the failing frame needs, so that the writer's error can reach the
        // run while it is still going.
        for (int i = 0; i < 200; ++i) {
            waitRetrace();
        }
    });
    const bool finished = capture.finish(tap);
    const std::string message = testing::internal::GetCapturedStderr();
    // The file is written on another thread: the run ends at a later frame, or at the latest
    // when the capture finishes.
    EXPECT_TRUE(status == 1 || !finished) << status;
    EXPECT_NE(message.find("--frames: cannot write " + (frames / "frame-00002.png").string()),
              std::string::npos)
        << message;
    // The frame written before the failure stays in the folder.
    EXPECT_TRUE(fs::exists(frames / "frame-00001.png"));
}

}  // namespace
