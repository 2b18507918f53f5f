// Text drawing through Qt's font engine. Windows face names map to installed
// fonts (Arial to Liberation Sans, Times New Roman to Liberation Serif,
// Courier New to Liberation Mono); a face that is neither mapped nor installed
// falls back to Liberation Sans.
#pragma once

#include <string>

#include "platform/gdi/text.h"

// Installs the Qt engine for every text call. Needs the QGuiApplication (or
// QApplication) to exist already; returns false when there is none.
bool UseQtTextEngine();

// The font family a face name is drawn with.
std::string MappedFontFamily(const char* face);
