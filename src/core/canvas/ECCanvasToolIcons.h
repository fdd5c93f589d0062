#pragma once
// The built-in icons of the tool-mode tools: template masks (grey glyphs with alpha) of 32 points at twice
// the pixels, made once per identifier; null for identifiers without one. Any thread.

#include <QImage>
#include <QString>

QImage ECCanvasToolTemplateIcon(const QString& identifier);
