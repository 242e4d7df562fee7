#pragma once

#include <string>
#include <vector>

namespace soundpack {

// Sounds made from nothing but code, at the pack's rate. Every sound is the same on every
// run: the noise generators are seeded by what is being made.

// An animal's call, for the animals no package records and for every animal when the
// media packages are missing. Calls of a steady kind (buzz, purr, chirps, gallop, rattle)
// run for at least 5.5 s; the others are one call that the pack repeats to fill a band.
std::vector<float> synthAnimal(int code);

// The game's effects by symbol: SndPop, SndPopPop, SndThud, SndSelectCorrect,
// SndSelectWrong, SndTap1 to SndTap5. Empty for any other symbol.
std::vector<float> synthEffect(const std::string& symbol);

// A speech-like stand-in for a spoken text when no speech synthesiser is installed: one
// voiced syllable per vowel group, vowel colours from the letters, a falling phrase pitch.
// `maxSeconds` > 0 squeezes the syllables to fit; `raised` speaks higher, as a cheer.
std::vector<float> synthBabble(const std::string& text, double maxSeconds = 0, bool raised = false);

}  // namespace soundpack
