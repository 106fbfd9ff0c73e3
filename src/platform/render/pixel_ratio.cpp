#include "platform/render/pixel_ratio.h"

#include <algorithm>
#include <cmath>

namespace convoy {

float drawingPixelRatio(float deviceRatio, float cssWidth, float cssHeight, settings::Quality quality) noexcept {
    // A browser that reports nothing usable draws one pixel per CSS pixel.
    const float device = std::isfinite(deviceRatio) && deviceRatio > 0 ? deviceRatio : 1.0f;
    if (quality == settings::Quality::BatterySaver) return std::min(device, 1.0f);
    float ratio = std::min(device, kMaxPixelRatio);
    const double area = double(cssWidth) * double(cssHeight);
    if (std::isfinite(area) && area > 0)
        ratio = std::min(ratio, static_cast<float>(std::sqrt(kMaxDrawingPixels / area)));
    return ratio;
}

bool qualityDrawsShadows(settings::Quality quality) noexcept { return quality != settings::Quality::BatterySaver; }

}  // namespace convoy
