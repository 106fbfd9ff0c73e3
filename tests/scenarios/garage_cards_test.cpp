// What the shipped garage and unlock panel tell a player about a car they cannot have yet:
// a locked card says how it opens, and the unlock panel names cars as the garage does.
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using namespace scenario;

class GarageCards : public ProgramRun {};

TEST_F(GarageCards, ALockedCardSaysHowItUnlocksAndAnOpenOneDoesNot) {
    ASSERT_EQ(run("--scene 'Car Select' --seconds 0.1 --dump d.json"), 0) << err();
    const json dump = readJson(dir / "d.json");
    for (int card = 0; card < 8; ++card) {
        SCOPED_TRACE(card);
        const std::string locked = "Canvas/Cards/Card" + std::to_string(card) + "/LockedText";
        const json hint = objectAt(dump, locked + "/Hint");
        ASSERT_FALSE(hint.is_null());
        EXPECT_EQ(hint["components"]["Text"]["text"], "finish levels to unlock");
        EXPECT_EQ(objectAt(dump, locked + "/Label")["components"]["Text"]["text"], "LOCKED");
        // Car 0 is open from the start: no lock over its card.
        EXPECT_EQ(hint["activeInHierarchy"], card != 0);
    }
}

TEST_F(GarageCards, TheUnlockPanelNamesTheCarsAsTheGarageCardsDo) {
    ASSERT_EQ(run("--scene 'Car Select' --seconds 0.05 --dump d.json"), 0) << err();
    std::vector<std::string> cardNames;
    const json dump = readJson(dir / "d.json");
    for (int card = 0;; ++card) {
        const json name = objectAt(dump, "Canvas/Cards/Card" + std::to_string(card) + "/Name");
        if (name.is_null()) break;
        cardNames.push_back(name["components"]["Text"]["text"]);
    }
    ASSERT_EQ(cardNames.size(), 8u);
    std::vector<std::string> scenes = {"Tutorial Level"};
    for (int n = 1; n <= 10; ++n) scenes.push_back("Level " + std::to_string(n));
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        ASSERT_EQ(run("--scene '" + scene + "' --seconds 0.05 --dump d.json"), 0) << err();
        const json panel = componentIn(readJson(dir / "d.json"), "CarProgress");
        ASSERT_FALSE(panel.is_null());
        EXPECT_EQ(panel["CarNames"].get<std::vector<std::string>>(), cardNames);
    }
}

}  // namespace
