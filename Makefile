# The two commands a fresh machine needs: `make run` (the demo job) and `make test`.
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
JOBS       ?= $(shell nproc)
PACKAGES   := cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev \
              libtomlplusplus-dev nlohmann-json3-dev clang libclang-rt-14-dev
# The fuzzer's run inside `make test`: fixed seed and count, a few seconds. `make fuzz` runs for
# FUZZ_SECONDS instead.
FUZZ_RUNS    ?= 50000
FUZZ_SECONDS ?= 600

.PHONY: all deps configure build test test-sanitize run bench fuzz fuzz-build fuzz-short clean

all: build

# Installs what the build needs from Debian's packages, only when something is missing.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing Debian packages:$$missing (run as root, or install them)"; exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# From scratch, so that a stale tree can hide nothing.
test: deps
	rm -rf $(BUILD)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	rm -rf $(BUILD_FUZZ)
	$(MAKE) fuzz-short

test-sanitize: deps
	rm -rf $(BUILD_SAN)
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DNANDPROG_SANITIZE=ON -DNANDPROG_BENCH=OFF
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Only what the demo needs: the front end, not the tests and benchmarks.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target nandprog
	./$(BUILD)/nandprog run examples/demo.toml

# Clang with libFuzzer and the sanitizers, for the job-file reader only.
fuzz-build: deps
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	      -DNANDPROG_FUZZ=ON -DNANDPROG_BENCH=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target jobfile_fuzz

# New inputs go to a corpus of the build folder; examples/ and fuzz/seeds are only read.
fuzz-short: fuzz-build
	rm -rf $(BUILD_FUZZ)/corpus && mkdir -p $(BUILD_FUZZ)/corpus
	./$(BUILD_FUZZ)/jobfile_fuzz -seed=1 -runs=$(FUZZ_RUNS) -artifact_prefix=$(BUILD_FUZZ)/ \
	    $(BUILD_FUZZ)/corpus examples fuzz/seeds

fuzz: fuzz-build
	mkdir -p $(BUILD_FUZZ)/corpus
	./$(BUILD_FUZZ)/jobfile_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(BUILD_FUZZ)/ \
	    $(BUILD_FUZZ)/corpus examples fuzz/seeds

bench: build
	./$(BUILD)/nand_bench

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
