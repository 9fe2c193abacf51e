# make run: set up, build and start the shell. make test: set up, build with sanitizers, run every test.
# make bench: benchmarks beside their baselines; make bench-web: the player page's seek. make fuzz: each
# fuzz target for a minute.
# make demo: replay the bundled demo script and write its frames into the build folder.
# make package: the Debian package, in build/package, and Debian's checks of it. make plain-check: a
# packager's plain CMake build and its tests, with g++ and with clang. make reproducible: the site and
# the package built twice, in build/repro-a and build/repro-b, and compared byte for byte.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test demo bench bench-web fuzz clean web serve-web package plain-check reproducible

all: build

build:
	@bash scripts/install-deps.sh run
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# brenix as installed runs: in ~/.local/share/brenix, so its accounts outlive make clean.
run: build
	build/release/bin/brenix

test:
	@bash scripts/install-deps.sh test
	cmake --preset test
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)
	bash scripts/fuzz.sh 10

# The player page's seek, in headless Chromium on the page's build: a seek from the start to the end of
# recordings of 1,000 and 10,000 lines (needs chromium, node and npm, as the web test does).
bench-web: web
	bash tests/web/run.sh $(CURDIR)/build/web $(CURDIR)/build/release/brenix-host-tools.cmake $(CURDIR)/build/release/bin \
		../../bench/player_seek.mjs

# Each fuzz target for a minute; longer runs: bash scripts/fuzz.sh SECONDS [TARGET...]
fuzz:
	@bash scripts/install-deps.sh test
	bash scripts/fuzz.sh 60

# Benchmarks in a release build; each figure is printed as a ratio to its baseline.
bench:
	@bash scripts/install-deps.sh bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	build/bench/bin/shell_bench

# Replays demo/road.txt on a first start and writes its frames into build/release/demo, and its
# film into docs/road.gif, the picture at the top of the README.
demo: build
	rm -rf build/release/demo && mkdir -p build/release/demo
	cp build/release/bin/system2.qbf build/release/demo/
	cd build/release/demo && ../bin/brenix-replay --last-frame 06-last.png --movie ../../../docs/road.gif \
		../../../demo/road.txt
	@echo "frames written to build/release/demo, the film to docs/road.gif"

clean:
	rm -rf build

# The shell as a web page: build/web/site/brenix.html with its files. The page's build runs the native
# release's gencharset, mkqbf, brenix-replay and mkicon, so those come first. serve-web serves it on
# localhost, compressed as a static host would, on PORT (make serve-web PORT=9000).
PORT ?= 8080

web:
	@bash scripts/install-deps.sh web
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target gencharset mkqbf brenix-replay mkicon
	cmake --preset web
	cmake --build --preset web -j $(JOBS)
	@echo "built: build/web/site/brenix.html"

serve-web: web
	python3 scripts/serve.py --port $(PORT)

# The Debian package from the release build: build/package/brenix_<version>_<arch>.deb, checked with
# lintian (no error, no warning), hardening-check, appstreamcli and desktop-file-validate. cpack gives
# the package's own parts (its control and data archives) the modes the file mode mask leaves, hence
# the mask, so that every builder's package is the same.
package: build
	@bash scripts/install-deps.sh package
	rm -f build/package/*.deb
	umask 022 && cpack -G DEB --config build/release/CPackConfig.cmake -B build/package
	bash packaging/check-package.sh build/package/brenix_*.deb

# The page's site and the Debian package built twice from these sources, one after the other in two
# fresh folders (build/repro-a, build/repro-b), and compared with diffoscope, whose report a
# difference prints: two builds of one commit must give the same files byte for byte.
reproducible:
	@bash scripts/install-deps.sh reproducible
	bash scripts/reproducible.sh

# A plain CMake build as a packager runs it (no preset, the default generator, warnings not errors),
# with g++ and with clang, and its tests; the window, web and fault tests are left to make test.
plain-check:
	@bash scripts/install-deps.sh test
	bash scripts/plain-check.sh
