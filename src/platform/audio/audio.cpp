#include "platform/audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>

#include "platform/app/hooks.h"
#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/services/app_settings.h"
#include "platform/store/store.h"

namespace convoy {

namespace {

// One sound device per process, opened on the first play that needs it.
struct Backend {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Set before the first attempt, so a device that fails to open is tried once and warned about
    // once, not on every play.
    bool tried = false;
    std::vector<ALuint> freeVoices;
    int voicesMade = 0;
    static constexpr int kMaxVoices = 64;

    ~Backend() { close(); }

    bool open(float listenerGain) {
        if (tried) return context != nullptr;
        tried = true;
        device = alcOpenDevice(nullptr);
        if (!device) {
            log::warning("audio: no sound device, running silent");
            return false;
        }
        context = alcCreateContext(device, nullptr);
        if (!context || !alcMakeContextCurrent(context)) {
            log::warning("audio: could not start the sound device, running silent");
            if (context) alcDestroyContext(context);
            alcCloseDevice(device);
            context = nullptr;
            device = nullptr;
            return false;
        }
        alListenerf(AL_GAIN, listenerGain);
        return true;
    }

    void close();

    // Reuses a returned voice first and creates one only when none is free. With 64 voices handed
    // out and none returned, the 65th request gets false and that source plays silently.
    bool takeVoice(ALuint& out) {
        if (!freeVoices.empty()) {
            out = freeVoices.back();
            freeVoices.pop_back();
            return true;
        }
        if (voicesMade >= kMaxVoices) return false;
        // Clears any older error, so the check after alGenSources reports on that call alone.
        alGetError();
        alGenSources(1, &out);
        if (alGetError() != AL_NO_ERROR) return false;
        ++voicesMade;
        // Room for every voice is reserved up front, so the push_back in giveBack() has no need to
        // reallocate.
        freeVoices.reserve(kMaxVoices);
        return true;
    }

    // The order matters: OpenAL does not let the buffer of a playing source be changed, so the
    // voice stops first. Detaching the buffer then lets forgetClips() delete it, which OpenAL
    // refuses while a source still holds it.
    void giveBack(ALuint v) {
        alSourceStop(v);
        alSourcei(v, AL_BUFFER, 0);
        freeVoices.push_back(v);
    }
};

struct ClipEntry {
    bool ok = false;
    WavClip clip;
    // OpenAL buffer name, valid only while buffered is true; bufferFor() fills it the first time
    // the clip needs to sound.
    ALuint buffer = 0;
    bool buffered = false;
};

struct AudioState {
    std::string assetsOverride;  // empty: the run's assets folder
    int deviceOverride = -1;     // -1: follow the run (a window has sound, headless is silent)
    std::string cacheDir;        // the folder the cached clips came from
    float masterGain = 1.0f;
    std::map<std::string, std::unique_ptr<ClipEntry>, std::less<>> clips;
    Backend backend;

    // The body runs before the members are destroyed, so the buffers are deleted while the context
    // still exists; the backend then closes it.
    ~AudioState() { forgetClips(); }

    void forgetClips() {
        for (auto& [name, e] : clips)
            if (e->buffered && backend.context) alDeleteBuffers(1, &e->buffer);
        clips.clear();
    }
};

AudioState& state() {
    static AudioState s;
    return s;
}

void Backend::close() {
    if (!context) return;
    for (ALuint v : freeVoices) alDeleteSources(1, &v);
    freeVoices.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
}

// Accepts relative names with subfolders, such as "ui/click", and rejects whatever could step out
// of the audio folder: a leading slash, a backslash, or an empty, "." or ".." part.
bool safeClipName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "ui/" the last round starts at 3, the
    // size, and finds an empty part.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Order of choice: the override, then the run's folder, then "assets". The fallback is static
// because a reference to it is returned.
const std::string& effectiveAssetsDir() {
    static const std::string fallback = "assets";
    const AudioState& s = state();
    if (!s.assetsOverride.empty()) return s.assetsOverride;
    const std::string& run = app::runInfo().assets.native();
    return run.empty() ? fallback : run;
}

bool effectiveDeviceEnabled() {
    const AudioState& s = state();
    return s.deviceOverride >= 0 ? s.deviceOverride == 1 : !app::runInfo().headless;
}

// Finds or loads the entry for a name and does not return null; callers check ok. The folder is
// compared on each call, so a changed folder empties the cache before the lookup and pointers to
// the old clips end there.
ClipEntry* clipEntry(std::string_view name) {
    AudioState& s = state();
    const std::string& dir = effectiveAssetsDir();
    if (dir != s.cacheDir) {
        s.forgetClips();
        s.cacheDir = dir;
    }
    auto it = s.clips.find(name);
    if (it != s.clips.end()) return it->second.get();
    auto entry = std::make_unique<ClipEntry>();
    std::string error;
    if (!safeClipName(name)) {
        log::warning("audio: bad clip name \"", excerpt(name), "\"");
    } else {
        // A clip that fails stays failed for the run (kept below): one warning, no retry per play.
        bool loaded = false;
        try {
            loaded = loadWavFile(dir + "/audio/" + std::string(name) + ".wav", entry->clip, error);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (loaded) entry->ok = true;
        else log::warning("audio: ", error);
    }
    ClipEntry* raw = entry.get();
    s.clips.emplace(std::string(name), std::move(entry));
    return raw;
}

ALuint bufferFor(ClipEntry& e) {
    if (!e.buffered) {
        alGetError();
        alGenBuffers(1, &e.buffer);
        const ALenum format = e.clip.channels == 1
                                  ? (e.clip.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                  : (e.clip.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
        alBufferData(e.buffer, format, e.clip.samples.data(), ALsizei(e.clip.samples.size()), e.clip.sampleRate);
        e.buffered = alGetError() == AL_NO_ERROR;
        if (!e.buffered) return 0;
    }
    return e.buffer;
}

// A source keeps only the WavClip pointer, while the OpenAL buffer belongs to the entry around it,
// so the entry is found by comparing addresses. Null when the cache no longer holds that clip.
ClipEntry* entryOf(const WavClip* clip) {
    for (auto& [name, e] : state().clips)
        if (&e->clip == clip) return e.get();
    return nullptr;
}

}  // namespace

namespace audio {

void setAssetsDir(std::string dir) { state().assetsOverride = std::move(dir); }
const std::string& assetsDir() { return effectiveAssetsDir(); }
void setDeviceEnabled(bool enabled) { state().deviceOverride = enabled ? 1 : 0; }
bool deviceEnabled() { return effectiveDeviceEnabled(); }
void followRunSettings() {
    state().assetsOverride.clear();
    state().deviceOverride = -1;
}
bool deviceOpen() { return state().backend.context != nullptr; }

void setMasterGain(float gain) {
    AudioState& s = state();
    s.masterGain = std::clamp(gain, 0.0f, 1.0f);
    if (s.backend.context) alListenerf(AL_GAIN, s.masterGain);
}

float masterGain() { return state().masterGain; }

void followSoundSetting() { setMasterGain(settings::soundOn(Store::current()) ? 1.0f : 0.0f); }

const WavClip* findClip(std::string_view name) {
    ClipEntry* e = clipEntry(name);
    return e->ok ? &e->clip : nullptr;
}

void clearClipCache() { state().forgetClips(); }

}  // namespace audio

// --- AudioSource ------------------------------------------------------------------------------

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
    t.name("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .method("Play", &AudioSource::play)
        .method("Stop", &AudioSource::stop);
}

double AudioSource::now() const { return double(world().unscaledTime()); }

// Closes the current stretch when pitch or loop differs from what the clock uses, then starts a
// new one from the position reached. For example, 2 seconds at pitch 1 followed by a change to 2
// gives startPos_ 2; one second later the position is 2 + 1 × 2 = 4. Negative pitch counts as 0.
void AudioSource::foldPitch() {
    if (!playing_ || (pitch == clockPitch_ && loop == clockLoop_)) return;
    const double t = now();
    startPos_ += (t - startTime_) * double(std::max(clockPitch_, 0.0f));
    // A loop switched off finishes the round it is in.
    if (clockLoop_ && length_ > 0.0f) startPos_ = std::fmod(startPos_, double(length_));
    startTime_ = t;
    clockPitch_ = pitch;
    clockLoop_ = loop;
}

float AudioSource::playbackPosition() const {
    if (!playing_) return 0.0f;
    double pos = startPos_ + (now() - startTime_) * double(std::max(clockPitch_, 0.0f));
    if (clockLoop_ && length_ > 0.0f) pos = std::fmod(pos, double(length_));
    return float(pos);
}

// Reads the clock's loop and pitch, not the public fields, so a direct write to those counts only
// after foldPitch(). A 3 second clip at pitch 1.5 stops being reported as playing after 2 seconds.
bool AudioSource::isPlaying() const {
    if (!playing_) return false;
    if (clockLoop_) return true;
    const double pos = startPos_ + (now() - startTime_) * double(std::max(clockPitch_, 0.0f));
    return pos < double(length_);
}

float AudioSource::clipLength() const {
    const WavClip* c = clip.empty() ? nullptr : audio::findClip(clip);
    return c ? c->lengthSeconds() : 0.0f;
}

void AudioSource::setPitch(float p) {
    foldPitch();
    pitch = p;
    // The stretch up to now is advanced with clockPitch_, still the old speed, although the field
    // already holds the new one.
    foldPitch();
}

void AudioSource::play() {
    releaseVoice();
    playing_ = false;
    if (!isActiveAndEnabled()) {
        log::debug("audio: ", gameObject().name(), ": cannot play a source that is not active and enabled");
        return;
    }
    clip_ = clip.empty() ? nullptr : audio::findClip(clip);
    if (!clip_) return;
    length_ = clip_->lengthSeconds();
    if (length_ <= 0.0f) return;
    playing_ = true;
    startTime_ = now();
    startPos_ = 0.0;
    clockPitch_ = pitch;
    clockLoop_ = loop;
    world().system<AudioSystem>().started(*this);

    AudioState& s = state();
    if (!effectiveDeviceEnabled() || !s.backend.open(s.masterGain)) return;
    ClipEntry* e = entryOf(clip_);
    const ALuint buffer = e ? bufferFor(*e) : 0;
    if (!buffer) return;
    ALuint v = 0;
    if (!s.backend.takeVoice(v)) return;  // every voice busy: this one plays silently
    hasVoice_ = true;
    voice_ = v;
    voiceGain_ = std::clamp(volume, 0.0f, 1.0f);
    voicePitch_ = std::max(pitch, 0.001f);
    voiceLoop_ = loop;
    alSourcei(v, AL_BUFFER, ALint(buffer));
    alSourcei(v, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcei(v, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(v, AL_GAIN, voiceGain_);
    alSourcef(v, AL_PITCH, voicePitch_);
    alSourcePlay(v);
}

void AudioSource::stop() {
    playing_ = false;
    releaseVoice();
}

void AudioSource::releaseVoice() {
    if (!hasVoice_) return;
    hasVoice_ = false;
    state().backend.giveBack(voice_);
}

void AudioSource::onEnable() {
    if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy() { stop(); }

// --- AudioSystem ------------------------------------------------------------------------------

AudioSystem::AudioSystem() {
    playing_.reserve(256);
    audio::followSoundSetting();
}

void AudioSystem::started(AudioSource& s) {
    const Ref<AudioSource> r(s);
    // A source restarted while still listed must not be added twice.
    if (std::find(playing_.begin(), playing_.end(), r) == playing_.end()) playing_.push_back(r);
}

void AudioSystem::present(float) {
    for (std::size_t i = 0; i < playing_.size();) {
        AudioSource* s = playing_[i].get();
        if (s && s->playing_) {
            s->foldPitch();
            if (s->isPlaying()) {
                if (s->hasVoice_) {
                    const float gain = std::clamp(s->volume, 0.0f, 1.0f);
                    const float p = std::max(s->pitch, 0.001f);
                    if (gain != s->voiceGain_) alSourcef(s->voice_, AL_GAIN, s->voiceGain_ = gain);
                    if (p != s->voicePitch_) alSourcef(s->voice_, AL_PITCH, s->voicePitch_ = p);
                    if (s->loop != s->voiceLoop_)
                        alSourcei(s->voice_, AL_LOOPING, (s->voiceLoop_ = s->loop) ? AL_TRUE : AL_FALSE);
                }
                ++i;
                continue;
            }
            s->stop();
        }
        playing_[i] = playing_.back();
        playing_.pop_back();
    }
}

void AudioSystem::sceneUnloaded() {
    audio::followSoundSetting();
    // Sources that survive the load stay listed; the rest were destroyed with their scene.
    playing_.erase(std::remove_if(playing_.begin(), playing_.end(), [](const Ref<AudioSource>& r) { return !r; }),
                   playing_.end());
}

void registerAudioTypes() { TypeRegistry::instance().add<AudioSource>(); }

}  // namespace convoy
