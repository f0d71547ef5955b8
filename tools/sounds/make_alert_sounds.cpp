// Synthesises the alert sounds into 16-bit mono WAV files at build time:
//   make_alert_sounds <folder>
// Every sound is made here from sine partials, envelopes and a little noise; nothing is read.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds each alert sound as a buffer of doubles at 44100 samples per second and writes it out as
// one file in the folder given on the command line. A table pairs each file name with a function
// that starts from a silent buffer and mixes notes, and in one case noise, into it. main walks the
// table in order, calling each function just before its result is written. Levels inside a sound
// matter only relative to each other, because the writer scales the finished mix to a common peak.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

// The length is a starting size, not a limit: note and noise enlarge the buffer if they run past
// it. Time beyond the last note stays as a silent tail.
Samples silence(double seconds)
{
    return Samples(std::size_t(seconds * kRate), 0.0);
}

// Adds a note at `at` seconds: partials (frequency ratio, amplitude) over an attack and an
// exponential decay, with an optional pitch glide (frequency multiplied by glide per second).
void note(Samples &out, double at, double freq, double length, double decay,
          const std::vector<std::pair<double, double>> &partials, double gain = 1.0, double attack = 0.004,
          double glide = 1.0, double vibrato = 0.0)
{
    // Times must not be negative, since converting a negative double to an unsigned size is
    // undefined.
    const std::size_t start = std::size_t(at * kRate);
    const std::size_t n = std::size_t(length * kRate);
    // Only ever grows the buffer, so a short note placed early cannot cut off what is already
    // there.
    if (out.size() < start + n)
        out.resize(start + n, 0.0);
    std::vector<double> phase(partials.size(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // Three factors: a linear rise over attack, a fall to about 37% every decay seconds, and a
        // linear fade over the last 10 ms so that a note still sounding at its end doesn't stop
        // with a click.
        const double env = std::min(1.0, t / attack) * std::exp(-t / decay) * std::min(1.0, (length - t) / 0.01);
        // The glide compounds over time: 420 Hz with glide 9 has reached about 624 Hz after 0.18
        // s. A glide of 1 and a vibrato of 0 hold the pitch steady; a vibrato of 0.006 sways it by
        // 0.6% either way, 5.5 times a second.
        const double f = freq * std::pow(glide, t) * (1.0 + vibrato * std::sin(2 * kPi * 5.5 * t));
        double v = 0;
        for (std::size_t p = 0; p < partials.size(); ++p) {
            // Each partial's phase is accumulated step by step because f changes during the note;
            // computing it as f times t would bend the pitch wrongly.
            phase[p] += 2 * kPi * f * partials[p].first / kRate;
            v += partials[p].second * std::sin(phase[p]);
        }
        // Adds instead of assigning, so overlapping notes sound together as chords and ringing
        // tails.
        out[start + i] += gain * env * v;
    }
}

void noise(Samples &out, double at, double length, double gain, unsigned seed)
{
    // The fixed seed makes the noise repeatable from one build to the next with the same standard
    // library.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    const std::size_t start = std::size_t(at * kRate);
    const std::size_t n = std::size_t(length * kRate);
    if (out.size() < start + n)
        out.resize(start + n, 0.0);
    double low = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        low += 0.08 * (d(rng) - low); // soft breath, not hiss
        // Half a sine period over the length swells the noise from zero and back, so it needs no
        // separate fades.
        out[start + i] += gain * low * std::sin(kPi * t / length);
    }
}

const std::vector<std::pair<double, double>> kSine{{1, 1}};
// Ratios slightly off whole numbers, such as 3.01 and 4.2, keep the partials from fusing into one
// plain tone, which gives a metallic ring.
const std::vector<std::pair<double, double>> kBell{{1, 1}, {2.0, 0.45}, {3.01, 0.2}, {4.2, 0.12}};
// No partial sits at ratio 1, so the frequency passed to note is a reference and not itself
// sounded.
const std::vector<std::pair<double, double>> kChurchBell{{0.56, 0.5}, {0.92, 0.6}, {1.19, 0.9}, {1.71, 0.5},
                                                         {2.0, 0.4},  {2.74, 0.3}, {3.0, 0.2}};
const std::vector<std::pair<double, double>> kGlass{{1, 1}, {2.76, 0.4}, {5.4, 0.25}, {8.93, 0.1}};
const std::vector<std::pair<double, double>> kMarimba{{1, 1}, {3.93, 0.3}, {9.2, 0.05}};
const std::vector<std::pair<double, double>> kBox{{1, 1}, {2.0, 0.2}, {5.1, 0.15}};
const std::vector<std::pair<double, double>> kPiano{{1, 1}, {2, 0.5}, {3, 0.28}, {4, 0.16}, {5, 0.08}, {6, 0.04}};
const std::vector<std::pair<double, double>> kFlute{{1, 1}, {2, 0.12}, {3, 0.05}};
const std::vector<std::pair<double, double>> kGong{{0.5, 0.6}, {1, 1}, {1.41, 0.7}, {1.93, 0.5}, {2.52, 0.35},
                                                   {3.17, 0.2}};

// Equal temperament: 0 gives 440 Hz, 12 gives 880 and -12 gives 220. The divisor must stay 12.0,
// as integer division would drop the steps within an octave.
double hz(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

struct Sound {
    const char *file;
    std::function<Samples()> make;
};

const std::vector<Sound> kSounds{
    {"tolvi-zil.wav", [] { Samples s = silence(0.9); note(s, 0, hz(19), 0.5, 0.18, kBell);
                           note(s, 0.16, hz(14), 0.7, 0.25, kBell); return s; }},
    {"tolvi-yumusak.wav", [] { Samples s = silence(1.0); note(s, 0, hz(7), 0.6, 0.3, kSine, 1, 0.05);
                               note(s, 0.22, hz(12), 0.75, 0.35, kSine, 1, 0.05); return s; }},
    {"kristal.wav", [] { Samples s = silence(1.1); note(s, 0, hz(27), 1.0, 0.35, kGlass, 0.8);
                         note(s, 0.09, hz(34), 0.9, 0.3, kGlass, 0.5); return s; }},
    {"can.wav", [] { Samples s = silence(1.6); note(s, 0, hz(10), 1.6, 0.55, kChurchBell, 0.7); return s; }},
    {"damla.wav", [] { Samples s = silence(0.35); note(s, 0, 420, 0.18, 0.06, kSine, 1, 0.002, 9.0);
                       note(s, 0.14, 900, 0.15, 0.05, kSine, 0.4, 0.002, 4.0); return s; }},
    {"marimba.wav", [] { Samples s = silence(0.9); int steps[] = {3, 7, 10};
                         // 3, 7 and 10 semitones above A4 are C5, E5 and G5, a major chord played
                         // as a run; the last note ends at 0.72 s, inside the 0.9 s buffer.
                         for (int i = 0; i < 3; ++i) note(s, i * 0.11, hz(steps[i]), 0.5, 0.12, kMarimba);
                         return s; }},
    {"muzik-kutusu.wav", [] { Samples s = silence(1.3); int steps[] = {24, 19, 22, 27};
                              for (int i = 0; i < 4; ++i) note(s, i * 0.17, hz(steps[i]), 0.7, 0.25, kBox, 0.7);
                              return s; }},
    {"piyano.wav", [] { Samples s = silence(1.3); for (int st : {3, 7, 10}) note(s, 0, hz(st), 1.2, 0.45, kPiano, 0.45);
                        return s; }},
    {"flut.wav", [] { Samples s = silence(1.0); note(s, 0, hz(15), 0.45, 1.5, kFlute, 0.9, 0.06, 1.0, 0.006);
                      // Starts 0.03 s before the first note ends, so the two join without a gap.
                      note(s, 0.42, hz(19), 0.55, 1.0, kFlute, 0.9, 0.05, 1.0, 0.006);
                      noise(s, 0, 0.95, 0.08, 7); return s; }},
    {"pirilti.wav", [] { Samples s = silence(0.9); for (int i = 0; i < 6; ++i)
                             note(s, i * 0.06, hz(27 + 2 * i), 0.35, 0.09, kGlass, 0.45);
                         return s; }},
    {"gong.wav", [] { Samples s = silence(2.0); note(s, 0, hz(-12), 2.0, 0.8, kGong, 0.7, 0.02); return s; }},
    {"kus.wav", [] { Samples s = silence(0.7); for (int i = 0; i < 3; ++i)
                         note(s, i * 0.16, 2600 + 300 * i, 0.1, 0.05, kSine, 0.7, 0.004, 3.5, 0.03);
                     return s; }},
    {"yanki.wav", [] { Samples s = silence(1.4); for (int i = 0; i < 4; ++i)
                           note(s, i * 0.22, hz(12), 0.35, 0.1, kBell, std::pow(0.5, i));
                       return s; }},
    {"zarif.wav", [] { Samples s = silence(1.2); int steps[] = {12, 16, 19};
                       for (int i = 0; i < 3; ++i) note(s, i * 0.14, hz(steps[i]), 0.8, 0.3, kFlute, 0.6, 0.02);
                       return s; }},
    {"ping.wav", [] { Samples s = silence(0.6); note(s, 0, hz(26), 0.6, 0.15, kSine); return s; }},
    {"pop.wav", [] { Samples s = silence(0.2); note(s, 0, 650, 0.12, 0.035, kSine, 1, 0.001, 0.02); return s; }},
};

bool writeWav(const std::string &path, Samples samples)
{
    // Starting just above zero avoids a division by zero for an all-silent buffer, which then
    // stays silent.
    double peak = 1e-9;
    for (double v : samples)
        peak = std::max(peak, std::abs(v));
    const double scale = 0.7 / peak; // the same loudness for every sound, with headroom
    std::vector<int16_t> pcm(samples.size());
    // The largest sample becomes about 0.7 * 32767 = 22937, so the conversion to 16 bits cannot
    // overflow.
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16_t(std::lround(samples[i] * scale * 32767));
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // WAV numbers are little-endian; writing the bytes one by one, lowest first, gives the same
    // file on any host.
    const auto u32 = [f](uint32_t v) { unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; std::fwrite(b, 1, 4, f); };
    const auto u16 = [f](uint16_t v) { unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)}; std::fwrite(b, 1, 2, f); };
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. One second of sound gives 36 + 88200 = 88236.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kRate);
    // Bytes per second, then bytes per sample frame and bits per sample; these must change
    // together if the format does.
    u32(kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (int16_t v : pcm)
        u16(uint16_t(v));
    // fclose flushes what is still buffered, so a failure at that point also counts as a failed
    // write.
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_alert_sounds <folder>\n");
        return 2;
    }
    // Stops at the first file that fails; those already written stay. The folder must exist, since
    // fopen does not create it.
    for (const Sound &sound : kSounds) {
        const std::string path = std::string(argv[1]) + "/" + sound.file;
        if (!writeWav(path, sound.make())) {
            std::fprintf(stderr, "make_alert_sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
