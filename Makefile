# Front door: `make demo` and `make test` do all set-up on a fresh Debian 12 machine.
BUILD_DIR ?= build
SAN_BUILD_DIR ?= build-san
JOBS ?= $(shell nproc)
export JOBS
# The build's own make runs below this one: without this every step prints its directory.
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo demo-window bench format sanitize clean fuzz windows windows-check

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The demos' own report is what matters: their build is quiet unless it fails.
define quiet_build
	@echo "Building kivotos (log: $(BUILD_DIR)/quiet-build.log) ..."
	@cmake --build $(BUILD_DIR) -j $(JOBS) >$(BUILD_DIR)/quiet-build.log 2>&1 || \
	  { tail -n 40 $(BUILD_DIR)/quiet-build.log; exit 1; }
endef

demo: configure
	$(quiet_build)
	@bash scripts/demo.sh $(BUILD_DIR)

# The window on the demo's office, with the simulator serving it (runs the demo first if needed).
demo-window: configure
	$(quiet_build)
	@bash scripts/demo-window.sh $(BUILD_DIR)

bench: build
	@$(BUILD_DIR)/kivotos-bench

# The Windows package (zip and installer), cross-compiled here with MinGW-w64
# (scripts/windows/; README "Windows").
# Not part of `make test`: the first build of its libraries takes long.
windows: deps
	@bash scripts/windows/package.sh

windows-check: configure
	@bash scripts/windows/check.sh $(BUILD_DIR)

# libFuzzer targets (clang only; see fuzz/README.md).
fuzz: deps
	@cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

# The suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@cmake -S . -B $(SAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DKIVOTOS_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SAN_BUILD_DIR) -j $(JOBS)
	@cd $(SAN_BUILD_DIR) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

# Every C++ file as .clang-format says, with the clang-format that install-deps.sh pins;
# `make test` fails on a file that this would change (cmake/check_format.cmake).
CLANG_FORMAT ?= clang-format-14
format: deps
	@cmake -DKIVOTOS_ROOT=$(CURDIR) -DCLANG_FORMAT=$$(command -v $(CLANG_FORMAT)) -DFIX=ON -P cmake/check_format.cmake

clean:
	@rm -rf $(BUILD_DIR) $(SAN_BUILD_DIR)
