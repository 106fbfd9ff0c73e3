#pragma once
// What the main loop drives besides the world: a window (set up by the render library) or
// nothing at all (headless).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/math/math.h"

namespace convoy::app {

class Frontend {
public:
    virtual ~Frontend() = default;
    // Called inside every frame's beforeTicks, after Input::beginFrame(): reads the window's
    // events into convoy::Input. False when the player closed the window (the run ends
    // after this frame).
    virtual bool pumpEvents() = 0;
    // After the world's frame (it has drawn through its render system): show it.
    virtual void endFrame() = 0;
    // Writes the last shown frame as a PNG; false and *error (one line) when it cannot.
    virtual bool screenshot(const std::filesystem::path& file, std::string* error) = 0;
    // Before the first frame, when nothing will read a frame back (no screenshot): a window
    // may then draw straight onto the screen and save keeping a copy of each frame.
    virtual void showFramesOnly() {}
    // Drawable size in pixels; the app passes it on to Input::setScreenSize every frame.
    virtual Vec2 size() const = 0;
    // One line on how frames are made, printed by --stats (empty: nothing to say).
    virtual std::string statsNote() const { return {}; }
};

// No window, no GPU: events never come, the size is the default portrait 540x960.
class HeadlessFrontend final : public Frontend {
public:
    explicit HeadlessFrontend(Vec2 size = {540, 960}) : size_(size) {}
    bool pumpEvents() override { return true; }
    void endFrame() override {}
    bool screenshot(const std::filesystem::path& file, std::string* error) override;
    Vec2 size() const override { return size_; }

private:
    Vec2 size_;
};

// Makes the window frontend for a windowed run at the given size. It may return null or
// throw std::exception to say it cannot (no display...); the message is printed as one line.
using FrontendFactory = std::function<std::unique_ptr<Frontend>(int width, int height)>;
// Set by the render library's register function (or by src/main.cpp). Without one, a
// windowed run prints one line and exits 2.
void setWindowFrontendFactory(FrontendFactory factory);
const FrontendFactory& windowFrontendFactory();
// A hidden window for headless runs that want a screenshot; it shows nothing and reads no
// input. Set by the render library; without one, --headless --screenshot is refused.
void setOffscreenFrontendFactory(FrontendFactory factory);
const FrontendFactory& offscreenFrontendFactory();

// Every library loaded so far stays loaded to the end of the process. Called once a GL
// context exists: the driver keeps a few allocations to the end and is unloaded with the
// window, after which the leak checker cannot say whose they were (no suppression can name
// them); kept loaded, they keep the driver's name.
void keepGraphicsDriverLoaded();

}  // namespace convoy::app
