# Thin front door: every target installs what it needs first.
.PHONY: setup play play-keys test bench build clean soak league gallery lint format assets web-smoke web-smoke-run web-build web record-replays

JOBS ?= $(shell nproc)
# Tests that open a window get a virtual display; everything else runs headless anyway.
WITH_DISPLAY = $(shell command -v xvfb-run >/dev/null && echo 'xvfb-run -a -s "-screen 0 1080x1920x24"')

setup:
	@bash scripts/setup.sh

build: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Every generated file of assets/ written again by the generators in tools/, in their order
# (tools/make_assets.py); the test assets_match_generators checks that the committed ones are.
assets: setup
	cmake --preset release
	cmake --build --preset release --target make_sounds -j $(JOBS)
	/usr/bin/python3 tools/make_assets.py --sounds build/tools/make_sounds

# The replays of real play under tests/replays/, played again in a window (Xvfb and xdotool);
# needed when the replays test says they were recorded by another build.
record-replays: build
	python3 tools/record_replays.py ./build/convoy

# Both start at "Menu Scene", like the game itself.
play: build
	./build/convoy

play-keys: build
	./build/convoy --keys

test: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	$(WITH_DISPLAY) ctest --preset release
	$(MAKE) lint JOBS=$(JOBS)
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	$(WITH_DISPLAY) ctest --preset asan
	cmake --preset fuzz
	cmake --build --preset fuzz --target fuzz_scene_loader fuzz_model_reader -j $(JOBS)
	mkdir -p build-fuzz/corpus/scene_loader
	./build-fuzz/fuzz/fuzz_scene_loader -max_total_time=60 -timeout=10 -rss_limit_mb=2048 build-fuzz/corpus/scene_loader tests/fixtures/data_fuzz_seeds
	mkdir -p build-fuzz/corpus/model_reader
	./build-fuzz/fuzz/fuzz_model_reader -max_total_time=30 -timeout=10 -rss_limit_mb=2048 build-fuzz/corpus/model_reader assets/models
	$(MAKE) web-build JOBS=$(JOBS)
	ctest --preset web -j $(JOBS)
	$(MAKE) web-smoke-run

# The browser build in build-web/: convoy.js, convoy.wasm, convoy.data and the test programs
# (run under node by ctest --preset web). Its libraries are built first by scripts/web_deps.sh,
# once: they stay in build-web/deps until their Debian source version changes.
web-build: setup
	@bash scripts/setup.sh web
	JOBS=$(JOBS) bash scripts/web_deps.sh
	cmake --preset web
	cmake --build --preset web -j $(JOBS)

# The browser build served to this machine only (127.0.0.1) as a phone's browser would get it
# from a static host: the manifest, service worker and .wasm with their types, nothing held
# in the HTTP cache (so a new build's service worker is seen at once). Open the address it
# prints, or copy build-web/ to any static host (https) for a phone.
WEB_PORT ?= 8080
web: web-build
	node web/serve.mjs build-web $(WEB_PORT)

# 1,000 SIGKILLs at random moments of headless levels on one data folder; not part of test.
soak: build
	@bash scripts/setup.sh python
	/usr/bin/python3 scripts/soak.py --binary build/convoy --kills 1000 --purchase-kills 300 --analytics-kills 100

# Every benchmark, then the ratios to their peers and the ten levels as multiples of real time
# (one core, one run), then the two-core frame figures.
bench: build
	./build/bench/convoy_bench
	/usr/bin/python3 scripts/bench_ratios.py
	bash scripts/bench_frames.sh

# Every level played by the bot over 20 seeds: build/league/league.csv and league.png.
league: build
	@bash scripts/setup.sh league
	/usr/bin/python3 scripts/league.py --seeds 20

# A screenshot of each level 30 s into a bot run: build/gallery/.
gallery: build
	bash scripts/gallery.sh

# clang-tidy's checks of .clang-tidy (no function in src/ over 60 lines) over the compile
# database of the lint preset, which is configured only, never built.
lint:
	@bash scripts/setup.sh lint
	cmake --preset lint >/dev/null
	run-clang-tidy -p build-lint -j $(JOBS) -quiet '^$(CURDIR)/src/'

# Every C++ file of the repository laid out by .clang-format.
format:
	@bash scripts/setup.sh lint
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

# The page of build-web/ in headless Chromium and in Firefox, on 127.0.0.1 (checks and figures
# in web/smoke/smoke.test.mjs, the Firefox checks in firefox.test.mjs; screenshots and
# figures.json land in build-web/smoke/). Firefox draws WebGL only in a window, hence the
# virtual display; one file at a time, so the figures are not taken beside another browser.
# web-smoke builds first, web-smoke-run takes build-web/ as it is. playwright-core and
# puppeteer-core come pinned by the lock file, installed again only when that file changes.
web-smoke: web-build
	$(MAKE) web-smoke-run

web-smoke-run:
	@bash scripts/setup.sh web
	cd web/smoke && { cmp -s package-lock.json node_modules/.installed-lock || \
		{ npm ci --no-audit --no-fund && cp package-lock.json node_modules/.installed-lock; }; }
	cd web/smoke && $(WITH_DISPLAY) node --test --test-concurrency=1 lib.test.mjs smoke.test.mjs firefox.test.mjs

clean:
	rm -rf build build-debug build-asan build-fuzz build-lint
