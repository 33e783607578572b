# The two commands of the README: `make test` and `make demo`.
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
BUILD  ?= build
CMAKE  ?= cmake
CTEST  ?= ctest

RELEASE_DIR := $(BUILD)/release
ASAN_DIR    := $(BUILD)/asan
FUZZ_DIR    := $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
# An input that runs longer than this many seconds is a hang: the target stops and keeps it.
FUZZ_TIMEOUT ?= 60

.PHONY: all release asan test test-release test-asan demo install bench fuzz format clean

all: release

release:
	$(CMAKE) -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTTX_WERROR=ON
	$(CMAKE) --build $(RELEASE_DIR) -j $(JOBS)

asan:
	$(CMAKE) -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTTX_WERROR=ON -DTTX_SANITIZE=ON \
	  -DTTX_BUILD_BENCH=OFF -DTTX_BUILD_EXAMPLES=OFF
	$(CMAKE) --build $(ASAN_DIR) -j $(JOBS)

# CTest counts a skipped test as passed and keeps its reason in its log: the reasons are listed
# after the run, whatever its outcome.
test-release: release
	@status=0; $(CTEST) --test-dir $(RELEASE_DIR) --output-on-failure -j $(JOBS) || status=$$?; \
	  sh tests/support/report-skips.sh $(RELEASE_DIR); exit $$status

test-asan: asan
	@status=0; ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(CTEST) --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) || status=$$?; \
	  sh tests/support/report-skips.sh $(ASAN_DIR); exit $$status

test: test-release test-asan

# Builds only the example host and the tool (the release configuration, its output kept in a
# log and shown only when it fails), then runs them.
demo:
	@mkdir -p $(RELEASE_DIR)
	@echo "Building the example host and xmptemporal (release, a minute or so the first time; log in $(RELEASE_DIR)/demo-build.log)"
	@( $(CMAKE) -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTTX_WERROR=ON && \
	   $(CMAKE) --build $(RELEASE_DIR) -j $(JOBS) --target ttx_demo xmptemporal ) \
	  > $(RELEASE_DIR)/demo-build.log 2>&1 || { cat $(RELEASE_DIR)/demo-build.log; exit 1; }
	@sh examples/demo.sh $(RELEASE_DIR)

install: release
	$(CMAKE) --install $(RELEASE_DIR) --prefix $(PREFIX)

bench: release
	@for b in $(RELEASE_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

fuzz:
	$(CMAKE) -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTTX_BUILD_FUZZ=ON -DTTX_BUILD_TESTS=OFF -DTTX_BUILD_BENCH=OFF -DTTX_BUILD_EXAMPLES=OFF
	$(CMAKE) --build $(FUZZ_DIR) -j $(JOBS)
	@set -e; for f in $(FUZZ_DIR)/fuzz/fuzz_*; do \
	  n=$$(basename $$f); mkdir -p $(FUZZ_DIR)/corpus/$$n; \
	  echo "== $$n for $(FUZZ_SECONDS) s"; \
	  seeds=fuzz/corpus/$$n; [ -d $$seeds ] || seeds=; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1 $(FUZZ_DIR)/corpus/$$n $$seeds; \
	done

# The folders of C++ sources that exist (the tool's folder comes with the tool).
FORMAT_DIRS := $(wildcard include src velmorxmp tests bench fuzz examples tools)

format:
	find $(FORMAT_DIRS) -name '*.[ch]pp' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
