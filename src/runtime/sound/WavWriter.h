#pragma once

#include <cstddef>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace rt {

// Writes interleaved float frames to a WAV file at the mixer rate.
class WavWriter {
public:
    enum class Encoding { Float32, Pcm16 };

    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, int channels = 2, int rate = 44100, Encoding encoding = Encoding::Float32);
    bool write(const float* interleaved, std::size_t frames);
    void close();
    bool isOpen() const { return _file != nullptr; }

    // A whole file in one go.
    static bool save(const std::string& path, const float* interleaved, std::size_t frames, int channels = 2,
                     int rate = 44100, Encoding encoding = Encoding::Float32);

private:
    SNDFILE* _file = nullptr;
    int _channels = 2;
};

}  // namespace rt
