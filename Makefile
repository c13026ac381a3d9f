# The two front-door commands: `make run` and `make test`. Each command first installs the
# Debian packages that it needs (scripts/install-deps.sh names them, each with its reason).
BUILD := build
SANITIZE_BUILD := build-asan
FUZZ_BUILD := build-fuzz
WINDOWS_BUILD := build-windows
# Any report fails the run: UBSan and ASan stop at the first, LeakSanitizer at exit. The
# sanitizer suite and the fuzz targets both run under it.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp
# The build's parallelism; the tests' own builds take it from the environment.
ifeq ($(origin JOBS),undefined)
JOBS := $(shell nproc 2>/dev/null || echo 2)
endif
export JOBS
DEPS := bash scripts/install-deps.sh
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
# The game alone needs no test or packaging tool, so the run's configure leaves the tests out.
CONFIGURE_GAME := $(CONFIGURE) -DPLAQUOR_TESTS=OFF

.PHONY: run test bench screenshot sanitize fuzz install uninstall deb windows windows-test

run:
	@$(DEPS)
	$(CONFIGURE_GAME)
	cmake --build $(BUILD) -j $(JOBS) --target plaquor
	cd $(BUILD) && ./plaquor

test:
	@$(DEPS) test
	$(CONFIGURE) -DPLAQUOR_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory windows-test

screenshot:
	@$(DEPS)
	$(CONFIGURE_GAME)
	cmake --build $(BUILD) -j $(JOBS) --target screenshot plaquor
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ./screenshot plaquor.png

# Benchmarks in a Release build of their own; every figure is printed, and the target fails
# after all have run when any figure misses its target.
bench:
	@$(DEPS) bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLAQUOR_BENCH=ON -DPLAQUOR_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@cd build-bench/bench && status=0; \
	QT_QPA_PLATFORM=offscreen ./plaquor_bench || status=1; \
	./par_bench || status=1; \
	./startup_bench offscreen || status=1; \
	xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24' ./startup_bench xcb || status=1; \
	QT_QPA_PLATFORM=offscreen ./dialog_bench || status=1; \
	$(CURDIR)/bench/with_openbox.sh ./dialog_bench || status=1; \
	./child_bench || status=1; \
	xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24' \
		bash $(CURDIR)/tests/wayland/with_weston.sh ./startup_bench wayland-vs-xcb || status=1; \
	exit $$status

# The whole suite again under AddressSanitizer, LeakSanitizer and UBSan.
sanitize:
	@$(DEPS) sanitize
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAQUOR_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# Each libFuzzer target for a minute.
fuzz:
	@$(DEPS) fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPLAQUOR_FUZZ=ON -DPLAQUOR_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target picture_fuzz highscore_fuzz
	cd $(FUZZ_BUILD) && $(SANITIZER_ENV) ctest -L fuzz --output-on-failure -j $(JOBS)

# The Debian package, built by Debian's own tools from a copy of the tree inside build-deb/,
# where the .deb, .buildinfo and .changes end up; lintian fails the target on any error or
# warning.
deb:
	@$(DEPS) deb
	rm -rf build-deb
	bash scripts/build-deb.sh build-deb
	lintian --fail-on error,warning build-deb/*.deb

# Per user by default, where the best score is kept beside the program; a player who cannot
# write there keeps one of their own. `cmake --install build --prefix P` does the same.
# PREFIX and DESTDIR reach the scripts through the environment, exactly as given: make does
# not expand them and no shell reads them as text. The make that `cmake --build` runs must not
# see them either, as variables of its own command line (MAKEFLAGS hands those on) or of the
# environment, so they travel under names of their own and no variable of this command line is
# handed on.
ifeq ($(origin PREFIX),undefined)
override PLAQUOR_PREFIX := $(value HOME)/.local
else
override PLAQUOR_PREFIX := $(value PREFIX)
endif
override PLAQUOR_DESTDIR := $(value DESTDIR)
unexport PREFIX DESTDIR
export PLAQUOR_PREFIX PLAQUOR_DESTDIR
MAKEOVERRIDES :=

install:
	@$(DEPS)
	$(CONFIGURE_GAME)
	cmake --build $(BUILD) -j $(JOBS) --target plaquor
	DESTDIR="$$PLAQUOR_DESTDIR" cmake --install $(BUILD) --prefix "$$PLAQUOR_PREFIX"

# Needs no build tree: the install keeps its own list of what it wrote.
uninstall:
	@PREFIX="$$PLAQUOR_PREFIX" DESTDIR="$$PLAQUOR_DESTDIR" bash scripts/uninstall.sh

# The Windows program, cross-built with MinGW-w64: build-windows/plaquor.exe with its picture,
# and the players' zip, build-windows/plaquor-VERSION-windows-x64.zip.
windows:
	@$(DEPS) windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows suites, cross-built beside the program and run by CTest under Wine, each suite
# in a Wine prefix of its own that is removed after it.
windows-test:
	@$(DEPS) windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DPLAQUOR_WINDOWS_TESTS=ON
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && ctest -L windows --output-on-failure -j $(JOBS)
