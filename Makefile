# The two front-door commands: `make run` and `make test`.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps configure bench screenshot

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target plaquor
	cd $(BUILD) && ./plaquor

test: configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

screenshot: configure
	cmake --build $(BUILD) -j $(JOBS) --target screenshot plaquor
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ./screenshot plaquor.png
