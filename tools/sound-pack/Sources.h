#pragma once

#include <string>
#include <vector>

#include "sound-pack/Audio.h"

namespace soundpack {

// A recording inside an installed Debian package.
struct Recording {
    std::string package;
    std::string path;   // absolute, as the package installs it
    std::string entry;  // inside `path` when that is a resource bundle, else empty

    // "package:path" or "package:path#entry", as the manifest names a source.
    std::string source() const { return package + ":" + path + (entry.empty() ? "" : "#" + entry); }
};

// The recordings that may stand for an animal's noise, best first. Empty for the animals no
// package records (bobcat, purring cat, rattlesnake, hawk).
std::vector<Recording> noiseCandidates(int code);

// The recording for a headphone-check tap or an effect, when one is used.
std::vector<Recording> effectCandidates(const std::string& symbol);

// What a recording was found to be, and whether it is good enough to use.
struct RecordingCheck {
    bool usable = false;
    std::string reason;  // why not, when not usable
    double seconds = 0;  // audible length, silence trimmed
    double peakDb = 0;
    double rmsDb = 0;    // over the audible part
    double clipped = 0;  // share of samples in clipped runs
    Audio audio;         // at the pack's rate, silence trimmed (when usable)
};

// Reads `root` + the recording's path, converts it to the pack's rate and judges it: silent
// placeholders, recordings clipped before they were saved and scraps shorter than
// `minSeconds` are not usable.
RecordingCheck checkRecording(const std::string& root, const Recording& recording, double minSeconds = 0.25);

// The copyright file a package installs, under `root`.
std::string copyrightFile(const std::string& root, const std::string& package);

}  // namespace soundpack
