#pragma once
// RIFF/WAVE reading: uncompressed PCM, 8 or 16 bits, mono or stereo. Bad files give a
// message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace convoy {

struct WavClip {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::vector<uint8_t> samples;  // the data chunk as stored (little-endian, interleaved)

    std::size_t frameCount() const noexcept {
        const std::size_t frameBytes = std::size_t(channels) * std::size_t(bitsPerSample / 8);
        return frameBytes ? samples.size() / frameBytes : 0;
    }
    // Seconds at pitch 1.
    float lengthSeconds() const noexcept {
        return sampleRate > 0 ? float(double(frameCount()) / double(sampleRate)) : 0.0f;
    }
};

// False with `error` set (e.g. "not a RIFF file") when the bytes are not a WAV we can play.
bool parseWav(const uint8_t* data, std::size_t size, WavClip& out, std::string& error);
// The largest clip file read: the game's sounds are a few seconds long.
inline constexpr std::size_t kMaxWavFileBytes = 64u * 1024u * 1024u;

// Reads and parses a regular file of at most kMaxWavFileBytes; the error names the file.
bool loadWavFile(const std::string& path, WavClip& out, std::string& error);

// 16-bit PCM writer, used by the sound generator and by tests.
std::vector<uint8_t> encodeWav16(const std::vector<int16_t>& samples, int sampleRate, int channels = 1);

}  // namespace convoy
