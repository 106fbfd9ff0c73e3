// SelectionUI: the frame tick only shows and hides (never shows a lock or a take button
// again: their first state is the scene's). A card index with no Car, or a list shorter
// than another, skips that entry; a hook given an index outside the roster does nothing.
#include "garage/selection_ui.h"

#include <charconv>

#include "game/game_manager.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"

using namespace convoy;

namespace game {

void SelectionUI::describe(TypeBuilder<SelectionUI>& t) {
    using S = SelectionUI;
    t.name("SelectionUI")
        .field("availableMoneyText", &S::availableMoneyText)
        .field("platform", &S::platform)
        .field("Cars", &S::Cars)
        .field("LockButtons", &S::LockButtons)
        .field("LockedTexts", &S::LockedTexts)
        .field("BlackCarImages", &S::BlackCarImages)
        .field("TakeButtons", &S::TakeButtons)
        .field("PriceTags", &S::PriceTags)
        .field("SelectButtons", &S::SelectButtons)
        .method("TakeACar", &S::TakeACar)
        .method("SelectACar", &S::SelectACar);
}

Car* SelectionUI::car(int index) const {
    if (index < 0 || index >= Cars.count()) return nullptr;
    return Cars[static_cast<size_t>(index)].get();
}

namespace {
void setActive(const List<Ref<GameObject>>& list, int index, bool active) {
    if (index < 0 || index >= list.count()) return;
    if (GameObject* o = list[static_cast<size_t>(index)].get(); o && o->activeSelf() != active) o->setActive(active);
}
}  // namespace

void SelectionUI::onCreate() {
    instance = this;
    for (int i = 0; i < PriceTags.count(); ++i) {
        GameObject* tag = PriceTags[static_cast<size_t>(i)].get();
        Car* c = car(i);
        // The tag may be hidden at this point: its text is found all the same.
        Text* text = tag ? tag->getComponentInChildren<Text>(true) : nullptr;
        if (text && c) text->text = std::to_string(c->CarPrice());
    }
    const size_t cards = static_cast<size_t>(TakeButtons.count());
    buyImages_.assign(cards, {});
    priceTexts_.assign(cards, {});
    buyColours_.assign(cards, Color::white());
    priceColours_.assign(cards, Color::white());
    for (size_t i = 0; i < cards; ++i) {
        GameObject* take = TakeButtons[i].get();
        if (Image* buy = take ? take->getComponent<Image>() : nullptr) {
            buyImages_[i] = buy;
            buyColours_[i] = buy->color;
        }
        GameObject* tag = i < PriceTags.size() ? PriceTags[i].get() : nullptr;
        if (Text* price = tag ? tag->getComponentInChildren<Text>(true) : nullptr) {
            priceTexts_[i] = price;
            priceColours_[i] = price->color;
        }
    }
}

void SelectionUI::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void SelectionUI::onFrame() {
    if (GameManager* gm = GameManager::instance.get(); gm && availableMoneyText) {
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, gm->AvailableMoney());
        const std::string_view money(buf, static_cast<size_t>(r.ptr - buf));
        if (availableMoneyText->text != money) availableMoneyText->text.assign(money);
    }
    for (int i = 0; i < LockButtons.count(); ++i) {
        Car* c = car(i);
        if (!c || !c->IsCarOpened()) continue;
        setActive(LockButtons, i, false);
        setActive(LockedTexts, i, false);
        setActive(BlackCarImages, i, false);
        setActive(PriceTags, i, true);
    }
    for (int i = 0; i < TakeButtons.count(); ++i) {
        Car* c = car(i);
        if (!c || !c->IsCarTaken()) continue;
        setActive(TakeButtons, i, false);
        setActive(PriceTags, i, false);
    }
    for (int i = 0; i < SelectButtons.count(); ++i)
        if (Car* c = car(i)) setActive(SelectButtons, i, !c->IsCarSelected());
    ShowWhatIsAffordable();
}

void SelectionUI::ShowWhatIsAffordable() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    for (size_t i = 0; i < buyImages_.size(); ++i) {
        Car* c = car(static_cast<int>(i));
        if (!c || !c->IsCarOpened() || c->IsCarTaken()) continue;
        const bool can = affordable(gm->AvailableMoney(), c->CarPrice());
        if (Image* buy = buyImages_[i].get()) buy->color = can ? buyColours_[i] : kUnaffordableButton;
        if (Text* price = priceTexts_[i].get()) price->color = can ? priceColours_[i] : kUnaffordablePrice;
    }
}

void SelectionUI::TakeACar(int32_t carID) {
    if (Car* c = car(carID)) c->TakeACar();
    else log::warning("SelectionUI.TakeACar: no car ", carID, " in the roster");
}

void SelectionUI::SelectACar(int32_t carID) {
    Car* chosen = car(carID);
    if (!chosen) {
        log::warning("SelectionUI.SelectACar: no car ", carID, " in the roster");
        return;
    }
    GameManager* gm = GameManager::instance.get();
    for (int i = 0; i < SelectButtons.count(); ++i) {
        if (!chosen->IsCarSelected()) chosen->SelectACar();
        if (i != carID)
            if (Car* other = car(i)) other->UnselectACar();
        // Once per select button, not once per click: the parity of the roster decides
        // whether a click turns the platform.
        if (gm) {
            gm->setIsPlatformRotate(!gm->IsPlatformRotate());
            TurnPlatform(gm->IsPlatformRotate());
        }
    }
}

void SelectionUI::TurnPlatform(bool rotate) {
    GameObject* p = platform.get();
    if (!p) return;
    if (auto* anim = p->getComponent<Animator>()) anim->setBool("IsRotate", rotate);
    if (auto* sound = p->getComponent<AudioSource>()) {
        if (sound->isPlaying()) sound->stop();
        sound->play();
    }
}

}  // namespace game
