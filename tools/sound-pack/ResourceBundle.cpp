/*
 * Looks up one file in a bundle by reading the whole bundle into memory and walking its directory
 * tree from the root, one path part at a time. The header gives the start of three areas: tree
 * nodes, names and file data. Nodes hold offsets relative to those areas, so each offset is
 * range-checked before it is followed. Every failure leaves through one helper that records the
 * reason and returns nothing.
 */
#include "sound-pack/ResourceBundle.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace soundpack {

namespace {

constexpr std::uint16_t COMPRESSED_ZLIB = 0x01, DIRECTORY = 0x02, COMPRESSED_ZSTD = 0x04;

class Reader {
public:
    // Keeps only a reference, so the string must outlive the reader.
    explicit Reader(const std::string& bytes) : _b(bytes) {}
    // Written as a subtraction because at + n could wrap round and pass. The reads below check
    // nothing themselves, so call this first.
    bool has(std::size_t at, std::size_t n) const { return at <= _b.size() && n <= _b.size() - at; }
    std::uint32_t u32(std::size_t at) const {
        return std::uint32_t(byte(at)) << 24 | std::uint32_t(byte(at + 1)) << 16 | std::uint32_t(byte(at + 2)) << 8 |
               std::uint32_t(byte(at + 3));
    }
    std::uint16_t u16(std::size_t at) const { return std::uint16_t(byte(at) << 8 | byte(at + 1)); }

private:
    unsigned char byte(std::size_t at) const { return static_cast<unsigned char>(_b[at]); }
    const std::string& _b;
};

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::optional<std::string> readBundleEntry(const std::string& bundlePath, const std::string& entryPath,
                                           std::string* error) {
    std::ifstream in(bundlePath, std::ios::binary);
    if (!in) {
        setError(error, bundlePath + ": cannot be read");
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Reader r(bytes);
    auto damaged = [&](const std::string& why) {
        setError(error, bundlePath + ": " + why);
        return std::nullopt;
    };
    if (!r.has(0, 20) || bytes.compare(0, 4, "qres") != 0) return damaged("not a resource bundle");
    const std::uint32_t version = r.u32(4), tree = r.u32(8), data = r.u32(12), names = r.u32(16);
    if (version < 1 || version > 3) return damaged("unknown bundle version " + std::to_string(version));
    // The fields used sit at the same places in both node sizes; the larger one only moves the
    // next node. With tree at 1000 and 22-byte nodes, node 3 starts at 1066.
    const std::size_t nodeSize = version == 1 ? 14 : 22;

    auto nameOf = [&](std::uint32_t offset, std::string& out) {
        // A name is a 16-bit length, four bytes skipped here, then two bytes per character: length
        // 5 means 10 bytes from at + 6.
        std::size_t at = std::size_t(names) + offset;
        if (!r.has(at, 6)) return false;
        std::size_t length = r.u16(at);
        if (!r.has(at + 6, length * 2)) return false;
        out.clear();
        for (std::size_t i = 0; i < length; ++i) {
            std::uint16_t c = r.u16(at + 6 + 2 * i);
            out += c < 0x80 ? char(c) : '?';  // entry names here are plain ASCII paths
        }
        return true;
    };

    std::vector<std::string> parts;
    std::stringstream path(entryPath);
    for (std::string part; std::getline(path, part, '/');)
        if (!part.empty()) parts.push_back(part);
    if (parts.empty()) return damaged("no entry named");

    std::uint32_t node = 0;  // the root directory
    std::string name;
    for (std::size_t depth = 0; depth < parts.size(); ++depth) {
        std::size_t at = std::size_t(tree) + std::size_t(node) * nodeSize;
        if (!r.has(at, nodeSize) || !(r.u16(at + 4) & DIRECTORY)) return damaged(entryPath + ": not found");
        const std::uint32_t count = r.u32(at + 6), first = r.u32(at + 10);
        bool found = false;
        // If first + count wraps past 32 bits, the loop body never runs and the part is reported
        // as not found.
        for (std::uint32_t child = first; child < first + count && child >= first; ++child) {
            std::size_t c = std::size_t(tree) + std::size_t(child) * nodeSize;
            if (!r.has(c, nodeSize) || !nameOf(r.u32(c), name)) return damaged("broken entry table");
            if (name == parts[depth]) {
                node = child;
                found = true;
                break;
            }
        }
        if (!found) return damaged(entryPath + ": not found");
    }
    // Needs no range check: there is at least one path part, so node is a child already checked in
    // the loop.
    const std::size_t at = std::size_t(tree) + std::size_t(node) * nodeSize;
    const std::uint16_t flags = r.u16(at + 4);
    if (flags & DIRECTORY) return damaged(entryPath + ": a folder");
    if (flags & (COMPRESSED_ZLIB | COMPRESSED_ZSTD)) return damaged(entryPath + ": stored compressed");
    // File data starts with its own 32-bit length, checked separately before the bytes are copied
    // out.
    const std::size_t offset = std::size_t(data) + r.u32(at + 10);
    if (!r.has(offset, 4)) return damaged(entryPath + ": data out of range");
    const std::size_t size = r.u32(offset);
    if (!r.has(offset + 4, size)) return damaged(entryPath + ": data out of range");
    return bytes.substr(offset + 4, size);
}

}  // namespace soundpack
