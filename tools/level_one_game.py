"""The game part of "Level 1" for tools/make_level_one.py: the waiting people, the assembly
points and their sequencer, the game manager, the match screen with its score rows, labels
over the cars, result rows and point clock, and the start control.
"""
import math

CARS = [("car", "You"), ("enemy0", "William"), ("enemy1", "Ashley"), ("enemy2", "Joshua"), ("enemy3", "Madison")]


def people(rng, count=30, keep_clear=((0, -26, 6),)):
    """People placed on the map; every other one walks."""
    out = []
    for i in range(count):
        while True:
            x, z = rng.uniform(-30, 30), rng.uniform(-30, 30)
            if all(math.hypot(x - cx, z - cz) > r for cx, cz, r in keep_clear):
                break
        o = {"id": f"person{i}", "template": "Person",
             "transform": {"position": [round(x, 2), 0, round(z, 2)], "euler": [0, rng.choice([0, 90, 180, 270]), 0]}}
        if i % 2 == 0:
            o["overrides"] = [{"component": "Passenger", "fields": {"isMoving": True}}]
        out.append(o)
    return out


def points():
    """Three ordinary points and the last one, all placed inactive; the sequencer keeps the
    default delays (first after 1 s of play, then every 30 s, each open for 10 s)."""
    spots = [[-24, 0, 24], [24, 0, -2], [-4, 0, -24]]
    objs = [{"id": f"point{i}", "template": "AssemblyPoint", "name": f"AssemblyPoint{i}", "active": False,
             "transform": {"position": p}} for i, p in enumerate(spots)]
    objs.append({"id": "lastPoint", "template": "LastAssemblyPoint", "active": False,
                 "transform": {"position": [0, 0, 2]}})
    objs.append({"name": "PointSpawner", "components": [{"type": "PointSpawnerManual", "fields": {
        "points": [{"ref": f"point{i}"} for i in range(len(spots))], "lastPoint": {"ref": "lastPoint"}}}]})
    return objs


def managers(car_ids):
    """The game manager and the match screen, wired to the screen objects of canvas()."""
    prefixes = ["player", "enemyOne", "enemyTwo", "enemyThree", "enemyFour"]
    fields = {"nextLevel": "Level 2"}
    for i, p in enumerate(prefixes):
        fields[p + "ScoreSceneObject"] = {"ref": f"scoreRow{i}"}
        fields[p + "ScoreSceneFollower"] = {"ref": f"scoreLabel{i}"}
        fields[p + "ScoreEndLevelObject"] = {"ref": f"resultRow{i}"}
        fields[p + "ScoreEndLevelText"] = {"ref": f"resultScore{i}", "component": "Text"}
        fields[p + "NameEndLevelText"] = {"ref": f"resultName{i}", "component": "Text"}
    fields["sceneScores"] = {"ref": "sceneScores"}
    fields["endLevel"] = {"ref": "endLevel"}
    fields["lastPointLifeTimer"] = {"ref": "clock"}
    fields["lastPointLifeTimerImage"] = {"ref": "clock", "component": "Image"}
    fields["lastPointLifeTimeText"] = {"ref": "clockText", "component": "Text"}
    fields["joystick"] = {"ref": "joystick"}
    return [{"id": "gm", "name": "GameManager", "components": [{"type": "GameManager", "fields": {}}]},
            {"id": "ui", "name": "UIManager", "components": [{"type": "UIManager", "fields": fields}]}]


def _stretch(anchor_min, anchor_max, size=(0, 0), pos=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
                                                 "pivot": list(pivot), "sizeDelta": list(size),
                                                 "anchoredPosition": list(pos)}}


def _text(value, size, color=(0.1, 0.1, 0.1, 1), align="MiddleCenter", bold=False):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "color": list(color), "alignment": align,
                                       "bold": bold, "wrap": False}}


def canvas(car_ids):
    """Screen objects to put under the level's canvas. car_ids: ids of the five cars (player first)."""
    names = [n for _, n in CARS]
    row_colors = [[0.95, 0.35, 0.3, 0.9], [0.35, 0.55, 0.95, 0.9], [0.95, 0.75, 0.25, 0.9],
                  [0.4, 0.8, 0.45, 0.9], [0.7, 0.45, 0.9, 0.9]]
    score_rows = [{"id": f"scoreRow{i}", "template": "ScoreRow", "name": f"ScoreRow{i}", "overrides": [
        {"component": "Image", "fields": {"color": row_colors[i]}},
        {"path": "Name", "component": "Text", "fields": {"text": names[i]}}]} for i in range(5)]
    labels = [{"id": f"scoreLabel{i}", "template": "ScoreLabel", "name": f"ScoreLabel{i}", "overrides": [
        {"component": "WorldLabel", "fields": {"target": {"ref": car_ids[i]}}}]} for i in range(5)]
    result_rows = []
    for i in range(5):
        result_rows.append({"id": f"resultRow{i}", "template": "ResultRow", "name": f"ResultRow{i}", "children": [
            {"id": f"resultName{i}", "name": "Name", "components": [
                _stretch((0.5, 0.5), (0.5, 0.5), (480, 80)), _text("", 44, align="MiddleLeft", bold=True)]},
            {"id": f"resultScore{i}", "name": "Score", "components": [
                _stretch((0.5, 0.5), (0.5, 0.5), (180, 80)), _text("", 44, align="MiddleRight", bold=True)]}]})
    return [
        {"id": "sceneScores", "name": "SceneScores", "components": [
            _stretch((0, 1), (0, 1), (340, 320), (30, -140), (0, 1)),
            {"type": "VerticalLayoutGroup", "fields": {"spacing": 6}}], "children": score_rows},
        {"name": "ScoreLabels", "components": [_stretch((0, 0), (1, 1))], "children": labels},
        {"id": "clock", "name": "PointClock", "active": False, "components": [
            _stretch((0.5, 1), (0.5, 1), (200, 200), (0, -200)),
            {"type": "Image", "fields": {"sprite": "circle", "color": [1, 1, 1, 0.9]}}],
         "children": [{"id": "clockText", "name": "ClockText", "components": [
             _stretch((0, 0), (1, 1)), _text("10", 80, bold=True)]}]},
        {"id": "endLevel", "name": "EndLevel", "components": [
            _stretch((0.5, 0.5), (0.5, 0.5), (800, 600)),
            {"type": "VerticalLayoutGroup", "fields": {"spacing": 12, "childAlignment": "UpperCenter"}}],
         "children": result_rows},
        {"id": "start", "name": "StartButton", "components": [
            _stretch((0.5, 0.5), (0.5, 0.5), (520, 140), (0, -300)),
            {"type": "Image", "fields": {"sprite": "rounded", "color": [0.2, 0.75, 0.35, 0.95]}},
            {"type": "Button", "fields": {"onClick": [{"call": "UIManager.IsPlayingTrue"}]}}],
         "children": [{"name": "Label", "components": [_stretch((0, 0), (1, 1)), _text("TAP TO START", 56,
                                                                                       (1, 1, 1, 1), bold=True)]}]},
    ]
