#pragma once

#include <optional>
#include <string>

namespace soundpack {

// One file stored in a compiled resource bundle (the "qres" container some Debian packages
// ship their media in), found by its path inside the bundle ("/a/b/c.ogg"). Only entries
// stored uncompressed are given; a compressed one, a bad path or a damaged bundle gives
// nothing, with the reason in `error`.
std::optional<std::string> readBundleEntry(const std::string& bundlePath, const std::string& entryPath,
                                           std::string* error = nullptr);

}  // namespace soundpack
