# The two commands of the README: `make run` and `make test`. Plain `make` lists the targets.
JOBS    ?= $(shell nproc)
GEN      = -G Ninja
BUILD    = build
TBUILD  ?= build-test
RBUILD   = build-test-rel
BBUILD   = build-bench
LOGCRASH_RUNS ?= 1
# `make bench` runs the servers' import benchmarks without a goal shorter (each names it in its
# output): the year import two rounds, its statements on a month of the year; the default import
# against the bulk path three repetitions of its smaller sizes and its largest file of 200,000
# records, not 500,000; the longer minimum times of short iterations 0.5 s (each shows its
# "min_time:"); the desk's tiles ten poll cycles, not 20. The record listing's stall at 2,000,000
# entries keeps its five repetitions, the bulk loader its two rounds and the firmware upload its two
# runs: with one, a figure would be a cold one.
IMPORT_ROUNDS ?= 2
IMPORT_REPS ?= 3
IMPORT_STATEMENTS_RECORDS ?= 4380
IMPORT_LARGEST_RECORDS ?= 200000
LISTING_LARGEST_REPS ?= 5
LOADER_ROUNDS ?= 2
FIRMWARE_RUNS ?= 2
MIN_TIME_CAP ?= 0.5
DESK_CYCLES ?= 10

.PHONY: help deps run-deps run build test bench fuzz clean

help:
	@echo "Targets:"
	@echo "  make run     build (RelWithDebInfo, in $(BUILD)/), start the device simulator and MorvaneLite"
	@echo "               on a demo settings folder whose one tile is the simulator; ARGS=... go to MorvaneLite"
	@echo "  make build   only build what 'make run' builds"
	@echo "  make test    build and run every test twice: with sanitizers (Debug, clang, $(TBUILD)/) and as"
	@echo "               'make run' builds it (RelWithDebInfo, $(RBUILD)/); a failure in either fails"
	@echo "  make bench   build and run the benchmarks (Release, $(BBUILD)/; BBUILD=<folder> runs them in an"
	@echo "               existing build folder as it is configured, with the benchmarks switched on)"
	@echo "  make fuzz    run every fuzz target for FUZZ_SECONDS (default $(FUZZ_SECONDS)) seconds (clang, build-fuzz/)"
	@echo "  make deps    install the Debian packages of everything here, test servers included"
	@echo "               (tools/install-deps.sh; 'make run' installs only what the program needs)"
	@echo "  make clean   remove the build folders"
	@echo "  make help    this list (also plain 'make')"

deps:
	@bash tools/install-deps.sh

run-deps:
	@echo "== checking the packages building and running need (tools/install-deps.sh run)"
	@bash tools/install-deps.sh run

# Configured once: the build itself configures again when a CMake file changed. Each phase says
# so as it starts, and the build's steps carry the seconds since it began: a first build is long.
build: run-deps
	@grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' $(BUILD)/CMakeCache.txt 2>/dev/null && \
	  grep -qx 'MV_TESTS:BOOL=OFF' $(BUILD)/CMakeCache.txt && [ -f $(BUILD)/build.ninja ] || \
	  { echo "== configuring $(BUILD)/ (once; about a minute)"; \
	    cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_TESTS=OFF >/dev/null; }
	@steps=$$(bash tools/build-steps.sh $(BUILD)) || exit 1; \
	if [ "$$steps" = 0 ]; then echo "== $(BUILD)/ is up to date"; \
	elif [ -x $(BUILD)/MorvaneLite ]; then echo "== building in $(BUILD)/ on $(JOBS) processors ($$steps steps)"; \
	else echo "== building in $(BUILD)/ on $(JOBS) processors (the first build: about 150 steps and 10 to 15" \
	  "minutes of processor time; JOBS=2 make run takes fewer processors)"; fi
	@NINJA_STATUS="[%f/%t, %es] " cmake --build $(BUILD) -j $(JOBS)

# The device simulator on a free loopback port and MorvaneLite on a demo settings folder in
# $(BUILD)/run-demo whose one tile is that simulator; ARGS go to MorvaneLite.
run: build
	@echo "== starting the device simulator and MorvaneLite"
	@bash tools/run-demo.sh $(BUILD) $(ARGS)

# Both builds carry line tables only as debug information (the same code, built faster); the fuzz
# corpora are replayed in the sanitizer build. The sanitizer build compiles with clang: at -O0 with
# the sanitizers it needs about half of g++'s compiler time, and a second compiler finds what only
# one of them accepts. Every test runs in both, even after a failure.
# The two builds are configured side by side. Tests run one (sanitizer build) or two
# (RelWithDebInfo build) more at a time than there are processors: many of them wait on servers,
# peers and timers (on 2 processors the tests of the RelWithDebInfo build used 42 % of the
# processor time; 4 at a time took 100 s instead of 148 s).
# Each step ends with a line "phase: <step> <seconds> s" (tools/ci-time.sh collects them). After
# the runs the log lists every test reported as skipped, with its cases and their reasons
# (tools/ctest-skips.sh), then the failures.
timed = t0=$$(date +%s); $(2); rc=$$?; echo "phase: $(1) $$(( $$(date +%s) - t0 )) s"; exit $$rc

test: deps
	@$(call timed,configure,{ CC=clang CXX=clang++ cmake -S . -B $(TBUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON -DMV_TESTS=ON \
	   -DMV_LINE_TABLES=ON -DMV_FUZZ_REPLAY=ON -DMV_WERROR=ON >/dev/null & p=$$!; \
	   cmake -S . -B $(RBUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_SANITIZE=OFF -DMV_TESTS=ON \
	   -DMV_LINE_TABLES=ON -DMV_FUZZ_REPLAY=OFF -DMV_BENCH=ON -DMV_WERROR=ON >/dev/null; r=$$?; wait $$p || r=1; [ $$r -eq 0 ]; })
	@$(call timed,build $(TBUILD),cmake --build $(TBUILD) -j $(JOBS))
	@$(call timed,build $(RBUILD),cmake --build $(RBUILD) -j $(JOBS))
	@rc=0; for b in $(TBUILD) $(RBUILD); do \
	  if [ $$b = $(TBUILD) ]; then j=$$(( $(JOBS) + 1 )); else j=$$(( $(JOBS) + 2 )); fi; \
	  echo "== tests in $$b ($$j at a time)"; t0=$$(date +%s); \
	  rm -f $$b/Testing/Temporary/LastTestsFailed.log $$b/Testing/Temporary/ctest-junit.xml; \
	  (cd $$b && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $$j --timeout 600 \
	     --output-junit Testing/Temporary/ctest-junit.xml) || rc=1; \
	  echo "phase: tests in $$b $$(( $$(date +%s) - t0 )) s"; \
	done; \
	bash tools/ctest-skips.sh $(TBUILD) $(RBUILD); \
	[ $$rc -eq 0 ] || { bash tools/ctest-failures.sh $(TBUILD) $(RBUILD); echo "make test: tests failed"; }; exit $$rc

# A new folder is configured as Release; an existing one keeps its configuration (only the
# benchmarks are switched on) and only the benchmarks and what they need are built in it.
bench: deps
	@if [ -f $(BBUILD)/CMakeCache.txt ]; then cmake -S . -B $(BBUILD) -DMV_BENCH=ON >/dev/null && \
	  echo "make bench: in $(BBUILD) ($$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' $(BBUILD)/CMakeCache.txt) build)"; \
	else cmake -S . -B $(BBUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DMV_TESTS=OFF -DMV_BENCH=ON >/dev/null; fi
	@cmake --build $(BBUILD) -j $(JOBS) --target mv_benches
	@# only the programs (not the folders beside them); a program that fails stops the run, named, and
	@# so does one that prints no figure for BENCH_STALL_SECONDS (tools/bench-run.sh). The crash-log
	@# soak runs each case LOGCRASH_RUNS times here: on two processors one run of its loaded
	@# machine takes 4 to 23 s, and its 25 a case were 15 minutes alone; three a case were still 321 s
	@# of a `make bench` on a busy machine, one a case keeps each case's figure (a soak sets
	@# MV_LOGCRASH_RUNS).
	@# The programs on the database servers share one MariaDB and one PostgreSQL started once for
	@# the run (each program in a database of its own, as under ctest): started by each program, the
	@# two took some 30 s a program on two processors. They stop when the run ends, however it ends.
	@t0=$$(date +%s); srv=$$(mktemp -d "$${TMPDIR:-/tmp}/mvbench-sql-XXXXXX"); \
	  if bash tools/sqlservers.sh shared-start $$srv/servers.conn $$$$ >/dev/null; then export MV_SQLSERVERS=$$srv/servers.conn; \
	  else echo "make bench: the shared database servers did not start: each program starts its own"; fi; \
	  trap 'bash tools/sqlservers.sh shared-stop $$srv/servers.conn >/dev/null 2>&1; rm -rf $$srv' EXIT; \
	  echo "make bench: database servers started in $$(( $$(date +%s) - t0 )) s"; \
	  for b in $(BBUILD)/bench/Bench*; do [ -f $$b ] && [ -x $$b ] || continue; t=$$(date +%s); \
	  MV_LOGCRASH_RUNS=$${MV_LOGCRASH_RUNS:-$(LOGCRASH_RUNS)} MV_BENCH_IMPORT_ROUNDS=$${MV_BENCH_IMPORT_ROUNDS:-$(IMPORT_ROUNDS)} \
	  MV_BENCH_IMPORT_REPS=$${MV_BENCH_IMPORT_REPS:-$(IMPORT_REPS)} \
	  MV_BENCH_IMPORT_LARGEST_RECORDS=$${MV_BENCH_IMPORT_LARGEST_RECORDS:-$(IMPORT_LARGEST_RECORDS)} \
	  MV_BENCH_LISTING_LARGEST_REPS=$${MV_BENCH_LISTING_LARGEST_REPS:-$(LISTING_LARGEST_REPS)} \
	  MV_BENCH_LOADER_ROUNDS=$${MV_BENCH_LOADER_ROUNDS:-$(LOADER_ROUNDS)} MV_BENCH_FIRMWARE_RUNS=$${MV_BENCH_FIRMWARE_RUNS:-$(FIRMWARE_RUNS)} \
	  MV_BENCH_MIN_TIME_CAP=$${MV_BENCH_MIN_TIME_CAP:-$(MIN_TIME_CAP)} MV_BENCH_DESK_CYCLES=$${MV_BENCH_DESK_CYCLES:-$(DESK_CYCLES)} \
	  MV_BENCH_IMPORT_STATEMENTS_RECORDS=$${MV_BENCH_IMPORT_STATEMENTS_RECORDS:-$(IMPORT_STATEMENTS_RECORDS)} \
	  bash tools/bench-run.sh $$b --benchmark_min_time=0.2 || \
	    { echo "make bench: $$b failed"; exit 1; }; \
	  echo "make bench: $$(basename $$b) took $$(( $$(date +%s) - t )) s"; done; \
	  echo "make bench: all programs took $$(( $$(date +%s) - t0 )) s"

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
	rm -rf $(BUILD) $(TBUILD) $(RBUILD) $(BBUILD) build-fuzz
