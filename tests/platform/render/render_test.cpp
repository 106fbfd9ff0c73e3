#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/app/hooks.h"
#include "platform/core/input.h"
#include "platform/core/world.h"
#include "platform/render/gpu.h"
#include "platform/render/render.h"
#include "platform/render/window.h"

using namespace convoy;

namespace {

// Counts how often the renderer reports its object as seen. A count, not a flag, lets the tests
// tell one notice from a repeated one.
struct VisibilityProbe : Component {
    int calls = 0;
    void onBecameVisible() override { ++calls; }
};

// Stands in for the animation library's blend-shape component: the renderer reads it by
// its type name and its `weight` and `fullScale` fields.
struct BlendShape : Component {
    // A percentage: 0 leaves the mesh as it is, 100 applies fullScale completely, and values
    // between blend linearly from a scale of 1.
    float weight = 0;
    Vec3 fullScale{1.25f, 0.5f, 1.25f};
    static void describe(TypeBuilder<BlendShape>& t) {
        t.name("BlendShape").field("weight", &BlendShape::weight).field("fullScale", &BlendShape::fullScale);
    }
};

class RenderTest : public ::testing::Test {
protected:
    // Input is a process-wide singleton, so state left by an earlier test is cleared first. The
    // ASSERT in SetUp is fatal, which means the test body does not run at all if a context is
    // present.
    void SetUp() override {
        Input::instance().reset();
        ASSERT_FALSE(gpu::gpuAvailable()) << "these tests run without a GPU context";
    }

    // A camera at the origin looking along +z (forward).
    static Camera& camera(World& w) {
        GameObject& o = w.create("Main Camera");
        auto& c = o.addComponent<Camera>();
        c.fieldOfView = 60;
        c.nearClip = 0.3f;
        c.farClip = 100;
        return c;
    }

    // The size goes into the MeshRenderer and not the transform's scale, so pos is the box's
    // centre and the box reaches half of size to each side of it.
    static GameObject& box(World& w, Vec3 pos, Vec3 size = {1, 1, 1}) {
        GameObject& o = w.create("Box");
        o.transform().setPosition(pos);
        o.addComponent<MeshRenderer>().size = size;
        return o;
    }
};

// --- visibility -------------------------------------------------------------------------------

TEST_F(RenderTest, ObjectEnteringTheMainCameraViewIsToldOnceWithoutAWindow) {
    World w;
    camera(w);
    GameObject& o = box(w, {0, 0, -20});  // behind the camera
    auto& probe = o.addComponent<VisibilityProbe>();
    w.frame(0.02f);
    w.frame(0.02f);
    EXPECT_EQ(probe.calls, 0);

    // The object crosses from behind the camera into view between two frames. The notice arrives
    // with the next frame, and a further frame in view must not add another.
    o.transform().setPosition({0, 0, 20});
    w.frame(0.02f);
    EXPECT_EQ(probe.calls, 1);
    w.frame(0.02f);
    EXPECT_EQ(probe.calls, 1);

    // Leaving and coming back does not tell it again.
    o.transform().setPosition({0, 0, -20});
    w.frame(0.02f);
    o.transform().setPosition({0, 0, 20});
    w.frame(0.02f);
    EXPECT_EQ(probe.calls, 1);
}

// Runs one box per case against the frustum. At a distance of 20 the half height is 20 * tan(30°),
// about 11.5, and the half width 11.5 * 540 / 960, about 6.5. A centre at x = 6.2 is therefore
// inside and y = 14 outside. The box at x = 8 with width 4 starts at x = 6, so it counts as
// visible although its centre does not.
TEST_F(RenderTest, VisibilityFollowsTheFrustumEdges) {
    struct Case {
        const char* what;
        Vec3 position;
        Vec3 size;
        bool visible;
    };
    // Portrait 540x960 with a vertical field of 60 degrees: at 20 m the view is about 11.5 m
    // high and 6.5 m wide.
    const Case cases[] = {
        {"straight ahead", {0, 0, 20}, {1, 1, 1}, true},
        {"behind", {0, 0, -5}, {1, 1, 1}, false},
        {"beyond the far plane", {0, 0, 150}, {1, 1, 1}, false},
        {"far to the right", {20, 0, 20}, {1, 1, 1}, false},
        {"just inside the right edge", {6.2f, 0, 20}, {1, 1, 1}, true},
        {"above the top edge", {0, 14, 20}, {1, 1, 1}, false},
        {"centre outside, edge inside", {8.0f, 0, 20}, {4, 1, 1}, true},
        {"before the near plane", {0, 0, 0.1f}, {0.05f, 0.05f, 0.05f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh World per case leaves one camera and one box in it, so a notice can come from
        // this case alone.
        World w;
        camera(w);
        auto& probe = box(w, c.position, c.size).addComponent<VisibilityProbe>();
        w.frame(0.02f);
        EXPECT_EQ(probe.calls, c.visible ? 1 : 0);
    }
}

// Three boxes separate the conditions: one lies in front of the secondary camera, one in front of
// the main camera but inactive, one in front of the main camera and active. The last two share a
// position, so the active state is all that tells them apart.
TEST_F(RenderTest, OnlyActiveRenderersOfTheMainCameraCount) {
    World w;
    Camera& side = camera(w);
    side.isMain = false;
    side.transform().setEulerAngles({0, 90, 0});  // looks along +x
    Camera& main = camera(w);
    main.transform().setEulerAngles({0, 180, 0});  // looks along -z

    auto& seenBySideOnly = box(w, {20, 0, 0}).addComponent<VisibilityProbe>();
    GameObject& hidden = box(w, {0, 0, -20});
    hidden.setActive(false);
    auto& hiddenProbe = hidden.addComponent<VisibilityProbe>();
    auto& inMain = box(w, {0, 0, -20}).addComponent<VisibilityProbe>();
    w.frame(0.02f);
    EXPECT_EQ(seenBySideOnly.calls, 0);
    EXPECT_EQ(hiddenProbe.calls, 0);
    EXPECT_EQ(inMain.calls, 1);
    EXPECT_EQ(mainCamera(w), &main);

    // Being switched on while already in view counts as entering it, so the notice comes at the
    // next frame without any movement.
    hidden.setActive(true);
    w.frame(0.02f);
    EXPECT_EQ(hiddenProbe.calls, 1);
}

TEST_F(RenderTest, ManyRenderersOutOfViewAreEachToldOnTheirOwnFirstFrameInView) {
    World w;
    Camera& cam = camera(w);
    // A row of boxes behind the camera, a few in view from the start.
    std::vector<GameObject*> boxes;
    std::vector<Ref<VisibilityProbe>> probes;
    for (int i = 0; i < 40; ++i) {
        const bool ahead = i % 10 == 3;
        boxes.push_back(&box(w, {float(i % 5) - 2.0f, 0, ahead ? 20.0f : -20.0f - float(i)}));
        probes.push_back(&boxes.back()->addComponent<VisibilityProbe>());
    }
    auto calls = [&] {
        std::vector<int> out;
        for (const Ref<VisibilityProbe>& p : probes) out.push_back(p ? p->calls : -1);
        return out;
    };
    std::vector<int> expected(40, 0);
    for (int i = 3; i < 40; i += 10) expected[size_t(i)] = 1;
    w.frame(0.02f);
    EXPECT_EQ(calls(), expected);
    for (int f = 0; f < 5; ++f) w.frame(0.02f);
    EXPECT_EQ(calls(), expected);

    // Some move into view one frame each, one goes while unseen, one more comes unseen.
    w.destroy(*boxes[7]);
    w.frame(0.02f);
    expected[7] = -1;
    GameObject& late = box(w, {0, 0, -30});
    auto& lateProbe = late.addComponent<VisibilityProbe>();
    for (int i : {12, 0, 39}) {
        boxes[size_t(i)]->transform().setPosition({0, 0, 20});
        w.frame(0.02f);
        expected[size_t(i)] = 1;
        EXPECT_EQ(calls(), expected) << "box " << i;
    }
    EXPECT_EQ(lateProbe.calls, 0);
    // The camera turns round: everything behind it is reported at once, and only once.
    cam.transform().setEulerAngles({0, 180, 0});
    w.frame(0.02f);
    w.frame(0.02f);
    EXPECT_EQ(lateProbe.calls, 1);
    std::vector<int> all(40, 1);
    all[7] = -1;
    EXPECT_EQ(calls(), all);
}

// Tests the bounds check alone, with a 60 degree square view from 1 to 50 along +z. In the wide
// box every corner is outside, four off the left and four off the right, yet its middle crosses
// the view. A rule that asked for a corner inside would drop it; a box may be rejected when all
// its corners lie beyond the same plane.
TEST_F(RenderTest, FrustumTestOnBoundsMatchesTheCornerRule) {
    const Mat4 vp = Mat4::perspective(60, 1, 1, 50) * Mat4::lookAt({0, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(boundsInView(vp, {{-1, -1, 9}, {1, 1, 11}}));
    EXPECT_FALSE(boundsInView(vp, {{-1, -1, -11}, {1, 1, -9}}));
    EXPECT_TRUE(boundsInView(vp, {{-100, -1, 9}, {100, 1, 11}}));  // straddles the view
    EXPECT_FALSE(boundsInView(vp, {{-1, -1, 60}, {1, 1, 70}}));
}

// --- meshes -------------------------------------------------------------------------------------

TEST_F(RenderTest, EveryPrimitiveIsAClosedTriangleListInsideTheUnitCube) {
    // Kinds are walked by casting 0 to kPrimitiveKindCount - 1, so a newly added kind is covered
    // as long as the enumerators stay contiguous from zero.
    for (int k = 0; k < kPrimitiveKindCount; ++k) {
        SCOPED_TRACE(primitiveKindNames()[static_cast<size_t>(k)]);
        const MeshData m = buildPrimitive(static_cast<PrimitiveKind>(k));
        ASSERT_FALSE(m.indices.empty());
        EXPECT_EQ(m.indices.size() % 3, 0u);
        const size_t vertices = m.positions.size() / 3;
        // The range starts inside out, so the first vertex replaces both ends on every axis.
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        // Positions are a flat x, y, z list, so i % 3 picks the axis: entry 7 is the y of vertex
        // 2.
        for (size_t i = 0; i < m.positions.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], m.positions[i]);
            hi[i % 3] = std::max(hi[i % 3], m.positions[i]);
        }
        for (uint32_t i : m.indices) EXPECT_LT(i, vertices);
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(lo[a], -0.5f - 1e-5f);
            EXPECT_LE(hi[a], 0.5f + 1e-5f);
        }
        // Each kind reaches the cube's faces across x and z; all but the plane also in y.
        EXPECT_NEAR(hi[0] - lo[0], 1.0f, 0.02f);
        // A round rim made of straight segments spans the full width along an axis just when
        // vertices fall on both of its ends, so x and z get a looser tolerance than y.
        EXPECT_NEAR(hi[2] - lo[2], 1.0f, 0.05f);
        EXPECT_NEAR(hi[1] - lo[1], static_cast<PrimitiveKind>(k) == PrimitiveKind::Plane ? 0.0f : 1.0f, 1e-4f);
    }
}

// Faces turned away from the eye are left out when drawing: every triangle of the (convex)
// primitives must wind about a normal pointing away from the middle, the plane's upwards.
TEST_F(RenderTest, EveryPrimitiveTriangleWindsAboutItsOutwardNormal) {
    for (int k = 0; k < kPrimitiveKindCount; ++k) {
        SCOPED_TRACE(primitiveKindNames()[static_cast<size_t>(k)]);
        const MeshData m = buildPrimitive(static_cast<PrimitiveKind>(k));
        auto at = [&](uint32_t i) { return Vec3{m.positions[i * 3], m.positions[i * 3 + 1], m.positions[i * 3 + 2]}; };
        int faces = 0;
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const Vec3 a = at(m.indices[t]), b = at(m.indices[t + 1]), c = at(m.indices[t + 2]);
            const Vec3 n = cross(b - a, c - a);
            if (n.length() < 1e-6f) continue;  // a pole's sliver
            ++faces;
            const Vec3 middle = (a + b + c) * (1.0f / 3.0f);
            if (static_cast<PrimitiveKind>(k) == PrimitiveKind::Plane) EXPECT_GT(n.y, 0.0f) << "triangle " << t / 3;
            else EXPECT_GT(dot(n, middle), 0.0f) << "triangle " << t / 3;
        }
        EXPECT_GT(faces, 0);
    }
}

// Checks the order in which the sizes combine: mesh size, then the blend shape's squash in the
// mesh's own axes, then rotation, then the parent's scale.
TEST_F(RenderTest, WorldBoundsFollowSizeRotationParentScaleAndSquash) {
    World w;
    GameObject& parent = w.create("Parent");
    parent.transform().setLocalScale({2, 2, 2});
    parent.transform().setPosition({10, 0, 0});
    GameObject& o = w.create("Mesh", &parent);
    o.transform().setLocalEulerAngles({0, 90, 0});
    auto& m = o.addComponent<MeshRenderer>();
    m.size = {1, 2, 4};

    Bounds b = m.worldBounds();
    // Turned a quarter about up: the 4 m length lies along x; the parent doubles everything.
    EXPECT_TRUE(approxEqual(b.center(), {10, 0, 0}, 1e-4f));
    // Extents are half sizes. The length of 4 gives 2, doubled by the parent to 4, and the quarter
    // turn moves it from z to x; the width of 1 ends up along z as 1.
    EXPECT_TRUE(approxEqual(b.extents(), {4, 2, 1}, 1e-4f));

    auto& shape = o.addComponent<BlendShape>();
    shape.weight = 100;
    b = m.worldBounds();
    // The squash acts before the turn: the 1.25 for the mesh's z shows up in world x as 5, the 0.5
    // for y halves 2 to 1, and the 1.25 for the mesh's x lands in world z.
    EXPECT_TRUE(approxEqual(b.extents(), {4 * 1.25f, 1, 1.25f}, 1e-4f));
    // Halfway between 1 and 0.5 is 0.75, so the y extent becomes 1.5.
    shape.weight = 50;
    EXPECT_NEAR(m.worldBounds().extents().y, 2 * 0.75f, 1e-4f);
    shape.fullScale = {1, 0.2f, 1};
    shape.weight = 100;
    EXPECT_NEAR(m.worldBounds().extents().y, 2 * 0.2f, 1e-4f);
    // A disabled shape must be ignored even though its weight is still 100, so the height returns
    // to the unsquashed 2.
    shape.setEnabled(false);
    EXPECT_NEAR(m.worldBounds().extents().y, 2.0f, 1e-4f);

    m.kind = PrimitiveKind::Plane;
    shape.weight = 0;
    EXPECT_NEAR(m.worldBounds().extents().y, 0.0f, 1e-5f);
}

// --- particles ------------------------------------------------------------------------------------

ParticleSystem& particles(World& w, bool playOnAwake = false) {
    // Fields set before the object wakes, as scene data would be.
    GameObject& o = w.create("Sparks");
    // The object sleeps while its fields are set, because waking is when playOnAwake takes effect.
    // Set on an active object, the fields would come too late to hold back or start the system.
    o.setActive(false);
    auto& p = o.addComponent<ParticleSystem>();
    p.playOnAwake = playOnAwake;
    // With no rate and no burst the system makes nothing by itself, so each test's counts come
    // from what that test asks for.
    p.rate = 0;
    p.burst = 0;
    o.setActive(true);
    return p;
}

TEST_F(RenderTest, EmitAddsParticlesWithTheGivenSizeAndColourEvenWhenStopped) {
    World w;
    auto& p = particles(w);
    EXPECT_FALSE(p.isPlaying());
    p.emit(5, 0.7f, Color{0.1f, 0.2f, 0.3f, 1});
    ASSERT_EQ(p.particleCount(), 5);
    for (const Particle& q : p.particles()) {
        EXPECT_FLOAT_EQ(q.size, 0.7f);
        EXPECT_EQ(q.color, (Color{0.1f, 0.2f, 0.3f, 1}));
    }
    // Without a size the particle takes startSize. New particles go to the end of the list, so
    // back() is one of these three and not one of the first five.
    p.emit(3);
    EXPECT_EQ(p.particleCount(), 8);
    EXPECT_FLOAT_EQ(p.particles().back().size, p.startSize);
}

TEST_F(RenderTest, ParticlesDieAtTheEndOfTheirLifetime) {
    World w;
    auto& p = particles(w);
    p.startLifetime = 0.5f;
    p.emit(10);
    for (int i = 0; i < 10; ++i) w.frame(0.02f);  // 0.2 s
    EXPECT_EQ(p.particleCount(), 10);
    for (int i = 0; i < 20; ++i) w.frame(0.02f);  // 0.6 s: past every lifetime
    EXPECT_EQ(p.particleCount(), 0);
}

// The renderer keeps its list of live effects between frames: switching a system's object or the
// system itself off and on, adding one, or destroying one is seen at the next frame.
TEST_F(RenderTest, EffectsSwitchedOffAddedOrDestroyedAreSeenAtTheNextFrame) {
    World w;
    auto& first = particles(w);
    first.startLifetime = 0.5f;
    first.emit(5);
    w.frame(0.02f);
    // An inactive object's particles are frozen and not dropped: 30 frames are 0.6 s, longer than
    // the 0.5 s lifetime, yet all five remain. Disabling just the component must have the same
    // effect.
    first.gameObject().setActive(false);
    for (int i = 0; i < 30; ++i) w.frame(0.02f);  // past every lifetime, but not running
    EXPECT_EQ(first.particleCount(), 5);
    first.gameObject().setActive(true);
    first.setEnabled(false);
    for (int i = 0; i < 30; ++i) w.frame(0.02f);
    EXPECT_EQ(first.particleCount(), 5);
    // Ageing resumes where it stopped. The five had lived 0.02 s, so another 0.6 s takes them past
    // their lifetime.
    first.setEnabled(true);
    for (int i = 0; i < 30; ++i) w.frame(0.02f);
    EXPECT_EQ(first.particleCount(), 0);

    auto& second = particles(w);  // added while the list stands
    second.startLifetime = 0.1f;
    second.emit(3);
    for (int i = 0; i < 10; ++i) w.frame(0.02f);
    EXPECT_EQ(second.particleCount(), 0);
    // From here on `first` refers to a destroyed component and must not be used; the frames that
    // follow make the renderer walk its list without it.
    w.destroy(first.gameObject());
    for (int i = 0; i < 3; ++i) w.frame(0.02f);  // nothing is left to read the destroyed one
    EXPECT_EQ(second.particleCount(), 0);
}

TEST_F(RenderTest, PlayingEmitsTheBurstThenAtTheRateUntilStopped) {
    World w;
    auto& p = particles(w);
    p.burst = 20;
    p.rate = 50;
    // Long enough that no particle dies during the 1.2 s of this test, so the counts show emission
    // alone.
    p.startLifetime = 10;
    // The burst comes out inside play() itself, so the 20 are there before any frame has run. The
    // following second adds 50 at the rate, with one either way for rounding in the summed frame
    // times.
    p.play();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_EQ(p.particleCount(), 20);
    for (int i = 0; i < 50; ++i) w.frame(0.02f);  // 1 s at 50 per second
    EXPECT_NEAR(p.particleCount(), 70, 1);
    p.stop();
    EXPECT_FALSE(p.isPlaying());
    const int before = p.particleCount();
    for (int i = 0; i < 10; ++i) w.frame(0.02f);
    EXPECT_EQ(p.particleCount(), before);  // no new ones, the old ones live on
}

// A system that does not loop has two ends: emission stops after `duration`, here 0.2 s at 50 per
// second or about 10 particles, but it still counts as playing until those have died. The last is
// born by 0.2 s and lives 0.3 s, so at 0.6 s both are over.
TEST_F(RenderTest, ANonLoopingSystemStopsPlayingWhenItsLastParticleDies) {
    World w;
    auto& p = particles(w);
    p.looping = false;
    p.duration = 0.2f;
    p.rate = 50;
    p.startLifetime = 0.3f;
    p.play();
    for (int i = 0; i < 10; ++i) w.frame(0.02f);  // the emission window is over
    EXPECT_NEAR(p.particleCount(), 10, 1);
    EXPECT_TRUE(p.isPlaying());
    for (int i = 0; i < 20; ++i) w.frame(0.02f);
    EXPECT_EQ(p.particleCount(), 0);
    EXPECT_FALSE(p.isPlaying());
}

TEST_F(RenderTest, ParticlesReadOnlyNowAndThenHoldTheNumbersOfParticlesReadEveryFrame) {
    // Two systems alike (same name, so same random draws) on objects moved alike: one read
    // every frame, the other only at the checks, through frames of changing length, a change
    // of gravity, hand emission, a stop and a restart and a last non-looping run.
    World w;
    auto make = [&w] {
        GameObject& o = w.create("Sparks");
        o.setActive(false);
        auto& p = o.addComponent<ParticleSystem>();
        p.playOnAwake = true;
        p.rate = 6;
        p.startLifetime = 0.9f;
        p.startSpeed = 2;
        o.setActive(true);
        return &p;
    };
    ParticleSystem* watched = make();
    ParticleSystem* left = make();
    int frames = 0;
    auto step = [&](float dt) {
        const float t = float(++frames) * 0.1f;
        for (ParticleSystem* p : {watched, left})
            p->transform().setPositionAndRotation({std::sin(t) * 3, 0.5f, t}, Quat::fromEuler({0, t * 40, 0}));
        w.frame(dt);
        (void)watched->particles();
    };
    auto same = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<Particle>& a = watched->particles();
        const std::vector<Particle>& b = left->particles();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(std::memcmp(&a[i].position, &b[i].position, sizeof(Vec3)), 0) << i;
            EXPECT_EQ(std::memcmp(&a[i].velocity, &b[i].velocity, sizeof(Vec3)), 0) << i;
            EXPECT_EQ(std::memcmp(&a[i].age, &b[i].age, sizeof(float)), 0) << i;
            EXPECT_EQ(a[i].lifetime, b[i].lifetime);
        }
        EXPECT_EQ(watched->isPlaying(), left->isPlaying());
    };
    for (int i = 0; i < 40; ++i) step(0.02f);
    same("steady frames");
    for (int i = 0; i < 30; ++i) step(i % 3 == 0 ? 1.0f / 60.0f : 0.02f);
    same("frames of two lengths");
    for (int i = 0; i < 5; ++i) step(0.02f);  // steps pending under the old gravity
    for (ParticleSystem* p : {watched, left}) p->gravity = 0.3f;
    for (int i = 0; i < 25; ++i) step(0.02f);
    same("after gravity changed");
    for (int i = 0; i < 12; ++i) {
        step(0.02f);
        if (i % 4 == 1)
            for (ParticleSystem* p : {watched, left}) p->emit(2, 0.5f, Color{1, 0, 0, 1});
    }
    same("after emitting by hand");
    for (ParticleSystem* p : {watched, left}) p->stop();
    for (int i = 0; i < 20; ++i) step(0.02f);
    same("stopped");
    for (ParticleSystem* p : {watched, left}) {
        p->looping = false;
        p->duration = 0.3f;
        p->play();
    }
    for (int i = 0; i < 60; ++i) step(0.02f);
    same("a non-looping run played out");
    EXPECT_FALSE(left->isPlaying());
    EXPECT_EQ(left->particleCount(), 0);
    EXPECT_GT(frames, 180);
}

TEST_F(RenderTest, ParticlesAreCappedAndFallUnderGravity) {
    World w;
    auto& p = particles(w);
    p.maxParticles = 8;
    p.startLifetime = 5;
    // No spread and no start speed leave gravity as the sole cause of motion. After 50 frames, or
    // 1 s, the speed is 9.81 downwards and the fall about 4.9, so the bound of -4 leaves room for
    // the step-by-step integration.
    p.spread = 0;
    p.startSpeed = 0;
    p.gravity = 1;
    p.emit(20);
    EXPECT_EQ(p.particleCount(), 8);
    for (int i = 0; i < 50; ++i) w.frame(0.02f);
    for (const Particle& q : p.particles()) {
        EXPECT_NEAR(q.velocity.y, -9.81f, 0.05f);
        EXPECT_LT(q.position.y, -4.0f);
    }
}

// A played-out trail that waits, stopped and empty, for any number of frames starts again
// exactly as one that never waited: the wait takes nothing from its random source and
// leaves its emission clock alone.
TEST_F(RenderTest, AStoppedEmptySystemStartsAgainAsIfItHadNeverWaited) {
    // Plays, stops, waits and plays again in a world of its own. The lambda's return type is
    // deduced by value, so the particles are copied out before that World is destroyed.
    auto restarted = [](int idleFrames) {
        World w;
        auto& p = particles(w);
        p.burst = 3;
        p.rate = 25;
        p.startLifetime = 0.2f;
        p.play();
        for (int i = 0; i < 10; ++i) w.frame(0.02f);
        EXPECT_GT(p.particleCount(), 3);
        p.stop();
        // Fifteen frames are 0.3 s, enough to outlive the 0.2 s lifetimes, so the system is
        // already empty before the extra idle frames begin.
        for (int i = 0; i < 15 + idleFrames; ++i) w.frame(0.02f);
        EXPECT_EQ(p.particleCount(), 0);
        EXPECT_FALSE(p.isPlaying());
        p.play();
        EXPECT_EQ(p.particleCount(), 3);  // the burst again
        for (int i = 0; i < 5; ++i) w.frame(0.02f);
        return p.particles();
    };
    const std::vector<Particle> once = restarted(0);
    const std::vector<Particle> later = restarted(200);
    // Five frames at 25 per second make 2.5, of which two are whole particles; the half stays in
    // the emission clock.
    ASSERT_EQ(once.size(), 3u + 2u);  // the burst and 0.1 s at 25 per second
    ASSERT_EQ(later.size(), once.size());
    for (size_t i = 0; i < once.size(); ++i) {
        // Exact equality is intended. A single random number drawn while idle would shift every
        // later draw, and with it these values.
        EXPECT_EQ(later[i].position, once[i].position) << i;
        EXPECT_EQ(later[i].velocity, once[i].velocity) << i;
        EXPECT_EQ(later[i].age, once[i].age) << i;
        EXPECT_EQ(later[i].lifetime, once[i].lifetime) << i;
    }
}

// Playing with nothing alive yet still emits at the rate, and a stopped system still ages
// the particles it was given by hand.
TEST_F(RenderTest, EmptyButPlayingEmitsAndStoppedButPopulatedAges) {
    World w;
    auto& playing = particles(w);
    // At 50 per second a frame of 0.02 s is worth exactly one particle, so skipping this empty
    // system for one frame would show at once.
    playing.rate = 50;
    playing.play();
    ASSERT_EQ(playing.particleCount(), 0);
    w.frame(0.02f);
    EXPECT_EQ(playing.particleCount(), 1);

    auto& stopped = particles(w);
    stopped.startLifetime = 10;
    stopped.emit(1);
    const float before = stopped.particles()[0].age;
    w.frame(0.02f);
    ASSERT_EQ(stopped.particleCount(), 1);
    EXPECT_FLOAT_EQ(stopped.particles()[0].age, before + 0.02f);
}

// A stopped system that ran empty some frames ago still ages and ends what is emitted into it
// by hand, as often as that happens, and emits again when played without a burst.
TEST_F(RenderTest, AStoppedSystemThatRanEmptyAgesWhatIsEmittedLaterAndPlaysAgain) {
    World w;
    auto& p = particles(w);
    p.startLifetime = 0.1f;
    // Each round first lets the system sit empty for ten frames, then fills it by hand. If emit()
    // did not bring an idle system back into the update, the age would stay at 0 after the next
    // frame. The five further frames bring it to 0.12 s, past the 0.1 s lifetime.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 10; ++i) w.frame(0.02f);
        ASSERT_EQ(p.particleCount(), 0);
        p.emit(2);
        w.frame(0.02f);
        ASSERT_EQ(p.particleCount(), 2);
        EXPECT_FLOAT_EQ(p.particles()[0].age, 0.02f);
        for (int i = 0; i < 5; ++i) w.frame(0.02f);
        EXPECT_EQ(p.particleCount(), 0);
    }
    // Idle once more, but now woken by play() with no burst: nothing is alive at that moment, so
    // being set to play must be enough to resume updates.
    for (int i = 0; i < 10; ++i) w.frame(0.02f);
    p.rate = 50;
    p.play();
    ASSERT_EQ(p.particleCount(), 0);
    w.frame(0.02f);
    EXPECT_EQ(p.particleCount(), 1);
}

TEST_F(RenderTest, PlayOnAwakeAndTheControlHooks) {
    World w;
    auto& p = particles(w, true);
    EXPECT_TRUE(p.isPlaying());
    const TypeInfo& t = typeInfoOf<ParticleSystem>();
    ASSERT_NE(t.method("Stop"), nullptr);
    // Calls the hook by its registered name through the type information, with an empty argument,
    // and must have the same effect as calling stop() directly.
    t.method("Stop")->call(p, Arg{});
    EXPECT_FALSE(p.isPlaying());
    t.method("Play")->call(p, Arg{});
    EXPECT_TRUE(p.isPlaying());
}

// --- trails -----------------------------------------------------------------------------------------

TEST_F(RenderTest, TrailKeepsRecentPositionsOldestFirstAndForgetsOldOnes) {
    World w;
    GameObject& o = w.create("Car");
    auto& t = o.addComponent<TrailRenderer>();
    t.time = 0.1f;  // five frames of 0.02 s
    t.minVertexDistance = 0.2f;
    for (int i = 0; i < 4; ++i) {
        o.transform().setPosition({static_cast<float>(i), 0, 0});
        w.frame(0.02f);
    }
    ASSERT_EQ(t.points().size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t.points()[i].position.x, static_cast<float>(i));

    // Standing still adds nothing; moving less than the minimum distance adds nothing.
    w.frame(0.02f);
    o.transform().setPosition({3.1f, 0, 0});
    w.frame(0.02f);
    // An upper bound and not an exact count, because the earliest points reach their 0.1 s at
    // about this time. The newest must still be at x = 3: the move to 3.1 is shorter than 0.2.
    EXPECT_LE(t.points().size(), 4u);
    EXPECT_FLOAT_EQ(t.points().back().position.x, 3.0f);

    // Points older than `time` go.
    for (int i = 0; i < 10; ++i) w.frame(0.02f);
    // One point is allowed, since the trail may mark the resting place anew after the old points
    // have gone.
    EXPECT_TRUE(t.points().size() <= 1u);
}

TEST_F(RenderTest, TrailRecordsNothingWhileNotEmitting) {
    World w;
    GameObject& o = w.create("Car");
    auto& t = o.addComponent<TrailRenderer>();
    t.emitting = false;
    for (int i = 0; i < 5; ++i) {
        o.transform().setPosition({static_cast<float>(i), 0, 0});
        w.frame(0.02f);
    }
    EXPECT_TRUE(t.points().empty());
    // Switching on starts a new trail at the current place: a single point at x = 9, with nothing
    // from the path driven while it was off.
    t.emitting = true;
    o.transform().setPosition({9, 0, 0});
    w.frame(0.02f);
    ASSERT_EQ(t.points().size(), 1u);
    EXPECT_FLOAT_EQ(t.points()[0].position.x, 9.0f);
}

// A headless run that writes no picture draws nothing: the trails keep no points there, while
// the particles (whose playing the game reads) play out as in any run.
TEST_F(RenderTest, ARunThatDrawsNoFramesKeepsNoTrailPointsButPlaysItsParticlesOut) {
    struct RestoreRunInfo {
        ~RestoreRunInfo() { app::detail::setRunInfo({}); }
    } restore;
    for (const bool drawn : {true, false}) {
        app::RunInfo info;
        info.framesDrawn = drawn;
        app::detail::setRunInfo(info);
        World w;
        GameObject& o = w.create("Car");
        auto& t = o.addComponent<TrailRenderer>();
        auto& p = particles(w);
        p.looping = false;
        p.duration = 0.1f;
        p.startLifetime = 0.05f;
        p.burst = 3;
        p.play();
        int framesPlaying = 0;
        for (int i = 0; i < 20; ++i) {
            o.transform().setPosition({static_cast<float>(i), 0, 0});
            w.frame(0.02f);
            framesPlaying += p.isPlaying();
        }
        EXPECT_EQ(t.points().size(), drawn ? 20u : 0u) << "drawn " << drawn;
        EXPECT_FALSE(p.isPlaying()) << "drawn " << drawn;
        EXPECT_EQ(framesPlaying, 5) << "drawn " << drawn;  // 0.1 s of emission, then its last ones die
    }
}

// --- follow camera -----------------------------------------------------------------------------------

TEST_F(RenderTest, FollowRigKeepsTheTargetInViewUntilSwitchedOff) {
    World w;
    GameObject& car = w.create("Car");
    Camera& cam = camera(w);
    auto& rig = cam.gameObject().addComponent<FollowCameraRig>();
    rig.target = car.ref();
    rig.offset = {0, 10, -10};
    rig.lookOffset = {0, 0, 0};
    rig.smoothing = 0.1f;
    // The first frame puts the camera straight at target plus offset, with no easing from where it
    // stood. From (0, 10, -10) towards the origin the view direction is (0, -1, 1), normalized.
    w.frame(0.02f);
    EXPECT_TRUE(approxEqual(cam.transform().position(), {0, 10, -10}, 1e-3f));
    EXPECT_TRUE(approxEqual(cam.transform().forward(), Vec3{0, -1, 1}.normalized(), 1e-3f));

    car.transform().setPosition({5, 0, 5});
    // 120 frames are 2.4 s, 24 times the smoothing time, so the camera has settled to within the
    // tolerance.
    for (int i = 0; i < 120; ++i) w.frame(0.02f);
    EXPECT_TRUE(approxEqual(cam.transform().position(), {5, 10, -5}, 0.05f));

    // Once disabled the rig must leave the camera where it is, even though its target is still set
    // and moves far away.
    rig.setEnabled(false);
    car.transform().setPosition({50, 0, 50});
    for (int i = 0; i < 30; ++i) w.frame(0.02f);
    EXPECT_TRUE(approxEqual(cam.transform().position(), {5, 10, -5}, 0.05f));
}

// --- registration -------------------------------------------------------------------------------------

TEST_F(RenderTest, RegisteredTypesExposeTheirDataFields) {
    registerRenderTypes();
    const std::vector<std::pair<const char*, std::vector<const char*>>> expected = {
        {"MeshRenderer", {"kind", "size", "color", "castShadows"}},
        {"Camera", {"fieldOfView", "near", "far", "isMain", "backgroundColor"}},
        {"DirectionalLight", {"color", "intensity", "shadows"}},
        {"RenderSettings", {"fog", "fogColor", "fogStart", "fogEnd", "ambient"}},
        {"FollowCameraRig", {"target", "offset", "smoothing", "lookAtTarget", "lookOffset"}},
        {"ParticleSystem",
         {"playOnAwake", "looping", "duration", "rate", "startLifetime", "startSpeed", "startSize", "startColor",
          "endColor", "gravity"}},
        {"TrailRenderer", {"emitting", "time", "width", "color"}},
    };
    for (const auto& [type, fields] : expected) {
        SCOPED_TRACE(type);
        const TypeInfo* info = TypeRegistry::instance().find(type);
        ASSERT_NE(info, nullptr);
        for (const char* f : fields) EXPECT_NE(info->field(f), nullptr) << f;
    }
    const FieldInfo* kind = TypeRegistry::instance().find("MeshRenderer")->field("kind");
    EXPECT_EQ(kind->enumNames, (std::vector<std::string>{"Box", "Cylinder", "Sphere", "Capsule", "Cone", "Plane"}));
}


}  // namespace

namespace {

// Window points count from the top left in window units, screen pixels from the bottom left in
// drawable units, so a point is scaled first and then flipped. On the high-DPI case y = 200
// becomes 200 * 1920 / 960 = 400, then 1920 - 400 = 1520. A window size of zero must not be
// divided by: the scale is then 1, and y = 20 gives 960 - 20 = 940.
TEST(RenderWindowInput, WindowPointsBecomeScreenPixelsFromTheBottomLeft) {
    struct Case {
        const char* what;
        Vec2 point;
        int ww, wh, dw, dh;
        Vec2 expected;
    };
    const Case cases[] = {
        {"top-left corner", {0, 0}, 540, 960, 540, 960, {0, 960}},
        {"bottom-right corner", {540, 960}, 540, 960, 540, 960, {540, 0}},
        {"middle", {270, 480}, 540, 960, 540, 960, {270, 480}},
        {"high-DPI doubles", {100, 200}, 540, 960, 1080, 1920, {200, 1920 - 400}},
        {"no window size yet", {10, 20}, 0, 0, 540, 960, {10, 940}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec2 p = windowPointToScreen(c.point, c.ww, c.wh, c.dw, c.dh);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
    }
}

TEST(RenderWindowInput, OnlyTheGamesKeysAreMapped) {
    // SDL scancodes: A 4, D 7, Escape 41, the phone's back key 270; W 26 and Space 44 are not the game's.
    EXPECT_EQ(keyForScancode(4), Key::A);
    EXPECT_EQ(keyForScancode(7), Key::D);
    EXPECT_EQ(keyForScancode(41), Key::Escape);
    EXPECT_EQ(keyForScancode(270), Key::Escape);
    // An unmapped scancode gives an empty optional, so callers have to check for a value before
    // using the key.
    EXPECT_FALSE(keyForScancode(26).has_value());
    EXPECT_FALSE(keyForScancode(44).has_value());
}

}  // namespace
