// The networking layer's one init: every module global of the layer (the registered event
// sources) to its initial value. vtInit calls it after the framework's.
#pragma once

void netInit();
