# The everyday commands. PRESET is release, asan or tsan.
PRESET ?= release
JOBS ?= $(shell nproc)
SOURCES = $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp')
BENCHMARKS ?= inspect channel broker ipc acquisition alignment warp images listbrowser can canloader opdesk pmmeas candrv dov imgserver barcode webvideo pixer_read bgi_paste imgdrv colmeas remdata

.PHONY: build test bench packages format check-format clean

build: packages
	cmake --preset $(PRESET)
	cmake --build build/$(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# Standard output has nothing but the figures. They mean little unless the machine is otherwise idle.
bench: packages
	@cmake --preset release >&2
	@cmake --build build/release -j $(JOBS) --target all_benchmarks >&2
	@status=0; for name in $(BENCHMARKS); do build/release/benchmarks/$${name}_bench || status=1; done; exit $$status

# The sample press on a generated label web: examples/press/demo, whose results land in build/demo.
.PHONY: demo
DEMO_TARGETS = brokerhost simacq ipmproc ccmproc simutrigger zeldisplay labelweb _zel _vorn \
	vornhost vorn_gtk imgserver cannode press_store dataman_plugin cfgman_plugin copman_plugin dtfman_plugin jobman_plugin \
	zel_plugin vistral_plugin dov_plugin service_plugin imgdrv_plugin trigger_plugin machine_plugin timerdrv_plugin \
	opdeskclt_plugin candrv_plugin pmmeas_plugin cicontrol_plugin barcode_plugin colmeas_plugin pressclient mkstore
demo: packages
	@cmake --preset release >/dev/null
	@cmake --build build/release -j $(JOBS) --target $(DEMO_TARGETS) >/dev/null
	examples/press/demo --out build/demo

packages:
	@cmake/install-packages

format: packages
	@echo $(SOURCES) | xargs -r -n 32 -P $(JOBS) clang-format -i

check-format: packages
	@echo $(SOURCES) | xargs -r -n 32 -P $(JOBS) clang-format --dry-run --Werror

clean:
	rm -rf build
