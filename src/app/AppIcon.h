#pragma once
// The program's picture: a page with a quill on a rounded square. Drawn
// here so the window icon, the splash and the installed PNG icons are one
// drawing (data/quillmark.svg is the same drawing for scalable use).

#include <QIcon>
#include <QImage>

class QPainter;
class QRectF;

// Paints the picture into rect (square).
void PaintAppIcon(QPainter& painter, const QRectF& rect);
// The picture at size x size pixels, transparent around it.
QImage RenderAppIcon(int size);
// The window icon, drawn at each size when that size is first asked for.
QIcon AppIcon();
