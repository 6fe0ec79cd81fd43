# Front door: each target installs what it needs (apt-get, through sudo when
# not root) and skips what is already there.
SHELL := /bin/bash
.DEFAULT_GOAL := test

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# acl gives the tests setfacl, to show that a commit keeps a file's ACL.
# python3 writes type-to-find's pinyin and folding tables from unicode-data.
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libgtk-3-dev libgtest-dev libgmock-dev \
  libbenchmark-dev librsvg2-bin acl python3 unicode-data
RUN_PACKAGES := fonts-wqy-zenhei fonts-arphic-ukai
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The end-to-end tests: a virtual screen, a user's keyboard and mouse, and an
# outside reader of the live widgets (the accessibility bus). GTK's own
# introspection data tells the theme tests what a theme paints, and
# xsettingsd changes the theme as a desktop does; the themes they use are
# built into GTK.
E2E_PACKAGES := xvfb xdotool dbus at-spi2-core python3-gi gir1.2-atspi-2.0 xclip imagemagick \
  gir1.2-gtk-3.0 xsettingsd
# The Debian package: dpkg-shlibdeps finds its dependencies; its desktop entry
# and AppStream file are checked with the desktop's own tools, the package as
# a whole with lintian.
PACKAGE_PACKAGES := dpkg-dev desktop-file-utils appstream lintian
# The Windows program, cross-built, and its tests under Wine: GoogleTest is
# built from the sources libgtest-dev ships; fonts-wine draws Wine's title
# bars, locales makes the GBK locale that sets Wine's code page to 936.
# The icon's images are drawn with librsvg2-bin and put into one .ico with
# icoutils, which also reads it back from Quillory.exe in the tests.
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix wine64 libgtest-dev \
  librsvg2-bin icoutils python3 unicode-data
WINE_TEST_PACKAGES := fonts-wine locales

# $(call install,packages): installs the packages that are missing.
define install
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

.PHONY: run test deps build asan windows-build bench package

deps:
	$(call install,$(BUILD_PACKAGES) $(RUN_PACKAGES) $(FUZZ_PACKAGES) $(E2E_PACKAGES) \
	  $(PACKAGE_PACKAGES) $(WINDOWS_PACKAGES) $(WINE_TEST_PACKAGES))

build: deps
	cmake --preset linux
	cmake --build --preset linux

asan: deps
	cmake --preset asan
	cmake --build --preset asan

# Starts the program; its catalogue lies beside it, in build/linux.
run:
	$(call install,$(BUILD_PACKAGES) $(RUN_PACKAGES))
	cmake --preset linux
	cmake --build --preset linux --target quillory
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run needs a graphical display, and none is set (DISPLAY is empty)."; \
	  echo "Run it from a desktop session, or start a virtual one first:"; \
	  echo "  Xvfb :1 & DISPLAY=:1 make run"; \
	  exit 1; \
	fi
	build/linux/quillory

windows-build: deps
	cmake --preset windows
	cmake --build --preset windows

# Every test layer: the tests on the normal build (the Debian package made and
# checked among them), again under the address and undefined-behaviour
# sanitizers, the Windows build's tests under Wine, then a bounded fuzzing
# campaign.
test: build asan windows-build
	ctest --preset linux
	ctest --preset asan
	ctest --preset windows
	fuzz/campaign.sh

bench: build
	build/linux/bench/quillory_bench
	build/linux/bench/path_checks_bench
	build/linux/bench/search_bench
	build/linux/bench/follow_bench

# The Debian package: build/linux/quillory_<version>_<arch>.deb. Installed,
# the program keeps its catalogue in ~/.local/share/quillory.
package:
	$(call install,$(BUILD_PACKAGES) $(PACKAGE_PACKAGES))
	cmake --preset linux
	cmake --build --preset linux --target quillory icons
	cpack --config build/linux/CPackConfig.cmake -B build/linux

# The Windows program, cross-built: build/windows/Quillory.exe, one file that
# needs no installation. The preset also needs what its test programs are
# configured with: Wine (the toolchain runs them) and GoogleTest's sources.
.PHONY: windows
windows:
	$(call install,$(WINDOWS_PACKAGES))
	cmake --preset windows
	cmake --build --preset windows --target Quillory
