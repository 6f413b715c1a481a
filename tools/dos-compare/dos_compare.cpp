// glimsa-dos-compare: compares what GLIMSA.EXE showed and played in DOSBox with what the emulated
// PC gives for the same program.
//
//   glimsa-dos-compare frame SHOT.png FRAMES_DIR FIRST LAST
//     Finds the host frames (FRAMES_DIR/frame-NNNNN.png from `glimsa --frames`, FIRST..LAST) that
//     equal a DOSBox screenshot pixel for pixel. Prints "equal A B" for the first and last equal
//     frame of the longest run of equal frames, or "closest N D" (frame N, D pixels differ), and
//     exits 1 then.
//   glimsa-dos-compare sound DOSBOX.wav|DOSBOX.raw HOST.wav MIN_SPECTRAL MIN_ENVELOPE TIME...
//     DOSBOX.wav is DOSBox's own recording of its mixer, DOSBOX.raw SDL's disk audio (signed 16-bit
//     little-endian stereo at 44,100 Hz from DOSBox's start), both 44,100 Hz stereo; HOST.wav the
//     card's output from `glimsa --wav`. Finds the start offset from the
//     music's onset and the loudness envelopes, then prints their correlation and, at each host
//     TIME in seconds, the spectral similarity of the two; exits 1 if a figure is below its
//     minimum.
//   glimsa-dos-compare onset HOST.wav LEVEL
//     Prints the time in seconds of the first sample beyond +-LEVEL.
//   glimsa-dos-compare wait-onset DOSBOX.raw LEVEL SECONDS
//     Follows the disk audio as DOSBox writes it and returns as soon as a sample beyond +-LEVEL
//     is there (exit 0), or after SECONDS without one (exit 1): the moment the music starts.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 400;
constexpr int kRate = 44100;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

bool readPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A DOSBox screenshot on the host frames' 320 x 400 grid: 320 x 200 shots (mode 13h, each line
// scanned twice) have their lines doubled; 640 x 400 shots (the unchained 320 x 400 mode, each
// pixel drawn twice) have every other column taken.
bool toHostGrid(const Picture& shot, std::vector<std::uint8_t>& grid) {
    grid.assign(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int sx = x;
            int sy = y;
            if (shot.width == 320 && shot.height == 200) {
                sy = y / 2;
            } else if (shot.width == 640 && shot.height == 400) {
                sx = 2 * x;
            } else if (shot.width != kWidth || shot.height != kHeight) {
                return false;
            }
            const std::size_t from = (static_cast<std::size_t>(sy) * shot.width + sx) * 3;
            std::copy_n(&shot.rgb[from], 3, &grid[(static_cast<std::size_t>(y) * kWidth + x) * 3]);
        }
    }
    return true;
}

int compareFrame(const std::string& shotPath, const std::string& dir, int first, int last) {
    Picture shot;
    std::vector<std::uint8_t> grid;
    if (!readPng(shotPath, shot) || !toHostGrid(shot, grid)) {
        std::fprintf(stderr, "glimsa-dos-compare: cannot read %s as a screenshot\n",
                     shotPath.c_str());
        return 2;
    }
    int closest = -1;
    long closestDiff = -1;
    int runStart = -1;
    int bestStart = -1;
    int bestEnd = -1;
    for (int n = first; n <= last; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", n);
        Picture frame;
        long diff = -1;
        if (readPng(dir + name, frame) && frame.width == kWidth && frame.height == kHeight) {
            diff = 0;
            for (std::size_t p = 0; p < grid.size(); p += 3) {
                diff += std::memcmp(&grid[p], &frame.rgb[p], 3) != 0 ? 1 : 0;
            }
        }
        if (diff >= 0 && (closestDiff < 0 || diff < closestDiff)) {
            closest = n;
            closestDiff = diff;
        }
        if (diff == 0) {
            if (runStart < 0) {
                runStart = n;
            }
            if (bestStart < 0 || n - runStart > bestEnd - bestStart) {
                bestStart = runStart;
                bestEnd = n;
            }
        } else {
            runStart = -1;
        }
    }
    if (bestStart >= 0) {
        std::printf("equal %d %d\n", bestStart, bestEnd);
        return 0;
    }
    std::printf("closest %d %ld\n", closest, closestDiff);
    return 1;
}

// --- Sound ---------------------------------------------------------------------------------------

using Samples = std::vector<double>;  // mono, the mean of the two channels

Samples monoFrom(const std::vector<char>& bytes, std::size_t from, std::size_t to) {
    Samples mono;
    for (std::size_t i = from; i + 3 < to; i += 4) {
        const auto left = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8);
        const auto right = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i + 2]) |
                                                     static_cast<std::uint8_t>(bytes[i + 3]) << 8);
        mono.push_back((left + right) / 2.0);
    }
    return mono;
}

bool readFile(const std::string& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

std::uint32_t le32(const std::vector<char>& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) {
        v = v << 8 | static_cast<std::uint8_t>(b[at + k]);
    }
    return v;
}

// The samples of a 16-bit stereo WAV file's data chunk.
bool readWav(const std::string& path, Samples& mono) {
    std::vector<char> b;
    if (!readFile(path, b) || b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) {
        return false;
    }
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = le32(b, at + 4);
        if (std::memcmp(&b[at], "data", 4) == 0) {
            mono = monoFrom(b, at + 8, std::min<std::size_t>(b.size(), at + 8 + size));
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// Root-mean-square loudness per window.
Samples envelope(const Samples& s, std::size_t window) {
    Samples e;
    for (std::size_t at = 0; at + window <= s.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i) {
            sum += s[i] * s[i];
        }
        e.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return e;
}

// Pearson correlation of a[shift..] with b over their common length.
double correlation(const Samples& a, std::size_t shift, const Samples& b) {
    const std::size_t n = std::min(a.size() - std::min(a.size(), shift), b.size());
    if (n < 2) {
        return 0;
    }
    double ma = 0;
    double mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[shift + i];
        mb += b[i];
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0;
    double saa = 0;
    double sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[shift + i] - ma;
        const double y = b[i] - mb;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

constexpr std::size_t kSpectrumPoints = 65536;  // 1.49 s
constexpr double kLowest = 40;
constexpr double kHighest = 8000;

// Amplitude per semitone band from 40 Hz to 8 kHz of the Hann-windowed stretch starting at `from`:
// the pitch content, unmoved by small differences in how the two cards interpolate and ramp.
Samples bands(const Samples& s, std::size_t from) {
    std::vector<std::complex<double>> a(kSpectrumPoints);
    for (std::size_t i = 0; i < kSpectrumPoints; ++i) {
        const double hann =
            0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kSpectrumPoints);
        a[i] = from + i < s.size() ? s[from + i] * hann : 0.0;
    }
    fft(a);
    const int count = static_cast<int>(std::floor(12 * std::log2(kHighest / kLowest)));
    Samples power(static_cast<std::size_t>(count), 0.0);
    for (std::size_t k = 1; k < kSpectrumPoints / 2; ++k) {
        const double hz = static_cast<double>(k) * kRate / kSpectrumPoints;
        const int band = static_cast<int>(std::floor(12 * std::log2(hz / kLowest)));
        if (hz >= kLowest && band < count) {
            power[static_cast<std::size_t>(band)] += std::norm(a[k]);
        }
    }
    for (double& p : power) {
        p = std::sqrt(p);
    }
    return power;
}

double cosine(const Samples& a, const Samples& b) {
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

std::size_t firstBeyond(const Samples& s, double level) {
    std::size_t i = 0;
    while (i < s.size() && std::fabs(s[i]) <= level) {
        ++i;
    }
    return i;
}

int compareSound(const std::string& rawPath, const std::string& wavPath, double minSpectral,
                 double minEnvelope, const std::vector<double>& times) {
    std::vector<char> raw;
    Samples host;
    Samples dosbox;
    const bool isWav = rawPath.size() > 4 && rawPath.compare(rawPath.size() - 4, 4, ".wav") == 0;
    if (!(isWav ? readWav(rawPath, dosbox) : readFile(rawPath, raw)) || !readWav(wavPath, host)) {
        std::fprintf(stderr, "glimsa-dos-compare: cannot read %s or %s\n", rawPath.c_str(),
                     wavPath.c_str());
        return 2;
    }
    if (!isWav) {
        dosbox = monoFrom(raw, 0, raw.size());
    }
    // The start offset: first from the music's onset in both, then refined in 5 ms steps within
    // 100 ms of it by the best correlation of the loudness envelopes.
    constexpr double kOnsetLevel = 1024;
    constexpr std::size_t kCoarse = kRate / 20;
    constexpr std::size_t kFine = kRate / 200;
    const std::size_t hostOnset = firstBeyond(host, kOnsetLevel);
    const std::size_t dosboxOnset = firstBeyond(dosbox, kOnsetLevel);
    if (hostOnset == host.size() || dosboxOnset == dosbox.size() || dosboxOnset < hostOnset) {
        std::printf("no music onset to align on\n");
        return 1;
    }
    const std::size_t roughShift = (dosboxOnset - hostOnset) / kFine;
    const Samples fineHost = envelope(host, kFine);
    const Samples fineDosbox = envelope(dosbox, kFine);
    std::size_t fine = roughShift;
    double fineCorrelation = -2;
    for (std::size_t shift = roughShift > 20 ? roughShift - 20 : 0; shift <= roughShift + 20;
         ++shift) {
        const double c = correlation(fineDosbox, shift, fineHost);
        if (c > fineCorrelation) {
            fineCorrelation = c;
            fine = shift;
        }
    }
    const std::size_t offset = fine * kFine;
    const Samples coarseHost = envelope(host, kCoarse);
    const Samples shifted = envelope(
        Samples(dosbox.begin() + static_cast<std::ptrdiff_t>(offset), dosbox.end()), kCoarse);
    const double envelopeCorrelation = correlation(shifted, 0, coarseHost);
    std::printf("start offset %.3f s; envelope correlation (50 ms windows) %.3f\n",
                static_cast<double>(offset) / kRate, envelopeCorrelation);
    bool ok = envelopeCorrelation >= minEnvelope;
    for (const double t : times) {
        const auto at = static_cast<std::size_t>(t * kRate);
        const double similarity = cosine(bands(host, at), bands(dosbox, at + offset));
        std::printf("host %.1f s: spectral similarity %.3f\n", t, similarity);
        ok = ok && similarity >= minSpectral;
    }
    return ok ? 0 : 1;
}

int printOnset(const std::string& wavPath, double level) {
    Samples host;
    if (!readWav(wavPath, host)) {
        std::fprintf(stderr, "glimsa-dos-compare: cannot read %s\n", wavPath.c_str());
        return 2;
    }
    const std::size_t at = firstBeyond(host, level);
    if (at == host.size()) {
        return 1;
    }
    std::printf("%.4f\n", static_cast<double>(at) / kRate);
    return 0;
}

int waitOnset(const std::string& rawPath, double level, double seconds) {
    constexpr int kPollMicroseconds = 10000;
    std::streamoff seen = 0;
    for (long waited = 0; waited < static_cast<long>(seconds * 1e6); waited += kPollMicroseconds) {
        // Only what DOSBox wrote since the last look, in whole samples.
        std::ifstream in(rawPath, std::ios::binary);
        in.seekg(seen);
        std::vector<char> fresh((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const std::size_t whole = fresh.size() & ~std::size_t{1};
        for (std::size_t i = 0; i < whole; i += 2) {
            // Either channel: the music may start on one side.
            const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(fresh[i]) |
                                                     static_cast<std::uint8_t>(fresh[i + 1]) << 8);
            if (std::abs(v) > level) {
                return 0;
            }
        }
        seen += static_cast<std::streamoff>(whole);
        usleep(kPollMicroseconds);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "frame" && argc == 6) {
        return compareFrame(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (mode == "sound" && argc >= 7) {
        std::vector<double> times;
        for (int i = 6; i < argc; ++i) {
            times.push_back(std::atof(argv[i]));
        }
        return compareSound(argv[2], argv[3], std::atof(argv[4]), std::atof(argv[5]), times);
    }
    if (mode == "onset" && argc == 4) {
        return printOnset(argv[2], std::atof(argv[3]));
    }
    if (mode == "wait-onset" && argc == 5) {
        return waitOnset(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    }
    std::fprintf(stderr,
                 "usage: glimsa-dos-compare frame SHOT.png FRAMES_DIR FIRST LAST\n"
                 "       glimsa-dos-compare sound DOSBOX.raw HOST.wav MIN_SPECTRAL MIN_ENVELOPE "
                 "TIME...\n"
                 "       glimsa-dos-compare onset HOST.wav LEVEL\n"
                 "       glimsa-dos-compare wait-onset DOSBOX.raw LEVEL SECONDS\n");
    return 2;
}
