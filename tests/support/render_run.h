#pragma once
// What the renderer's in-process picture tests share: a frontend factory for hidden windows
// of one context kind, a run of a code-built scene through the app's runner, and the PNG it
// wrote read back as RGB rows (top row first). Needs a display and stb_image.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app/frontend.h"
#include "platform/app/runner.h"
#include "platform/render/gpu.h"
#include "platform/render/window.h"
#include "support/gl_driver.h"

namespace convoy::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    int sum() const { return r + g + b; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

inline Picture loadPicture(const std::filesystem::path& file) {
    Picture p;
    int n = 0;
    unsigned char* px = stbi_load(file.string().c_str(), &p.width, &p.height, &n, 3);
    if (!px) return {};
    p.rgb.assign(px, px + static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
    stbi_image_free(px);
    return p;
}

// Hidden windows with the context kind asked for (checked), the driver kept loaded.
inline app::FrontendFactory offscreenFactory(gpu::Api api) {
    return [api](int w, int h) -> std::unique_ptr<app::Frontend> {
        std::string error;
        auto f = makeOffscreenFrontend(w, h, &error, api);
        if (!f) throw std::runtime_error(error);
        EXPECT_EQ(gpu::api(), api);
        keepGlDriverLoaded();
        return f;
    };
}

// One run with `o`, the world prepared by `prepare`; start and finish must succeed.
inline void playThroughRunner(const app::Options& o, const std::function<void(World&)>& prepare) {
    app::Runner r(o);
    std::string error;
    EXPECT_TRUE(r.start(error, prepare)) << error;
    if (!error.empty()) return;
    r.run();
    EXPECT_TRUE(r.finish(error)) << error;
}

}  // namespace convoy::test
