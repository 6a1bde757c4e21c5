# Dovrane: the two commands. `make run` builds a release and flies the
# default scenario in the simulated host and writes its flight report
# (build/release/report/index.html); `make test` builds and runs every
# test. Both install what a fresh machine lacks first: `make run` only what
# flying needs (the build tools, python3 with matplotlib), `make test` the
# rest too (GoogleTest, Benchmark, MinGW, wine, Chromium, parallel, clang).

SCENARIO ?= scenarios/deorbit-to-stop.scn
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test asan-test bench fuzz deps run-deps clean windows windows-test

deps:
	@sh tools/ensure-deps.sh test

run-deps:
	@sh tools/ensure-deps.sh run

test: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)
	$(MAKE) --no-print-directory windows-test

# The module for the host on Windows: build/windows/Modules/Plugin/Dovrane.dll,
# cross-built with MinGW-w64; `make windows` also runs its tests (tables, a
# build against SDK-style headers, a flight in a Windows test host under wine).
windows: deps windows-test

windows-test:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)

asan-test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Without the tests and benchmarks, which need what only `make test` installs.
run: run-deps
	cmake --preset release -DDOVRANE_BUILD_TESTS=OFF -DDOVRANE_BUILD_BENCH=OFF
	cmake --build --preset release -j $(JOBS)
	./build/release/sim/dovrane-sim $(SCENARIO) --report build/release/report

bench: deps
	cmake --preset release -DDOVRANE_BUILD_BENCH=ON
	cmake --build --preset release -j $(JOBS)
	./build/release/bench/dovrane_bench

# Every fuzz harness (fuzz/) for FUZZ_SECONDS each, built with clang and
# libFuzzer; findings land in build/fuzz/artifacts/.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	sh fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
