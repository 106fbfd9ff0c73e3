#!/usr/bin/env python3
"""Writes the game's own templates: the trailer, the person, the assembly points and the
match-screen rows, labels and the delivery's "+1" (assets/templates/<Name>.json).

Run as python3 tools/make_game_templates.py [OUTPUT_FOLDER]
"""
import os

from asset_files import output_folder, subfolder, write_json
from owner_colors import LOOSE, PLAYER, TRAILER_TAGS

# One trailer body model per car of the garage roster, in roster order.
ROSTER_CARS = 8

# Emojis over the cars after a ram: (name, face colour, sign colour, sign points up).
# The last of each list is never drawn, so each list has one more than it shows.
EMOJIS = [("EmojiHappy", [1.0, 0.85, 0.2, 1], [0.2, 0.8, 0.3, 1], True),
          ("EmojiStar", [1.0, 0.7, 0.1, 1], [1.0, 1.0, 1.0, 1], True),
          ("EmojiCool", [0.3, 0.85, 0.95, 1], [0.2, 0.8, 0.3, 1], True),
          ("EmojiAngry", [0.9, 0.2, 0.15, 1], [0.2, 0.2, 0.22, 1], False),
          ("EmojiSad", [0.35, 0.5, 0.95, 1], [0.2, 0.2, 0.22, 1], False),
          ("EmojiCry", [0.55, 0.6, 0.7, 1], [0.2, 0.2, 0.22, 1], False)]


def emoji(name, face, sign, up):
    return {"id": "root", "name": name, "components": [{"type": "EmojiPop", "fields": {"riseSpeed": 1.2, "lifeSeconds": 1.4}}],
            "children": [
                {"name": "Face", "components": [mesh("Sphere", [0.9, 0.9, 0.9], face, shadows=False)]},
                {"name": "Sign", "transform": {"position": [0, 0.85 if up else -0.85, 0], "euler": [0 if up else 180, 0, 0]},
                 "components": [mesh("Cone", [0.5, 0.6, 0.5], sign, shadows=False)]}]}


def mesh(kind, size, color, shadows=True):
    return {"type": "MeshRenderer", "fields": {"kind": kind, "size": size, "color": color, "castShadows": shadows}}


def model(path, color):
    """A model file's mesh; `color` paints its "Tint" parts."""
    m = mesh("Box", [1, 1, 1], color)
    m["fields"]["model"] = path
    return m


# Shirt colours of the people a level places, taken in turn.
SHIRTS = [[0.45, 0.4, 0.75, 1], [0.9, 0.35, 0.3, 1], [0.25, 0.65, 0.45, 1], [0.95, 0.7, 0.2, 1],
          [0.3, 0.6, 0.9, 1], [0.85, 0.45, 0.7, 1], [0.95, 0.95, 0.95, 1], [0.55, 0.35, 0.25, 1]]


def shirted_person(k):
    """The template of a person in the k-th shirt; 0 is the plain "Person"."""
    return "Person" if k == 0 else f"PersonInShirt{k}"


def shirt_override(k):
    """The override that dresses the k-th person a level places."""
    return {"path": "Body", "component": "MeshRenderer", "fields": {"color": SHIRTS[k % len(SHIRTS)]}}


def state(name, conditions, tracks):
    """An animator state: an inactive child whose tracks form its clip."""
    return {"name": name, "active": False,
            "components": [{"type": "AnimatorState", "fields": {"conditions": conditions}}] +
                          [{"type": "AnimationTrack", "fields": t} for t in tracks]}


def effect(name, pos, **fields):
    f = {"playOnAwake": False}
    f.update(fields)
    return {"name": name, "transform": {"position": pos}, "components": [{"type": "ParticleSystem", "fields": f}]}


def trailer():
    seats = [{"id": f"seat{k}", "name": f"Seat{k}", "transform": {"position": [-0.45 + 0.3 * k, 1.2, 0]}}
             for k in range(4)]
    # The open carriage (tools/make_models.py), wheels and all; every body is painted in its
    # owner's colour, whichever the roster's model it is.
    models = [{"id": f"model{i}", "name": f"Body{i}", "active": i == 0,
               "components": [model("models/carriage.glb", PLAYER)]} for i in range(ROSTER_CARS)]
    return {
        "name": "Trailer", "tag": "PlayerTrailer",
        "components": [
            # Default physics, which the unit restores: a kinematic trigger without gravity.
            {"type": "Rigidbody", "fields": {"isKinematic": True, "useGravity": False, "mass": 0.5}},
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.6, 0], "size": [1.4, 1.0, 2.2]}},
            # The trailer's own animator: the "Collect" pop.
            {"type": "Animator", "fields": {}},
            {"type": "TrailerActions", "fields": {
                "trailerModelsAnim": {"ref": "models", "component": "Animator"},
                "passengers": [None, None, None, None],
                "seats": [{"ref": f"seat{k}"} for k in range(4)],
                "TrailerModels": [{"ref": f"model{i}"} for i in range(ROSTER_CARS)],
                "blockCollider": {"ref": "root", "component": "BoxCollider"},
                "crashFX": {"ref": "crash"}}},
            {"type": "TrailerPaint", "fields": {
                "bodies": [{"ref": f"model{i}", "component": "MeshRenderer"} for i in range(ROSTER_CARS)],
                "ownerTags": list(TRAILER_TAGS), "ownerColors": list(TRAILER_TAGS.values()),
                "looseColor": LOOSE}}],
        "id": "root",
        "children": [
            # Everything the animators move hangs under "Visual", which the train never writes.
            {"id": "models", "name": "Visual", "components": [{"type": "Animator", "fields": {}}],
             "children": models + [
                 state("Moving", ["isMoving==true"], [
                     {"property": "Rotation", "times": [0, 0.25, 0.5], "values": [[0, 0, -2], [0, 0, 2], [0, 0, -2]],
                      "loop": True}])]},
            state("Collect", ["Collect"], [
                {"target": "Visual", "property": "Scale", "from": [1, 1, 1], "to": [1.25, 1.25, 1.25], "duration": 0.15,
                 "pingPong": True, "easing": "EaseOut"}]),
            {"id": "crash", "name": "CrashFX", "transform": {"position": [0, 1.0, 1.2]}, "components": [
                {"type": "ParticleSystem", "fields": {"playOnAwake": False, "looping": False, "rate": 0, "burst": 16,
                                                      "startLifetime": 0.6, "startSpeed": 4, "startSize": 0.25,
                                                      "startColor": [1, 0.75, 0.2, 1], "endColor": [0.4, 0.4, 0.4, 0],
                                                      "spread": 1.0}},
                {"type": "AudioSource", "fields": {"clip": "crash", "playOnAwake": False}}]},
        ] + seats}


def person(k=0):
    """A person in the k-th shirt; the spawners draw among copies that differ only in it."""
    shirt = SHIRTS[k]
    return {
        "id": "root", "name": shirted_person(k), "tag": "Person",
        "components": [
            {"type": "Rigidbody", "fields": {"useGravity": True, "freezeRotation": True}},
            # The trigger the cars and points meet, and the solid sub-collider that stands on the ground.
            {"type": "SphereCollider", "fields": {"isTrigger": True, "center": [0, 0.9, 0], "radius": 0.6}},
            {"type": "CapsuleCollider", "fields": {"center": [0, 0.9, 0], "radius": 0.35, "height": 1.8}},
            {"type": "Animator", "fields": {}},
            {"type": "Passenger", "fields": {
                "_moveSpeed": 1.5,
                "_trails": [{"ref": "trailL", "component": "ParticleSystem"},
                            {"ref": "trailR", "component": "ParticleSystem"}],
                "subCollider": {"ref": "root", "component": "CapsuleCollider"},
                "soundOfAssemblyTransport": {"ref": "deliverySound"},
                "soundOfcPickUp": {"ref": "pickupSound"},
                "FXOfcPickUp": {"ref": "pickupFx"}}}],
        "children": [
            # Legs, shirt, arms and head (tools/make_models.py); the shirt takes the colour.
            {"name": "Body", "components": [model("models/person.glb", shirt)]},
            # States in priority order: riding, walking, standing.
            # Riders stand a little smaller, so four fit a carriage's width.
            state("OnTrailer", ["OnTrailer==true"], [
                {"target": "Body", "property": "Scale", "from": [0.8, 0.8, 0.8], "to": [0.8, 0.8, 0.8], "duration": 0.1}]),
            state("Walk", ["Walk==true"], [
                {"target": "Body", "property": "Rotation", "times": [0, 0.2, 0.4],
                 "values": [[0, 0, -8], [0, 0, 8], [0, 0, -8]], "loop": True}]),
            state("Idle", ["Idle1==true"], [
                {"target": "Body", "property": "Scale", "from": [1, 1, 1], "to": [1, 1.05, 1], "duration": 0.6,
                 "easing": "EaseInOut", "loop": True, "pingPong": True}]),
            {"id": "trailL", **effect("TrailLeft", [-0.15, 0.1, 0], rate=6, startLifetime=0.5, startSpeed=0.2,
                                      startSize=0.12, startColor=[1, 1, 1, 0.6], endColor=[1, 1, 1, 0], gravity=0,
                                      spread=0.1)},
            {"id": "trailR", **effect("TrailRight", [0.15, 0.1, 0], rate=6, startLifetime=0.5, startSpeed=0.2,
                                      startSize=0.12, startColor=[1, 1, 1, 0.6], endColor=[1, 1, 1, 0], gravity=0,
                                      spread=0.1)},
            {"id": "pickupFx", **effect("PickUpFX", [0, 1.2, 0], looping=False, rate=0, burst=12, startLifetime=0.5,
                                        startSpeed=3, startSize=0.2, startColor=[1, 0.95, 0.4, 1],
                                        endColor=[1, 0.6, 0.2, 0], spread=1.0)},
            {"id": "deliverySound", "name": "DeliverySound",
             "components": [{"type": "AudioSource", "fields": {"clip": "delivery", "playOnAwake": False}}]},
            {"id": "pickupSound", "name": "PickUpSound",
             "components": [{"type": "AudioSource", "fields": {"clip": "pickup", "playOnAwake": False}}]}]}


def assembly_point(name, color):
    return {
        "name": name, "tag": "AssemblyPoint", "layer": "Ignore Raycast",
        "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 1, 0], "size": [8, 2, 8]}},
            {"type": "AssemblyPoint", "fields": {}}],
        "children": [
            {"name": "Pad", "transform": {"position": [0, 0.03, 0]},
             "components": [mesh("Cylinder", [8, 0.04, 8], color, False)]},
            {"name": "Flag", "transform": {"position": [0, 1.5, 0]},
             "components": [mesh("Cylinder", [0.15, 3, 0.15], [0.95, 0.95, 0.95, 1])]}]}


def rect(size, anchor=(0.5, 0.5), pos=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor), "anchorMax": list(anchor),
                                                 "pivot": list(pivot), "sizeDelta": list(size),
                                                 "anchoredPosition": list(pos)}}


def text(value, size, color=(0.1, 0.1, 0.1, 1), align="MiddleCenter", bold=False):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "color": list(color), "alignment": align,
                                       "bold": bold, "wrap": False}}


def score_row():
    """One row of the in-play scoreboard; its place among its siblings is the car's rank.
    The match screen writes the car's name into "Name" and its score into "Score"."""
    inner = {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-24, 0]}}
    return {"name": "ScoreRow", "components": [rect([320, 56]), {"type": "Image", "fields": {
        "sprite": "rounded", "color": [1, 1, 1, 0.85]}}],
            "children": [{"name": "Name", "components": [inner, text("Player", 34, align="MiddleLeft", bold=True)]},
                         {"name": "Score", "components": [inner, text("0", 34, align="MiddleRight", bold=True)]}]}


# The car labels' rim: dark enough against the lightest ground (snow) and the white letters.
LABEL_OUTLINE = [0.05, 0.06, 0.1, 1]


def score_label():
    """The label over a car: rank, name and score, written by the match screen. White bold
    letters on a dark rim read on every ground; the rect holds the longest caption
    (nine spaces, "5. Madison (999)") at this size, so keeping the rect on screen keeps
    the letters on it."""
    caption = text("", 40, (1, 1, 1, 1), "MiddleCenter", True)
    caption["fields"].update({"outlineWidth": 4, "outlineColor": LABEL_OUTLINE})
    return {"name": "ScoreLabel", "components": [
        # The margin leaves room for the caption's pulse on a delivery (1.3 times, briefly).
        rect([540, 64]), {"type": "WorldLabel", "fields": {"offset": [0, 3.2, 0], "screenMargin": 40}},
        {"type": "Animator", "fields": {}}],
            "children": [
                {"name": "Caption", "components": [rect([540, 64]), caption]},
                state("Increase", ["Increase"], [
                    {"target": "Caption", "property": "Scale", "from": [1, 1, 1], "to": [1.3, 1.3, 1], "duration": 0.12,
                     "pingPong": True, "easing": "EaseOut"}])]}


def plus_one():
    """The "+1" of a delivery: rises over the assembly point and fades (a level keeps a pool of them)."""
    return {"name": "PlusOne", "components": [
        rect([220, 110]), {"type": "WorldLabel", "fields": {"offset": [0, 2, 0]}},
        text("+1", 96, (1, 0.92, 0.2, 1), "MiddleCenter", True),
        {"type": "RisingPop", "fields": {"riseSpeed": 4.0, "startHeight": 4.2, "lifeSeconds": 0.9}}]}


def result_row():
    """A row of the end-of-level results: hidden (flat) until its "Down" drops it in with a sound.
    A level places two texts in it (the name and the score)."""
    return {"name": "ResultRow", "transform": {"scale": [1, 0.01, 1]}, "components": [
        rect([760, 96]), {"type": "Image", "fields": {"sprite": "rounded", "color": [1, 1, 1, 0.92]}},
        {"type": "HorizontalLayoutGroup", "fields": {"paddingLeft": 30, "paddingRight": 30, "spacing": 20,
                                                     "childAlignment": "MiddleLeft"}},
        {"type": "Animator", "fields": {}},
        {"type": "AudioSource", "fields": {"clip": "coin", "playOnAwake": False}}],
            "children": [state("Down", ["Down==true"], [
                {"property": "Scale", "from": [1, 0.01, 1], "to": [1, 1, 1], "duration": 0.25, "easing": "EaseOut"}])]}


def main():
    out = subfolder(output_folder(), "templates")
    templates = {
        "Trailer": trailer(),
        "Person": person(),
        **{shirted_person(k): person(k) for k in range(1, len(SHIRTS))},
        "AssemblyPoint": assembly_point("AssemblyPoint", [0.25, 0.6, 0.95, 0.8]),
        "LastAssemblyPoint": assembly_point("LastAssemblyPoint", [0.95, 0.45, 0.3, 0.85]),
        "ScoreRow": score_row(),
        "ScoreLabel": score_label(),
        "PlusOne": plus_one(),
        "ResultRow": result_row(),
    }
    for e in EMOJIS:
        templates[e[0]] = emoji(*e)
    for name, data in templates.items():
        write_json(os.path.join(out, name + ".json"), data)


if __name__ == "__main__":
    main()
