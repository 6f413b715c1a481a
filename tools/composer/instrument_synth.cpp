/*
 * Turns one instrument recipe into 8-bit points by computing a wave in doubles and scaling it to a
 * chosen peak at the very end. The recipe type picks one of three generators, which read their
 * parameters through a shared reader that checks ranges and records each key asked for. Only after
 * the generator has returned can the reader tell which keys nobody asked for, so that check must
 * come last. Generators for looped sounds also set the loop points, and sounds played once get
 * their ends faded to silence instead. Random values come from a seeded generator, so equal
 * recipes give equal noise and phases.
 */
#include "instrument_synth.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <set>

namespace composer {

namespace {

// The card plays a sample at 3,579,364 / period samples a second.
constexpr double kPeriodClockHz = 3579364.0;

// Reads the parameters of one recipe and remembers which were used, so that a misspelt key is
// reported instead of silently ignored.
class Recipe {
  public:
    Recipe(const InstrumentRecipe& recipe, const std::string& fileName)
        : recipe_(recipe), fileName_(fileName) {}

    // Does not mark the key as used; only values() does, so a key that is merely tested here would
    // still be reported by checkAllUsed.
    bool has(const std::string& key) const { return recipe_.parameters.contains(key); }

    // Marks the key as used even when the recipe lacks it. A missing key gives an empty list,
    // which number() and word() take as the sign to use their fallback.
    std::vector<std::string> values(const std::string& key) {
        used_.insert(key);
        const auto it = recipe_.parameters.find(key);
        return it == recipe_.parameters.end() ? std::vector<std::string>{} : it->second.values;
    }

    // Reads one value of a parameter that takes exactly count values; index picks which. A
    // parameter with several values is read by one call per index, each with its own fallback and
    // range. Both range limits are allowed values.
    double number(const std::string& key, double fallback, double low, double high,
                  std::size_t index = 0, std::size_t count = 1) {
        const std::vector<std::string> v = values(key);
        if (v.empty()) {
            return fallback;
        }
        if (v.size() != count) {
            fail(key, "takes " + std::to_string(count) + " value(s)");
        }
        double value = 0;
        const std::string& word = v[index];
        const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The whole word must be consumed: "12x" stops the parse early and is rejected like a
        // value out of range.
        if (ec != std::errc() || ptr != word.data() + word.size() || value < low || value > high) {
            fail(key, "value \"" + word + "\" must be a number in " + trimmed(low) + ".." +
                          trimmed(high));
        }
        return value;
    }

    std::string word(const std::string& key, const std::string& fallback) {
        const std::vector<std::string> v = values(key);
        if (v.empty()) {
            return fallback;
        }
        if (v.size() != 1) {
            fail(key, "takes one value");
        }
        return v[0];
    }

    // Playback rate in Hz of the note the instrument is designed for.
    double rate(const std::string& fallbackNote) {
        const std::string note = word("rate", fallbackNote);
        // A period of 428 gives 3,579,364 / 428 = 8,363 Hz; a smaller period gives a higher rate.
        return kPeriodClockHz / notePeriod(note, where(line("rate")));
    }

    // Names the line of the parameter, or the line of the recipe itself when the parameter is
    // absent and a fallback or a missing value is at fault.
    [[noreturn]] void fail(const std::string& key, const std::string& rule) const {
        throw SourceError(where(line(key)) + ": instrument " + std::to_string(recipe_.number) +
                          " parameter \"" + key + "\" " + rule);
    }

    // Call this after every parameter has been read, or valid keys that are still unread would be
    // reported as unknown.
    void checkAllUsed() const {
        for (const auto& [key, parameter] : recipe_.parameters) {
            if (!used_.contains(key)) {
                throw SourceError(where(parameter.line) + ": instrument " +
                                  std::to_string(recipe_.number) + " has no parameter \"" + key +
                                  "\" for its type");
            }
        }
    }

  private:
    // std::to_string writes six decimals, so 0.020000 becomes 0.02 and 64.000000 becomes 64.
    // Stopping at the dot keeps the zeros of whole numbers: 20000 stays 20000.
    static std::string trimmed(double v) {
        std::string s = std::to_string(v);
        while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
            const bool dot = s.back() == '.';
            s.pop_back();
            if (dot) {
                break;
            }
        }
        return s;
    }
    int line(const std::string& key) const {
        const auto it = recipe_.parameters.find(key);
        return it == recipe_.parameters.end() ? recipe_.line : it->second.line;
    }
    std::string where(int line) const { return fileName_ + ":" + std::to_string(line); }

    // Both are references, so the recipe and the file name must outlive this object.
    const InstrumentRecipe& recipe_;
    const std::string& fileName_;
    std::set<std::string> used_;
};

// A small linear congruential generator: the same numbers on every host.
class Noise {
  public:
    // Unsigned arithmetic wraps, so any seed is valid. The multiplication puts neighbouring seeds
    // far apart in the state; seed 0 starts from state 1.
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        // Reading the state as signed and dividing by 2^31 gives values from -1 up to, but not
        // including, 1.
        return static_cast<double>(static_cast<std::int32_t>(state_)) / 2147483648.0;
    }

  private:
    std::uint32_t state_;
};

// One-pole low-pass and high-pass filters, cascaded twice for a 12 dB/octave slope.
struct Filter {
    double lowCoeff = 1.0;   // 1 = no low-pass
    double highCoeff = 0.0;  // 0 = no high-pass
    // Filter memory carried from one sample to the next, so samples must be fed in order and each
    // sound needs its own Filter.
    double low1 = 0, low2 = 0, high1 = 0, high2 = 0, in1 = 0, in2 = 0;

    Filter(double lowpassHz, double highpassHz, double rateHz) {
        if (lowpassHz > 0) {
            // At 8,363 Hz a 1,000 Hz low-pass gives 1 - exp(-0.751), about 0.53: each step moves
            // the output 53% of the way to its input.
            lowCoeff = 1.0 - std::exp(-2.0 * std::numbers::pi * lowpassHz / rateHz);
        }
        if (highpassHz > 0) {
            highCoeff = std::exp(-2.0 * std::numbers::pi * highpassHz / rateHz);
        }
    }
    double run(double x) {
        low1 += lowCoeff * (x - low1);
        low2 += lowCoeff * (low1 - low2);
        double y = low2;
        // The high-pass must be skipped at coefficient 0, because its formula would then output
        // only zeros.
        if (highCoeff > 0) {
            high1 = highCoeff * (high1 + y - in1);
            in1 = y;
            high2 = highCoeff * (high2 + high1 - in2);
            in2 = high1;
            y = high2;
        }
        return y;
    }
};

// Rounds to the nearest count, then up to an even one, with 8 as the minimum: 1672.6 becomes 1673,
// then 1674. The module counts loops in words of two points, and fadeEnds needs at least two
// points.
std::size_t evenCount(double samples) {
    const auto n = static_cast<std::size_t>(std::lround(samples));
    return std::max<std::size_t>(8, n + (n & 1));
}

// Scales to the peak and rounds to 8-bit signed points.
std::vector<std::int8_t> quantize(const std::vector<double>& wave, double peak) {
    double largest = 0;
    for (double v : wave) {
        largest = std::max(largest, std::abs(v));
    }
    // A silent wave gets scale 0, which avoids a division by zero. With a largest value of 2.0 and
    // peak 127 the scale is 63.5, so 1.0 becomes 64.
    const double scale = largest > 0 ? peak / largest : 0;
    std::vector<std::int8_t> out(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i) {
        out[i] = static_cast<std::int8_t>(std::clamp(std::lround(wave[i] * scale), -127L, 127L));
    }
    return out;
}

// Short ramps at both ends so a sample played once starts and ends on silence.
void fadeEnds(std::vector<double>& wave, double rateHz, bool fadeIn) {
    const std::size_t in = fadeIn ? static_cast<std::size_t>(rateHz * 0.0005) : 0;
    // The fade-out takes at most half the wave. At 8,363 Hz the ramps are 4 points in and 33
    // points out.
    const std::size_t out = std::min(wave.size() / 2, static_cast<std::size_t>(rateHz * 0.004));
    for (std::size_t i = 0; i < in && i < wave.size(); ++i) {
        wave[i] *= static_cast<double>(i) / static_cast<double>(in);
    }
    for (std::size_t i = 0; i < out; ++i) {
        wave[wave.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
    }
    // The last word is forced to zero, since the ramp by itself silences only the final point and
    // may have no length at very low rates.
    wave[wave.size() - 1] = 0;
    wave[wave.size() - 2] = 0;
}

void drum(Recipe& r, std::vector<double>& wave) {
    const double rateHz = r.rate("C-3");
    const double lengthMs = r.number("length", 200, 5, 3000);
    // The three pitch values are start, end and glide time. Without the parameter both frequencies
    // are 0, the phase never moves and the tone part stays silent.
    const double pitchFrom = r.number("pitch", 0, 0, 8000, 0, 3);
    const double pitchTo = r.number("pitch", 0, 0, 8000, 1, 3);
    const double sweepMs = r.number("pitch", 10, 0.1, 1000, 2, 3);
    const double toneLevel = r.number("tone", 0, 0, 4, 0, 2);
    const double toneDecayMs = r.number("tone", 100, 1, 3000, 1, 2);
    const double noiseLevel = r.number("noise", 0, 0, 4, 0, 2);
    const double noiseDecayMs = r.number("noise", 100, 1, 3000, 1, 2);
    const double drive = r.number("drive", 0, 0, 20);
    Filter filter(r.number("lowpass", 0, 0, 20000), r.number("highpass", 0, 0, 20000), rateHz);
    Noise noise(static_cast<std::uint32_t>(r.number("seed", 1, 0, 65535)));

    wave.resize(evenCount(rateHz * lengthMs / 1000.0));
    double phase = 0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i) / rateHz;
        // The pitch approaches pitchTo exponentially. From 200 to 50 Hz with a sweep of 10 ms, it
        // is 50 + 150 * 0.368, about 105 Hz, after 10 ms.
        const double f = pitchTo + (pitchFrom - pitchTo) * std::exp(-t * 1000.0 / sweepMs);
        const double tone = std::sin(phase) * toneLevel * std::exp(-t * 1000.0 / toneDecayMs);
        // The phase is summed step by step because the frequency changes; computing it from the
        // time and the current frequency would bend the glide. Adding after use starts the tone at
        // sin(0).
        phase += 2.0 * std::numbers::pi * f / rateHz;
        const double hiss =
            filter.run(noise.next()) * noiseLevel * std::exp(-t * 1000.0 / noiseDecayMs);
        double v = tone + hiss;
        if (drive > 0) {
            // Soft clipping, divided by tanh(drive) so that 1 still maps to 1. With drive 2, 0.5
            // becomes about 0.79. Drive 0 would divide zero by zero, hence the test.
            v = std::tanh(drive * v) / std::tanh(drive);
        }
        wave[i] = v;
    }
    fadeEnds(wave, rateHz, true);
}

void noiseRecipe(Recipe& r, SynthesizedInstrument& out, std::vector<double>& wave) {
    const double rateHz = r.rate("C-3");
    const double lengthMs = r.number("length", 500, 5, 3000);
    const double decayMs = r.number("decay", 0, 0, 10000);
    const bool loop = r.word("loop", "no") == "yes";
    Filter filter(r.number("lowpass", 0, 0, 20000), r.number("highpass", 0, 0, 20000), rateHz);
    Noise noise(static_cast<std::uint32_t>(r.number("seed", 1, 0, 65535)));

    // The unfiltered noise is kept apart from the result so that both filter passes of a loop read
    // the same input.
    std::vector<double> raw(evenCount(rateHz * lengthMs / 1000.0));
    for (double& v : raw) {
        v = noise.next();
    }
    wave.resize(raw.size());
    // For a loop the filter runs over the noise twice, so its state at the start equals its
    // state at the end and the loop joins without a step.
    for (int pass = 0; pass < (loop ? 2 : 1); ++pass) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            wave[i] = filter.run(raw[i]);
        }
    }
    if (loop) {
        // Start the loop (and the sample) where the wave crosses zero.
        std::size_t best = 0;
        // Looks for the first rising crossing; without one the wave stays as it is. Rotating keeps
        // the circular order, so the old join merely moves inside the loop.
        for (std::size_t i = 1; i < wave.size(); ++i) {
            if (wave[i - 1] < 0 && wave[i] >= 0) {
                best = i;
                break;
            }
        }
        std::rotate(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(best), wave.end());
        out.loopStart = 0;
        out.loopLength = wave.size();
        // A loop returns before the decay and the fades, because either would make its end differ
        // from its start.
        return;
    }
    for (std::size_t i = 0; i < wave.size(); ++i) {
        if (decayMs > 0) {
            wave[i] *= std::exp(-static_cast<double>(i) * 1000.0 / rateHz / decayMs);
        }
    }
    fadeEnds(wave, rateHz, true);
}

struct Partial {
    double cyclesPerLoop;  // whole number: the partial's frequency in cycles per loop length
    double amplitude;
    double phase;
    int harmonic;
    double ringPerSample;  // the partial's own decay rate (0: none)
};

void tone(Recipe& r, SynthesizedInstrument& out, std::vector<double>& wave) {
    const double rateHz = r.rate("C-2");
    const double cycle = r.number("cycle", 32, 4, 1024);
    const std::string shape = r.word("wave", "saw");
    const double width = r.number("width", 0.5, 0.02, 0.98);
    const double bright = r.number("bright", 0, 0, 512);
    const double loopSamples = r.number("loop", cycle, 4, 32768);
    const int voices = static_cast<int>(r.number("voices", 1, 1, 8));
    const double detuneCents = r.number("detune", 0, 0, 100);
    const double attackMs = r.number("attack", 0, 0, 3000);
    const double decayMs = r.number("decay", 0, 0, 5000);
    const double sustain = r.number("sustain", 1, 0, 1);
    const double pluck = r.number("pluck", 0, 0, 20, 0, 2);
    const double pluckMs = r.number("pluck", 20, 1, 2000, 1, 2);
    const double ringMs = r.number("ring", 0, 0, 10000);
    std::vector<double> chord = {0};
    if (r.has("chord")) {
        chord.clear();
        // A chord may have any number of notes, so it is read with values() instead of number(),
        // which demands a fixed count. Each offset is in semitones from the base note.
        for (const std::string& w : r.values("chord")) {
            double v = 0;
            const auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
            if (ec != std::errc() || ptr != w.data() + w.size() || v < -24 || v > 36) {
                r.fail("chord", "takes semitone offsets -24..36");
            }
            chord.push_back(v);
        }
    }
    Noise phases(static_cast<std::uint32_t>(r.number("seed", 1, 0, 65535)));

    const auto loop = static_cast<std::size_t>(loopSamples);
    const double baseCycles = loopSamples / cycle;
    // With cycle 32 and loop 128 there are 4 cycles. The cycle may be a fraction: 25.6 fits 5
    // times into 128. The tolerance absorbs rounding in the division.
    if (loop % 2 != 0 || std::abs(baseCycles - std::round(baseCycles)) > 1e-9) {
        r.fail("loop", "must be even and a whole number of cycles");
    }
    // Shapes as sums of sine harmonics 1/k (saw), odd 1/k (square), odd ±1/k² (triangle),
    // sin(πkw)/k (pulse of width w), the first alone (sine).
    auto harmonicAmplitude = [&](int k) -> double {
        if (shape == "saw") {
            return 1.0 / k;
        }
        if (shape == "square") {
            return k % 2 == 1 ? 1.0 / k : 0.0;
        }
        if (shape == "triangle") {
            // The sign alternates over the odd harmonics: 1, -1/9, 1/25 for k = 1, 3, 5.
            return k % 2 == 1 ? ((k / 2) % 2 == 0 ? 1.0 : -1.0) / (k * k) : 0.0;
        }
        if (shape == "pulse") {
            return std::sin(std::numbers::pi * k * width) / k;
        }
        if (shape == "sine") {
            return k == 1 ? 1.0 : 0.0;
        }
        r.fail("wave", "must be saw, square, pulse, triangle or sine");
    };
    std::vector<Partial> partials;
    for (double note : chord) {
        for (int v = 0; v < voices; ++v) {
            // Voices spread evenly across the detune range: three voices at 10 cents get -10, 0
            // and 10. A single voice is handled apart because voices - 1 would be a zero divisor.
            const double cents = voices == 1 ? 0.0 : detuneCents * (2.0 * v / (voices - 1) - 1.0);
            // Rounding to whole cycles is what lets the loop join, at the price of tuning. From 4
            // base cycles, 7 semitones up is 5.99, so 6; but 10 cents up is 4.02, which falls back
            // to 4. Fine detuning needs a longer loop: 100 cycles become 101.
            const double cycles =
                std::max(1.0, std::round(baseCycles * std::pow(2.0, note / 12.0 + cents / 1200.0)));
            for (int k = 1; k * cycles < loopSamples * 0.45; ++k) {
                double a = harmonicAmplitude(k);
                if (bright > 0) {
                    // Rolls off the upper harmonics; the one at k = bright is halved.
                    a /= 1.0 + (k / bright) * (k / bright);
                }
                if (a != 0) {
                    partials.push_back(
                        {cycles, a, (phases.next() + 1.0) * std::numbers::pi, k, 0.0});
                }
            }
        }
    }
    // The head: whole loops long, holding the attack, the decay to the sustain level and the
    // pluck's extra brightness; all three have settled exactly at its end.
    const double envelopeSamples =
        (attackMs + 3.0 * decayMs + 3.0 * (pluck > 0 ? pluckMs : 0)) * rateHz / 1000.0;
    const bool once = sustain == 0;
    if (ringMs > 0) {
        if (!once) {
            r.fail("ring", "is only for a tone played once (sustain 0)");
        }
        // Each partial rings for ringMs scaled down by its frequency over the lowest partial's,
        // so the upper partials die away first, as on a struck bar or bell.
        double lowest = partials.front().cyclesPerLoop;
        for (const Partial& p : partials) {
            lowest = std::min(lowest, p.cyclesPerLoop);
        }
        for (Partial& p : partials) {
            p.ringPerSample = p.cyclesPerLoop * p.harmonic / lowest / (ringMs * rateHz / 1000.0);
        }
    }
    const auto headLoops = static_cast<std::size_t>(std::ceil(envelopeSamples / loopSamples));
    const std::size_t head = headLoops * loop;
    wave.assign(head + (once ? 0 : loop), 0.0);
    // Only a tone played once can end up empty: with a sustain level the wave holds at least one
    // loop.
    if (wave.empty()) {
        r.fail("sustain", "0 needs an attack or decay to sound");
    }
    // Value of the steady wave at sample t. extra lifts higher harmonics more, up to k = 8: with
    // extra 4, harmonic 2 is doubled and harmonics from 8 up are multiplied by 5.
    auto oscillator = [&](double t, double extra) {
        double sum = 0;
        for (const Partial& p : partials) {
            const double boost = 1.0 + extra * std::min(1.0, p.harmonic / 8.0);
            const double ring = p.ringPerSample > 0 ? std::exp(-t * p.ringPerSample) : 1.0;
            sum += p.amplitude * boost * ring *
                   std::sin(2.0 * std::numbers::pi * p.cyclesPerLoop * t / loopSamples + p.phase);
        }
        return sum;
    };
    // A looped sample starts at a zero crossing of its steady wave: the wave is periodic in the
    // loop length, so moving its time origin there puts the sample start and both loop points on
    // that crossing.
    double origin = 0;
    // The search uses no extra brightness, since the loop has none either. If no rising crossing
    // is found, the origin stays 0. A tone played once skips this and relies on fadeEnds.
    if (!once) {
        double previous = oscillator(0, 0);
        for (std::size_t i = 1; i < loop; ++i) {
            const double value = oscillator(static_cast<double>(i), 0);
            if (previous < 0 && value >= 0) {
                origin = static_cast<double>(i);
                break;
            }
            previous = value;
        }
    }
    const double headEnd = static_cast<double>(std::max<std::size_t>(head, 1));
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i);
        // Falls in a straight line from 1 at the start to 0 where the loop begins, so the decay
        // and pluck terms vanish there and the loop repeats at a constant level.
        const double fromEnd = i < head ? 1.0 - t / headEnd : 0.0;
        const double attack = attackMs > 0 ? std::min(1.0, t * 1000.0 / rateHz / attackMs) : 1.0;
        const double decay = decayMs > 0 ? std::exp(-t * 1000.0 / rateHz / decayMs) * fromEnd : 0.0;
        // With sustain 0.4 and decay at 0.5 the level is 0.4 + 0.6 * 0.5 = 0.7. The decay runs
        // from the first sample, alongside the attack; without a decay time the level is the
        // sustain at once.
        const double level = attack * (sustain + (1.0 - sustain) * decay);
        const double extra =
            pluck > 0 ? pluck * std::exp(-t * 1000.0 / rateHz / pluckMs) * fromEnd : 0.0;
        wave[i] = oscillator(t + origin, extra) * level;
    }
    if (once) {
        fadeEnds(wave, rateHz, true);
        return;
    }
    // The head is a whole number of even loops, so the loop start is even and has the same phase
    // as the sample start.
    out.loopStart = head;
    out.loopLength = loop;
}

}  // namespace

SynthesizedInstrument synthesize(const InstrumentRecipe& recipe, const std::string& fileName) {
    Recipe r(recipe, fileName);
    SynthesizedInstrument out;
    out.volume = static_cast<std::uint8_t>(r.number("volume", 64, 0, 64));
    const auto finetune = static_cast<int>(r.number("finetune", 0, -8, 7));
    // Keeps the low four bits of the two's complement value: -1 becomes 15 and -8 becomes 8, while
    // 0 to 7 stay as they are.
    out.finetune = static_cast<std::uint8_t>(finetune & 0x0F);
    const double peak = r.number("peak", 127, 1, 127);
    const std::string type = r.word("type", "");
    std::vector<double> wave;
    if (type == "drum") {
        drum(r, wave);
    } else if (type == "noise") {
        noiseRecipe(r, out, wave);
    } else if (type == "tone") {
        tone(r, out, wave);
    } else {
        r.fail("type", "must be drum, noise or tone");
    }
    // Also catches a key that belongs to another type, such as "chord" in a drum, because that
    // generator never read it.
    r.checkAllUsed();
    // Scaling comes last, so levels inside a recipe matter only relative to each other and peak
    // alone sets the final height.
    out.points = quantize(wave, peak);
    return out;
}

}  // namespace composer
