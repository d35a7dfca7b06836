# make        build build/pyreload, build/vboard, build/romkit and the samples
# make test   build with sanitizers in build/asan and run every test
# make demo   update a fresh virtual board with a newer BIOS and show the result
# make install  build, then install the three tools into $(PREFIX)/bin and their
#             manual pages into $(PREFIX)/share/man/man1 (PREFIX default /usr/local;
#             DESTDIR, if given, is put in front of both)
# make fuzz   build the libFuzzer targets with clang and run each FUZZ_SECONDS (default 60);
#             FUZZ_COVERAGE=1 then prints the line coverage each reaches
.PHONY: all build deps test-deps fuzz-deps test demo install fuzz clean

PREFIX ?= /usr/local

all: build

deps:
	@sh scripts/install-deps.sh

test-deps:
	@sh scripts/install-deps.sh --test

fuzz-deps:
	@sh scripts/install-deps.sh --fuzz

# The tools as shipped: link-time optimisation takes a third off an update's
# instructions; linking statically leaves nothing to the dynamic linker
# (start-up from 3.5 M to 1.3 M instructions) and takes an update from 4.5 to
# 2.6 MB resident. The tools need nothing of the C library that a static link
# loses (no name service, no locales). The test build keeps plain linking, as
# it links every test.
RELEASE_FLAGS = -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DCMAKE_EXE_LINKER_FLAGS=-static

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(RELEASE_FLAGS) >/dev/null
	cmake --build build --target pyreload vboard romkit samples

test: test-deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPYRELOAD_SANITIZE=ON >/dev/null
	cmake --build build/asan
	cd build/asan && ctest --output-on-failure -j2

demo: build
	sh scripts/demo.sh

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

fuzz: build fuzz-deps
	sh scripts/fuzz.sh
	@if [ "$(FUZZ_COVERAGE)" = 1 ]; then sh scripts/fuzz-coverage.sh; fi

clean:
	rm -rf build
