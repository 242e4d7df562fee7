#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace soundpack {

struct PackOptions {
    std::string outDir;
    // Prefix of every package file read ("" for the installed system); lets a test stand
    // up a small tree of its own.
    std::string mediaRoot;
    // Use no package at all: every sound synthesised.
    bool synthOnly = false;
    // Build only these symbols (all when empty).
    std::vector<std::string> only;
    std::string textsFile;
    // Worker threads; 0 chooses from the machine.
    unsigned threads = 0;
    // Progress and notices, one line each.
    std::function<void(const std::string&)> log;
};

struct ManifestEntry {
    std::string symbol;
    std::string file;    // relative to the pack folder
    std::string source;  // "package:path", "package:texts.tsv" for speech, or "synthesised"
    std::size_t samples = 0;
    double lufs = 0;        // integrated loudness, ITU-R BS.1770-4
    double peakDb = 0;      // sample peak, dBFS
    double truePeakDb = 0;  // peak between samples, dBTP
};

struct PackResult {
    bool ok = false;
    std::vector<ManifestEntry> entries;  // in catalogue order
    std::vector<std::string> problems;
    std::vector<std::string> packagesUsed;
};

// Builds the sound pack into options.outDir: one <Symbol>.wav per symbol, manifest.tsv,
// pictures/animal<code>.png, licences/ and README.txt. Deterministic: the same packages
// give the same bytes.
PackResult buildPack(const PackOptions& options);

// The manifest as written: a header line, then one line per entry.
std::string manifestText(const std::vector<ManifestEntry>& entries);

}  // namespace soundpack
