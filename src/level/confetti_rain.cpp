// Reads the game manager's IsEndOfLevel and the match screen's playerRank (0 = first).
#include "level/confetti_rain.h"

#include <cmath>
#include <iterator>
#include <string>

#include "game/game_manager.h"
#include "level/ui_manager.h"
#include "platform/ui/ui.h"

using namespace convoy;

namespace game {

namespace {
// A number in 0..1 from a piece's number and a salt, the same on every run.
float spread01(uint32_t i, uint32_t salt) {
    uint32_t h = i * 2654435761u ^ salt * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return float(h & 0xffffu) / 65535.0f;
}

constexpr float kHeight = 1920.0f;  // the canvas's reference height
constexpr float kWidth = 1080.0f;
}  // namespace

void ConfettiRain::describe(TypeBuilder<ConfettiRain>& t) {
    t.name("ConfettiRain").field("pieces", &ConfettiRain::pieces).field("fallSpeed", &ConfettiRain::fallSpeed);
}

void ConfettiRain::onCreate() { MakePieces(); }

void ConfettiRain::MakePieces() {
    const Color palette[] = {{1, 0.85f, 0.2f, 1}, {0.95f, 0.3f, 0.45f, 1}, {0.3f, 0.75f, 1, 1}, {0.45f, 0.9f, 0.4f, 1}};
    pieces_.reserve(static_cast<size_t>(std::max(pieces, 0)));
    for (int32_t i = 0; i < pieces; ++i) {
        GameObject& p = world().create("Confetti" + std::to_string(i), &gameObject());
        auto& rect = p.addComponent<RectTransform>();
        rect.anchorMin = rect.anchorMax = {0.5f, 1.0f};
        rect.sizeDelta = {18.0f + 14.0f * spread01(uint32_t(i), 1), 30.0f + 16.0f * spread01(uint32_t(i), 2)};
        auto& image = p.addComponent<Image>();
        image.color = palette[static_cast<size_t>(i) % std::size(palette)];
        p.setActive(false);
        pieces_.push_back(p.ref());
    }
}

void ConfettiRain::onFrame() {
    GameManager* gm = GameManager::instance.get();
    UIManager* ui = UIManager::instance.get();
    const bool first = gm && ui && gm->IsEndOfLevel() && ui->playerRank == 0;
    if (first != raining_) {
        raining_ = first;
        for (const Ref<GameObject>& p : pieces_)
            if (GameObject* o = p.get()) o->setActive(first);
    }
    if (!raining_) return;
    clock_ += world().unscaledDeltaTime();
    PlacePieces();
}

void ConfettiRain::PlacePieces() {
    for (size_t i = 0; i < pieces_.size(); ++i) {
        GameObject* o = pieces_[i].get();
        if (!o) continue;
        const uint32_t n = uint32_t(i);
        const float speed = fallSpeed * (0.7f + 0.6f * spread01(n, 3));
        const float phase = 6.2832f * spread01(n, 4);
        // Starts spread over one screen height above the top, then falls past the bottom and round again.
        const float travel = kHeight + 200.0f;
        const float y = std::fmod(clock_ * speed + travel * spread01(n, 5), travel);
        const float x = kWidth * (spread01(n, 6) - 0.5f) + 60.0f * std::sin(clock_ * 2.2f + phase);
        if (auto* rect = o->getComponent<RectTransform>()) rect->anchoredPosition = {x, 100.0f - y};
        o->transform().setLocalScale({0.15f + 0.85f * std::fabs(std::cos(clock_ * 5.0f + phase)), 1.0f, 1.0f});
    }
}

}  // namespace game
