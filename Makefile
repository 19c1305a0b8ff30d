# For people and test workers who expect `make`: this only drives CMake, which knows the build.
#
#   make                      builds build/vexa-popcnt
#   make EXE=path             ... and copies it to path
#   make CXX=clang++ -j       any compiler CMake accepts; -j reaches CMake's build
#   make engines              both engine programs
#   make tools                the developer programs (vexa-bench, vexa-perft, ...)
#   make test                 everything, then the whole test suite
#   make clean                removes build/

BUILD := build
# A path may hold blanks, so the shell gets it in single quotes, with a quote in it escaped.
quote = '$(subst ','\'',$(1))'
# Unset, make's own default compiler applies, as it does for any makefile.
CMAKE_CONFIGURE = cmake -S . -B $(call quote,$(BUILD)) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX)

.PHONY: all engines tools test clean configure

all: configure
	+cmake --build $(call quote,$(BUILD)) --target vexa-popcnt
ifneq ($(EXE),)
	cp $(call quote,$(BUILD)/vexa-popcnt) $(call quote,$(EXE))
endif

# Rerun every time, so that a changed CXX reaches the cache; with nothing changed it is quick.
configure:
	$(CMAKE_CONFIGURE)

engines: configure
	+cmake --build $(call quote,$(BUILD)) --target vexa vexa-popcnt

tools: configure
	+cmake --build $(call quote,$(BUILD)) --target vexa-tools

test: configure
	+cmake --build $(call quote,$(BUILD))
	ctest --test-dir $(call quote,$(BUILD)) --output-on-failure

clean:
	rm -rf $(call quote,$(BUILD))
