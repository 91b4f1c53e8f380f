#pragma once
// The HTML image tag for a picture on the server: the name as the remote
// list shows it, with width and height when both are known (non-zero).

#include <QString>

QString ImageTagText(const QString& name, int width = 0, int height = 0);
// Whether the picture's size is read for the tag: GIF and JPEG files.
bool ImageTagReadsSize(const QString& name);
