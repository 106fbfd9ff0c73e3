// Writes the game's sound clips: short synthesised 16-bit mono WAVs at 22.05 kHz, and one
// background music loop per level theme.
// Usage: make_sounds OUTPUT_DIR   (the committed clips live in assets/audio)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/wav.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Same noise on every run, so regenerating gives byte-identical files.
struct Noise {
    uint32_t state = 0x12345678u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
    }
};

// One-pole low-pass, cutoff in Hz.
struct LowPass {
    double y = 0.0, a = 0.0;
    explicit LowPass(double cutoff) { a = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate); }
    double operator()(double x) { return y += a * (x - y); }
};

using Synth = std::function<double(double t, double len)>;

// Fades of a few milliseconds at both ends keep the clips free of clicks.
std::vector<double> render(double seconds, const Synth& synth, double fade = 0.005) {
    const int n = int(seconds * kRate);
    std::vector<double> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        double env = 1.0;
        if (fade > 0.0) env = std::min({1.0, t / fade, (seconds - t) / fade});
        out[size_t(i)] = synth(t, seconds) * env;
    }
    return out;
}

// Scales to the given peak (0..1 of full scale) and converts to 16 bits.
std::vector<int16_t> normalise(const std::vector<double>& in, double peak) {
    double maxAbs = 1e-9;
    for (double v : in) maxAbs = std::max(maxAbs, std::fabs(v));
    std::vector<int16_t> out;
    out.reserve(in.size());
    for (double v : in) out.push_back(int16_t(std::lround(v / maxAbs * peak * 32767.0)));
    return out;
}

bool write(const std::string& dir, const std::string& name, const std::vector<double>& samples, double peak) {
    const std::string path = dir + "/" + name + ".wav";
    std::vector<uint8_t> bytes = convoy::encodeWav16(normalise(samples, peak), kRate);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s  %.2f s  %zu bytes\n", path.c_str(), double(samples.size()) / kRate, bytes.size());
    return true;
}

double sine(double f, double t) { return std::sin(2.0 * kPi * f * t); }


// --- music loops -------------------------------------------------------------------------------

// One theme's tune: four bars of four beats, a melody of eighth notes over a bass on the beats.
struct Tune {
    const char* name;
    double bpm;
    double rootHz;      // the key's root, the bass an octave below it
    int scale[7];       // semitones of the scale's degrees above the root
    int chords[4];      // the bass's scale degree in each bar
    int melody[32];     // scale degrees of the eighth notes (7 and up: the next octave); -1 rests
    double brightness;  // share of the melody's upper harmonics
};

double degreeHz(const Tune& tune, int degree) {
    const int octave = degree / 7;
    const int semis = tune.scale[degree % 7] + 12 * octave;
    return tune.rootHz * std::pow(2.0, semis / 12.0);
}

// Every note rises from silence and dies back to it inside its own slot, so the loop's
// last sample and its first are both silence: it joins without a click at any point of
// the tune, and above all where it wraps round.
double noteEnvelope(double u, double len, double decay) {
    const double attack = std::min(1.0, u / 0.008);
    const double release = std::min(1.0, (len - u) / 0.03);
    return std::max(0.0, attack * release) * std::exp(-u * decay);
}

std::vector<double> renderTune(const Tune& tune) {
    const double beat = 60.0 / tune.bpm;
    const double eighth = beat / 2.0;
    const double seconds = 16.0 * beat;
    const int n = int(std::lround(seconds * kRate));
    std::vector<double> out(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const int slot = std::min(31, int(t / eighth));
        double v = 0.0;
        if (const int deg = tune.melody[slot]; deg >= 0) {
            const double u = t - slot * eighth;
            const double f = degreeHz(tune, deg + 7);
            v += noteEnvelope(u, eighth, 3.0) *
                 (sine(f, u) + tune.brightness * (0.5 * sine(2.0 * f, u) + 0.25 * sine(3.0 * f, u)));
        }
        const int beatIndex = std::min(15, int(t / beat));
        const double ub = t - beatIndex * beat;
        const double fb = degreeHz(tune, tune.chords[beatIndex / 4]) / 2.0;
        v += 0.7 * noteEnvelope(ub, beat, 2.0) * (sine(fb, ub) + 0.3 * sine(2.0 * fb, ub));
        out[size_t(i)] = v;
    }
    return out;
}

const Tune kTunes[] = {
    // Park: a bright major walk.
    {"music_park",
     120.0,
     261.63,
     {0, 2, 4, 5, 7, 9, 11},
     {0, 3, 4, 0},
     {0, 2, 4, 2, 4, 5, 4, -1, 3, 5, 7, 5, 3, 2, 3, -1, 4, 6, 8, 6, 4, 2, 1, -1, 2, 4, 2, 1, 0, -1, 0, -1},
     0.4},
    // Beach: a lazy swaying pentatonic.
    {"music_beach",
     104.0,
     293.66,
     {0, 2, 4, 7, 9, 12, 14},
     {0, 3, 1, 0},
     {0, -1, 2, 3, 4, -1, 3, 2, 1, -1, 3, 4, 5, 4, 3, -1, 2, -1, 3, 2, 1, 0, 1, -1, 0, 2, 1, -1, 0, -1, -1, -1},
     0.25},
    // Snow: soft, high and minor.
    {"music_snow",
     96.0,
     329.63,
     {0, 2, 3, 5, 7, 8, 10},
     {0, 5, 3, 4},
     {7, -1, 4, -1, 2, 4, 7, -1, 5, -1, 3, -1, 5, 7, 8, -1, 6, -1, 4, -1, 3, 2, 3, -1, 4, -1, 1, 2, 0, -1, -1, -1},
     0.15},
    // Farm: a jolly hop in a major key.
    {"music_farm",
     120.0,
     196.0,
     {0, 2, 4, 5, 7, 9, 11},
     {0, 4, 3, 4},
     {0, 0, 4, 4, 5, 5, 4, -1, 3, 3, 2, 2, 1, 1, 0, -1, 4, 4, 3, 3, 2, 2, 1, -1, 4, 4, 3, 3, 2, 1, 0, -1},
     0.5},
    // City: a busy dorian groove.
    {"music_city",
     120.0,
     220.0,
     {0, 2, 3, 5, 7, 9, 10},
     {0, 3, 0, 4},
     {0, 2, 3, 4, -1, 4, 6, 4, 3, -1, 2, 3, 0, -1, 2, -1, 4, 3, 4, 6, 7, -1, 6, 4, 3, 2, 3, -1, 1, -1, 0, -1},
     0.6},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    // Engine hum: whole numbers of cycles in one second, so the clip loops without a seam.
    ok &= write(dir, "engine_hum",
                render(
                    1.0,
                    [](double t, double) {
                        const double wobble = 1.0 + 0.15 * sine(6.0, t);
                        return wobble * (0.6 * sine(55.0, t) + 0.3 * sine(110.0, t) + 0.15 * sine(165.0, t) +
                                         0.08 * std::copysign(1.0, sine(220.0, t)));
                    },
                    0.0),
                0.6);

    // Pick-up pop: a quick upward blip.
    ok &= write(dir, "pickup",
                render(0.15,
                       [](double t, double len) {
                           const double f = 500.0 + 1400.0 * (t / len);
                           return std::exp(-t * 25.0) * std::sin(2.0 * kPi * f * t);
                       }),
                0.8);

    // Delivery chime: two bell-like notes, a fifth apart.
    ok &= write(dir, "delivery",
                render(0.6,
                       [](double t, double) {
                           double v = std::exp(-t * 6.0) *
                                      (sine(880.0, t) + 0.4 * sine(1760.0, t) + 0.2 * sine(2640.0, t));
                           if (t > 0.12) {
                               const double u = t - 0.12;
                               v += std::exp(-u * 5.0) * (sine(1318.5, u) + 0.4 * sine(2637.0, u));
                           }
                           return v;
                       }),
                0.75);

    // Crash thud: a falling low tone under filtered noise.
    {
        Noise noise;
        LowPass lp(900.0);
        double phase = 0.0;
        ok &= write(dir, "crash",
                    render(0.5,
                           [&](double t, double) {
                               const double f = 120.0 * std::exp(-t * 4.0) + 40.0;
                               phase += 2.0 * kPi * f / kRate;
                               return std::exp(-t * 9.0) * (0.8 * std::sin(phase) + 0.9 * lp(noise.next()));
                           }),
                    0.85);
    }

    // Coin: two quick high square-ish notes.
    ok &= write(dir, "coin",
                render(0.3,
                       [](double t, double) {
                           const double f = t < 0.07 ? 988.0 : 1319.0;
                           const double s = sine(f, t);
                           return std::exp(-std::max(0.0, t - 0.07) * 12.0) * (0.7 * s + 0.3 * std::copysign(1.0, s));
                       }),
                0.6);

    // Click: a very short tick.
    ok &= write(dir, "click",
                render(
                    0.05, [](double t, double) { return std::exp(-t * 120.0) * sine(2000.0, t); }, 0.001),
                0.7);

    // Whoosh: noise through a sweeping filter, swelling and fading.
    {
        Noise noise;
        double y1 = 0.0, y2 = 0.0;
        ok &= write(dir, "whoosh",
                    render(0.5,
                           [&](double t, double len) {
                               const double x = t / len;
                               const double cutoff = 300.0 + 2500.0 * std::sin(kPi * x);
                               const double a = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
                               y1 += a * (noise.next() - y1);
                               y2 += a * (y1 - y2);
                               return std::sin(kPi * x) * y2;
                           }),
                    0.7);
    }

    // Cheer: a burst of band-limited noise with a crowd-like flutter.
    {
        Noise noise;
        LowPass lp(2500.0), hp(400.0);
        ok &= write(dir, "cheer",
                    render(
                        0.8,
                        [&](double t, double len) {
                            const double band = lp(noise.next());
                            const double v = band - hp(band);
                            const double flutter = 0.7 + 0.3 * sine(9.0, t) * sine(13.0, t);
                            const double env = std::min(1.0, t / 0.08) * std::exp(-std::max(0.0, t - 0.3) * 4.0);
                            return env * flutter * v;
                        },
                        0.01),
                    0.7);
    }

    // Gas hiss: bright noise that fades.
    {
        Noise noise;
        LowPass lp(1500.0);
        ok &= write(dir, "gas",
                    render(0.7,
                           [&](double t, double) {
                               const double n = noise.next();
                               const double bright = n - lp(n);
                               return std::min(1.0, t / 0.03) * std::exp(-t * 2.5) * bright;
                           }),
                    0.6);
    }

    // Rustle: crackling leaves, noise in short uneven bursts.
    {
        Noise noise, bursts;
        LowPass lp(4000.0), hp(700.0);
        double gate = 0.0;
        ok &= write(dir, "rustle",
                    render(
                        0.6,
                        [&](double t, double len) {
                            if (bursts.next() > 0.985) gate = 1.0;
                            gate *= 0.9985;
                            const double band = lp(noise.next());
                            const double v = band - hp(band);
                            return (0.35 + 0.65 * gate) * std::sin(kPi * t / len) * v;
                        },
                        0.01),
                    0.6);
    }

    // Creak: a rough tone bending up and down, as a wooden pole swaying.
    {
        double phase = 0.0;
        ok &= write(dir, "creak",
                    render(0.4,
                           [&](double t, double len) {
                               const double f = 180.0 + 90.0 * std::sin(kPi * t / len);
                               phase += 2.0 * kPi * f / kRate;
                               const double saw = std::fmod(phase / (2.0 * kPi), 1.0) * 2.0 - 1.0;
                               return std::sin(kPi * t / len) * (0.6 * saw + 0.4 * std::sin(3.0 * phase)) *
                                      (0.7 + 0.3 * sine(31.0, t));
                           }),
                    0.5);
    }

    for (const Tune& tune : kTunes) ok &= write(dir, tune.name, renderTune(tune), 0.6);

    return ok ? 0 : 1;
}
