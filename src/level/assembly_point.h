#pragma once
// A zone where cars deliver passengers; it lives for destroyTime seconds once opened.
#include "platform/core/world.h"

namespace game {

class AssemblyPoint : public convoy::Component {
public:
    bool isContactForEnding = false;
    float destroyTime = 5.0f;

    static void describe(convoy::TypeBuilder<AssemblyPoint>& t);

    void onEnable() override;
    void onFrame() override;
    void onTriggerBegin(const convoy::Contact& c) override;
};

}  // namespace game
