// The player-only command end to end: modules built with the module writer, played by
// glimsa-play into a WAV, and the WAV examined. The WAV starts when the first row's notes reach
// the card, so a row's notes sound from the time of its tick counted from the first one. One
// note of period 428 on a looped sine must sound at the pitch the card gives it (frequency value
// 276: 276/1024 sample steps per output frame at the 30,870 Hz of 20 active voices); a speed
// change must move the rows that follow it; --seconds plays a decimal number of seconds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_writer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr double kWavRate = 44100.0;
// Timer interrupts come every 1193 input clocks of 1,193,182 Hz. At the start tick rate, tick k
// is interrupt 20k after the first tick, and each tick's notes reach the card the same five
// interrupts after it: the WAV's time of tick k.
double tickSeconds(int tick) {
    return 20.0 * tick * 1193.0 / 1193182.0;
}
// A note reaches the card at its tick's time; its volume ramps up from there, and it passes the
// onset threshold within a millisecond and a half.
constexpr double kOnsetWithin = 0.0015;

struct Wav {
    std::vector<double> left;  // frames of the left channel, as -1..1
};

Wav readWav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    // RIFF chunks after the 12-byte header; "fmt " says 16-bit stereo, "data" holds the frames.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(&bytes[at], 4);
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (id == "data") {
            const std::size_t end = std::min(bytes.size(), at + 8 + size);
            for (std::size_t i = at + 8; i + 4 <= end; i += 4) {
                std::int16_t sample = 0;
                std::memcpy(&sample, &bytes[i], 2);
                wav.left.push_back(sample / 32768.0);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

class PlayEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("glimsa-play-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs glimsa-play on `file` with `arguments`, headless (as fast as it goes, whatever sound
    // device the machine has); returns its exit status, and its output in output_.
    int run(const fs::path& file, const std::string& arguments) {
        const fs::path log = dir_ / "output.txt";
        const std::string command = std::string(GLIMSA_BINARY_DIR) + "/glimsa-play '" +
                                    file.string() + "' --headless " + arguments + " > '" +
                                    log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        output_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Plays the module (for `seconds`, or until it wraps) and returns the WAV; the exit status
    // must be 0.
    Wav play(const modwriter::ModWriter& writer, const std::string& seconds,
             const std::string& more = "") {
        const fs::path module = dir_ / "fixture.mod";
        const fs::path wav = dir_ / "out.wav";
        writer.writeFile(module);
        std::string arguments = "--wav '" + wav.string() + "' " + more;
        if (!seconds.empty()) {
            arguments += " --seconds " + seconds;
        }
        EXPECT_EQ(run(module, arguments), 0) << output_;
        return readWav(wav);
    }

    std::string output_;

    fs::path dir_;
};

// A cosine: it starts at its peak, so the first sounding frame is the note's start.
std::vector<std::int8_t> cosineCycles(int cycles, int pointsPerCycle) {
    std::vector<std::int8_t> points;
    for (int i = 0; i < cycles * pointsPerCycle; ++i) {
        points.push_back(static_cast<std::int8_t>(
            std::lround(120.0 * std::cos(2.0 * kPi * i / pointsPerCycle))));
    }
    return points;
}

// Frames where the left channel first rises above `threshold` after at least `quiet` seconds
// below it.
std::vector<double> onsets(const Wav& wav, double threshold, double quiet) {
    std::vector<double> times;
    std::size_t lastLoud = 0;
    bool seenLoud = false;
    for (std::size_t i = 0; i < wav.left.size(); ++i) {
        if (std::fabs(wav.left[i]) < threshold) {
            continue;
        }
        if (!seenLoud || (i - lastLoud) / kWavRate >= quiet) {
            times.push_back(i / kWavRate);
        }
        seenLoud = true;
        lastLoud = i;
    }
    return times;
}

// Frequency from the rising zero crossings between `from` and `to` seconds, interpolated.
double measuredFrequency(const Wav& wav, double from, double to) {
    std::vector<double> crossings;
    const auto first = static_cast<std::size_t>(from * kWavRate);
    const auto last = std::min(wav.left.size(), static_cast<std::size_t>(to * kWavRate));
    for (std::size_t i = first + 1; i < last; ++i) {
        const double a = wav.left[i - 1];
        const double b = wav.left[i];
        if (a < 0 && b >= 0) {
            crossings.push_back((i - 1 + a / (a - b)) / kWavRate);
        }
    }
    if (crossings.size() < 2) {
        return 0;
    }
    return (crossings.size() - 1) / (crossings.back() - crossings.front());
}

TEST_F(PlayEndToEnd, OneNoteSoundsAtThePeriodsPitch) {
    // 256 cycles of 32 points, looped whole: 8,192 bytes, so the first second is one pass.
    modwriter::ModWriter writer;
    writer.songLength(1).orders({0});
    const auto points = cosineCycles(256, 32);
    writer.instrument(1).samples(points);
    writer.instrument(1).volume = 64;
    writer.instrument(1).loopStart = 0;
    writer.instrument(1).loopLength = static_cast<std::uint16_t>(points.size() / 2);
    writer.set(0, 0, 0, {1, 428, 0, 0});
    const Wav wav = play(writer, "2");
    ASSERT_GT(wav.left.size(), static_cast<std::size_t>(1.5 * kWavRate));

    double peak = 0;
    for (const double v : wav.left) {
        peak = std::max(peak, std::fabs(v));
    }
    ASSERT_GT(peak, 0.05) << "the note is not audible";
    const auto starts = onsets(wav, peak / 16, 0.1);
    ASSERT_FALSE(starts.empty());
    const double tick = tickSeconds(0);
    EXPECT_GE(starts.front(), tick);
    EXPECT_LE(starts.front(), tick + kOnsetWithin)
        << "the note starts " << (starts.front() - tick) * 1000 << " ms after its tick";
    // 276 / 1024 × 30,870 / 32 = 260.03 Hz; period 427 or 429 would give about 261.0 or 259.1.
    EXPECT_NEAR(measuredFrequency(wav, starts.front() + 0.05, starts.front() + 0.9), 260.03, 0.2);
}

TEST_F(PlayEndToEnd, FixedRateKeepsThePitch) {
    // The note of period 428 stepped at 44,100 Hz (--gus-rate fixed) sounds where the card's
    // own rate puts it, 260.03 Hz, not 44,100 / 30,870 times higher.
    modwriter::ModWriter writer;
    writer.songLength(1).orders({0});
    const auto points = cosineCycles(256, 32);
    writer.instrument(1).samples(points);
    writer.instrument(1).loopLength = static_cast<std::uint16_t>(points.size() / 2);
    writer.set(0, 0, 0, {1, 428, 0, 0});
    for (const char* rate : {"card", "fixed"}) {
        const Wav wav = play(writer, "2", std::string("--gus-rate ") + rate);
        EXPECT_NEAR(measuredFrequency(wav, 0.2, 1.8), 260.03, 0.2) << rate;
    }
}

TEST_F(PlayEndToEnd, SpeedChangeMovesTheFollowingRows) {
    // Channel 0 alternates a note and silence (C00) on every row; channel 1 sets speed 3 on row
    // 2. Rows 0 and 1 last 6 ticks, rows 2 and on 3 ticks: the notes of rows 0, 2, 4 and 6 start
    // on ticks 0, 12, 18 and 24.
    modwriter::ModWriter writer;
    writer.songLength(1).orders({0});
    std::vector<std::int8_t> square(2048);
    for (std::size_t i = 0; i < square.size(); ++i) {
        square[i] = (i / 16) % 2 == 0 ? 100 : -100;
    }
    writer.instrument(1).samples(square);
    writer.instrument(1).volume = 64;
    writer.instrument(1).loopLength = static_cast<std::uint16_t>(square.size() / 2);
    for (int row = 0; row < 8; row += 2) {
        writer.set(0, row, 0, {1, 428, 0, 0});
        writer.set(0, row + 1, 0, {0, 0, 0xC, 0x00});
    }
    writer.set(0, 2, 1, {0, 0, 0xF, 0x03});
    const Wav wav = play(writer, "1");
    double peak = 0;
    for (const double v : wav.left) {
        peak = std::max(peak, std::fabs(v));
    }
    ASSERT_GT(peak, 0.05);
    const auto starts = onsets(wav, peak / 16, 0.01);
    ASSERT_GE(starts.size(), 4u);
    const int kTicks[] = {0, 12, 18, 24};
    for (int i = 0; i < 4; ++i) {
        const double tick = tickSeconds(kTicks[i]);
        EXPECT_GE(starts[i], tick) << "note " << i;
        EXPECT_LE(starts[i], tick + kOnsetWithin)
            << "note " << i << " starts " << (starts[i] - tick) * 1000 << " ms after tick "
            << kTicks[i];
    }
}

// A one-pattern song at speed 6 wraps on the tick after its 64 rows: 64 × 6 × 20 = 7680
// interrupts after the first tick, 7,675 after the WAV's start (five after that tick), 7.6738 s;
// with --loops 2, 15,355 interrupts, 15.3527 s. The WAV ends there (within the millisecond
// glimsa-play steps by).
TEST_F(PlayEndToEnd, PlaysUntilTheSongWraps) {
    modwriter::ModWriter writer;
    writer.songLength(1).orders({0});
    writer.instrument(1).samples(cosineCycles(8, 32));
    writer.set(0, 0, 0, {1, 428, 0, 0});
    struct Case {
        const char* loops;
        double seconds;
    };
    for (const Case& c : {Case{"", 7.6738}, Case{"--loops 2", 15.3527}}) {
        const Wav wav = play(writer, "", c.loops);
        EXPECT_NEAR(wav.left.size() / kWavRate, c.seconds, 0.002) << c.loops;
    }
    EXPECT_NE(output_.find("fixture.mod: \"M.K.\", 4 channels, 1 pattern, song length 1\n"),
              std::string::npos)
        << output_;
}

// --seconds takes a decimal number and plays exactly that long, the song restarting as the player
// restarts it; with --loops as well, whichever comes first ends the run. A one-pattern song at
// speed 1 wraps 64 × 20 interrupts after its first tick: 1,275 after the WAV's start, 1.2748 s;
// its second wrap comes at 2.5546 s.
TEST_F(PlayEndToEnd, SecondsTakeADecimalNumberAndReplaceTheWrapRule) {
    modwriter::ModWriter writer;
    writer.songLength(1).orders({0});
    writer.instrument(1).samples(cosineCycles(8, 32));
    writer.set(0, 0, 0, {1, 428, 0xF, 0x01});
    struct Case {
        const char* seconds;
        const char* loops;
        double length;  // seconds of WAV
        bool exact;     // exactly length × 44,100 frames; else within the 1 ms step after it
    };
    const Case kCases[] = {
        {"0.1", "", 0.1, true},
        {"2.5", "", 2.5, true},  // past the wrap
        {"2.5", "--loops 1", 1.2748, false},
        {"2.5", "--loops 2", 2.5, true},
        {"0.55", "--loops 1", 0.55, true},
    };
    for (const Case& c : kCases) {
        const Wav wav = play(writer, c.seconds, c.loops);
        const std::string what = std::string("--seconds ") + c.seconds + " " + c.loops;
        if (c.exact) {
            EXPECT_EQ(wav.left.size(), static_cast<std::size_t>(std::lround(c.length * kWavRate)))
                << what;
        } else {
            EXPECT_NEAR(wav.left.size() / kWavRate, c.length + 0.0005, 0.0007) << what;
        }
    }
    const fs::path module = dir_ / "fixture.mod";
    for (const char* bad : {"0", "-1", "abc", "1e9", "nan"}) {
        EXPECT_EQ(run(module, std::string("--seconds ") + bad), 2) << bad << ": " << output_;
        EXPECT_NE(output_.find("--seconds"), std::string::npos) << bad << ": " << output_;
    }
}

TEST_F(PlayEndToEnd, DescribesTheModule) {
    modwriter::ModWriter writer(modwriter::Layout::Instruments15);
    writer.songLength(3).orders({0, 2, 1});
    writer.instrument(1).samples(cosineCycles(8, 32));
    play(writer, "1");
    EXPECT_NE(output_.find("fixture.mod: no signature (15 instruments), 4 channels, 3 patterns, "
                           "song length 3\n"),
              std::string::npos)
        << output_;
    modwriter::ModWriter eight;
    eight.signature("8CHN").channels(8).songLength(1).orders({0});
    play(eight, "1");
    EXPECT_NE(output_.find("fixture.mod: \"8CHN\", 8 channels, 1 pattern, song length 1\n"),
              std::string::npos)
        << output_;
}

TEST_F(PlayEndToEnd, RefusesWhatItCannotPlay) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;  // written to the file; none: no file at all
        bool exists;
        const char* arguments;
        const char* message;
    };
    const Case kCases[] = {
        {"missing file", {}, false, "", ": no such file\n"},
        {"shorter than a header", std::vector<std::uint8_t>(100, 0), true, "",
         ": not a module (100 bytes, shorter than a module header)\n"},
        {"no card", std::vector<std::uint8_t>(2000, 0), true, "--no-gus",
         "glimsa-play: the player needs the Ultrasound (remove --no-gus)\n"},
    };
    for (const Case& c : kCases) {
        const fs::path file = dir_ / "input.mod";
        fs::remove(file);
        if (c.exists) {
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes.data()),
                       static_cast<std::streamsize>(c.bytes.size()));
        }
        EXPECT_EQ(run(file, c.arguments), 1) << c.name;
        EXPECT_NE(output_.find(c.message), std::string::npos) << c.name << ": " << output_;
    }
}

}  // namespace
