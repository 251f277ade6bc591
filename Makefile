# The everyday commands. PRESET is release, asan or tsan.
PRESET ?= release
JOBS ?= $(shell nproc)
SOURCES = $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp')

.PHONY: build test packages format check-format clean

build: packages
	cmake --preset $(PRESET)
	cmake --build build/$(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

packages:
	@cmake/install-packages

format: packages
	@echo $(SOURCES) | xargs -r -n 32 -P $(JOBS) clang-format -i

check-format: packages
	@echo $(SOURCES) | xargs -r -n 32 -P $(JOBS) clang-format --dry-run --Werror

clean:
	rm -rf build
