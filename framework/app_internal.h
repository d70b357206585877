// The `app` module's globals, for the framework's own units and for tests.
#pragma once

#include "framework/app.h"

namespace appmod {
extern App* _app;                                   // the one application object
extern std::shared_ptr<GameDelegate> _delegate;     // its delegate
extern VtGame* _game;                               // the host
extern int _updateRate;                             // last rate given to SetUpdateRate
extern int _devWidth, _devHeight;                   // device size as last validated
extern std::vector<std::shared_ptr<DisplayMode>> _displayModes;  // distinct, first wins
extern std::shared_ptr<DisplayMode> _desktopMode;
}  // namespace appmod
