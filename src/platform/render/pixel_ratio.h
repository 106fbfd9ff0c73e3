#pragma once
// How many drawing-buffer pixels a page's canvas gets per CSS pixel. A phone's device pixel
// ratio of 3 would draw nine times the pixels of ratio 1 on a phone's GPU for little the eye
// sees: the buffer takes the device's ratio, but at most kMaxPixelRatio and at most what
// keeps it within kMaxDrawingPixels, and battery saver draws at ratio 1 (never more than
// the device's own). The UI is laid out on the buffer by the canvas's scale, so it looks the
// same at any ratio and its text is drawn at the buffer's resolution.
#include "platform/services/app_settings.h"

namespace convoy {

inline constexpr float kMaxPixelRatio = 2.0f;
inline constexpr double kMaxDrawingPixels = 2'000'000;

float drawingPixelRatio(float deviceRatio, float cssWidth, float cssHeight, settings::Quality quality) noexcept;

// Whether the lit passes draw shadows at this quality.
bool qualityDrawsShadows(settings::Quality quality) noexcept;

}  // namespace convoy
