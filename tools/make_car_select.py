#!/usr/bin/env python3
"""Writes the garage scene "Car Select" (assets/scenes/Car Select.json).

The screen: the turntable at the top, with the chosen car on the side it faces (the eight
roster bodies on each side, the game manager shows the selected one) under the banner of the
player's colour, the money and a back control; below, one card per roster car in roster order with its picture, name and controls.

A card's controls lie over each other in this drawing order (the last drawn takes a tap):
picture, dark silhouette, name, price tag, the "SELECTED" mark, the select button, the buy
button, the lock (a veil over the whole card) and its caption. So a locked card answers
nothing, an open one offers its price and the buy button, a bought one its select button,
and the chosen one shows its mark. Car 0 is the starter: placed as bought, price 0.

The car bodies come from tools/make_car_templates.py, the pictures (car<i>, car<i>_dark) from
tools/make_car_pictures.py.

Run as python3 tools/make_car_select.py [OUTPUT_FOLDER]
"""
import os

from asset_files import output_folder, subfolder, write_json
from make_car_templates import MODELS, body_models, player_flag

PRICES = [0, 150, 300, 500, 800, 1200, 1700, 2500]  # rising along the roster
TYRE = [0.13, 0.13, 0.15, 1]


def mesh(kind, size, color, shadows=True):
    return {"type": "MeshRenderer", "fields": {"kind": kind, "size": size, "color": color, "castShadows": shadows}}


def rect(anchor_min, anchor_max, size, pos=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
                                                "pivot": list(pivot), "sizeDelta": list(size),
                                                "anchoredPosition": list(pos)}}


def centred(size, pos):
    return rect((0.5, 0.5), (0.5, 0.5), size, pos)


def fill():
    return rect((0, 0), (1, 1), (0, 0))


def text(value, size, color=(0.12, 0.12, 0.16, 1), align="MiddleCenter", bold=True):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "color": list(color), "alignment": align,
                                       "bold": bold, "wrap": False}}


def image(color, sprite="rounded"):
    return {"type": "Image", "fields": {"sprite": sprite, "color": list(color)}}


def ui(oid, name, components, children=None, active=True):
    o = {"id": oid, "name": name, "components": components}
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    return o


def label(name, value, size, color=(1, 1, 1, 1)):
    return {"name": name, "components": [fill(), text(value, size, color)]}


def prefixed(obj, prefix):
    """A deep copy with every id prefixed, so two sets of the same models can share a file."""
    out = dict(obj)
    if "id" in out:
        out["id"] = prefix + out["id"]
    if "children" in out:
        out["children"] = [prefixed(c, prefix) for c in out["children"]]
    return out


def model_set(prefix, z, heading, first_shown):
    """The eight bodies on one side of the turntable, on four wheels each; the game manager
    shows the chosen one on the side the platform faces."""
    models = []
    for i, m in enumerate(body_models()):
        m = prefixed(m, prefix)
        m["name"] = MODELS[i][0]
        m["active"] = first_shown and i == 0
        radius = 0.4 if MODELS[i][0] in ("Jeep", "Bus") else 0.35
        m["children"] += [{"name": f"Wheel{k}", "transform": {"position": [x, radius, wz], "euler": [0, 0, 90]},
                           "components": [mesh("Cylinder", [radius * 2, 0.3, radius * 2], TYRE)]}
                          for k, (x, wz) in enumerate(((-0.8, 1.0), (0.8, 1.0), (-0.8, -1.0), (0.8, -1.0)))]
        models.append(m)
    # The player's banner, as in the levels, turned to face the camera across the disc and
    # lowered to stay clear of the header.
    flag = prefixed(player_flag(), prefix)
    flag["transform"] = {"position": [0, 0.55, 1.0], "euler": [0, 90, 0]}
    return {"name": f"Side{prefix.upper()}", "transform": {"position": [0, 0.2, z], "euler": [0, heading, 0]},
            "children": models + [flag]}


def platform():
    # Cars stand across the disc, nose to the right, one side towards the camera.
    front = model_set("f", -1.15, 90, True)
    back = model_set("b", 1.15, 270, False)

    def spin(name, cond, a, b):
        return {"name": name, "active": False, "components": [
            {"type": "AnimatorState", "fields": {"conditions": [cond]}},
            {"type": "AnimationTrack", "fields": {"property": "Rotation", "from": a, "to": b, "duration": 0.9,
                                                  "easing": "EaseInOut"}}]}

    return {"id": "platform", "name": "Platform", "components": [
        {"type": "Animator", "fields": {}},
        {"type": "AudioSource", "fields": {"clip": "whoosh", "playOnAwake": False}},
        {"type": "CarGarageAnim", "fields": {}}],
        "children": [
            {"name": "Disc", "transform": {"position": [0, 0.1, 0]},
             "components": [mesh("Cylinder", [6.4, 0.2, 6.4], [0.82, 0.84, 0.88, 1])]},
            {"name": "Rim", "transform": {"position": [0, 0.05, 0]},
             "components": [mesh("Cylinder", [6.8, 0.1, 6.8], [0.3, 0.32, 0.38, 1])]},
            front, back,
            spin("Turned", "IsRotate==true", [0, 0, 0], [0, 180, 0]),
            spin("Unturned", "IsRotate==false", [0, 180, 0], [0, 360, 0])]}, front, back


# The grid stretches across the canvas, MARGIN in from each side, two columns GAP apart: the
# canvas is about 1440 * sqrt(width / height) units wide (some 940 on 21:9 phones, 1080 on
# 9:16), so a card is 440 to 500 units wide and its contents keep within the narrowest.
MARGIN, GAP, CARD_H = 30, 24, 250


def card(i):
    name = MODELS[i][0]
    col, row = i % 2, i // 2
    y = 150 + (3 - row) * (CARD_H + 24)  # from the bottom, car 0 top left
    pic = (-110, 10)
    controls = (105, -60)
    children = [
        ui(f"picture{i}", "Picture", [centred((200, 100), pic), image([1, 1, 1, 1], f"car{i}")]),
        ui(f"black{i}", "BlackImage", [centred((200, 100), pic), image([1, 1, 1, 1], f"car{i}_dark")]),
        {"name": "Name", "components": [centred((200, 60), (controls[0], 75)),
                                         text(name.upper(), 36, align="MiddleCenter")]},
        ui(f"price{i}", "PriceTag", [centred((200, 56), (controls[0], 15))], [
            {"name": "Coin", "components": [centred((40, 40), (-70, 0)), image([0.98, 0.78, 0.2, 1], "circle")]},
            {"name": "Amount", "components": [centred((150, 56), (25, 0)), text(str(PRICES[i]), 40,
                                                                                 (0.55, 0.4, 0.05, 1))]}],
           active=False),
        ui(f"mark{i}", "SelectedMark", [centred((190, 80), controls), image([0.25, 0.7, 0.35, 0.25])],
           [label("Label", "SELECTED", 31, (0.15, 0.5, 0.25, 1))]),
        ui(f"select{i}", "SelectButton", [centred((190, 80), controls), image([0.25, 0.55, 0.95, 1]),
                                          {"type": "Button", "fields": {"onClick": [
                                              {"call": "SelectionUI.SelectACar", "arg": i}]}}],
           [label("Label", "SELECT", 36)]),
        ui(f"take{i}", "BuyButton", [centred((190, 80), controls), image([0.2, 0.75, 0.35, 1]),
                                     {"type": "Button", "fields": {"onClick": [
                                         {"call": "SelectionUI.TakeACar", "arg": i}]}}],
           [label("Label", "BUY", 40)], active=i != 0),
        ui(f"lock{i}", "LockButton", [fill(), image([0.1, 0.12, 0.18, 0.55]),
                                      {"type": "Button", "fields": {"onClick": []}}], active=i != 0),
        # How the car opens, under the word: the levels fill its bar on the end screen.
        ui(f"locked{i}", "LockedText", [centred((220, 150), (100, -40)), image([0.1, 0.12, 0.18, 0.9])],
           [{"name": "Label", "components": [rect((0, 0.5), (1, 1), (0, 0)), text("LOCKED", 36, (1, 0.85, 0.4, 1))]},
            {"name": "Hint", "components": [rect((0, 0), (1, 0.5), (-16, 0)),
                                             {"type": "Text", "fields": {"text": "finish levels to unlock",
                                                                         "fontSize": 27, "color": [1, 1, 1, 1],
                                                                         "alignment": "MiddleCenter", "bold": False,
                                                                         "wrap": True}}]}],
           active=i != 0),
    ]
    # Each card takes its column's half of the grid, less half the gap on either side.
    return {"id": f"card{i}", "name": f"Card{i}",
            "components": [rect((col * 0.5, 0), ((col + 1) * 0.5, 0), (-GAP, CARD_H), (0, y), (0.5, 0)),
                           image([1, 1, 1, 0.95])],
            "children": children}


def make_scene():
    plat, front, back = platform()
    cars = [{"id": f"car{i}", "name": f"Car{i}", "components": [
        {"type": "Car", "fields": {"_carID": i, "_carPrice": PRICES[i], "_isCarTaken": i == 0}}]}
        for i in range(len(MODELS))]
    lists = {"LockButtons": "lock", "LockedTexts": "locked", "BlackCarImages": "black", "TakeButtons": "take",
             "PriceTags": "price", "SelectButtons": "select"}
    selection = {"id": "selection", "name": "SelectionUI", "components": [{"type": "SelectionUI", "fields": {
        "availableMoneyText": {"ref": "moneyText", "component": "Text"},
        "platform": {"ref": "platform"},
        "Cars": [{"ref": f"car{i}", "component": "Car"} for i in range(len(MODELS))],
        **{field: [{"ref": f"{p}{i}"} for i in range(len(MODELS))] for field, p in lists.items()}}}]}
    # The header row: the back control and the money at the sides, the title stretched across
    # what lies between them, so it keeps clear of both on any width.
    top = [
        {"name": "Title", "components": [rect((0, 1), (1, 1), (-2 * (MARGIN + 270), 110), (0, -90)),
                                          text("GARAGE", 66, (1, 1, 1, 1))]},
        ui("back", "BackButton", [rect((0, 1), (0, 1), (200, 96), (MARGIN + 100, -90)), image([1, 1, 1, 0.92]),
                                  {"type": "Button", "fields": {"onClick": [{"call": "SceneLoader.LoadSceneOnShop"}]}}],
           [label("Label", "BACK", 44, (0.15, 0.2, 0.3, 1))]),
        ui("money", "Money", [rect((1, 1), (1, 1), (250, 96), (-MARGIN - 125, -90)), image([1, 1, 1, 0.92])], [
            {"name": "Coin", "components": [centred((56, 56), (-85, 0)), image([0.98, 0.78, 0.2, 1], "circle")]},
            ui("moneyText", "Amount", [centred((170, 80), (30, 0)), text("0", 46, (0.55, 0.4, 0.05, 1))])]),
    ]
    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "fields": {
        "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}}],
        "children": top + [ui("cards", "Cards", [rect((0, 0), (1, 1), (-2 * MARGIN + GAP, 0))],
                              [card(i) for i in range(len(MODELS))])]}

    def models_of(side):
        return [{"ref": m["id"]} for m in side["children"]]

    objects = [
        {"name": "Environment", "components": [{"type": "RenderSettings", "fields": {
            "fog": False, "ambient": [0.55, 0.56, 0.62, 1]}}]},
        {"name": "Sun", "transform": {"euler": [50, 30, 0]},
         "components": [{"type": "DirectionalLight", "fields": {"intensity": 0.95, "shadows": True}}]},
        # The game manager first: its unlock read stores car 0 as open before the cars load.
        {"id": "gm", "name": "GameManager", "components": [{"type": "GameManager", "fields": {
            "CarModels": models_of(front), "CarModelsTwo": models_of(back)}}]},
        {"name": "Floor", "transform": {"position": [0, -0.05, 0]},
         "components": [mesh("Box", [60, 0.1, 60], [0.36, 0.4, 0.5, 1], False)]},
        {"name": "BackWall", "transform": {"position": [0, 6, 9]},
         "components": [mesh("Box", [60, 12, 0.2], [0.3, 0.34, 0.44, 1], False)]},
        plat,
        {"name": "Main Camera", "transform": {"position": [0, 3.8, -17], "euler": [26, 0, 0]},
         "components": [{"type": "Camera", "fields": {"fieldOfView": 50, "near": 0.3, "far": 120,
                                                      "backgroundColor": [0.3, 0.34, 0.44, 1]}}]},
        *cars,
        selection,
        {"id": "loader", "name": "SceneLoader", "components": [{"type": "SceneLoader", "fields": {}}]},
        canvas,
    ]
    return {"name": "Car Select", "objects": objects}


def main():
    path = os.path.join(subfolder(output_folder(), "scenes"), "Car Select.json")
    write_json(path, make_scene())
    print(f"wrote {path}")


if __name__ == "__main__":
    main()
