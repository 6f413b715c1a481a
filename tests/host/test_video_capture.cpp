// Video capture through ffmpeg: frame rate, frame count, duration, aspect and the sound in step;
// the pictures of the whole show; and the refusal, before anything runs, when ffmpeg is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "child_process.hpp"
#include "host/front_end.hpp"
#include "host/options.hpp"
#include "host/session.hpp"
#include "host/video_capture.hpp"
#include "png_reading.hpp"
#include "program/startup/run_sequence.hpp"
#include "support/frame_digest.hpp"
#include "support/program_run.hpp"

namespace {

// A file name of this test process's own under the temporary folder.
std::string tempPath(const std::string& name) {
    // Gives a path and creates nothing. The same name gives the same path again within a process,
    // so each caller picks its own name and removes what it made.
    return testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

// Asks ffprobe about one stream, "v:0" being the first video stream, and returns its answers by
// key. With -count_frames the stream is read through, so nb_read_frames is a real count and not a
// figure from the header. A key that ffprobe did not print reads as an empty string through the
// map's [] operator.
std::map<std::string, std::string> probe(const std::string& file, const std::string& stream,
                                         const std::string& entries) {
    // Each call writes over the same file, which is read before the function returns.
    const std::string out = tempPath("glimsa_probe.txt");
    const int status =
        hosttest::runToEnd({"ffprobe", "-v", "error", "-select_streams", stream, "-count_frames",
                            "-show_entries", entries, "-of", "default=noprint_wrappers=1", file},
                           {}, out);
    EXPECT_EQ(status, 0);
    std::map<std::string, std::string> values;
    std::istringstream lines(hosttest::readText(out));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may hold further ones: "width=320" gives
        // "width" and "320". Lines without one are passed over.
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// Turns a fraction as ffprobe prints it into a number: "30/1" gives 30. The text must hold a slash
// with a number on either side.
double ratio(const std::string& text) {
    const auto slash = text.find('/');
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

TEST(VideoCapture, HeadlessRunGivesSeventyHertzFramesAndTheSoundInStep) {
    if (!host::findProgram("ffmpeg") || !host::findProgram("ffprobe")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::string file = tempPath("glimsa_capture.mkv");
    std::filesystem::remove(file);

    machine::MachineConfig config = testsupport::testConfig();
    // Without the card there is no sound to compare, but the sound track must still have its full
    // length.
    config.gf1.reset();
    machine::Machine machine(std::move(config));
    host::FrontEndOptions options;
    options.videoFile = file;
    host::FrontEnd frontEnd(options, /*headless=*/true);
    // Here -1 means that the run may go on; another value would be an exit status.
    ASSERT_EQ(frontEnd.prepare(), -1);
    host::RetraceTap tap(machine, /*soundOnThisThread=*/false);
    // The front end joins the tap before start(), as the tap's other consumers do.
    frontEnd.attach(machine, tap);
    tap.start();
    // Up to the start of retrace 141: frames 0 to 140 composed, one at each retrace.
    const int run =
        machine.run([&] { machine.advanceTo(machine::vga_timing::retraceStartNs(141)); });
    // The order matters: the tap hands over the sound still pending and closes before finish()
    // completes the file. The length of the sound is checked to the sample below.
    tap.takeRest();
    tap.close();
    const int status = frontEnd.finish(run);
    EXPECT_EQ(status, 0);

    auto video = probe(file, "v:0",
                       "stream=codec_name,pix_fmt,r_frame_rate,nb_read_frames,width,height,"
                       "display_aspect_ratio");
    EXPECT_EQ(video["codec_name"], "png");
    EXPECT_EQ(video["pix_fmt"], "pal8");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "400");
    // The 320 by 400 pixels are not square. For a 4:3 picture each is 5/3 as wide as it is high:
    // 320 x 5/3 to 400 is 533.3 to 400.
    EXPECT_EQ(video["display_aspect_ratio"], "4:3");
    EXPECT_EQ(video["nb_read_frames"], "141");
    // 25,175,000 / 359,200 = 70.0863 Hz (the container keeps it to about a microsecond a frame).
    EXPECT_NEAR(ratio(video["r_frame_rate"]), 70.0863, 0.0005);

    auto audio = probe(file, "a:0", "stream=codec_name,sample_rate,channels");
    EXPECT_EQ(audio["codec_name"], "flac");
    EXPECT_EQ(audio["sample_rate"], "44100");
    EXPECT_EQ(audio["channels"], "2");
    // Retrace 141 starts at line 140 x 449 + 412 = 63,272: 2.0106296 s, 88,668 whole frames of
    // 44,100 Hz sound, 4 bytes each.
    const std::string pcm = tempPath("glimsa_capture.pcm");
    // Decoding to raw 16-bit samples leaves no header or compression, so the file's size gives the
    // number of stereo frames: 88,668 x 4 = 354,672 bytes.
    ASSERT_EQ(hosttest::runToEnd(
                  {"ffmpeg", "-v", "error", "-y", "-i", file, "-map", "0:a", "-f", "s16le", pcm}),
              0);
    EXPECT_EQ(std::filesystem::file_size(pcm), 88668u * 4);

    auto format = probe(file, "v:0", "format=duration");
    // 141 frames of 1 / 70.0863 s.
    EXPECT_NEAR(std::stod(format["duration"]), 2.0118, 0.0015);
    std::filesystem::remove(file);
    std::filesystem::remove(pcm);
}

TEST(VideoCapture, TheWholeShowsFramesAreThePicturesTheVgaComposedAndItsSoundIsTheWavs) {
    if (!host::findProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::filesystem::path folder = tempPath("glimsa_show_video");
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "show.mkv").string();
    {
        // As the glimsa command runs it headless.
        host::FrontEndOptions frontEndOptions;
        frontEndOptions.videoFile = file;
        // Declared before the session, so it outlives the machine and tap it is attached to. Both
        // are gone at the end of this block, before the video is read.
        host::FrontEnd frontEnd(frontEndOptions, /*headless=*/true);
        ASSERT_EQ(frontEnd.prepare(), -1);
        host::MachineOptions options;
        options.headless = true;
        // The session writes the WAV from the same run that the front end records, which lets the
        // two be compared byte for byte at the end.
        options.wavFile = (folder / "show.wav").string();
        host::Session session(options);
        frontEnd.attach(session.machine(), session.tap());
        // The inner call runs first: the show plays to its end, then finish() completes the video
        // and gets the show's status.
        ASSERT_EQ(frontEnd.finish(session.run(startup::glimsaMain)), 0);
    }
    // The frames as the file stores them, one PNG image each.
    ASSERT_EQ(hosttest::runToEnd({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v", "-c:v",
                                  "copy", "-f", "image2", (folder / "%05d.png").string()}),
              0);
    // Video frame k is the picture after retrace k, frame k of the frame captures; the show's
    // pictures are recorded in blocks of 64 frames, and the video ends before the last block.
    std::ifstream golden(GLIMSA_SOURCE_DIR "/tests/golden/show_pictures.txt");
    std::string expected;
    std::uint64_t frames = 0;
    // Takes whole blocks while they fit in 4,355 frames: 68 lines, 68 x 64 = 4,352 frames. The
    // last three video frames have no recorded line here and are checked by their files' existence
    // below.
    for (std::string line; std::getline(golden, line) && frames + 64 <= 4355; frames += 64) {
        expected += line + "\n";
    }
    testsupport::FrameDigest digest;
    // Starts at 1, as the recorded digest does; video frame 0, in file 00001.png, is left out.
    // Frame 1 is read from 00002.png.
    for (std::uint64_t frame = 1; frame <= frames; ++frame) {
        char name[32];
        // The image2 muxer numbers from 1: file n holds video frame n - 1.
        std::snprintf(name, sizeof name, "%05llu.png", static_cast<unsigned long long>(frame + 1));
        const auto pixels = hosttest::readPng(folder / name);
        ASSERT_FALSE(pixels.empty()) << name;
        digest.add(frame, pixels);
    }
    EXPECT_EQ(digest.text(), expected);
    EXPECT_TRUE(std::filesystem::exists(folder / "04356.png"));  // frames 0 to 4,355
    EXPECT_FALSE(std::filesystem::exists(folder / "04357.png"));
    // One stream of sound for every taker: the video's, whole, is the WAV's data.
    const std::string pcm = (folder / "sound.pcm").string();
    ASSERT_EQ(hosttest::runToEnd(
                  {"ffmpeg", "-v", "error", "-i", file, "-map", "0:a", "-f", "s16le", pcm}),
              0);
    const std::string wav = hosttest::readText((folder / "show.wav").string());
    const std::string sound = hosttest::readText(pcm);
    // More than a minute of sound after the 44-byte header, 10,584,000 bytes, so that the
    // comparison cannot pass on two nearly empty streams.
    ASSERT_GT(wav.size(), 44u + 4 * 44100 * 60);
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not megabytes of
    // samples.
    EXPECT_TRUE(sound == wav.substr(44))
        << "video sound " << sound.size() << " bytes, WAV data " << wav.size() - 44;
    std::filesystem::remove_all(folder);
}

TEST(VideoCapture, WithoutFfmpegTheCommandSaysWhatToInstallAndRunsNothing) {
    const std::string dir = tempPath("glimsa_no_ffmpeg");
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/show.mkv";
    const std::string out = dir + "/output.txt";
    std::filesystem::remove(file);
    // PATH holds just the test's new folder, which has no ffmpeg in it. The command itself is
    // started by its full path and does not depend on PATH.
    const int status = hosttest::runToEnd(
        {GLIMSA_BINARY_DIR "/glimsa", "--headless", "--video", file}, {"PATH=" + dir}, out);
    EXPECT_EQ(status, 2);
    const std::string text = hosttest::readText(out);
    EXPECT_NE(text.find("ffmpeg is not installed"), std::string::npos) << text;
    EXPECT_NE(text.find("apt install ffmpeg"), std::string::npos) << text;
    // Nothing ran: not even the title line.
    EXPECT_EQ(text.find("PReSeNtS"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::remove_all(dir);
}

TEST(NoDisplay, TheShowIsRecordedToGlimsaMkvInTheCurrentFolder) {
    if (!host::findProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::string dir = tempPath("glimsa_no_display");
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/output.txt";
    // No video option is given: the command has to choose recording by itself when it finds no
    // display. It runs in the test's folder, where glimsa.mkv must appear.
    const int status =
        hosttest::runToEnd({GLIMSA_BINARY_DIR "/glimsa"},
                           {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"},
                           out, std::chrono::seconds(120), dir);
    // Recording in place of showing counts as success.
    EXPECT_EQ(status, 0);
    const std::string text = hosttest::readText(out);
    EXPECT_NE(text.find("no display can be opened"), std::string::npos) << text;
    EXPECT_NE(text.find("the show was recorded to " + dir + "/glimsa.mkv"), std::string::npos)
        << text;
    EXPECT_GT(std::filesystem::file_size(dir + "/glimsa.mkv"), 0u);
    std::filesystem::remove_all(dir);
}

TEST(NoDisplay, WithoutFfmpegTheCommandSaysWhatToInstall) {
    const std::string dir = tempPath("glimsa_no_display_no_ffmpeg");
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/output.txt";
    // Both ways out are closed here, no display and no ffmpeg, so the command must stop with
    // status 2 and the install hint, leaving no file behind. This test needs no ffmpeg on the host
    // and is not skipped without it.
    const int status = hosttest::runToEnd(
        {GLIMSA_BINARY_DIR "/glimsa"},
        {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "PATH=" + dir}, out,
        std::chrono::seconds(60), dir);
    EXPECT_EQ(status, 2);
    const std::string text = hosttest::readText(out);
    EXPECT_NE(text.find("apt install ffmpeg"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(dir + "/glimsa.mkv"));
    std::filesystem::remove_all(dir);
}

}  // namespace
