#include "platform/app/hooks.h"
#include "platform/core/trace.h"
#include "platform/ui/active_switch.h"
#include "ui_fixture.h"

using namespace convoy;
using namespace uitest;

namespace {
struct Recorder : Component {
    std::vector<std::string> calls;
    void Plain() { calls.push_back("Plain"); }
    void WithInt(int32_t v) { calls.push_back("WithInt " + std::to_string(v)); }
    void WithString(std::string s) { calls.push_back("WithString " + s); }
    static void describe(TypeBuilder<Recorder>& t) {
        t.name("Recorder")
            .method("Plain", &Recorder::Plain)
            .method("WithInt", &Recorder::WithInt)
            .method("WithString", &Recorder::WithString);
    }
};

class Buttons : public UiFixture {
protected:
    Recorder* recorder = nullptr;
    void SetUp() override {
        UiFixture::SetUp();
        // Runs before each test against the one shared registry, so the type is added repeatedly.
        // The component itself is new each time, and its log starts empty.
        TypeRegistry::instance().add<Recorder>();
        recorder = &world.create("Recorder").addComponent<Recorder>();
    }
    // Position is the lower left corner in canvas units, and the screen shows them at half size:
    // {200, 400} with the default size covers pixels (100,200) to (200,250).
    Button& button(const char* name, Vec2 position, Vec2 size = {200, 100}) {
        GameObject& o = uiObject(world, name, canvas, {0, 0}, {0, 0}, {0, 0}, size, position);
        o.addComponent<Image>();
        return o.addComponent<Button>();
    }
};
}  // namespace

TEST_F(Buttons, PressCallsEveryBindingWithItsArgumentThenTheCodeListeners) {
    Button& b = button("Start", {0, 0});
    b.onClick.add(Binding{"Recorder", "WithInt", Arg{int32_t(3)}});
    b.onClick.add(Binding{"Recorder", "Plain", Arg{}});
    b.onClick.add(Binding{"Recorder", "WithString", Arg{std::string("Car Select")}});
    int listened = 0;
    b.addListener([&] {
        ++listened;
        recorder->calls.push_back("listener");
    });
    // No frame runs between the press and the checks, so the calls must be made before press()
    // returns.
    EXPECT_TRUE(b.press());
    const std::vector<std::string> expected = {"WithInt 3", "Plain", "WithString Car Select", "listener"};
    EXPECT_EQ(recorder->calls, expected);
    EXPECT_EQ(listened, 1);
}

TEST_F(Buttons, ABindingToAMissingHookDoesNotStopTheOthers) {
    Button& b = button("Start", {0, 0});
    // Two ways to miss: no component type of that name, then a known type without that hook. The
    // valid binding comes last, so it is reached only if both misses are passed over.
    b.onClick.add(Binding{"Nobody", "Plain", Arg{}});
    b.onClick.add(Binding{"Recorder", "NoSuchHook", Arg{}});
    b.onClick.add(Binding{"Recorder", "Plain", Arg{}});
    EXPECT_TRUE(b.press());
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"Plain"});
}

TEST_F(Buttons, NonInteractableInactiveOrDisabledButtonsDoNothing) {
    Button& b = button("Start", {0, 0});
    b.onClick.add(Binding{"Recorder", "Plain", Arg{}});
    int listened = 0;
    b.addListener([&] { ++listened; });

    // Each state is undone before the next is tried, so a refusal can come from that state alone.
    b.interactable = false;
    EXPECT_FALSE(b.press());
    click({50, 25});
    b.interactable = true;

    b.gameObject().setActive(false);
    EXPECT_FALSE(b.press());
    EXPECT_FALSE(pressButtonOn(b.gameObject()));
    b.gameObject().setActive(true);

    b.setEnabled(false);
    EXPECT_FALSE(b.press());
    click({50, 25});
    b.setEnabled(true);

    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(listened, 0);
    // The same button works once everything is restored, which shows that the zero counts above
    // came from the three states and not from a broken setup.
    EXPECT_TRUE(b.press());
    EXPECT_EQ(listened, 1);
}

TEST_F(Buttons, PointerClickInsidePressesOnRelease) {
    // At 540x960 the button covers (100,200)-(200,250) pixels.
    Button& b = button("Start", {200, 400});
    b.onClick.add(Binding{"Recorder", "Plain", Arg{}});
    frame(true, {150, 225});
    EXPECT_TRUE(b.held());
    EXPECT_TRUE(recorder->calls.empty()) << "nothing happens until the release";
    // Moves a little while held; still inside, so the release counts.
    frame(true, {160, 230});
    frame(false, {160, 230});
    EXPECT_FALSE(b.held());
    EXPECT_EQ(recorder->calls.size(), 1u);

    // Down and up within one frame is a click too.
    Input::instance().beginFrame();
    // Both changes are set by hand between beginFrame and the world's frame, so the frame starts
    // and ends with the pointer up and must still notice the click.
    Input::instance().setPointer(true, {150, 225});
    Input::instance().setPointer(false, {150, 225});
    world.frame(1.0f / 60.0f);
    EXPECT_EQ(recorder->calls.size(), 2u);
}

TEST_F(Buttons, PointerMissesAndDragsOffDoNotPress) {
    Button& b = button("Start", {200, 400});
    b.onClick.add(Binding{"Recorder", "Plain", Arg{}});
    click({90, 225});          // left of it
    click({150, 251});         // just above it
    frame(true, {150, 225});   // down inside ...
    frame(false, {300, 600});  // ... released outside
    frame(true, {10, 10});     // down outside ...
    frame(false, {150, 225});  // ... released inside
    // One check covers all four attempts, since any press would have left an entry.
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(Buttons, HitTestingPicksTheTopmostButton) {
    Button& under = button("Under", {100, 100}, {400, 400});
    Button& over = button("Over", {200, 200}, {100, 100});  // later sibling: drawn on top
    under.onClick.add(Binding{"Recorder", "WithString", Arg{std::string("under")}});
    over.onClick.add(Binding{"Recorder", "WithString", Arg{std::string("over")}});
    click({110, 110});  // only over "Over" ... (pixels: Over is (100,100)-(150,150))
    click({60, 60});    // only "Under" ((50,50)-(250,250))
    over.transform().setAsFirstSibling();
    click({110, 110});  // now "Under" is on top
    over.gameObject().transform().setAsLastSibling();
    // "Over" is on top again, so its flag is the sole reason the next click reaches "Under".
    over.interactable = false;
    click({110, 110});  // a non-interactable button lets the press through
    const std::vector<std::string> expected = {"WithString over", "WithString under", "WithString under",
                                               "WithString under"};
    EXPECT_EQ(recorder->calls, expected);
}

TEST_F(Buttons, ScriptedTapsGoThroughTheAppTapHandler) {
    Button& b = button("StartButton", {0, 0});
    b.onClick.add(Binding{"Recorder", "WithInt", Arg{int32_t(7)}});
    // Stops the test here if no handler is set, before the next line calls it.
    ASSERT_TRUE(app::tapHandler());
    EXPECT_TRUE(app::tapHandler()(b.gameObject()));
    EXPECT_FALSE(app::tapHandler()(recorder->gameObject())) << "no button there";
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"WithInt 7"});
}

TEST_F(Buttons, PressesAreTraced) {
    // Capturing has to start before the press, and the text is copied out before the trace is
    // closed.
    Trace::instance().captureToMemory();
    Button& b = button("StartButton", {0, 0});
    b.press();
    const std::string lines = Trace::instance().captured();
    Trace::instance().close();
    EXPECT_NE(lines.find("\"type\":\"ui.click\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"button\":\"StartButton\""), std::string::npos) << lines;
}

TEST_F(Buttons, APressOnAnActiveSwitchShowsAndHidesItsObjectsAndSkipsMissingOnes) {
    GameObject& panel = world.create("Panel");
    panel.setActive(false);
    GameObject& gone = world.create("Gone");
    Button& b = button("Pause", {0, 0});
    b.onClick.add(Binding{"Recorder", "Plain", Arg{}});
    auto& sw = b.gameObject().addComponent<ActiveSwitch>();
    sw.show.add(panel.ref());
    sw.show.add(gone.ref());
    // The button hides its own object, yet the press must still run its binding and return true.
    sw.hide.add(b.gameObject().ref());
    world.destroy(gone);
    world.frame(1.0f / 60.0f);  // "Gone" is destroyed now; the switch skips it
    // Empties the log so that the comparison below covers this press alone.
    recorder->calls.clear();
    EXPECT_TRUE(b.press());
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"Plain"});
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_FALSE(b.gameObject().activeSelf());
    // A hidden button cannot be pressed again.
    EXPECT_FALSE(b.press());
}

TEST_F(Buttons, AnActiveSwitchWithoutAButtonDoesNothing) {
    GameObject& panel = world.create("Panel");
    panel.setActive(false);
    GameObject& o = world.create("Plain");
    auto& sw = o.addComponent<ActiveSwitch>();
    sw.show.add(panel.ref());
    // Gives the switch a frame in which it could act by itself; the panel must stay hidden until
    // apply() is called.
    world.frame(1.0f / 60.0f);
    EXPECT_FALSE(panel.activeSelf());
    sw.apply();  // what a press would do
    EXPECT_TRUE(panel.activeSelf());
}
