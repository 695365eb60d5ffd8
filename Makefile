# make run   - install what is missing, build, start the program with the local stand-ins
# make test  - install what is missing, build, run every test
# make build - build the web interface and the native program
# make bench - build and run the benchmarks
# make format - format the C++ and web sources (make test checks it)

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build web native test run bench format clean

all: build

bootstrap:
	@scripts/bootstrap

web:
	@if [ -f web/package.json ]; then npm --prefix web run build; fi

native:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The web build is packed into the executable, so it comes first.
build: bootstrap
	@$(MAKE) --no-print-directory web
	@$(MAKE) --no-print-directory native

test: build
	scripts/run-tests

# Builds with the pages pointed at the local remote-service stand-in, then starts the program.
run:
	@scripts/run-local

bench: build
	@if [ -x bench/run ]; then bench/run; else echo "no benchmarks yet"; fi

format: bootstrap
	@scripts/format

clean:
	rm -rf $(BUILD_DIR) web/dist
