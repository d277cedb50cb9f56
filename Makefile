# Wraps the usual commands, through the CMake presets (CMakePresets.json).
# `make test` and `make demo` work on a fresh machine: they install what is
# missing first. The programs land in build/bin, the libraries in build/lib.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DEMO_ROOT ?= demo-root
DEMO_COMPANIES ?= 200

.PHONY: all deps configure build test demo bench asan tsan fuzz release install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@test -f build/CMakeCache.txt || cmake --preset default

build: configure
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)

# Only what the demo runs: ktrx-host, the module and the libraries beside them.
demo: configure
	cmake --build --preset demo -j $(JOBS)
	@test -d $(DEMO_ROOT) || build/bin/ktrx-host init-demo $(DEMO_ROOT) --companies $(DEMO_COMPANIES)
	build/bin/ktrx-host services --root $(DEMO_ROOT)
	build/bin/ktrx-host serve --root $(DEMO_ROOT)

bench: build
	@for b in build/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The libFuzzer targets (clang, build-fuzz/), each run FUZZ_SECONDS over its
# corpus; a crash or a broken invariant fails (scripts/run-fuzz).
FUZZ_SECONDS ?= 30
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzz $(FUZZ_SECONDS)

# The optimised build a packager makes: the module, the host and their files,
# without tests or benchmarks (build-release/).
release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

install: build
	cmake --install build --prefix $(PREFIX)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-release
