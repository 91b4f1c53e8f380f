#pragma once
// The pointer over a picture: a magnifier with "+" (a click zooms in) or with
// "-" (a Ctrl+click zooms out). Drawn at run time, hot spot at the lens centre.

#include <QCursor>

QCursor MagnifierCursor(bool zoomIn);
