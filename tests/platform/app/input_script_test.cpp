#include "app_fixture.h"

#include "platform/app/input_script.h"
#include "support/node_skip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;
using convoy::app::ScriptLine;

namespace {

// The smallest scene that can take input: one object named "Probe" with a component of the same
// name. Script lines reach it as a tap on the object or a call on the type.
void probeScene(World& w) { w.create("Probe").addComponent<Probe>(); }

// The reference points into the runner's world, so the runner must stay alive while it is used.
Probe& probeOf(convoy::app::Runner& r) {
    Probe* p = r.world().findObjectOfType<Probe>();
    EXPECT_NE(p, nullptr);
    return *p;
}

// Looks a frame up by its number, not its index: the first frame is 1. A missing frame is reported
// with ADD_FAILURE because the fatal assertions return without a value and cannot be used in a
// function that returns one.
const FrameInput& frameAt(uint64_t frame) {
    for (const auto& f : g_frames)
        if (f.frame == frame) return f;
    ADD_FAILURE() << "no frame " << frame;
    // Static, so the returned reference stays valid after the function ends.
    static FrameInput none;
    return none;
}

}  // namespace

TEST_F(AppTest, CallRunsTheHookWithAndWithoutArgument) {
    // Half a second at 0.05 s a frame makes ten frames, enough for the last lines at 0.2 s to come
    // due.
    auto o = headless(0.5);
    // Covers a call with no argument and calls with a whole number, a string and a fraction. Two
    // pairs of lines share a time, so order within a frame matters for the trace checks below.
    o.input = script(R"({"t":0,"call":"Probe.Ping"}
{"t":0.1,"call":"Probe.Ping"}
{"t":0.1,"call":"Probe.SetValue","arg":7}
{"t":0.2,"call":"Probe.SetText","arg":"Car Select"}
{"t":0.2,"call":"Probe.SetAmount","arg":2.5}
)");
    auto r = runScene(o, probeScene);
    ASSERT_TRUE(r);
    Probe& p = probeOf(*r);
    // One ping from t 0 and one from t 0.1.
    EXPECT_EQ(p.pings, 2);
    EXPECT_EQ(p.value, 7);
    EXPECT_EQ(p.text, "Car Select");
    EXPECT_FLOAT_EQ(p.amount, 2.5f);

    auto inputs = ofType(trace(), "input");
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(inputs[0]["call"], "Probe.Ping");
    // A call written without an argument is traced without the field, not with a null in it.
    EXPECT_FALSE(inputs[0].contains("arg"));
    EXPECT_EQ(inputs[0]["at"], 0);
    // Nothing can act before the first frame, so a line at t 0 lands in frame 1.
    EXPECT_EQ(inputs[0]["frame"], 1);
    EXPECT_EQ(inputs[2]["arg"], 7);
    EXPECT_EQ(inputs[2]["frame"], 2);  // 0.1 s at 0.05 s frames: the second frame
    EXPECT_EQ(inputs[3]["arg"], "Car Select");
    EXPECT_EQ(inputs[4]["arg"], 2.5);
    EXPECT_TRUE(ofType(trace(), "input.error").empty());
}

// Both lines are due at the same moment, so only their order in the file can decide which value
// remains.
TEST_F(AppTest, LinesWaitForTheirTimeAndKeepFileOrder) {
    auto o = headless(1.0);
    o.input = script(R"({"t":0.5,"call":"Probe.SetValue","arg":1}
{"t":0.5,"call":"Probe.SetValue","arg":2}
)");
    auto r = runScene(o, probeScene);
    ASSERT_TRUE(r);
    // The second line wrote last. Had the order been swapped, the value would be 1.
    EXPECT_EQ(probeOf(*r).value, 2);
    auto inputs = ofType(trace(), "input");
    ASSERT_EQ(inputs.size(), 2u);
    // 0.5 s divided by 0.05 s is 10. The run lasts 20 frames, so the lines were held back until
    // their time and not until the end.
    EXPECT_EQ(inputs[0]["frame"], 10);
    EXPECT_EQ(inputs[1]["frame"], 10);
    EXPECT_EQ(inputs[0]["arg"], 1);
}

TEST_F(AppTest, PressAndReleaseGiveOneEdgeEachAndHoldBetween) {
    auto o = headless(0.5);
    o.input = script(R"({"t":0.1,"press":"D"}
{"t":0.2,"release":"D"}
{"t":0.3,"press":"Escape"}
)");
    auto r = runScene(o, probeScene);
    ASSERT_TRUE(r);
    ASSERT_EQ(g_frames.size(), 10u);
    int pressed = 0, released = 0;
    for (const auto& f : g_frames) {
        // Adding the flags counts the frames that saw an edge, so an edge repeated in a second
        // frame would give 2.
        pressed += f.dPressed;
        released += f.dReleased;
        // The key counts as held from the frame of the press up to, but not including, the frame
        // of the release: pressed at 0.1 s and released at 0.2 s, it is held in frames 2 and 3.
        EXPECT_EQ(f.dHeld, f.frame >= 2 && f.frame < 4) << "frame " << f.frame;
    }
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(frameAt(2).dPressed);
    EXPECT_TRUE(frameAt(4).dReleased);
    EXPECT_TRUE(frameAt(6).escPressed);
    // Escape is not released in this script, yet the pressed flag is gone one frame later: it
    // marks the edge, not the state.
    EXPECT_FALSE(frameAt(7).escPressed);
    auto inputs = ofType(trace(), "input");
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0]["press"], "D");
    EXPECT_EQ(inputs[1]["release"], "D");
}

TEST_F(AppTest, StickIsHeldUntilChangedAndZeroLetsGo) {
    auto o = headless(0.5);
    o.input = script(R"({"t":0.1,"stick":[0.5,1]}
{"t":0.2,"stick":[-1,0.25]}
{"t":0.3,"stick":[0,0]}
)");
    auto r = runScene(o, probeScene);
    ASSERT_TRUE(r);
    // The stick is optional, and before the first stick line it has no value at all.
    EXPECT_FALSE(frameAt(1).stick);
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(frameAt(2).stick);
    EXPECT_FLOAT_EQ(frameAt(2).stick->x, 0.5f);
    EXPECT_FLOAT_EQ(frameAt(3).stick->y, 1.0f);  // held with no new line
    // The line at 0.2 s took effect in frame 4, and frame 5 still sees its values.
    ASSERT_TRUE(frameAt(5).stick);
    EXPECT_FLOAT_EQ(frameAt(5).stick->x, -1.0f);
    EXPECT_FLOAT_EQ(frameAt(5).stick->y, 0.25f);
    // [0,0] at 0.3 s empties the optional from frame 6 on. A reader can thus tell a stick that was
    // let go from one that is held.
    EXPECT_FALSE(frameAt(6).stick);
    EXPECT_FALSE(frameAt(10).stick);
    EXPECT_EQ(frameAt(1).screen.x, 540.0f);  // the headless screen
    EXPECT_EQ(frameAt(1).screen.y, 960.0f);
}

TEST_F(AppTest, TapGoesThroughTheTapHandler) {
    std::vector<std::string> tapped;
    // The handler captures a local by reference, so it must not be called after this test has
    // ended. Its return value says whether the object took the tap.
    convoy::app::setTapHandler([&](GameObject& o) {
        tapped.push_back(o.name());
        if (Probe* p = o.getComponent<Probe>()) {
            p->Ping();
            // True makes the tap an "input" record; the false below makes it an "input.error"
            // saying that the object has no button.
            return true;
        }
        return false;
    });
    auto o = headless(0.3);
    o.input = script(R"({"t":0.1,"tap":"Probe"}
{"t":0.1,"tap":"Plain"}
{"t":0.2,"tap":"Nobody"}
{"t":0.2,"tap":"Hidden"}
)");
    // One object that accepts the tap, one that the handler turns down, and one that exists but is
    // inactive.
    auto r = runScene(o, [](World& w) {
        w.create("Probe").addComponent<Probe>();
        w.create("Plain");
        w.create("Hidden").setActive(false);
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(probeOf(*r).pings, 1);
    // "Nobody" and "Hidden" are not in the list: the name is looked up among active objects first,
    // and the handler is called only when one is found.
    EXPECT_EQ(tapped, (std::vector<std::string>{"Probe", "Plain"}));
    auto lines = trace();
    auto errors = ofType(lines, "input.error");
    // The errors come in script order: "Plain", "Nobody", "Hidden".
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0]["tap"], "Plain");
    EXPECT_EQ(errors[0]["reason"], "\"Plain\" has no button");
    EXPECT_EQ(errors[1]["reason"], "no active object named \"Nobody\"");
    // An inactive object gets the same reason as one that does not exist.
    EXPECT_EQ(errors[2]["reason"], "no active object named \"Hidden\"");
    EXPECT_EQ(ofType(lines, "input")[0]["tap"], "Probe");
}

// The object exists and is active, so what fails is the missing handler, and the reason says so in
// brackets.
TEST_F(AppTest, TapWithoutAHandlerIsAnInputError) {
    auto o = headless(0.2);
    o.input = script(R"({"t":0,"tap":"Probe"})");
    auto r = runScene(o, probeScene);
    ASSERT_TRUE(r);
    auto errors = ofType(trace(), "input.error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["reason"], "\"Probe\" has no button (no button library is registered)");
    // A line that fails is recorded as an error only, not as an input as well.
    EXPECT_TRUE(ofType(trace(), "input").empty());
}

// Three ways for a call to miss: a type that is not known, a known type without that hook, and a
// known type with no instance in the scene. Each has its own reason.
TEST_F(AppTest, CallsThatNameNothingAreInputErrorsAndTheRunGoesOn) {
    auto o = headless(0.3);
    o.input = script(R"({"t":0,"call":"Nothing.Ping"}
{"t":0,"call":"Probe.Fly","arg":1}
{"t":0,"call":"Roller.Ping"}
{"t":0.1,"call":"Probe.Ping"}
)");
    auto r = runScene(o, probeScene);  // no Roller in this scene
    ASSERT_TRUE(r);
    // The valid call at 0.1 s still arrives after three failed ones at t 0.
    EXPECT_EQ(probeOf(*r).pings, 1);
    auto errors = ofType(trace(), "input.error");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0]["reason"], "unknown component type \"Nothing\"");
    EXPECT_EQ(errors[1]["reason"], "Probe has no hook \"Fly\"");
    // The error record repeats the call and its argument, so the failing line can be found from
    // the trace alone.
    EXPECT_EQ(errors[1]["arg"], 1);
    EXPECT_EQ(errors[1]["call"], "Probe.Fly");
    EXPECT_EQ(errors[2]["reason"], "no active Roller in the scene");
    EXPECT_EQ(ofType(trace(), "input").size(), 1u);
    // 0.3 s at 0.05 s a frame is six frames, so the errors did not cut the run short.
    EXPECT_EQ(r->world().frameCount(), 6u);
}

// A hook runs only with an argument of the kind it takes; anything else is one input.error
// line and the hook does not run.
struct HookArgCase {
    std::string call;    // a Probe hook
    std::string arg;     // the "arg" JSON, "" for none
    std::string reason;  // "" when the call goes through
    int32_t pings = 0, value = 0;
    std::string text;
    float amount = 0;
};

TEST_F(AppTest, AHookTakesOnlyAnArgumentOfItsKind) {
    const std::string kWhole = "Probe.SetValue takes a whole number in the 32-bit range, got ";
    const std::vector<HookArgCase> cases = {
        {"SetValue", "1", "", 0, 1},
        {"SetValue", "-7", "", 0, -7},
        {"SetValue", "2147483647", "", 0, 2147483647},
        {"SetValue", "-2147483648", "", 0, INT32_MIN},
        {"SetValue", "3.0", "", 0, 3},
        {"SetValue", "1.5", kWhole + "1.5"},
        {"SetValue", "-0.25", kWhole + "-0.25"},
        {"SetValue", "1e300", kWhole + "1e+300"},
        {"SetValue", "-1e300", kWhole + "-1e+300"},
        {"SetValue", "2147483648", kWhole + "2147483648"},
        {"SetValue", "-2147483649", kWhole + "-2147483649"},
        {"SetValue", "18446744073709551615", kWhole + "18446744073709551616"},
        {"SetValue", "\"x\"", kWhole + "\"x\""},
        {"SetValue", "\"5\"", kWhole + "\"5\""},
        {"SetValue", "null", kWhole + "none"},
        {"SetValue", "", kWhole + "none"},
        {"SetValue", "true", kWhole + "true"},
        {"SetText", "\"Car Select\"", "", 0, 0, "Car Select"},
        {"SetText", "\"\"", "", 0, 0, ""},
        {"SetText", "5", "Probe.SetText takes a string, got 5"},
        {"SetText", "1.5", "Probe.SetText takes a string, got 1.5"},
        {"SetText", "null", "Probe.SetText takes a string, got none"},
        {"SetText", "", "Probe.SetText takes a string, got none"},
        {"SetText", "false", "Probe.SetText takes a string, got false"},
        {"Ping", "", "", 1},
        {"Ping", "null", "", 1},
        {"Ping", "1", "Probe.Ping takes no argument"},
        {"Ping", "0.5", "Probe.Ping takes no argument"},
        {"Ping", "\"x\"", "Probe.Ping takes no argument"},
        {"Ping", "false", "Probe.Ping takes no argument"},
        {"SetAmount", "2", "", 0, 0, "", 2.0f},
        {"SetAmount", "-0.5", "", 0, 0, "", -0.5f},
        {"SetAmount", "1e300", "Probe.SetAmount takes a number, got 1e+300"},
        {"SetAmount", "\"2\"", "Probe.SetAmount takes a number, got \"2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call + " with " + (c.arg.empty() ? "no argument" : c.arg));
        auto o = headless(0.1);
        const std::string arg = c.arg.empty() ? "" : ",\"arg\":" + c.arg;
        o.input = script("{\"t\":0,\"call\":\"Probe." + c.call + "\"" + arg + "}\n");
        auto r = runScene(o, probeScene);
        ASSERT_TRUE(r);
        const Probe& p = probeOf(*r);
        EXPECT_EQ(p.pings, c.pings);
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.text, c.text);
        EXPECT_FLOAT_EQ(p.amount, c.amount);
        const auto errors = ofType(trace(), "input.error");
        const auto inputs = ofType(trace(), "input");
        if (c.reason.empty()) {
            EXPECT_TRUE(errors.empty()) << errors.front().dump();
            EXPECT_EQ(inputs.size(), 1u);
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0]["reason"], c.reason);
            EXPECT_EQ(errors[0]["call"], "Probe." + c.call);
            EXPECT_TRUE(inputs.empty());
        }
    }
}

// Taken from the parser, so the overlong "tap" case stays over the limit if the limit changes. The
// expected messages spell out 65536 and would then need changing too.
constexpr size_t kMaxLine = convoy::app::kMaxScriptLineBytes;

struct BadScript {
    std::string text;
    // Only the start of the message is given, so cases such as "bad JSON (column" need not repeat
    // the detail that follows.
    std::string error;
};

class MalformedScripts : public testing::TestWithParam<BadScript> {};

// The parser gets its text from memory, and "s.jsonl" is just the label it puts in front of the
// line number.
TEST_P(MalformedScripts, AreRejectedWithTheLineNumber) {
    std::vector<ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(convoy::app::parseInputScript(GetParam().text, "s.jsonl", lines, error));
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedScripts,
    testing::Values(
        BadScript{"{\"t\":0,\"press\":\"D\"}\n{\"t\":1,\"press\":}\n", "s.jsonl:2: bad JSON (column"},
        BadScript{"\n\n{\"t\":0,\"jump\":true}\n", "s.jsonl:3: unknown field \"jump\""},
        BadScript{"{\"t\":0}\n", "s.jsonl:1: unknown line kind"},
        BadScript{"{\"press\":\"D\"}\n", "s.jsonl:1: missing \"t\""},
        BadScript{"{\"t\":\"1\",\"press\":\"D\"}\n", "s.jsonl:1: \"t\" must be a number of seconds"},
        BadScript{"{\"t\":-1,\"press\":\"D\"}\n", "s.jsonl:1: \"t\" must be a number of seconds"},
        BadScript{"{\"t\":2,\"press\":\"D\"}\n{\"t\":1,\"release\":\"D\"}\n",
                  "s.jsonl:2: t goes backwards (1 after 2)"},
        BadScript{"[1,2]\n", "s.jsonl:1: expected a JSON object, got a list"},
        BadScript{"{\"t\":0,\"press\":\"W\"}\n",
                  "s.jsonl:1: \"press\" takes a key \"A\", \"D\" or \"Escape\", got \"W\""},
        BadScript{"{\"t\":0,\"release\":3}\n", "s.jsonl:1: \"release\" takes a key"},
        BadScript{"{\"t\":0,\"stick\":[1]}\n", "s.jsonl:1: \"stick\" must be two numbers"},
        BadScript{"{\"t\":0,\"stick\":[2,0]}\n", "s.jsonl:1: \"stick\" axes must lie in -1..1"},
        BadScript{"{\"t\":0,\"call\":\"Ping\"}\n", "s.jsonl:1: \"call\" must look like \"Type.Method\""},
        BadScript{"{\"t\":0,\"call\":\"A.B\",\"arg\":[1]}\n", "s.jsonl:1: \"arg\" must be a number, string or boolean"},
        BadScript{"{\"t\":0,\"press\":\"D\",\"arg\":1}\n", "s.jsonl:1: \"arg\" belongs to a \"call\" line"},
        BadScript{"{\"t\":0,\"press\":\"D\",\"release\":\"D\"}\n", "s.jsonl:1: a line does one thing"},
        BadScript{"{\"t\":0,\"tap\":\"\"}\n", "s.jsonl:1: \"tap\" must name an object"},
        // Hostile lines: each still gives one short line naming the file and the line.
        BadScript{"{\"t\":1e400,\"press\":\"D\"}\n", "s.jsonl:1: bad JSON (number overflow parsing '1e400')"},
        BadScript{"{\"t\":0,\"press\":\"D\"}\n{\"t\":1,\"stick\":[1e400,0]}\n", "s.jsonl:2: bad JSON (number overflow"},
        BadScript{"{\"t\":0,\"press\":" + std::string(20000, '[') + std::string(20000, ']') + "}\n",
                  "s.jsonl:1: \"press\" takes a key \"A\", \"D\" or \"Escape\", got "
                  "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."},
        BadScript{"{\"t\":0,\"release\":{\"a\":" + std::string(20000, '[') + std::string(20000, ']') + "}}\n",
                  "s.jsonl:1: \"release\" takes a key \"A\", \"D\" or \"Escape\", got "
                  "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."},
        BadScript{"{\"t\":0,\"" + std::string(20000, 'k') + "\":1}\n",
                  "s.jsonl:1: unknown field \"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...\""},
        BadScript{"{\"t\":0,\"call\":\"" + std::string(20000, 'c') + "\"}\n",
                  "s.jsonl:1: \"call\" must look like \"Type.Method\", got "
                  "\"cccccccccccccccccccccccccccccccccccccccccccc..."},
        BadScript{"{\"t\":0,\"tap\":\"" + std::string(kMaxLine, 'x') + "\"}\n",
                  "s.jsonl:1: the line is longer than 65536 bytes"},
        BadScript{"{\"t\":0,\"press\":\"D\"}\n" + std::string(100000, '\0'),
                  "s.jsonl:2: the line is longer than 65536 bytes"}));

// All three texts are a little over 60000 bytes, below the line limit, so they get past the length
// check and reach the checks that quote their content.
TEST(InputScript, TheMessagesOfHostileLinesStayShort) {
    // Whatever the line holds, the message that echoes it is a short excerpt.
    for (const std::string& text : {"{\"t\":0,\"press\":" + std::string(30000, '[') + std::string(30000, ']') + "}",
                                    "{\"t\":0,\"" + std::string(60000, 'k') + "\":1}",
                                    "{\"t\":0,\"press\":\"" + std::string(60000, 'q') + "\"}"}) {
        std::vector<ScriptLine> lines;
        std::string error;
        EXPECT_FALSE(convoy::app::parseInputScript(text, "s.jsonl", lines, error));
        // The output of a failure is cut to 200 characters as well, so a broken excerpt does not
        // flood the log.
        EXPECT_LT(error.size(), 200u) << error.substr(0, 200);
    }
}

// The text mixes line endings on purpose: the first line ends in a carriage return and a newline,
// then come an empty line and one of two spaces, and the last line has no newline at all.
TEST(InputScript, ParsesEveryKindAndSkipsBlankLines) {
    std::vector<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(convoy::app::parseInputScript(
        "{\"t\":0.5,\"call\":\"UIManager.LoadScene\",\"arg\":\"Level 1\"}\r\n\n  \n{\"t\":1,\"tap\":\"StartButton\"}\n"
        "{\"t\":1,\"press\":\"A\"}\n{\"t\":2,\"release\":\"Escape\"}\n{\"t\":2,\"stick\":[0.5,-1]}",
        "s.jsonl", lines, error))
        << error;
    // Seven lines in the text, two of them blank, leave five entries.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].kind, ScriptLine::Kind::Call);
    // "UIManager.LoadScene" is split at the dot into type and method.
    EXPECT_EQ(lines[0].type, "UIManager");
    EXPECT_EQ(lines[0].method, "LoadScene");
    // std::get throws if the variant holds another type, so this checks the kind of argument as
    // well as its value.
    EXPECT_EQ(std::get<std::string>(lines[0].arg), "Level 1");
    EXPECT_EQ(lines[1].kind, ScriptLine::Kind::Tap);
    EXPECT_EQ(lines[1].object, "StartButton");
    EXPECT_EQ(lines[1].lineNumber, 4);
    EXPECT_EQ(lines[2].key, convoy::Key::A);
    EXPECT_EQ(lines[3].kind, ScriptLine::Kind::Release);
    EXPECT_EQ(lines[3].key, convoy::Key::Escape);
    EXPECT_EQ(lines[4].stick.y, -1.0f);
    EXPECT_DOUBLE_EQ(lines[4].t, 2.0);
}

TEST(InputScript, ArgumentKindsFollowTheJson) {
    std::vector<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(convoy::app::parseInputScript(
        "{\"t\":0,\"call\":\"A.B\",\"arg\":true}\n{\"t\":0,\"call\":\"A.B\",\"arg\":-3}\n"
        "{\"t\":0,\"call\":\"A.B\",\"arg\":0.25}\n{\"t\":0,\"call\":\"A.B\",\"arg\":null}\n",
        "s.jsonl", lines, error))
        << error;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::get<bool>(lines[0].arg), true);
    EXPECT_EQ(std::get<int32_t>(lines[1].arg), -3);
    EXPECT_EQ(std::get<float>(lines[2].arg), 0.25f);
    // A null argument is accepted and leaves the variant in its empty state.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(lines[3].arg));
}

// The second line goes back from 1 to 0.5. Each line is valid by itself, so only comparing it with
// the one before finds the error.
TEST_F(AppTest, AMalformedScriptStopsTheStart) {
    auto o = headless(1);
    o.input = script("{\"t\":1,\"press\":\"D\"}\n{\"t\":0.5,\"press\":\"A\"}\n");
    convoy::app::Runner r(o);
    std::string error;
    EXPECT_FALSE(r.start(error, [](World& w) { w.registerScene("Fixture", probeScene); }));
    // The message carries the full path of the script as well as the line.
    EXPECT_EQ(error, (dir / "input.jsonl").string() + ":2: t goes backwards (0.5 after 1)");
}

// --- scripts read as streams ------------------------------------------------------------------

TEST_F(AppTest, AScriptFileIsCheckedWholeBeforeTheRunButReadAsItPlays) {
    // A broken line far past the run's end still stops the start: a file is checked first.
    auto o = headless(0.2);
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "{\"t\":" + std::to_string(i) + ",\"call\":\"Probe.Ping\"}\n";
    text += "{\"t\":5000,\"press\":\"W\"}\n";
    o.input = script(text);
    convoy::app::Runner r(o);
    std::string error;
    EXPECT_FALSE(r.start(error, [](World& w) { w.registerScene("Fixture", probeScene); }));
    EXPECT_EQ(error,
              (dir / "input.jsonl").string() + ":1001: \"press\" takes a key \"A\", \"D\" or \"Escape\", got \"W\"");
}

TEST_F(AppTest, APipeIsReadAsItsLinesComeDue) {
    SKIP_UNDER_NODE(convoy::test::node::kPipes);
    // fds[0] is the end to read from and fds[1] the end to write to.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text = "{\"t\":0,\"call\":\"Probe.Ping\"}\n{\"t\":0.1,\"call\":\"Probe.SetValue\",\"arg\":4}\n";
    // The text is far smaller than a pipe's buffer, so the write finishes before anyone reads.
    // Closing the write end afterwards is what lets the reader see the end of the script.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    ::close(fds[1]);
    auto o = headless(0.3);
    // Names the open read end as a path, so the runner opens it like any other input.
    o.input = "/dev/fd/" + std::to_string(fds[0]);
    auto r = runScene(o, probeScene);
    ::close(fds[0]);
    ASSERT_TRUE(r);
    EXPECT_EQ(probeOf(*r).pings, 1);
    EXPECT_EQ(probeOf(*r).value, 4);
    auto inputs = ofType(trace(), "input");
    ASSERT_EQ(inputs.size(), 2u);
    // The line at 0.1 s acts in frame 2, just as it would from a file.
    EXPECT_EQ(inputs[1]["frame"], 2);
}

TEST_F(AppTest, APipeThatBreaksDuringTheRunStopsItWithTheLine) {
    SKIP_UNDER_NODE(convoy::test::node::kPipes);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text =
        "{\"t\":0,\"call\":\"Probe.Ping\"}\n{\"t\":0.1,\"call\":\"Probe.Ping\"}\n{\"t\":0.2,\"stick\":[3,3]}\n";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    ::close(fds[1]);
    auto o = headless(5);
    o.input = "/dev/fd/" + std::to_string(fds[0]);
    o.dump = dir / "dump.json";
    convoy::app::Runner r(o);
    std::string error;
    ASSERT_TRUE(r.start(error, [](World& w) { w.registerScene("Fixture", probeScene); })) << error;
    r.run();
    ::close(fds[0]);
    EXPECT_FALSE(r.finish(error));
    EXPECT_EQ(error, o.input.string() + ":3: \"stick\" axes must lie in -1..1");
    // Stopped when the broken line was read, not at --seconds; what it had is still written.
    EXPECT_LT(r.runSeconds(), 1.0);
    EXPECT_EQ(probeOf(r).pings, 2);
    EXPECT_TRUE(std::filesystem::exists(o.dump));
}

// The device sends zero bytes without a newline or an end, so the length limit is what stops the
// reading. The refusal comes from start(), so the first line is read before any frame.
TEST_F(AppTest, AnEndlessDeviceIsRefusedAtItsFirstLine) {
    SKIP_UNDER_NODE(convoy::test::node::kPipes);
    auto o = headless(1);
    o.input = "/dev/zero";
    convoy::app::Runner r(o);
    std::string error;
    EXPECT_FALSE(r.start(error, [](World& w) { w.registerScene("Fixture", probeScene); }));
    EXPECT_EQ(error, "/dev/zero:1: the line is longer than 65536 bytes");
}

// No line is involved here, so the message names the path alone, without a line number.
TEST_F(AppTest, AScriptThatIsAFolderIsRefused) {
    auto o = headless(1);
    o.input = dir;
    convoy::app::Runner r(o);
    std::string error;
    EXPECT_FALSE(r.start(error, [](World& w) { w.registerScene("Fixture", probeScene); }));
    EXPECT_EQ(error, "cannot read the input script " + dir.string() + ": it is a directory");
}

TEST_F(AppTest, AFifoThatSendsNothingIsAnErrorNotAHang) {
    SKIP_UNDER_NODE(convoy::test::node::kPipes);
    const auto fifo = dir / "script.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The second pass opens the fifo for reading and writing, which on Linux returns at once,
    // whereas opening it only for writing would wait for a reader. Without a writer the stream
    // sees an end of file; with a silent one it sees no data. Both must run into the same time
    // limit.
    for (bool writerOpen : {false, true}) {
        // A writer that holds the other end and never writes, or none at all.
        const int writer = writerOpen ? ::open(fifo.c_str(), O_RDWR) : -1;
        // The limit, in seconds, on waiting for a line. It is short here because both passes wait
        // it out, and the message repeats it.
        convoy::app::ScriptStream stream(0.2);
        std::string error;
        // Opening must succeed even with nobody at the other end; the wait is left to next().
        ASSERT_TRUE(stream.open(fifo, error)) << error;
        ScriptLine line;
        EXPECT_FALSE(stream.next(line, error));
        EXPECT_EQ(error, fifo.string() + ":1: no complete line came within 0.2 s") << "writer open: " << writerOpen;
        if (writer >= 0) ::close(writer);
    }
}

TEST_F(AppTest, AFifoDeliversTheLinesItIsSentThenEnds) {
    const auto fifo = dir / "script.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    convoy::app::ScriptStream stream(5);
    std::string error;
    // The reader has to come first: opening a fifo only for writing blocks until a reader has it
    // open, and this test has just one thread.
    ASSERT_TRUE(stream.open(fifo, error)) << error;
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // One complete line, one blank line, and the first part of a third.
    const std::string text = "{\"t\":0.5,\"press\":\"A\"}\n\n{\"t\":1,\"rel";
    ASSERT_EQ(::write(writer, text.data(), text.size()), ssize_t(text.size()));
    ScriptLine line;
    // The first line is handed out at once, although the text after it is still incomplete.
    ASSERT_TRUE(stream.next(line, error)) << error;
    EXPECT_EQ(line.kind, ScriptLine::Kind::Press);
    // The second line arrives in two pieces; the last has no newline before the end.
    const std::string rest = "ease\":\"A\"}";
    ASSERT_EQ(::write(writer, rest.data(), rest.size()), ssize_t(rest.size()));
    ::close(writer);
    // The last line has no newline, so closing the writer above is what completes it.
    ASSERT_TRUE(stream.next(line, error)) << error;
    EXPECT_EQ(line.kind, ScriptLine::Kind::Release);
    EXPECT_EQ(line.lineNumber, 3);
    // False with an empty message means the script has ended; false with a message means it
    // failed.
    EXPECT_FALSE(stream.next(line, error));
    EXPECT_TRUE(error.empty()) << error;
}
