/*
 * Synthesises animal sounds, checks that each detected call differs from the one before it, and
 * draws the sounds as spectrogram PNGs for a person to compare. For each pair, the synthesised
 * samples go through findCalls for the check, then to drawPanel, which runs overlapping windowed
 * slices through fft and paints one pixel column per slice. When a usable recording of the related
 * animal is found, it is drawn as a second panel below. The pictures themselves are not judged by
 * the test, except that writing them must succeed.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "sound-pack/Audio.h"
#include "sound-pack/Dsp.h"
#include "sound-pack/Sources.h"
#include "sound-pack/Synth.h"

using namespace soundpack;
namespace fs = std::filesystem;

namespace {

// In-place radix-2 transform, without scaling. The size must be a power of two, because both the
// reordering and the merging halve and double their way through it.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Bit-reversed reordering: j counts up with its carry running from the top bit down. With n =
    // 8, i = 1 gives j = 4 and swaps the two; at i = 4, j is 1, and the i < j test keeps them from
    // being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 into transforms of len, so the passes
    // must run from short to long.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wn = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wn *= w) {
                auto u = a[i + k], v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// One panel of a sonogram, 0 to 16 kHz upwards, -90 to 0 dB from dark blue to yellow.
void drawPanel(cairo_t* cr, const std::vector<float>& s, double top, double width, double height,
               const std::string& title) {
    const std::size_t window = 1024, hop = 256;
    // Columns count the windows that fit whole: 44100 samples give (44100 - 1024) / 256 + 1 = 169.
    // The size test also keeps the unsigned subtraction from wrapping; a shorter sound gets one
    // column.
    const std::size_t columns = s.size() > window ? (s.size() - window) / hop + 1 : 1;
    const double topHz = 16000, binHz = double(PACK_RATE) / double(window);
    // At 44100 Hz a bin is about 43.07 Hz wide, so 371 bins are drawn, well below the 512 where
    // the mirrored half of the spectrum begins.
    const int bins = int(topHz / binHz);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(columns), bins);
    unsigned char* px = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    std::vector<std::complex<double>> frame(window);
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t i = 0; i < window; ++i) {
            // Zeros stand in past the end, which happens when the sound is shorter than one
            // window.
            double v = c * hop + i < s.size() ? s[c * hop + i] : 0.0;
            // A Hann window fades both ends of the slice, so that its cut edges do not smear
            // energy across the bins.
            frame[i] = v * 0.5 * (1 - std::cos(2 * std::numbers::pi * double(i) / double(window - 1)));
        }
        fft(frame);
        for (int b = 0; b < bins; ++b) {
            // A full-scale sine under this window peaks near window / 4, so the division puts it
            // at about 0 dB. The tiny addend keeps the logarithm finite for silence.
            double db = 20 * std::log10(std::abs(frame[std::size_t(b)]) / (window / 4.0) + 1e-9);
            double u = std::clamp((db + 90) / 90, 0.0, 1.0);
            // Image rows run downwards, so bin 0 goes to the last row. A pixel takes four bytes,
            // in the order blue, green, red on a little-endian machine.
            unsigned char* p = px + (bins - 1 - b) * stride + c * 4;
            p[2] = (unsigned char)(255 * std::min(1.0, u * 1.6));               // red
            p[1] = (unsigned char)(255 * std::clamp(u * 1.6 - 0.6, 0.0, 1.0));  // green
            // Blue starts at 178 for silence and is gone at u = 0.35, which is -58.5 dB.
            p[0] = (unsigned char)(255 * std::clamp(0.35 - u, 0.0, 1.0) * 2);   // blue
        }
    }
    // The pixels were written behind cairo's back, so it has to be told before the image is used
    // as a source.
    cairo_surface_mark_dirty(img);
    cairo_save(cr);
    cairo_translate(cr, 0, top + 20);
    // Stretches the image to the panel whatever the sound's length, so time scales differ between
    // panels. The restore below keeps this scaling off the title.
    cairo_scale(cr, width / double(columns), height / double(bins));
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 6, top + 15);
    cairo_set_font_size(cr, 13);
    cairo_show_text(cr, (title + "   (" + std::to_string(s.size() * 1000 / PACK_RATE) + " ms, 0-16 kHz)").c_str());
}

// Takes the first candidate that passes the check, so candidate order decides. An empty result
// means none was usable, and the caller then draws a single panel.
std::vector<float> firstRealRecording(int code) {
    for (const Recording& r : noiseCandidates(code)) {
        RecordingCheck c = checkRecording("", r);
        if (c.usable) return c.audio.samples;
    }
    return {};
}

}  // namespace

// The animals no package records are synthesised; drawn beside a real animal of the same
// kind of call, they should look like a living throat (wavering, noisy, each call its own),
// not like a test tone. Written to look at; the test itself checks that no two calls match.
TEST(SynthesisedAnimals, EveryCallDiffersAndTheSonogramsAreDrawn) {
    struct Pair {
        int code;
        const char* name;
        int realCode;  // a recorded animal of the same family, when the packages are there
        const char* realName;
    };
    const Pair pairs[] = {{1, "bobcat", 2, "meowing cat (recorded)"},
                          {3, "purring cat", 20, "tiger (recorded)"},
                          {16, "rattlesnake", 7, "crickets (recorded)"},
                          {23, "hawk", 17, "seagull (recorded)"}};
    const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
    fs::create_directories(dir);
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        std::vector<float> synth = synthAnimal(p.code);
        // A fatal failure: it leaves the whole test, so later pairs are not drawn.
        ASSERT_FALSE(synth.empty());
        // No two calls alike: lengths or loudness differ.
        auto calls = findCalls(synth, PACK_RATE, 0.06);
        // Starts at the second call, so a sound with fewer than two calls passes.
        for (std::size_t i = 1; i < calls.size(); ++i) {
            auto energy = [&](const Span& c) {
                double sum = 0;
                for (std::size_t k = c.begin; k < c.end; ++k) sum += double(synth[k]) * synth[k];
                return sum;
            };
            std::size_t la = calls[i - 1].end - calls[i - 1].begin, lb = calls[i].end - calls[i].begin;
            // findCalls places its bounds on a 5 ms grid, so different calls can easily share a
            // length. Only an equal length together with an energy within one part in a million
            // counts as a repeat.
            bool sameLength = la == lb,
                 sameEnergy = std::abs(energy(calls[i - 1]) - energy(calls[i])) < 1e-6 * energy(calls[i]);
            EXPECT_FALSE(sameLength && sameEnergy) << "calls " << i - 1 << " and " << i;
        }
        std::vector<float> real = firstRealRecording(p.realCode);
        const double width = 900, panel = 220;
        const int panels = real.empty() ? 1 : 2;
        // Each panel needs 24 pixels beyond its 220 for the title strip, so two panels make a
        // picture 488 high.
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(panels * (panel + 24)));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
        cairo_paint(cr);
        drawPanel(cr, synth, 0, width, panel, std::string(p.name) + " (synthesised)");
        if (!real.empty()) drawPanel(cr, real, panel + 24, width, panel, p.realName);
        std::string name = p.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        // A non-fatal check, so the cairo objects below are still released when writing fails.
        EXPECT_EQ(cairo_surface_write_to_png(surface, (dir + "/sonogram-" + name + ".png").c_str()),
                  CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}
