#include "platform/audio/wav.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace convoy {

namespace {

// WAV numbers are little-endian. Each byte is widened before the shift, since a byte promoted to
// int and shifted by 24 could overflow the sign bit.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

// The "fmt " chunk: 8- or 16-bit PCM, one or two channels, a sane sample rate.
bool readFormat(const uint8_t* body, uint32_t chunkSize, WavClip& out, std::string& error) {
    // The last field read, bits per sample, ends at byte 16, so a shorter chunk would be read past
    // its end.
    if (chunkSize < 16) {
        error = "format chunk too short";
        return false;
    }
    const uint16_t format = readU16(body);
    out.channels = readU16(body + 2);
    out.sampleRate = int(readU32(body + 4));
    out.bitsPerSample = readU16(body + 14);
    if (format != 1) {
        error = "unsupported sample format " + std::to_string(format) + " (only PCM)";
        return false;
    }
    if (out.channels != 1 && out.channels != 2) {
        error = "unsupported channel count " + std::to_string(out.channels);
        return false;
    }
    if (out.bitsPerSample != 8 && out.bitsPerSample != 16) {
        error = "unsupported sample size " + std::to_string(out.bitsPerSample) + " bits";
        return false;
    }
    // A stored rate of 2^31 or more turns negative in the int conversion and is caught by the
    // lower bound.
    if (out.sampleRate <= 0 || out.sampleRate > 384000) {
        error = "bad sample rate " + std::to_string(out.sampleRate);
        return false;
    }
    return true;
}

}  // namespace

bool parseWav(const uint8_t* data, std::size_t size, WavClip& out, std::string& error) {
    out = WavClip{};
    if (!data || size < 12) {
        error = "too short for a WAV header";
        return false;
    }
    if (std::memcmp(data, "RIFF", 4) != 0) {
        error = "not a RIFF file";
        return false;
    }
    if (std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a WAVE file";
        return false;
    }
    bool haveFormat = false;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const uint8_t* chunk = data + pos;
        const uint32_t chunkSize = readU32(chunk + 4);
        const std::size_t bodyStart = pos + 8;
        if (chunkSize > size - bodyStart) {
            error = "chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                    "' runs past the end of the file";
            return false;
        }
        const uint8_t* body = data + bodyStart;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!readFormat(body, chunkSize, out, error)) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data chunk before the format chunk";
                return false;
            }
            const std::size_t frameBytes = std::size_t(out.channels) * std::size_t(out.bitsPerSample / 8);
            const std::size_t usable = chunkSize - chunkSize % frameBytes;
            out.samples.assign(body, body + usable);
            return true;
        }
        // Chunks are padded to an even size.
        pos = bodyStart + chunkSize + (chunkSize & 1u);
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

bool loadWavFile(const std::string& path, WavClip& out, std::string& error) {
    // Plain stdio: a stream library that throws on a directory, and no read past the cap.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open";
        return false;
    }
    struct stat st {};
    // Asked of the open handle, not the path, so the answer concerns the very file being read.
    // Opening a directory for reading can succeed, hence the check for a regular file.
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        error = path + ": cannot open: not a file";
        return false;
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<uint64_t>(st.st_size) > kMaxWavFileBytes) {
        std::fclose(f);
        error = path + ": larger than " + std::to_string(kMaxWavFileBytes / (1024 * 1024)) + " MiB";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    // Taken before fclose(), after which the handle may not be used.
    const bool readFailed = std::ferror(f) != 0;
    std::fclose(f);
    if (readFailed) {
        error = path + ": cannot read";
        return false;
    }
    bytes.resize(got);  // a file that shrank while being read is parsed as it was read
    std::string reason;
    if (!parseWav(bytes.data(), bytes.size(), out, reason)) {
        error = path + ": " + reason;
        return false;
    }
    return true;
}

// Samples are counted singly, with stereo interleaved, so the data takes two bytes per element
// whatever the channel count.
std::vector<uint8_t> encodeWav16(const std::vector<int16_t>& samples, int sampleRate, int channels) {
    std::vector<uint8_t> out;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes. 100 samples
    // give 200 data bytes, 236 here and a file of 244.
    putU32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, uint16_t(channels));
    putU32(out, uint32_t(sampleRate));
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    putU32(out, uint32_t(sampleRate * channels * 2));
    putU16(out, uint16_t(channels * 2));
    putU16(out, 16);
    putTag(out, "data");
    putU32(out, dataBytes);
    for (int16_t s : samples) putU16(out, uint16_t(s));
    return out;
}

}  // namespace convoy
