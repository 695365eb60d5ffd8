# make run   - install what is missing, build the program and its pages, start them with the local stand-ins
# make test  - install what is missing, build, run every test
# make build - build the web interface and the native program (with the tests and benchmarks)
# make bench - build and run the benchmarks
# make format - format the C++ and web sources (make test checks it)
# Each step runs only when its inputs changed: a build with nothing changed takes seconds.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# CI builds treat compiler warnings as errors.
WARNINGS_AS_ERRORS = $(if $(filter true,$(CI)),ON,OFF)

# The web build's inputs: its sources and configuration, the sources its type checks read, its installed
# dependencies, and the build settings the pages take from the environment (VITE_*). What the tests and
# benches leave behind (output, screenshots, traces) is never an input.
WEB_STAMP = web/node_modules/.orv-web-build.stamp
WEB_SETTINGS = web/node_modules/.orv-web-build.settings
WEB_INPUTS := $(shell find web tests/e2e tests/support \( -name node_modules -o -name dist -o -name output \
                -o -name test-results \) -prune -o -type f -print 2>/dev/null) \
              $(wildcard substitutes/*.ts substitutes/*/*.ts web/node_modules/.package-lock.json)
CMAKE_SETTINGS = $(BUILD_DIR)/.orv-cmake.settings
# The host admits the AI provider's origin the pages are built with; always passed, so that a build without it
# goes back to the provider's own origin instead of keeping an earlier run's stand-in address.
AI_PROVIDER_ORIGIN = $(subst ','\'',$(VITE_AI_PROVIDER_ORIGIN))

.PHONY: all bootstrap build web native program test run bench format clean FORCE

all: build

bootstrap:
	@scripts/bootstrap

# A web build that is gone (web/dist removed) is made again whatever the stamp says.
web:
	@if [ -f web/package.json ]; then \
	  [ -f web/dist/index.html ] || rm -f $(WEB_STAMP); \
	  $(MAKE) --no-print-directory $(WEB_STAMP); \
	fi

$(WEB_SETTINGS): FORCE
	@mkdir -p $(@D)
	@env | grep '^VITE_' | sort > $@.new || true
	@if cmp -s $@.new $@; then rm -f $@.new; else mv $@.new $@; fi

$(WEB_STAMP): $(WEB_INPUTS) $(WEB_SETTINGS)
	@echo "web: type checks and the production build (web/dist)"
	@npm --prefix web run --silent build -- --logLevel warn
	@touch $@

# Configures when the build folder is new or its settings changed; CMake itself notices edited CMake files.
$(CMAKE_SETTINGS): FORCE
	@mkdir -p $(@D)
	@{ echo "$(BUILD_TYPE) $(WARNINGS_AS_ERRORS) $(CMAKE_FLAGS)"; echo 'AI provider: $(AI_PROVIDER_ORIGIN)'; } > $@.new
	@if cmp -s $@.new $@ && [ -f $(BUILD_DIR)/build.ninja ]; then rm -f $@.new; else \
	  echo "native: configuring $(BUILD_DIR) ($(BUILD_TYPE); warnings as errors: $(WARNINGS_AS_ERRORS))"; \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DORV_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS) -DORV_AI_PROVIDER_ORIGIN='$(AI_PROVIDER_ORIGIN)' \
	    $(CMAKE_FLAGS) > $(BUILD_DIR)/configure.log 2>&1 \
	    || { cat $(BUILD_DIR)/configure.log; exit 1; }; \
	  mv $@.new $@; fi

native: $(CMAKE_SETTINGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The web build is packed into the executable, so it comes first.
build: bootstrap
	@$(MAKE) --no-print-directory web
	@$(MAKE) --no-print-directory native

# What `make run` starts and nothing else: the pages, the program and its process tree guard (no tests, no
# end-to-end packages), with a few lines of output.
program:
	@scripts/bootstrap web
	@$(MAKE) --no-print-directory web
	@$(MAKE) --no-print-directory $(CMAKE_SETTINGS)
	@echo "native: the program ($(BUILD_DIR)/orvantelix)"
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target orvantelix -- --quiet

# The build's steps run inside, so that the end of the log gives the time of every stage.
test:
	@scripts/run-tests

# Builds with the pages pointed at the local remote-service stand-in, then starts the program.
run:
	@scripts/run-local

bench: build
	@if [ -x bench/run ]; then bench/run; else echo "no benchmarks yet"; fi

format: bootstrap
	@scripts/format

clean:
	rm -rf $(BUILD_DIR) web/dist $(WEB_STAMP) $(WEB_SETTINGS)

FORCE:
