# Builds dirview with CMake. `make run` builds only the program and starts it
# in the current directory (ARGS='...' is handed to it as one argument, exactly
# as written); `make install` and `make uninstall` put the stripped program,
# its manual page and its bash completion under PREFIX (inside DESTDIR when
# given, for a staged install). `make test` builds the program and its tests,
# with warnings as errors, and runs them: the quick loop. `make check` does
# the same, then again under the address and undefined-behaviour sanitizers,
# each fuzz target briefly and every test under the thread sanitizer;
# `make fuzz FUZZ_SECONDS=n` fuzzes longer. `make deb` builds the Debian
# source and binary packages into the checkout's parent folder (debian/rules
# builds with CMake and dpkg-buildflags' flags, not with this file) and
# prints their paths. The build made here links the C++ runtime and curses
# in, for a quicker start, and is hardened as packages are (stack protector,
# _FORTIFY_SOURCE, relocations read-only and bound at start, PIE) where the
# caller's CXXFLAGS and LDFLAGS and the compiler leave a choice open.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
THREAD_BUILD ?= build-thread
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# The short fuzz runs of `make check`, per target.
CHECK_FUZZ_SECONDS ?= 12
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
ARGS ?=
# The build `make` makes and installs; packages configure CMake themselves.
# DIRVIEW_HARDENING adds only what the caller's flags do not already decide.
CONFIGURE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRVIEW_STATIC_RUNTIME=ON -DDIRVIEW_HARDENING=ON

# The argument as typed, not expanded by make, reaches the program through the
# environment, so that no shell ever reads it.
DIRVIEW_ARGUMENT := $(value ARGS)
export DIRVIEW_ARGUMENT
export DESTDIR

MAKEFLAGS += --no-print-directory

.PHONY: all configure build program run install uninstall test check deps test-deps fuzz-deps fuzz deb

all: build

deps:
	@scripts/deps build

test-deps:
	@scripts/deps test

fuzz-deps:
	@scripts/deps fuzz

# Configures the build folder: the tests stay as they were last configured
# (none at first; `make check` turns them on).
configure: deps
	@scripts/configure -S . -B $(BUILD) $(CONFIGURE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

program: configure
	@cmake --build $(BUILD) -j$(JOBS) --target dirview

run: program
	@$(BUILD)/dirview $${DIRVIEW_ARGUMENT:+"$$DIRVIEW_ARGUMENT"}

install: program
	@cmake --install $(BUILD) --prefix $(PREFIX) --strip

uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/dirview $(DESTDIR)$(PREFIX)/share/man/man1/dirview.1 \
	  $(DESTDIR)$(PREFIX)/share/bash-completion/completions/dirview

# The normal build and its tests, no sanitizer and no fuzzing.
test: test-deps
	@scripts/configure -S . -B $(BUILD) $(CONFIGURE_FLAGS) -DDIRVIEW_TESTS=ON -DDIRVIEW_WERROR=ON
	@cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# `make test` first, then the sanitizer, fuzz and thread builds, one after
# another.
check: fuzz-deps
	@$(MAKE) test
	@scripts/configure -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDIRVIEW_SANITIZE=ON \
	  -DDIRVIEW_TESTS=ON -DDIRVIEW_WERROR=ON
	@cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j$(JOBS)
	@$(MAKE) fuzz FUZZ_SECONDS=$(CHECK_FUZZ_SECONDS)
	@scripts/configure -S . -B $(THREAD_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDIRVIEW_THREAD_SANITIZE=ON -DDIRVIEW_TESTS=ON -DDIRVIEW_WERROR=ON
	@cmake --build $(THREAD_BUILD) -j$(JOBS)
	ctest --test-dir $(THREAD_BUILD) --output-on-failure -j$(JOBS)

# Each fuzz target for FUZZ_SECONDS (clang and libFuzzer).
fuzz: fuzz-deps
	@scripts/configure -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DDIRVIEW_FUZZ=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRVIEW_WERROR=ON
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The source and binary packages, built by dpkg-buildpackage from this
# checkout into its parent folder (DEB_BUILD_OPTIONS=nocheck skips the tests).
deb:
	@scripts/deps deb
	@scripts/deb $(JOBS)
