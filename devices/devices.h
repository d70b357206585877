// The device layer's one init: every module global of the renderer, the surfaces and the
// mixer to its initial value, and the sound readers handed to the host. vtInit calls it
// right after the host's own.
#pragma once

void devicesInit();
