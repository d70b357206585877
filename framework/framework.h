// The application framework's one init: every module global of the layer (app, input,
// graphics, audio) to its initial value. vtInit calls it after the devices' init.
#pragma once

void frameworkInit();
