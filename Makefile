# make        build build/pyreload, build/vboard, build/romkit and the samples
# make test   build with sanitizers in build/asan and run every test
# make demo   update a fresh virtual board with a newer BIOS and show the result
.PHONY: all build deps test-deps test demo clean

all: build

deps:
	@sh scripts/install-deps.sh

test-deps:
	@sh scripts/install-deps.sh --test

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build --target pyreload vboard romkit samples

test: test-deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPYRELOAD_SANITIZE=ON >/dev/null
	cmake --build build/asan
	cd build/asan && ctest --output-on-failure -j2

demo: build
	sh scripts/demo.sh

clean:
	rm -rf build
