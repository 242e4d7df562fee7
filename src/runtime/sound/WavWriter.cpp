/*
 * Writes float frames to a WAV file through one libsndfile handle, which is null while no file is
 * open. save() does the whole sequence with a temporary writer.
 */
#include "runtime/sound/WavWriter.h"

#include <sndfile.h>

#include "runtime/core/Trace.h"

namespace rt {

bool WavWriter::open(const std::string& path, int channels, int rate, Encoding encoding) {
    // A writer can be reused: the earlier file is finished before its handle is replaced.
    close();
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | (encoding == Encoding::Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    _file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!_file) {
        Trace::write("WavWriter::open: cannot write " + path + ": " + sf_strerror(nullptr));
        return false;
    }
    _channels = channels;
    return true;
}

bool WavWriter::write(const float* interleaved, std::size_t frames) {
    if (!_file) return false;
    // Counts frames, not single samples; a short write, as on a full disk, gives false.
    return sf_writef_float(_file, interleaved, static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames);
}

void WavWriter::close() {
    if (_file) sf_close(_file);
    _file = nullptr;
}

bool WavWriter::save(const std::string& path, const float* interleaved, std::size_t frames, int channels, int rate,
                     Encoding encoding) {
    WavWriter w;
    // A failed open skips the write. The destructor of `w` closes the file after the result is
    // known.
    return w.open(path, channels, rate, encoding) && w.write(interleaved, frames);
}

}  // namespace rt
