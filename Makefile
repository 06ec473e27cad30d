# make test   install what is missing, build both trees, run every test
# make demo   build the setup executable and run one setup under Wine
# make bench-setup   time silent installs of our setups beside NSIS's (slow)
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: all deps host win32 fuzz bench test test-host test-win32 test-fuzz test-bench bench-setup demo clean
# Host benchmarks, built in the bench tree (no sanitizers).
BENCH_TARGETS ?= cabpack cab_bench inflate_bench model_decode_bench pel_bench

all: host win32

deps:
	bash scripts/install-deps.sh

$(BUILD)/host/CMakeCache.txt:
	cmake -S . -B $(BUILD)/host -DQM_KIND=host -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(BUILD)/win32/CMakeCache.txt:
	cmake -S . -B $(BUILD)/win32 -DQM_KIND=win32 -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DQM_HOST_TOOLS=$(abspath $(BUILD)/host/tools)

$(BUILD)/bench/CMakeCache.txt:
	cmake -S . -B $(BUILD)/bench -DQM_KIND=host -DQM_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release

$(BUILD)/fuzz/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz -DQM_KIND=fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo

host: deps $(BUILD)/host/CMakeCache.txt
	cmake --build $(BUILD)/host -j $(JOBS)

win32: deps host $(BUILD)/win32/CMakeCache.txt
	cmake --build $(BUILD)/win32 -j $(JOBS)

bench: deps $(BUILD)/bench/CMakeCache.txt
	cmake --build $(BUILD)/bench -j $(JOBS) --target $(BENCH_TARGETS)

fuzz: deps $(BUILD)/fuzz/CMakeCache.txt
	cmake --build $(BUILD)/fuzz -j $(JOBS)

test-host: host
	cd $(BUILD)/host && ctest --output-on-failure -j $(JOBS) -LE bench

test-win32: win32
	QM_BUILD=$(abspath $(BUILD)/win32) bash scripts/test-env.sh \
	  ctest --test-dir $(BUILD)/win32 --output-on-failure -j $(JOBS)

test-bench: bench
	cd $(BUILD)/bench && ctest --output-on-failure -L bench -V

test-fuzz: fuzz
	cd $(BUILD)/fuzz && ctest --output-on-failure -j $(JOBS)

test: test-host test-win32 test-fuzz test-bench

# BENCH_BEFORE=DIR: a folder with LAUNCHER.exe, STUB32.exe and KEST0001.DLL
# of an earlier build, timed in the same run beside this one.
bench-setup: host win32
	QM_BUILD=$(abspath $(BUILD)/win32) QM_HOST_TOOLS=$(abspath $(BUILD)/host/tools) \
	  bash bench/setup_bench.sh $(if $(BENCH_BEFORE),--before $(abspath $(BENCH_BEFORE)))

demo: deps $(BUILD)/host/CMakeCache.txt $(BUILD)/win32/CMakeCache.txt
	bash scripts/demo.sh $(abspath $(BUILD))

clean:
	rm -rf $(BUILD)
