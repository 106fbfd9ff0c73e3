// The page canvas's drawing-buffer ratio: the device's, capped at 2 and at about 2 million
// pixels, and 1 in battery saver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/render/pixel_ratio.h"

using namespace convoy;
using settings::Quality;

TEST(DrawingPixelRatio, TheDevicesRatioCappedByTheRatioAndThePixelCount) {
    struct Case {
        float device, width, height;
        Quality quality;
        float expected;
    };
    const float tallCap = static_cast<float>(std::sqrt(2'000'000.0 / (1080.0 * 1920.0)));
    for (const Case& c : {
             Case{1, 390, 844, Quality::Full, 1},        // a ratio-1 screen as it is
             Case{1.5f, 390, 844, Quality::Full, 1.5f},  // below both caps
             Case{3, 390, 844, Quality::Full, 2},        // the phone of the issue: 780x1688
             Case{2, 360, 800, Quality::Full, 2},
             Case{3, 219, 390, Quality::Full, 2},          // the portrait strip of a landscape phone
             Case{1, 1080, 1920, Quality::Full, tallCap},  // a big canvas: the pixel cap below 1
             Case{3, 390, 844, Quality::BatterySaver, 1},
             Case{0.75f, 390, 844, Quality::BatterySaver, 0.75f},  // never above the device's
             Case{0, 390, 844, Quality::Full, 1},                  // no usable ratio: one pixel per pixel
             Case{std::numeric_limits<float>::quiet_NaN(), 390, 844, Quality::Full, 1},
             Case{3, 0, 0, Quality::Full, 2},  // no size yet: the ratio cap alone
         }) {
        EXPECT_NEAR(drawingPixelRatio(c.device, c.width, c.height, c.quality), c.expected, 1e-5f)
            << c.device << " at " << c.width << "x" << c.height;
    }
}

TEST(DrawingPixelRatio, TheBufferStaysWithinTheCapAtAnySize) {
    for (float w = 200; w <= 4000; w += 97)
        for (float h = 200; h <= 4000; h += 89) {
            const float r = drawingPixelRatio(3, w, h, Quality::Full);
            const double pixels = std::floor(w * r) * std::floor(h * r);
            ASSERT_LE(pixels, kMaxDrawingPixels * 1.0001) << w << "x" << h;
            ASSERT_LE(r, kMaxPixelRatio);
        }
}

TEST(DrawingPixelRatio, BatterySaverDrawsNoShadows) {
    EXPECT_TRUE(qualityDrawsShadows(Quality::Full));
    EXPECT_FALSE(qualityDrawsShadows(Quality::BatterySaver));
}
