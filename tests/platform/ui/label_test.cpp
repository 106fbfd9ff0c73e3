#include "platform/render/components.h"
#include "ui_fixture.h"

using namespace convoy;
using namespace uitest;

namespace {
// Adds a car and a label aimed at it to the canvas. The offset is zeroed so that the label's point
// is the car's own position until a test sets another.
class Labels : public UiFixture {
protected:
    GameObject* car = nullptr;
    WorldLabel* label = nullptr;
    void SetUp() override {
        UiFixture::SetUp();
        car = &world.create("Car");
        GameObject& o = uiObject(world, "Label", canvas, {0, 0}, {0, 0}, {0.5f, 0.5f}, {200, 100}, {0, 0});
        label = &o.addComponent<WorldLabel>();
        label->target = car->ref();
        label->offset = {0, 0, 0};
    }
    void TearDown() override {
        // The source is set through a free function and not on the world, so it would outlast this
        // test and steer the labels of later ones.
        setViewProjectionSource({});
        UiFixture::TearDown();
    }
};
}  // namespace

// With anchors at (0,0) and a centred pivot, 200x100 units at scale 0.5 become 100x50 pixels
// around the screen's lower left corner.
TEST_F(Labels, WithoutACameraTheLabelStaysWhereItsAnchorsPutIt) {
    world.frame(1.0f / 60.0f);
    EXPECT_FALSE(label->hasScreenPoint());
    expectRect(label->getComponent<RectTransform>()->screenRect(), {-50, -25}, {50, 25});
}

// A car straight ahead lands on the middle of the screen, (270,480). Screen y grows upwards, like
// world y.
TEST_F(Labels, FollowsTheTargetThroughTheMainCamera) {
    GameObject& cam = world.create("Main Camera");
    cam.addComponent<Camera>();  // at the origin looking along +z
    car->transform().setPosition({0, 0, 10});
    world.frame(1.0f / 60.0f);
    ASSERT_TRUE(label->hasScreenPoint());
    EXPECT_NEAR(label->screenPoint().x, 270, 1e-2f);
    EXPECT_NEAR(label->screenPoint().y, 480, 1e-2f);
    expectRect(label->getComponent<RectTransform>()->screenRect(), {220, 455}, {320, 505});

    // To the right and up on screen; the offset lifts it further.
    car->transform().setPosition({2, 1, 10});
    world.frame(1.0f / 60.0f);
    const Vec2 moved = label->screenPoint();
    EXPECT_GT(moved.x, 270);
    EXPECT_GT(moved.y, 480);
    label->offset = {0, 1, 0};
    world.frame(1.0f / 60.0f);
    // The offset is applied in world space before projecting. Lifting it changes neither the depth
    // nor the sideways position, so x must not move.
    EXPECT_NEAR(label->screenPoint().x, moved.x, 1e-3f);
    EXPECT_GT(label->screenPoint().y, moved.y);

    // Behind the camera it is not drawn (and not a press target).
    car->transform().setPosition({0, 0, -10});
    world.frame(1.0f / 60.0f);
    EXPECT_FALSE(label->visible());
    bool listed = false;
    // The element list is searched as well as the flag, because hiding has to take the label out
    // of what the UI system works with.
    for (const auto& e : world.system<UiSystem>().elements()) listed |= e.object == &label->gameObject();
    EXPECT_FALSE(listed);
}

// The car's own position decides, not the label's. At 60 degrees and depth 10 the view reaches 10
// * tan 30 = 5.77 up and down. A car at -7 is outside, so its label stays hidden though the offset
// lifts it to 1. A car at 5.5 is inside, so its label counts as drawn though its point is at 8.5.
TEST_F(Labels, ATargetOutsideTheViewHasNoLabelOnScreen) {
    GameObject& cam = world.create("Main Camera");
    cam.addComponent<Camera>();  // at the origin looking along +z, 60 degrees high
    struct Case {
        const char* name;
        Vec3 car;
        Vec3 offset;
        bool drawn;
    };
    const Case cases[] = {
        {"ahead", {0, 0, 10}, {0, 0, 0}, true},
        {"far to the right", {40, 0, 10}, {0, 0, 0}, false},
        {"far below", {0, -30, 10}, {0, 0, 0}, false},
        {"below the view with its label lifted into it", {0, -7, 10}, {0, 8, 0}, false},
        {"at the top edge with its label above it", {0, 5.5f, 10}, {0, 3, 0}, true},
    };
    // One label goes through the cases in order, so the last one also shows that a hidden label
    // comes back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        car->transform().setPosition(c.car);
        label->offset = c.offset;
        world.frame(1.0f / 60.0f);
        EXPECT_EQ(label->visible(), c.drawn);
        bool listed = false;
        for (const auto& e : world.system<UiSystem>().elements()) listed |= e.object == &label->gameObject();
        EXPECT_EQ(listed, c.drawn);
    }
}

// Works without a camera in the world. The matrix sets w to 10, so the car at (5,-5) comes to
// (0.5,-0.5) after the divide. Mapping -1..1 onto the screen gives 0.75 of the width and 0.25 of
// the height.
TEST_F(Labels, AViewProjectionSourceReplacesTheCamera) {
    // Orthographic-like: clip = world / 10.
    setViewProjectionSource([](Mat4& vp) {
        vp = Mat4::identity();
        vp.at(3, 3) = 10;
        return true;
    });
    car->transform().setPosition({5, -5, 0});
    world.frame(1.0f / 60.0f);
    EXPECT_NEAR(label->screenPoint().x, 0.75f * 540, 1e-3f);
    EXPECT_NEAR(label->screenPoint().y, 0.25f * 960, 1e-3f);
    // A missing target leaves the last point in place.
    world.destroy(*car);
    world.frame(1.0f / 60.0f);
    world.frame(1.0f / 60.0f);
    EXPECT_NEAR(label->screenPoint().x, 0.75f * 540, 1e-3f);
}

// The score labels' rule on a small fixture: a camera over a target, a pause control in a
// corner, a mesh marker over the target.
TEST_F(Labels, StaysInsideTheScreenAndClearOfWhatItAvoids) {
    GameObject& cam = world.create("Main Camera");
    cam.addComponent<Camera>();  // at the origin looking along +z
    label->screenMargin = 10;
    GameObject& pause = uiObject(world, "Pause", canvas, {1, 1}, {1, 1}, {1, 1}, {110, 110}, {-30, -30});
    label->avoid.add(pause.ref());
    GameObject& marker = world.create("Marker");
    auto& mesh = marker.addComponent<MeshRenderer>();
    mesh.size = {1, 1, 1};
    label->avoid.add(marker.ref());
    marker.setActive(false);
    auto labelRect = [&] { return label->getComponent<RectTransform>()->screenRect(); };
    auto overlaps = [](const Rect& a, const Rect& b) {
        return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
    };

    // Near the right edge (the pivot at x 519 of 540): the half that would stick out is
    // pushed back in, the margin kept (10 canvas units at the canvas scale 0.5: 5 px).
    car->transform().setPosition({3, 0, 10});
    world.frame(1.0f / 60.0f);
    ASSERT_TRUE(label->visible());
    EXPECT_NEAR(labelRect().max.x, 535, 1e-3f);

    // Where the pause control is (470..525 x 890..945): just below it, the shortest way out.
    car->transform().setPosition({3, 5.05f, 10});
    world.frame(1.0f / 60.0f);
    const Rect pauseRect = pause.getComponent<RectTransform>()->screenRect();
    EXPECT_FALSE(overlaps(labelRect(), pauseRect));
    EXPECT_NEAR(labelRect().max.y, pauseRect.min.y, 1e-3f);

    // A unit cube right where the label would be (its near face at z 9.5 spans 480 +- 43.76
    // px): the label moves just below its screen box; switched off, it no longer moves it.
    car->transform().setPosition({0, 0, 10});
    marker.transform().setPosition({0, 0, 10});
    marker.setActive(true);
    world.frame(1.0f / 60.0f);
    EXPECT_NEAR(labelRect().max.y, 480 - 0.5f / 9.5f / std::tan(kPi / 6) * 480, 1e-2f);
    EXPECT_NEAR(labelRect().min.x, 220, 1e-3f);
    marker.setActive(false);
    world.frame(1.0f / 60.0f);
    expectRect(labelRect(), {220, 455}, {320, 505});
}

TEST(UiTypes, FieldTablesNameEveryField) {
    registerUiTypes();
    struct Case {
        const char* type;
        const char* field;
        FieldKind kind;
    } cases[] = {
        {"Canvas", "referenceResolution", FieldKind::Vec2},
        {"RectTransform", "anchorMin", FieldKind::Vec2},
        {"RectTransform", "anchoredPosition", FieldKind::Vec2},
        {"Text", "text", FieldKind::String},
        {"Text", "fontSize", FieldKind::Int},
        {"Text", "color", FieldKind::Color},
        {"Text", "alignment", FieldKind::Enum},
        {"Image", "fillAmount", FieldKind::Float},
        {"Image", "fillMethod", FieldKind::Enum},
        {"Image", "sprite", FieldKind::String},
        {"Button", "onClick", FieldKind::List},
        {"VerticalLayoutGroup", "spacing", FieldKind::Float},
        {"HorizontalLayoutGroup", "childAlignment", FieldKind::Enum},
        {"WorldLabel", "target", FieldKind::Object},
        {"WorldLabel", "avoid", FieldKind::List},
        {"Text", "outlineWidth", FieldKind::Float},
        {"Joystick", "edgeColor", FieldKind::Color},
        {"Joystick", "kind", FieldKind::Enum},
        {"Joystick", "deadZone", FieldKind::Float},
    };
    for (const Case& c : cases) {
        const TypeInfo* t = TypeRegistry::instance().find(c.type);
        ASSERT_NE(t, nullptr) << c.type;
        const FieldInfo* f = t->field(c.field);
        ASSERT_NE(f, nullptr) << c.type << "." << c.field;
        EXPECT_EQ(f->kind, c.kind) << c.type << "." << c.field;
    }
    EXPECT_EQ(TypeRegistry::instance().find("Button")->field("onClick")->elementKind, FieldKind::Binding);
    EXPECT_EQ(TypeRegistry::instance().find("Joystick")->field("kind")->enumNames,
              (std::vector<std::string>{"Fixed", "Floating", "Variable"}));
    EXPECT_EQ(TypeRegistry::instance().find("Image")->field("fillMethod")->enumNames,
              (std::vector<std::string>{"None", "Horizontal", "Vertical", "Radial360"}));
}

// Values past either end stop at the limit, -0.2 at 0 and 1.7 at 1, and the limits themselves pass
// unchanged.
TEST(UiTypes, FillAmountWritesAreLimitedToZeroToOne) {
    World w;
    Image& img = w.create("Bar").addComponent<Image>();
    const float cases[][2] = {{0.5f, 0.5f}, {-0.2f, 0}, {1.7f, 1}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        img.setFillAmount(c[0]);
        EXPECT_FLOAT_EQ(img.fillAmount, c[1]) << c[0];
    }
}
