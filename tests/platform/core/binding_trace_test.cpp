#include <gtest/gtest.h>

#include "core_fixtures.h"
#include "platform/core/json_writer.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"

using namespace convoy;

namespace {
// Writes down each call with its argument as text, so one comparison covers which hooks ran, in
// what order and with what values.
struct Panel : Component {
    std::vector<std::string> calls;
    void Show() { calls.push_back("Show"); }
    void Select(int32_t i) { calls.push_back("Select " + std::to_string(i)); }
    void Toggle(bool on) { calls.push_back(on ? "Toggle on" : "Toggle off"); }
    void Load(std::string scene) { calls.push_back("Load " + scene); }
    void Fail() { throw std::runtime_error("panel broke"); }
    // The strings given here are the names a Binding looks up.
    static void describe(TypeBuilder<Panel>& t) {
        t.name("Panel")
            .method("Show", &Panel::Show)
            .method("Select", &Panel::Select)
            .method("Toggle", &Panel::Toggle)
            .method("Load", &Panel::Load)
            .method("Fail", &Panel::Fail);
    }
};

class Tracing : public ::testing::Test {
protected:
    void SetUp() override { Trace::instance().captureToMemory(); }
    void TearDown() override { Trace::instance().close(); }
};
}  // namespace

TEST(Binding, InvokesTheHookWithItsArgumentOnTheFirstActiveComponentOfTheType) {
    World w;
    GameObject& hidden = w.create("Hidden");
    Panel& off = hidden.addComponent<Panel>();
    hidden.setActive(false);
    Panel& first = w.create("First").addComponent<Panel>();
    Panel& second = w.create("Second").addComponent<Panel>();

    EXPECT_TRUE((Binding{"Panel", "Show", {}}.invoke()));
    EXPECT_TRUE((Binding{"Panel", "Select", int32_t(3)}.invoke()));
    EXPECT_TRUE((Binding{"Panel", "Toggle", true}.invoke()));
    EXPECT_TRUE((Binding{"Panel", "Load", std::string("Level 2")}.invoke()));
    // An argument of another kind is refused, not converted: the hook does not run.
    EXPECT_FALSE((Binding{"Panel", "Select", 2.0f}.invoke()));
    EXPECT_FALSE((Binding{"Panel", "Load", int32_t(5)}.invoke()));
    EXPECT_FALSE((Binding{"Panel", "Select", Arg{}}.invoke()));
    EXPECT_FALSE((Binding{"Panel", "Show", int32_t(1)}.invoke()));
    EXPECT_EQ(first.calls, (std::vector<std::string>{"Show", "Select 3", "Toggle on", "Load Level 2"}));
    EXPECT_TRUE(off.calls.empty());
    EXPECT_TRUE(second.calls.empty());
}

TEST(Binding, MissingTargetsOrHooksReportFalseAndHookErrorsAreLogged) {
    World w;
    w.create("P").addComponent<Panel>();
    log::startCapture();
    EXPECT_FALSE((Binding{"Nobody", "Show", {}}.invoke()));
    EXPECT_FALSE((Binding{"Panel", "Nope", {}}.invoke()));
    EXPECT_FALSE(Binding{}.invoke());
    // Still true: the hook was found and called. Its exception must not escape invoke and shows up
    // only in the log.
    EXPECT_TRUE((Binding{"Panel", "Fail", {}}.invoke()));
    const std::string out = log::stopCapture();
    EXPECT_NE(out.find("Nobody"), std::string::npos) << out;
    EXPECT_NE(out.find("Nope"), std::string::npos) << out;
    EXPECT_NE(out.find("panel broke"), std::string::npos) << out;
}

TEST_F(Tracing, LinesCarryTimeFrameSceneTypeAndFieldsInOrder) {
    World w;
    w.registerScene("Level 1", [](World&) {});
    ASSERT_TRUE(w.loadScene("Level 1"));
    w.frame(0.25f);
    traceEvent("board").field("car", "Player").field("count", 3).field("speed", 2.5f).field("ok", true);
    traceEvent("pos")
        .field("at", Vec3{1, -0.5f, 0})
        .field("ids", std::vector<int>{1, 2})
        .field("names", std::vector<std::string>{"a", "b\"c"});
    EXPECT_EQ(Trace::instance().captured(),
              "{\"t\":0.25,\"frame\":1,\"scene\":\"Level 1\",\"type\":\"board\",\"car\":\"Player\",\"count\":3,"
              "\"speed\":2.5,\"ok\":true}\n"
              "{\"t\":0.25,\"frame\":1,\"scene\":\"Level 1\",\"type\":\"pos\",\"at\":[1,-0.5,0],\"ids\":[1,2],"
              "\"names\":[\"a\",\"b\\\"c\"]}\n");
}

TEST_F(Tracing, NothingIsWrittenWhenTracingIsOff) {
    Trace::instance().close();
    traceEvent("quiet").field("x", 1);
    Trace::instance().captureToMemory();
    // Capturing again must not bring back the event made while tracing was off.
    EXPECT_EQ(Trace::instance().captured(), "");
    traceEvent("loud");
    EXPECT_NE(Trace::instance().captured().find("\"loud\""), std::string::npos);
}

// The mirror is set as a plain function, which cannot carry state of its own, so the text is
// collected in a global that each test clears first.
std::string g_mirrored;
// Lines arrive without their newline, so a bar marks where each one ends.
void mirrorLine(std::string_view line) { g_mirrored.append(line).append("|"); }

TEST_F(Tracing, TheMirrorGetsEveryLineWithoutItsNewlineUntilUnset) {
    g_mirrored.clear();
    Trace::instance().setMirror(&mirrorLine);
    traceEvent("board").field("car", "Player");
    traceEvent("level.end").field("by", "Ender");
    Trace::instance().setMirror(nullptr);
    traceEvent("after");
    std::string expected = Trace::instance().captured();
    // Captured text A\nB\nC\n is cut at the start of its last line to A\nB\n, and the loop below
    // turns that into A|B|, the form the mirror collects.
    expected.resize(expected.rfind("{\"t\""));  // the line written after the mirror went
    for (char& c : expected)
        if (c == '\n') c = '|';
    EXPECT_EQ(g_mirrored, expected);
    EXPECT_NE(g_mirrored.find("\"level.end\""), std::string::npos);
    // With tracing off nothing is made, so nothing is mirrored either.
    Trace::instance().setMirror(&mirrorLine);
    Trace::instance().close();
    traceEvent("quiet");
    // Unset again because the trace instance outlives this test and would keep calling the
    // function.
    Trace::instance().setMirror(nullptr);
    EXPECT_EQ(g_mirrored, expected);
}

TEST(JsonWriter, NumbersAreShortestRoundTripAndStringsEscaped) {
    struct Case {
        double value;
        const char* text;
    };
    // Negative zero loses its sign and whole numbers their decimal point. NaN and infinity become
    // null, since JSON has no way to write them.
    for (const Case& c : {Case{0.1, "0.1"}, Case{-0.0, "0"}, Case{1e21, "1e+21"}, Case{3.0, "3"},
                          Case{std::nan(""), "null"}, Case{INFINITY, "null"}}) {
        std::string out;
        json::appendNumber(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
    std::string f;
    json::appendNumber(f, 0.1f);  // a float prints as the float it is, not its double expansion
    EXPECT_EQ(f, "0.1");
    std::string s;
    json::appendString(s, std::string("a\n\t\\\x01", 5));
    EXPECT_EQ(s, "\"a\\n\\t\\\\\\u0001\"");
}

// Text that is not UTF-8 (a store edited by hand) still makes valid JSON: each ill-formed
// part is one \ufffd, and everything well formed passes as it is.
TEST(JsonWriter, StringsThatAreNotUtf8AreWrittenAsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"ascii, two, three and four bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x82",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x82"},
        {"the highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a lone continuation byte", "a\x80z", "a\\ufffdz"},
        {"a byte never in UTF-8", "\xFF", "\\ufffd"},
        {"an overlong slash", "\xC0\xAF", "\\ufffd\\ufffd"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd"},
        {"a surrogate", "\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
        {"cut short before a quote", "\xE2\x82\"", "\\ufffd\\\""},
        {"cut short at the end", "ok\xF0\x9F\x9A", "ok\\ufffd"},
        {"a lead then a new sequence", "\xC3\xC3\xA9", "\\ufffd\xC3\xA9"},
    };
    for (const Case& c : cases) {
        std::string s;
        json::appendString(s, c.in);
        EXPECT_EQ(s, "\"" + c.out + "\"") << c.name;
    }
}
