# Wraps the usual commands. `make test` and `make demo` work on a fresh machine:
# they install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
DEMO_ROOT ?= demo-root
DEMO_COMPANIES ?= 200

.PHONY: all deps configure build test demo bench asan clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	@test -d $(DEMO_ROOT) || $(BUILD)/bin/ktrx-host init-demo $(DEMO_ROOT) --companies $(DEMO_COMPANIES)
	$(BUILD)/bin/ktrx-host services --root $(DEMO_ROOT)
	$(BUILD)/bin/ktrx-host serve --root $(DEMO_ROOT)

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) --timeout 900

clean:
	rm -rf $(BUILD)
