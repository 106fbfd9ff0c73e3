#pragma once
// Sound: audio sources on scene objects, clips read from assets/audio/<clip>.wav.
//
// Whether a source is playing follows a clock, the same with or without a sound device:
// after play() the source is playing while (unscaled seconds since play) × pitch is less
// than the clip's length, i.e. for length ÷ pitch seconds of unscaled time (the world's
// unscaledTime(): real frame seconds in a window, the fixed frame length headless, and
// not stopped by a time scale of 0, as sound keeps playing over a paused game). A looping
// source plays until stop(). A source with a missing or unreadable clip never plays (one
// warning per clip name). With a device (OpenAL Soft) the same source also sounds; with
// none (headless, or the device could not be opened) the game runs silent.
//
// Data example:
//   { "type": "AudioSource", "fields": { "clip": "pickup", "volume": 0.8, "pitch": 1.0,
//                                         "loop": false, "playOnAwake": false } }
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/wav.h"
#include "platform/core/world.h"

namespace convoy {

namespace audio {
// By default both settings follow the run (app::runInfo()): clips come from its assets
// folder (--assets, else "assets"), and a sound device is opened only in a window.
// Clips are read from <dir>/audio/<clip>.wav; a new folder forgets the clips read so far.
void setAssetsDir(std::string dir);  // "" follows the run again
const std::string& assetsDir();
// false: never open a sound device; true: open one even in a headless run.
void setDeviceEnabled(bool enabled);
bool deviceEnabled();
void followRunSettings();  // drops both overrides
// True once a device has been opened.
bool deviceOpen();
// The gain every source is heard through, 0 (silent) to 1, for the whole process like the
// device: an open device takes it at once, one opened later when it opens.
void setMasterGain(float gain);
float masterGain();
// Sets the master gain the player's sound setting asks for (1 on, 0 off), read from the
// current store. The audio system does so when it starts and at every scene load; whoever
// switches the setting calls it too, so the change is heard at once.
void followSoundSetting();
// The clip of that name, read once and cached; null (with one warning) when missing or bad.
const WavClip* findClip(std::string_view name);
void clearClipCache();
}  // namespace audio

class AudioSource : public Component {
public:
    std::string clip;     // name under assets/audio, without ".wav"
    float volume = 1.0f;  // 0..1
    float pitch = 1.0f;   // playback speed; 0 holds the sound (it never ends)
    bool loop = false;
    bool playOnAwake = false;  // play whenever the source becomes enabled

    // From the start of the clip; a source already playing restarts.
    void play();
    void stop();
    bool isPlaying() const;
    // Pitch changes while playing take effect from now on (also when the field is
    // written directly: from the end of the frame). Switching loop off while playing
    // lets the current round finish.
    void setPitch(float p);
    void setVolume(float v) { volume = v; }
    // Seconds of the clip at pitch 1; 0 without a clip.
    float clipLength() const;
    // Clip seconds played so far (0 when not playing).
    float playbackPosition() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void describe(TypeBuilder<AudioSource>& t);

private:
    friend class AudioSystem;
    double now() const;
    void foldPitch();
    void releaseVoice();

    bool playing_ = false;
    double startTime_ = 0.0;   // unscaled seconds when the current stretch began
    double startPos_ = 0.0;    // clip seconds played before it
    float clockPitch_ = 1.0f;  // pitch of the current stretch
    bool clockLoop_ = false;
    float length_ = 0.0f;
    const WavClip* clip_ = nullptr;
    bool hasVoice_ = false;
    unsigned voice_ = 0;  // OpenAL source name when hasVoice_
    float voiceGain_ = -1.0f, voicePitch_ = -1.0f;
    bool voiceLoop_ = false;
};

// Ends sources whose clock has run out and keeps the sounding voices in line with their
// sources. Created by the first play(); follows the sound setting from then on, at every
// scene load.
class AudioSystem : public WorldSystem {
public:
    AudioSystem();
    int presentOrder() const override { return 300; }
    void present(float frameSeconds) override;
    void sceneUnloaded() override;

    int playingCount() const { return int(playing_.size()); }

private:
    friend class AudioSource;
    void started(AudioSource& s);
    std::vector<Ref<AudioSource>> playing_;
};

void registerAudioTypes();

}  // namespace convoy
