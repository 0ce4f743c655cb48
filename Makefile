# Thin wrapper over CMake. `make run` and `make test` are all the set-up there is.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
# Inputs per fuzz target in `make fuzz`, shared out over FUZZ_JOBS processes.
FUZZ_RUNS  ?= 1000000
FUZZ_JOBS  ?= 8
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all deps configure build run demo test test-plain test-asan format-check bench clean
.PHONY: install package fuzz fuzz-build fuzz-smoke screenshot

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Runs in the current directory, so kalor.log lands here.
run: build
	./$(BUILD)/kalorvik

# The example tree of a laptop's ACPI zone; DEMO_TREE picks another one of examples/.
DEMO_TREE ?= examples/sysfs
demo: build
	mkdir -p $(BUILD)/demo
	cd $(BUILD)/demo && KALORVIK_SYSFS_ROOT=$(CURDIR)/$(DEMO_TREE) ../kalorvik

test: deps format-check test-plain test-asan
	$(MAKE) fuzz-smoke

# Every tracked C and C++ file clean under .clang-format (clang-format 14).
format-check: deps
	scripts/check-format.sh

# The test builds treat warnings as errors. The option stays in build/'s
# cache, so a later `make run` or `make build` does not configure it away.
test-plain: deps
	cmake -S . -B $(BUILD) -DKALORVIK_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DKALORVIK_SANITIZE=ON -DKALORVIK_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKALORVIK_BENCH=ON -DKALORVIK_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done
	@echo "== bench/plot_bench.sh"; bench/plot_bench.sh $(BENCH_BUILD)

# The README's pictures, docs/kalorvik.png, docs/kalorvik-tray.png and
# docs/kalor-plot.png, from the built programs (the window and the tray icon
# under an Xvfb of their own, the icon in trayer).
screenshot: build
	scripts/screenshot.sh $(BUILD)

# Installs under PREFIX (default /usr/local); DESTDIR stages the tree elsewhere.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(or $(PREFIX),/usr/local)"

# The Debian package, kalorvik_<version>_<arch>.deb, lands in $(BUILD)/.
# Its time stamps are SOURCE_DATE_EPOCH, by default the last commit's date,
# so the same commit always gives the same file.
package: build
	cd $(BUILD) && cpack --config CPackConfig.cmake -G DEB

# libFuzzer targets (clang): the libraries are instrumented for coverage and
# built with AddressSanitizer and UndefinedBehaviorSanitizer.
FUZZ_TARGETS = sysfs_namespace_fuzzer number_format_fuzzer thermometer_fuzzer log_line_fuzzer

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DKALORVIK_FUZZ=ON -DKALORVIK_SANITIZE=ON \
	  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) --target kalorvik_fuzzers -j $(JOBS)

# A short bounded run of each target over its seed corpus (part of `make test`).
fuzz-smoke: fuzz-build
	cd $(FUZZ_BUILD) && ctest -L fuzz --output-on-failure -j 3

# The long runs: FUZZ_RUNS inputs per target; new inputs go to
# $(FUZZ_BUILD)/fuzz-runs/<target>/corpus, findings to .../artifacts.
fuzz: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	  w=$(CURDIR)/$(FUZZ_BUILD)/fuzz-runs/$$t; mkdir -p $$w/corpus $$w/artifacts; \
	  echo "== $$t: $(FUZZ_RUNS) inputs in $(FUZZ_JOBS) jobs, logs in $$w"; \
	  start=$$(date +%s); \
	  ( cd $$w && if [ -d /dev/shm ]; then export TMPDIR=/dev/shm; fi && nice $(CURDIR)/$(FUZZ_BUILD)/fuzz/$$t -runs=$$(( ($(FUZZ_RUNS) + $(FUZZ_JOBS) - 1) / $(FUZZ_JOBS) )) \
	      -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) -artifact_prefix=$$w/artifacts/ \
	      $$w/corpus $(CURDIR)/fuzz/corpus/$$t >/dev/null 2>&1 ) || true; \
	  echo "   $$(( $$(date +%s) - start )) s"; \
	  grep -h "^Done " $$w/fuzz-*.log || true; \
	  if [ -n "$$(ls -A $$w/artifacts)" ]; then echo "   findings:"; ls $$w/artifacts; exit 1; fi; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
