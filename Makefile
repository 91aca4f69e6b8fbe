# The two commands of the README: `make test` and `make demo`.
PRESET ?= default
BUILD  ?= build
JOBS   ?= $(shell nproc)

.PHONY: test demo deps configure build asan clean

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

configure: deps
	cmake --preset $(PRESET)

deps:
	tools/install-deps

# The Tessaly installation road in a fresh machine root (tests/e2e/run): the silent setup, the web pages' calls,
# a repair and the removal, ending with the machine as it was. tests/demo/run is the engine's own sample setup.
demo: build
	tests/e2e/run $(BUILD)

# Local run of every test under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake --preset asan && cmake --build build-asan -j$(JOBS) && \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp ctest --test-dir build-asan --output-on-failure -j$(JOBS)

clean:
	rm -rf build build-asan build-tsan
