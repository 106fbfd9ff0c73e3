# Thin front door: every target installs what it needs first.
.PHONY: setup play test bench build clean

JOBS ?= $(shell nproc)

setup:
	@bash scripts/setup.sh

build: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# The menu and scene flow are not built yet, so play starts in the first level.
play: build
	./build/convoy --scene "Level 1"

test: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

bench: build
	./build/bench/convoy_bench

clean:
	rm -rf build build-debug build-asan build-fuzz
