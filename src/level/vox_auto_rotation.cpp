// The single-axis flags are exclusive, x before y before z: the first one set wins and
// clears the others.
#include "level/vox_auto_rotation.h"

using namespace convoy;

namespace game {

void vox_AutoRotation::describe(TypeBuilder<vox_AutoRotation>& t) {
    t.name("vox_AutoRotation")
        .field("rotationSpeed", &vox_AutoRotation::rotationSpeed)
        .field("isMultyAxis", &vox_AutoRotation::isMultyAxis)
        .field("xAxis", &vox_AutoRotation::xAxis)
        .field("yAxis", &vox_AutoRotation::yAxis)
        .field("zAxis", &vox_AutoRotation::zAxis);
}

void vox_AutoRotation::onFrame() {
    Vec3 e = transform().localEulerAngles();
    const float s = rotationSpeed * Time::deltaTime();
    if (isMultyAxis) {
        e = e + Vec3{s, s, s};
    } else if (xAxis) {
        yAxis = zAxis = false;
        e.x += s;
    } else if (yAxis) {
        xAxis = zAxis = false;
        e.y += s;
    } else if (zAxis) {
        xAxis = yAxis = false;
        e.z += s;
    } else {
        return;
    }
    transform().setLocalEulerAngles(e);
}

}  // namespace game
