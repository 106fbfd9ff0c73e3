#pragma once
// A "+1" rising from the assembly point for each passenger the player delivers. The pops
// are copies of `popTemplate` (a RisingPop) made once when the level starts, `poolSize` of
// them, and handed out in turn: deliveries come every 0.15 s, and a steady stream of them
// spawns and destroys nothing. With every pop still rising the oldest starts again. Pops in
// a row stand `sideStep` apart, to the left and the right in turn, so they do not cover each other.
#include <vector>

#include "platform/core/world.h"

namespace game {

class RisingPop;

class DeliveryPops : public convoy::Component {
public:
    convoy::TemplateRef popTemplate;
    int32_t poolSize = 8;
    float sideStep = 1.2f;  // world units

    static void describe(convoy::TypeBuilder<DeliveryPops>& t);
    void onStart() override;
    void onFrame() override;

    int shownCount() const;

private:
    void ShowPop(const convoy::Ref<convoy::GameObject>& at);

    std::vector<convoy::Ref<RisingPop>> pool_;
    size_t next_ = 0;
    int32_t seenScore_ = 0;
};

}  // namespace game
