#include "platform/services/app_settings.h"

#include "platform/store/store.h"

namespace convoy::settings {

bool soundOn(const Store& store) { return store.getInt(SoundKey, 1) != 0; }
bool vibrationOn(const Store& store) { return store.getInt(VibrationKey, 1) != 0; }

Quality quality(const Store& store) {
    return store.getInt(QualityKey, static_cast<int32_t>(Quality::Full)) == static_cast<int32_t>(Quality::BatterySaver)
               ? Quality::BatterySaver
               : Quality::Full;
}

void setSoundOn(Store& store, bool on) { store.setInt(SoundKey, on ? 1 : 0); }
void setVibrationOn(Store& store, bool on) { store.setInt(VibrationKey, on ? 1 : 0); }
void setQuality(Store& store, Quality value) { store.setInt(QualityKey, static_cast<int32_t>(value)); }

}  // namespace convoy::settings
