// Trees, umbrellas and snowmen. The animator with the "Contact" trigger sits on the prop's
// own object; leafFX and audio are optional. The kind of prop is read from the object's
// tag ("Tree", "Umbrella", "Snowman"); any other tag makes the prop inert.
#include "level/tree_actions.h"

#include "game/tags.h"
#include "level/prop_contact.h"
#include "platform/core/contact.h"

using namespace convoy;

namespace game {

void TreeActions::describe(TypeBuilder<TreeActions>& t) {
    t.name("TreeActions")
        .field("_anim", &TreeActions::_anim)
        .field("leafFX", &TreeActions::leafFX)
        .field("audio", &TreeActions::audio)
        .field("_isAnimPlay", &TreeActions::_isAnimPlay);
}

void TreeActions::onStart() { _anim = gameObject().getComponent<Animator>(); }

void TreeActions::onTriggerBegin(const Contact& c) {
    const std::string* car = carTagOf(c.other);
    if (!car) return;
    const TagId tag = gameObject().tagId();
    Animator* anim = _anim.get();
    if (tag == tags::Tree) {
        if (anim) anim->setTrigger("Contact");
        if (ParticleSystem* fx = leafFX.get(); fx && !fx->isPlaying()) fx->play();
        if (AudioSource* s = audio.get(); s && !s->isPlaying()) {
            s->setPitch(convoy::random().range(0.8f, 1.2f));
            s->play();
        }
    } else if (tag == tags::Umbrella) {
        if (anim) anim->setTrigger("Contact");
        if (AudioSource* s = audio.get(); s && !s->isPlaying()) {
            s->setPitch(convoy::random().range(1.2f, 1.5f));
            s->setVolume(0.15f);
            s->play();
        }
    } else if (tag == tags::Snowman) {
        if (_isAnimPlay) return;
        _isAnimPlay = true;
        if (anim) anim->setTrigger("Contact");
    } else {
        return;
    }
    traceHit(gameObject(), tag.text(), *car);
}

}  // namespace game
