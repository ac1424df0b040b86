# Set-up, build, run and test on a Debian 12 machine.
#   make run      install what is missing, build, start the emulator
#   make test     install what is missing, build, run every test
#   make bench    build and run the benchmarks (Release)
#   make package  build the Debian package vardek_<version>_<arch>.deb

BUILD      ?= build
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PACKAGES   := $(shell grep -v '^\s*\#' packages.txt | grep -v '^\s*$$')
SUDO       := $(if $(filter 0,$(shell id -u)),,sudo)
# make test CMAKE_GEN= runs everything under CMake's default generator.
CMAKE_GEN  ?= -G Ninja
# The test builds treat warnings as errors (VARDEK_WERROR); make build and
# make run leave the build folder's setting as it is, off in a new one.
WERROR     ?=
WERROR_OPT  = $(if $(WERROR),-DVARDEK_WERROR=$(WERROR))
# The test builds run the debug adapter under VS Code's test client from
# npm, so they need Node.js; make build and make run leave it to the folder.
NODE_TESTS ?=
NODE_OPT    = $(if $(NODE_TESTS),-DVARDEK_NODE_TESTS=$(NODE_TESTS))
CTEST      := ctest --output-on-failure -j $(JOBS)

# The extra builds that make test runs besides the normal one, all without
# the Qt windows and the benchmarks: everything else and its tests (the demo
# firmware and both command lines included) under AddressSanitizer+UBSan,
# the sound device under ThreadSanitizer, and the fuzzers under clang's
# libFuzzer.
NOGUI := -DVARDEK_GUI=OFF -DVARDEK_BENCH=OFF
LEAN  := $(NOGUI) -DVARDEK_FIRMWARE=OFF
# What the lean builds run, and so all they build.
TSAN_TARGETS := sound_tests melotab_sound_tests
FUZZ_TARGETS := midi_fuzzer midi_fuzz_seeds intel_hex_fuzzer debug_file_fuzzer dap_fuzzer

test test-main test-asan test-tsan test-fuzz test-generator test-package: WERROR = ON
test test-main test-asan: NODE_TESTS = ON

.PHONY: all deps configure build run test test-main test-asan test-tsan test-fuzz test-generator test-package package bench clean

all: build

# A package counts as there when it is installed or an installed package
# provides it (Node.js from NodeSource, say, brings its own npm).
deps:
	@provided=" $$(dpkg-query -W -f='$${db:Status-Abbrev} $${Provides}\n' 2>/dev/null | \
	  sed -n 's/^ii *//p' | tr ',' '\n' | sed 's/(.*)//; s/^ *//; s/ *$$//' | tr '\n' ' ')"; \
	missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || \
	    case "$$provided" in *" $$p "*) ;; *) missing="$$missing $$p";; esac; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release $(WERROR_OPT) $(NODE_OPT)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/vardek

test: test-main test-asan test-tsan test-fuzz test-generator test-package

test-main: build
	cd $(BUILD) && $(CTEST)

test-asan: deps
	cmake -S . -B $(BUILD)-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug $(NOGUI) \
	  -DVARDEK_FIRMWARE=ON -DVARDEK_SANITIZERS=address,undefined $(WERROR_OPT) $(NODE_OPT)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(CTEST)

test-tsan: deps
	cmake -S . -B $(BUILD)-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug $(LEAN) \
	  -DVARDEK_SANITIZERS=thread $(WERROR_OPT)
	cmake --build $(BUILD)-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1 $(CTEST) -L sound

test-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug $(LEAN) \
	  -DVARDEK_FUZZ=ON -DVARDEK_FUZZ_SECONDS=$(FUZZ_SECONDS) $(WERROR_OPT)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	cd $(BUILD)-fuzz && $(CTEST) -L fuzz

# Everything but the benchmarks once more under CMake's default generator,
# Unix Makefiles, which runs the build's own commands differently from Ninja
# (a command's folder, for one, has to exist before the build starts).
# Built only: the tests ran above.
test-generator: deps
	cmake -S . -B $(BUILD)-make -DCMAKE_BUILD_TYPE=Debug -DVARDEK_BENCH=OFF $(WERROR_OPT)
	cmake --build $(BUILD)-make -j $(JOBS)

# The Debian package vardek_<version>_<arch>.deb in $(BUILD); older ones are
# removed first so that the build folder holds only this one.
package: build
	rm -f $(BUILD)/vardek_*.deb
	cmake --build $(BUILD) --target package

# Installs the package with apt-get, runs the installed programs, removes it.
# The install is machine-wide, so test runs side by side take turns.
test-package: package
	SUDO='$(SUDO)' flock /tmp/vardek-test-package.lock bash packaging/test-package.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz $(BUILD)-make
