# The two commands of the README: `make run` and `make test`.
JOBS    ?= $(shell nproc)
GEN      = -G Ninja
BUILD    = build
TBUILD   = build-test

.PHONY: deps run build test bench fuzz clean

deps:
	@bash tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The device simulator on a free loopback port and MorvaneLite on a demo settings folder in
# $(BUILD)/run-demo whose one tile is that simulator; ARGS go to MorvaneLite.
run: build
	@bash tools/run-demo.sh $(BUILD) $(ARGS)

test: deps
	@cmake -S . -B $(TBUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON -DMV_TESTS=ON >/dev/null
	@cmake --build $(TBUILD) -j $(JOBS)
	@cd $(TBUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	@cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DMV_TESTS=OFF -DMV_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/Bench*; do [ -x $$b ] && $$b --benchmark_min_time=0.2 || exit 1; done

FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	   -DMV_TESTS=OFF -DMV_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@# each target starts from a copy of its seed corpus, so the checked-in seeds stay as they are
	@for f in $$(find build-fuzz -maxdepth 3 -type f -executable -name 'Fuzz*'); do \
	  n=$$(basename $$f); c=build-fuzz/corpus/$$n; mkdir -p $$c; \
	  for s in */fuzz/corpus/$$n */*/fuzz/corpus/$$n; do [ -d $$s ] && cp -r $$s/. $$c/; done; \
	  echo "== $$f"; $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=build-fuzz/$$n- $$c || exit 1; done

clean:
	rm -rf $(BUILD) $(TBUILD) build-bench build-fuzz
