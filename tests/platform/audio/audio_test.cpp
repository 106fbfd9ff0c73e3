#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <AL/al.h>

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/services/app_settings.h"
#include "platform/store/store.h"
#include "support/node_skip.h"

using namespace convoy;
namespace fs = std::filesystem;

namespace {

// Tests never reach a real sound card.
const bool g_nullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// Frames per second, so a tone of kRate frames lasts exactly one second. kRate / 4 rounds down to
// 5512 frames, a hair under a quarter second.
constexpr int kRate = 22050;

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A sawtooth that repeats every 50 frames and climbs from -10000 to 49 * 400 - 10000 = 9600, well
// inside 16 bits.
std::vector<int16_t> tone(int frames) {
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t((i % 50) * 400 - 10000);
    return s;
}

// A scratch assets folder with a one-second clip "one" and a quarter-second clip "short".
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("convoy-audio-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "audio");
        writeFile(dir_ / "audio" / "one.wav", encodeWav16(tone(kRate), kRate));
        writeFile(dir_ / "audio" / "short.wav", encodeWav16(tone(kRate / 4), kRate));
        // Twelve bytes, long enough to hold a RIFF header, but with the form type AVI where WAVE
        // is expected.
        writeFile(dir_ / "audio" / "broken.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
        fs::create_directories(dir_ / "audio" / "folder.wav");
        // Sparse: a file past the size cap that takes no disk.
        writeFile(dir_ / "audio" / "huge.wav", encodeWav16(tone(kRate / 4), kRate));
        // One byte over the limit. The front of the file is still a valid clip, so only the size
        // can be the reason for refusing it.
        fs::resize_file(dir_ / "audio" / "huge.wav", kMaxWavFileBytes + 1);
        audio::setAssetsDir(dir_.string());
        // The cache outlives a single test, so clips or failures remembered from an earlier one
        // have to go before this one loads anything.
        audio::clearClipCache();
        audio::setDeviceEnabled(false);
    }
    void TearDown() override {
        // Gives up the folder and device overrides made in SetUp, so later tests do not inherit a
        // folder that is about to be deleted.
        audio::followRunSettings();
        audio::clearClipCache();
        fs::remove_all(dir_);
    }

    // Puts every source on an object of its own, so one can be destroyed or deactivated without
    // touching the others. The World owns the component, and the reference must not outlive it.
    AudioSource& makeSource(World& w, const std::string& clip, float pitch = 1.0f, bool loop = false) {
        auto& s = w.create("Speaker").addComponent<AudioSource>();
        s.clip = clip;
        s.pitch = pitch;
        s.loop = loop;
        return s;
    }

    // Frames of `dt` until the source stops (or `limit` seconds pass); returns the seconds run.
    static double runUntilSilent(World& w, AudioSource& s, double dt, double limit) {
        // The stop is only seen between frames, so the result is a whole number of steps and can
        // be up to one dt late; callers allow for that in their tolerance. The limit keeps a
        // source that never stops from hanging the test.
        double t = 0.0;
        while (s.isPlaying() && t < limit) {
            w.frame(float(dt));
            t += dt;
        }
        return t;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(AudioTest, PlayStartsAndStopEnds) {
    World w;
    AudioSource& s = makeSource(w, "one");
    EXPECT_FALSE(s.isPlaying());
    s.play();
    EXPECT_TRUE(s.isPlaying());
    w.frame(0.1f);
    EXPECT_TRUE(s.isPlaying());
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    w.frame(0.1f);
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, PlayWhilePlayingRestartsFromTheBeginning) {
    World w;
    AudioSource& s = makeSource(w, "one");
    s.play();
    for (int i = 0; i < 6; ++i) w.frame(0.1f);
    EXPECT_NEAR(s.playbackPosition(), 0.6f, 1e-3f);
    s.play();
    EXPECT_NEAR(s.playbackPosition(), 0.0f, 1e-6f);
    for (int i = 0; i < 6; ++i) w.frame(0.1f);
    // 1.2 s after the first start, but only 0.6 s after the restart.
    EXPECT_TRUE(s.isPlaying());
    // Five more frames make 1.1 s since the restart. The one frame beyond the clip's length
    // absorbs rounding in the summed frame times.
    for (int i = 0; i < 5; ++i) w.frame(0.1f);
    EXPECT_FALSE(s.isPlaying());
}

struct PitchCase {
    float pitch;
    double expectedSeconds;  // length ÷ pitch for the one-second clip
};

// AudioTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class AudioPitchTest : public AudioTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(AudioPitchTest, PlaysForLengthDividedByPitch) {
    const PitchCase c = GetParam();
    World w;
    AudioSource& s = makeSource(w, "one", c.pitch);
    s.play();
    const double dt = 0.01;
    const double ran = runUntilSilent(w, s, dt, 10.0);
    // At pitch 1.4 the clip lasts about 0.714 s, which 0.01 s steps can only report as 0.72. The
    // extra 1e-4 covers float rounding.
    EXPECT_NEAR(ran, c.expectedSeconds, dt + 1e-4) << "pitch " << c.pitch;
}

INSTANTIATE_TEST_SUITE_P(Pitches, AudioPitchTest,
                         ::testing::Values(PitchCase{1.0f, 1.0}, PitchCase{0.5f, 2.0}, PitchCase{2.0f, 0.5},
                                           PitchCase{1.25f, 0.8}, PitchCase{0.8f, 1.25}, PitchCase{1.4f, 1.0 / 1.4}));

TEST_F(AudioTest, ClockRunsOnUnscaledTimeSoAPausedGameStillEndsSounds) {
    World w;
    // Scaled game time stands still from here on, yet the frame lengths passed in must still move
    // the sound along.
    w.setTimeScale(0.0f);
    AudioSource& s = makeSource(w, "short");
    s.play();
    const double ran = runUntilSilent(w, s, 0.05, 5.0);
    EXPECT_NEAR(ran, 0.25, 0.05 + 1e-4);
}

TEST_F(AudioTest, LoopingSourceStaysPlayingUntilStopped) {
    World w;
    AudioSource& s = makeSource(w, "short", 1.0f, true);
    s.play();
    for (int i = 0; i < 100; ++i) w.frame(0.05f);  // 5 s: twenty rounds of the clip
    EXPECT_TRUE(s.isPlaying());
    // The position is within the current round and not the total time played, which would be 5 s
    // here.
    EXPECT_LT(s.playbackPosition(), 0.25f);
    s.stop();
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, LoopSwitchedOffFinishesTheCurrentRound) {
    World w;
    AudioSource& s = makeSource(w, "one", 1.0f, true);
    s.play();
    for (int i = 0; i < 25; ++i) w.frame(0.1f);  // 2.5 s: half way through the third round
    s.loop = false;
    w.frame(0.1f);
    EXPECT_TRUE(s.isPlaying());
    const double ran = runUntilSilent(w, s, 0.1, 5.0);
    // The frame after the switch reached 2.6 s, leaving 0.4 s until the third round ends at 3.0 s.
    EXPECT_NEAR(ran, 0.4, 0.1 + 1e-4);
}

TEST_F(AudioTest, PitchChangeWhilePlayingAppliesToTheRest) {
    World w;
    AudioSource& s = makeSource(w, "one");
    s.play();
    for (int i = 0; i < 5; ++i) w.frame(0.1f);
    s.setPitch(2.0f);  // 0.5 s of clip left, played twice as fast
    const double ran = runUntilSilent(w, s, 0.01, 5.0);
    EXPECT_NEAR(ran, 0.25, 0.01 + 1e-4);
}

TEST_F(AudioTest, MissingOrBrokenClipNeverPlaysAndWarnsOnce) {
    struct Case {
        std::string clip;
        std::string warning;
    };
    // Each name fails for a different reason. The two that lead out of the audio folder must be
    // refused for the name itself, which is why they expect "bad clip name" and not "cannot open".
    const std::vector<Case> cases = {
        {"nothing-here", "cannot open"},
        {"broken", "not a WAVE file"},
        {"../one", "bad clip name"},
        {"/etc/passwd", "bad clip name"},
        {"folder", "folder.wav: cannot open: not a file"},
        {"huge", "huge.wav: larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        World w;
        AudioSource& s = makeSource(w, c.clip);
        log::startCapture();
        // Played twice on purpose: the second attempt must stay quiet.
        s.play();
        s.play();
        const std::string out = log::stopCapture();
        EXPECT_FALSE(s.isPlaying()) << c.clip;
        EXPECT_EQ(s.clipLength(), 0.0f) << c.clip;
        EXPECT_NE(out.find(c.warning), std::string::npos) << c.clip << ": " << out;
        // First and last occurrence being the same place means a single warning. With no warning
        // both searches return npos and also match, so the check above is needed as well.
        EXPECT_EQ(out.find(c.warning), out.rfind(c.warning)) << "warned twice for " << c.clip;
    }
    World w;
    AudioSource& empty = makeSource(w, "");
    empty.play();
    EXPECT_FALSE(empty.isPlaying());
}

TEST_F(AudioTest, DeactivatingStopsAndPlayOnAwakePlaysOnEnable) {
    World w;
    GameObject& o = w.create("Speaker");
    // Made inactive before the component is added, so clip and playOnAwake are already filled in
    // when activation first enables the source.
    o.setActive(false);
    auto& s = o.addComponent<AudioSource>();
    s.clip = "one";
    s.playOnAwake = true;
    EXPECT_FALSE(s.isPlaying());
    s.play();  // an inactive source cannot play
    EXPECT_FALSE(s.isPlaying());
    o.setActive(true);
    EXPECT_TRUE(s.isPlaying());
    w.frame(0.1f);
    o.setActive(false);
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, DestroyedSourceIsDroppedFromTheSystem) {
    World w;
    AudioSource& a = makeSource(w, "one");
    AudioSource& b = makeSource(w, "one");
    a.play();
    b.play();
    ASSERT_NE(w.findSystem<AudioSystem>(), nullptr);
    EXPECT_EQ(w.findSystem<AudioSystem>()->playingCount(), 2);
    // Only b and the playing count are looked at from here on, since the reference to a is no
    // longer good once its object is gone.
    w.destroy(a.gameObject());
    w.frame(0.1f);
    w.frame(0.1f);
    EXPECT_EQ(w.findSystem<AudioSystem>()->playingCount(), 1);
    // With the two frames above, b reaches 1.2 s and has run past its one-second clip.
    for (int i = 0; i < 10; ++i) w.frame(0.1f);
    EXPECT_FALSE(b.isPlaying());
    EXPECT_EQ(w.findSystem<AudioSystem>()->playingCount(), 0);
}

TEST_F(AudioTest, WithANullDeviceTheClockRuleIsTheSame) {
    SKIP_UNDER_NODE(convoy::test::node::kDevice);
    // Overrides the fixture's setting before the first play, which is expected to open the device.
    audio::setDeviceEnabled(true);
    World w;
    AudioSource& s = makeSource(w, "one", 2.0f);
    s.volume = 0.5f;
    s.play();
    EXPECT_TRUE(audio::deviceOpen());
    const double ran = runUntilSilent(w, s, 0.01, 5.0);
    EXPECT_NEAR(ran, 0.5, 0.01 + 1e-4);
    // Many sources at once: more than there are voices, all still follow the clock.
    std::vector<AudioSource*> many;
    for (int i = 0; i < 80; ++i) {
        many.push_back(&makeSource(w, "short"));
        many.back()->play();
    }
    for (AudioSource* m : many) EXPECT_TRUE(m->isPlaying());
    // Six frames make 0.3 s, past the quarter-second clip, so all 80 must have ended whether or
    // not they got a voice.
    for (int i = 0; i < 6; ++i) w.frame(0.05f);
    for (AudioSource* m : many) EXPECT_FALSE(m->isPlaying());
}

TEST_F(AudioTest, SettingsFollowTheRunUnlessOverridden) {
    // Drops the fixture's overrides so that the plain defaults can be seen.
    audio::followRunSettings();
    // No run has started: headless and silent, clips from ./assets.
    EXPECT_FALSE(audio::deviceEnabled());
    EXPECT_EQ(audio::assetsDir(), "assets");
    audio::setAssetsDir(dir_.string());
    audio::setDeviceEnabled(true);
    EXPECT_EQ(audio::assetsDir(), dir_.string());
    EXPECT_TRUE(audio::deviceEnabled());
    // Another folder: the clip is read again from there.
    World w;
    AudioSource& s = makeSource(w, "one");
    // The device was only switched on to read the setting back; the rest is about clip lengths and
    // needs none.
    audio::setDeviceEnabled(false);
    EXPECT_FLOAT_EQ(s.clipLength(), 1.0f);
    fs::create_directories(dir_ / "other" / "audio");
    writeFile(dir_ / "other" / "audio" / "one.wav", encodeWav16(tone(kRate / 2), kRate));
    // The one-second "one" has already been read from the first folder. Getting 0.5 s (11025
    // frames) proves that changing the folder does not serve the old clip again.
    audio::setAssetsDir((dir_ / "other").string());
    EXPECT_FLOAT_EQ(s.clipLength(), 0.5f);
}

TEST_F(AudioTest, FieldTableNamesTheDataFields) {
    // Has to come before the lookup, which only knows registered types.
    registerAudioTypes();
    const TypeInfo* t = TypeRegistry::instance().find("AudioSource");
    ASSERT_NE(t, nullptr);
    std::vector<std::string> names;
    for (const FieldInfo& f : t->fields) names.push_back(f.name);
    // Compares the complete list in order, so adding, renaming or moving a field in the table has
    // to be matched here.
    EXPECT_EQ(names, (std::vector<std::string>{"clip", "volume", "pitch", "loop", "playOnAwake"}));
    EXPECT_NE(t->method("Play"), nullptr);
    EXPECT_NE(t->method("Stop"), nullptr);
}

// --- WAV reading ---------------------------------------------------------------------------

TEST(Wav, EncodedClipReadsBack) {
    // Includes both ends of the 16-bit range, where a sign or clamping mistake would show.
    const std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768, 5};
    const std::vector<uint8_t> bytes = encodeWav16(samples, kRate);
    WavClip clip;
    std::string error;
    ASSERT_TRUE(parseWav(bytes.data(), bytes.size(), clip, error)) << error;
    EXPECT_EQ(clip.sampleRate, kRate);
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.bitsPerSample, 16);
    EXPECT_EQ(clip.frameCount(), samples.size());
    EXPECT_FLOAT_EQ(clip.lengthSeconds(), float(samples.size()) / kRate);
    // The clip keeps raw bytes, two per sample, so sample 3 sits at bytes 6 and 7.
    EXPECT_EQ(clip.samples[6], uint8_t(0xFF));  // 32767 little-endian
    EXPECT_EQ(clip.samples[7], uint8_t(0x7F));
}

TEST(Wav, SkipsUnknownChunksAndPadding) {
    std::vector<uint8_t> bytes = encodeWav16({1, 2, 3}, kRate);
    // An odd-sized "LIST" chunk (padded to even) between the header and "fmt ".
    const std::vector<uint8_t> extra = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 12 is just past "RIFF", the size and "WAVE". The RIFF size still gives the old
    // length, and the clip must be read all the same. The chunk says 3 bytes but takes 4, so a
    // reader that forgot the padding would look for "fmt " one byte early.
    bytes.insert(bytes.begin() + 12, extra.begin(), extra.end());
    WavClip clip;
    std::string error;
    ASSERT_TRUE(parseWav(bytes.data(), bytes.size(), clip, error)) << error;
    EXPECT_EQ(clip.frameCount(), 3u);
}

TEST(Wav, BadFilesGiveAClearErrorAndNoCrash) {
    const std::vector<uint8_t> good = encodeWav16({1, 2, 3, 4}, kRate);
    // Overwrites bytes in a copy of the good file without growing it, so offset plus patch must
    // fit. The offsets follow the 44-byte header: 16 is the format chunk's size, 20 the format, 22
    // the channels, 24 the rate and 34 the sample size.
    auto patched = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + long(at));
        return b;
    };
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // The data chunk promises 8 bytes for its four samples, but only 5 are left.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 12);
    // 12 bytes of RIFF header, 8 of chunk header and 16 of format: the file ends just where the
    // data chunk would begin.
    std::vector<uint8_t> noData(good.begin(), good.begin() + 36);
    // In "data first" the format chunk is renamed to the unknown "datb" and so gets skipped; the
    // real data chunk then turns up with no format read. "short fmt" claims 8 bytes where the
    // plain format needs 16.
    const std::vector<Case> cases = {
        {"empty", {}, "too short"},
        {"tiny", {'R', 'I'}, "too short"},
        {"not riff", patched(0, {'R', 'I', 'F', 'X'}), "not a RIFF file"},
        {"not wave", patched(8, {'W', 'A', 'V', 'X'}), "not a WAVE file"},
        {"compressed", patched(20, {2, 0}), "unsupported sample format 2"},
        {"six channels", patched(22, {6, 0}), "unsupported channel count 6"},
        {"24-bit", patched(34, {24, 0}), "unsupported sample size 24"},
        {"zero rate", patched(24, {0, 0, 0, 0}), "bad sample rate 0"},
        {"short fmt", patched(16, {8, 0, 0, 0}), "format chunk too short"},
        {"huge chunk", patched(16, {0xFF, 0xFF, 0xFF, 0x7F}), "runs past the end"},
        {"truncated data", truncated, "runs past the end"},
        {"no chunks", headerOnly, "no format chunk"},
        {"no data", noData, "no data chunk"},
        {"data first", patched(12, {'d', 'a', 't', 'b'}), "data chunk before the format chunk"},
    };
    for (const Case& c : cases) {
        WavClip clip;
        std::string error;
        EXPECT_FALSE(parseWav(c.bytes.data(), c.bytes.size(), clip, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": got \"" << error << "\"";
    }
    WavClip clip;
    std::string error;
    // A null buffer of length zero has to be refused by its size, without being read.
    EXPECT_FALSE(parseWav(nullptr, 0, clip, error));
}

TEST_F(AudioTest, AClipThatFailedStaysFailedAndIsNotReadAgain) {
    // A directory in place of a clip: one warning for the whole run, however often it is played.
    World w;
    AudioSource& s = makeSource(w, "folder");
    log::startCapture();
    for (int i = 0; i < 100; ++i) {
        s.play();
        w.frame(0.02f);
    }
    const std::string out = log::stopCapture();
    // Comparing the whole output proves there was one line in all, although the clip was asked for
    // 100 times with frames in between.
    EXPECT_EQ(out, "warning: audio: " + (dir_ / "audio" / "folder.wav").string() + ": cannot open: not a file\n");
    EXPECT_FALSE(s.isPlaying());
}

TEST(Wav, MissingFileNamesThePath) {
    WavClip clip;
    std::string error;
    EXPECT_FALSE(loadWavFile("/nonexistent/dir/x.wav", clip, error));
    EXPECT_NE(error.find("/nonexistent/dir/x.wav"), std::string::npos) << error;
}

TEST(Wav, ShippedClipsAreShortMono16BitAndAudible) {
    const std::vector<std::string> names = {"engine_hum", "pickup", "delivery", "crash", "coin",
                                            "click",      "whoosh", "cheer",    "gas"};
    for (const std::string& n : names) {
        WavClip clip;
        std::string error;
        ASSERT_TRUE(loadWavFile(std::string(CONVOY_SOURCE_DIR) + "/assets/audio/" + n + ".wav", clip, error)) << error;
        EXPECT_EQ(clip.sampleRate, kRate) << n;
        EXPECT_EQ(clip.channels, 1) << n;
        EXPECT_EQ(clip.bitsPerSample, 16) << n;
        EXPECT_GT(clip.lengthSeconds(), 0.02f) << n;
        EXPECT_LE(clip.lengthSeconds(), 2.0f) << n;
        int peak = 0;
        // Steps through byte pairs; the i + 1 bound keeps an odd last byte from being read past
        // the end.
        for (size_t i = 0; i + 1 < clip.samples.size(); i += 2) {
            // Puts the low byte first, then narrows to int16_t to get the sign back: FF FF becomes
            // 65535 and then -1. Holding it in an int lets abs handle -32768, whose positive value
            // does not fit 16 bits.
            const int v = int16_t(uint16_t(clip.samples[i] | (clip.samples[i + 1] << 8)));
            peak = std::max(peak, std::abs(v));
        }
        // Full scale is 32767, so these bounds ask for roughly a quarter of it at least and a
        // little headroom at the top.
        EXPECT_GT(peak, 8000) << n << " is nearly silent";
        EXPECT_LT(peak, 32000) << n << " clips";
    }
}

// The player's sound setting: the master gain follows it when the audio system starts and
// at every scene load, and on the device the listener's gain is that master gain.
class SoundSetting : public AudioTest {
protected:
    std::unique_ptr<Store> store_ = Store::inMemory();
    void SetUp() override {
        AudioTest::SetUp();
        Store::setCurrent(store_.get());
    }
    void TearDown() override {
        Store::setCurrent(nullptr);
        audio::setMasterGain(1.0f);
        AudioTest::TearDown();
    }
    static float listenerGain() {
        ALfloat g = -1.0f;
        alGetListenerf(AL_GAIN, &g);
        return g;
    }
};

TEST_F(SoundSetting, TheFirstSoundOfARunStartsAtTheStoredSetting) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "sound on" : "sound off");
        settings::setSoundOn(*store_, on);
        audio::setMasterGain(on ? 0.0f : 1.0f);  // what an earlier run of the process left
        World w;
        makeSource(w, "one").play();
        EXPECT_EQ(audio::masterGain(), on ? 1.0f : 0.0f);
    }
}

TEST_F(SoundSetting, EverySceneLoadReadsTheSettingAgain) {
    World w;
    w.registerScene("A", [](World&) {});
    w.registerScene("B", [](World&) {});
    ASSERT_TRUE(w.loadScene("A"));
    makeSource(w, "one").play();
    EXPECT_EQ(audio::masterGain(), 1.0f);  // absent: on
    settings::setSoundOn(*store_, false);
    EXPECT_EQ(audio::masterGain(), 1.0f);  // a write alone changes nothing until someone follows it
    ASSERT_TRUE(w.loadScene("B"));
    EXPECT_EQ(audio::masterGain(), 0.0f);
    settings::setSoundOn(*store_, true);
    ASSERT_TRUE(w.loadScene("A"));
    EXPECT_EQ(audio::masterGain(), 1.0f);
}

TEST_F(SoundSetting, TheDeviceHearsTheMasterGainAtOnce) {
    SKIP_UNDER_NODE(convoy::test::node::kDevice);
    audio::setDeviceEnabled(true);
    settings::setSoundOn(*store_, false);
    World w;
    makeSource(w, "one").play();
    ASSERT_TRUE(audio::deviceOpen());
    EXPECT_EQ(listenerGain(), 0.0f);
    settings::setSoundOn(*store_, true);
    audio::followSoundSetting();
    EXPECT_EQ(listenerGain(), 1.0f);
    audio::setMasterGain(7.0f);  // out of range: held to full
    EXPECT_EQ(audio::masterGain(), 1.0f);
    EXPECT_EQ(listenerGain(), 1.0f);
}
