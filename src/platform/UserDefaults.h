#pragma once
// The platform's name for the engine's settings store (one store for the process, over QSettings
// "Emblora"/"Emblora" in INI format). Missing means nil (`!contains(key)`); typed getters convert INI
// strings; every change is announced per key (valueChanged, observe(), and the engine's
// ECUserDefaultsDidChangeNotificationName). Keys are escaped ('%', '/', '\') before they reach QSettings.
// Tests call UserDefaults::setStandardUserDefaultsPath(file) before first use.

#include "ECUserDefaults.h"

using UserDefaults = ECUserDefaults;
