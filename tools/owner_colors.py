"""The colour each car's owner is known by on the map and on the scoreboard: its trailers'
bodies, the player's flag and the "You" row, each rival's car body and row. The player's is
far from every rival's, so a glance tells whose train is whose whichever car is chosen."""

PLAYER = [0.92, 0.16, 0.16, 1]
RIVALS = {"William": [0.35, 0.55, 0.95, 1], "Ashley": [0.95, 0.75, 0.25, 1],
          "Joshua": [0.4, 0.8, 0.45, 1], "Madison": [0.7, 0.45, 0.9, 1]}
# A trailer in no train.
LOOSE = [0.92, 0.92, 0.92, 1]

# The trailer tag of each owner, with its colour.
TRAILER_TAGS = {"PlayerTrailer": PLAYER, **{name + "Trailer": c for name, c in RIVALS.items()}}
