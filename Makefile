# The README's commands. `make demo` and `make test` install what is missing, build and run.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: deps configure build test demo play dev bench sanitize clean

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The demo builds only what it runs: the shell, the dev server, the bundler and both package sets.
DEMO_TARGETS = lifeshell lifeshell-devserver lifeshell-bundle demo_packages demo_server_packages

demo: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	bash scripts/run-demo $(BUILD)

# The demo in a desktop window, played with the mouse and the keyboard.
play: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	bash scripts/run-demo $(BUILD) play

# The script author's run loop: content/packages bundled on the fly, rebundled and restarted on
# every saved change (scripts/dev; DEV="--window --open HelloUI" adds its options).
DEV ?=
dev: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target lifeshell lifeshell-devserver lifeshell-bundle demo_video
	bash scripts/dev --build $(BUILD) --watch $(DEV)

bench: build
	bash scripts/run-benchmarks $(BUILD)

# Unit tests and fuzz targets under AddressSanitizer + UndefinedBehaviorSanitizer, built by
# clang in a tree of their own.
$(ASAN_BUILD)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(ASAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
	  -DLIFESHELL_SANITIZE=ON -DLIFESHELL_FUZZ=ON -DLIFESHELL_BENCH=OFF $(CMAKE_ARGS)

sanitize: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE nosanitize

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
