/*
 * Synthesises animal noises, interface effects and speech-like babble from a handful of
 * parameters, without reading a file. Each public function seeds its own Noise, describes gestures
 * as Call values and has render mix them into one growing buffer, directly or through repeat,
 * before normalisePeak sets the final level. The random generator is passed by reference through
 * all of this, so the order and number of draws is part of the result: one extra draw changes what
 * follows it in the same sound, but not in other sounds.
 */
#include "sound-pack/Synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "sound-pack/Audio.h"

namespace soundpack {

namespace {

constexpr double PI = std::numbers::pi;
// Held as a double so that the filter and phase formulas below divide in floating point.
constexpr double RATE = PACK_RATE;

// splitmix64: small, fast and the same everywhere.
class Noise {
public:
    // The seed alone fixes the whole sequence, which is what makes a sound repeatable.
    explicit Noise(std::uint64_t seed) : _state(seed) {}
    double next() {  // uniform in [-1, 1)
        // Unsigned arithmetic wraps by definition, so the overflow in this addition and the
        // multiplications is intended and portable.
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits fill a double's mantissa exactly: dividing by 2^52 gives [0, 2), and
        // subtracting 1 gives [-1, 1).
        return double(z >> 11) / double(1ull << 52) - 1.0;
    }

private:
    std::uint64_t _state;
};

// Two-pole resonance with a gain of 1 at its centre and a width of about centre / q, so 900 Hz at
// q 4 passes roughly 225 Hz. A default-constructed one has zero coefficients and outputs silence.
// It carries state between samples, so one object serves one signal.
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    BandPass() = default;
    BandPass(double centre, double q) {
        // The centre is held below half the sample rate, where the formula would stop describing a
        // usable resonance.
        double w0 = 2 * PI * std::min(centre, RATE * 0.45) / RATE, alpha = std::sin(w0) / (2 * q);
        double a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w0) / a0;
        a2 = (1 - alpha) / a0;
    }
    double step(double x) {
        // The coefficient for the previous input is zero in this filter, which is why z1 takes no
        // term from x.
        double y = b0 * x + z1;
        z1 = -a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Moves y a fixed fraction of the way towards the input at each sample. The exponential keeps that
// fraction between 0 and 1 for any positive cutoff, so the filter cannot overshoot.
struct OnePole {
    double a = 0, y = 0;
    explicit OnePole(double cutoff) : a(1 - std::exp(-2 * PI * cutoff / RATE)) {}
    double lowPass(double x) { return y += a * (x - y); }
};

// One vocal or mechanical gesture: a harmonic tone along a pitch contour, mixed with noise,
// shaped by up to two resonances and an envelope.
struct Call {
    // The designated initialisers below must name fields in declaration order, so moving a field
    // here breaks them. Fields left out keep these defaults: a tonal call without pitches sounds
    // at a steady 300 Hz.
    double start = 0, length = 0.5;          // seconds
    double f0a = 300, f0b = 300, f0c = 300;  // pitch at start, middle, end (Hz)
    int harmonics = 8;
    // At 6 dB, harmonic 2 has about half the amplitude of the fundamental and harmonic 4 about a
    // quarter. Small values sound bright, large ones close to a pure tone.
    double tilt = 6;                       // dB lost per harmonic doubling
    double noise = 0;                      // 0 tonal .. 1 noise only
    double vibRate = 0, vibDepth = 0;      // Hz, fraction of f0
    double amRate = 0, amDepth = 0;        // Hz, 0..1
    // The second resonance takes effect only when the first is set too.
    double formant1 = 0, formant2 = 0;     // Hz; 0 = none
    double lowPass = 0;                    // Hz; 0 = none
    double attack = 0.02, release = 0.08;  // seconds
    double level = 1;
    // Irregularity, as in a real throat: slow random wander of pitch and of loudness
    // (fractions), and a rough voice that alternates strong and weak cycles (0..1).
    double jitter = 0, shimmer = 0, roughness = 0;
};

// Noise smoothed to change about `rate` times a second, in about [-1, 1].
class Wander {
public:
    // Keeps a reference to the caller's generator, so it must not outlive it, and each value drawn
    // here also advances the sequence used for breath noise.
    Wander(double rate, Noise& rng) : _a(1 - std::exp(-2 * PI * rate / RATE)), _rng(rng) {}
    double next() {
        // Two smoothing passes in a row remove the fast movement but also shrink the signal; the
        // factors 1.7 and 2.2 bring the range back up.
        _y1 += _a * (_rng.next() * 1.7 - _y1);
        _y2 += _a * (_y1 - _y2);
        return _y2 * 2.2;
    }

private:
    double _a, _y1 = 0, _y2 = 0;
    Noise& _rng;
};

// Adds one call to the buffer, so calls that overlap in time are summed and the total may pass 1
// until normalisePeak runs. Filters, phase and wander are local, so every call starts from rest.
// The start must not be negative, because it is converted to an unsigned sample index.
void render(std::vector<float>& out, const Call& c, Noise& rng) {
    std::size_t begin = std::size_t(c.start * RATE), count = std::size_t(c.length * RATE);
    // Grows the buffer but does not shrink it, so calls can be rendered in any order of time.
    if (out.size() < begin + count) out.resize(begin + count, 0.0f);
    BandPass f1 = c.formant1 > 0 ? BandPass(c.formant1, 4) : BandPass();
    BandPass f2 = c.formant2 > 0 ? BandPass(c.formant2, 5) : BandPass();
    // The copies are taken before any sample is processed, giving three stages with equal cutoff
    // and separate state.
    OnePole lp(c.lowPass > 0 ? c.lowPass : 20000), lp2 = lp, lp3 = lp;  // 18 dB an octave
    double phase = 0;
    Wander pitchWander(14, rng), levelWander(9, rng);
    for (std::size_t i = 0; i < count; ++i) {
        // The inner maximum avoids dividing by zero for a call of a single sample.
        double t = double(i) / RATE, u = double(i) / double(std::max<std::size_t>(1, count - 1));
        // Eased from start to middle to end: throats glide, they do not move in straight lines.
        double half = u < 0.5 ? u * 2 : (u - 0.5) * 2, ease = 0.5 - 0.5 * std::cos(PI * half);
        // For the meow, going from 520 to 820 Hz, a quarter of the way through gives half = 0.5,
        // ease = 0.5 and a pitch of 670 Hz. The easing is flat at both ends, so the two halves
        // meet at f0b without a kink.
        double f0 = u < 0.5 ? c.f0a + (c.f0b - c.f0a) * ease : c.f0b + (c.f0c - c.f0b) * ease;
        if (c.vibRate > 0) f0 *= 1 + c.vibDepth * std::sin(2 * PI * c.vibRate * t);
        // The wander is drawn only when it is used, so switching jitter or shimmer on for a call
        // also shifts the random values of everything rendered after it.
        if (c.jitter > 0) f0 *= 1 + c.jitter * pitchWander.next();
        double cycleLevel = 1;
        // Half the phase repeats every two cycles of the pitch. With roughness 0.45 the level
        // swings between 0.55 and 1. This relies on the phase running on freely: wrapping it at 2
        // pi would lose the alternation.
        if (c.roughness > 0)
            cycleLevel = 1 - c.roughness * 0.5 * (1 + std::cos(phase * 0.5));  // every other cycle weaker
        // Clamped at zero because a deep swing of the wander would otherwise turn the waveform
        // upside down.
        if (c.shimmer > 0) cycleLevel *= std::max(0.0, 1 + c.shimmer * levelWander.next());
        // The pitch is summed into a phase instead of being multiplied by time, so glides, vibrato
        // and jitter bend the tone without jumps in the waveform.
        phase += 2 * PI * f0 / RATE;
        double tone = 0;
        for (int h = 1; h <= c.harmonics; ++h) {
            // Harmonics near or above half the sample rate would fold back as false low tones.
            // Since h only rises, the first one too high ends the loop.
            if (f0 * h > RATE * 0.45) break;
            tone += std::sin(phase * h) * std::pow(10.0, -c.tilt * std::log2(double(h)) / 20.0);
        }
        tone *= 0.5;
        // With noise at 1 the tone is multiplied by zero, so pitch and harmonics are inaudible and
        // callers set harmonics to 1 to save work. The breath draw happens for every sample, even
        // when noise is 0.
        double voiced = tone * (1 - c.noise) * cycleLevel, breath = rng.next() * c.noise;
        double x = voiced + breath;
        if (c.formant1 > 0) {
            // Breath only through the resonances: unfiltered it would be a hiss over everything.
            double shaped = f1.step(x) * 3 + (c.formant2 > 0 ? f2.step(x) * 2 : 0);
            // Some of the unfiltered tone is kept so that the pitch stays audible when few
            // harmonics fall near a resonance.
            x = 0.3 * voiced + shaped;
        }
        // At t = 0 the cosine is 1, so a call starts at its weakest point, 1 - amDepth, and
        // reaches full level half a period later. A depth of 0.35 swings between 0.65 and 1.
        if (c.amRate > 0) x *= 1 - c.amDepth * 0.5 * (1 + std::cos(2 * PI * c.amRate * t));
        if (c.lowPass > 0) x = lp3.lowPass(lp2.lowPass(lp.lowPass(x)));
        // The smallest of the three ramps wins. The dog's bark, 0.17 s with attack 0.005 and
        // release 0.09, is at full level from 5 ms to 80 ms. Times under a millisecond count as
        // one millisecond, which also prevents a division by zero.
        double env = std::min({1.0, t / std::max(1e-3, c.attack), (c.length - t) / std::max(1e-3, c.release)});
        out[begin + i] += float(x * std::max(0.0, env) * c.level);
    }
}

// Calls repeated `count` times, `every` seconds apart, each varied a little.
void repeat(std::vector<float>& out, Call c, int count, double every, Noise& rng, double jitter = 0.03) {
    // The jitter here is in seconds and moves the start of a repetition; it is not the pitch
    // jitter inside Call. The call is taken by value and copied per round, so variations do not
    // build up and the caller's copy is unchanged.
    double start = c.start;
    for (int i = 0; i < count; ++i) {
        Call k = c;
        // The first repetition of a call at 0 could be moved before the beginning, which render
        // cannot index, hence the clamp. The draw is made even when jitter is 0, so that setting
        // does not disturb the sequence.
        k.start = std::max(0.0, start + i * every + jitter * rng.next());
        // One factor within 4% for all three pitches shifts the whole contour and keeps its shape.
        double bend = 1 + 0.04 * rng.next();
        k.f0a *= bend;
        k.f0b *= bend;
        k.f0c *= bend;
        render(out, k, rng);
    }
}

// Scales up as well as down, so only the balance between the calls of one sound matters, not their
// absolute level.
void normalisePeak(std::vector<float>& s, double to = 0.8) {
    double p = 0;
    for (float v : s) p = std::max(p, double(std::abs(v)));
    // An empty or silent buffer has no peak to scale by and is left as it is.
    if (p > 0)
        for (float& v : s) v = float(v * to / p);
}

}  // namespace

// Picks a recipe by animal code and returns mono samples at the pack's rate, as long as the latest
// call needs. An unknown code gives an empty vector. Random draws inside a braced initialiser run
// in the order written, so reordering recipe lines can change the sound.
std::vector<float> synthAnimal(int code) {
    std::vector<float> out;
    // A seed per code keeps the animals independent: retuning one recipe leaves the others bit for
    // bit the same.
    Noise rng(0xA11A11ull + std::uint64_t(code) * 7919);
    Call c;
    switch (code) {
        case 0:  // bee: a wavering buzz
            // The 0.7 Hz vibrato makes about four slow swings of pitch over the 5.6 s, while the
            // 11 Hz amplitude change gives the flutter.
            c = {.length = 5.6,
                 .f0a = 210,
                 .f0b = 235,
                 .f0c = 205,
                 .harmonics = 30,
                 .tilt = 3,
                 .noise = 0.05,
                 .vibRate = 0.7,
                 .vibDepth = 0.04,
                 .amRate = 11,
                 .amDepth = 0.35,
                 .formant1 = 900,
                 .formant2 = 2500,
                 .attack = 0.2,
                 .release = 0.2};
            render(out, c, rng);
            break;
        case 1: {  // bobcat: rough, wavering yowls, none alike, then a spitting hiss
            double at = 0;
            for (int i = 0; i < 3; ++i) {
                // Adding 1 to a draw shifts it to [0, 2), so the length runs from 0.7 to 1.4 s and
                // can only be lengthened. The top pitch falls between 440 and 680 Hz.
                double len = 0.7 + 0.35 * (rng.next() + 1), top = 560 + 120 * rng.next();
                c = {.start = at,
                     .length = len,
                     .f0a = 300 + 40 * rng.next(),
                     .f0b = top,
                     .f0c = 240 + 30 * rng.next(),
                     .harmonics = 16,
                     .tilt = 4.5,
                     .noise = 0.3,
                     .vibRate = 6 + 3 * rng.next(),
                     .vibDepth = 0.02,
                     .formant1 = 1000 + 200 * rng.next(),
                     .formant2 = 2500 + 300 * rng.next(),
                     .lowPass = 7500,
                     .attack = 0.06,
                     .release = 0.22,
                     .level = 0.85 + 0.15 * rng.next(),
                     .jitter = 0.05,
                     .shimmer = 0.3,
                     .roughness = 0.45};
                render(out, c, rng);
                // The pause is 0.25 to 0.55 s. It is also added after the third yowl, so the hiss
                // starts after a pause as well.
                at += len + 0.25 + 0.15 * (rng.next() + 1);
            }
            // Noise through two high resonances, without a tone. The release fills nearly half of
            // the 0.55 s, so the hiss dies away instead of stopping.
            c = {.start = at,
                 .length = 0.55,
                 .harmonics = 1,
                 .noise = 1,
                 .formant1 = 4200,
                 .formant2 = 6800,
                 .attack = 0.01,
                 .release = 0.25,
                 .level = 0.5,
                 .shimmer = 0.6};
            render(out, c, rng);
            break;
        }
        case 2:  // meowing cat: "mee-ow"
            c = {.length = 0.75,
                 .f0a = 520,
                 .f0b = 820,
                 .f0c = 430,
                 .harmonics = 12,
                 .tilt = 6,
                 .noise = 0.03,
                 .vibRate = 6,
                 .vibDepth = 0.01,
                 .formant1 = 1300,
                 .formant2 = 3000,
                 .attack = 0.05,
                 .release = 0.25};
            render(out, c, rng);
            break;
        case 3: {  // purring cat: about 25 pulses a second that drift, louder breathing in than out
            double at = 0;
            // The test is on where a breath starts, so the last one may run past 5.6 s.
            while (at < 5.6) {
                // The rate lies between 22.5 and 27.5 and serves as both tone pitch and pulse
                // rate, so tone and pulses stay close together.
                double inhale = 0.65 + 0.2 * rng.next(), exhale = 0.5 + 0.15 * rng.next(), rate = 25 + 2.5 * rng.next();
                c = {.start = at,
                     .length = inhale,
                     .f0a = rate,
                     .f0b = rate * 1.03,
                     .f0c = rate * 0.97,
                     .harmonics = 1,
                     .noise = 0.85,
                     .amRate = rate,
                     .amDepth = 0.95,
                     .lowPass = 360 + 40 * rng.next(),
                     .attack = 0.12,
                     .release = 0.2,
                     .jitter = 0.06,
                     .shimmer = 0.35};
                render(out, c, rng);
                // The outward breath reuses the call just rendered and changes only start, length,
                // pulse rate and level. At 0.45 to 0.65 it is weaker than the inward breath, which
                // has the default level of 1.
                c.start = at + inhale + 0.02;
                c.length = exhale;
                c.amRate = rate * 0.95;
                c.level = 0.55 + 0.1 * rng.next();
                render(out, c, rng);
                at += inhale + exhale + 0.08 + 0.1 * (rng.next() + 1);
            }
            break;
        }
        case 4:  // chicken: quick clucks
            c = {.length = 0.09,
                 .f0a = 420,
                 .f0b = 380,
                 .f0c = 330,
                 .harmonics = 10,
                 .tilt = 5,
                 .noise = 0.2,
                 .formant1 = 1400,
                 .formant2 = 2800,
                 .attack = 0.005,
                 .release = 0.05};
            // The clucks start near 0, 0.22, 0.44, 0.66 and 0.88 s, so even with 0.03 s of jitter
            // the last ends by about 1 s, before the longer call at 1.15 s. That call keeps the
            // same resonances and has its own pitch arc.
            repeat(out, c, 5, 0.22, rng);
            c.start = 1.15;
            c.length = 0.35;
            c.f0a = 500;
            c.f0b = 620;
            c.f0c = 420;
            render(out, c, rng);
            break;
        case 5:  // chimp: hoots rising into shrieks
            for (int i = 0; i < 9; ++i) {
                // Over the nine hoots the base pitch climbs from 280 to 1000 Hz, the noise share
                // from 0.1 to 0.34 and the first resonance from 700 to 1340 Hz, so pitch and
                // harshness rise together.
                double f = 280 + 90.0 * i;
                c = {.start = 0.2 * i,
                     .length = 0.15,
                     .f0a = f,
                     .f0b = f * 1.15,
                     .f0c = f * 0.9,
                     .harmonics = 9,
                     .tilt = 6,
                     .noise = 0.1 + 0.03 * i,
                     .formant1 = 700 + 80.0 * i,
                     .formant2 = 2200,
                     .attack = 0.02,
                     .release = 0.06};
                render(out, c, rng);
            }
            break;
        case 6:  // cow: a long low "moo"
            // The low pitch needs many harmonics: near 100 Hz it takes the eighth to reach the 800
            // Hz resonance.
            c = {.length = 1.5,
                 .f0a = 115,
                 .f0b = 140,
                 .f0c = 100,
                 .harmonics = 30,
                 .tilt = 4,
                 .noise = 0.04,
                 .vibRate = 4,
                 .vibDepth = 0.01,
                 .formant1 = 320,
                 .formant2 = 800,
                 .attack = 0.15,
                 .release = 0.4};
            render(out, c, rng);
            break;
        case 7:  // cricket: chirps of three pulses at 4.5 kHz
            for (double at = 0; at < 5.6; at += 0.36) {
                c = {.start = at,
                     .length = 0.016,
                     .f0a = 4500,
                     .f0b = 4500,
                     .f0c = 4500,
                     .harmonics = 1,
                     .attack = 0.003,
                     .release = 0.006};
                // Pulses of 16 ms every 28 ms leave 12 ms of silence between them, and one chirp
                // lasts 72 ms. Zero jitter keeps that spacing exact, though repeat still bends
                // each pulse's pitch by up to 4%.
                repeat(out, c, 3, 0.028, rng, 0.0);
            }
            break;
        case 8:  // crow: harsh caws
            // The 60 Hz amplitude change is too fast to hear as separate beats and comes across as
            // a rasp.
            c = {.length = 0.38,
                 .f0a = 520,
                 .f0b = 560,
                 .f0c = 430,
                 .harmonics = 14,
                 .tilt = 3,
                 .noise = 0.4,
                 .amRate = 60,
                 .amDepth = 0.3,
                 .formant1 = 1200,
                 .formant2 = 2200,
                 .attack = 0.02,
                 .release = 0.12};
            repeat(out, c, 3, 0.55, rng);
            break;
        case 9:  // dog: two barks
            c = {.length = 0.17,
                 .f0a = 420,
                 .f0b = 330,
                 .f0c = 240,
                 .harmonics = 16,
                 .tilt = 4,
                 .noise = 0.35,
                 .formant1 = 900,
                 .formant2 = 1900,
                 .attack = 0.005,
                 .release = 0.09};
            repeat(out, c, 2, 0.32, rng, 0.0);
            break;
        case 10:  // donkey: hee-haw
            for (int i = 0; i < 3; ++i) {
                // One round takes 0.9 s: the high part runs from 0 to 0.35, the low part from 0.38
                // to 0.83, and 0.07 s of silence follows.
                c = {.start = 0.9 * i,
                     .length = 0.35,
                     .f0a = 850,
                     .f0b = 900,
                     .f0c = 800,
                     .harmonics = 10,
                     .tilt = 5,
                     .noise = 0.15,
                     .formant1 = 2000,
                     .attack = 0.03,
                     .release = 0.08};
                render(out, c, rng);
                c = {.start = 0.9 * i + 0.38,
                     .length = 0.45,
                     .f0a = 260,
                     .f0b = 240,
                     .f0c = 210,
                     .harmonics = 20,
                     .tilt = 3,
                     .noise = 0.2,
                     .formant1 = 700,
                     .formant2 = 1300,
                     .attack = 0.03,
                     .release = 0.12};
                render(out, c, rng);
            }
            break;
        case 11:  // elephant: a bright trumpet
            // With a tilt of only 2 dB, harmonic 16 is just 8 dB below the fundamental, which
            // gives the brassy edge.
            c = {.length = 1.3,
                 .f0a = 480,
                 .f0b = 720,
                 .f0c = 600,
                 .harmonics = 25,
                 .tilt = 2,
                 .noise = 0.15,
                 .vibRate = 7,
                 .vibDepth = 0.03,
                 .formant1 = 1500,
                 .formant2 = 3200,
                 .attack = 0.05,
                 .release = 0.3};
            render(out, c, rng);
            break;
        case 12:  // frogs: pulsed croaks
            // A depth of 0.9 cuts the level to a tenth between pulses, and 45 Hz over 0.28 s gives
            // about twelve of them per croak.
            c = {.length = 0.28,
                 .f0a = 190,
                 .f0b = 210,
                 .f0c = 180,
                 .harmonics = 20,
                 .tilt = 4,
                 .noise = 0.1,
                 .amRate = 45,
                 .amDepth = 0.9,
                 .formant1 = 600,
                 .formant2 = 1500,
                 .attack = 0.02,
                 .release = 0.06};
            repeat(out, c, 2, 0.4, rng);
            break;
        case 13:  // galloping horse: three hoof beats and a pause
            for (double at = 0; at < 5.6; at += 0.62) {
                c = {.start = at,
                     .length = 0.07,
                     .harmonics = 1,
                     .noise = 1,
                     .lowPass = 900,
                     .attack = 0.002,
                     .release = 0.05};
                // Beats start near 0, 0.11 and 0.22 s and last 0.07 s, so a group ends at about
                // 0.29 s and 0.33 s of quiet follows. The last group starts at 5.58 s and so ends
                // after 5.6 s.
                repeat(out, c, 3, 0.11, rng, 0.004);
            }
            break;
        case 14:  // owl: hoo, hoo-hoo
            // No resonance is set, and a tilt of 12 dB leaves the second harmonic at a quarter of
            // the amplitude, so the tone stays round and nearly pure.
            c = {.length = 0.45,
                 .f0a = 390,
                 .f0b = 400,
                 .f0c = 360,
                 .harmonics = 3,
                 .tilt = 12,
                 .noise = 0.03,
                 .attack = 0.06,
                 .release = 0.15};
            render(out, c, rng);
            c.start = 0.75;
            c.length = 0.25;
            // Repetitions count from c.start, so the two short hoots begin at 0.75 and 1.07 s,
            // well after the first has ended at 0.45 s.
            repeat(out, c, 2, 0.32, rng, 0.0);
            break;
        case 15:  // pig: grunts
            c = {.length = 0.25,
                 .f0a = 150,
                 .f0b = 170,
                 .f0c = 120,
                 .harmonics = 24,
                 .tilt = 3,
                 .noise = 0.3,
                 .amRate = 30,
                 .amDepth = 0.5,
                 .formant1 = 700,
                 .formant2 = 1600,
                 .attack = 0.02,
                 .release = 0.08};
            repeat(out, c, 3, 0.36, rng);
            break;
        case 16: {  // rattlesnake: a dry rattle whose speed and strength keep changing
            double at = 0;
            while (at < 5.6) {
                // Bursts last 1.2 to 2.4 s and pulse 33 to 57 times a second; both are drawn
                // afresh per burst.
                double len = 1.2 + 0.6 * (rng.next() + 1), rate = 45 + 12 * rng.next();
                c = {.length = len,
                     .harmonics = 1,
                     .noise = 1,
                     .amRate = rate,
                     .amDepth = 0.85 + 0.1 * rng.next(),
                     .formant1 = 5500 + 1200 * rng.next(),
                     .formant2 = 9000 + 1000 * rng.next(),
                     .attack = 0.08,
                     .release = 0.15,
                     .level = 0.8 + 0.2 * rng.next(),
                     .shimmer = 0.35};
                c.start = at;
                render(out, c, rng);
                // The pause of 0.05 to 0.25 s is short, so the bursts read as one rattle that
                // changes pace.
                at += len + 0.05 + 0.1 * (rng.next() + 1);
            }
            break;
        }
        case 17:  // seagulls: "kee-ow" cries
            c = {.length = 0.45,
                 .f0a = 1150,
                 .f0b = 1300,
                 .f0c = 800,
                 .harmonics = 8,
                 .tilt = 5,
                 .noise = 0.08,
                 .formant1 = 2300,
                 .attack = 0.03,
                 .release = 0.15};
            repeat(out, c, 3, 0.55, rng);
            break;
        case 18:  // seal: barking "ork"
            c = {.length = 0.3,
                 .f0a = 330,
                 .f0b = 380,
                 .f0c = 300,
                 .harmonics = 18,
                 .tilt = 3,
                 .noise = 0.3,
                 .amRate = 25,
                 .amDepth = 0.4,
                 .formant1 = 800,
                 .formant2 = 1700,
                 .attack = 0.02,
                 .release = 0.1};
            repeat(out, c, 3, 0.45, rng);
            break;
        case 19:  // wolf: a long howl
            // The 0.4 s attack and 0.6 s release let the howl swell and fade, and the pitch peaks
            // halfway, at 1.5 s.
            c = {.length = 3.0,
                 .f0a = 300,
                 .f0b = 520,
                 .f0c = 330,
                 .harmonics = 5,
                 .tilt = 10,
                 .noise = 0.03,
                 .vibRate = 5,
                 .vibDepth = 0.015,
                 .formant1 = 800,
                 .attack = 0.4,
                 .release = 0.6};
            render(out, c, rng);
            break;
        case 20:  // tiger: a roar
            // Nearly half noise, with the tone's level shaken 18 times a second. Forty harmonics
            // of a 90 to 150 Hz pitch are needed to fill the range of both resonances and above.
            c = {.length = 1.6,
                 .f0a = 110,
                 .f0b = 150,
                 .f0c = 90,
                 .harmonics = 40,
                 .tilt = 2,
                 .noise = 0.45,
                 .amRate = 18,
                 .amDepth = 0.3,
                 .formant1 = 500,
                 .formant2 = 1100,
                 .attack = 0.12,
                 .release = 0.5};
            render(out, c, rng);
            break;
        case 21:  // bird: quick rising tweets
            c = {.length = 0.07,
                 .f0a = 3000,
                 .f0b = 4200,
                 .f0c = 5000,
                 .harmonics = 2,
                 .tilt = 12,
                 .attack = 0.005,
                 .release = 0.02};
            repeat(out, c, 6, 0.12, rng, 0.01);
            // The six tweets are over by about 0.69 s. The closing call falls from 5200 to 3000
            // Hz, and its 30 Hz vibrato fits nine quick trills into 0.3 s.
            c.start = 0.85;
            c.length = 0.3;
            c.f0a = 5200;
            c.f0b = 3800;
            c.f0c = 3000;
            c.vibRate = 30;
            c.vibDepth = 0.05;
            render(out, c, rng);
            break;
        case 22:  // duck: quacks
            c = {.length = 0.2,
                 .f0a = 260,
                 .f0b = 240,
                 .f0c = 200,
                 .harmonics = 25,
                 .tilt = 2,
                 .noise = 0.15,
                 .formant1 = 1100,
                 .formant2 = 2600,
                 .attack = 0.01,
                 .release = 0.07};
            repeat(out, c, 3, 0.28, rng);
            break;
        case 23: {  // hawk: hoarse, falling screams "kee-eeer", each a little different
            double at = 0;
            for (int i = 0; i < 2; ++i) {
                // The peak pitch lies between 2450 and 2950 Hz. The scream starts at nine tenths
                // of it and ends between 1300 and 1700 Hz, so it falls in any combination of
                // draws.
                double len = 1.1 + 0.3 * (rng.next() + 1), top = 2700 + 250 * rng.next();
                c = {.start = at,
                     .length = len,
                     .f0a = top * 0.9,
                     .f0b = top,
                     .f0c = 1500 + 200 * rng.next(),
                     .harmonics = 4,
                     .tilt = 6,
                     .noise = 0.3,
                     .formant1 = 3000 + 300 * rng.next(),
                     .lowPass = 9000,
                     .attack = 0.05,
                     .release = 0.5,
                     .jitter = 0.045,
                     .shimmer = 0.4,
                     .roughness = 0.5};
                render(out, c, rng);
                at += len + 0.5 + 0.3 * (rng.next() + 1);
            }
            break;
        }
        case 24:  // horse: a whinny, trembling and falling
            // The tremble is a vibrato of 12% either way, 11 times a second, or about sixteen
            // swings in 1.5 s.
            c = {.length = 1.5,
                 .f0a = 1000,
                 .f0b = 750,
                 .f0c = 380,
                 .harmonics = 10,
                 .tilt = 5,
                 .noise = 0.15,
                 .vibRate = 11,
                 .vibDepth = 0.12,
                 .formant1 = 1500,
                 .formant2 = 2800,
                 .attack = 0.05,
                 .release = 0.35};
            render(out, c, rng);
            break;
        case 25:  // sheep: a bleating "baa"
            // Pitch and loudness both change at 7 Hz, so they stay in step and are heard as one
            // bleat. Changing one rate alone would make them drift apart.
            c = {.length = 0.9,
                 .f0a = 310,
                 .f0b = 300,
                 .f0c = 270,
                 .harmonics = 16,
                 .tilt = 4,
                 .noise = 0.06,
                 .vibRate = 7,
                 .vibDepth = 0.05,
                 .amRate = 7,
                 .amDepth = 0.35,
                 .formant1 = 900,
                 .formant2 = 1600,
                 .attack = 0.05,
                 .release = 0.25};
            render(out, c, rng);
            break;
        case 26: {  // rooster: cock-a-doodle-doo
            // Each row holds a syllable's starting and ending pitch; the middle is set 5% above
            // the end, so a syllable settles downwards as it closes.
            const double pitches[4][2] = {{520, 560}, {700, 680}, {660, 720}, {900, 560}};
            const double lengths[4] = {0.14, 0.14, 0.18, 0.7};
            double at = 0;
            for (int i = 0; i < 4; ++i) {
                c = {.start = at,
                     .length = lengths[i],
                     .f0a = pitches[i][0],
                     .f0b = pitches[i][1] * 1.05,
                     .f0c = pitches[i][1],
                     .harmonics = 12,
                     .tilt = 4,
                     .noise = 0.15,
                     .vibRate = 18,
                     .vibDepth = 0.02,
                     .formant1 = 1500,
                     .formant2 = 2900,
                     .attack = 0.01,
                     .release = 0.06};
                render(out, c, rng);
                // The syllables start at 0, 0.17, 0.34 and 0.55 s, and the long last one ends at
                // 1.25 s.
                at += lengths[i] + 0.03;
            }
            break;
        }
        case 27:  // goose: two nasal honks
            c = {.length = 0.26,
                 .f0a = 430,
                 .f0b = 470,
                 .f0c = 400,
                 .harmonics = 18,
                 .tilt = 3,
                 .noise = 0.12,
                 .formant1 = 1200,
                 .formant2 = 2400,
                 .attack = 0.015,
                 .release = 0.08};
            repeat(out, c, 2, 0.34, rng);
            break;
        default: break;
    }
    // Loudness is evened out once here, after all calls are mixed, so recipes need not care how
    // much their calls overlap.
    normalisePeak(out);
    return out;
}

// Builds one effect by symbol name. A symbol without a branch gives an empty vector, since
// normalisePeak leaves an empty buffer alone.
std::vector<float> synthEffect(const std::string& symbol) {
    std::vector<float> out;
    std::uint64_t seed = 0x5EED;
    // Hashing the name gives each effect its own repeatable noise, so adding or reordering
    // branches does not change the others. The cast makes the result independent of whether char
    // is signed.
    for (char ch : symbol) seed = seed * 131 + std::uint8_t(ch);
    Noise rng(seed);
    // A pop is a tone dropping from 900 to 250 Hz in 60 ms with a 10 ms noise click on its front.
    // It captures the buffer and generator by reference, so a second pop is mixed into the same
    // sound with fresh noise.
    auto pop = [&](double at) {
        render(out,
               {.start = at,
                .length = 0.06,
                .f0a = 900,
                .f0b = 500,
                .f0c = 250,
                .harmonics = 3,
                .tilt = 10,
                .attack = 0.001,
                .release = 0.05},
               rng);
        render(
            out,
            {.start = at, .length = 0.01, .harmonics = 1, .noise = 1, .attack = 0.0005, .release = 0.008, .level = 0.6},
            rng);
    };
    if (symbol == "SndPop") {
        pop(0);
    } else if (symbol == "SndPopPop") {
        pop(0);
        // The first pop ends at 0.06 s, leaving 0.06 s of silence before this one.
        pop(0.12);
    } else if (symbol == "SndThud") {
        render(out,
               {.length = 0.3,
                .f0a = 90,
                .f0b = 60,
                .f0c = 45,
                .harmonics = 3,
                .tilt = 12,
                .attack = 0.002,
                .release = 0.26},
               rng);
        // Adds the contact noise: low-passed, over in 60 ms, while the 90 to 45 Hz body below it
        // rings for 0.3 s.
        render(out,
               {.length = 0.06,
                .harmonics = 1,
                .noise = 1,
                .lowPass = 500,
                .attack = 0.001,
                .release = 0.05,
                .level = 0.8},
               rng);
    } else if (symbol == "SndSelectCorrect") {
        // Three equal pitches hold the note steady. The second note starts at 0.1 s, while this
        // one still sounds, and 1319 / 1047 is about 1.26, a major third up.
        render(out,
               {.length = 0.25,
                .f0a = 1047,
                .f0b = 1047,
                .f0c = 1047,
                .harmonics = 3,
                .tilt = 14,
                .attack = 0.003,
                .release = 0.22},
               rng);
        render(out,
               {.start = 0.1,
                .length = 0.4,
                .f0a = 1319,
                .f0b = 1319,
                .f0c = 1319,
                .harmonics = 3,
                .tilt = 14,
                .attack = 0.003,
                .release = 0.36},
               rng);
    } else if (symbol == "SndSelectWrong") {
        // Low, falling and rich in harmonics, with a 12 Hz flutter, to contrast with the steady
        // rising pair above.
        render(out,
               {.length = 0.4,
                .f0a = 180,
                .f0b = 160,
                .f0c = 120,
                .harmonics = 12,
                .tilt = 3,
                .amRate = 12,
                .amDepth = 0.3,
                .attack = 0.01,
                .release = 0.15},
               rng);
    } else if (symbol == "SndTap1") {  // wood block
        // The release takes 75 of the 80 ms, so the sound fades almost from the first moment, as a
        // struck object does.
        render(out,
               {.length = 0.08,
                .f0a = 1250,
                .f0b = 1200,
                .f0c = 1180,
                .harmonics = 2,
                .tilt = 12,
                .attack = 0.001,
                .release = 0.075},
               rng);
    } else if (symbol == "SndTap2") {  // knock on a door
        render(out,
               {.length = 0.1,
                .f0a = 220,
                .f0b = 180,
                .f0c = 160,
                .harmonics = 6,
                .tilt = 6,
                .noise = 0.3,
                .lowPass = 1500,
                .attack = 0.001,
                .release = 0.09},
               rng);
        // The same knock 0.18 s after the first. The generator has moved on, so its noise differs.
        render(out,
               {.start = 0.18,
                .length = 0.1,
                .f0a = 220,
                .f0b = 180,
                .f0c = 160,
                .harmonics = 6,
                .tilt = 6,
                .noise = 0.3,
                .lowPass = 1500,
                .attack = 0.001,
                .release = 0.09},
               rng);
    } else if (symbol == "SndTap3") {  // hand clap
        render(out,
               {.length = 0.09,
                .harmonics = 1,
                .noise = 1,
                .formant1 = 1200,
                .formant2 = 2500,
                .attack = 0.001,
                .release = 0.08},
               rng);
    } else if (symbol == "SndTap4") {  // small drum
        render(out,
               {.length = 0.25,
                .f0a = 180,
                .f0b = 140,
                .f0c = 120,
                .harmonics = 4,
                .tilt = 8,
                .noise = 0.2,
                .attack = 0.001,
                .release = 0.23},
               rng);
    } else if (symbol == "SndTap5") {  // water drop
        // One sine gliding up from 600 to 1600 Hz; the upward glide makes it sound like a drop.
        render(out,
               {.length = 0.12, .f0a = 600, .f0b = 1200, .f0c = 1600, .harmonics = 1, .attack = 0.002, .release = 0.1},
               rng);
    }
    normalisePeak(out);
    return out;
}

// Turns text into one syllable per run of vowels, each a short noise burst followed by a
// vowel-coloured tone. A maxSeconds of 0 or less means no limit.
std::vector<float> synthBabble(const std::string& text, double maxSeconds, bool raised) {
    // Vowel colours as two formant frequencies.
    auto formants = [](char v, double& f1, double& f2) {
        switch (v) {
            case 'a':
                f1 = 750;
                f2 = 1200;
                break;
            case 'e':
                f1 = 500;
                f2 = 1900;
                break;
            case 'i':
            case 'y':
                f1 = 300;
                f2 = 2300;
                break;
            case 'o':
                f1 = 500;
                f2 = 900;
                break;
            // Reached by 'u', the one remaining letter that the scan below collects.
            default:
                f1 = 350;
                f2 = 800;
                break;
        }
    };
    std::vector<char> vowels;
    bool inVowel = false;
    for (char ch : text) {
        // The cast matters: std::tolower is undefined for negative values, which bytes of
        // non-ASCII text can have where char is signed.
        char l = char(std::tolower(static_cast<unsigned char>(ch)));
        bool isVowel = std::string("aeiouy").find(l) != std::string::npos;
        // Only the first vowel of a run counts, and any other character ends the run: "the eagle"
        // gives e, e, e.
        if (isVowel && !inVowel) vowels.push_back(l);
        inVowel = isVowel;
    }
    // Text without a vowel, empty text included, still gets one syllable, so the result is not
    // empty.
    if (vowels.empty()) vowels.push_back('a');
    double syllable = 0.22, gap = 0.04;
    double total = double(vowels.size()) * (syllable + gap);
    if (maxSeconds > 0 && total > maxSeconds) {
        // Ten syllables take 2.6 s; with a limit of 1.3 s the scale is 0.5, giving syllables of
        // 0.11 s and gaps of 0.02 s. Scaling both keeps the rhythm and speaks the whole text
        // faster instead of cutting it.
        double scale = maxSeconds / total;
        syllable *= scale;
        gap *= scale;
    }
    std::uint64_t seed = 0;
    for (char ch : text) seed = seed * 131 + std::uint8_t(ch);
    Noise rng(seed);
    std::vector<float> out;
    for (std::size_t i = 0; i < vowels.size(); ++i) {
        double f1, f2;
        formants(vowels[i], f1, f2);
        // Position in the phrase from 0 to 1; a lone syllable is handled apart because it would
        // divide zero by zero.
        double u = vowels.size() > 1 ? double(i) / double(vowels.size() - 1) : 0.0;
        // The pitch falls from 230 to 180 Hz over the phrase, like a spoken sentence. Raised, it
        // runs from 264.5 to 207 Hz.
        double pitch = (230 - 50 * u) * (raised ? 1.15 : 1.0);
        double at = double(i) * (syllable + gap);
        // Stands in for a consonant. At full length it lasts 44 ms and the vowel starts at 33 ms,
        // so the two overlap and no hole is heard between them.
        render(out,
               {.start = at,
                .length = syllable * 0.2,
                .harmonics = 1,
                .noise = 1,
                .formant1 = 3500,
                .attack = 0.003,
                .release = 0.01,
                .level = 0.25},
               rng);
        render(out,
               {.start = at + syllable * 0.15,
                .length = syllable * 0.85,
                .f0a = pitch * 1.05,
                .f0b = pitch,
                .f0c = pitch * 0.95,
                .harmonics = 30,
                .tilt = 6,
                .noise = 0.02,
                .formant1 = f1,
                .formant2 = f2,
                .attack = 0.02,
                .release = 0.05},
               rng);
    }
    normalisePeak(out);
    return out;
}

}  // namespace soundpack
