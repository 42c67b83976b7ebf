# Front door: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install the Debian packages they need first (scripts/install-deps, as root).
BUILD ?= build
JOBS ?= $(shell nproc)
# The tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# The core and command-line tests once more, built with ThreadSanitizer.
THREAD_BUILD ?= build-thread
THREAD_FLAGS = -fsanitize=thread
# Extra cmake arguments for every build (for example a compiler launcher).
CMAKE_ARGS ?=
# The Debian package is built from a copy of the tree here; the .deb lands in it.
DEB_BUILD ?= build-deb
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
# DEB_BUILD_OPTIONS=nocheck builds the package without running the tests.
NOCHECK := $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),-Pnocheck)

.PHONY: deps configure build run test test-sanitize test-thread bench pot deb clean

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then \
	  echo "No display: start the program on a desktop, or under a virtual one with"; \
	  echo "  xvfb-run -a $(BUILD)/Kelvaron"; \
	  exit 1; \
	fi
	$(BUILD)/Kelvaron

test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)

# A finding of either sanitizer ends its test with a failure. The suppressions name only
# the libraries' own leaks of process-wide data (tests/sanitizer/lsan.supp).
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DKELVARON_BENCH=OFF $(CMAKE_ARGS) \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)

# The tests labelled core, the command line's among them; the display tests are left out, but
# the real program's start is a core test and needs the virtual display. A race ends its test
# with a failure; the suppressions name only the libraries' own locks that the sanitizer
# cannot see (tests/sanitizer/tsan.supp).
test-thread: deps
	cmake -S . -B $(THREAD_BUILD) -G Ninja -DKELVARON_BENCH=OFF $(CMAKE_ARGS) \
	  -DCMAKE_CXX_FLAGS="$(THREAD_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(THREAD_FLAGS)"
	cmake --build $(THREAD_BUILD) -j $(JOBS)
	cd $(THREAD_BUILD) && \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizer/tsan.supp \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L core --output-on-failure -j $(JOBS)

bench: build
	./bench/run

# After texts of the code changed: the template anew, merged into every catalogue, then the
# list of what a catalogue still lacks (untranslated or fuzzy entries).
pot:
	./po/catalogues update
	./po/catalogues check

# kelvaron_<version>_amd64.deb in $(DEB_BUILD)/, built by debhelper with the project's tests
# (unless DEB_BUILD_OPTIONS=nocheck) and checked by lintian; install it with
# `apt install ./$(DEB_BUILD)/kelvaron_*.deb`.
deb:
	./scripts/install-deps --deb
	rm -rf $(DEB_BUILD)
	mkdir -p $(DEB_BUILD)/kelvaron
	tar -c --exclude-vcs --exclude='./build*' --exclude='./shot*.png' --exclude='./fuzz/findings' . \
	  | tar -x -C $(DEB_BUILD)/kelvaron
	$(SUDO) apt-get build-dep -y -q $(NOCHECK) ./$(DEB_BUILD)/kelvaron
	cd $(DEB_BUILD)/kelvaron && dpkg-buildpackage -us -uc -b $(NOCHECK)
	lintian --fail-on error $(DEB_BUILD)/*.changes
	@ls $(DEB_BUILD)/*.deb

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(THREAD_BUILD) $(DEB_BUILD)
