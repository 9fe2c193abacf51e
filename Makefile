# make run: set up, build and start the shell. make test: set up, build with sanitizers, run every test.
# make bench: benchmarks beside their baselines. make fuzz: each fuzz target for a minute.
# make demo: replay the bundled demo script and write its frames into the build folder.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test demo bench fuzz clean web serve-web

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

run: build
	cd build/release/bin && ./brenix

test: deps
	cmake --preset test
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)
	bash scripts/fuzz.sh 10

# Each fuzz target for a minute; longer runs: bash scripts/fuzz.sh SECONDS [TARGET...]
fuzz: deps
	bash scripts/fuzz.sh 60

# Benchmarks in a release build; each figure is printed as a ratio to its baseline.
bench: deps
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

# The shell as a web page: build/web/site/brenix.html with its files. serve-web serves it on localhost.
web: deps
	bash scripts/web.sh

serve-web: web
	python3 hosts/web/serve.py
